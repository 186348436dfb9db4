/*
 * Parses the tab-separated reference text into lists of procedures and structures and answers
 * lookups by DLL and entry point or by type name. The hash tables hold indexes into those lists,
 * and parse fills them so that lookups need no further preparation. Rows that refer to a
 * procedure's arguments must follow that procedure's own row, while C names and handed-on entry
 * points are collected and resolved after the last row. Lookups return pointers into the
 * reference's own lists, so they are valid only while that reference lives unchanged.
 */
#include "convert/WinApiReference.h"

#include "database/DllNames.h"
#include "platform/core/AppError.h"

#include <QFile>
#include <QList>
#include <algorithm>

namespace {
// Building and looking up both go through this key, so they agree on letter case. Entry points
// that differ in case alone share a key, and find tells them apart.
QString entryKey(const QString& dll, const QString& entry) {
    return WinApiReference::dllKey(dll) + QLatin1Char('|') + entry.toLower();
}

// Since this does not return, the code after a failed check may use the fields and iterators that
// were checked.
[[noreturn]] void malformed(int lineNumber, const char* why) {
    throw AppError(ErrNo::General,
                   QStringLiteral("The Windows API reference is damaged at line %1: %2.")
                       .arg(lineNumber)
                       .arg(QLatin1String(why)));
}

// Puts value at position (from 0) of list, growing it as needed.
template <typename T> void place(std::vector<T>& list, int position, T value) {
    // Rows may come in any order: position 2 put into an empty list makes three elements, with 0
    // and 1 left at their defaults until their own rows arrive. A repeated position overwrites the
    // earlier value.
    if (position >= int(list.size()))
        list.resize(size_t(position) + 1);
    list[size_t(position)] = std::move(value);
}
} // namespace

QString WinApiReference::dllKey(const QString& dll) {
    return dllNameKey(dll);
}

