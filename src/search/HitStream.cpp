#include "search/HitStream.h"

#include "platform/core/Engine.h"
#include "platform/core/Sql.h"
#include "search/ItemDetails.h"
#include "search/NameOrder.h"
#include "search/Search.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string_view view(QByteArrayView bytes) {
    return {bytes.data(), size_t(bytes.size())};
}

// Texts that many hits share (a library's name, a DLL's), kept once.
class SharedTexts {
public:
    int indexOf(QByteArrayView text) {
        // Neighbouring rows mostly share theirs.
        if (last_ >= 0 && text == QByteArrayView(texts_[size_t(last_)]))
            return last_;
        const QByteArray key = QByteArray::fromRawData(text.data(), text.size());
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) {
            texts_.emplace_back(text.data(), size_t(text.size()));
            it = index_.insert(QByteArray(text.data(), text.size()), int(texts_.size()) - 1);
        }
        last_ = *it;
        return last_;
    }
    std::string_view operator[](int index) const { return texts_[size_t(index)]; }

private:
    QHash<QByteArray, int> index_;
    std::vector<std::string> texts_;
    int last_ = -1;
};

// The rows of a query read in the table's order, kept compactly until all
// are in and then handed on in the names' order.
class SortedHits {
public:
    void add(const sql::Statement& row, bool withLine) {
        const QByteArrayView name = row.utf8(1), statement = row.utf8(2);
        Entry e;
        NameOrder::heads(name.data(), size_t(name.size()), e.head);
        e.id = row.integer(0);
        e.from = bytes_.size();
        e.nameSize = size_t(name.size());
        e.statementSize = size_t(statement.size());
        e.library = libraries_.indexOf(row.utf8(4));
        e.dll = dlls_.indexOf(row.utf8(5));
        e.apiTypeId = row.integer(6);
        e.line = withLine ? row.integer(7) : 0;
        bytes_.append(name.data(), e.nameSize);
        bytes_.append(statement.data(), e.statementSize);
        entries_.push_back(e);
    }

    // Sorts the entries, as handOn would, and keeps the first limit of them.
    void sort(std::optional<qint64> limit = std::nullopt) {
        const size_t count = limit ? std::min(entries_.size(), size_t(*limit)) : entries_.size();
        if (count < entries_.size()) {
            std::partial_sort(entries_.begin(), entries_.begin() + qsizetype(count), entries_.end(),
                              less());
            entries_.resize(count);
        } else {
            std::sort(entries_.begin(), entries_.end(), less());
        }
    }

    qint64 handOn(std::optional<qint64> limit,
                  const std::function<void(const StreamedHit&)>& sink) {
        const size_t count = limit ? std::min(entries_.size(), size_t(*limit)) : entries_.size();
        sort(limit);
        StreamedHit hit;
        for (size_t i = 0; i < count; ++i) {
            fill(hit, entries_[i]);
            sink(hit);
        }
        return qint64(count);
    }

    // Hands on the sorted hits of both, at most limit of them, in the order
    // of one sort of them all.
    static qint64 handOnMerged(const SortedHits& a, const SortedHits& b,
                               std::optional<qint64> limit,
                               const std::function<void(const StreamedHit&)>& sink) {
        const size_t all = a.entries_.size() + b.entries_.size();
        const size_t count = limit ? std::min(all, size_t(*limit)) : all;
        size_t i = 0, j = 0;
        StreamedHit hit;
        for (size_t n = 0; n < count; ++n) {
            const bool fromB = i == a.entries_.size() ||
                               (j < b.entries_.size() && before(b.entries_[j], b.bytes_.data(),
                                                                a.entries_[i], a.bytes_.data()));
            if (fromB)
                b.fill(hit, b.entries_[j++]);
            else
                a.fill(hit, a.entries_[i++]);
            sink(hit);
        }
        return qint64(count);
    }

private:
    struct Entry {
        quint64 head[2];
        qint64 id;
        size_t from; // the name, then the statement, in bytes_
        size_t nameSize, statementSize;
        int library, dll;
        qint64 apiTypeId, line;
    };
    static bool before(const Entry& a, const char* aBase, const Entry& b, const char* bBase) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        return NameOrder::tailLess(aBase + a.from, a.nameSize, a.id, bBase + b.from, b.nameSize,
                                   b.id);
    }
    struct Less {
        const char* base;
        bool operator()(const Entry& a, const Entry& b) const { return before(a, base, b, base); }
    };
    void fill(StreamedHit& hit, const Entry& e) const {
        const char* base = bytes_.data();
        hit.id = e.id;
        hit.name = std::string_view(base + e.from, e.nameSize);
        hit.statement = std::string_view(base + e.from + e.nameSize, e.statementSize);
        hit.library = libraries_[e.library];
        hit.dll = dlls_[e.dll];
        hit.apiType = apiTypeOf(e.apiTypeId);
        hit.line = e.line;
    }
    Less less() const { return {bytes_.data()}; }
    std::string bytes_;
    std::vector<Entry> entries_;
    SharedTexts libraries_, dlls_;
};

