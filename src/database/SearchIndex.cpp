#include "database/SearchIndex.h"

#include "database/ListedItems.h"
#include "platform/core/Engine.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"
#include "platform/core/Trigrams.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr TrigramTable kTables[] = {kNameTrigrams, kStatementTrigrams};

// Undone unless released; nests inside a transaction already open.
class Savepoint {
public:
    explicit Savepoint(dao::Database& db) : db_(db) {
        db_.Execute(QStringLiteral("SAVEPOINT SearchIndex"));
    }
    ~Savepoint() {
        if (open_) {
            try {
                db_.Execute(QStringLiteral("ROLLBACK TO SearchIndex"));
                db_.Execute(QStringLiteral("RELEASE SearchIndex"));
            } catch (...) {
            }
        }
    }
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release() {
        db_.Execute(QStringLiteral("RELEASE SearchIndex"));
        open_ = false;
    }

private:
    dao::Database& db_;
    bool open_ = true;
};

QString name(const char* identifier) {
    return QLatin1String(identifier);
}

} // namespace

const std::vector<QString>& statementStopTrigrams() {
    static const std::vector<QString> trigrams = [] {
        const char* const phrases[] = {"declare function ",
                                       "declare sub ",
                                       "declare ptrsafe function ",
                                       "declare ptrsafe sub ",
                                       " lib \"",
                                       "\" alias \"",
                                       "\" (",
                                       " (byval ",
                                       ", byval ",
                                       " (byref ",
                                       ", byref ",
                                       " as long",
                                       " as string",
                                       " as integer",
                                       " as boolean",
                                       " as any",
                                       ") as ",
                                       "public const ",
                                       "private const ",
                                       "global const ",
                                       " = &h",
                                       "   "};
        std::vector<QString> all;
        for (const char* phrase : phrases) {
            const QString text = QLatin1String(phrase);
            for (qsizetype i = 0; i + 3 <= text.size(); ++i)
                all.push_back(text.mid(i, 3));
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return trigrams;
}

std::vector<QString> searchIndexStatements() {
    // Keyed by trigram first, so a search reads each trigram's rows in one
    // range; a removal finds a library's rows by the second index. The
    // postings stand after the count, which a search's plan reads alone.
    std::vector<QString> statements;
    for (const TrigramTable& t : kTables) {
        statements.push_back(
            QStringLiteral("CREATE TABLE %1 (Trigram INTEGER NOT NULL, LibID INTEGER NOT NULL, "
                           "FirstID INTEGER NOT NULL, Items INTEGER NOT NULL, Ids BLOB NOT NULL, "
                           "PRIMARY KEY (Trigram, LibID, FirstID)) WITHOUT ROWID")
                .arg(name(t.table)));
        statements.push_back(
            QStringLiteral("CREATE INDEX %1ByLibrary ON %1 (LibID)").arg(name(t.table)));
    }
    for (const QString& statement : listedItemsStatements())
        statements.push_back(statement);
    return statements;
}

bool hasSearchIndex(dao::Database& db) {
    // The tables as this program makes them: others would hold other
    // trigrams or other postings than the search reads.
    static const QStringList expected = [] {
        QStringList creates;
        for (const QString& statement : searchIndexStatements())
            creates << statement;
        return creates;
    }();
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('table', 'index') AND "
                       "tbl_name IN (?, ?, ?)"),
        {name(kNameTrigrams.table), name(kStatementTrigrams.table), name(kListedTable)});
    qsizetype found = 0;
    for (; !rs.EOF_(); rs.MoveNext())
        found += expected.contains(rs.Field(0).toString());
    return found == expected.size();
}

