// Types: how a struct becomes a Type whose members land where C puts them,
// on each target as VBA lays it out.
#include "cheader/CTypeRules.h"

#include <algorithm>

namespace crules {
namespace {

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

// A name VBA cannot take as a Type: a keyword or one of its own types.
bool reservedTypeName(const std::string& name) {
    return kVbaKeywords.count(lower(name)) || kVbaTypeWords.count(lower(name));
}

} // namespace

bool CTypeRules::pointerSized(CXType t, const Target& self) const {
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
bool CTypeRules::pointsToPointerSized(CXType pointerType, const Target& self) const {
    const Target& other = targets[1 - self.index];
    return anyTypedef(pointerType, [&](const std::string& name, CXType typedefType) {
        auto it = other.pointeeSize.find(name);
        long long mine =
            clang_Type_getSizeOf(clang_getPointeeType(clang_getCanonicalType(typedefType)));
        return it != other.pointeeSize.end() && it->second != mine && mine == self.ptrSize;
    });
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

std::string CTypeRules::baseTypeName(const std::string& cname) {
    auto it = cnameToVb_.find(cname);
    if (it != cnameToVb_.end())
        return it->second;
    std::string vb = cname;
    const auto& vt = targets[0].valueTypedefs;
    if (cname.size() > 1 && cname.back() == 'A' &&
        vt.count(cname.substr(0, cname.size() - 1) + "W") &&
        !vt.count(cname.substr(0, cname.size() - 1)))
        vb = cname.substr(0, cname.size() - 1);
    cnameToVb_[cname] = vb;
    return vb;
}

std::string CTypeRules::vbTypeName(const std::string& cname) {
    const std::string base = baseTypeName(cname);
    auto winner = caseWinner.find(lower(base));
    if (reservedTypeName(base) || (winner != caseWinner.end() && winner->second != cname))
        return base + "_";
    return base;
}

std::string recordCName(const Target& t, CXType recordType) {
    auto it = t.recordName.find(usrOf(recordType));
    return it == t.recordName.end() ? "" : it->second;
}

struct LayoutBuilder {
    CTypeRules& rules;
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
            bool ptr = rules.pointerSized(ft, t);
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
                bool ptr = rules.pointerSized(elemDeclared, t);
                m.vba = scalarVba(static_cast<int>(leafSize), isFloatKind(leaf.kind), ptr, x64);
                m.size = m.align = leafSize;
            } else if (leaf.kind == CXType_Pointer) {
                m.vba = x64 ? "LongPtr" : "Long";
                m.size = m.align = t.ptrSize;
            } else if (leaf.kind == CXType_Record && !isUnion(leaf)) {
                std::string cn = recordCName(t, leaf);
                if (cn.empty() || !rules.requireType(cn)) {
                    bytes(name, ctype, offset, size, comment, m.cpath);
                    return true;
                }
                const TypeInfo& ti = rules.types[rules.vbTypeName(cn)];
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
            if (!rules.requireType(cn)) {
                bytes(name, ctype, offset, size,
                      comment.empty() ? "' " + name + ": " + ctype + " as bytes" : comment,
                      m.cpath);
                return true;
            }
            const TypeInfo& ti = rules.types[rules.vbTypeName(cn)];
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
            std::string comment = "' " + label + ": union of " + list + ", as " + shownOf(f);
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

namespace {

// Checks that the members, laid out as VBA lays out a Type (each on its
// natural boundary), land where C puts them; packed structs do not.
// A packed struct's integers that C puts off their natural boundary (the
// DWORD at offset 2 of BITMAPFILEHEADER), each as an array of the smaller
// integers that sit where C puts it, low first; false when a member that is
// no integer is off its boundary.
bool splitPacked(std::vector<Member>& members, long long maxAlign, bool x64) {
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

} // namespace

bool CTypeRules::requireType(const std::string& cname) {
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
            LayoutBuilder b{*this, t, t.index == 0, ti.members[t.index], "", structFirst};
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

} // namespace crules
