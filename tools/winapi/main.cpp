// tramsel-winapi: writes the Windows API library from the MinGW-w64 headers
// (parsed with libclang for x86_64 and i686) and import libraries.
//
//   tramsel-winapi --headers DIR --clang-include DIR --lib64 DIR --lib32 DIR
//                  --copyright FILE --prelude FILE --out DIR [--source TEXT]...
//
// Output: windows-api.txt (the library text), reference.tsv (per argument and
// member, both targets) and report.txt (counts and what was left out).
#include "cheader/CTypeRules.h"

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
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace crules;

namespace {

// Binary mode keeps the bytes as they are on disk, which the fixed offsets used on the import
// libraries depend on.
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
    // The key into Target::exports and the DLL name a declaration carries. The extension is
    // written out only where it is not .dll, as in winspool.drv.
    const char* dll;
    // File name inside a target's library folder; both targets use the same one.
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

// DLLs that hand on functions of the DLLs above under the same names
// (wsock32 those of ws2_32, imagehlp dbghelp's): older code
// declares them there. Their import libraries tell which; olepro32 has
// an i686 one only.
const char* const kHandingOn[] = {"wsock32", "olepro32", "imagehlp", "shfolder", "lz32", "icmp"};

// The names VBA code gives the memory functions, each for the entry point it calls.
const std::pair<const char*, const char*> kMemoryAliases[] = {{"CopyMemory", "RtlMoveMemory"},
                                                              {"MoveMemory", "RtlMoveMemory"},
                                                              {"ZeroMemory", "RtlZeroMemory"},
                                                              {"FillMemory", "RtlFillMemory"}};

// An entry point's name as VBA can declare it (_lopen: lopen, select:
// select_), not one of taken (lower case).
std::string legalName(const std::string& entry, const std::set<std::string>& taken) {
    // Takes the entry point's own name, strips its leading underscores, then appends one
    // underscore if the rest is a VBA keyword or is taken. With lopen already in taken, _lopen
    // would become lopen_. Two results that still coincide are settled later, when run drops the
    // second declaration of a name.
    std::string name = entry;
    while (!name.empty() && name[0] == '_')
        name.erase(0, 1);
    if (kVbaKeywords.count(lower(name)) || taken.count(lower(name)))
        name += "_";
    return name;
}

// Entry points the headers hide behind macros (memmove, memset) but kernel32
// exports; their prototypes as documented.
const char* kHandPrefix = "tramsel_hand_";
// The only DLL accepted for the prototypes below; run leaves one out if the x86_64 import library
// of this DLL does not export it.
const char* kHandDll = "kernel32";
// The prefix keeps these names clear of the macros the headers define for the real ones. The text
// uses SIZE_T and BYTE, so it has to come after the prelude in the parsed source.
const char* kHandPrototypes = R"(
void __stdcall tramsel_hand_RtlMoveMemory(void *Destination, const void *Source, SIZE_T Length);
void __stdcall tramsel_hand_RtlZeroMemory(void *Destination, SIZE_T Length);
void __stdcall tramsel_hand_RtlFillMemory(void *Destination, SIZE_T Length, BYTE Fill);
void __stdcall tramsel_hand_RtlCopyMemory(void *Destination, const void *Source, SIZE_T Length);
)";

