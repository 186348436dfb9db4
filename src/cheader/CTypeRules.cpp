// The rules' names and libclang's types, the parse and the walk of its
// translation unit, the probes of the constants and the library's text.
#include "cheader/CTypeRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <ostream>
#include <sstream>

namespace crules {

// Takes over the CXString: the text is copied out before clang_disposeString frees it, so a caller
// must neither use nor dispose the string afterwards. A null C string becomes an empty
// std::string, which is how callers see an unnamed cursor.
std::string take(CXString s) {
    const char* c = clang_getCString(s);
    std::string r = c ? c : "";
    clang_disposeString(s);
    return r;
}

// A type as the headers spell it; an unnamed struct or union without the
// file and line clang names it by.
std::string spelling(CXType t) {
    // "(anonymous at F:L:C)", "(unnamed struct at F:L:C)", "(unnamed union at ...)".
    const std::string text = take(clang_getTypeSpelling(t));
    // out holds the text already rewritten and from the place where uncopied text starts. "struct
    // (unnamed struct at a.h:3:9)[2]" gives "struct (unnamed)" when its parenthesis is found, from
    // then points at "[2]", and the return adds that rest.
    std::string out;
    size_t from = 0;
    // A function or array type has parentheses of its own, so an opening one that no marker
    // follows is passed over and stays in the text. The search then goes on behind it.
    for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
        size_t at = std::string::npos;
        for (const char* word : {"(anonymous", "(unnamed"}) {
            if (text.compare(open, std::strlen(word), word) != 0)
                continue;
            size_t next = open + std::strlen(word);
            for (const char* kind : {" struct", " union"})
                if (text.compare(next, std::strlen(kind), kind) == 0) {
                    next += std::strlen(kind);
                    break;
                }
            // The marker counts only with " at " behind it; at is then the start of the file name.
            // A marker spelled without a place leaves at unset, and the text stays as it is.
            if (text.compare(next, 4, " at ") == 0)
                at = next + 4;
            break;
        }
        if (at == std::string::npos)
            continue;
        const size_t close = text.find(')', at);
        // Without a closing parenthesis nothing more is cut; the return still appends the uncopied
        // rest.
        if (close == std::string::npos)
            break;
        out += text.substr(from, open - from) + "(unnamed)";
        from = close + 1;
        open = close;
    }
    return out + text.substr(from);
}

// Folds ASCII letters only and so does not depend on the locale. VBA takes names that differ in
// case as one name, so the lookups in the name tables and in makeUnique go through this form.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Ends the work by an exception. Being noreturn, it lets parse call it in a branch and go on
// afterwards with a translation unit known not to be null.
[[noreturn]] void fail(const std::string& message) {
    throw RulesError(message);
}

// Entries must be in lower case, since the lookups pass the name through lower() first; one with a
// capital would never match. vbaName gives a member found here a trailing underscore, and
// vbTypeName does the same to a Type.
const std::set<std::string> kVbaKeywords = {
    "addressof", "alias",    "and",        "any",        "array",      "as",        "attribute",
    "boolean",   "byref",    "byte",       "byval",      "call",       "case",      "cbool",
    "cbyte",     "ccur",     "cdate",      "cdbl",       "cdec",       "cdecl",     "cint",
    "circle",    "clng",     "clnglng",    "clngptr",    "close",      "compare",   "const",
    "csng",      "cstr",     "currency",   "cvar",       "cverr",      "database",  "date",
    "debug",     "decimal",  "declare",    "defbool",    "defbyte",    "defcur",    "defdate",
    "defdbl",    "defdec",   "defint",     "deflng",     "deflnglng",  "deflngptr", "defobj",
    "defsng",    "defstr",   "defvar",     "dim",        "do",         "double",    "each",
    "else",      "elseif",   "empty",      "end",        "endif",      "enum",      "eqv",
    "erase",     "error",    "event",      "exit",       "explicit",   "false",     "fix",
    "for",       "friend",   "function",   "get",        "global",     "gosub",     "goto",
    "if",        "imp",      "implements", "in",         "input",      "int",       "integer",
    "is",        "lbound",   "len",        "lenb",       "let",        "lib",       "like",
    "line",      "lock",     "long",       "longlong",   "longptr",    "loop",      "lset",
    "me",        "mid",      "midb",       "mod",        "module",     "name",      "new",
    "next",      "not",      "nothing",    "null",       "object",     "on",        "open",
    "option",    "optional", "or",         "paramarray", "preserve",   "print",     "private",
    "property",  "ptrsafe",  "public",     "put",        "raiseevent", "redim",     "rem",
    "resume",    "return",   "rset",       "scale",      "seek",       "select",    "set",
    "sgn",       "shared",   "single",     "spc",        "static",     "step",      "stop",
    "string",    "sub",      "tab",        "then",       "to",         "true",      "type",
    "typeof",    "ubound",   "unlock",     "until",      "variant",    "vb_name",   "wend",
    "while",     "with",     "withevents", "write",      "xor",        "abs",       "strptr",
    "varptr",    "objptr",
};

// Looked up for the names of Types, not for members. "collection" is the one entry that is not a
// keyword above as well: a struct of that name becomes collection_, while a member keeps it.
const std::set<std::string> kVbaTypeWords = {
    "boolean", "byte", "integer", "long",   "longlong", "longptr", "currency", "single",
    "double",  "date", "string",  "object", "variant",  "decimal", "any",      "collection",
};

