// Arguments: how each C parameter and return passes on each target, the
// names of those the header leaves unnamed, and the declarations' names.
#include "cheader/CTypeRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>

namespace crules {

ArgResult CTypeRules::mapArg(const Target& t, CXType type, const std::string& name, bool ret,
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

namespace {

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
std::vector<ParamMarks> paramMarks(CXCursor fn, int count) {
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

bool contains(const std::string& text, const std::string& part) {
    return lower(text).find(part) != std::string::npos;
}

} // namespace

// A name for a parameter the header leaves unnamed, from its type: the
// Type or handle it is (ofn: OPENFILENAME, hwnd), what it points to, text
// for a string, callback for a function, value for a number.
std::string CTypeRules::nameFromType(const Target& t, CXType type) {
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

namespace {

// A pointer the caller may pass as NULL (ByVal 0&) or that names an address
// rather than a buffer: a struct or a number the function may do without is
// As Any (the comment says what it takes), a reserved pointer and an
// address (VirtualAlloc's lpAddress) ByVal.
void passableAsNull(const Target& t, CXType type, const ParamMarks& marks, Arg& a) {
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

} // namespace

ArgResult CTypeRules::mapFunction(const Target& t, CXCursor fn, std::vector<Arg>& out) {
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

void CTypeRules::nameDeclarations(std::vector<Declaration>& decls) const {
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

} // namespace crules