namespace {
using List = trigrams::PostingsBuilder::List;

dao::Statement prepareInsert(dao::Database& db, const TrigramTable& table) {
    return db.Prepare(
        QStringLiteral(
            "INSERT INTO %1 (Trigram, LibID, FirstID, Items, Ids) VALUES (?, ?, ?, ?, ?)")
            .arg(name(table.table)));
}

void writeList(dao::Statement& insert, const List& list, qint64 libId) {
    insert.Execute(
        {qint64(list.key), libId, list.firstId, list.count, QByteArray::fromStdString(list.ids)});
}

// The postings of the two halves of a library, the ids of the lower all
// below those of the upper, as rows in the order of their trigrams: a
// trigram in both is one row, the upper ids after the lower.
void writePostings(dao::Statement& insert, trigrams::PostingsBuilder& lower,
                   trigrams::PostingsBuilder& upper, qint64 libId) {
    std::vector<List> lows = lower.take();
    const std::vector<List> highs = upper.take();
    const auto write = [&](const List& list) {
        writeList(insert, list, libId);
    };
    auto low = lows.begin();
    auto high = highs.begin();
    while (low != lows.end() || high != highs.end()) {
        if (high == highs.end() || (low != lows.end() && low->key < high->key)) {
            write(*low++);
        } else if (low == lows.end() || high->key < low->key) {
            write(*high++);
        } else {
            trigrams::PostingsBuilder::join(*low, *high++);
            write(*low++);
        }
    }
}

// Rows read from the items at once, their texts copied out of the
// statement.
struct Batch {
    static constexpr size_t kRows = 32768;
    std::vector<qint64> ids;
    std::string texts[2];
    std::vector<size_t> ends[2]; // where each row's text ends in texts

    void add(qint64 id, const char* name, size_t nameBytes, const char* statement,
             size_t statementBytes) {
        ids.push_back(id);
        texts[0].append(name, nameBytes);
        ends[0].push_back(texts[0].size());
        texts[1].append(statement, statementBytes);
        ends[1].push_back(texts[1].size());
    }
    void clear() {
        ids.clear();
        for (int i = 0; i < 2; ++i) {
            texts[i].clear();
            ends[i].clear();
        }
    }
    const char* text(int column, size_t row, size_t& bytes) const {
        const size_t start = row == 0 ? 0 : ends[column][row - 1];
        bytes = ends[column][row] - start;
        return texts[column].data() + start;
    }
};

// Reads up to a batch of rows; false when there were none left.
bool readBatch(dao::Recordset& rs, Batch& batch) {
    batch.clear();
    for (; !rs.EOF_() && batch.ids.size() < Batch::kRows; rs.MoveNext()) {
        const QByteArrayView name = rs.utf8(1);
        const QByteArrayView statement = rs.utf8(2);
        batch.add(rs.Integer(0), name.data(), size_t(name.size()), statement.data(),
                  size_t(statement.size()));
    }
    return !batch.ids.empty();
}

// The postings of a range of a library's items: the trigrams of their
// names and of their statements.
struct Half {
    trigrams::KeyReader nameKeys;
    trigrams::KeyReader statementKeys{statementStopTrigrams()};
    trigrams::PostingsBuilder names;
    trigrams::PostingsBuilder statements;