// Accepts 1 to 255 characters, a letter first and then letters, digits or underscores. A leading
// underscore fails, which is why vbaName strips those before it asks.
bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 255)
        return false;
    // The cast matters where char is signed: a byte of 0x80 or more would reach isalpha as a
    // negative number, for which its behaviour is undefined.
    if (!std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

namespace {

// Names of VBA's own functions and of the members of its forms and
// controls: the VBA editor spells an identifier one way in a whole project,
// so a member "left" would turn every Left( into left(.
const std::map<std::string, std::string> kVbaCasing = [] {
    // Maps the lower-case name to the spelling VBA uses, so that vbaName finds "left", "LEFT" or
    // "Left" by one key and gets back "Left".
    std::map<std::string, std::string> casing;
    for (const char* name :
         {"Asc",    "Atn",     "Beep",    "Caption", "Choose",  "Chr",     "Color",   "Command",
          "Cos",    "Count",   "CurDir",  "Day",     "Dir",     "Enabled", "Environ", "EOF",
          "Err",    "Exp",     "Filter",  "Font",    "Format",  "Height",  "Hex",     "Hour",
          "IIf",    "Index",   "InStr",   "Item",    "Join",    "Kill",    "LCase",   "Left",
          "Loc",    "LOF",     "Log",     "LTrim",   "Minute",  "Month",   "Now",     "Oct",
          "Parent", "Picture", "Replace", "RGB",     "Right",   "Rnd",     "Round",   "RTrim",
          "Second", "Shell",   "Sin",     "Space",   "Split",   "Sqr",     "Str",     "Style",
          "Switch", "Tag",     "Tan",     "Text",    "Time",    "Timer",   "Top",     "Trim",
          "UCase",  "Val",     "Value",   "Visible", "Weekday", "Width",   "Year"})
        casing.emplace(lower(name), name);
    return casing;
}();

} // namespace

// The steps build on each other: underscores go first, then the name is tested, then keywords and
// casing are handled. "_left" becomes "Left", "type" becomes "type_", and "___" is empty after
// stripping and yields the fallback. Different C names can end up equal, such as "_x" and "x", so
// requireType runs makeUnique over the results.
std::string vbaName(std::string name, const std::string& fallback) {
    while (!name.empty() && name[0] == '_')
        name.erase(0, 1);
    if (!isIdentifier(name))
        return fallback;
    if (kVbaKeywords.count(lower(name)))
        name += "_";
    auto cased = kVbaCasing.find(lower(name));
    if (cased != kVbaCasing.end())
        name = cased->second;
    return name;
}

// Changes the strings in place through the pointers, so their owners must not move meanwhile. The
// first holder of a name keeps it and later ones get the first free number from 2 on, compared
// without case: Left, left, LEFT become Left, left2, LEFT3.
void makeUnique(std::vector<std::string*> names) {
    std::set<std::string> seen;
    for (std::string* n : names) {
        std::string base = *n;
        std::string candidate = base;
        for (int i = 2; seen.count(lower(candidate)); ++i)
            candidate = base + std::to_string(i);
        *n = candidate;
        // The chosen name is entered, not the base, so that a later member whose own name is
        // already "left2" also counts as a duplicate.
        seen.insert(lower(candidate));
    }
}

// Returns whether the cursor lies under the header roots and whether an exclusion pattern matches
// its file. collect asks this for each cursor it visits, so the answer is cached by path and the
// roots and patterns are gone through once for a file.
std::pair<bool, bool> CTypeRules::locate(CXCursor c) {
    CXFile file = nullptr;
    clang_getSpellingLocation(clang_getCursorLocation(c), &file, nullptr, nullptr, nullptr);
    // Declarations built into the compiler and macros it predefines come from no file; they count
    // as outside the headers.
    if (!file)
        return {false, false};
    std::string path = take(clang_getFileName(file));
    auto it = ctx.fileCache.find(path);
    if (it != ctx.fileCache.end())
        return it->second;
    std::pair<bool, bool> r{false, false};
    // Without explicit roots the header directory is the single root.
    const std::vector<std::string> roots =
        ctx.roots.empty() ? std::vector<std::string>{ctx.headers} : ctx.roots;
    for (const std::string& root : roots) {
        const std::string prefix = root + "/";
        // The slash in prefix keeps a root "/inc" from claiming "/inc2/a.h". A path equal to the
        // root is let through as well, so a root can be one header file. Once a root has matched,
        // later ones are skipped, and rel stays relative to the first.
        if (r.first || (path != root && path.rfind(prefix, 0) != 0))
            continue;
        r.first = true;
        std::string rel =
            path == root ? path.substr(path.rfind('/') + 1) : path.substr(prefix.size());
        for (const std::string& pattern : ctx.excluded)
            if (fnmatch(pattern.c_str(), rel.c_str(), 0) == 0) {
                r.second = true;
                ctx.excludedSeen.insert(rel);
            }
    }
    ctx.fileCache[path] = r;
    return r;
}

// libclang can wrap a type written as "struct X", or a typedef name, in an Elaborated type. Code
// that tests kind for a typedef or record must unwrap it first, or it would miss both.
CXType stripElaborated(CXType t) {
    while (t.kind == CXType_Elaborated)
        t = clang_Type_getNamedType(t);
    return t;
}

// Relies on the order of CXTypeKind, where the built-in integer kinds from Bool to Int128 stand
// together; Enum lies outside that range and is named separately. The kind must be canonical,
// since a typedef's own kind gives false.
bool isIntegerKind(CXTypeKind k) {
    return (k >= CXType_Bool && k <= CXType_Int128) || k == CXType_Enum;
}

// long double is not included, so a struct with such a member reaches the last branch of
// LayoutBuilder::value and is rejected. As with isIntegerKind, pass a canonical kind.
bool isFloatKind(CXTypeKind k) {
    return k == CXType_Float || k == CXType_Double;
}

// Plain char has one of these two kinds, depending on whether the target makes it signed. "signed
// char" and "unsigned char" are types of their own and give false, so an array of BYTE stays
// numbers where an array of char becomes a String.
bool isPlainChar(CXType t) {
    auto k = clang_getCanonicalType(t).kind;
    return k == CXType_Char_S || k == CXType_Char_U;
}

// wchar_t somewhere in the typedef chain (C declares it as unsigned short).
bool isWideChar(CXType t) {
    // Goes one typedef at a time because the canonical type would already be unsigned short, with
    // the name lost. A pointer ends the chain with false, so what it points to has to be asked
    // about separately.
    for (int guard = 0; guard < 32; ++guard) {
        t = stripElaborated(t);
        if (t.kind == CXType_WChar)
            return true;
        if (t.kind != CXType_Typedef)
            return false;
        CXCursor d = clang_getTypeDeclaration(t);
        if (take(clang_getCursorSpelling(d)) == "wchar_t")
            return true;
        t = clang_getTypedefDeclUnderlyingType(d);
    }
    return false;
}

// Through typedefs down to the pointer or array itself, keeping the typedefs
// of what it points to (LPCWSTR -> const WCHAR).
CXType pointeeOf(CXType t) {
    // Takes off one level: for int[3][4] the result is int[4]. The guard bounds the walk.
    for (int guard = 0; guard < 64; ++guard) {
        t = stripElaborated(t);
        if (t.kind == CXType_Pointer)
            return clang_getPointeeType(t);
        if (t.kind == CXType_ConstantArray || t.kind == CXType_IncompleteArray)
            return clang_getArrayElementType(t);
        // Attributed types wrap the real one, for instance when a calling convention is written on
        // it. They are opened like typedefs, so that the pointer inside is still found with its
        // typedefs intact.
        if (t.kind == CXType_Typedef)
            t = clang_getTypedefDeclUnderlyingType(clang_getTypeDeclaration(t));
        else if (t.kind == CXType_Attributed)
            t = clang_Type_getModifiedType(t);
        else
            break;
    }
    // Reached when the walk met a kind it does not open. The canonical type still gives the
    // target, though without typedef names; for a type that is neither pointer nor array libclang
    // returns an invalid type.
    CXType c = clang_getCanonicalType(t);
    return c.kind == CXType_Pointer ? clang_getPointeeType(c) : clang_getArrayElementType(c);
}

// A void pointer declared as a handle type (HANDLE, HGLOBAL, HGDIOBJ, ...):
// the headers name handle types H + capitals, buffers PVOID/LPVOID.
bool isHandleType(CXType t) {
    // Judges by names alone and does not check that the chain ends in a void pointer; that is for
    // the caller to know. HGLOBAL matches at the first step, while PVOID fails on its first letter
    // and the walk ends at void *, which is no typedef.
    for (int guard = 0; guard < 64; ++guard) {
        t = stripElaborated(t);
        if (t.kind != CXType_Typedef)
            return false;
        CXCursor d = clang_getTypeDeclaration(t);
        std::string name = take(clang_getCursorSpelling(d));
        if (name.size() >= 4 && name[0] == 'H' &&
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos)
            return true;
        t = clang_getTypedefDeclUnderlyingType(d);
    }
    return false;
}

// The canonical cursor makes a forward declaration and the definition yield the same string.
// recordName and handleRecords use it as their key, so a struct is found again whichever
// declaration or typedef led to it.
std::string usrOf(CXType recordType) {
    CXCursor d = clang_getTypeDeclaration(clang_getCanonicalType(recordType));
    return take(clang_getCursorUSR(clang_getCanonicalCursor(d)));
}

// Lists the direct fields, bit fields and unnamed members included, so callers must be ready for
// an empty name. The visitor is a C callback that cannot capture; the vector reaches it through
// the client data.
std::vector<CXCursor> fieldsOf(CXType recordType) {
    std::vector<CXCursor> out;
    clang_Type_visitFields(
        clang_getCanonicalType(recordType),
        [](CXCursor c, CXClientData d) {
            static_cast<std::vector<CXCursor>*>(d)->push_back(c);
            return CXVisit_Continue;
        },
        &out);
    return out;
}

bool isUnion(CXType recordType) {
    return clang_getTypeDeclaration(clang_getCanonicalType(recordType)).kind == CXCursor_UnionDecl;
}

// libclang reports the size of an incomplete type as a negative error code. An empty struct, which
// GNU C gives size 0, counts as incomplete here too.
bool isComplete(CXType recordType) {
    return clang_Type_getSizeOf(clang_getCanonicalType(recordType)) > 0;
}

// A vtable: a struct of function pointers only.
bool isVtable(CXType recordType) {
    if (!isComplete(recordType) || isUnion(recordType))
        return false;
    auto fields = fieldsOf(recordType);
    // Without this test a struct with no fields would pass the loop unchecked and count as a
    // vtable.
    if (fields.empty())
        return false;
    for (CXCursor f : fields) {
        CXType ft = clang_getCanonicalType(clang_getCursorType(f));
        if (ft.kind != CXType_Pointer)
            return false;
        // The pointer has to lead straight to a function; FunctionNoProto covers one declared with
        // empty parentheses. An ordinary struct holding one callback passes as well, which is why
        // requireType also wants the name to end in Vtbl before it rejects a struct as a vtable.
        auto pk = clang_getCanonicalType(clang_getPointeeType(ft)).kind;
        if (pk != CXType_FunctionProto && pk != CXType_FunctionNoProto)
            return false;
    }
    return true;
}

// A COM interface as C sees it: one member, the pointer to its vtable.
bool isComInterface(CXType recordType) {
    if (!isComplete(recordType))
        return false;
    auto fields = fieldsOf(recordType);
    if (fields.size() != 1)
        return false;
    // The vtable's struct must be complete: a lone pointer to an opaque struct is not taken for an
    // interface, because isVtable refuses an incomplete type.
    CXType ft = clang_getCanonicalType(clang_getCursorType(fields[0]));
    return ft.kind == CXType_Pointer && isVtable(clang_getPointeeType(ft));
}

std::vector<std::string> CTypeRules::clangArgs(const Target& t,
                                               const std::string& clangInclude) const {
    // -nostdinc shuts out the host's own headers, leaving the compiler's directory, the header
    // directory and whatever extraArgs adds. -ferror-limit=0 is needed by the probes: some are
    // expected to fail, and clang would otherwise stop after a number of errors and leave the
    // names behind them unread.
    std::vector<std::string> args{"-x",
                                  "c",
                                  "-std=gnu11",
                                  "-target",
                                  t.triple,
                                  "-nostdinc",
                                  "-isystem",
                                  clangInclude,
                                  "-isystem",
                                  ctx.headers,
                                  "-fms-extensions",
                                  "-ferror-limit=0",
                                  "-D_WIN32_WINNT=0x0A00",
                                  "-DWINVER=0x0A00",
                                  "-DNTDDI_VERSION=0x0A000000",
                                  "-D_WIN32_IE=0x0A00"};
    // They come last, so a macro defined again here overrides the definition above.
    args.insert(args.end(), ctx.extraArgs.begin(), ctx.extraArgs.end());
    return args;
}

// Parses source from memory under a name that need not exist on disk. The caller owns the returned
// unit and must dispose of it before the index goes.
CXTranslationUnit CTypeRules::parse(const Target& t, const std::string& clangInclude,
                                    const std::string& source, unsigned options) const {
    auto args = clangArgs(t, clangInclude);
    // argv borrows the characters of args, so args must stay alive and unchanged until the parse
    // has returned.
    std::vector<const char*> argv;
    for (auto& a : args)
        argv.push_back(a.c_str());
    CXUnsavedFile file{"tramsel_winapi.c", source.c_str(),
                       static_cast<unsigned long>(source.size())};
    CXTranslationUnit tu = nullptr;
    auto err = clang_parseTranslationUnit2(index_, "tramsel_winapi.c", argv.data(),
                                           static_cast<int>(argv.size()), &file, 1, options, &tu);
    // Errors in the C text do not end here: clang still delivers a unit and marks the bad
    // declarations invalid, which the probe readers look for. This catches the case where there is
    // no unit to read.
    if (err != CXError_Success || !tu)
        fail("libclang could not parse for " + t.triple);
    return tu;
}

namespace {

// Looks at the cursor's own tokens, not at what they expand to: "(0x10 | 4)" counts as
// hexadecimal, while a macro that merely names another one does not, whatever that one holds. One
// such literal is enough.
bool hexSpelled(CXTranslationUnit tu, CXCursor c) {
    CXToken* tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(c), &tokens, &n);
    bool hex = false;
    for (unsigned i = 0; i < n; ++i)
        if (clang_getTokenKind(tokens[i]) == CXToken_Literal) {
            std::string s = take(clang_getTokenSpelling(tu, tokens[i]));
            if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
                hex = true;
        }
    clang_disposeTokens(tu, tokens, n);
    return hex;
}

// Whether an object-like macro can be an expression: something after its
// name, parentheses balanced, no braces, brackets or semicolons.
// A probe of anything else could derail the parse of the probes after it.
bool expressionLike(CXTranslationUnit tu, CXCursor c) {
    CXToken* tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(c), &tokens, &n);
    // Token 0 is the macro's name, so two tokens are the least that leaves a value; an empty macro
    // such as an include guard fails here.
    bool ok = n >= 2;
    int depth = 0;
    for (unsigned i = 1; i < n && ok; ++i) {
        std::string s = take(clang_getTokenSpelling(tu, tokens[i]));
        CXTokenKind k = clang_getTokenKind(tokens[i]);
        if (k == CXToken_Punctuation) {
            if (s == "(")
                ++depth;
            else if (s == ")")
                ok = --depth >= 0;
            else if (s == "{" || s == "}" || s == "[" || s == "]" || s == ";" || s == "#" ||
                     s == "##")
                ok = false;
        }
    }
    clang_disposeTokens(tu, tokens, n);
    return ok && depth == 0;
}

