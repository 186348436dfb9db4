#pragma once

// The C-type rules of the generated Windows API library, on libclang's C
// API: what VBA type passes each C argument and member on x86_64 and i686,
// how a struct becomes a Type, how the compiler's constants are written.
// Shared by the generator (tools/winapi) and the import of a C header, so
// that both write the same VBA for the same C. What one run collects lives
// in its own CTypeRules: runs in one process, even on several threads, share
// nothing. The rules themselves: CTypeRules.cpp (names, the parse and its
// walk, constants, output), CTypeLayout.cpp (Types), CTypeArguments.cpp
// (arguments and declarations).
#include <clang-c/Index.h>

#include <iosfwd>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace crules {

// __extension__ keeps a pedantic build from warning about the 128-bit type, which standard C++
// does not have.
__extension__ typedef __int128 Int128;

// ---------------------------------------------------------------------------
// Names and libclang's types, the same for every run.

std::string take(CXString s);
// A type as the headers spell it; an unnamed struct or union without the
// file and line clang names it by.
std::string spelling(CXType t);
std::string lower(std::string s);

// What the rules cannot go on from: the message names it.
struct RulesError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message);

extern const std::set<std::string> kVbaKeywords;
// Type words VBA knows; no Type of the library may take one of these names.
extern const std::set<std::string> kVbaTypeWords;

bool isIdentifier(const std::string& s);
// An argument's or member's name as VBA accepts it.
std::string vbaName(std::string name, const std::string& fallback);
void makeUnique(std::vector<std::string*> names);

CXType stripElaborated(CXType t);
bool isIntegerKind(CXTypeKind k);
bool isFloatKind(CXTypeKind k);
bool isPlainChar(CXType t);
// wchar_t somewhere in the typedef chain (C declares it as unsigned short).
bool isWideChar(CXType t);
// Through typedefs down to the pointer or array itself, keeping the typedefs
// of what it points to (LPCWSTR -> const WCHAR).
CXType pointeeOf(CXType t);
// A void pointer declared as a handle type (HANDLE, HGLOBAL, HGDIOBJ, ...).
bool isHandleType(CXType t);
std::string usrOf(CXType recordType);
std::vector<CXCursor> fieldsOf(CXType recordType);
bool isUnion(CXType recordType);
bool isComplete(CXType recordType);
// A vtable: a struct of function pointers only.
bool isVtable(CXType recordType);
// A COM interface as C sees it: one member, the pointer to its vtable.
bool isComInterface(CXType recordType);
std::string scalarVba(int size, bool isFloat, bool ptr, bool x64);

// ---------------------------------------------------------------------------
// What a run collects and makes.

// Import libraries: the GNU ar symbol table lists __imp_NAME for every import
// and NAME for the thunk of a function import (i686: _NAME@N, cdecl _NAME).
struct Exports {
    std::map<std::string, int> bytes; // entry point -> @N, -1 when undecorated
};

struct FuncDecl {
    // Refers into the target's translation unit, so it must not be used once that unit is disposed
    // of. It is the first declaration met under this name, and the flags below, apart from body,
    // describe that same declaration.
    CXCursor cursor;
    bool variadic = false;
    // Set by collect when one of the declarations, not necessarily the first, is a definition.
    bool body = false;
    // Declared with empty parentheses, so C says nothing about its parameters and the cursor has
    // none to map.
    bool noProto = false;
    bool excluded = false;
    bool hand = false;
    bool stdcall = false; // the calling convention of the i686 declaration
};

// One target's parsed headers.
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

// The C name a target's typedefs give a record, or empty.
std::string recordCName(const Target& t, CXType recordType);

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

// The result for one struct on both targets. After a rejection the entry stays, with ok false and
// the reason in why, so the same struct is not tried again. members may then be partly filled and
// should not be read.
struct TypeInfo {
    std::string cname;
    std::string vbName;
    bool present[2] = {false, false};
    std::vector<Member> members[2];
    long long size[2] = {0, 0};
    long long align[2] = {1, 1};
    // The size of the Type as VBA lays it out, which exceeds the C size when a packed struct lacks
    // the trailing padding VBA adds.
    long long vbaSize[2] = {0, 0};
    bool variable = false; // ends in a one-element array: a header of a longer block
    std::string note[2];
    int state = 0; // 0 new, 1 building, 2 done
    bool ok = false;
    std::string why;
};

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

// The default value means success; a refusal is returned as false with its reason.
struct ArgResult {
    bool ok = true;
    std::string why;
};

// One function for the output. entry64 and entry32 are the names exported by the DLL, name is what
// VBA code calls. bytes32 stays -1 when the export has no @N.
struct Declaration {
    std::string key;
    std::string dll;
    std::string name;
    std::string entry64;
    std::string entry32;
    int bytes32 = -1;
    // One row then serves both targets, which requires args[0] and args[1] to have the same
    // length: referenceText reads both by one index.
    bool shared = true;       // "*" rows
    std::vector<Arg> args[2]; // [0] x64, [1] i686; index 0 is the return
};