    void gather(const Batch& batch) {
        for (size_t row = 0; row < batch.ids.size(); ++row) {
            size_t bytes = 0;
            const char* name = batch.text(0, row, bytes);
            names.add(nameKeys.keysOf(name, bytes), batch.ids[row]);
            const char* statement = batch.text(1, row, bytes);
            statements.add(statementKeys.keysOf(statement, bytes), batch.ids[row]);
        }
    }
};

// The postings of the library's items (indexLibrary adds the listed runs).
void indexTrigrams(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    unindexLibrary(db, libId);
    dao::Statement inserts[2];
    for (int i = 0; i < 2; ++i)
        inserts[i] = prepareInsert(db, kTables[i]);
    // Two threads gather the two halves of the ids, each its own; this one
    // reads both halves, a batch of each in turn, and is the only one that
    // touches the database. A trigram's ids of the lower half all come
    // before those of the upper.
    qint64 middle = 0;
    {
        dao::Recordset range = db.OpenRecordset(
            QStringLiteral("SELECT min(id), max(id) FROM APIStatements WHERE LibID = ?"), {libId});
        // A little more than half below: this thread also reads.
        middle = range.Integer(0) + (range.Integer(1) - range.Integer(0)) / 100 * 52 + 1;
    }
    const QString select = QStringLiteral(
        "SELECT id, DisplayName, Statement FROM APIStatements WHERE LibID = ? AND id %1 ? "
        "ORDER BY id");
    // In the order of the ids, which the postings need.
    dao::Recordset lowerRows = db.OpenRecordset(select.arg(QLatin1Char('<')), {libId, middle});
    dao::Recordset upperRows = db.OpenRecordset(select.arg(QStringLiteral(">=")), {libId, middle});
    Half lower, upper;
    Batch lowerBatches[2], upperBatch;
    bool lowerMore = readBatch(lowerRows, lowerBatches[0]);
    bool upperMore = true;
    for (int current = 0; lowerMore || upperMore; current ^= 1) {
        std::future<void> worker;
        if (lowerMore) {
            Batch& batch = lowerBatches[current];
            worker = std::async(std::launch::async, [&] { lower.gather(batch); });
        }
        try {
            if (upperMore && (upperMore = readBatch(upperRows, upperBatch)))
                upper.gather(upperBatch);
            // Into the buffer of the batch before.
            if (lowerMore)
                lowerMore = readBatch(lowerRows, lowerBatches[current ^ 1]);
        } catch (...) {
            if (worker.valid())
                worker.wait();
            throw;
        }
        if (worker.valid())
            worker.get();
        if (lower.names.bytes() + upper.names.bytes() > kPostingsInMemory)
            writePostings(inserts[0], lower.names, upper.names, libId);
        if (lower.statements.bytes() + upper.statements.bytes() > kPostingsInMemory)
            writePostings(inserts[1], lower.statements, upper.statements, libId);
    }
    lowerRows.Close();
    upperRows.Close();
    writePostings(inserts[0], lower.names, upper.names, libId);
    writePostings(inserts[1], lower.statements, upper.statements, libId);
    savepoint.release();
}

} // namespace

void indexLibrary(dao::Database& db, qint64 libId) {
    Savepoint savepoint(db);
    indexTrigrams(db, libId);
    listLibrary(db, libId);
    savepoint.release();
}

// The gathering thread and what it shares with the database's thread. The
// thread touches no Qt class: it reads batches of UTF-8 copied out by add.
struct LibraryIndexer::Gatherer {
    static constexpr size_t kRows = 4096;
    // Full batches waiting: add waits for room, and the copies stay few.
    static constexpr size_t kQueued = 4;

    explicit Gatherer(size_t postingsInMemory)
        : limit(postingsInMemory), filling(std::make_unique<Batch>()) {
        thread = std::thread([this] { run(); });
    }
    ~Gatherer() { stop(); }

    // The gathering thread's loop.
    void run() {
        try {
            for (;;) {
                std::unique_ptr<Batch> batch;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stopping || ending || !queued.empty(); });
                    if (stopping)
                        return;
                    if (queued.empty())
                        break;
                    batch = std::move(queued.front());
                    queued.pop_front();
                }
                changed.notify_all();
                half.gather(*batch);
                batch->clear();
                // Taken here, where it costs the database's thread nothing;
                // written there. While the lists taken before wait to be
                // written, the builders grow on.
                std::vector<List> taken[2];
                if (!flushReady.load()) {
                    if (half.names.bytes() > limit)
                        taken[0] = half.names.take();
                    if (half.statements.bytes() > limit)
                        taken[1] = half.statements.take();
                }
                std::lock_guard<std::mutex> lock(mutex);
                spare.push_back(std::move(batch));
                if (!taken[0].empty() || !taken[1].empty()) {
                    flushed[0] = std::move(taken[0]);
                    flushed[1] = std::move(taken[1]);
                    flushReady = true;
                }
            }
            rest[0] = half.names.take();
            rest[1] = half.statements.take();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            failed = true;
        }
        changed.notify_all();
    }

    // Hands the batch filled to the thread; false when it failed.
    bool hand() {
        std::unique_ptr<Batch> next;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return failed || queued.size() < kQueued; });
            if (failed)
                return false;
            queued.push_back(std::move(filling));
            if (!spare.empty()) {
                next = std::move(spare.back());
                spare.pop_back();
            }
        }
        changed.notify_all();
        filling = next ? std::move(next) : std::make_unique<Batch>();
        return true;
    }

    // Writes the lists the thread took past the limit.
    void writeFlushed(dao::Database& db, qint64 libId) {
        std::vector<List> lists[2];
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int i = 0; i < 2; ++i)
                lists[i].swap(flushed[i]);
            flushReady = false;
        }
        write(db, lists, libId);
    }

    static void write(dao::Database& db, const std::vector<List> (&lists)[2], qint64 libId) {
        for (int i = 0; i < 2; ++i) {
            if (lists[i].empty())
                continue;
            dao::Statement insert = prepareInsert(db, kTables[i]);
            for (const List& list : lists[i])
                writeList(insert, list, libId);
        }
    }

    // Gathers the last batch and waits for the thread; false when it failed.
    bool end() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!filling->ids.empty())
                queued.push_back(std::move(filling));
            ending = true;
        }
        changed.notify_all();
        thread.join();
        return !failed;
    }

    void stop() {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    const size_t limit;
    // The thread's own while it runs.
    Half half;
    std::vector<List> rest[2];

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Batch>> queued;
    std::vector<std::unique_ptr<Batch>> spare;
    bool ending = false, stopping = false, failed = false;
    std::vector<List> flushed[2];
    std::atomic<bool> flushReady{false};
    std::thread thread;

    // The database thread's own.
    std::unique_ptr<Batch> filling;
    qint64 lastId = 0;
    qint64 count = 0;
};