// The one identifier an object-like macro stands for, if that is all it is.
std::string singleIdentifier(CXTranslationUnit tu, CXCursor c) {
    CXToken* tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(c), &tokens, &n);
    std::string r;
    // Two tokens are the name and its replacement: "#define CreateFile CreateFileW" gives
    // CreateFileW. A name in parentheses has more tokens and gives an empty result, as does a C
    // keyword, whose token kind differs.
    if (n == 2 && clang_getTokenKind(tokens[1]) == CXToken_Identifier)
        r = take(clang_getTokenSpelling(tu, tokens[1]));
    clang_disposeTokens(tu, tokens, n);
    return r;
}

} // namespace

// Fills the target's tables in one walk over t.tu, which must be parsed already, and with a
// detailed preprocessing record, since libclang shows macro definitions only then. Struct tags are
// just gathered during the walk and settled after it, because a typedef that names the struct may
// come later.
void CTypeRules::collect(Target& t) {
    CXCursor root = clang_getTranslationUnitCursor(t.tu);
    struct State {
        CTypeRules* rules;
        Target* t;
    } state{this, &t};
    // The visitor cannot capture, so this object and the target travel in State. Most cases return
    // Continue, which does not enter the cursor's children: a struct declared inside another is
    // not visited as a declaration of its own.
    clang_visitChildren(
        root,
        [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
            CTypeRules& rules = *static_cast<State*>(d)->rules;
            Target& tg = *static_cast<State*>(d)->t;
            auto [inHeaders, excluded] = rules.locate(c);
            const std::string name = take(clang_getCursorSpelling(c));
            switch (clang_getCursorKind(c)) {
            case CXCursor_FunctionDecl: {
                // A function whose name starts with handPrefix is taken even from outside the
                // headers, and is filed under the name without the prefix. It thereby shares its
                // key with a header function of that name, and whichever is met first supplies the
                // entry.
                bool hand =
                    !rules.ctx.handPrefix.empty() && name.rfind(rules.ctx.handPrefix, 0) == 0;
                if (!inHeaders && !hand)
                    break;
                std::string key = hand ? name.substr(rules.ctx.handPrefix.size()) : name;
                CXType ft = clang_getCursorType(c);
                auto it = tg.funcs.find(key);
                if (it == tg.funcs.end()) {
                    FuncDecl f;
                    f.cursor = c;
                    f.hand = hand;
                    f.excluded = excluded;
                    f.noProto = ft.kind == CXType_FunctionNoProto;
                    f.variadic =
                        ft.kind == CXType_FunctionProto && clang_isFunctionTypeVariadic(ft);
                    f.stdcall = clang_getFunctionTypeCallingConv(ft) == CXCallingConv_X86StdCall;
                    it = tg.funcs.emplace(key, f).first;
                }
                // Set for any declaration under the key, not just the first, since a header may
                // declare a function and define it inline further down.
                if (clang_isCursorDefinition(c))
                    it->second.body = true;
                break;
            }
            case CXCursor_TypedefDecl: {
                CXType under = clang_getTypedefDeclUnderlyingType(c);
                // Sizes are recorded before the header test below, for typedefs from any file.
                // pointerSized looks a name up in the other target's table: if ULONG_PTR is 8 here
                // and 4 there, it is known to grow with the pointer.
                long long size = clang_Type_getSizeOf(clang_getCursorType(c));
                if (size > 0)
                    tg.typedefSize.emplace(name, size);
                CXType canon = clang_getCanonicalType(clang_getCursorType(c));
                if (canon.kind == CXType_Pointer)
                    tg.pointeeSize.emplace(name, clang_Type_getSizeOf(clang_getPointeeType(canon)));
                // A struct named by a pointer typedef (gzFile) is a handle.
                if (rules.ctx.structTags && canon.kind == CXType_Pointer &&
                    clang_getCanonicalType(clang_getPointeeType(canon)).kind == CXType_Record)
                    tg.handleRecords.insert(usrOf(clang_getPointeeType(canon)));
                if (!inHeaders)
                    break;
                // One wrapper is removed and no typedef followed, so the record must be named
                // directly. "typedef struct tagA {...} A" enters A; a later "typedef A B" does not
                // enter B, and members of type B reach the name A through the record's USR.
                CXType u = under;
                if (u.kind == CXType_Elaborated)
                    u = clang_Type_getNamedType(u);
                if (u.kind == CXType_Record && !tg.valueTypedefs.count(name)) {
                    tg.valueTypedefs.emplace(name, u);
                    tg.typedefExcluded[name] = excluded;
                    // emplace keeps the first name, so with "typedef struct {...} A, B" both
                    // become value typedefs, but a member of that struct is always typed as A.
                    tg.recordName.emplace(usrOf(u), name);
                    if (isComInterface(u))
                        tg.comInterfaces.insert(name);
                }
                break;
            }
            case CXCursor_StructDecl:
                if (inHeaders && clang_isCursorDefinition(c) && isVtable(clang_getCursorType(c)))
                    tg.comMethods += static_cast<int>(fieldsOf(clang_getCursorType(c)).size());
                // "struct tag { ... };": the tag names the Type unless a typedef does.
                if (rules.ctx.structTags && inHeaders && clang_isCursorDefinition(c) &&
                    isIdentifier(name))
                    tg.structTags.push_back({name, clang_getCursorType(c)});
                return CXChildVisit_Continue;
            case CXCursor_LinkageSpec:
                return CXChildVisit_Recurse;
            case CXCursor_UnexposedDecl:
                // How libclang 14 shows an extern "C" block of C++.
                return rules.ctx.cppBlocks ? CXChildVisit_Recurse : CXChildVisit_Continue;
            case CXCursor_EnumDecl:
                // The constants are children of the enum and would be missed without entering it.
                return CXChildVisit_Recurse;
            case CXCursor_EnumConstantDecl:
                if (inHeaders && !excluded && !tg.constNames.count(name))
                    tg.constNames[name] = hexSpelled(tg.tu, c);
                break;
            case CXCursor_MacroDefinition:
                // Function-like macros need arguments and have no value of their own, so they are
                // left out of the constants and the aliases alike.
                if (inHeaders && !excluded && !clang_Cursor_isMacroFunctionLike(c)) {
                    if (!tg.constNames.count(name) && expressionLike(tg.tu, c))
                        tg.constNames[name] = hexSpelled(tg.tu, c);
                    // Asked even when constNames already has the name. A later alias definition
                    // therefore replaces an earlier one, whereas the hexadecimal mark stays that
                    // of the first definition accepted.
                    std::string id = singleIdentifier(tg.tu, c);
                    if (!id.empty())
                        tg.macroAlias[name] = id;
                }
                break;
            default:
                break;
            }
            return CXChildVisit_Continue;
        },
        &state);
    // A tag becomes a Type name only if no typedef has that name, none names the same record, and
    // no pointer typedef made the struct a handle. The first tag entered claims the record in
    // recordName, so a repeat is skipped.
    for (const auto& [tag, r] : t.structTags)
        if (!t.valueTypedefs.count(tag) && !t.recordName.count(usrOf(r)) &&
            !t.handleRecords.count(usrOf(r))) {
            t.valueTypedefs.emplace(tag, r);
            t.typedefExcluded[tag] = false;
            t.recordName.emplace(usrOf(r), tag);
        }
}

