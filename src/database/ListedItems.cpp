#include "database/ListedItems.h"

#include "platform/Engine.h"

#include <QHash>

namespace {

void putVarint(std::string& out, quint64 v) {
    while (v >= 0x80) {
        out.push_back(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

bool getVarint(const char*& at, const char* end, quint64& v) {
    v = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const auto byte = quint8(*at++);
        v |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

QString table() {
    return QLatin1String(kListedTable);
}

// A run being gathered: its items' bytes, and its DLLs apart, which come
// first when it is written.
struct RunWriter {
    qint64 firstId = 0, lastId = 0;
    int items = 0;
    std::string entries;
    std::vector<QByteArray> dlls;
    QHash<QByteArray, int> dllIndex;

    void add(qint64 id, int type, QByteArrayView name, bool hasName, const QVariant& dll) {
        if (items == 0)
            firstId = lastId = id;
        putVarint(entries, quint64(id - lastId));
        lastId = id;
        putVarint(entries, quint64(type));
        int index = -1;
        if (!dll.isNull()) {
            const QByteArray text = dll.toString().toUtf8();
            auto it = dllIndex.constFind(text);
            if (it == dllIndex.constEnd()) {
                it = dllIndex.insert(text, int(dlls.size()));
                dlls.push_back(text);
            }
            index = *it;
        }
        putVarint(entries, quint64(index + 1));
        putVarint(entries, hasName ? quint64(name.size()) + 1 : 0);
        entries.append(name.data(), size_t(name.size()));
        ++items;
    }
    QByteArray bytes() const {
        std::string out;
        putVarint(out, dlls.size());
        for (const QByteArray& dll : dlls) {
            putVarint(out, quint64(dll.size()));
            out.append(dll.constData(), size_t(dll.size()));
        }
        out += entries;
        return QByteArray::fromStdString(out);
    }
    void clear() {
        items = 0;
        entries.clear();
        dlls.clear();
        dllIndex.clear();
    }
};

} // namespace

std::vector<QString> listedItemsStatements() {
    return {QStringLiteral("CREATE TABLE %1 (FirstID INTEGER PRIMARY KEY, LastID INTEGER NOT "
                           "NULL, LibID INTEGER NOT NULL, Listed BLOB NOT NULL)")
                .arg(table()),
            QStringLiteral("CREATE INDEX %1ByLibrary ON %1 (LibID)").arg(table())};
}

void unlistLibrary(dao::Database& db, qint64 libId) {
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE LibID = ?").arg(table()), {libId});
}

void listLibrary(dao::Database& db, qint64 libId) {
    unlistLibrary(db, libId);
    dao::Statement insert = db.Prepare(
        QStringLiteral("INSERT INTO %1 (FirstID, LastID, LibID, Listed) VALUES (?, ?, ?, ?)")
            .arg(table()));
    RunWriter run;
    const auto write = [&] {
        if (run.items == 0)
            return;
        insert.Execute({run.firstId, run.lastId, libId, run.bytes()});
        run.clear();
    };
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT id, APITypeID, DisplayName, DisplayName IS NOT NULL, DLL FROM "
                       "APIStatements WHERE LibID = ? ORDER BY id"),
        dao::dbOpenSnapshot, dao::dbForwardOnly, {libId});
    for (; !rs.EOF_(); rs.MoveNext()) {
        run.add(rs.Integer(0), int(rs.Integer(1)), rs.utf8(2), rs.Integer(3) != 0, rs.Field(4));
        if (run.items == kListedRun)
            write();
    }
    rs.Close();
    write();
}

ListedRun::ListedRun(qint64 firstId, QByteArrayView bytes)
    : at_(bytes.data()), end_(bytes.data() + bytes.size()), id_(firstId) {
    quint64 count = 0;
    if (!getVarint(at_, end_, count))
        return;
    for (quint64 i = 0; i < count; ++i) {
        quint64 size = 0;
        if (!getVarint(at_, end_, size) || size > quint64(end_ - at_)) {
            at_ = end_;
            return;
        }
        dlls_.emplace_back(at_, qsizetype(size));
        at_ += size;
    }
}

bool ListedRun::next(ListedItem& item) {
    quint64 delta = 0, type = 0, dll = 0, name = 0;
    if (!getVarint(at_, end_, delta) || !getVarint(at_, end_, type) || !getVarint(at_, end_, dll) ||
        !getVarint(at_, end_, name))
        return false;
    const quint64 bytes = name == 0 ? 0 : name - 1;
    if (bytes > quint64(end_ - at_) || dll > dlls_.size()) {
        at_ = end_;
        return false;
    }
    id_ += qint64(delta);
    item.id = id_;
    item.apiTypeId = int(type);
    item.hasName = name != 0;
    item.name = QByteArrayView(at_, qsizetype(bytes));
    item.dll = int(dll) - 1;
    at_ += bytes;
    return true;
}