std::atomic<qint64> twoThreadRows{50000};

// The sorted hits of the rows before (or from) the id, at most limit of them.
void readPart(dao::Database& database, const SearchPlan& plan, bool withLine, qint64 splitAt,
              bool first, std::optional<qint64> limit, SortedHits& into) {
    SearchQuery query =
        buildSearchQuery(plan, withLine ? HitText::FullAndLine : HitText::Full, HitOrder::AsRead);
    query.sql += first ? QStringLiteral(" AND APIStatements.id < ?")
                       : QStringLiteral(" AND APIStatements.id >= ?");
    query.params.push_back(splitAt);
    sql::Statement rows = runSearchQuery(database, query);
    while (rows.step())
        into.add(rows, withLine);
    // The first limit of all are among the first limit of either half.
    into.sort(limit);
}

// A read of every row that no index narrows, in two halves of the table
// read, matched and sorted on two connections at once, then merged. None
// when the file is not worth it.
std::optional<qint64> streamInTwo(dao::Database& database, const SearchPlan& plan, bool withLine,
                                  std::optional<qint64> limit,
                                  const std::function<void(const StreamedHit&)>& sink) {
    const QString path = database.Name();
    if (!plan.prefilter.trigramQuery.isEmpty() || path.isEmpty() ||
        path == QLatin1String(":memory:"))
        return std::nullopt;
    // Each in a query of its own, a step of the primary key.
    sql::Statement span(database, QStringLiteral("SELECT (SELECT min(id) FROM APIStatements), "
                                                 "(SELECT max(id) FROM APIStatements)"));
    if (!span.step() || span.isNull(0))
        return std::nullopt;
    const qint64 low = span.integer(0), high = span.integer(1);
    if (high - low + 1 < twoThreadRows.load() || high <= low)
        return std::nullopt;
    const qint64 splitAt = low + (high - low + 1) / 2;

    dao::Workspace workspace;
    dao::Database second = workspace.OpenDatabase(path, true);
    SortedHits later;
    std::exception_ptr failure;
    std::thread reader([&] {
        try {
            readPart(second, plan, withLine, splitAt, false, limit, later);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // However this ends, the second thread is waited for, stopped first
    // when this one fails.
    struct Join {
        std::thread& thread;
        dao::Database& database;
        void wait(bool stop) {
            if (!thread.joinable())
                return;
            if (stop)
                database.interrupt();
            thread.join();
        }
        ~Join() { wait(true); }
    } join{reader, second};

    SortedHits first;
    readPart(database, plan, withLine, splitAt, true, limit, first);
    join.wait(false);
    if (failure)
        std::rethrow_exception(failure);
    return SortedHits::handOnMerged(first, later, limit, sink);
}

} // namespace

void setTwoThreadRows(qint64 rows) {
    twoThreadRows = rows;
}

qint64 streamHits(dao::Database& database, const SearchOptions& options,
                  std::optional<qint64> limit,
                  const std::function<void(const StreamedHit&)>& sink) {
    return streamHits(database, makeSearchPlan(database, options), limit, sink);
}

qint64 streamHits(dao::Database& database, const SearchPlan& plan, std::optional<qint64> limit,
                  const std::function<void(const StreamedHit&)>& sink) {
    const bool withLine = storesLines(database);
    // A range of the names index is read in order; any other way reads the
    // rows in the table's order, sorted here (see findHits).
    const bool inOrder = !plan.prefilter.nameRanges.empty();
    if (!inOrder)
        if (const std::optional<qint64> count = streamInTwo(database, plan, withLine, limit, sink))
            return *count;
    sql::Statement rows = runSearchQuery(
        database, buildSearchQuery(plan, withLine ? HitText::FullAndLine : HitText::Full,
                                   inOrder ? HitOrder::ByName : HitOrder::AsRead));
    if (!inOrder) {
        SortedHits sorted;
        while (rows.step())
            sorted.add(rows, withLine);
        return sorted.handOn(limit, sink);
    }
    qint64 count = 0;
    StreamedHit hit;
    for (; (!limit || count < *limit) && rows.step(); ++count) {
        hit.id = rows.integer(0);
        hit.name = view(rows.utf8(1));
        hit.statement = view(rows.utf8(2));
        hit.library = view(rows.utf8(4));
        hit.dll = view(rows.utf8(5));
        hit.apiType = apiTypeOf(rows.integer(6));
        hit.line = withLine ? rows.integer(7) : 0;
        sink(hit);
    }
    return count;
}
