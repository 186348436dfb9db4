#pragma once

// The C-type rules of the generated Windows API library, on libclang's C
// API: what VBA type passes each C argument and member on x86_64 and i686,
// how a struct becomes a Type, how the compiler's constants are written.
// Shared by the generator (tools/winapi) and the import of a C header, so
// that both write the same VBA for the same C. One parse at a time: the
// state of a run is held here (resetRules starts over).
#include <clang-c/Index.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace crules {

__extension__ typedef __int128 Int128;

inline std::string take(CXString s) {
    const char* c = clang_getCString(s);
    std::string r = c ? c : "";
    clang_disposeString(s);
    return r;
}

// A type as the headers spell it; an unnamed struct or union without the
// file and line clang names it by.
inline std::string spelling(CXType t) {
    // "(anonymous at F:L:C)", "(unnamed struct at F:L:C)", "(unnamed union at ...)".
    const std::string text = take(clang_getTypeSpelling(t));
    std::string out;
    size_t from = 0;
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
            if (text.compare(next, 4, " at ") == 0)
                at = next + 4;
            break;
        }
        if (at == std::string::npos)
            continue;
        const size_t close = text.find(')', at);
        if (close == std::string::npos)
            break;
        out += text.substr(from, open - from) + "(unnamed)";
        from = close + 1;
        open = close;
    }
    return out + text.substr(from);
}

inline std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What the rules cannot go on from: the message names it.
struct RulesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void fail(const std::string& message) {
    throw RulesError(message);
}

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