const WinApiReference& WinApiReference::builtIn() {
    // A function's static is initialized once, even when threads race for it. If the resource does
    // not open, the reference stays empty and lookups give null. If parse throws, nothing is kept
    // and the next call tries again.
    static const WinApiReference reference = [] {
        QFile file(QStringLiteral(":/winapi/reference.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return WinApiReference();
        return parse(file.readAll());
    }();
    return reference;
}

WinApiReference WinApiReference::parse(const QByteArray& text) {
    WinApiReference reference;
    QHash<QString, int> functionByKey;
    int lineNumber = 0;
    // Types and names repeat thousands of times: each distinct text is made once.
    QHash<QByteArrayView, QString> texts;
    // The keys are views into the bytes of text, which must stay unchanged while the map is in
    // use; the QStrings handed out share their data.
    const auto textOf = [&texts](QByteArrayView bytes) {
        auto found = texts.constFind(bytes);
        if (found == texts.constEnd())
            found = texts.insert(bytes, QString::fromUtf8(bytes));
        return *found;
    };
    std::vector<QString> field;
    QHash<QString, QString> cNames; // Type, lower case -> its C name
    struct HandedOn {
        QString dll, entry, key;
    };
    std::vector<HandedOn> handedOn;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + start, end - start);
        start = end + 1;
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        field.clear();
        // Empty fields are kept, so two tabs in a row yield an empty one between them and the
        // field counts below hold. There is at least one field, which makes field[0] valid.
        for (qsizetype from = 0;;) {
            const qsizetype tab = line.indexOf('\t', from);
            field.push_back(textOf(line.sliced(from, (tab < 0 ? line.size() : tab) - from)));
            if (tab < 0)
                break;
            from = tab + 1;
        }
        const QString& kind = field[0];
        if (kind == QLatin1String("D")) {
            if (field.size() != 7)
                malformed(lineNumber, "a procedure needs 7 fields");
            RefFunction function;
            function.key = field[1];
            function.dll = dllKey(field[2]);
            function.name = field[3];
            function.entry64 = field[4];
            function.entry32 = field[5];
            bool number = false;
            // An empty stack size means none and becomes -1; other text must be a number.
            function.bytes32 = field[6].isEmpty() ? -1 : field[6].toInt(&number);
            if (!field[6].isEmpty() && !number)
                malformed(lineNumber, "the stack size is no number");
            // An index is stored rather than a pointer, because the list may move its elements as
            // it grows.
            functionByKey.insert(function.key, int(reference.functions_.size()));
            reference.functions_.push_back(std::move(function));
        } else if (kind == QLatin1String("A")) {
            if (field.size() != 9 && field.size() != 10)
                malformed(lineNumber, "an argument needs 9 or 10 fields");
            const auto found = functionByKey.constFind(field[1]);
            bool number = false;
            const int position = field[3].toInt(&number);
            if (found == functionByKey.constEnd() || !number || position < 0)
                malformed(lineNumber, "an argument of no known procedure");
            RefFunction& function = reference.functions_[size_t(*found)];
            const QString& target = field[2];
            RefArgument argument{field[4],
                                 field[5],
                                 field[6] == QLatin1String("ByRef"),
                                 {},
                                 field.size() > 9 ? field[9] : QString()};
            // "*" fills both lists from one row, taking the VBA type from field 7 for 32 bits and
            // field 8 for 64. A row marked "32" or "64" fills one list alone and marks the
            // procedure as differing between the targets.
            if (target != QLatin1String("64")) {
                argument.vba = field[7];
                place(function.win32, position, argument);
            }
            if (target != QLatin1String("32")) {
                argument.vba = field[8];
                place(function.win64, position, argument);
            }
            if (target != QLatin1String("*"))
                function.shapeDiffers = true;
        } else if (kind == QLatin1String("S")) {
            if (field.size() != 9 && field.size() != 10)
                malformed(lineNumber, "a member needs 9 or 10 fields");
            bool number = false;
            // Members count from 1 and have no return slot, so member 1 is stored at index 0.
            const int position = field[3].toInt(&number);
            if (!number || position < 1)
                malformed(lineNumber, "a member without its position");
            const QString key = field[1].toLower();
            auto found = reference.typeByName_.constFind(key);
            // A structure has no row of its own: its first member row creates it and sets the
            // spelling of its name.
            if (found == reference.typeByName_.constEnd()) {
                found = reference.typeByName_.insert(key, int(reference.types_.size()));
                reference.types_.push_back(RefType{field[1], {}, {}, {}, false});
            }
            RefType& type = reference.types_[size_t(*found)];
            const QString& target = field[2];
            RefMember member{
                field[4], field[5], field[6], {}, field.size() > 9 ? field[9] : QString()};
            if (target != QLatin1String("64")) {
                member.vba = field[7];
                place(type.win32, position - 1, member);
            }
            if (target != QLatin1String("32")) {
                member.vba = field[8];
                place(type.win64, position - 1, member);
            }
            if (target != QLatin1String("*"))
                type.layoutDiffers = true;
        } else if (kind == QLatin1String("T")) {
            if (field.size() != 3)
                malformed(lineNumber, "a Type's C name needs 3 fields");
            cNames.insert(field[1].toLower(), field[2]);
        } else if (kind == QLatin1String("X")) {
            if (field.size() != 4)
                malformed(lineNumber, "an entry point handed on needs 4 fields");
            handedOn.push_back({field[1], field[2], field[3]});
        } else {
            malformed(lineNumber, "a row of no known kind");
        }
    }
    // Done at the end, so a C name's row may stand before or after the member rows; a type without
    // one gets an empty C name.
    for (RefType& type : reference.types_)
        type.cName = cNames.value(type.name.toLower());
    for (const auto& [dll, entry, key] : handedOn) {
        const auto found = functionByKey.constFind(key);
        if (found == functionByKey.constEnd())
            throw AppError(ErrNo::General,
                           QStringLiteral("The Windows API reference is damaged: %1 hands on %2, "
                                          "which it does not declare.")
                               .arg(dll, key));
        reference.handedOn_[entryKey(dll, entry)].push_back(*found);
        std::vector<int>& ofDll = reference.handedOnByDll_[dllKey(dll)];
        // A DLL can hand on one procedure under several entry points. Each gets its own key above,
        // but the procedure is listed once for the DLL.
        if (std::find(ofDll.begin(), ofDll.end(), *found) == ofDll.end())
            ofDll.push_back(*found);
    }
    for (int i = 0; i < int(reference.functions_.size()); ++i) {
        const RefFunction& function = reference.functions_[size_t(i)];
        // With neither a return nor an argument on either target there is no declaration to offer
        // under the DLL's own entry points.
        if (function.win32.empty() && function.win64.empty())
            continue;
        // One procedure is found under several names: with entry64 GetWindowLongPtrA and entry32
        // GetWindowLongA, both keys list the same index.
        QStringList entries{function.key, function.entry64};
        if (!function.entry32.isEmpty())
            entries << function.entry32;
        entries.removeDuplicates();
        for (const QString& entry : entries)
            reference.byEntry_[entryKey(function.dll, entry)].push_back(i);
    }
    return reference;
}