// ---------------------------------------------------------------------------
// Constants.

std::string hex(unsigned long long v) {
    // The longest result is "&H" with 16 digits and the closing zero, 19 characters in all, so the
    // buffer never cuts it.
    char buf[32];
    std::snprintf(buf, sizeof buf, "&H%llX", v);
    return buf;
}

std::string longLiteral(long long v, bool hexSpelling) {
    // v within [-2^31, 2^32)
    unsigned long long pattern = static_cast<unsigned long long>(v) & 0xFFFFFFFFull;
    // VBA's Long is signed, so the low 32 bits are read as such: 4294967295 becomes -1 and is
    // written as &HFFFFFFFF if the header spelled it in hexadecimal, else as -1.
    long long asLong = static_cast<int32_t>(static_cast<uint32_t>(pattern));
    // Negative values follow the header's spelling. Others turn hexadecimal from 65536 on even if
    // the header wrote decimal: 65535 stays 65535, while 65536 becomes &H10000.
    bool useHex = asLong < 0 ? hexSpelling : (hexSpelling || asLong >= 0x10000);
    if (!useHex)
        return std::to_string(asLong);
    std::string s = hex(pattern);
    // VBA reads a hexadecimal literal of up to four digits as a 16-bit Integer, so &HFFFF would be
    // -1. The trailing & makes it a Long of 65535; below &H8000 both readings agree, and five
    // digits are a Long anyway.
    if (pattern >= 0x8000 && pattern <= 0xFFFF)
        s += "&";
    return s;
}