LibraryIndexer::LibraryIndexer(qint64 libId, size_t postingsInMemory)
    : libId_(libId), gatherer_(std::make_unique<Gatherer>(postingsInMemory)) {}

LibraryIndexer::~LibraryIndexer() = default;

void LibraryIndexer::add(dao::Database& db, qint64 id, const QString& name,
                         const QString& statement) {
    if (!gatherer_)
        return;
    Gatherer& g = *gatherer_;
    // The postings hold ascending ids: others are read back at the end.
    if (g.count > 0 && id <= g.lastId) {
        gatherer_.reset();
        return;
    }
    g.lastId = id;
    ++g.count;
    const QByteArray nameText = name.toUtf8();
    const QByteArray statementText = statement.toUtf8();
    g.filling->add(id, nameText.constData(), size_t(nameText.size()), statementText.constData(),
                   size_t(statementText.size()));
    if (g.filling->ids.size() >= Gatherer::kRows && !g.hand()) {
        gatherer_.reset();
        return;
    }
    if (g.flushReady.load())
        g.writeFlushed(db, libId_);
}

void LibraryIndexer::finish(dao::Database& db) {
    bool gathered = gatherer_ && gatherer_->end();
    if (gathered) {
        // Every item of the library added, and no other.
        gathered =
            sql::integerOf(db, QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                           {libId_}) == gatherer_->count;
    }
    if (!gathered) {
        gatherer_.reset();
        indexLibrary(db, libId_);
        return;
    }
    Savepoint savepoint(db);
    gatherer_->writeFlushed(db, libId_);
    Gatherer::write(db, gatherer_->rest, libId_);
    listLibrary(db, libId_);
    savepoint.release();
    gatherer_.reset();
}

void unindexLibrary(dao::Database& db, qint64 libId) {
    if (!hasSearchIndex(db))
        return;
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE LibID = ?").arg(name(t.table)), {libId});
    unlistLibrary(db, libId);
}

void rebuildSearchIndex(dao::Database& db, Progress& progress) {
    const QString status = QStringLiteral("Building the search index...");
    Savepoint savepoint(db);
    for (const TrigramTable& t : kTables)
        db.Execute(QStringLiteral("DELETE FROM %1").arg(name(t.table)));
    db.Execute(QStringLiteral("DELETE FROM %1").arg(name(kListedTable)));
    std::vector<qint64> libraries;
    {
        sql::Statement rows(
            db, QStringLiteral("SELECT DISTINCT LibID FROM APIStatements WHERE LibID NOT IN "
                               "(SELECT LibID FROM UnfinishedImports) ORDER BY LibID"));
        while (rows.step())
            libraries.push_back(rows.integer(0));
    }
    const qint64 total = qint64(libraries.size());
    qint64 done = 0;
    progress.report(done, total, status);
    for (qint64 libId : libraries) {
        indexLibrary(db, libId);
        progress.report(++done, total, status);
    }
    savepoint.release();
}