const RefFunction* WinApiReference::find(const QString& dll, const QString& entryPoint,
                                         bool writtenFor64) const {
    // The DLL's own entry points, else those it hands on from another.
    const QString key = entryKey(dll, entryPoint);
    auto found = byEntry_.constFind(key);
    if (found == byEntry_.constEnd()) {
        found = handedOn_.constFind(key);
        if (found == handedOn_.constEnd())
            return nullptr;
    }
    const RefFunction* named = nullptr;  // exported under this name on 64 bits
    const RefFunction* mapped = nullptr; // reached on 32 bits through another name
    // For GetWindowLongA, a procedure of that very name becomes named, and GetWindowLongPtrA,
    // which has it as its 32-bit entry point, becomes mapped. 64-bit code then gets named and
    // 32-bit code mapped, each falling back on the other. The first match is kept, except that an
    // exact spelling replaces a named one that matched by ignoring case.
    for (int index : *found) {
        const RefFunction& function = functions_[size_t(index)];
        const bool is64Name = function.entry64.compare(entryPoint, Qt::CaseInsensitive) == 0 ||
                              function.key.compare(entryPoint, Qt::CaseInsensitive) == 0;
        // Entry points that differ in letter case alone are two functions.
        const bool exact = function.entry64 == entryPoint || function.key == entryPoint;
        if (is64Name &&
            (!named || (exact && named->entry64 != entryPoint && named->key != entryPoint)))
            named = &function;
        else if (!is64Name && !mapped)
            mapped = &function;
    }
    if (writtenFor64)
        return named ? named : mapped;
    return mapped ? mapped : named;
}

const RefFunction* WinApiReference::function(const QString& dll, const QString& entryPoint,
                                             bool writtenFor64) const {
    if (const RefFunction* found = find(dll, entryPoint, writtenFor64))
        return found;
    // Tried after the plain name failed both among the DLL's own entry points and those handed on,
    // so MessageBox finds MessageBoxA but an exact name wins.
    return find(dll, entryPoint + QLatin1Char('A'), writtenFor64);
}

std::vector<const RefFunction*> WinApiReference::handedOnBy(const QString& dll) const {
    std::vector<const RefFunction*> functions;
    // An unknown DLL yields an empty list. The procedures come in the order their handed-on rows
    // were read.
    for (int index : handedOnByDll_.value(dllKey(dll)))
        functions.push_back(&functions_[size_t(index)]);
    return functions;
}

const RefType* WinApiReference::type(const QString& name) const {
    // Names are stored in lower case, so letter case does not matter here; no A form is tried.
    const auto found = typeByName_.constFind(name.toLower());
    return found == typeByName_.constEnd() ? nullptr : &types_[size_t(*found)];
}