std::map<std::string, std::string>
CTypeRules::probeStrings(const Target& t, const std::string& clangInclude,
                         const std::vector<std::string>& names) const {
    // Declares one variable for each name, initialised with it, and lets clang evaluate the
    // initialiser. A name absent from the result had no string literal that could be used; no
    // reason is recorded for it.
    std::string src = ctx.prelude;
    for (const std::string& n : names)
        src += "static const char* const tramsel_s_" + n + " = " + n + ";\n";
    CXTranslationUnit tu = parse(t, clangInclude, src, CXTranslationUnit_SkipFunctionBodies);
    std::map<std::string, std::string> out;
    clang_visitChildren(
        clang_getTranslationUnitCursor(tu),
        [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
            if (clang_getCursorKind(c) != CXCursor_VarDecl || clang_isInvalidDeclaration(c))
                return CXChildVisit_Continue;
            std::string name = take(clang_getCursorSpelling(c));
            if (name.rfind("tramsel_s_", 0) != 0)
                return CXChildVisit_Continue;
            CXEvalResult r = clang_Cursor_Evaluate(c);
            if (r && clang_EvalResult_getKind(r) == CXEval_StrLiteral) {
                std::string text = clang_EvalResult_getAsStr(r);
                bool printable = true;
                // Text with a control character or a byte outside ASCII is left out whole, because
                // the loop clears printable for good at the first such byte.
                for (unsigned char ch : text)
                    printable = printable && ch >= 0x20 && ch < 0x7F;
                // 10 is the length of "tramsel_s_"; the rest is the constant's own name. The text
                // is copied into the map, so it outlives both the evaluation result and the unit.
                if (printable)
                    (*static_cast<std::map<std::string, std::string>*>(d))[name.substr(10)] = text;
            }
            if (r)
                clang_EvalResult_dispose(r);
            return CXChildVisit_Continue;
        },
        &out);
    clang_disposeTranslationUnit(tu);
    return out;
}

