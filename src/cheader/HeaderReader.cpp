/*
 * Turns one C header into VBA source text plus a reference, by parsing it with libclang for two
 * targets and passing the cursors through a CTypeRules object. The x86_64 parse comes first and
 * settles how the header must be read: plain, after windows.h, or as C++. The i686 parse then
 * reuses those settings and carries the constant probes along. Functions, types, enums and
 * constants are filtered in that order, and whatever VBA cannot take is counted by reason in
 * leftOut. State shared between the steps lives in rules, chiefly its ctx and its two targets, so
 * each step relies on the ones before it.
 */
#include "cheader/HeaderReader.h"

#include "cheader/CTypeRules.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <sys/stat.h>

namespace cheader {

using namespace crules;

namespace {

// A path that cannot be resolved comes back as it was given, so an empty or missing path does not
// fail here; it shows up later, when a parse cannot open the file.
std::string absolute(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// A bare file name has no slash and gives ".", so the result can still serve as a search folder:
// "api.h" gives ".", "/opt/x/api.h" gives "/opt/x".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Severities are ordered in libclang, so the comparison takes in fatal errors as well as plain
// ones and leaves warnings and notes out. readHeader compares these counts to choose between two
// failing parses.
int errorCount(CXTranslationUnit tu) {
    const unsigned n = clang_getNumDiagnostics(tu);
    int errors = 0;
    for (unsigned i = 0; i < n; ++i) {
        CXDiagnostic d = clang_getDiagnostic(tu, i);
        errors += clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error ? 1 : 0;
        clang_disposeDiagnostic(d);
    }
    return errors;
}

bool hasError(CXTranslationUnit tu) {
    return errorCount(tu) > 0;
}

// The first error of a parse, as the compiler says it. The parsed source's
// first preludeLines lines include the header and what goes before it.
void throwOnError(CXTranslationUnit tu, const std::string& header, int preludeLines) {
    const unsigned n = clang_getNumDiagnostics(tu);
    for (unsigned i = 0; i < n; ++i) {
        CXDiagnostic d = clang_getDiagnostic(tu, i);
        const bool error = clang_getDiagnosticSeverity(d) >= CXDiagnostic_Error;
        // The texts and the location are read before the diagnostic is disposed of, because they
        // are obtained through it.
        std::string message = take(clang_getDiagnosticSpelling(d));
        CXFile file = nullptr;
        unsigned line = 0;
        clang_getSpellingLocation(clang_getDiagnosticLocation(d), &file, &line, nullptr, nullptr);
        // A diagnostic without a file, such as one about the command line, is reported against the
        // header itself.
        std::string where = file ? take(clang_getFileName(file)) : header;
        clang_disposeDiagnostic(d);
        // Past the includes the parsed source holds the probes of the
        // constants: what fails there is no constant, not a fault of the header.
        if (!error || (where == "tramsel_winapi.c" && static_cast<int>(line) > preludeLines))
            continue;
        // A missing include gets its own kind because the user can cure it with a search folder;
        // the test rests on the wording of clang's message.
        const bool missing = message.find("file not found") != std::string::npos;
        std::string text = where;
        text.append(", line ").append(std::to_string(line)).append(": ").append(message);
        if (missing)
            text += "; name the folder that holds it with -I";
        throw HeaderError(missing ? HeaderError::Kind::MissingInclude : HeaderError::Kind::Parse,
                          text, where, static_cast<int>(line));
    }
}

// An enum on its way to becoming a VBA Enum. The members stay in source order, and readHeader
// keeps the block whole or not at all.
struct EnumBlock {
    std::string name;
    std::vector<std::pair<std::string, long long>> members;
};

// What the header itself declares beyond the rules' own collection: named
// enums, const integers and function-like macros.
struct Extras {
    std::vector<CXCursor> enums;
    std::map<std::string, std::string> enumTypedef; // enum USR -> typedef name
    std::vector<std::pair<std::string, long long>> constVars;
    // These two are counted, not collected: readHeader reports them in leftOut and writes nothing
    // for them.
    int functionMacros = 0;
    int classes = 0;
};

// Walks the top level of the unit once. libclang takes a plain function pointer, so the lambda
// cannot capture and gets the rules and the result through the client data pointer. A cursor that
// locate refuses is skipped together with its children.
Extras extrasOf(CTypeRules& rules, CXTranslationUnit tu) {
    Extras extras;
    struct State {
        CTypeRules* rules;
        Extras* x;
    } state{&rules, &extras};
    clang_visitChildren(
        clang_getTranslationUnitCursor(tu),
        [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
            Extras& x = *static_cast<State*>(d)->x;
            if (!static_cast<State*>(d)->rules->locate(c).first)
                return CXChildVisit_Continue;
            switch (clang_getCursorKind(c)) {
            case CXCursor_LinkageSpec:
            case CXCursor_UnexposedDecl: // extern "C" { } in libclang 14
                // The declarations in an extern "C" block are its children, so the walk must go
                // down into it. Other kinds return Continue, which keeps members of structs and
                // classes out of the result.
                return CXChildVisit_Recurse;
            case CXCursor_EnumDecl:
                // A forward declaration has no members to write, and taking the definition alone
                // also keeps one enum from being listed twice.
                if (clang_isCursorDefinition(c))
                    x.enums.push_back(c);
                break;
            case CXCursor_TypedefDecl: {
                // For typedef enum { A } Color; the enum has no usable name of its own, so its USR
                // is tied to "Color" here and looked up again when the Enum is named. With several
                // typedefs of one enum, emplace keeps the first.
                CXType under = stripElaborated(clang_getTypedefDeclUnderlyingType(c));
                CXCursor decl = clang_getTypeDeclaration(under);
                if (clang_getCursorKind(decl) == CXCursor_EnumDecl)
                    x.enumTypedef.emplace(take(clang_getCursorUSR(decl)),
                                          take(clang_getCursorSpelling(c)));
                break;
            }
            case CXCursor_VarDecl: {
                CXType t = clang_getCursorType(c);
                // The const test looks at the type as written, the integer test at the canonical
                // type, so a const variable of a typedef such as DWORD passes.
                if (!clang_isConstQualifiedType(t) ||
                    !isIntegerKind(clang_getCanonicalType(t).kind))
                    break;
                // The result may be null when the initializer cannot be evaluated, and it may be
                // of another kind than an integer; in either case the variable is passed over. A
                // result that exists must be disposed of whether or not it was used.
                CXEvalResult r = clang_Cursor_Evaluate(c);
                if (r && clang_EvalResult_getKind(r) == CXEval_Int)
                    x.constVars.emplace_back(take(clang_getCursorSpelling(c)),
                                             clang_EvalResult_getAsLongLong(r));
                if (r)
                    clang_EvalResult_dispose(r);
                break;
            }
            // Macro definitions appear as cursors only in a unit parsed with the detailed
            // preprocessing record, which readHeader asks for on the x86_64 parse.
            case CXCursor_MacroDefinition:
                if (clang_Cursor_isMacroFunctionLike(c))
                    ++x.functionMacros;
                break;
            case CXCursor_ClassDecl:
            case CXCursor_ClassTemplate:
                if (clang_isCursorDefinition(c))
                    ++x.classes;
                break;
            default:
                break;
            }
            return CXChildVisit_Continue;
        },
        &state);
    return extras;
}

// Gives one spelling for comparing DLL names: "WinHttp.dll" and "winhttp" both become "winhttp". A
// name that is nothing but ".dll" is left whole, since the length must exceed four.
std::string dllKey(std::string dll) {
    dll = lower(dll);
    if (dll.size() > 4 && dll.compare(dll.size() - 4, 4, ".dll") == 0)
        dll.resize(dll.size() - 4);
    return dll;
}

// A Long constant as the Windows API library writes it.
bool integerConstant(const std::string& name, const Probe& a, const Probe& b, bool hexSpelling,
                     Constant& c) {
    // The first probe is the x86_64 one, the second the i686 one. Without a value on both targets
    // there is no constant that holds for both, and c is left untouched.
    if (!a.ok || !b.ok)
        return false;
    // A probe stores its value as a signed long long, so an unsigned 64-bit 0xFFFFFFFFFFFFFFFF
    // arrives as -1. The wider type restores 18446744073709551615, which keeps it from passing as
    // a small negative Long below. Pointers keep the signed reading.
    auto math = [](const Probe& p) -> Int128 {
        if (p.isUnsigned && p.size == 8 && !p.pointer)
            return static_cast<Int128>(static_cast<unsigned long long>(p.value));
        return p.value;
    };
    const Int128 v64 = math(a), v32 = math(b);
    c.name = name;
    // Anything that is a pointer, or whose value or size depends on the target, needs a type that
    // changes width with VBA. This test must come before the range tests: a sizeof(void*) of 8 and
    // 4 would otherwise be fixed as a Long. The x86_64 value is the one written; -1 goes through
    // longLiteral, a value beyond 32 bits becomes hex with VBA's LongLong suffix.
    if (a.pointer || b.pointer || v64 != v32 || a.size != b.size) {
        c.vba = "LongPtr";
        const long long v = a.value;
        c.value = v >= INT32_MIN && v <= INT32_MAX ? longLiteral(v, hexSpelling)
                                                   : hex(static_cast<unsigned long long>(v)) + "^";
    } else if (v64 >= INT32_MIN && v64 <= 0xFFFFFFFFll) {
        // The range reaches up to 0xFFFFFFFF, past the largest signed Long, because C flags such
        // as 0x80000000 (2147483648) are 32-bit patterns that a Long can hold as a negative
        // number.
        c.vba = "Long";
        c.value = longLiteral(static_cast<long long>(v64), hexSpelling);
    } else {
        // What is left does not fit 32 bits, for instance 0x100000000. The cast to unsigned writes
        // a negative value as its two's complement bits.
        c.vba = "LongLong";
        c.value = hex(static_cast<unsigned long long>(v64)) + "^";
    }
    return true;
}

// Whether the MinGW-w64 import libraries hold one for the DLL ("winhttp.dll",
// "WinHttp"): a DLL of Windows, whose headers expect <windows.h> before them.
bool isWindowsDll(const std::string& dll) {
    const std::string key = dllKey(dll);
    // An empty name would look for "lib.a", and a slash would lead the lookup out of the library
    // folder. For "WinHttp.dll" the file asked for is libwinhttp.a.
    if (key.empty() || key.find('/') != std::string::npos)
        return false;
    struct stat s {};
    return stat(("/usr/x86_64-w64-mingw32/lib/lib" + key + ".a").c_str(), &s) == 0;
}

// VBA tells names apart without regard to letter case, C and a DLL's
// exports by it: of functions whose names differ in case alone, the first in
// C's order keeps its name, the others take a number after it and call their
// entry points through an Alias.
void distinctNames(const std::map<std::string, TypeInfo>& types, std::vector<Declaration>& decls) {
    std::set<std::string> taken;
    for (const auto& [vb, ti] : types)
        if (ti.ok)
            taken.insert(lower(vb));
    std::map<std::string, std::vector<Declaration*>> byName;
    for (Declaration& d : decls) {
        // The pointers lead into decls, so the vector must not grow or be reordered until the
        // renaming is done. This loop reserves all function names before the first new name is
        // chosen.
        byName[lower(d.name)].push_back(&d);
        taken.insert(lower(d.name));
    }
    for (auto& [name, same] : byName) {
        if (same.size() < 2)
            continue;
        std::sort(same.begin(), same.end(),
                  [](const Declaration* a, const Declaration* b) { return a->name < b->name; });
        // One number runs through the whole group. FOO, Foo and foo sort in that order by byte
        // value: FOO stays, Foo becomes Foo_2 and foo becomes foo_3. If foo_2 is already the name
        // of a type or function, the insert fails and Foo tries 3 instead.
        int number = 2;
        for (size_t i = 1; i < same.size(); ++i) {
            std::string distinct;
            do
                distinct = same[i]->name + "_" + std::to_string(number++);
            while (!taken.insert(lower(distinct)).second);
            same[i]->name = distinct;
        }
    }
}

} // namespace

HeaderLibrary readHeader(const HeaderOptions& o) {
    HeaderLibrary out;
    // An empty function means the caller never cancels. The answer is asked for before each
    // target's parse and around the probing of the constants; a cancelled result has no text and
    // zero counts, though leftOut may already hold entries.
    auto cancelled = [&] {
        return o.cancelled && o.cancelled();
    };
    // This read's own: another may run beside it.
    CTypeRules rules;
    const std::string header = absolute(o.header);
    rules.ctx.headers = o.systemHeaders;
    // A header among the system headers declares its own items alone, not
    // those of the Windows headers beside it.
    const std::string system = absolute(o.systemHeaders);
    // A prefix test. The added slash keeps /usr/include2/x.h from counting as inside /usr/include,
    // and an empty folder is ruled out first because "/" would match any absolute path.
    const bool amongSystem = !system.empty() && header.rfind(system + "/", 0) == 0;
    rules.ctx.roots = {amongSystem ? header : folderOf(header)};
    for (const std::string& dir : o.includeDirs) {
        rules.ctx.roots.push_back(absolute(dir));
        rules.ctx.extraArgs.push_back("-I" + dir);
    }
    for (const std::string& define : o.defines)
        rules.ctx.extraArgs.push_back("-D" + define);
    rules.ctx.structTags = true;
    rules.ctx.cppBlocks = true;
    // What the parses read: <windows.h> when the header needs it, the files
    // it needs before it, then the header.
    const auto preludeOf = [&](bool windowsFirst) {
        // Each include takes exactly one line. throwOnError depends on this, as the number of line
        // ends in the prelude tells it where the probes begin.
        std::string text = windowsFirst ? "#include <windows.h>\n" : "";
        for (const std::string& file : o.includes)
            text += "#include \"" + absolute(file) + "\"\n";
        return text + "#include \"" + header + "\"\n";
    };
    // For a DLL of Windows the prelude starts with windows.h from the outset, so the retry that
    // would add it is not needed further down.
    const bool windowsDll = isWindowsDll(o.dll);
    rules.ctx.prelude = preludeOf(windowsDll);
    // Its own folder holds what it includes with <...> too, after the system
    // headers: zlib.h lies in /usr/include beside the C library's own.
    rules.ctx.extraArgs.push_back("-idirafter");
    rules.ctx.extraArgs.push_back(folderOf(header));

    // The constants are those of x86_64; the i686 parse probes them too,
    // which saves a parse of its own.
    std::vector<std::string> probeNames;
    bool cpp = false;
    // The order of the targets matters: index 0 is x86_64, and its pass settles the prelude, the
    // arguments and the probe names that the i686 pass takes over.
    for (Target& t : rules.targets) {
        if (cancelled()) {
            out.cancelled = true;
            return out;
        }
        // Takes no arguments: a retry changes rules.ctx and calls it again. The preprocessing
        // record is asked for on x86_64 alone, where extrasOf looks for macros.
        const auto parsed = [&] {
            return rules.parse(t, o.clangInclude,
                               t.index == 0 ? rules.ctx.prelude : rules.probeSource(probeNames),
                               (t.index == 0 ? CXTranslationUnit_DetailedPreprocessingRecord : 0) |
                                   CXTranslationUnit_SkipFunctionBodies);
        };
        t.tu = parsed();
        // A header that C refuses may want <windows.h> first, or be C++
        // (classes beside extern "C"), or both.
        if (t.index == 0 && hasError(t.tu) && !windowsDll) {
            rules.ctx.prelude = preludeOf(true);
            CXTranslationUnit afterWindows = parsed();
            // Of two parses that fail, the one with fewer errors tells the
            // header's own; of as many, the one that had the Windows types.
            if (errorCount(afterWindows) <= errorCount(t.tu)) {
                // After the swap afterWindows holds the rejected unit, so the single dispose below
                // is right for either outcome.
                std::swap(t.tu, afterWindows);
            } else {
                // The prelude must match the unit that is kept, because the line count for errors
                // and the later parses are taken from it.
                rules.ctx.prelude = preludeOf(false);
            }
            clang_disposeTranslationUnit(afterWindows);
        }
        if (t.index == 0 && hasError(t.tu)) {
            // Remembers the prelude that belongs to the C parse, in case no C++ attempt succeeds.
            const std::string told = rules.ctx.prelude;
            rules.ctx.extraArgs.insert(rules.ctx.extraArgs.end(), {"-x", "c++", "-std=gnu++17"});
            CXTranslationUnit asCpp = nullptr;
            // Plain C++ is tried before C++ with windows.h, and the first parse without errors
            // wins. A failed attempt is disposed of and set to null, so a null after the loop
            // means that none succeeded.
            for (bool windowsFirst :
                 windowsDll ? std::vector<bool>{true} : std::vector<bool>{false, true}) {
                rules.ctx.prelude = preludeOf(windowsFirst);
                asCpp = parsed();
                if (!hasError(asCpp))
                    break;
                clang_disposeTranslationUnit(asCpp);
                asCpp = nullptr;
            }
            if (!asCpp) {
                // The errors shown to the user are then those of the C parse, with its own
                // prelude. The three arguments added above are the last in the list, so cutting
                // the end removes exactly these.
                rules.ctx.prelude = told;
                rules.ctx.extraArgs.resize(rules.ctx.extraArgs.size() - 3);
            } else {
                clang_disposeTranslationUnit(t.tu);
                // The C++ arguments stay in the context, so the i686 pass and the probes read the
                // header as C++ too.
                t.tu = asCpp;
                cpp = true;
            }
        }
        // Must come before collect, which would otherwise work on a unit with broken declarations.
        // On the i686 pass errors past the prelude belong to probes and are let through.
        throwOnError(
            t.tu, header,
            static_cast<int>(std::count(rules.ctx.prelude.begin(), rules.ctx.prelude.end(), '\n')));
        rules.collect(t);
        if (t.index == 0)
            for (const auto& [n, h] : t.constNames)
                if (isIdentifier(n) && !kVbaKeywords.count(lower(n)))
                    probeNames.push_back(n);
    }
    // The i686 unit already contains the probes, so they are read from it directly; the x86_64
    // ones need a parse of their own further down.
    std::map<std::string, Probe> p32 = readProbes(rules.targets[1].tu);
    const Extras extras = extrasOf(rules, rules.targets[0].tu);
    if (extras.functionMacros)
        out.leftOut["function-like macros"] = extras.functionMacros;
    if (extras.classes)
        out.leftOut["C++ classes"] = extras.classes;

    for (const auto& [usr, cname] : rules.targets[0].recordName)
        rules.caseWinner.emplace(lower(rules.vbTypeName(cname)), cname);

    std::vector<Declaration> decls;
    for (auto& [key, f] : rules.targets[0].funcs) {
        // A static or inline function has no export, whatever the header says.
        const bool inlined = f.body || clang_Cursor_isFunctionInlined(f.cursor) ||
                             clang_Cursor_getStorageClass(f.cursor) == CX_SC_Static;
        // A function is counted once, under the first reason that applies: an inline function with
        // variable arguments counts as inline. Keywords are compared in lower case because VBA
        // ignores case.
        const char* why = inlined      ? "inline functions"
                          : f.variadic ? "varargs"
                          : f.noProto  ? "functions without a prototype"
                          : !isIdentifier(key) || kVbaKeywords.count(lower(key))
                              ? "names VBA cannot take"
                              : nullptr;
        // C++ exports a function under its mangled name, unless extern "C".
        if (!why && cpp && take(clang_Cursor_getMangling(f.cursor)) != key)
            why = "C++ functions (not extern \"C\")";
        auto f32 = rules.targets[1].funcs.find(key);
        if (!why && f32 == rules.targets[1].funcs.end())
            why = "functions declared for x86_64 only";
        if (why) {
            out.leftOut[why]++;
            continue;
        }
        Declaration d;
        d.key = d.entry64 = d.entry32 = key;
        d.dll = o.dll;
        // The i686 entry is certain to exist here, since functions without one were passed over
        // above. Both argument lists must map, or the whole function is left out.
        if (!rules.mapFunction(rules.targets[0], f.cursor, d.args[0]).ok ||
            !rules.mapFunction(rules.targets[1], f32->second.cursor, d.args[1]).ok) {
            out.leftOut["functions with types VBA cannot pass"]++;
            continue;
        }
        // The value -1 marks a function that is not stdcall on i686; the writing loop at the end
        // uses it to fill out.cdecl.
        d.bytes32 = f32->second.stdcall ? stack32(d.args[1]) : -1;
        decls.push_back(d);
    }
    if (decls.empty()) {
        // Builds the tail of the message from the counts. With 3 inline functions and 1 varargs it
        // reads " (left out: 3 inline functions, 1 varargs)"; with no counts it stays empty and no
        // bracket is closed.
        std::string why;
        for (const auto& [what, count] : out.leftOut)
            why += (why.empty() ? " (left out: " : ", ") + std::to_string(count) + " " + what;
        throw HeaderError(HeaderError::Kind::NoFunction,
                          header + " declares no function that VBA can call" +
                              (why.empty() ? "" : why + ")"),
                          header);
    }

    // The structs of the header, used or not.
    for (const auto& [cname, type] : rules.targets[0].valueTypedefs)
        rules.requireType(cname);

    rules.nameDeclarations(decls);
    // Needs the names given by the line above and the finished types, because it avoids both. The
    // sort comes after it, as renaming can change a function's place.
    distinctNames(rules.types, decls);
    for (auto& d : decls)
        d.shared = rules.sameShape(d.args[0], d.args[1]);
    std::sort(decls.begin(), decls.end(),
              [](const Declaration& a, const Declaration& b) { return lessItem(a.name, b.name); });

    std::set<std::string> taken; // lower case: VBA keeps one name once
    std::vector<std::string> typeNames;
    for (auto& [vb, ti] : rules.types)
        if (ti.ok) {
            typeNames.push_back(vb);
            taken.insert(lower(vb));
        }
    std::sort(typeNames.begin(), typeNames.end(), lessItem);
    for (auto& [why, names] : rules.typeRejects)
        out.leftOut["structs (" + why + ")"] += static_cast<int>(names.size());

    // Named enums whose values are Longs become Enums; the others' members
    // are constants.
    std::vector<EnumBlock> enums;
    std::set<std::string> enumMembers;
    for (CXCursor e : extras.enums) {
        EnumBlock block;
        block.name = take(clang_getCursorSpelling(e));
        // An enum without a tag has no identifier as its spelling, so the name of its typedef
        // stands in. If there is none the name is empty and the enum is passed over.
        if (!isIdentifier(block.name)) {
            auto named = extras.enumTypedef.find(take(clang_getCursorUSR(e)));
            block.name = named == extras.enumTypedef.end() ? "" : named->second;
        }
        if (!isIdentifier(block.name) || kVbaKeywords.count(lower(block.name)) ||
            kVbaTypeWords.count(lower(block.name)) || taken.count(lower(block.name)))
            continue;
        // One unfit member rejects the whole enum: a member of 0x100000000 exceeds a Long, and so
        // would leave an Enum with a gap.
        bool fits = true;
        clang_visitChildren(
            e,
            [](CXCursor c, CXCursor, CXClientData d) -> CXChildVisitResult {
                if (clang_getCursorKind(c) == CXCursor_EnumConstantDecl)
                    static_cast<EnumBlock*>(d)->members.emplace_back(
                        take(clang_getCursorSpelling(c)), clang_getEnumConstantDeclValue(c));
                return CXChildVisit_Continue;
            },
            &block);
        for (const auto& [name, value] : block.members)
            fits = fits && value >= INT32_MIN && value <= INT32_MAX && isIdentifier(name) &&
                   !kVbaKeywords.count(lower(name));
        if (!fits || block.members.empty())
            continue;
        // The name and the members are reserved once the enum is accepted. A rejected enum thus
        // leaves its members free to be written as constants.
        taken.insert(lower(block.name));
        for (const auto& member : block.members)
            enumMembers.insert(member.first);
        enums.push_back(block);
    }
    std::sort(enums.begin(), enums.end(),
              [](const EnumBlock& a, const EnumBlock& b) { return lessItem(a.name, b.name); });
    // Function names join the set before the constants are checked, so a constant gives way to a
    // function of the same name.
    for (const Declaration& d : decls)
        taken.insert(lower(d.name));

    if (cancelled()) {
        out.cancelled = true;
        return out;
    }
    std::vector<Constant> consts;
    if (!probeNames.empty()) {
        auto p64 = rules.probeConstants(rules.targets[0], o.clangInclude, probeNames);
        for (const std::string& n : probeNames) {
            Constant c;
            // Members of a written Enum are skipped, as they would be declared twice. The lookup
            // of the hex flag cannot fail, since probeNames was filled from that same map.
            if (!enumMembers.count(n) &&
                integerConstant(n, p64[n], p32[n], rules.targets[0].constNames.at(n), c))
                consts.push_back(c);
        }
    }
    if (cancelled()) {
        out.cancelled = true;
        return out;
    }
    for (const auto& [name, value] : extras.constVars) {
        // A const variable was evaluated on x86_64 alone, so one probe stands for both targets.
        // Value and size then cannot differ, and the range decides: 5 becomes a Long, 0x100000000
        // a LongLong.
        Probe p;
        p.ok = true;
        p.size = 8;
        p.value = value;
        Constant c;
        if (isIdentifier(name) && integerConstant(name, p, p, false, c))
            consts.push_back(c);
    }
    std::sort(consts.begin(), consts.end(),
              [](const Constant& x, const Constant& y) { return lessItem(x.name, y.name); });
    std::vector<Constant> kept;
    // The insert fails for a name that a type, enum, function or earlier constant holds in any
    // letter case. Since the list is sorted first, the earlier of two such constants is the one
    // kept.
    for (const Constant& c : consts)
        if (taken.insert(lower(c.name)).second)
            kept.push_back(c);

    std::ostringstream txt;
    txt << "' From " << o.header << ", declared for " << o.dll << " by its C types\n";
    rules.writeTypes(txt, typeNames);
    for (const EnumBlock& e : enums) {
        txt << "Public Enum " << e.name << "\n";
        for (const auto& [name, value] : e.members)
            txt << "    " << name << " = " << value << "\n";
        txt << "End Enum\n";
    }
    for (const Constant& c : kept)
        txt << "Public Const " << c.name << " As " << c.vba << " = " << c.value << "\n";
    for (const Declaration& d : decls) {
        txt << declarationLine(d) << "\n";
        if (d.bytes32 < 0)
            out.cdecl.push_back(d.name);
    }

    // The reference names the DLL as the lookup compares it.
    std::vector<Declaration> referenced = decls;
    for (Declaration& d : referenced)
        d.dll = dllKey(d.dll);
    std::vector<std::string> mismatches;
    int differing = 0;
    out.reference = rules.referenceText(referenced, typeNames, mismatches, differing);
    out.text = txt.str();
    out.declarations = static_cast<int>(decls.size());
    out.types = static_cast<int>(typeNames.size());
    out.enums = static_cast<int>(enums.size());
    out.constants = static_cast<int>(kept.size());
    return out;
}

} // namespace cheader