namespace {

quint64 mixed(quint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A key's ids are far below the key's own step of the odd multiplier: no
// two pairs of the index's ranges meet before the mix.
quint64 pairHash(quint64 key, qint64 id) {
    return mixed(key * 0x9E3779B97F4A7C15ull + quint64(id));
}

// The (trigram, id) pairs of a library's postings of one table, summed so
// that neither their order nor how they are split into rows counts.
struct PairSum {
    quint64 hash = 0;
    qint64 pairs = 0;
    void add(const PairSum& other) {
        hash += other.hash;
        pairs += other.pairs;
    }
    bool operator==(const PairSum& other) const {
        return hash == other.hash && pairs == other.pairs;
    }
};
// By table (0 names, 1 statements) and library.
using PairSums = std::map<std::pair<int, qint64>, PairSum>;

// The distinct keys of one text: a table of slots, marked anew for each.
class DistinctKeys {
public:
    template <typename Take> void each(const std::vector<quint64>& keys, Take take) {
        if (keys.size() * 2 > slots_.size()) {
            while (keys.size() * 2 > (size_t(1) << bits_))
                ++bits_;
            slots_.assign(size_t(1) << bits_, Slot{});
            mark_ = 0;
        }
        if (++mark_ == 0) {
            slots_.assign(slots_.size(), Slot{});
            mark_ = 1;
        }
        const size_t mask = slots_.size() - 1;
        for (const quint64 key : keys) {
            for (size_t at = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));;
                 at = (at + 1) & mask) {
                Slot& slot = slots_[at];
                if (slot.mark != mark_) {
                    slot = {key, mark_};
                    take(key);
                    break;
                }
                if (slot.key == key)
                    break;
            }
        }
    }

private:
    struct Slot {
        quint64 key = 0;
        quint32 mark = 0;
    };
    unsigned bits_ = 10;
    std::vector<Slot> slots_ = std::vector<Slot>(size_t(1) << 10);
    quint32 mark_ = 0;
};

// Bytes, eight at a time.
quint64 bytesHash(QByteArrayView bytes, quint64 seed) {
    quint64 h = mixed(seed ^ quint64(bytes.size()));
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        h = mixed(h ^ word);
    }
    quint64 rest = 0;
    if (i < bytes.size())
        std::memcpy(&rest, bytes.data() + i, size_t(bytes.size() - i));
    return mixed(h ^ rest);
}

// What the found list shows of an item, as one number.
quint64 listedHash(qint64 id, qint64 type, bool hasName, QByteArrayView name, bool hasDll,
                   QByteArrayView dll) {
    const quint64 head =
        mixed(quint64(id)) ^ mixed(quint64(type) << 2 | (hasName ? 2u : 0u) | (hasDll ? 1u : 0u));
    return bytesHash(dll, bytesHash(name, head));
}

} // namespace