std::string CTypeRules::probeSource(const std::vector<std::string>& names) const {
    std::string src = ctx.prelude;
    for (const std::string& n : names) {
        // The inner parentheses demand an expression: __typeof__(int) would be accepted for a
        // macro that stands for a type, __typeof__((int)) is an error. The type gets a declaration
        // of its own because the value below is always converted to long long.
        src += "__typeof__((" + n + ")) tramsel_t_" + n + ";\n";
        // Class 5 is that of pointers in GCC's numbering. A pointer constant goes through the
        // signed integer of pointer width first, so ((void *)-1) yields -1 on both targets;
        // __builtin_choose_expr picks the branch at compile time, which keeps the whole a
        // constant.
        src += "static const long long tramsel_v_" + n +
               " = (long long)__builtin_choose_expr(__builtin_classify_type(" + n +
               ") == 5, (__INTPTR_TYPE__)(" + n + "), (" + n + "));\n";
    }
    return src;
}

// Relies on probeSource writing a name's type before its value: the type branch decides skip, and
// the value branch leaves a skipped name alone. The names are those behind the 10-character
// prefixes.
std::map<std::string, Probe> readProbes(CXTranslationUnit tu) {
    std::map<std::string, Probe> out;
    struct State {
        std::map<std::string, Probe>* out;
    } state{&out};
    clang_visitChildren(
        clang_getTranslationUnitCursor(tu),
        [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
            if (clang_getCursorKind(c) != CXCursor_VarDecl)
                return CXChildVisit_Continue;
            auto& probes = *static_cast<State*>(d)->out;
            std::string name = take(clang_getCursorSpelling(c));
            if (name.rfind("tramsel_t_", 0) == 0) {
                Probe& p = probes[name.substr(10)];
                if (clang_isInvalidDeclaration(c)) {
                    p.skip = "not a constant expression";
                    return CXChildVisit_Continue;
                }
                CXType ty = clang_getCanonicalType(clang_getCursorType(c));
                if (ty.kind == CXType_Pointer) {
                    p.pointer = true;
                    p.size = clang_Type_getSizeOf(ty);
                } else if (isIntegerKind(ty.kind)) {
                    p.size = clang_Type_getSizeOf(ty);
                    // The value is carried in a signed long long, so this flag is needed to read
                    // it rightly: an unsigned 64-bit constant with all bits set arrives as -1.
                    p.isUnsigned = ty.kind == CXType_Bool || ty.kind == CXType_Char_U ||
                                   ty.kind == CXType_UChar || ty.kind == CXType_UShort ||
                                   ty.kind == CXType_UInt || ty.kind == CXType_ULong ||
                                   ty.kind == CXType_ULongLong || ty.kind == CXType_UInt128;
                } else if (isFloatKind(ty.kind)) {
                    p.skip = "floating-point";
                } else if (ty.kind == CXType_ConstantArray &&
                           isPlainChar(clang_getArrayElementType(ty))) {
                    p.skip = "string";
                    p.text = true;
                } else {
                    p.skip = "not an integer (wide strings, structs, ...)";
                }
            } else if (name.rfind("tramsel_v_", 0) == 0) {
                Probe& p = probes[name.substr(10)];
                if (!p.skip.empty() || clang_isInvalidDeclaration(c))
                    return CXChildVisit_Continue;
                CXEvalResult r = clang_Cursor_Evaluate(c);
                // ok is set here alone, so it means that both the type and the value could be
                // read. A declaration that compiles but does not evaluate to an integer gets a
                // skip reason instead.
                if (r && clang_EvalResult_getKind(r) == CXEval_Int) {
                    p.value = clang_EvalResult_getAsLongLong(r);
                    p.ok = true;
                } else {
                    p.skip = "not a constant expression";
                }
                if (r)
                    clang_EvalResult_dispose(r);
            }
            return CXChildVisit_Continue;
        },
        &state);
    return out;
}

