// tramsel-winapi: writes the Windows API library from the MinGW-w64 headers
// (parsed with libclang for x86_64 and i686) and import libraries.
//
//   tramsel-winapi --headers DIR --clang-include DIR --lib64 DIR --lib32 DIR
//                  --copyright FILE --out DIR [--source TEXT]...
//
// Output: windows-api.txt (the library text), reference.tsv (per argument and
// member, both targets) and report.txt (counts and what was left out).
#include <clang-c/Index.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

__extension__ typedef __int128 Int128;

namespace {

std::string take(CXString s) {
    const char* c = clang_getCString(s);
    std::string r = c ? c : "";
    clang_disposeString(s);
    return r;
}

// A type as the headers spell it; an unnamed struct or union without the
// file and line clang names it by.
std::string spelling(CXType t) {
    static const std::regex where(R"(\((anonymous|unnamed)( struct| union)? at [^)]*\))");
    return std::regex_replace(take(clang_getTypeSpelling(t)), where, "(unnamed)");
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "tramsel-winapi: " << message << "\n";
    std::exit(1);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The DLLs, in the order that decides which one declares an entry point that
// several of them export (ws2_32 before wsock32, kernel32 first).
struct DllSpec {
    const char* dll;
    const char* lib;
};
const DllSpec kDlls[] = {
    {"kernel32", "libkernel32.a"}, {"user32", "libuser32.a"},
    {"gdi32", "libgdi32.a"},       {"advapi32", "libadvapi32.a"},
    {"shell32", "libshell32.a"},   {"comdlg32", "libcomdlg32.a"},
    {"comctl32", "libcomctl32.a"}, {"ole32", "libole32.a"},
    {"oleaut32", "liboleaut32.a"}, {"winmm", "libwinmm.a"},
    {"ws2_32", "libws2_32.a"},     {"wsock32", "libwsock32.a"},
    {"version", "libversion.a"},   {"winspool.drv", "libwinspool.a"},
    {"gdiplus", "libgdiplus.a"},   {"shlwapi", "libshlwapi.a"},
    {"psapi", "libpsapi.a"},       {"dbghelp", "libdbghelp.a"},
    {"wininet", "libwininet.a"},   {"crypt32", "libcrypt32.a"},
    {"iphlpapi", "libiphlpapi.a"}, {"oleacc", "liboleacc.a"},
    {"dwmapi", "libdwmapi.a"},     {"shcore", "libshcore.a"},
    {"uxtheme", "libuxtheme.a"},   {"urlmon", "liburlmon.a"},
    {"imm32", "libimm32.a"},       {"msimg32", "libmsimg32.a"},
    {"mpr", "libmpr.a"},           {"wtsapi32", "libwtsapi32.a"},
    {"userenv", "libuserenv.a"},
};

// Parsed as one C translation unit per target. PSAPI_VERSION 1 declares the
// psapi.dll entry points rather than their kernel32 K32 forms.
const char* kPrelude = R"(#define PSAPI_VERSION 1
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <dbghelp.h>
#include <wininet.h>
#include <wincrypt.h>
#include <iphlpapi.h>
#include <oleacc.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <uxtheme.h>
#include <urlmon.h>
#include <winver.h>
#include <winspool.h>
#include <mmsystem.h>
#include <imm.h>
#include <winnetwk.h>
#include <wtsapi32.h>
#include <userenv.h>
#include <gdiplus.h>
#include <olectl.h>
#include <mswsock.h>
#include <sddl.h>
#include <aclapi.h>
#include <wincred.h>
#include <ntsecapi.h>
#include <richedit.h>
#include <lmcons.h>
#include <winioctl.h>
)";

// Entry points the headers hide behind macros (memmove, memset) but kernel32
// exports; their prototypes as documented.
const char* kHandPrefix = "tramsel_hand_";
const char* kHandDll = "kernel32";
const char* kHandPrototypes = R"(
void __stdcall tramsel_hand_RtlMoveMemory(void *Destination, const void *Source, SIZE_T Length);
void __stdcall tramsel_hand_RtlZeroMemory(void *Destination, SIZE_T Length);
void __stdcall tramsel_hand_RtlFillMemory(void *Destination, SIZE_T Length, BYTE Fill);
void __stdcall tramsel_hand_RtlCopyMemory(void *Destination, const void *Source, SIZE_T Length);
)";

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

// Type words VBA knows; no Type of the library may take one of these names.
const std::set<std::string> kVbaTypeWords = {
    "boolean", "byte", "integer", "long",   "longlong", "longptr", "currency", "single",
    "double",  "date", "string",  "object", "variant",  "decimal", "any",      "collection",
};

bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 255)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// An argument's or member's name as VBA accepts it.
std::string vbaName(std::string name, const std::string& fallback) {
    while (!name.empty() && name[0] == '_')
        name.erase(0, 1);
    if (!isIdentifier(name))
        return fallback;
    if (kVbaKeywords.count(lower(name)))
        name += "_";
    return name;
}

void makeUnique(std::vector<std::string*> names) {
    std::set<std::string> seen;
    for (std::string* n : names) {
        std::string base = *n;
        std::string candidate = base;
        for (int i = 2; seen.count(lower(candidate)); ++i)
            candidate = base + std::to_string(i);
        *n = candidate;
        seen.insert(lower(candidate));
    }
}

// ---------------------------------------------------------------------------
// Import libraries: the GNU ar symbol table lists __imp_NAME for every import
// and NAME for the thunk of a function import (i686: _NAME@N, cdecl _NAME).

struct Exports {
    std::map<std::string, int> bytes; // entry point -> @N, -1 when undecorated
};

Exports readImportLibrary(const std::string& path, bool i686, const std::string& dll) {
    const std::string data = readFile(path);
    if (data.compare(0, 8, "!<arch>\n") != 0)
        fail(path + ": not an ar archive");
    std::string dllName = lower(dll.find('.') == std::string::npos ? dll + ".dll" : dll);
    if (lower(data).find(dllName) == std::string::npos)
        fail(path + ": does not name " + dllName);
    if (data.size() < 68 || data.compare(8, 2, "/ ") != 0)
        fail(path + ": no symbol table");
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 68;
    auto be32 = [](const unsigned char* q) {
        return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    };
    const uint32_t count = be32(p);
    const char* names = reinterpret_cast<const char*>(p + 4 + 4 * size_t(count));
    std::set<std::string> symbols;
    for (uint32_t i = 0; i < count; ++i) {
        std::string s(names);
        names += s.size() + 1;
        symbols.insert(s);
    }
    Exports e;
    const std::string imp = i686 ? "__imp__" : "__imp_";
    for (const std::string& s : symbols) {
        if (s.compare(0, imp.size(), imp) != 0)
            continue;
        std::string rest = s.substr(imp.size());
        if (!symbols.count((i686 ? "_" : "") + rest))
            continue; // data, not a function
        int n = -1;
        if (i686) {
            auto at = rest.rfind('@');
            if (at != std::string::npos && at > 0 && at + 1 < rest.size() &&
                rest.find_first_not_of("0123456789", at + 1) == std::string::npos) {
                n = std::stoi(rest.substr(at + 1));
                rest = rest.substr(0, at);
            }
        }
        e.bytes.emplace(rest, n);
    }
    return e;
}

// ---------------------------------------------------------------------------
// Licence: headers the copyright file names outside the public-domain notice.

