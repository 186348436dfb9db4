#pragma once

// Reads a C header with libclang for x86_64 and i686 Windows, with the
// MinGW-w64 headers as its system headers, and writes what it declares as
// VBA by the C-type rules of the Windows API library: the library text and
// its per-argument reference. Standard C++ only, so that the services can
// call it without libclang's header.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cheader {

struct HeaderOptions {
    std::string header;                   // the file to read
    std::string dll;                      // what the Declares name after Lib
    std::vector<std::string> includeDirs; // -I
    std::vector<std::string> defines;     // -D: MACRO or MACRO=VALUE
    std::vector<std::string> includes;    // files read before the header, in order
    std::string systemHeaders;            // the MinGW-w64 headers
    std::string clangInclude;             // clang's own headers (stddef.h)
    std::function<bool()> cancelled;      // asked between the steps
};

struct HeaderLibrary {
    std::string text;      // Types, Enums, constants, declarations; LF lines
    std::string reference; // the rows of reference.tsv for these items
    int declarations = 0;
    int types = 0;
    int enums = 0;
    int constants = 0;
    std::vector<std::string> cdecl;     // declared functions that are not stdcall on i686
    std::map<std::string, int> leftOut; // why -> how many
    bool cancelled = false;
};

struct HeaderError : std::runtime_error {
    enum class Kind { Setup, Parse, MissingInclude, NoFunction };
    HeaderError(Kind k, const std::string& message, std::string f = {}, int l = 0)
        : std::runtime_error(message), kind(k), file(std::move(f)), line(l) {}
    Kind kind;
    std::string file; // where the compiler stopped, for Parse and MissingInclude
    int line = 0;
};

// Throws HeaderError; returns with cancelled set when options.cancelled said so.
// The header is read after <windows.h> when it fails without it (it uses
// Windows types it does not include, as vendors' headers do), and always for
// a DLL of Windows itself. Functions whose names differ in letter case alone
// are declared under distinct VBA names, with their entry points as Aliases.
HeaderLibrary readHeader(const HeaderOptions& options);

// A folder to look for the reader's module in before the program's own:
// for programs that stand elsewhere (tests in the build tree).
void setReaderFolder(const std::string& folder);

// Why no header can be read (the reader or libclang cannot be loaded), or
// empty. Loads the reader on first use.
std::string readerUnavailable();

// The MinGW-w64 headers and clang's own headers on this machine, or empty.
std::string systemHeadersDir();
std::string clangIncludeDir();

} // namespace cheader