inline bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 255)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Names of VBA's own functions and of the members of its forms and
// controls: the VBA editor spells an identifier one way in a whole project,
// so a member "left" would turn every Left( into left(.
const std::map<std::string, std::string> kVbaCasing = [] {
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

// An argument's or member's name as VBA accepts it.
inline std::string vbaName(std::string name, const std::string& fallback) {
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

inline void makeUnique(const std::vector<std::string*>& names) {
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

// ---------------------------------------------------------------------------
// One target's parsed headers.

struct FuncDecl {
    CXCursor cursor;
    bool variadic = false;
    bool body = false;
    bool noProto = false;
    bool excluded = false;
    bool hand = false;
    bool stdcall = false; // the calling convention of the i686 declaration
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
    std::vector<std::pair<std::string, CXType>> structTags; // with Context::structTags
    std::set<std::string> handleRecords; // USRs of records named by pointer typedefs
    // The complete structs' names in lower case, made once for so many typedefs.
    mutable std::pair<size_t, std::set<std::string>> structNames;
};

struct Context {
    std::string headers; // the system headers, and where declarations come from without roots
    std::vector<std::string> roots;     // else the folders (or files) declarations come from
    std::vector<std::string> extraArgs; // for the compiler, after the others
    std::string prelude;                // the source the constants are probed after
    std::string handPrefix;             // functions declared by hand under this prefix
    bool structTags = false;            // struct tags without a typedef name Types too
    bool cppBlocks = false;             // declarations inside extern "C" blocks too
    std::vector<std::string> excluded;
    std::map<std::string, std::pair<bool, bool>> fileCache; // path -> (in headers, excluded)
    std::set<std::string> excludedSeen;
};

inline Context ctx;

// (in the headers folder, under an exception)
inline std::pair<bool, bool> locate(CXCursor c) {
    CXFile file = nullptr;
    clang_getSpellingLocation(clang_getCursorLocation(c), &file, nullptr, nullptr, nullptr);
    if (!file)
        return {false, false};
    std::string path = take(clang_getFileName(file));
    auto it = ctx.fileCache.find(path);
    if (it != ctx.fileCache.end())
        return it->second;
    std::pair<bool, bool> r{false, false};
    const std::vector<std::string> roots =
        ctx.roots.empty() ? std::vector<std::string>{ctx.headers} : ctx.roots;
    for (const std::string& root : roots) {
        const std::string prefix = root + "/";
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

inline CXType stripElaborated(CXType t) {
    while (t.kind == CXType_Elaborated)
        t = clang_Type_getNamedType(t);
    return t;
}

inline bool isIntegerKind(CXTypeKind k) {
    return (k >= CXType_Bool && k <= CXType_Int128) || k == CXType_Enum;
}

inline bool isFloatKind(CXTypeKind k) {
    return k == CXType_Float || k == CXType_Double;
}

inline bool isPlainChar(CXType t) {
    auto k = clang_getCanonicalType(t).kind;
    return k == CXType_Char_S || k == CXType_Char_U;
}

// wchar_t somewhere in the typedef chain (C declares it as unsigned short).
inline bool isWideChar(CXType t) {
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
inline CXType pointeeOf(CXType t) {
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
inline bool isHandleType(CXType t) {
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

inline std::string usrOf(CXType recordType) {
    CXCursor d = clang_getTypeDeclaration(clang_getCanonicalType(recordType));
    return take(clang_getCursorUSR(clang_getCanonicalCursor(d)));
}

inline std::vector<CXCursor> fieldsOf(CXType recordType) {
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

inline bool isUnion(CXType recordType) {
    return clang_getTypeDeclaration(clang_getCanonicalType(recordType)).kind == CXCursor_UnionDecl;
}

inline bool isComplete(CXType recordType) {
    return clang_Type_getSizeOf(clang_getCanonicalType(recordType)) > 0;
}

// A vtable: a struct of function pointers only.
inline bool isVtable(CXType recordType) {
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
inline bool isComInterface(CXType recordType) {
    if (!isComplete(recordType))
        return false;
    auto fields = fieldsOf(recordType);
    if (fields.size() != 1)
        return false;
    CXType ft = clang_getCanonicalType(clang_getCursorType(fields[0]));
    return ft.kind == CXType_Pointer && isVtable(clang_getPointeeType(ft));
}

inline std::vector<std::string> clangArgs(const Target& t, const std::string& clangInclude) {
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
    args.insert(args.end(), ctx.extraArgs.begin(), ctx.extraArgs.end());
    return args;
}

inline CXTranslationUnit parse(CXIndex index, const Target& t, const std::string& clangInclude,
                               const std::string& source, unsigned options) {
    auto args = clangArgs(t, clangInclude);
    std::vector<const char*> argv;
    argv.reserve(args.size());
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

inline bool hexSpelled(CXTranslationUnit tu, CXCursor c) {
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
inline bool expressionLike(CXTranslationUnit tu, CXCursor c) {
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
inline std::string singleIdentifier(CXTranslationUnit tu, CXCursor c) {
    CXToken* tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(c), &tokens, &n);
    std::string r;
    if (n == 2 && clang_getTokenKind(tokens[1]) == CXToken_Identifier)
        r = take(clang_getTokenSpelling(tu, tokens[1]));
    clang_disposeTokens(tu, tokens, n);
    return r;
}

inline void collect(Target& t) {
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
                bool hand = !ctx.handPrefix.empty() && name.rfind(ctx.handPrefix, 0) == 0;
                if (!inHeaders && !hand)
                    break;
                std::string key = hand ? name.substr(ctx.handPrefix.size()) : name;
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
                // A struct named by a pointer typedef (gzFile) is a handle.
                if (ctx.structTags && canon.kind == CXType_Pointer &&
                    clang_getCanonicalType(clang_getPointeeType(canon)).kind == CXType_Record)
                    tg.handleRecords.insert(usrOf(clang_getPointeeType(canon)));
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
                // "struct tag { ... };": the tag names the Type unless a typedef does.
                if (ctx.structTags && inHeaders && clang_isCursorDefinition(c) &&
                    isIdentifier(name))
                    tg.structTags.push_back({name, clang_getCursorType(c)});
                return CXChildVisit_Continue;
            case CXCursor_LinkageSpec:
                return CXChildVisit_Recurse;
            case CXCursor_UnexposedDecl:
                // How libclang 14 shows an extern "C" block of C++.
                return ctx.cppBlocks ? CXChildVisit_Recurse : CXChildVisit_Continue;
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
    for (const auto& [tag, r] : t.structTags)
        if (!t.valueTypedefs.count(tag) && !t.recordName.count(usrOf(r)) &&
            !t.handleRecords.count(usrOf(r))) {
            t.valueTypedefs.emplace(tag, r);
            t.typedefExcluded[tag] = false;
            t.recordName.emplace(usrOf(r), tag);
        }
}

// ---------------------------------------------------------------------------
// Types.

struct Target;
inline Target targets[2];

// Whether one of the typedefs t names, down the chain to the first type that
// is none, satisfies pick(its name, the typedef type).
template <typename Pick> bool anyTypedef(CXType t, Pick pick) {
    for (int guard = 0; guard < 32; ++guard) {
        t = stripElaborated(t);
        if (t.kind != CXType_Typedef)
            return false;
        CXCursor d = clang_getTypeDeclaration(t);
        if (pick(take(clang_getCursorSpelling(d)), t))
            return true;
        t = clang_getTypedefDeclUnderlyingType(d);
    }
    return false;
}

// True when the value has the size of a pointer: a pointer, or a typedef the
// other target sizes differently (SIZE_T, LPARAM, ULONG_PTR, SOCKET, ...).
inline bool pointerSized(CXType t, const Target& self) {
    const Target& other = targets[1 - self.index];
    if (clang_getCanonicalType(t).kind == CXType_Pointer)
        return true;
    return anyTypedef(t, [&](const std::string& name, CXType typedefType) {
        auto it = other.typedefSize.find(name);
        long long mine = clang_Type_getSizeOf(typedefType);
        return it != other.typedefSize.end() && it->second != mine && mine == self.ptrSize;
    });
}

// For a pointer declared as a typedef (PULONG_PTR, declared together with
// ULONG_PTR as "unsigned __int64 *" and so without it): whether the other
// target points to a value of another size.
inline bool pointsToPointerSized(CXType pointerType, const Target& self) {
    const Target& other = targets[1 - self.index];
    return anyTypedef(pointerType, [&](const std::string& name, CXType typedefType) {
        auto it = other.pointeeSize.find(name);
        long long mine =
            clang_Type_getSizeOf(clang_getPointeeType(clang_getCanonicalType(typedefType)));
        return it != other.pointeeSize.end() && it->second != mine && mine == self.ptrSize;
    });
}

inline std::string scalarVba(int size, bool isFloat, bool ptr, bool x64) {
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
    std::string cpath; // the C designator (offsetof), empty for bit fields and bytes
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

inline std::map<std::string, TypeInfo> types;                       // by VB name
inline std::map<std::string, std::vector<std::string>> typeRejects; // reason -> C names
inline std::map<std::string, std::string> cnameToVb;
inline std::vector<std::string> packedOn32;
// VBA ignores letter case: of struct names equal but for case (POINT, and
// GDI+'s Point), the first in byte order is the Type.
inline std::map<std::string, std::string> caseWinner;

// The A struct of an A/W pair without its A (OPENFILENAMEA: OPENFILENAME).
inline std::string baseTypeName(const std::string& cname) {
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

// A name VBA cannot take as a Type: a keyword or one of its own types.
inline bool reservedTypeName(const std::string& name) {
    return kVbaKeywords.count(lower(name)) || kVbaTypeWords.count(lower(name));
}

// The Type's name: a keyword (INPUT) or a name another struct has in other
// letter case (GDI+'s Point beside POINT) takes a trailing underscore.
inline std::string vbTypeName(const std::string& cname) {
    std::string base = baseTypeName(cname);
    auto winner = caseWinner.find(lower(base));
    if (reservedTypeName(base) || (winner != caseWinner.end() && winner->second != cname))
        return base + "_";
    return base;
}

inline std::string recordCName(const Target& t, CXType recordType) {
    auto it = t.recordName.find(usrOf(recordType));
    return it == t.recordName.end() ? "" : it->second;
}

inline bool requireType(const std::string& cname);

struct LayoutBuilder {
    const Target& t;
    bool x64;
    std::vector<Member>& out;
    std::string why;
    // A union as the first unnamed struct among its members that fills it, as VBA
    // code reads OVERLAPPED (Offset, OffsetHigh) and DEVMODE (the printer's
    // fields); else as a value of its size.
    bool structFirst = true;

    void bytes(const std::string& name, const std::string& ctype, long long offset, long long size,
               const std::string& comment, const std::string& cpath) {
        Member m;
        m.name = name;
        m.cpath = cpath;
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
    // cpath: its C designator, or for a member without a name (an unnamed
    // struct or union in place) the designator its members go on from.
    bool value(const std::string& name, CXType ft, long long offset, const std::string& comment,
               const std::string& cpath, bool anonymous = false) {
        CXType c = clang_getCanonicalType(ft);
        std::string ctype = spelling(ft);
        long long size = clang_Type_getSizeOf(c);
        Member m;
        m.name = name;
        m.cpath = anonymous ? "" : cpath;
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
            if (n == 0)
                return true; // an array of no elements adds no size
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
                    bytes(name, ctype, offset, size, comment, m.cpath);
                    return true;
                }
                const TypeInfo& ti = types[vbTypeName(cn)];
                m.vba = ti.vbName;
                m.size = ti.vbaSize[t.index];
                m.align = ti.align[t.index];
            } else {
                bytes(name, ctype, offset, size, comment, m.cpath);
                return true;
            }
        } else if (c.kind == CXType_Record) {
            if (isUnion(c))
                return unionValue(name, c, offset, cpath, anonymous);
            std::string cn = recordCName(t, c);
            if (cn.empty()) {
                // An unnamed struct type: its members in place.
                return record(c, offset, name.empty() ? "" : name + "_",
                              anonymous ? cpath : cpath + ".");
            }
            if (!requireType(cn)) {
                bytes(name, ctype, offset, size,
                      comment.empty() ? "' " + name + ": " + ctype + " as bytes" : comment,
                      m.cpath);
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
    bool unionValue(const std::string& name, CXType u, long long offset, const std::string& cpath,
                    bool anonymous) {
        const std::string cprefix = anonymous ? cpath : cpath + ".";
        long long size = clang_Type_getSizeOf(u);
        long long align = clang_Type_getAlignOf(u);
        auto fields = fieldsOf(u);
        // An unnamed member by the names of its own members: (Offset, OffsetHigh).
        std::vector<std::string> names, shown;
        for (CXCursor f : fields) {
            names.push_back(take(clang_getCursorSpelling(f)));
            std::string inner;
            if (names.back().empty())
                for (CXCursor g : fieldsOf(clang_getCursorType(f)))
                    inner += (inner.empty() ? "" : ", ") + (take(clang_getCursorSpelling(g)).empty()
                                                                ? std::string("(unnamed)")
                                                                : take(clang_getCursorSpelling(g)));
            shown.push_back(names.back().empty() ? "(" + inner + ")" : names.back());
        }
        std::string list;
        for (auto& n : shown)
            list += (list.empty() ? "" : ", ") + n;
        auto shownOf = [&](CXCursor f) {
            for (size_t i = 0; i < fields.size(); ++i)
                if (clang_equalCursors(fields[i], f))
                    return shown[i];
            return std::string("its largest member");
        };
        std::string label = name.empty() ? "union" : name;
        // Values before structs, so that both targets pick the same member
        // (OVERLAPPED: Pointer, LARGE_INTEGER: QuadPart).
        // Then members of the union's alignment before others (which a
        // packed struct may still place right; the layout check decides).
        std::vector<CXCursor> ordered;
        // An unnamed struct, whose members C code reads as the outer struct's
        // own (ov.Offset); a named one (in_addr's S_un_b) is read through its
        // name, and VBA code takes the value (S_addr), as it takes Flags
        // rather than its bit fields.
        if (structFirst)
            for (CXCursor f : fields) {
                CXType fc = clang_getCanonicalType(clang_getCursorType(f));
                auto bitFields = [](CXType r) {
                    for (CXCursor g : fieldsOf(r))
                        if (clang_Cursor_isBitField(g))
                            return true;
                    return false;
                };
                if (fc.kind == CXType_Record && !isUnion(fc) && clang_Type_getSizeOf(fc) == size &&
                    take(clang_getCursorSpelling(f)).empty() && !bitFields(fc)) {
                    ordered.push_back(f);
                    break;
                }
            }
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
            std::string comment = "' ";
            comment.append(label)
                .append(": union of ")
                .append(list)
                .append(", as ")
                .append(shownOf(f));
            if (!value(mname, ft, offset, comment, cprefix + fname, fname.empty()))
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
              spelling(u), offset, size, "' " + label + ": union of " + list + ", as bytes",
              anonymous ? "" : cpath);
        return true;
    }

    bool record(CXType r, long long base, const std::string& prefix, const std::string& cprefix) {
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
            if (!value(fname.empty() ? "" : prefix + fname, ft, base + bits / 8, "",
                       cprefix + fname, fname.empty()))
                return false;
        }
        return true;
    }
};

// Checks that the members, laid out as VBA lays out a Type (each on its
// natural boundary), land where C puts them; packed structs do not.
// A packed struct's integers that C puts off their natural boundary (the
// DWORD at offset 2 of BITMAPFILEHEADER), each as an array of the smaller
// integers that sit where C puts it, low first; false when a member that is
// no integer is off its boundary.
inline bool splitPacked(std::vector<Member>& members, long long maxAlign, bool x64) {
    bool split = false;
    for (Member& m : members) {
        const long long a = std::min(m.align, maxAlign);
        if (a <= 1 || m.offset % a == 0)
            continue;
        static const std::set<std::string> integers = {"Integer", "Long", "LongLong", "LongPtr",
                                                       "Currency"};
        if (!integers.count(m.vba) || m.bitGroup)
            return false;
        long long piece = a;
        while (piece > 1 && m.offset % piece != 0)
            piece /= 2;
        const long long pieces = m.size / piece;
        // A union's comment line stays before it.
        m.comment = (m.comment.empty() ? "" : m.comment + "\n    ") + "' " + m.name + ": " +
                    m.ctype + " at offset " + std::to_string(m.offset) +
                    " of a packed struct, as " + std::to_string(pieces) + " " +
                    scalarVba(static_cast<int>(piece), false, false, x64) + "s, low first";
        m.vba = scalarVba(static_cast<int>(piece), false, false, x64);
        m.count = (m.count ? m.count : 1) * pieces;
        m.size = m.align = piece;
        split = true;
    }
    return split;
}

inline bool layoutMatches(std::vector<Member>& members, long long cSize, long long maxAlign,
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

inline bool requireType(const std::string& cname) {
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
    if (!isIdentifier(vb))
        return reject("name not usable in VBA");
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
        if (isVtable(r) && cname.size() > 4 && cname.compare(cname.size() - 4, 4, "Vtbl") == 0)
            return reject("COM interface methods (a vtable)");
        ti.present[t.index] = true;
        ti.size[t.index] = clang_Type_getSizeOf(r);
        // 64-bit VBA aligns a Type's members as C does; 32-bit VBA aligns
        // none beyond 4 bytes, where C puts doubles and 8-byte integers on 8.
        // Unions read as their struct members unless that misplaces a member.
        bool laidOut = false;
        std::string why;
        for (bool structFirst : {true, false}) {
            ti.members[t.index].clear();
            LayoutBuilder b{t, t.index == 0, ti.members[t.index], "", structFirst};
            if (!b.record(r, 0, "", "")) {
                why = b.why;
                continue;
            }
            why.clear();
            laidOut = !ti.members[t.index].empty() &&
                      layoutMatches(ti.members[t.index], ti.size[t.index], t.index == 0 ? 8 : 4,
                                    ti.align[t.index], ti.vbaSize[t.index]);
            if (laidOut)
                break;
        }
        if (!why.empty())
            return reject("unrepresentable member (" + why + ")");
        if (ti.members[t.index].empty())
            return reject("no members");
        if (!laidOut && splitPacked(ti.members[t.index], t.index == 0 ? 8 : 4, t.index == 0))
            laidOut = layoutMatches(ti.members[t.index], ti.size[t.index], t.index == 0 ? 8 : 4,
                                    ti.align[t.index], ti.vbaSize[t.index]);
        if (!laidOut) {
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
            ti.note[t.index] = "C size " + std::to_string(ti.size[t.index]) + ", this Type " +
                               std::to_string(ti.vbaSize[t.index]) +
                               (t.index == 0 ? " on 64 bits" : " on 32 bits");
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
    std::string expects; // what an As Any that may be ByVal 0& takes
    // Why it takes ByVal 0&: 'o' optional (As Any), 'r' reserved, 'a' an address.
    char nullable = 0;
    bool unnamed = false; // named by its type, the header names it not
};

struct ArgResult {
    bool ok = true;
    std::string why;
};

// One C parameter (or the return, when ret) of one target.
inline ArgResult mapArg(const Target& t, CXType type, const std::string& name, bool ret,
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

// NOLINTNEXTLINE(bugprone-reserved-identifier): the implicit copy of args[] names its index __i0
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

// Structs that every function taking a pointer to one lets the caller leave
// out (NULL): the security attributes of a new object, the OVERLAPPED of a
// call that may also run synchronously.
const std::set<std::string> kOptionalStructs = {"SECURITY_ATTRIBUTES", "OVERLAPPED"};

struct ParamMarks {
    bool optional = false; // _In_opt_, _Out_opt_, __in_opt, OPTIONAL, ...
    bool reserved = false; // _Reserved_, __reserved
};

// The annotations written before each parameter of a prototype (the macros
// expand to nothing, so they are read from its tokens); empty when the
// prototype comes out of a macro.
inline std::vector<ParamMarks> paramMarks(CXCursor fn, int count) {
    CXTranslationUnit tu = clang_Cursor_getTranslationUnit(fn);
    CXToken* tokens = nullptr;
    unsigned n = 0;
    clang_tokenize(tu, clang_getCursorExtent(fn), &tokens, &n);
    const std::string name = take(clang_getCursorSpelling(fn));
    std::vector<std::string> words;
    for (unsigned i = 0; i < n; ++i)
        words.push_back(take(clang_getTokenSpelling(tu, tokens[i])));
    clang_disposeTokens(tu, tokens, n);
    std::vector<ParamMarks> marks;
    size_t i = 0;
    while (i + 1 < words.size() && !(words[i] == name && words[i + 1] == "("))
        ++i;
    if (i + 1 >= words.size())
        return {};
    marks.emplace_back();
    int depth = 0;
    for (i += 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "(") {
            ++depth;
        } else if (w == ")") {
            if (depth-- == 0)
                break;
        } else if (w == "," && depth == 0) {
            marks.emplace_back();
        } else if (w == "OPTIONAL") {
            marks.back().optional = true;
        } else if (w.size() > 2 && w[0] == '_') {
            std::istringstream parts(lower(w));
            std::string part;
            while (std::getline(parts, part, '_')) {
                marks.back().optional = marks.back().optional || part == "opt";
                marks.back().reserved = marks.back().reserved || part == "reserved";
            }
        }
    }
    if (static_cast<int>(marks.size()) != std::max(count, 1))
        return {};
    return marks;
}

inline bool contains(const std::string& text, const std::string& part) {
    return lower(text).find(part) != std::string::npos;
}

// A name for a parameter the header leaves unnamed, from its type: the
// Type or handle it is (ofn: OPENFILENAME, hwnd), what it points to, text
// for a string, callback for a function, value for a number.
inline std::string nameFromType(const Target& t, CXType type) {
    CXType c = clang_getCanonicalType(type);
    int depth = 0;
    while (c.kind == CXType_Pointer && depth < 8) {
        CXType p = clang_getCanonicalType(clang_getPointeeType(c));
        if (p.kind == CXType_FunctionProto || p.kind == CXType_FunctionNoProto)
            return "callback";
        if (depth == 0 && (isPlainChar(p) || isWideChar(pointeeOf(type))))
            return "text";
        c = p;
        ++depth;
    }
    // The type as written, without qualifiers and stars.
    std::istringstream words(spelling(type));
    std::string word, base;
    while (words >> word)
        if (word != "const" && word != "volatile" && word != "struct" && word != "union" &&
            word != "enum" && word != "*" && word != "**")
            base = word;
    while (!base.empty() && base.back() == '*')
        base.pop_back();
    if (!isIdentifier(base))
        return "value";
    if (isIntegerKind(c.kind) || isFloatKind(c.kind)) {
        if (base == "LPARAM" || base == "WPARAM")
            return std::string(1, static_cast<char>(std::tolower(base[0]))) + "Param";
        // A named enumeration (GpUnit, CombineMode) names its role.
        if (c.kind != CXType_Enum)
            return "value";
    }
    // A buffer; but a typedef of void pointed to is an object (GpGraphics).
    static const std::set<std::string> voids = {"void",   "VOID",    "PVOID",
                                                "LPVOID", "LPCVOID", "PCVOID"};
    if (c.kind == CXType_Void && voids.count(base))
        return depth > 0 ? "data" : "value";
    const auto& typedefs = t.valueTypedefs;
    // LPOPENFILENAMEA points to OPENFILENAMEA.
    for (const char* prefix : {"LPC", "LP", "PC", "P"}) {
        const size_t k = std::strlen(prefix);
        if (base.size() > k && base.compare(0, k, prefix) == 0 && typedefs.count(base.substr(k))) {
            base = base.substr(k);
            break;
        }
    }
    if (typedefs.count(base))
        base = baseTypeName(base);
    // GDI+'s objects (GpGraphics), COM interfaces (IStream).
    for (const char* prefix : {"Gp", "I"})
        if (base.size() > std::strlen(prefix) + 1 &&
            base.compare(0, std::strlen(prefix), prefix) == 0 &&
            std::isupper(static_cast<unsigned char>(base[std::strlen(prefix)])) &&
            std::islower(static_cast<unsigned char>(base[std::strlen(prefix) + 1])))
            base = base.substr(std::strlen(prefix));
    // Named as a struct is, the editor would spell the Type as the name:
    // a pointer to OPENFILENAME is lpOPENFILENAME.
    if (t.structNames.first != typedefs.size()) {
        t.structNames.second.clear();
        for (const auto& [cname, r] : typedefs)
            if (isComplete(r))
                t.structNames.second.insert(lower(baseTypeName(cname)));
        t.structNames.first = typedefs.size();
    }
    if (kVbaTypeWords.count(lower(base)) || t.structNames.second.count(lower(base)))
        return vbaName((depth > 0 ? "lp" : "v") + base, "value");
    bool mixed = false;
    for (char ch : base)
        mixed = mixed || std::islower(static_cast<unsigned char>(ch));
    if (mixed)
        base[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
    else
        base = lower(base);
    return vbaName(base, "value");
}

// A pointer the caller may pass as NULL (ByVal 0&) or that names an address
// rather than a buffer: a struct or a number the function may do without is
// As Any (the comment says what it takes), a reserved pointer and an
// address (VirtualAlloc's lpAddress) ByVal.
inline void passableAsNull(const Target& t, CXType type, const ParamMarks& marks, Arg& a) {
    const CXType c = clang_getCanonicalType(type);
    if (c.kind != CXType_Pointer || a.passing != "ByRef")
        return;
    const CXType pc = clang_getCanonicalType(clang_getPointeeType(c));
    const std::string longPtr = t.index == 0 ? "LongPtr" : "Long";
    if (marks.reserved || contains(a.name, "reserved")) {
        a.passing = "ByVal";
        a.vba = longPtr;
        a.nullable = 'r';
        return;
    }
    if (pc.kind == CXType_Void) {
        if (a.vba == "Any" && contains(a.name, "address")) {
            a.passing = "ByVal";
            a.vba = longPtr;
            a.nullable = 'a';
        }
        return;
    }
    const bool optionalStruct =
        pc.kind == CXType_Record && kOptionalStructs.count(recordCName(t, pc));
    if ((marks.optional || optionalStruct) && a.vba != "Any") {
        a.expects = a.vba;
        a.vba = "Any";
        a.nullable = 'o';
    }
}

inline ArgResult mapFunction(const Target& t, CXCursor fn, std::vector<Arg>& out) {
    CXType ft = clang_getCursorType(fn);
    ArgResult r = mapArg(t, clang_getResultType(ft), "", true, out);
    if (!r.ok)
        return r;
    int n = clang_Cursor_getNumArguments(fn);
    const std::vector<ParamMarks> marks = paramMarks(fn, n);
    for (int i = 0; i < n; ++i) {
        CXCursor p = clang_Cursor_getArgument(fn, static_cast<unsigned>(i));
        const CXType type = clang_getCursorType(p);
        const std::string spelled = take(clang_getCursorSpelling(p));
        std::string pname = vbaName(spelled, nameFromType(t, type));
        const size_t before = out.size();
        r = mapArg(t, type, pname, false, out);
        if (!r.ok)
            return r;
        for (size_t k = before; k < out.size(); ++k)
            out[k].unnamed = spelled.empty();
        if (out.size() == before + 1)
            passableAsNull(t, type, marks.empty() ? ParamMarks{} : marks[size_t(i)], out.back());
    }
    std::vector<std::string*> names;
    for (size_t i = 1; i < out.size(); ++i) {
        out[i].name = vbaName(out[i].name, "value");
        names.push_back(&out[i].name);
    }
    makeUnique(names);
    return {};
}

inline int stack32(const std::vector<Arg>& args) {
    int sum = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const Arg& a = args[i];
        bool eight = a.passing == "ByVal" &&
                     (a.vba == "Currency" || a.vba == "Double" || a.vba == "LongLong");
        sum += eight ? 8 : 4;
    }
    return sum;
}

// The names declarations take from their entries: FooA with a FooW twin is
// Foo, where no function Foo is declared.
inline void nameDeclarations(std::vector<Declaration>& decls) {
    std::set<std::string> keys;
    for (const Declaration& d : decls)
        keys.insert(d.key);
    for (Declaration& d : decls) {
        d.name = d.key;
        if (d.key.size() > 1 && d.key.back() == 'A') {
            std::string base = d.key.substr(0, d.key.size() - 1);
            if (keys.count(base + "W") && !keys.count(base) && !targets[0].funcs.count(base))
                d.name = base;
        }
    }
}

// ---------------------------------------------------------------------------
// Constants.

struct Constant {
    std::string name;
    std::string vba;
    std::string value;
};

inline std::string hex(unsigned long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "&H%llX", v);
    return buf;
}

inline std::string longLiteral(long long v, bool hexSpelling) {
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
inline std::map<std::string, std::string> probeStrings(CXIndex index, const Target& t,
                                                       const std::string& clangInclude,
                                                       const std::vector<std::string>& names) {
    std::string src = ctx.prelude;
    for (const std::string& n : names)
        src.append("static const char* const tramsel_s_")
            .append(n)
            .append(" = ")
            .append(n)
            .append(";\n");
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

// The prelude, then for each name a variable of its type and one of its value.
inline std::string probeSource(const std::vector<std::string>& names) {
    std::string src = ctx.prelude;
    for (const std::string& n : names) {
        src.append("__typeof__((").append(n).append(")) tramsel_t_").append(n).append(";\n");
        src.append("static const long long tramsel_v_")
            .append(n)
            .append(" = (long long)__builtin_choose_expr(__builtin_classify_type(")
            .append(n)
            .append(") == 5, (__INTPTR_TYPE__)(")
            .append(n)
            .append("), (")
            .append(n)
            .append("));\n");
    }
    return src;
}

// What the compiler made of the probes of probeSource.
inline std::map<std::string, Probe> readProbes(CXTranslationUnit tu) {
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
    return out;
}

inline std::map<std::string, Probe> probeConstants(CXIndex index, const Target& t,
                                                   const std::string& clangInclude,
                                                   const std::vector<std::string>& names) {
    CXTranslationUnit tu =
        parse(index, t, clangInclude, probeSource(names), CXTranslationUnit_SkipFunctionBodies);
    std::map<std::string, Probe> out = readProbes(tu);
    clang_disposeTranslationUnit(tu);
    return out;
}

// ---------------------------------------------------------------------------
// Output.

inline bool lessItem(const std::string& a, const std::string& b) {
    std::string la = lower(a), lb = lower(b);
    if (la != lb)
        return la < lb;
    return a < b;
}

inline std::string joinArgs(const std::vector<Arg>& args) {
    std::string s;
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            s += ", ";
        s += args[i].passing + " " + args[i].name + " As " + args[i].vba;
    }
    return s;
}

inline std::string declarationLine(const Declaration& d) {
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
    // What each As Any that may be ByVal 0& takes.
    std::string takes;
    for (const Arg& a : args)
        if (!a.expects.empty())
            takes += (takes.empty() ? " ' " : "; ") + a.name + ": " + a.expects + " or ByVal 0&";
    return s + takes;
}

inline std::string dimsOf(const Member& m) {
    return m.count ? "(0 To " + std::to_string(m.count - 1) + ")" : "";
}

// The Types' blocks in the given order, with their 64-bit members.
inline void writeTypes(std::ostream& txt, const std::vector<std::string>& typeNames) {
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        txt << "Public Type " << vb << "\n";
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
            if (!m.comment.empty())
                txt << "    " << m.comment << "\n";
            txt << "    " << m.name << dimsOf(m) << " As " << m.vba << "\n";
        }
        txt << "End Type\n";
    }
}

// The same VBA type in its 64-bit and 32-bit words.
inline bool sameVba(const std::string& v64, const std::string& v32) {
    return v64 == v32 || (v64 == "LongPtr" && v32 == "Long") ||
           (v64 == "LongLong" && v32 == "Currency");
}

inline bool sameMembers(const std::vector<Member>& a, const std::vector<Member>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].count != b[i].count || !sameVba(a[i].vba, b[i].vba))
            return false;
    return true;
}

inline bool sameShape(const std::vector<Arg>& a, const std::vector<Arg>& b) {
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

// reference.tsv: the declarations' rows, then the Types' members. Counts the
// Types whose layout differs between the targets, and the declarations whose
// i686 argument sizes miss their export's @N.
inline std::string referenceText(const std::vector<Declaration>& decls,
                                 const std::vector<std::string>& typeNames,
                                 std::vector<std::string>& mismatches, int& typesDiffering,
                                 const std::vector<std::vector<std::string>>& handedOn = {}) {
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
    for (const Declaration& d : decls) {
        rows.push_back({0, d.key, "", 0,
                        tsv({"D", d.key, d.dll, d.name, d.entry64, d.entry32,
                             d.bytes32 >= 0 ? std::to_string(d.bytes32) : ""})});
        auto argRow = [&](const std::string& target, int pos, const Arg& a, const std::string& v32,
                          const std::string& v64) {
            rows.push_back({1, d.key, target, pos,
                            tsv({"A", d.key, target, std::to_string(pos), a.name, a.ctype,
                                 a.passing, v32, v64, a.expects})});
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
    for (const std::string& vb : typeNames) {
        const TypeInfo& ti = types[vb];
        auto memberRow = [&](const std::string& target, int pos, const Member& m,
                             const std::string& v32, const std::string& v64) {
            rows.push_back({2, vb, target, pos,
                            tsv({"S", vb, target, std::to_string(pos), m.name, m.ctype, dimsOf(m),
                                 v32, v64, m.cpath})});
        };
        rows.push_back({3, vb, "", 0, tsv({"T", vb, ti.cname})});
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
    // Entry points another DLL exports too (wsock32's of ws2_32).
    for (const std::vector<std::string>& x : handedOn)
        rows.push_back({4, x[0] + "\t" + x[1], "", 0, tsv({"X", x[0], x[1], x[2]})});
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

// Back to the state before any parse, for the next run in the same process.
inline void resetRules() {
    for (Target& t : targets) {
        if (t.tu)
            clang_disposeTranslationUnit(t.tu);
        t = Target{};
    }
    ctx = Context{};
    types.clear();
    typeRejects.clear();
    cnameToVb.clear();
    packedOn32.clear();
    caseWinner.clear();
}

} // namespace crules