struct Constant {
    std::string name;
    std::string vba;
    std::string value;
};

// What is known of one constant. value counts only when ok is set; otherwise skip has the reason,
// if the compiler's answer gave one.
struct Probe {
    bool ok = false;
    bool pointer = false;
    bool isUnsigned = false;
    long long size = 0;
    long long value = 0;
    std::string skip;  // why it is no integer constant
    bool text = false; // a char array: a string constant
};

// The i686 stack bytes of an argument list (index 0 the return).
int stack32(const std::vector<Arg>& args);
std::string hex(unsigned long long v);
std::string longLiteral(long long v, bool hexSpelling);
// What the compiler made of the probes of CTypeRules::probeSource.
std::map<std::string, Probe> readProbes(CXTranslationUnit tu);
bool lessItem(const std::string& a, const std::string& b);
std::string declarationLine(const Declaration& d);

struct LayoutBuilder;

// One run of the rules: both targets' parses, what the walk of them
// collects and the Types made of it. The translation units and their index
// go with it.
class CTypeRules {
public:
    CTypeRules();
    ~CTypeRules();
    CTypeRules(const CTypeRules&) = delete;
    CTypeRules& operator=(const CTypeRules&) = delete;

    Context ctx;
    Target targets[2];                                           // x86_64, i686
    std::map<std::string, TypeInfo> types;                       // by VB name
    std::map<std::string, std::vector<std::string>> typeRejects; // reason -> C names
    std::vector<std::string> packedOn32;
    // VBA ignores letter case: of struct names equal but for case (POINT, and
    // GDI+'s Point), the first in byte order is the Type.
    std::map<std::string, std::string> caseWinner;

    // The parse and its walk.
    // (in the headers folder, under an exception)
    std::pair<bool, bool> locate(CXCursor c);
    CXTranslationUnit parse(const Target& t, const std::string& clangInclude,
                            const std::string& source, unsigned options) const;
    void collect(Target& t);

    // Types.
    // The A struct of an A/W pair without its A (OPENFILENAMEA: OPENFILENAME).
    std::string baseTypeName(const std::string& cname);
    // The Type's name: a keyword (INPUT) or a name another struct has in other
    // letter case (GDI+'s Point beside POINT) takes a trailing underscore.
    std::string vbTypeName(const std::string& cname);
    bool requireType(const std::string& cname);

    // Arguments.
    ArgResult mapFunction(const Target& t, CXCursor fn, std::vector<Arg>& out);
    // The names declarations take from their entries: FooA with a FooW twin is
    // Foo, where no function Foo is declared.
    void nameDeclarations(std::vector<Declaration>& decls) const;

    // Constants.
    // The prelude, then for each name a variable of its type and one of its value.
    std::string probeSource(const std::vector<std::string>& names) const;
    std::map<std::string, Probe> probeConstants(const Target& t, const std::string& clangInclude,
                                                const std::vector<std::string>& names) const;
    // The text of string macros, as VBA can write it (printable ASCII).
    std::map<std::string, std::string> probeStrings(const Target& t,
                                                    const std::string& clangInclude,
                                                    const std::vector<std::string>& names) const;

    // Output.
    // The Types' blocks in the given order, with their 64-bit members.
    void writeTypes(std::ostream& txt, const std::vector<std::string>& typeNames);
    bool sameShape(const std::vector<Arg>& a, const std::vector<Arg>& b) const;
    // reference.tsv: the declarations' rows, then the Types' members. Counts the
    // Types whose layout differs between the targets, and the declarations whose
    // i686 argument sizes miss their export's @N.
    std::string referenceText(const std::vector<Declaration>& decls,
                              const std::vector<std::string>& typeNames,
                              std::vector<std::string>& mismatches, int& typesDiffering,
                              const std::vector<std::vector<std::string>>& handedOn = {});

private:
    friend struct LayoutBuilder;

    std::vector<std::string> clangArgs(const Target& t, const std::string& clangInclude) const;
    // True when the value has the size of a pointer: a pointer, or a typedef the
    // other target sizes differently (SIZE_T, LPARAM, ULONG_PTR, SOCKET, ...).
    bool pointerSized(CXType t, const Target& self) const;
    bool pointsToPointerSized(CXType pointerType, const Target& self) const;
    // One C parameter (or the return, when ret) of one target.
    ArgResult mapArg(const Target& t, CXType type, const std::string& name, bool ret,
                     std::vector<Arg>& out);
    std::string nameFromType(const Target& t, CXType type);

    CXIndex index_;
    std::map<std::string, std::string> cnameToVb_; // baseTypeName's, once made
};

} // namespace crules
