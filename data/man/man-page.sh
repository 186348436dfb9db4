#!/bin/sh
# Writes a program's man page from its own --help, so the page says what the
# program says; for tramsel-cli each command's help becomes a subsection.
#   man-page.sh PROGRAM NAME VERSION OUTPUT
set -eu
program=$1
name=$2
version=$3
output=$4

# The help as the program prints it, calling itself by its name.
help_of() {
    QT_QPA_PLATFORM=offscreen "$program" "$@" 2>/dev/null | sed "1s|^Usage: [^ ]*|Usage: $name|"
}

# Help text on standard input to roff. mode "page": the sections of the
# page; mode "command": one subsection, without what every command shares.
to_roff() {
    awk -v mode="$1" '
    function esc(s) { gsub(/\\/, "\\e", s); return s }
    function text(s) { s = esc(s); gsub(/-/, "\\-", s); if (s ~ /^[.\047]/) s = "\\&" s; print s }
    function bold(s) { s = esc(s); gsub(/-/, "\\-", s); return "\\fB" s "\\fR" }
    # An entry: the term, two or more spaces, its description.
    function entry(s,    term, at) {
        sub(/^ +/, "", s)
        at = match(s, /  +/)
        term = at ? substr(s, 1, at - 1) : s
        if (mode == "command" && (term ~ /^--database/ || term ~ /^-h, --help/ || block == "ARGUMENTS")) {
            skipping = 1
            return
        }
        skipping = 0
        if (heading != "") { print heading; heading = "" }
        print ".TP"
        print bold(term)
        if (at) text(substr(s, at + RLENGTH))
    }
    NR == 1 && /^Usage: / {
        sub(/^Usage: /, "")
        if (mode == "page") {
            print ".SH SYNOPSIS"
            split($0, words, " ")
            rest = substr($0, length(words[1]) + 2)
            print bold(words[1]) " " esc(rest)
            print ".SH DESCRIPTION"
        } else {
            sub(/^[^ ]+ \[options\] /, "")
            print ".SS \"" esc($0) "\""
        }
        block = ""
        next
    }
    /^Exit status: / {
        if (mode == "command") { block = "EXIT"; next }
        sub(/^Exit status: /, "")
        print ".SH \"EXIT STATUS\""
        block = ""
        text($0)
        next
    }
    /^[A-Z][A-Za-z ]*:$/ {
        block = toupper(substr($0, 1, length($0) - 1))
        if (mode == "page") print ".SH " block
        else if (block != "ARGUMENTS") heading = ".PP\n" bold(substr($0, 1, length($0) - 1)) ":"
        next
    }
    /^$/ { if (block == "" || block == "EXIT") { if (block == "") print ".PP" } ; if (block == "EXIT") block = ""; next }
    block == "EXIT" { next }
    /^  [^ ]/ && block != "" { entry($0); next }
    /^   / && block != "" { if (!skipping) { sub(/^ +/, ""); text($0) } ; next }
    { sub(/^ +/, ""); text($0) }
    '
}

{
    printf '.TH %s 1 "" "Tramsel %s" "User Commands"\n' "$(echo "$name" | tr a-z A-Z)" "$version"
    echo ".nh"
    echo ".SH NAME"
    if [ "$name" = tramsel-cli ]; then
        printf '%s\n' 'tramsel\-cli \- import VB declaration files into the Tramsel database, search them and make VBA modules 64\-bit'
    else
        printf '%s\n' 'tramsel \- import VB declaration files into libraries and search them'
    fi
    help_of --help | to_roff page
    if [ "$name" = tramsel-cli ]; then
        echo ".SH \"COMMAND DETAILS\""
        commands=$(help_of --help | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit }
                                         on { print $1 }')
        for command in $commands; do
            [ "$command" = help ] && continue
            help_of help "$command" | to_roff command
        done
    fi
    echo ".SH FILES"
    echo ".TP"
    printf '%s\n' '\fI~/.local/share/Tramsel/api.mdb\fR'
    echo "The user's database, made from the supplied one on first use."
    echo ".SH \"SEE ALSO\""
    if [ "$name" = tramsel-cli ]; then
        printf '%s\n' '\fBtramsel\fR(1)'
    else
        printf '%s\n' '\fBtramsel\-cli\fR(1)'
    fi
} >"$output.tmp"
mv "$output.tmp" "$output"
