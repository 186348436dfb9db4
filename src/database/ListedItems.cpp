/*
 * Packs a library's items into compact runs and decodes them again. When a library is listed, its
 * rows are read in id order into a RunWriter, which is stored as one table row whenever it is full
 * and once more at the end. ListedRun parses the head of such a row on construction, then finds
 * single items through the table of ends. It copies nothing, so the bytes given to it must outlive
 * it and every view it hands out. Writer and reader share one layout and must change together.
 */
#include "database/ListedItems.h"

#include "platform/core/Sql.h"

#include <QHash>

namespace {

// Seven bits a byte, lowest first; a set high bit says another byte follows. 300 becomes 0xAC
// 0x02.
void putVarint(std::string& out, quint64 v) {
    while (v >= 0x80) {
        out.push_back(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

// False when the bytes run out or ten of them bring no end; at has moved by then and v holds only
// a part.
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

// A run being gathered: its ids, its items' bytes and where each ends, and
// its DLLs, which come first when it is written.
struct RunWriter {
    qint64 firstId = 0, lastId = 0;
    int items = 0;
    std::string ids, ends, entries;
    std::vector<QByteArray> dlls;
    QHash<QByteArray, int> dllIndex;

    // Where an item ends is two bytes: the items of a run stay within them.
    bool hasRoomFor(QByteArrayView name) const {
        // The 30 covers the three numbers before a name, ten bytes each at most.
        return items < kListedRun && entries.size() + size_t(name.size()) + 30 <= 0xFFFF;
    }
    void add(qint64 id, int type, QByteArrayView name, bool hasName, const QByteArray& dll,
             bool hasDll) {
        // The first difference is thus 0, as the reader starts from FirstID: ids 100, 103, 110 are
        // stored as 0, 3, 7. Ids must come in ascending order.
        if (items == 0)
            firstId = lastId = id;
        putVarint(ids, quint64(id - lastId));
        lastId = id;
        putVarint(entries, quint64(type));
        int index = -1;
        if (hasDll) {
            auto it = dllIndex.constFind(dll);
            if (it == dllIndex.constEnd()) {
                // Its own copy: the text is the row's.
                const QByteArray owned(dll.constData(), dll.size());
                it = dllIndex.insert(owned, int(dlls.size()));
                dlls.push_back(owned);
            }
            index = *it;
        }
        // Shifted by one so that 0 means no DLL: the index -1 wraps round to 0.
        putVarint(entries, quint64(index) + 1);
        // Keeps a NULL name apart from an empty one.
        putVarint(entries, hasName ? 1 : 0);
        entries.append(name.data(), size_t(name.size()));
        // Counted from the start of entries, so it stays right whatever is written before them.
        const auto end = quint16(entries.size());
        ends.push_back(char(end & 0xFF));
        ends.push_back(char(end >> 8));
        ++items;
    }
    QByteArray bytes() const {
        std::string out;
        putVarint(out, quint64(items));
        putVarint(out, dlls.size());
        for (const QByteArray& dll : dlls) {
            putVarint(out, quint64(dll.size()));
            out.append(dll.constData(), size_t(dll.size()));
        }
        out += ids;
        out += ends;
        out += entries;
        return QByteArray::fromStdString(out);
    }
    // The ids may stay, since add sets them anew for the first item. The DLL index must go with
    // its list, because its numbers hold for one run only.
    void clear() {
        items = 0;
        ids.clear();
        ends.clear();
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
    // FirstID is the primary key, so an old run starting at the same id would make the insert
    // fail.
    unlistLibrary(db, libId);
    sql::Statement insert(
        db,
        QStringLiteral("INSERT INTO %1 (FirstID, LastID, LibID, Listed) VALUES (?, ?, ?, ?)")
            .arg(table()),
        sql::Reuse::Often);
    insert.bind(3, libId);
    RunWriter run;
    const auto write = [&] {
        if (run.items == 0)
            return;
        insert.bind(1, run.firstId).bind(2, run.lastId).bind(4, run.bytes()).execute();
        run.clear();
    };
    sql::Statement rs(
        db,
        // The span of the library's ids read in the table's order: a
        // library's items are stored together, and fetching each through the
        // index of libraries costs a seek a row (the plus sign keeps SQLite
        // off it).
        QStringLiteral("SELECT id, APITypeID, DisplayName, DisplayName IS NOT NULL, DLL, DLL IS "
                       "NOT NULL FROM APIStatements WHERE id BETWEEN (SELECT min(id) FROM "
                       "APIStatements WHERE LibID = ?1) AND (SELECT max(id) FROM APIStatements "
                       "WHERE LibID = ?1) AND +LibID = ?1 ORDER BY id"));
    rs.bind(1, libId);
    while (rs.step()) {
        const QByteArrayView name = rs.utf8(2);
        const QByteArrayView dllText = rs.utf8(4);
        // Written before the item is added: the 513th item opens a second run.
        if (run.items > 0 && !run.hasRoomFor(name))
            write();
        // The DLL text is only borrowed from the current row; add copies what it keeps before the
        // next step.
        run.add(rs.integer(0), int(rs.integer(1)), name, rs.integer(3) != 0,
                QByteArray::fromRawData(dllText.data(), dllText.size()), rs.integer(5) != 0);
    }
    write();
}

// The counts are set last, so a return before that leaves a run that yields no ids and no items.
ListedRun::ListedRun(qint64 firstId, QByteArrayView bytes)
    : end_(bytes.data() + bytes.size()), id_(firstId) {
    const char* at = bytes.data();
    quint64 count = 0, dlls = 0;
    if (!getVarint(at, end_, count) || !getVarint(at, end_, dlls))
        return;
    for (quint64 i = 0; i < dlls; ++i) {
        quint64 size = 0;
        if (!getVarint(at, end_, size) || size > quint64(end_ - at))
            return;
        dlls_.emplace_back(at, qsizetype(size));
        at += size;
    }
    // The ids' varints end where the two bytes of each item's end begin.
    ids_ = at;
    // Walks the differences only to find where they end; nextId decodes them later.
    for (quint64 i = 0; i < count; ++i) {
        quint64 delta = 0;
        if (!varint(at, delta))
            return;
    }
    // Each id took at least one byte, so count is bounded by the data here and doubling it cannot
    // overflow.
    if (quint64(end_ - at) < 2 * count)
        return;
    ends_ = at;
    items_ = at + 2 * count;
    count_ = left_ = size_t(count);
}

bool ListedRun::longVarint(const char*& at, quint64& v) const {
    return getVarint(at, end_, v);
}

bool ListedRun::item(size_t place, ListedItem& item) const {
    if (place >= count_)
        return false;
    const auto endOf = [this](size_t i) {
        return size_t(quint8(ends_[2 * i])) | size_t(quint8(ends_[2 * i + 1])) << 8;
    };
    // An item starts where the one before it ends: with ends 10 and 25, place 1 covers bytes 10 to
    // 24.
    const size_t from = place == 0 ? 0 : endOf(place - 1), to = endOf(place);
    if (from > to || to > size_t(end_ - items_))
        return false;
    const char* at = items_ + from;
    const char* const last = items_ + to;
    quint64 type = 0, dll = 0, named = 0;
    // The numbers are bounded by the end of the run, not of the item, hence the check against
    // last. dll may equal the size of the list, as it counts from one.
    if (!varint(at, type) || !varint(at, dll) || !varint(at, named) || at > last ||
        dll > dlls_.size())
        return false;
    item.apiTypeId = int(type);
    item.dll = int(dll) - 1;
    item.hasName = named != 0;
    item.name = QByteArrayView(at, last - at);
    return true;
}