std::vector<std::string> excludedPatterns(const std::string& copyrightPath) {
    std::istringstream in(readFile(copyrightPath));
    std::vector<std::string> out;
    std::vector<std::string> files;
    std::string line;
    bool inFiles = false;
    auto flush = [&](const std::string& licence) {
        if (licence.rfind("public-domain", 0) != 0)
            for (const std::string& f : files)
                for (const char* dir : {"mingw-w64-headers/include/", "mingw-w64-headers/crt/"})
                    if (f.rfind(dir, 0) == 0) {
                        std::string pattern = f.substr(std::strlen(dir));
                        out.push_back(pattern);
                        // An .idl is shipped as the header generated from it.
                        if (pattern.size() > 4 && pattern.substr(pattern.size() - 4) == ".idl")
                            out.push_back(pattern.substr(0, pattern.size() - 4) + ".h");
                    }
        files.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("Files:", 0) == 0) {
            files.clear();
            inFiles = true;
            std::istringstream w(line.substr(6));
            std::string f;
            while (w >> f)
                files.push_back(f);
        } else if (inFiles && !line.empty() && line[0] == ' ') {
            std::istringstream w(line);
            std::string f;
            while (w >> f)
                files.push_back(f);
        } else {
            inFiles = false;
            if (line.rfind("License:", 0) == 0) {
                std::string licence = line.substr(8);
                licence.erase(0, licence.find_first_not_of(' '));
                flush(licence);
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// ---------------------------------------------------------------------------
// One target's parsed headers.

struct FuncDecl {
    CXCursor cursor;
    bool variadic = false;
    bool body = false;
    bool noProto = false;
    bool excluded = false;
    bool hand = false;
};

struct Target {
    int index = 0; // 0 = x86_64, 1 = i686
    std::string triple;
    int ptrSize = 8;
    std::string libDir;
    CXTranslationUnit tu = nullptr;
    int parseErrors = 0;
    std::vector<std::string> errorSamples;
    std::map<std::string, FuncDecl> funcs;
    std::map<std::string, CXType> valueTypedefs;   // typedef name -> record type
    std::map<std::string, bool> typedefExcluded;   // typedef name -> from an excluded header
    std::map<std::string, std::string> recordName; // record USR -> first value typedef
    std::map<std::string, long long> typedefSize;  // typedef name -> its size
    std::map<std::string, long long> pointeeSize;  // pointer typedef name -> size pointed to
    std::map<std::string, std::string> macroAlias; // NAME -> the one identifier it stands for
    std::map<std::string, bool> constNames;        // macro/enum constant -> spelled in hex
    std::map<std::string, Exports> exports;        // dll -> exports
    std::set<std::string> comInterfaces;           // value typedefs of vtables' owners
    int comMethods = 0;
};

struct Context {
    std::string headers;
    std::vector<std::string> excluded;
    std::map<std::string, std::pair<bool, bool>> fileCache; // path -> (in headers, excluded)
    std::set<std::string> excludedSeen;
};

Context ctx;

// (in the headers folder, under an exception)
std::pair<bool, bool> locate(CXCursor c) {
    CXFile file = nullptr;
    clang_getSpellingLocation(clang_getCursorLocation(c), &file, nullptr, nullptr, nullptr);
    if (!file)
        return {false, false};
    std::string path = take(clang_getFileName(file));
    auto it = ctx.fileCache.find(path);
    if (it != ctx.fileCache.end())
        return it->second;
    std::pair<bool, bool> r{false, false};
    const std::string prefix = ctx.headers + "/";
    if (path.rfind(prefix, 0) == 0) {
        r.first = true;
        std::string rel = path.substr(prefix.size());
        for (const std::string& pattern : ctx.excluded)
            if (fnmatch(pattern.c_str(), rel.c_str(), 0) == 0) {
                r.second = true;
                ctx.excludedSeen.insert(rel);
            }
    }
    ctx.fileCache[path] = r;
    return r;
}

CXType stripElaborated(CXType t) {
    while (t.kind == CXType_Elaborated)
        t = clang_Type_getNamedType(t);
    return t;
}

bool isIntegerKind(CXTypeKind k) {
    return (k >= CXType_Bool && k <= CXType_Int128) || k == CXType_Enum;
}

bool isFloatKind(CXTypeKind k) {
    return k == CXType_Float || k == CXType_Double;
}

bool isPlainChar(CXType t) {
    auto k = clang_getCanonicalType(t).kind;
    return k == CXType_Char_S || k == CXType_Char_U;
}

// wchar_t somewhere in the typedef chain (C declares it as unsigned short).
bool isWideChar(CXType t) {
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
    for (int guard = 0; guard < 64; ++guard) {
        t = stripElaborated(t);
        if (t.kind == CXType_Pointer)
            return clang_getPointeeType(t);
        if (t.kind == CXType_ConstantArray || t.kind == CXType_IncompleteArray)
            return clang_getArrayElementType(t);
        if (t.kind == CXType_Typedef)
            t = clang_getTypedefDeclUnderlyingType(clang_getTypeDeclaration(t));
        else if (t.kind == CXType_Attributed)
            t = clang_Type_getModifiedType(t);
        else
            break;
    }
    CXType c = clang_getCanonicalType(t);
    return c.kind == CXType_Pointer ? clang_getPointeeType(c) : clang_getArrayElementType(c);
}

// A void pointer declared as a handle type (HANDLE, HGLOBAL, HGDIOBJ, ...):
// the headers name handle types H + capitals, buffers PVOID/LPVOID.
bool isHandleType(CXType t) {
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

std::string usrOf(CXType recordType) {
    CXCursor d = clang_getTypeDeclaration(clang_getCanonicalType(recordType));
    return take(clang_getCursorUSR(clang_getCanonicalCursor(d)));
}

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

bool isComplete(CXType recordType) {
    return clang_Type_getSizeOf(clang_getCanonicalType(recordType)) > 0;
}

// A vtable: a struct of function pointers only.
bool isVtable(CXType recordType) {
    if (!isComplete(recordType) || isUnion(recordType))
        return false;
    auto fields = fieldsOf(recordType);
    if (fields.empty())
        return false;
    for (CXCursor f : fields) {
        CXType ft = clang_getCanonicalType(clang_getCursorType(f));
        if (ft.kind != CXType_Pointer)
            return false;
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
    CXType ft = clang_getCanonicalType(clang_getCursorType(fields[0]));
    return ft.kind == CXType_Pointer && isVtable(clang_getPointeeType(ft));
}

std::vector<std::string> clangArgs(const Target& t, const std::string& clangInclude) {
    return {"-x",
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
}

CXTranslationUnit parse(CXIndex index, const Target& t, const std::string& clangInclude,
                        const std::string& source, unsigned options) {
    auto args = clangArgs(t, clangInclude);
    std::vector<const char*> argv;
    for (auto& a : args)
        argv.push_back(a.c_str());
    CXUnsavedFile file{"tramsel_winapi.c", source.c_str(),
                       static_cast<unsigned long>(source.size())};
    CXTranslationUnit tu = nullptr;
    auto err = clang_parseTranslationUnit2(index, "tramsel_winapi.c", argv.data(),
                                           static_cast<int>(argv.size()), &file, 1, options, &tu);
    if (err != CXError_Success || !tu)
        fail("libclang could not parse for " + t.triple);
    return tu;
}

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
    if (n == 2 && clang_getTokenKind(tokens[1]) == CXToken_Identifier)
        r = take(clang_getTokenSpelling(tu, tokens[1]));
    clang_disposeTokens(tu, tokens, n);
    return r;
}

void collect(Target& t) {
    CXCursor root = clang_getTranslationUnitCursor(t.tu);
    struct State {
        Target* t;
    } state{&t};
    clang_visitChildren(
        root,
        [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
            Target& tg = *static_cast<State*>(d)->t;
            auto [inHeaders, excluded] = locate(c);
            const std::string name = take(clang_getCursorSpelling(c));
            switch (clang_getCursorKind(c)) {
            case CXCursor_FunctionDecl: {
                bool hand = name.rfind(kHandPrefix, 0) == 0;
                if (!inHeaders && !hand)
                    break;
                std::string key = hand ? name.substr(std::strlen(kHandPrefix)) : name;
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
                    it = tg.funcs.emplace(key, f).first;
                }
                if (clang_isCursorDefinition(c))
                    it->second.body = true;
                break;
            }
            case CXCursor_TypedefDecl: {
                CXType under = clang_getTypedefDeclUnderlyingType(c);
                long long size = clang_Type_getSizeOf(clang_getCursorType(c));
                if (size > 0)
                    tg.typedefSize.emplace(name, size);
                CXType canon = clang_getCanonicalType(clang_getCursorType(c));
                if (canon.kind == CXType_Pointer)
                    tg.pointeeSize.emplace(name, clang_Type_getSizeOf(clang_getPointeeType(canon)));
                if (!inHeaders)
                    break;
                CXType u = under;
                if (u.kind == CXType_Elaborated)
                    u = clang_Type_getNamedType(u);
                if (u.kind == CXType_Record && !tg.valueTypedefs.count(name)) {
                    tg.valueTypedefs.emplace(name, u);
                    tg.typedefExcluded[name] = excluded;
                    tg.recordName.emplace(usrOf(u), name);
                    if (isComInterface(u))
                        tg.comInterfaces.insert(name);
                }
                break;
            }
            case CXCursor_StructDecl:
                if (inHeaders && clang_isCursorDefinition(c) && isVtable(clang_getCursorType(c)))
                    tg.comMethods += static_cast<int>(fieldsOf(clang_getCursorType(c)).size());
                return CXChildVisit_Continue;
            case CXCursor_EnumDecl:
                return CXChildVisit_Recurse;
            case CXCursor_EnumConstantDecl:
                if (inHeaders && !excluded && !tg.constNames.count(name))
                    tg.constNames[name] = hexSpelled(tg.tu, c);
                break;
            case CXCursor_MacroDefinition:
                if (inHeaders && !excluded && !clang_Cursor_isMacroFunctionLike(c)) {
                    if (!tg.constNames.count(name) && expressionLike(tg.tu, c))
                        tg.constNames[name] = hexSpelled(tg.tu, c);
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
}

// ---------------------------------------------------------------------------
// Types.

struct Target;
Target targets[2];

// True when the value has the size of a pointer: a pointer, or a typedef the
// other target sizes differently (SIZE_T, LPARAM, ULONG_PTR, SOCKET, ...).
bool pointerSized(CXType t, const Target& self) {
    const Target& other = targets[1 - self.index];
    if (clang_getCanonicalType(t).kind == CXType_Pointer)
        return true;
    for (int guard = 0; guard < 32; ++guard) {
        t = stripElaborated(t);
        if (t.kind != CXType_Typedef)
            return false;
        CXCursor d = clang_getTypeDeclaration(t);
        std::string name = take(clang_getCursorSpelling(d));
        auto it = other.typedefSize.find(name);
        if (it != other.typedefSize.end() && it->second != clang_Type_getSizeOf(t) &&
            clang_Type_getSizeOf(t) == self.ptrSize)
            return true;
        t = clang_getTypedefDeclUnderlyingType(d);
    }
    return false;
}

// For a pointer declared as a typedef (PULONG_PTR, declared together with
// ULONG_PTR as "unsigned __int64 *" and so without it): whether the other
// target points to a value of another size.
bool pointsToPointerSized(CXType pointerType, const Target& self) {
    const Target& other = targets[1 - self.index];
    CXType t = pointerType;
    for (int guard = 0; guard < 32; ++guard) {
        t = stripElaborated(t);
        if (t.kind != CXType_Typedef)
            return false;
        CXCursor d = clang_getTypeDeclaration(t);
        std::string name = take(clang_getCursorSpelling(d));
        auto it = other.pointeeSize.find(name);
        long long mine = clang_Type_getSizeOf(clang_getPointeeType(clang_getCanonicalType(t)));
        if (it != other.pointeeSize.end() && it->second != mine && mine == self.ptrSize)
            return true;
        t = clang_getTypedefDeclUnderlyingType(d);
    }
    return false;
}

std::string scalarVba(int size, bool isFloat, bool ptr, bool x64) {
    if (isFloat)
        return size == 4 ? "Single" : "Double";
    if (ptr)
        return x64 ? "LongPtr" : "Long";
    switch (size) {
    case 1:
        return "Byte";
    case 2:
        return "Integer";
    case 4:
        return "Long";
    case 8:
        return x64 ? "LongLong" : "Currency";
    default:
        return "";
    }
}

struct Member {
    std::string name;
    std::string ctype;
    std::string vba;     // element type, or "String * N"
    long long count = 0; // array elements, 0 for a single value
    long long offset = 0;
    long long size = 0;  // of one element
    long long align = 1; // of one element
    std::string comment;
    bool bitGroup = false;
    bool asBytes = false; // a value VBA has no form for, as its bytes
    long long bitUnit = 0;
};

struct TypeInfo {
    std::string cname;
    std::string vbName;
    bool present[2] = {false, false};
    std::vector<Member> members[2];
    long long size[2] = {0, 0};
    long long align[2] = {1, 1};
    long long vbaSize[2] = {0, 0};
    bool variable = false; // ends in a one-element array: a header of a longer block
    std::string note[2];
    int state = 0; // 0 new, 1 building, 2 done
    bool ok = false;
    std::string why;
};

std::map<std::string, TypeInfo> types;                       // by VB name
std::map<std::string, std::vector<std::string>> typeRejects; // reason -> C names
std::map<std::string, std::string> cnameToVb;
std::vector<std::string> packedOn32;
// VBA ignores letter case: of struct names equal but for case (POINT, and
// GDI+'s Point), the first in byte order is the Type.
std::map<std::string, std::string> caseWinner;

std::string vbTypeName(const std::string& cname) {
    auto it = cnameToVb.find(cname);
    if (it != cnameToVb.end())
        return it->second;
    std::string vb = cname;
    const auto& vt = targets[0].valueTypedefs;
    if (cname.size() > 1 && cname.back() == 'A' &&
        vt.count(cname.substr(0, cname.size() - 1) + "W") &&
        !vt.count(cname.substr(0, cname.size() - 1)))
        vb = cname.substr(0, cname.size() - 1);
    cnameToVb[cname] = vb;
    return vb;
}

std::string recordCName(const Target& t, CXType recordType) {
    auto it = t.recordName.find(usrOf(recordType));
    return it == t.recordName.end() ? "" : it->second;
}

bool requireType(const std::string& cname);

struct LayoutBuilder {
    const Target& t;
    bool x64;
    std::vector<Member>& out;
    std::string why;

    void bytes(const std::string& name, const std::string& ctype, long long offset, long long size,
               const std::string& comment) {
        Member m;
        m.name = name;
        m.ctype = ctype;
        m.vba = "Byte";
        m.count = size;
        m.offset = offset;
        m.size = 1;
        m.align = 1;
        m.comment = comment;
        m.asBytes = true;
        out.push_back(m);
    }

    // One value of type ft at offset; false when VBA has no form for it.
    bool value(const std::string& name, CXType ft, long long offset, const std::string& comment) {
        CXType c = clang_getCanonicalType(ft);
        std::string ctype = spelling(ft);
        long long size = clang_Type_getSizeOf(c);
        Member m;
        m.name = name;
        m.ctype = ctype;
        m.offset = offset;
        m.comment = comment;
        if (isIntegerKind(c.kind) || isFloatKind(c.kind)) {
            bool ptr = pointerSized(ft, t);
            m.vba = scalarVba(static_cast<int>(size), isFloatKind(c.kind), ptr, x64);
            m.size = m.align = size;
        } else if (c.kind == CXType_Pointer) {
            m.vba = isPlainChar(clang_getPointeeType(c)) ? "String" : (x64 ? "LongPtr" : "Long");
            m.size = m.align = t.ptrSize;
        } else if (c.kind == CXType_ConstantArray) {
            CXType leaf = c;
            while (leaf.kind == CXType_ConstantArray)
                leaf = clang_getCanonicalType(clang_getArrayElementType(leaf));
            long long leafSize = clang_Type_getSizeOf(leaf);
            long long n = leafSize > 0 ? size / leafSize : 0;
            CXType elemDeclared = pointeeOf(ft);
            if (isPlainChar(leaf) && clang_getArrayElementType(c).kind != CXType_ConstantArray) {
                m.vba = "String * " + std::to_string(n);
                m.size = m.align = 1;
                m.count = 0;
                m.offset = offset;
                out.push_back(m);
                m.size = n; // a fixed-length string is one value of n bytes
                out.back().size = n;
                return true;
            }
            m.count = n;
            if (isIntegerKind(leaf.kind) || isFloatKind(leaf.kind)) {
                bool ptr = pointerSized(elemDeclared, t);
                m.vba = scalarVba(static_cast<int>(leafSize), isFloatKind(leaf.kind), ptr, x64);
                m.size = m.align = leafSize;
            } else if (leaf.kind == CXType_Pointer) {
                m.vba = x64 ? "LongPtr" : "Long";
                m.size = m.align = t.ptrSize;
            } else if (leaf.kind == CXType_Record && !isUnion(leaf)) {
                std::string cn = recordCName(t, leaf);
                if (cn.empty() || !requireType(cn)) {
                    bytes(name, ctype, offset, size, comment);
                    return true;
                }
                const TypeInfo& ti = types[vbTypeName(cn)];
                m.vba = ti.vbName;
                m.size = ti.vbaSize[t.index];
                m.align = ti.align[t.index];
            } else {
                bytes(name, ctype, offset, size, comment);
                return true;
            }
        } else if (c.kind == CXType_Record) {
            if (isUnion(c))
                return unionValue(name, c, offset);
            std::string cn = recordCName(t, c);
            if (cn.empty()) {
                // An unnamed struct type: its members in place.
                return record(c, offset, name.empty() ? "" : name + "_");
            }
            if (!requireType(cn)) {
                bytes(name, ctype, offset, size,
                      comment.empty() ? "' " + name + ": " + ctype + " as bytes" : comment);
                return true;
            }
            const TypeInfo& ti = types[vbTypeName(cn)];
            m.vba = ti.vbName;
            m.size = ti.vbaSize[t.index];
            m.align = ti.align[t.index];
        } else if (c.kind == CXType_IncompleteArray) {
            return true; // a flexible array member adds no size
        } else {
            why = "member type " + ctype;
            return false;
        }
        out.push_back(m);
        return true;
    }

    // A union as its largest member with the union's alignment, else bytes.
    bool unionValue(const std::string& name, CXType u, long long offset) {
        long long size = clang_Type_getSizeOf(u);
        long long align = clang_Type_getAlignOf(u);
        auto fields = fieldsOf(u);
        std::vector<std::string> names;
        for (CXCursor f : fields)
            names.push_back(take(clang_getCursorSpelling(f)));
        std::string list;
        for (auto& n : names)
            list += (list.empty() ? "" : ", ") + (n.empty() ? std::string("(unnamed)") : n);
        std::string label = name.empty() ? "union" : name;
        // Values before structs, so that both targets pick the same member
        // (OVERLAPPED: Pointer, LARGE_INTEGER: QuadPart).
        // Then members of the union's alignment before others (which a
        // packed struct may still place right; the layout check decides).
        std::vector<CXCursor> ordered;
        for (int pass = 0; pass < 3; ++pass)
            for (CXCursor f : fields) {
                CXType fc = clang_getCanonicalType(clang_getCursorType(f));
                bool aligned = clang_Type_getAlignOf(fc) == align;
                bool rec = fc.kind == CXType_Record;
                if ((pass == 0 && aligned && !rec) || (pass == 1 && aligned && rec) ||
                    (pass == 2 && !aligned))
                    ordered.push_back(f);
            }
        for (CXCursor f : ordered) {
            CXType ft = clang_getCursorType(f);
            CXType fc = clang_getCanonicalType(ft);
            long long fa = clang_Type_getAlignOf(fc);
            if (clang_Type_getSizeOf(fc) != size || (fa > 0 && offset % std::min(fa, 8LL) != 0))
                continue;
            if (clang_Cursor_isBitField(f))
                continue;
            std::string fname = take(clang_getCursorSpelling(f));
            if (fc.kind == CXType_Record && isUnion(fc))
                continue;
            if (fc.kind == CXType_Pointer && isPlainChar(clang_getPointeeType(fc)))
                continue;
            size_t before = out.size();
            std::string mname = fname.empty() ? name : fname;
            std::string comment = "' " + label + ": union of " + list + ", as " +
                                  (fname.empty() ? "its largest member" : fname);
            if (!value(mname, ft, offset, comment))
                return false;
            bool whole = out.size() > before;
            for (size_t i = before; i < out.size(); ++i)
                whole = whole && !out[i].asBytes;
            if (whole) {
                // An unnamed struct chosen lands as its members.
                if (out[before].comment.empty())
                    out[before].comment = comment;
                return true;
            }
            out.resize(before);
        }
        bytes(name.empty() ? (names.empty() || names[0].empty() ? "u" : names[0]) : name,
              spelling(u), offset, size, "' " + label + ": union of " + list + ", as bytes");
        return true;
    }

    bool record(CXType r, long long base, const std::string& prefix) {
        for (CXCursor f : fieldsOf(r)) {
            std::string fname = take(clang_getCursorSpelling(f));
            long long bits = clang_Cursor_getOffsetOfField(f);
            if (bits < 0) {
                why = "field offset";
                return false;
            }
            CXType ft = clang_getCursorType(f);
            if (clang_Cursor_isBitField(f)) {
                long long unit = clang_Type_getSizeOf(clang_getCanonicalType(ft));
                long long start = base + (bits / (unit * 8)) * unit;
                if (!out.empty() && out.back().bitGroup && out.back().offset == start &&
                    out.back().bitUnit == unit) {
                    if (!fname.empty())
                        out.back().comment += ", " + fname;
                    continue;
                }
                Member m;
                m.name = prefix + (fname.empty() ? "bits" : fname);
                m.ctype = spelling(ft);
                m.vba = scalarVba(static_cast<int>(unit), false, false, x64);
                m.offset = start;
                m.size = m.align = unit;
                m.bitGroup = true;
                m.bitUnit = unit;
                m.comment = "' " + m.name + ": bit fields " + (fname.empty() ? "(unnamed)" : fname);
                out.push_back(m);
                continue;
            }
            if (!value(fname.empty() ? "" : prefix + fname, ft, base + bits / 8, ""))
                return false;
        }
        return true;
    }
};

// Checks that the members, laid out as VBA lays out a Type (each on its
// natural boundary), land where C puts them; packed structs do not.
bool layoutMatches(std::vector<Member>& members, long long cSize, long long maxAlign,
                   long long& align, long long& vbaSize) {
    long long offset = 0;
    align = 1;
    for (const Member& m : members) {
        long long a = std::min(m.align, maxAlign);
        if (a < 1)
            a = 1;
        offset = (offset + a - 1) / a * a;
        if (offset != m.offset)
            return false;
        long long n = m.count ? m.count : 1;
        offset += m.size * n;
        align = std::max(align, a);
    }
    offset = (offset + align - 1) / align * align;
    vbaSize = offset;
    // Only trailing padding may differ (a packed struct whose members all
    // sit on their natural boundaries).
    return offset >= cSize;
}

bool requireType(const std::string& cname) {
    const std::string vb = vbTypeName(cname);
    TypeInfo& ti = types[vb];
    if (ti.state == 2)
        return ti.ok;
    if (ti.state == 1)
        return false;
    ti.state = 1;
    ti.cname = cname;
    ti.vbName = vb;
    auto reject = [&](const std::string& why) {
        ti.state = 2;
        ti.ok = false;
        ti.why = why;
        typeRejects[why].push_back(cname);
        return false;
    };
    if (!isIdentifier(vb) || kVbaKeywords.count(lower(vb)) || kVbaTypeWords.count(lower(vb)))
        return reject("name not usable in VBA");
    if (caseWinner.count(lower(vb)) && caseWinner[lower(vb)] != cname)
        return reject("name another Type has in other letter case");
    for (Target& t : targets) {
        auto it = t.valueTypedefs.find(cname);
        if (it == t.valueTypedefs.end())
            continue;
        if (t.typedefExcluded[cname])
            return reject("header not under the public-domain notice");
        CXType r = clang_getCanonicalType(it->second);
        if (!isComplete(r))
            return reject("incomplete (opaque) struct");
        if (isUnion(r))
            return reject("union");
        if (t.comInterfaces.count(cname))
            return reject("COM interface");
        ti.present[t.index] = true;
        LayoutBuilder b{t, t.index == 0, ti.members[t.index], ""};
        if (!b.record(r, 0, ""))
            return reject("unrepresentable member (" + b.why + ")");
        ti.size[t.index] = clang_Type_getSizeOf(r);
        if (ti.members[t.index].empty())
            return reject("no members");
        // 64-bit VBA aligns a Type's members as C does; 32-bit VBA aligns
        // none beyond 4 bytes, where C puts doubles and 8-byte integers on 8.
        if (!layoutMatches(ti.members[t.index], ti.size[t.index], t.index == 0 ? 8 : 4,
                           ti.align[t.index], ti.vbaSize[t.index])) {
            if (t.index == 0)
                return reject("packed layout VBA cannot express");
            // Laid out otherwise on i686 only (packed: SHFILEOPSTRUCT,
            // PRINTDLG; 8-byte members): the 32-bit form is the struct's bytes.
            Member m;
            m.name = "bytes";
            m.ctype = cname;
            m.vba = "Byte";
            m.count = ti.size[1];
            m.size = m.align = 1;
            m.comment = "' " + cname + ": laid out on i686 as 32-bit VBA cannot, as bytes";
            ti.members[1] = {m};
            ti.vbaSize[1] = ti.size[1];
            ti.align[1] = 1;
            packedOn32.push_back(cname);
        }
        if (ti.vbaSize[t.index] != ti.size[t.index])
            ti.note[t.index] = "' " + cname + " is packed: C size " +
                               std::to_string(ti.size[t.index]) + ", this Type " +
                               std::to_string(ti.vbaSize[t.index]);
        std::vector<std::string*> names;
        int pos = 0;
        for (Member& m : ti.members[t.index]) {
            ++pos;
            m.name = vbaName(m.name, "member" + std::to_string(pos));
            names.push_back(&m.name);
        }
        makeUnique(names);
    }
    if (!ti.present[0])
        return reject("not declared for x86_64");
    const Member& last = ti.members[0].back();
    ti.variable = last.count == 1 || (types.count(last.vba) && types[last.vba].variable);
    ti.state = 2;
    ti.ok = true;
    return true;
}

// ---------------------------------------------------------------------------
// Arguments.

struct Arg {
    std::string name;
    std::string ctype;
    std::string passing; // ByVal / ByRef, empty for the return
    std::string vba;
    bool voidType = false;
};

struct ArgResult {
    bool ok = true;
    std::string why;
};

// One C parameter (or the return, when ret) of one target.
ArgResult mapArg(const Target& t, CXType type, const std::string& name, bool ret,
                 std::vector<Arg>& out) {
    const bool x64 = t.index == 0;
    Arg a;
    a.name = name;
    a.ctype = spelling(type);
    CXType c = clang_getCanonicalType(type);
    const std::string longPtr = x64 ? "LongPtr" : "Long";
    auto push = [&](const std::string& passing, const std::string& vba) {
        a.passing = ret ? "" : passing;
        a.vba = vba;
        out.push_back(a);
        return ArgResult{};
    };
    if (c.kind == CXType_Void) {
        a.voidType = true;
        return push("", "");
    }
    if (isIntegerKind(c.kind) || isFloatKind(c.kind)) {
        long long size = clang_Type_getSizeOf(c);
        return push("ByVal", scalarVba(static_cast<int>(size), isFloatKind(c.kind),
                                       pointerSized(type, t), x64));
    }
    if (c.kind == CXType_Record) {
        if (ret) {
            // Both targets return structs of up to 8 bytes in registers.
            long long rsize = clang_Type_getSizeOf(c);
            if (rsize == 4 || rsize == 8)
                return push("", scalarVba(static_cast<int>(rsize), false, false, x64));
            return {false, "struct returned by value"};
        }
        long long size = clang_Type_getSizeOf(c);
        std::string cn = recordCName(t, c);
        if (x64) {
            // x64 passes 1, 2, 4 and 8 byte structs in a register, others by
            // a pointer to a copy.
            if (size == 1 || size == 2 || size == 4 || size == 8)
                return push("ByVal", scalarVba(static_cast<int>(size), false, false, true));
            if (!cn.empty() && !isUnion(c) && requireType(cn))
                return push("ByRef", types[vbTypeName(cn)].vbName);
            return push("ByRef", "Any");
        }
        // i686 copies the struct onto the stack: a union or a single value
        // as one argument, else its 4-byte members, else 4-byte words.
        auto fields = fieldsOf(c);
        if (isUnion(c) || fields.size() == 1) {
            if (size == 4 || size == 8)
                return push("ByVal", scalarVba(static_cast<int>(size), false, false, false));
        }
        bool members = !isUnion(c) && !fields.empty();
        for (CXCursor f : fields) {
            CXType fc = clang_getCanonicalType(clang_getCursorType(f));
            if (clang_Cursor_isBitField(f) ||
                !(isIntegerKind(fc.kind) || isFloatKind(fc.kind) || fc.kind == CXType_Pointer) ||
                clang_Type_getSizeOf(fc) != 4 || clang_Cursor_getOffsetOfField(f) % 32 != 0)
                members = false;
        }
        if (members) {
            for (CXCursor f : fields) {
                CXType ft = clang_getCursorType(f);
                CXType fc = clang_getCanonicalType(ft);
                Arg m;
                m.name = name + "_" + take(clang_getCursorSpelling(f));
                m.ctype = spelling(ft);
                m.passing = "ByVal";
                m.vba = fc.kind == CXType_Pointer
                            ? "Long"
                            : scalarVba(4, isFloatKind(fc.kind), false, false);
                out.push_back(m);
            }
            return {};
        }
        for (long long i = 0; i < (size + 3) / 4; ++i) {
            Arg m;
            m.name = name + "_" + std::to_string(i + 1);
            m.ctype = a.ctype;
            m.passing = "ByVal";
            m.vba = "Long";
            out.push_back(m);
        }
        return {};
    }
    if (c.kind != CXType_Pointer && c.kind != CXType_ConstantArray &&
        c.kind != CXType_IncompleteArray)
        return {false, "type " + a.ctype};
    CXType pointee = pointeeOf(type);
    if (ret)
        return push("", longPtr); // any pointer comes back as a pointer-sized value
    CXType pc = clang_getCanonicalType(pointee);
    if (pc.kind == CXType_FunctionProto || pc.kind == CXType_FunctionNoProto)
        return push("ByVal", longPtr);
    if (pc.kind == CXType_Void) {
        // A typedef of void pointed to is an opaque object (GpGraphics*).
        bool opaque = stripElaborated(pointee).kind == CXType_Typedef;
        return opaque || isHandleType(type) ? push("ByVal", longPtr) : push("ByRef", "Any");
    }
    if (isWideChar(pointee))
        return push("ByVal", longPtr);
    if (pc.kind == CXType_Char_S || pc.kind == CXType_Char_U)
        return push("ByVal", "String");
    if (isIntegerKind(pc.kind) || isFloatKind(pc.kind)) {
        long long size = clang_Type_getSizeOf(pc);
        return push("ByRef",
                    scalarVba(static_cast<int>(size), isFloatKind(pc.kind),
                              pointerSized(pointee, t) || pointsToPointerSized(type, t), x64));
    }
    if (pc.kind == CXType_Pointer)
        return push("ByRef", longPtr);
    if (pc.kind == CXType_Record) {
        if (!isComplete(pc))
            return push("ByVal", longPtr); // an opaque struct: a handle
        std::string cn = recordCName(t, pc);
        if (cn.empty())
            return push("ByVal", longPtr); // known only through pointers: a handle
        if (t.comInterfaces.count(cn))
            return push("ByVal", longPtr); // an interface pointer
        if (isUnion(pc)) {
            long long size = clang_Type_getSizeOf(pc);
            for (CXCursor f : fieldsOf(pc)) {
                CXType ft = clang_getCursorType(f);
                CXType fc = clang_getCanonicalType(ft);
                if ((isIntegerKind(fc.kind) || isFloatKind(fc.kind)) &&
                    clang_Type_getSizeOf(fc) == size && !clang_Cursor_isBitField(f))
                    return push("ByRef", scalarVba(static_cast<int>(size), isFloatKind(fc.kind),
                                                   pointerSized(ft, t), x64));
            }
            return push("ByRef", "Any");
        }
        // A struct that ends in a one-element array heads a block of any
        // length (ITEMIDLIST, TOKEN_PRIVILEGES): the block is passed As Any.
        if (requireType(cn) && !types[vbTypeName(cn)].variable)
            return push("ByRef", types[vbTypeName(cn)].vbName);
        return push("ByRef", "Any");
    }
    return push("ByRef", "Any");
}

struct Declaration {
    std::string key;
    std::string dll;
    std::string name;
    std::string entry64;
    std::string entry32;
    int bytes32 = -1;
    bool shared = true;       // "*" rows
    std::vector<Arg> args[2]; // [0] x64, [1] i686; index 0 is the return
};

ArgResult mapFunction(const Target& t, CXCursor fn, std::vector<Arg>& out) {
    CXType ft = clang_getCursorType(fn);
    ArgResult r = mapArg(t, clang_getResultType(ft), "", true, out);
    if (!r.ok)
        return r;
    int n = clang_Cursor_getNumArguments(fn);
    for (int i = 0; i < n; ++i) {
        CXCursor p = clang_Cursor_getArgument(fn, static_cast<unsigned>(i));
        std::string pname =
            vbaName(take(clang_getCursorSpelling(p)), "arg" + std::to_string(i + 1));
        r = mapArg(t, clang_getCursorType(p), pname, false, out);
        if (!r.ok)
            return r;
    }
    std::vector<std::string*> names;
    for (size_t i = 1; i < out.size(); ++i) {
        out[i].name = vbaName(out[i].name, "arg" + std::to_string(i));
        names.push_back(&out[i].name);
    }
    makeUnique(names);
    return {};
}

int stack32(const std::vector<Arg>& args) {
    int sum = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const Arg& a = args[i];
        bool eight = a.passing == "ByVal" &&
                     (a.vba == "Currency" || a.vba == "Double" || a.vba == "LongLong");
        sum += eight ? 8 : 4;
    }
    return sum;
}

// ---------------------------------------------------------------------------
// Constants.

struct Constant {
    std::string name;
    std::string vba;
    std::string value;
};

std::string hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "&H%llX", v);
    return buf;
}

std::string longLiteral(long long v, bool hexSpelling) {
    // v within [-2^31, 2^32)
    unsigned long long pattern = static_cast<unsigned long long>(v) & 0xFFFFFFFFull;
    long long asLong = static_cast<int32_t>(static_cast<uint32_t>(pattern));
    bool useHex = asLong < 0 ? hexSpelling : (hexSpelling || asLong >= 0x10000);
    if (!useHex)
        return std::to_string(asLong);
    std::string s = hex(pattern);
    if (pattern >= 0x8000 && pattern <= 0xFFFF)
        s += "&";
    return s;
}

struct Probe {
    bool ok = false;
    bool pointer = false;
    bool isUnsigned = false;
    long long size = 0;
    long long value = 0;
    std::string skip;  // why it is no integer constant
    bool text = false; // a char array: a string constant
};

// The text of string macros, as VBA can write it (printable ASCII).
std::map<std::string, std::string> probeStrings(CXIndex index, const Target& t,
                                                const std::string& clangInclude,
                                                const std::vector<std::string>& names) {
    std::string src = kPrelude;
    for (const std::string& n : names)
        src += "static const char* const tramsel_s_" + n + " = " + n + ";\n";
    CXTranslationUnit tu = parse(index, t, clangInclude, src, CXTranslationUnit_SkipFunctionBodies);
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
                for (unsigned char ch : text)
                    printable = printable && ch >= 0x20 && ch < 0x7F;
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

std::map<std::string, Probe> probeConstants(CXIndex index, const Target& t,
                                            const std::string& clangInclude,
                                            const std::vector<std::string>& names) {
    std::string src = kPrelude;
    for (const std::string& n : names) {
        src += "__typeof__((" + n + ")) tramsel_t_" + n + ";\n";
        src += "static const long long tramsel_v_" + n +
               " = (long long)__builtin_choose_expr(__builtin_classify_type(" + n +
               ") == 5, (__INTPTR_TYPE__)(" + n + "), (" + n + "));\n";
    }
    CXTranslationUnit tu = parse(index, t, clangInclude, src, CXTranslationUnit_SkipFunctionBodies);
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
    clang_disposeTranslationUnit(tu);
    return out;
}

// ---------------------------------------------------------------------------
// Output.

bool lessItem(const std::string& a, const std::string& b) {
    std::string la = lower(a), lb = lower(b);
    if (la != lb)
        return la < lb;
    return a < b;
}

std::string joinArgs(const std::vector<Arg>& args) {
    std::string s;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            s += ", ";
        s += args[i].passing + " " + args[i].name + " As " + args[i].vba;
    }
    return s;
}

std::string declarationLine(const Declaration& d) {
    const auto& args = d.args[0];
    bool sub = args[0].voidType;
    std::string s = "Public Declare PtrSafe ";
    s += sub ? "Sub " : "Function ";
    s += d.name + " Lib \"" + d.dll + "\"";
    if (d.entry64 != d.name)
        s += " Alias \"" + d.entry64 + "\"";
    s += " (" + joinArgs(args) + ")";
    if (!sub)
        s += " As " + args[0].vba;
    return s;
}

std::string dimsOf(const Member& m) {
    return m.count ? "(0 To " + std::to_string(m.count - 1) + ")" : "";
}

// The same VBA type in its 64-bit and 32-bit words.
bool sameVba(const std::string& v64, const std::string& v32) {
    return v64 == v32 || (v64 == "LongPtr" && v32 == "Long") ||
           (v64 == "LongLong" && v32 == "Currency");
}

bool sameMembers(const std::vector<Member>& a, const std::vector<Member>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].count != b[i].count || !sameVba(a[i].vba, b[i].vba))
            return false;
    return true;
}

bool sameShape(const std::vector<Arg>& a, const std::vector<Arg>& b) {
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
        if ((a[i].vba == "String") != (b[i].vba == "String") ||
            (a[i].vba == "Any") != (b[i].vba == "Any"))
            return false;
    }
    return true;
}

struct Options {
    std::string headers, clangInclude, lib64, lib32, copyright, out;
    std::vector<std::string> sources;
};

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--headers")
            o.headers = v;
        else if (k == "--clang-include")
            o.clangInclude = v;
        else if (k == "--lib64")
            o.lib64 = v;
        else if (k == "--lib32")
            o.lib32 = v;
        else if (k == "--copyright")
            o.copyright = v;
        else if (k == "--out")
            o.out = v;
        else if (k == "--source")
            o.sources.push_back(v);
        else
            fail("unknown option " + k);
    }
    if (o.headers.empty() || o.clangInclude.empty() || o.lib64.empty() || o.lib32.empty() ||
        o.copyright.empty() || o.out.empty())
        fail("usage: tramsel-winapi --headers DIR --clang-include DIR --lib64 DIR --lib32 DIR "
             "--copyright FILE --out DIR [--source TEXT]...");
    ctx.headers = o.headers;
    ctx.excluded = excludedPatterns(o.copyright);

    targets[0].index = 0;
    targets[0].triple = "x86_64-w64-mingw32";
    targets[0].ptrSize = 8;
    targets[0].libDir = o.lib64;
    targets[1].index = 1;
    targets[1].triple = "i686-w64-mingw32";
    targets[1].ptrSize = 4;
    targets[1].libDir = o.lib32;

    for (Target& t : targets)
        for (const DllSpec& d : kDlls)
            t.exports[d.dll] = readImportLibrary(t.libDir + "/" + d.lib, t.index == 1, d.dll);

    CXIndex index = clang_createIndex(0, 0);
    const std::string source = std::string(kPrelude) + kHandPrototypes;
    for (Target& t : targets) {
        t.tu = parse(index, t, o.clangInclude, source,
                     CXTranslationUnit_DetailedPreprocessingRecord |
                         CXTranslationUnit_SkipFunctionBodies);
        unsigned n = clang_getNumDiagnostics(t.tu);
        for (unsigned i = 0; i < n; ++i) {
            CXDiagnostic d = clang_getDiagnostic(t.tu, i);
            if (clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error) {
                ++t.parseErrors;
                if (t.errorSamples.size() < 10)
                    t.errorSamples.push_back(
                        take(clang_formatDiagnostic(d, clang_defaultDiagnosticDisplayOptions())));
            }
            clang_disposeDiagnostic(d);
        }
        collect(t);
    }

    std::map<std::string, int> leftOut; // reason -> count
    std::map<std::string, std::vector<std::string>> leftOutNames;
    auto leave = [&](const std::string& why, const std::string& name) {
        leftOut[why]++;
        leftOutNames[why].push_back(name);
    };

    std::set<std::string> recordNames;
    for (const auto& [usr, cname] : targets[0].recordName)
        recordNames.insert(cname);
    for (const std::string& cname : recordNames)
        caseWinner.emplace(lower(vbTypeName(cname)), cname);

    // Functions: the x86_64 declarations, with their i686 counterparts.
    std::vector<Declaration> decls;
    int multiExported = 0;
    auto exporter = [&](const Target& t, const std::string& entry) -> std::string {
        for (const DllSpec& d : kDlls)
            if (t.exports.at(d.dll).bytes.count(entry))
                return d.dll;
        return "";
    };
    for (auto& [key, f] : targets[0].funcs) {
        if (f.excluded) {
            leave("header not under the public-domain notice", key);
            continue;
        }
        std::string dll = f.hand ? std::string(kHandDll) : exporter(targets[0], key);
        if (f.hand && !targets[0].exports.at(kHandDll).bytes.count(key))
            dll.clear();
        if (dll.empty()) {
            leave(f.body ? "inline-only (defined in the header, no export)"
                         : "not exported by the chosen DLLs",
                  key);
            continue;
        }
        if (f.variadic) {
            leave("varargs", key);
            continue;
        }
        // "f()" declares no prototype in C; with an i686 @0 it takes nothing.
        if (f.noProto && !(targets[1].exports.at(dll).bytes.count(key) &&
                           targets[1].exports.at(dll).bytes.at(key) == 0)) {
            leave("no prototype", key);
            continue;
        }
        if (!isIdentifier(key) || kVbaKeywords.count(lower(key))) {
            leave("name not valid in VBA", key);
            continue;
        }
        int exporters = 0;
        for (const DllSpec& spec : kDlls)
            exporters += targets[0].exports.at(spec.dll).bytes.count(key) ? 1 : 0;
        if (exporters > 1)
            ++multiExported;
        Declaration d;
        d.key = key;
        d.dll = dll;
        d.entry64 = key;
        ArgResult r = mapFunction(targets[0], f.cursor, d.args[0]);
        if (!r.ok) {
            leave("unrepresentable types (" + r.why + ")", key);
            continue;
        }
        // i686: the same name, or the function its macro stands for.
        const Target& t32 = targets[1];
        std::string e32 = key;
        if (!t32.funcs.count(e32) && t32.macroAlias.count(key))
            e32 = t32.macroAlias.at(key);
        auto it = t32.funcs.find(e32);
        const auto& ex32 = t32.exports.at(dll).bytes;
        if (it != t32.funcs.end() && ex32.count(e32) && !it->second.variadic &&
            (!it->second.noProto || ex32.at(e32) == 0)) {
            std::vector<Arg> a32;
            ArgResult r32 = mapFunction(t32, it->second.cursor, a32);
            if (r32.ok) {
                d.entry32 = e32;
                d.bytes32 = ex32.at(e32);
                d.args[1] = a32;
            }
        }
        decls.push_back(d);
    }

    // Names: FooA with a FooW twin is Foo; item names are unique ignoring case,
    // Types first, then declarations, then constants.
    std::set<std::string> keys;
    for (auto& d : decls)
        keys.insert(d.key);
    for (auto& d : decls) {
        d.name = d.key;
        if (d.key.size() > 1 && d.key.back() == 'A') {
            std::string base = d.key.substr(0, d.key.size() - 1);
            if (keys.count(base + "W") && !keys.count(base) && !targets[0].funcs.count(base))
                d.name = base;
        }
    }
    // Common Types, included even when no declaration uses them.
    for (const char* common : {"SYSTEMTIME",
                               "FILETIME",
                               "RECT",
                               "POINT",
                               "SIZE",
                               "MSG",
                               "GUID",
                               "SECURITY_ATTRIBUTES",
                               "LOGFONTA",
                               "LOGFONTW",
                               "BITMAP",
                               "BITMAPINFOHEADER",
                               "BITMAPFILEHEADER",
                               "RGBQUAD",
                               "PAINTSTRUCT",
                               "WNDCLASSEXA",
                               "WNDCLASSEXW",
                               "NOTIFYICONDATAA",
                               "NOTIFYICONDATAW",
                               "OSVERSIONINFOEXA",
                               "OSVERSIONINFOEXW",
                               "PROCESS_INFORMATION",
                               "STARTUPINFOA",
                               "STARTUPINFOW",
                               "TEXTMETRICA",
                               "TEXTMETRICW",
                               "WINDOWPLACEMENT",
                               "MEMORYSTATUSEX",
                               "SHFILEINFOA",
                               "SHFILEINFOW",
                               "SHFILEOPSTRUCTA",
                               "SHFILEOPSTRUCTW",
                               "CHOOSECOLORA",
                               "CHOOSEFONTA",
                               "PRINTDLGA",
                               "BROWSEINFOA",
                               "BROWSEINFOW",
                               "OPENFILENAMEA",
                               "OPENFILENAMEW",
                               "WIN32_FIND_DATAA",
                               "WIN32_FIND_DATAW",
                               "TIME_ZONE_INFORMATION",
                               "GdiplusStartupInput",
                               "LVITEMA",
                               "TVITEMA",
                               "TCITEMA",
                               "TOOLINFOA",
                               "MONITORINFO",
                               "FLASHWINFO",
                               "INPUT",
                               "KEYBDINPUT",
                               "MOUSEINPUT",
                               "SERVICE_STATUS",
                               "HOSTENT",
                               "SOCKADDR_IN",
                               "WSADATA",
                               "ACCEL",
                               "MENUITEMINFOA",
                               "SCROLLINFO",
                               "TRACKMOUSEEVENT",
                               "DEVMODEA",
                               "PROCESSENTRY32",
                               "MODULEENTRY32"})
        if (targets[0].valueTypedefs.count(common))
            requireType(common);

    // A Type and a declaration may share a name (CHOOSECOLOR and ChooseColor):
    // VBA keeps type names apart. Constants share no name with anything.
    std::set<std::string> taken, declTaken;
    std::vector<std::string> typeNames;
    for (auto& [vb, ti] : types)
        if (ti.ok) {
            typeNames.push_back(vb);
            taken.insert(lower(vb));
        }
    std::sort(decls.begin(), decls.end(), [](const Declaration& a, const Declaration& b) {
        if (lessItem(a.name, b.name) != lessItem(b.name, a.name))
            return lessItem(a.name, b.name);
        return a.key < b.key;
    });
    std::vector<Declaration> kept;
    for (auto& d : decls) {
        if (declTaken.count(lower(d.name))) {
            leave("name taken by another declaration", d.key);
            continue;
        }
        declTaken.insert(lower(d.name));
        if (!d.args[1].empty()) {
            d.shared = sameShape(d.args[0], d.args[1]);
        } else {
            d.shared = false;
        }
        kept.push_back(d);
    }
    decls.swap(kept);

    // Constants: every object-like macro and enum constant, evaluated on both
    // targets by the compiler.
    std::map<std::string, bool> constNames;
    for (const Target& t : targets)
        for (auto& [n, h] : t.constNames)
            constNames.emplace(n, h);
    std::map<std::string, int> constSkips;
    std::vector<std::string> constCollisions;
    std::vector<std::string> probeNames;
    for (auto& [n, h] : constNames) {
        if (!isIdentifier(n) || kVbaKeywords.count(lower(n))) {
            constSkips["name not valid in VBA"]++;
            continue;
        }
        probeNames.push_back(n);
    }
    auto p64 = probeConstants(index, targets[0], o.clangInclude, probeNames);
    auto p32 = probeConstants(index, targets[1], o.clangInclude, probeNames);
    std::vector<std::string> textNames;
    for (const std::string& n : probeNames)
        if (p64[n].text && p32[n].text)
            textNames.push_back(n);
    auto s64 = probeStrings(index, targets[0], o.clangInclude, textNames);
    auto s32 = probeStrings(index, targets[1], o.clangInclude, textNames);
    std::vector<Constant> consts;
    int constLongPtr = 0, constLongLong = 0, constString = 0;
    for (const std::string& n : probeNames) {
        const Probe& a = p64[n];
        const Probe& b = p32[n];
        if (a.text && b.text) {
            auto x = s64.find(n), y = s32.find(n);
            if (x == s64.end() || y == s32.end() || x->second != y->second) {
                constSkips["string VBA cannot write"]++;
                continue;
            }
            std::string lit;
            for (char ch : x->second)
                lit += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            consts.push_back({n, "String", "\"" + lit + "\""});
            ++constString;
            continue;
        }
        if (!a.ok || !b.ok) {
            std::string why =
                !a.skip.empty() ? a.skip : (!b.skip.empty() ? b.skip : "not a constant expression");
            if (a.ok != b.ok)
                why = "evaluates on one target only";
            if (std::getenv("TRAMSEL_WINAPI_DEBUG"))
                std::cerr << "constant " << n << ": " << why << "\n";
            constSkips[why]++;
            continue;
        }
        auto math = [](const Probe& p) -> Int128 {
            if (p.pointer)
                return p.value;
            if (p.isUnsigned && p.size == 8)
                return static_cast<Int128>(static_cast<unsigned long long>(p.value));
            return p.value;
        };
        Int128 v64 = math(a), v32 = math(b);
        Constant c;
        c.name = n;
        bool hexSp = constNames[n];
        if (a.pointer || b.pointer || v64 != v32 || a.size != b.size) {
            c.vba = "LongPtr";
            ++constLongPtr;
            long long v = a.value; // x86_64, as a signed pointer-sized value
            if (v >= INT32_MIN && v <= INT32_MAX)
                c.value = longLiteral(v, hexSp);
            else
                c.value = hex(static_cast<unsigned long long>(v)) + "^";
        } else if (v64 >= INT32_MIN && v64 <= 0xFFFFFFFFll) {
            c.vba = "Long";
            c.value = longLiteral(static_cast<long long>(v64), hexSp);
        } else {
            c.vba = "LongLong";
            ++constLongLong;
            c.value = hex(static_cast<unsigned long long>(v64)) + "^";
        }
        consts.push_back(c);
    }
    std::sort(consts.begin(), consts.end(),
              [](const Constant& x, const Constant& y) { return lessItem(x.name, y.name); });
    std::vector<Constant> keptConsts;
    for (auto& c : consts) {
        if (taken.count(lower(c.name)) || declTaken.count(lower(c.name))) {
            constSkips["name taken by another item"]++;
            constCollisions.push_back(c.name);
            continue;
        }
        taken.insert(lower(c.name));
        keptConsts.push_back(c);
    }
    consts.swap(keptConsts);

    // Which Types the kept items use (all ok Types are written).
    std::sort(typeNames.begin(), typeNames.end(), lessItem);

    // --- windows-api.txt
    std::ostringstream txt;
    txt << "' Windows API: generated by tools/winapi from the MinGW-w64 headers and import "
           "libraries\n";
    for (const std::string& s : o.sources)
        txt << "' " << s << "\n";
    txt << "' The MinGW-w64 headers are in the public domain; see data/winapi/README.md.\n";
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        txt << "Public Type " << vb << "\n";
        if (!ti.note[0].empty())
            txt << "    " << ti.note[0] << "\n";
        for (const Member& m : ti.members[0]) {
            if (!m.comment.empty())
                txt << "    " << m.comment << "\n";
            txt << "    " << m.name << dimsOf(m) << " As " << m.vba << "\n";
        }
        txt << "End Type\n";
    }
    for (const Constant& c : consts)
        txt << "Public Const " << c.name << " As " << c.vba << " = " << c.value << "\n";
    for (const Declaration& d : decls)
        txt << declarationLine(d) << "\n";

    // --- reference.tsv
    struct Row {
        int kind;
        std::string key;
        std::string target;
        int pos;
        std::string text;
    };
    std::vector<Row> rows;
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
    std::vector<std::string> mismatches;
    for (const Declaration& d : decls) {
        rows.push_back({0, d.key, "", 0,
                        tsv({"D", d.key, d.dll, d.name, d.entry64, d.entry32,
                             d.bytes32 >= 0 ? std::to_string(d.bytes32) : ""})});
        auto argRow = [&](const std::string& target, int pos, const Arg& a, const std::string& v32,
                          const std::string& v64) {
            rows.push_back({1, d.key, target, pos,
                            tsv({"A", d.key, target, std::to_string(pos), a.name, a.ctype,
                                 a.passing, v32, v64})});
        };
        if (d.shared) {
            for (size_t i = 0; i < d.args[0].size(); ++i)
                argRow("*", static_cast<int>(i), d.args[0][i], d.args[1][i].vba, d.args[0][i].vba);
        } else {
            for (size_t i = 0; i < d.args[1].size(); ++i)
                argRow("32", static_cast<int>(i), d.args[1][i], d.args[1][i].vba, "");
            for (size_t i = 0; i < d.args[0].size(); ++i)
                argRow("64", static_cast<int>(i), d.args[0][i], "", d.args[0][i].vba);
        }
        if (d.bytes32 >= 0 && !d.args[1].empty() && stack32(d.args[1]) != d.bytes32)
            mismatches.push_back(d.key + ": @" + std::to_string(d.bytes32) + ", arguments " +
                                 std::to_string(stack32(d.args[1])));
    }
    int typesDiffering = 0;
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        auto memberRow = [&](const std::string& target, int pos, const Member& m,
                             const std::string& v32, const std::string& v64) {
            rows.push_back({2, vb, target, pos,
                            tsv({"S", vb, target, std::to_string(pos), m.name, m.ctype, dimsOf(m),
                                 v32, v64})});
        };
        if (ti.present[1] && sameMembers(ti.members[0], ti.members[1])) {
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
           "VBA32 VBA64 | "
           "S TYPE TARGET POS MEMBER CTYPE DIMS VBA32 VBA64\n";
    for (const Row& r : rows)
        ref << r.text << "\n";

    // --- report.txt
    std::ostringstream rep;
    rep << "Windows API library: generator report\n\n";
    for (const std::string& s : o.sources)
        rep << s << "\n";
    rep << "\nParse errors: x86_64 " << targets[0].parseErrors << ", i686 "
        << targets[1].parseErrors << "\n";
    for (const Target& t : targets)
        for (const std::string& e : t.errorSamples)
            rep << "  " << t.triple << ": " << e << "\n";
    std::map<std::string, int> perDll;
    int wItems = 0, only64 = 0, cdecl32 = 0, split = 0;
    for (const Declaration& d : decls) {
        perDll[d.dll]++;
        if (d.key.size() > 1 && d.key.back() == 'W' && d.name == d.key)
            ++wItems;
        if (d.entry32.empty())
            ++only64;
        else if (d.bytes32 < 0)
            ++cdecl32;
        if (!d.shared && !d.entry32.empty())
            ++split;
    }
    rep << "\nDeclarations: " << decls.size() << " (A and neutral forms "
        << decls.size() - static_cast<size_t>(wItems) << ", W forms " << wItems << ")\n";
    for (const DllSpec& s : kDlls)
        rep << "  " << s.dll << ": " << perDll[s.dll] << "\n";
    rep << "  exported by several of the DLLs (declared from the first in the list): "
        << multiExported << "\n";
    rep << "  without an i686 export: " << only64 << "\n";
    rep << "  cdecl on i686 (no @N): " << cdecl32 << "\n";
    rep << "  argument lists that differ between the targets: " << split << "\n";
    rep << "\nTypes: " << typeNames.size()
        << " (layout differing between the targets: " << typesDiffering << ")\n";
    rep << "\nConstants: " << consts.size() << " (LongPtr " << constLongPtr << ", LongLong "
        << constLongLong << ", String " << constString << ")\n";
    rep << "\nLeft out:\n";
    rep << "  COM interface methods (vtable members): " << targets[0].comMethods << "\n";
    auto listNames = [&](const std::vector<std::string>& names) {
        if (names.empty() || names.size() > 100)
            return;
        std::string line = "     ";
        for (const std::string& name : names) {
            if (line.size() + name.size() > 99) {
                rep << line << "\n";
                line = "     ";
            }
            line += " " + name;
        }
        rep << line << "\n";
    };
    rep << "  functions:\n";
    for (auto& [why, n] : leftOut) {
        rep << "    " << why << ": " << n << "\n";
        if (why.find("not exported") == std::string::npos)
            listNames(leftOutNames[why]);
    }
    rep << "  types (referenced, then declared ByRef As Any or a member as bytes):\n";
    for (auto& [why, names] : typeRejects) {
        rep << "    " << why << ": " << names.size() << "\n";
        listNames(names);
    }
    rep << "  Types 32-bit VBA cannot lay out as i686 does (packed, or 8-byte members on 8), "
           "whose 32-bit form is their bytes: "
        << packedOn32.size() << "\n";
    listNames(packedOn32);
    rep << "  constants:\n";
    for (auto& [why, n] : constSkips) {
        rep << "    " << why << ": " << n << "\n";
        if (why == "name taken by another item")
            listNames(constCollisions);
    }
    rep << "\nHeaders left out (not under the public-domain notice) that the parse reached:\n";
    for (const std::string& h : ctx.excludedSeen)
        rep << "  " << h << "\n";
    rep << "\ni686 argument sizes against @N: "
        << (mismatches.empty() ? "all match" : "mismatches:") << "\n";
    for (const std::string& m : mismatches)
        rep << "  " << m << "\n";

    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream f(o.out + "/" + name, std::ios::binary);
        if (!f)
            fail("cannot write " + o.out + "/" + name);
        f << text;
    };
    write("windows-api.txt", txt.str());
    write("reference.tsv", ref.str());
    write("report.txt", rep.str());
    for (Target& t : targets)
        clang_disposeTranslationUnit(t.tu);
    clang_disposeIndex(index);
    std::cerr << "tramsel-winapi: " << decls.size() << " declarations, " << typeNames.size()
              << " types, " << consts.size() << " constants\n";
    return 0;
}