bool searchIndexMatchesItems(dao::Database& db, const std::atomic<bool>& stop) {
    constexpr qint64 kRowsBetweenLooks = 4096;
    try {
        {
            // The postings of an unfinished library are a part of them.
            dao::Recordset unfinished =
                db.OpenRecordset(QStringLiteral("SELECT count(*) FROM UnfinishedImports"));
            if (unfinished.Integer(0) > 0)
                return false;
        }
        // By library: the pairs of each table's postings, and the items as
        // the listed runs show them.
        PairSums expected;
        std::map<qint64, PairSum> expectedItems;
        trigrams::KeyReader readers[2] = {trigrams::KeyReader{},
                                          trigrams::KeyReader{statementStopTrigrams()}};
        DistinctKeys distinct;
        qint64 rows = 0;
        dao::Recordset items = db.OpenRecordset(
            QStringLiteral("SELECT id, LibID, DisplayName, Statement, APITypeID, DLL, DisplayName "
                           "IS NOT NULL, DLL IS NOT NULL FROM APIStatements"));
        qint64 lastLib = 0;
        PairSum* sums[3] = {nullptr, nullptr, nullptr};
        for (; !items.EOF_(); items.MoveNext()) {
            if (++rows % kRowsBetweenLooks == 0 && stop.load())
                return false;
            const qint64 id = items.Integer(0);
            const qint64 lib = items.Integer(1);
            if (!sums[0] || lib != lastLib) {
                for (int t = 0; t < 2; ++t)
                    sums[t] = &expected[{t, lib}];
                sums[2] = &expectedItems[lib];
                lastLib = lib;
            }
            for (int t = 0; t < 2; ++t) {
                const QByteArrayView text = items.utf8(2 + t);
                PairSum sum;
                distinct.each(readers[t].keysOf(text.data(), size_t(text.size())),
                              [&](quint64 key) {
                                  sum.hash += pairHash(key, id);
                                  ++sum.pairs;
                              });
                sums[t]->add(sum);
            }
            const QByteArrayView name = items.utf8(2);
            const QByteArrayView dll = items.utf8(5);
            sums[2]->add({listedHash(id, items.Integer(4), items.Integer(6) != 0, name,
                                     items.Integer(7) != 0, dll),
                          1});
        }
        items.Close();
        // A library whose texts hold no trigram has no rows.
        for (auto it = expected.begin(); it != expected.end();)
            it = it->second.pairs == 0 ? expected.erase(it) : std::next(it);

        PairSums found;
        std::vector<qint64> ids;
        for (int t = 0; t < 2; ++t) {
            dao::Recordset rs = db.OpenRecordset(
                QStringLiteral("SELECT Trigram, LibID, FirstID, Items, Ids FROM %1")
                    .arg(name(kTables[t].table)));
            for (; !rs.EOF_(); rs.MoveNext()) {
                if (++rows % kRowsBetweenLooks == 0 && stop.load())
                    return false;
                const quint64 key = quint64(rs.Integer(0));
                const QByteArrayView postings = rs.bytes(4);
                ids.clear();
                trigrams::decode(postings.data(), size_t(postings.size()), ids);
                if (ids.empty() || qint64(ids.size()) != rs.Integer(3) ||
                    ids.front() != rs.Integer(2))
                    return false;
                PairSum sum;
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (i > 0 && ids[i] <= ids[i - 1])
                        return false;
                    sum.hash += pairHash(key, ids[i]);
                }
                sum.pairs = qint64(ids.size());
                found[{t, rs.Integer(1)}].add(sum);
            }
        }
        if (found != expected)
            return false;

        // Each run whole, its ids ascending from its first to its last, the
        // runs of a library in the order of their ids.
        std::map<qint64, PairSum> foundItems;
        std::map<qint64, qint64> lastOf;
        dao::Recordset runs = db.OpenRecordset(
            QStringLiteral("SELECT FirstID, LastID, LibID, Listed FROM %1 ORDER BY FirstID")
                .arg(QLatin1String(kListedTable)));
        for (; !runs.EOF_(); runs.MoveNext()) {
            if (++rows % 256 == 0 && stop.load())
                return false;
            const qint64 first = runs.Integer(0), last = runs.Integer(1), lib = runs.Integer(2);
            const auto before = lastOf.find(lib);
            if (before != lastOf.end() && first <= before->second)
                return false;
            lastOf[lib] = last;
            ListedRun run(first, runs.bytes(3));
            PairSum& sum = foundItems[lib];
            ListedItem item;
            qint64 id = 0, previous = 0;
            size_t place = 0;
            for (; run.nextId(id); ++place) {
                if ((place == 0 && id != first) || (place > 0 && id <= previous) ||
                    !run.item(place, item) || item.dll >= int(run.dlls().size()))
                    return false;
                const QByteArrayView dll =
                    item.dll >= 0 ? run.dlls()[size_t(item.dll)] : QByteArrayView();
                sum.add(
                    {listedHash(id, item.apiTypeId, item.hasName, item.name, item.dll >= 0, dll),
                     1});
                previous = id;
            }
            if (place == 0 || previous != last)
                return false;
        }
        return foundItems == expectedItems;
    } catch (...) {
        // Whatever could not be read is no match.
        return false;
    }
}