std::map<std::string, Probe>
CTypeRules::probeConstants(const Target& t, const std::string& clangInclude,
                           const std::vector<std::string>& names) const {
    // Function bodies are skipped, as the probes need declarations only. readProbes copies what it
    // finds into plain values, so the unit can go before the map is returned.
    CXTranslationUnit tu =
        parse(t, clangInclude, probeSource(names), CXTranslationUnit_SkipFunctionBodies);
    std::map<std::string, Probe> out = readProbes(tu);
    clang_disposeTranslationUnit(tu);
    return out;
}

// ---------------------------------------------------------------------------
// Output.

bool lessItem(const std::string& a, const std::string& b) {
    // Names are ordered without case first; the exact comparison then separates those that differ
    // in case alone, so two different names never count as equal and the sorted output is the same
    // on each run.
    std::string la = lower(a), lb = lower(b);
    if (la != lb)
        return la < lb;
    return a < b;
}

namespace {

std::string joinArgs(const std::vector<Arg>& args) {
    std::string s;
    // Starts at 1 because element 0 of an argument list is the return value.
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            s += ", ";
        s += args[i].passing + " " + args[i].name + " As " + args[i].vba;
    }
    return s;
}

} // namespace

std::string declarationLine(const Declaration& d) {
    // The line is written from the 64-bit arguments. Their element 0 is the result: a void one
    // makes a Sub and drops the closing "As".
    const auto& args = d.args[0];
    bool sub = args[0].voidType;
    std::string s = "Public Declare PtrSafe ";
    s += sub ? "Sub " : "Function ";
    s += d.name + " Lib \"" + d.dll + "\"";
    // Alias is needed only where the DLL exports another name than the one VBA code is to use,
    // such as FooW for Foo.
    if (d.entry64 != d.name)
        s += " Alias \"" + d.entry64 + "\"";
    s += " (" + joinArgs(args) + ")";
    if (!sub)
        s += " As " + args[0].vba;
    // What each As Any that may be ByVal 0& takes.
    std::string takes;
    // These notes come last since the apostrophe turns the rest of the line into a comment. The
    // first note brings the apostrophe and later ones a semicolon, so a line without notes ends
    // cleanly.
    for (const Arg& a : args)
        if (!a.expects.empty())
            takes += (takes.empty() ? " ' " : "; ") + a.name + ": " + a.expects + " or ByVal 0&";
    return s + takes;
}

namespace {

std::string dimsOf(const Member& m) {
    // A count of 0 means a single value and gives no dimensions. A C array of one element has
    // count 1 and stays an array, (0 To 0), while 4 gives (0 To 3).
    return m.count ? "(0 To " + std::to_string(m.count - 1) + ")" : "";
}

} // namespace

// Writes the 64-bit members, so the names should be Types that requireType accepted. An unknown
// name would be added to types by the lookup and come out as a Type without members.
void CTypeRules::writeTypes(std::ostream& txt, const std::vector<std::string>& typeNames) {
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        txt << "Public Type " << vb << "\n";
        // vbTypeName differs from baseTypeName just by the underscore it may append. A name
        // shortened by its final A is the base name already and gets no such line.
        if (vb != baseTypeName(ti.cname))
            txt << "    ' " << ti.cname << " in C, a name VBA keeps for itself or another Type\n";
        // Only a packed struct's trailing padding may differ: said once for both.
        if (!ti.note[0].empty() || !ti.note[1].empty())
            txt << "    ' " << ti.cname << " is packed: "
                << (ti.note[0].empty()   ? ti.note[1]
                    : ti.note[1].empty() ? ti.note[0]
                                         : ti.note[0] + "; " + ti.note[1])
                << " (the members are where C puts them; give the DLL the C size)\n";
        for (const Member& m : ti.members[0]) {
            // splitPacked may have joined two comments with a line break and four spaces, which
            // matches the indent written here, so both lines stand above the member.
            if (!m.comment.empty())
                txt << "    " << m.comment << "\n";
            txt << "    " << m.name << dimsOf(m) << " As " << m.vba << "\n";
        }
        txt << "End Type\n";
    }
}

namespace {

// The same VBA type in its 64-bit and 32-bit words.
bool sameVba(const std::string& v64, const std::string& v32) {
    // The pairs are those scalarVba produces for one C type on the two targets. They are tested in
    // this direction only, so the 64-bit word must come first.
    return v64 == v32 || (v64 == "LongPtr" && v32 == "Long") ||
           (v64 == "LongLong" && v32 == "Currency");
}

bool sameMembers(const std::vector<Member>& a, const std::vector<Member>& b) {
    if (a.size() != b.size())
        return false;
    // Offsets and sizes are not compared: members can lie at different places on the two targets
    // and still be written the same way, as a pointer moves what follows it.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].count != b[i].count || !sameVba(a[i].vba, b[i].vba))
            return false;
    return true;
}

} // namespace

// Tells whether two argument lists, 64-bit and 32-bit, pass the same things in the same way. Plain
// numbers may differ, such as LongPtr against Long; the passing, a void result, Types, String and
// Any must agree.
bool CTypeRules::sameShape(const std::vector<Arg>& a, const std::vector<Arg>& b) const {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].passing != b[i].passing || a[i].voidType != b[i].voidType)
            return false;
    // An argument that is a Type on one target must be that Type on the other.
    for (size_t i = 0; i < a.size(); ++i) {
        bool ta = types.count(a[i].vba) > 0, tb = types.count(b[i].vba) > 0;
        if (ta != tb || (ta && a[i].vba != b[i].vba))
            return false;
        // VBA treats String and Any differently from numbers when it calls a DLL, so one of them
        // on a single target is a different shape even if the passing matches.
        if ((a[i].vba == "String") != (b[i].vba == "String") ||
            (a[i].vba == "Any") != (b[i].vba == "Any"))
            return false;
    }
    return true;
}