// Reads a DLL's functions from the symbol table at the start of its import library, without
// opening the archive's other members. The result maps each undecorated name to its argument bytes
// on the i686 stack, or to -1 where the symbol has no @N, which includes every x86_64 symbol. The
// i686 symbols __imp__Sleep@4 and _Sleep@4 together give Sleep with 4, while the x86_64 symbols
// __imp_Sleep and Sleep give Sleep with -1.
Exports readImportLibrary(const std::string& path, bool i686, const std::string& dll) {
    const std::string data = readFile(path);
    if (data.compare(0, 8, "!<arch>\n") != 0)
        fail(path + ": not an ar archive");
    // A name without a dot gets .dll, so kernel32 is looked for as kernel32.dll and winspool.drv
    // as it stands. Finding it somewhere in the archive guards against a library that belongs to
    // another DLL.
    std::string dllName = lower(dll.find('.') == std::string::npos ? dll + ".dll" : dll);
    if (lower(data).find(dllName) == std::string::npos)
        fail(path + ": does not name " + dllName);
    // The 8-byte archive signature is followed by a 60-byte member header, so the first member's
    // content starts at byte 68. A member named "/" in that place is the symbol table.
    if (data.size() < 68 || data.compare(8, 2, "/ ") != 0)
        fail(path + ": no symbol table");
    const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 68;
    auto be32 = [](const unsigned char* q) {
        return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3];
    };
    // The table holds a big-endian count, then one 4-byte offset per symbol, then the names, each
    // ended by a zero byte. With a count of 3 the names start 16 bytes after p. The offsets are
    // skipped, since only the names matter here.
    const uint32_t count = be32(p);
    const char* names = reinterpret_cast<const char*>(p + 4 + 4 * size_t(count));
    std::set<std::string> symbols;
    for (uint32_t i = 0; i < count; ++i) {
        std::string s(names);
        names += s.size() + 1;
        symbols.insert(s);
    }
    Exports e;
    // On i686 every C symbol has a leading underscore of its own, hence the second one after
    // __imp_. A function has both its __imp_ symbol and the plain one, while exported data has
    // just the first, and the lookup below tells them apart by that.
    const std::string imp = i686 ? "__imp__" : "__imp_";
    for (const std::string& s : symbols) {
        if (s.compare(0, imp.size(), imp) != 0)
            continue;
        std::string rest = s.substr(imp.size());
        if (!symbols.count((i686 ? "_" : "") + rest))
            continue; // data, not a function
        int n = -1;
        if (i686) {
            // Only a last @ followed by nothing but digits counts as the size suffix. Sleep@4
            // splits into Sleep and 4; a name without such an ending stays whole and keeps -1.
            auto at = rest.rfind('@');
            if (at != std::string::npos && at > 0 && at + 1 < rest.size() &&
                rest.find_first_not_of("0123456789", at + 1) == std::string::npos) {
                n = std::stoi(rest.substr(at + 1));
                rest = rest.substr(0, at);
            }
        }
        // emplace keeps the first entry of a name. The set is sorted, so if a library has both Foo
        // and Foo@8, the undecorated Foo comes first and its -1 stays.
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
    // Settles the waiting paths against one licence and empties the list whatever the outcome, so
    // that no path is judged by a later paragraph's licence. Paths outside the two header folders
    // are ignored.
    auto flush = [&](const std::string& licence) {
        if (licence.rfind("public-domain", 0) != 0)
            for (const std::string& f : files)
                for (const char* dir : {"mingw-w64-headers/include/", "mingw-w64-headers/crt/"})
                    if (f.rfind(dir, 0) == 0) {
                        // The folder is cut off, so mingw-w64-headers/include/foo.idl yields
                        // foo.idl and, from the lines below, foo.h as well.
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
                // The first line of the field is the licence name. An empty name does not begin
                // with public-domain, so its files are excluded too.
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

// The command line as given. run requires every string to be non-empty; sources may be empty and
// keeps the order of the arguments.
struct Options {
    std::string headers, clangInclude, lib64, lib32, copyright, prelude, out;
    std::vector<std::string> sources;
};

} // namespace

// Builds the library in one pass whose order matters. Exports are read first, then both targets
// are parsed and collected, since functions are matched against both. Declarations are mapped and
// named, then Types are required, and only then are names reserved, because constants must give
// way to both. The output texts are composed last, from lists that no longer change. Whatever is
// dropped on the way is recorded with a reason for report.txt.
int run(int argc, char** argv) {
    Options o;
    // Options come in pairs of name and value. A repeated option replaces its earlier value,
    // except --source, which adds another line.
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
        else if (k == "--prelude")
            o.prelude = v;
        else if (k == "--out")
            o.out = v;
        else if (k == "--source")
            o.sources.push_back(v);
        else
            fail("unknown option " + k);
    }
    if (o.headers.empty() || o.clangInclude.empty() || o.lib64.empty() || o.lib32.empty() ||
        o.copyright.empty() || o.prelude.empty() || o.out.empty())
        fail("usage: tramsel-winapi --headers DIR --clang-include DIR --lib64 DIR --lib32 DIR "
             "--copyright FILE --prelude FILE --out DIR [--source TEXT]...");
    CTypeRules rules;
    // The context is filled before the first parse, which takes its source from the prelude set
    // here.
    rules.ctx.headers = o.headers;
    rules.ctx.excluded = excludedPatterns(o.copyright);
    rules.ctx.prelude = readFile(o.prelude);
    rules.ctx.handPrefix = kHandPrefix;

    // Index 0 is x86_64 and index 1 is i686 throughout, also in Declaration::args. Only the x86_64
    // functions are walked for declarations; i686 supplies their second form.
    rules.targets[0].libDir = o.lib64;
    rules.targets[1].libDir = o.lib32;

    // Every target gets an entry for every DLL of kDlls, which the exports.at calls further down
    // rely on.
    for (Target& t : rules.targets)
        for (const DllSpec& d : kDlls)
            t.exports[d.dll] = readImportLibrary(t.libDir + "/" + d.lib, t.index == 1, d.dll);

    const std::string source = rules.ctx.prelude + kHandPrototypes;
    for (Target& t : rules.targets) {
        // The detailed preprocessing record makes macros visible to libclang's cursors, without
        // which macro names could not be collected from the parse. Function bodies are skipped
        // because only the prototypes are needed.
        t.tu = rules.parse(t, o.clangInclude, source,
                           CXTranslationUnit_DetailedPreprocessingRecord |
                               CXTranslationUnit_SkipFunctionBodies);
        // Errors in the headers do not stop the run: they are counted, and the first ten of each
        // target are kept as samples for the report. Warnings are passed over, and every
        // diagnostic is disposed of whether it counts or not.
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
        rules.collect(t);
    }

    std::map<std::string, int> leftOut; // reason -> count
    std::map<std::string, std::vector<std::string>> leftOutNames;
    // Records a function that gets no declaration, under the reason that report.txt shows. Callers
    // go on to the next function straight after, so each is counted under one reason per pass.
    auto leave = [&](const std::string& why, const std::string& name) {
        leftOut[why]++;
        leftOutNames[why].push_back(name);
    };

    // The set puts the names in byte order, which makes the choice below repeatable.
    std::set<std::string> recordNames;
    for (const auto& [usr, cname] : rules.targets[0].recordName)
        recordNames.insert(cname);
    // emplace lets the first name win among those that differ only in case. Capitals sort before
    // small letters, so RECT would win over Rect. VBA ignores case, so two such Types could not
    // stand side by side.
    for (const std::string& cname : recordNames)
        rules.caseWinner.emplace(lower(rules.baseTypeName(cname)), cname);

    // Functions: the x86_64 declarations, with their i686 counterparts.
    std::vector<Declaration> decls;
    int multiExported = 0;
    // Returns the first DLL in kDlls order that exports the entry, or an empty string if none
    // does. An entry in both ws2_32 and wsock32 is therefore declared from ws2_32.
    auto exporter = [&](const Target& t, const std::string& entry) -> std::string {
        for (const DllSpec& d : kDlls)
            if (t.exports.at(d.dll).bytes.count(entry))
                return d.dll;
        return "";
    };
    // The checks run from licence to export to prototype to types, and the first that fails gives
    // the reason reported. A variadic function that no DLL exports is thus listed as not exported,
    // not as varargs.
    for (auto& [key, f] : rules.targets[0].funcs) {
        if (f.excluded) {
            leave("header not under the public-domain notice", key);
            continue;
        }
        // A hand-written prototype does not go through the search: it belongs to kHandDll or, if
        // that does not export it, to no DLL, and is then left out like any other.
        std::string dll = f.hand ? std::string(kHandDll) : exporter(rules.targets[0], key);
        if (f.hand && !rules.targets[0].exports.at(kHandDll).bytes.count(key))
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
        if (f.noProto && !(rules.targets[1].exports.at(dll).bytes.count(key) &&
                           rules.targets[1].exports.at(dll).bytes.at(key) == 0)) {
            leave("no prototype", key);
            continue;
        }
        // Counts all exporters for the report; the choice of the DLL was made above and does not
        // change.
        int exporters = 0;
        for (const DllSpec& chosen : kDlls)
            exporters += rules.targets[0].exports.at(chosen.dll).bytes.count(key) ? 1 : 0;
        if (exporters > 1)
            ++multiExported;
        Declaration d;
        d.key = key;
        d.dll = dll;
        d.entry64 = key;
        // The x86_64 argument list decides whether there is a declaration at all. If one of its
        // types cannot be represented, the function is left out even if i686 could express it.
        ArgResult r = rules.mapFunction(rules.targets[0], f.cursor, d.args[0]);
        if (!r.ok) {
            leave("unrepresentable types (" + r.why + ")", key);
            continue;
        }
        // i686: the same name, or the function its macro stands for.
        const Target& t32 = rules.targets[1];
        // The i686 headers define some names as macros for another function. GetWindowLongPtrA,
        // for instance, stands for GetWindowLongA there, so key stays GetWindowLongPtrA while e32
        // becomes GetWindowLongA.
        std::string e32 = key;
        if (!t32.funcs.count(e32) && t32.macroAlias.count(key))
            e32 = t32.macroAlias.at(key);
        auto it = t32.funcs.find(e32);
        const auto& ex32 = t32.exports.at(dll).bytes;
        // The counterpart has to come from the same DLL, because a declaration holds a single dll.
        // If a test here or the mapping fails, the function is still kept, with entry32 and
        // args[1] left empty to say that it has no i686 form.
        if (it != t32.funcs.end() && ex32.count(e32) && !it->second.variadic &&
            (!it->second.noProto || ex32.at(e32) == 0)) {
            std::vector<Arg> a32;
            ArgResult r32 = rules.mapFunction(t32, it->second.cursor, a32);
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
    rules.nameDeclarations(decls);
    // Entry points VBA cannot spell take a name it can, with an Alias.
    std::set<std::string> validNames;
    // Collected before any name is replaced, so that a name made up by legalName gives way to one
    // that was legal from the start.
    for (const Declaration& d : decls)
        if (isIdentifier(d.name) && !kVbaKeywords.count(lower(d.name)))
            validNames.insert(lower(d.name));
    int legalNames = 0;
    for (Declaration& d : decls)
        if (!isIdentifier(d.name) || kVbaKeywords.count(lower(d.name))) {
            // Starts again from the key, the entry point's name, and not from the name that
            // nameDeclarations chose.
            d.name = legalName(d.key, validNames);
            ++legalNames;
        }
    int memoryAliases = 0;
    for (const auto& [alias, entry] : kMemoryAliases) {
        auto real = std::find_if(decls.begin(), decls.end(),
                                 [&](const Declaration& d) { return d.key == entry; });
        // An alias is skipped when its entry point did not become a declaration, or when the
        // headers declare a function of that name themselves.
        if (real == decls.end() || rules.targets[0].funcs.count(alias))
            continue;
        // A copy, not a reference: the push_back below may move the vector's elements and leave
        // real pointing at nothing.
        Declaration d = *real;
        // Only the key and the VBA name change. entry64 and entry32 still hold the entry point, so
        // CopyMemory goes on calling RtlMoveMemory.
        d.key = d.name = alias;
        decls.push_back(d);
        ++memoryAliases;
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
        if (rules.targets[0].valueTypedefs.count(common))
            rules.requireType(common);
    // Every struct of the headers, used or not (COPYDATASTRUCT travels in a
    // WM_COPYDATA's lParam).
    for (const auto& [cname, type] : rules.targets[0].valueTypedefs)
        if (!rules.targets[0].typedefExcluded[cname])
            rules.requireType(cname);

    // A Type and a declaration may share a name (CHOOSECOLOR and ChooseColor):
    // VBA keeps type names apart. Constants share no name with anything.
    std::set<std::string> taken, declTaken;
    // Only Types that could be laid out are written, and only those reserve their names. Types and
    // constants share taken, while declarations have declTaken to themselves, which lets
    // CHOOSECOLOR and ChooseColor both stay.
    std::vector<std::string> typeNames;
    for (auto& [vb, ti] : rules.types)
        if (ti.ok) {
            typeNames.push_back(vb);
            taken.insert(lower(vb));
        }
    std::sort(decls.begin(), decls.end(), [](const Declaration& a, const Declaration& b) {
        // The two calls differ exactly when one name sorts before the other. Names that lessItem
        // holds equal fall back to the key, so the declaration that survives the loop below does
        // not depend on the order they arrived in.
        if (lessItem(a.name, b.name) != lessItem(b.name, a.name))
            return lessItem(a.name, b.name);
        return a.key < b.key;
    });
    std::vector<Declaration> kept;
    for (auto& d : decls) {
        // The first declaration of a name, ignoring case, keeps it, and later ones are left out
        // under their key. This has to follow the sort.
        if (declTaken.count(lower(d.name))) {
            leave("name taken by another declaration", d.key);
            continue;
        }
        declTaken.insert(lower(d.name));
        if (!d.args[1].empty()) {
            // True when one argument list serves both targets. Without an i686 list there is
            // nothing to compare and shared is false, so code that counts differing lists must
            // also look at entry32.
            d.shared = rules.sameShape(d.args[0], d.args[1]);
        } else {
            d.shared = false;
        }
        kept.push_back(d);
    }
    decls.swap(kept);

    // What the DLLs that hand on others' functions export of the library.
    std::vector<std::vector<std::string>> handedOn;
    std::map<std::string, std::map<std::string, int>> handedOnCount; // by DLL, to DLL
    // Runs on the final declarations, so only functions that are really in the library are listed.
    // Exports of both targets are merged, and a DLL may lack the import library of one of them.
    for (const char* dll : kHandingOn) {
        std::set<std::string> exported;
        for (const Target& t : rules.targets) {
            const std::string path = t.libDir + "/lib" + dll + ".a";
            if (!std::ifstream(path))
                continue;
            for (const auto& [entry, n] : readImportLibrary(path, t.index == 1, dll).bytes)
                exported.insert(entry);
        }
        // Reached with nothing when neither target has the library, or when it exports no
        // function. That stops the run, since the DLL would otherwise vanish from the reference
        // unnoticed.
        if (exported.empty())
            fail(std::string("no import library of ") + dll);
        for (const Declaration& d : decls) {
            // wsock32 is in both lists, and a function already declared from it is not also handed
            // on by it.
            if (d.dll == dll)
                continue;
            // A set, because entry64 and entry32 are mostly the same name and should then give one
            // row. Where they differ, each exported one gets a row of its own.
            std::set<std::string> entries;
            // Not the entry points every COM server has of its own (DllRegisterServer).
            for (const std::string& e : {d.entry64, d.entry32})
                if (!e.empty() && exported.count(e) && e.rfind("Dll", 0) != 0)
                    entries.insert(e);
            for (const std::string& e : entries)
                handedOn.push_back({dll, e, d.key});
            // Counts the declaration once, even when it gave two rows.
            if (!entries.empty())
                handedOnCount[dll][d.dll]++;
        }
    }

    // Constants: every object-like macro and enum constant, evaluated on both
    // targets by the compiler.
    std::map<std::string, bool> constNames;
    // The union of both targets' names, so that a name known to one alone is still probed and
    // reported. The flag is passed to longLiteral as hexSp later; x86_64 comes first, so its flag
    // stays where the targets disagree.
    for (const Target& t : rules.targets)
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
    // Each target evaluates the whole list of names, and the results are then compared name by
    // name.
    auto p64 = rules.probeConstants(rules.targets[0], o.clangInclude, probeNames);
    auto p32 = rules.probeConstants(rules.targets[1], o.clangInclude, probeNames);
    std::vector<std::string> textNames;
    // Only names that are text on both targets are worth a second probe for their characters.
    for (const std::string& n : probeNames)
        if (p64[n].text && p32[n].text)
            textNames.push_back(n);
    auto s64 = rules.probeStrings(rules.targets[0], o.clangInclude, textNames);
    auto s32 = rules.probeStrings(rules.targets[1], o.clangInclude, textNames);
    std::vector<Constant> consts;
    int constLongPtr = 0, constLongLong = 0, constString = 0;
    for (const std::string& n : probeNames) {
        const Probe& a = p64[n];
        const Probe& b = p32[n];
        if (a.text && b.text) {
            auto x = s64.find(n), y = s32.find(n);
            // A string constant needs a readable value on both targets, and the same one, as its
            // single line in the library serves both.
            if (x == s64.end() || y == s32.end() || x->second != y->second) {
                constSkips["string VBA cannot write"]++;
                continue;
            }
            // VBA writes a quotation mark inside a string as two, so a"b becomes "a""b".
            std::string lit;
            for (char ch : x->second)
                lit += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            consts.push_back({n, "String", "\"" + lit + "\""});
            ++constString;
            continue;
        }
        // The reason the x86_64 probe gives comes before that of i686, but when exactly one target
        // has a value, that fact replaces either reason.
        if (!a.ok || !b.ok) {
            std::string why =
                !a.skip.empty() ? a.skip : (!b.skip.empty() ? b.skip : "not a constant expression");
            if (a.ok != b.ok)
                why = "evaluates on one target only";
            // Setting this variable prints the name of each constant dropped here; the report has
            // only the number per reason.
            if (std::getenv("TRAMSEL_WINAPI_DEBUG"))
                std::cerr << "constant " << n << ": " << why << "\n";
            constSkips[why]++;
            continue;
        }
        // Gives the number the constant has in C. An unsigned 8-byte value with all bits set is
        // held as -1 and becomes 18446744073709551615, which takes a type wider than 64 bits.
        // Pointers stay signed, so the handle value -1 remains -1.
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
        // A constant that is a pointer, or whose value or size depends on the target, is declared
        // LongPtr, with the value x86_64 gives it. If that fits 32 bits it is written as a Long
        // literal, so -1 stays short. Otherwise it is written in hexadecimal with ^, VBA's suffix
        // for a LongLong.
        if (a.pointer || b.pointer || v64 != v32 || a.size != b.size) {
            c.vba = "LongPtr";
            ++constLongPtr;
            long long v = a.value; // x86_64, as a signed pointer-sized value
            if (v >= INT32_MIN && v <= INT32_MAX)
                c.value = longLiteral(v, hexSp);
            else
                c.value = hex(static_cast<unsigned long long>(v)) + "^";
        } else if (v64 >= INT32_MIN && v64 <= 0xFFFFFFFFll) {
            // The upper bound is that of an unsigned 32-bit value, since only the bits matter to a
            // Long: 0x80000000 belongs here although it is above the largest positive Long.
            c.vba = "Long";
            c.value = longLiteral(static_cast<long long>(v64), hexSp);
        } else {
            // Left for values that need 64 bits and agree on both targets. The cast writes a
            // negative one by its bits: -4294967296 gives the digits FFFFFFFF00000000.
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
        // A constant gives way to a Type, to a declaration and to an earlier constant of the same
        // name ignoring case. Kept names join taken, which is how the last of these is caught.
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
    // The apostrophe turns only the start of the text into a VBA comment, so a --source text has
    // to be a single line.
    for (const std::string& s : o.sources)
        txt << "' " << s << "\n";
    txt << "' The MinGW-w64 headers are in the public domain; see data/winapi/README.md.\n";
    rules.writeTypes(txt, typeNames);
    // The value is a finished VBA literal by now, with its quotes, suffix or hexadecimal form.
    for (const Constant& c : consts)
        txt << "Public Const " << c.name << " As " << c.vba << " = " << c.value << "\n";
    for (const Declaration& d : decls)
        txt << declarationLine(d) << "\n";

    // --- reference.tsv
    std::vector<std::string> mismatches;
    int typesDiffering = 0;
    // This call also fills mismatches and typesDiffering, so it has to come before the report that
    // prints them.
    const std::string referenceTsv =
        rules.referenceText(decls, typeNames, mismatches, typesDiffering, handedOn);

    // --- report.txt
    std::ostringstream rep;
    rep << "Windows API library: generator report\n\n";
    for (const std::string& s : o.sources)
        rep << s << "\n";
    rep << "\nParse errors: x86_64 " << rules.targets[0].parseErrors << ", i686 "
        << rules.targets[1].parseErrors << "\n";
    for (const Target& t : rules.targets)
        for (const std::string& e : t.errorSamples)
            rep << "  " << t.triple << ": " << e << "\n";
    std::map<std::string, int> perDll;
    int wItems = 0, only64 = 0, cdecl32 = 0, split = 0;
    for (const Declaration& d : decls) {
        perDll[d.dll]++;
        // An item counts as a W form when its key ends in W and it still carries that name. Those
        // given another name are counted with the A and neutral forms.
        if (d.key.size() > 1 && d.key.back() == 'W' && d.name == d.key)
            ++wItems;
        // A missing i686 form is tested first, because bytes32 means something only with an
        // entry32. A negative size comes from a symbol without @N, the mark of a cdecl function.
        if (d.entry32.empty())
            ++only64;
        else if (d.bytes32 < 0)
            ++cdecl32;
        // Declarations without an i686 form are never shared either; they are already in only64
        // and would be counted twice.
        if (!d.shared && !d.entry32.empty())
            ++split;
    }
    rep << "\nDeclarations: " << decls.size() << " (A and neutral forms "
        << decls.size() - static_cast<size_t>(wItems) << ", W forms " << wItems << ")\n";
    // Indexing creates a zero for a DLL without declarations, so each of the chosen DLLs has its
    // line.
    for (const DllSpec& s : kDlls)
        rep << "  " << s.dll << ": " << perDll[s.dll] << "\n";
    rep << "  exported by several of the DLLs (declared from the first in the list): "
        << multiExported << "\n";
    rep << "  without an i686 export: " << only64 << "\n";
    rep << "  cdecl on i686 (no @N): " << cdecl32 << "\n";
    rep << "  argument lists that differ between the targets: " << split << "\n";
    rep << "  entry points VBA cannot spell, declared under a name it can: " << legalNames << "\n";
    rep << "  memory functions under the names VBA code gives them: " << memoryAliases << "\n";
    std::map<char, int> nullable;
    int unnamed = 0;
    for (const Declaration& d : decls)
        for (size_t i = 1; i < d.args[0].size(); ++i) {
            // The tally goes by the code letter of the x86_64 list; the three letters summed below
            // are those that accept a null address.
            nullable[d.args[0][i].nullable]++;
            unnamed += d.args[0][i].unnamed ? 1 : 0;
        }
    rep << "  arguments that take ByVal 0& as well as a variable: "
        << nullable['o'] + nullable['r'] + nullable['a'] << " (optional, As Any: " << nullable['o']
        << ", reserved: " << nullable['r'] << ", addresses: " << nullable['a'] << ")\n";
    rep << "  arguments the headers leave unnamed, named by their types: " << unnamed << "\n";
    rep << "\nDeclared by the DLLs that hand them on as well:\n";
    for (const auto& [from, to] : handedOnCount)
        for (const auto& [dll, n] : to)
            rep << "  " << from << " -> " << dll << ": " << n << "\n";
    rep << "\nTypes: " << typeNames.size()
        << " (layout differing between the targets: " << typesDiffering << ")\n";
    rep << "\nConstants: " << consts.size() << " (LongPtr " << constLongPtr << ", LongLong "
        << constLongLong << ", String " << constString << ")\n";
    rep << "\nLeft out:\n";
    rep << "  COM interface methods (vtable members): " << rules.targets[0].comMethods << "\n";
    // Prints names wrapped into indented lines, breaking before a name that would take the line
    // past 100 characters. A list of more than 100 names is left out entirely, and the count
    // printed before it has to do.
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
        // Functions that no chosen DLL exports are shown by number alone, however few there are.
        if (why.find("not exported") == std::string::npos)
            listNames(leftOutNames[why]);
    }
    rep << "  types (referenced, then declared ByRef As Any or a member as bytes):\n";
    for (auto& [why, names] : rules.typeRejects) {
        rep << "    " << why << ": " << names.size() << "\n";
        listNames(names);
    }
    rep << "  Types 32-bit VBA cannot lay out as i686 does (packed, or 8-byte members on 8), "
           "whose 32-bit form is their bytes: "
        << rules.packedOn32.size() << "\n";
    listNames(rules.packedOn32);
    rep << "  constants:\n";
    for (auto& [why, n] : constSkips) {
        rep << "    " << why << ": " << n << "\n";
        // Collisions are the one reason for which the constants' names were collected.
        if (why == "name taken by another item")
            listNames(constCollisions);
    }
    rep << "\nHeaders left out (not under the public-domain notice) that the parse reached:\n";
    for (const std::string& h : rules.ctx.excludedSeen)
        rep << "  " << h << "\n";
    rep << "\ni686 argument sizes against @N: "
        << (mismatches.empty() ? "all match" : "mismatches:") << "\n";
    for (const std::string& m : mismatches)
        rep << "  " << m << "\n";

    auto write = [&](const std::string& name, const std::string& text) {
        // The stream creates no folders, so the output folder has to exist. Binary mode keeps the
        // line ends as plain newlines on every platform.
        std::ofstream f(o.out + "/" + name, std::ios::binary);
        if (!f)
            fail("cannot write " + o.out + "/" + name);
        f << text;
    };
    // All three texts are complete before the first is written, so an error in any step above
    // leaves the files of an earlier run untouched.
    write("windows-api.txt", txt.str());
    write("reference.tsv", referenceTsv);
    write("report.txt", rep.str());
    std::cerr << "tramsel-winapi: " << decls.size() << " declarations, " << typeNames.size()
              << " types, " << consts.size() << " constants\n";
    return 0;
}

int main(int argc, char** argv) {
    try {
        // A RulesError from any stage ends here as one line on the error stream and exit code 1,
        // which lets a build step notice the failure.
        return run(argc, argv);
    } catch (const RulesError& e) {
        std::cerr << "tramsel-winapi: " << e.what() << "\n";
        return 1;
    }
}