std::string CTypeRules::referenceText(const std::vector<Declaration>& decls,
                                      const std::vector<std::string>& typeNames,
                                      std::vector<std::string>& mismatches, int& typesDiffering,
                                      const std::vector<std::vector<std::string>>& handedOn) {
    // Each row carries its sort fields beside the finished text. Sorting the text itself would put
    // position 10 before 2; pos as a number avoids that.
    struct Row {
        int kind;
        std::string key;
        std::string target;
        int pos;
        std::string text;
    };
    std::vector<Row> rows;
    // Empty columns are kept as empty text between tabs, so a column's place in the row stays
    // fixed. The order must match the heading written further down.
    auto tsv = [](std::initializer_list<std::string> cols) {
        std::string s;
        bool first = true;
        for (const std::string& c : cols) {
            if (!first)
                s += "\t";
            s += c;
            first = false;
        }
        return s;
    };
    for (const Declaration& d : decls) {
        // A negative bytes32 means that no byte count is known: the column stays empty and the
        // stack comparison below is not made.
        rows.push_back({0, d.key, "", 0,
                        tsv({"D", d.key, d.dll, d.name, d.entry64, d.entry32,
                             d.bytes32 >= 0 ? std::to_string(d.bytes32) : ""})});
        auto argRow = [&](const std::string& target, int pos, const Arg& a, const std::string& v32,
                          const std::string& v64) {
            rows.push_back({1, d.key, target, pos,
                            tsv({"A", d.key, target, std::to_string(pos), a.name, a.ctype,
                                 a.passing, v32, v64, a.expects})});
        };
        // A shared declaration gets one row for an argument, with both types in it. The loop runs
        // over the 64-bit list and indexes the 32-bit one alike, so shared requires lists of equal
        // length.
        if (d.shared) {
            for (size_t i = 0; i < d.args[0].size(); ++i)
                argRow("*", static_cast<int>(i), d.args[0][i], d.args[1][i].vba, d.args[0][i].vba);
        } else {
            for (size_t i = 0; i < d.args[1].size(); ++i)
                argRow("32", static_cast<int>(i), d.args[1][i], d.args[1][i].vba, "");
            for (size_t i = 0; i < d.args[0].size(); ++i)
                argRow("64", static_cast<int>(i), d.args[0][i], "", d.args[0][i].vba);
        }
        // Compares the recorded byte count with the stack space of the 32-bit arguments. A key Foo
        // with 12 recorded and 16 computed adds "Foo: @12, arguments 16"; the rows are written all
        // the same.
        if (d.bytes32 >= 0 && !d.args[1].empty() && stack32(d.args[1]) != d.bytes32)
            mismatches.push_back(d.key + ": @" + std::to_string(d.bytes32) + ", arguments " +
                                 std::to_string(stack32(d.args[1])));
    }
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        auto memberRow = [&](const std::string& target, int pos, const Member& m,
                             const std::string& v32, const std::string& v64) {
            rows.push_back({2, vb, target, pos,
                            tsv({"S", vb, target, std::to_string(pos), m.name, m.ctype, dimsOf(m),
                                 v32, v64, m.cpath})});
        };
        rows.push_back({3, vb, "", 0, tsv({"T", vb, ti.cname})});
        // A Type absent on 32 bits goes to the other branch, where it has no rows for "32" and
        // still adds to typesDiffering. The counter is raised, never reset, so the caller has to
        // start it.
        if (ti.present[1] && sameMembers(ti.members[0], ti.members[1])) {
            // Members are numbered from 1, arguments from 0, since argument 0 is the return value.
            for (size_t i = 0; i < ti.members[0].size(); ++i)
                memberRow("*", static_cast<int>(i + 1), ti.members[0][i], ti.members[1][i].vba,
                          ti.members[0][i].vba);
        } else {
            ++typesDiffering;
            for (size_t i = 0; i < ti.members[1].size(); ++i)
                memberRow("32", static_cast<int>(i + 1), ti.members[1][i], ti.members[1][i].vba,
                          "");
            for (size_t i = 0; i < ti.members[0].size(); ++i)
                memberRow("64", static_cast<int>(i + 1), ti.members[0][i], "",
                          ti.members[0][i].vba);
        }
    }
    // Entry points another DLL exports too (wsock32's of ws2_32).
    for (const std::vector<std::string>& x : handedOn)
        rows.push_back({4, x[0] + "\t" + x[1], "", 0, tsv({"X", x[0], x[1], x[2]})});
    // Kinds are in the order D, A, S, T, X. Within a key "*" sorts before "32" and that before
    // "64", and positions follow, so the text does not depend on the order in which rows were
    // added.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.key != b.key)
            return a.key < b.key;
        if (a.target != b.target)
            return a.target < b.target;
        return a.pos < b.pos;
    });
    std::ostringstream ref;
    ref << "# D KEY DLL NAME ENTRY64 ENTRY32 BYTES32 | A KEY TARGET POS ARGNAME CTYPE PASSING "
           "VBA32 VBA64 EXPECTS | "
           "S TYPE TARGET POS MEMBER CTYPE DIMS VBA32 VBA64 CMEMBER | T TYPE CNAME | "
           "X DLL ENTRY KEY\n";
    for (const Row& r : rows)
        ref << r.text << "\n";
    return ref.str();
}

// The second 0 keeps clang from printing its diagnostics, which failing probes would produce in
// number. Index 0 must be the 64-bit target and 1 the 32-bit one: "1 - index" finds the other
// target, and requireType derives the alignment limit of 8 or 4 from it.
CTypeRules::CTypeRules() : index_(clang_createIndex(0, 0)) {
    targets[0].index = 0;
    targets[0].triple = "x86_64-w64-mingw32";
    targets[0].ptrSize = 8;
    targets[1].index = 1;
    targets[1].triple = "i686-w64-mingw32";
    targets[1].ptrSize = 4;
}

// libclang wants the translation units gone before the index they were created in, hence this
// order. A target that was never parsed has no unit and is passed over.
CTypeRules::~CTypeRules() {
    for (Target& t : targets)
        if (t.tu)
            clang_disposeTranslationUnit(t.tu);
    clang_disposeIndex(index_);
}

} // namespace crules
