#include "search/HitStream.h"

#include "platform/core/Sql.h"
#include "search/ItemDetails.h"
#include "search/NameOrder.h"
#include "search/Search.h"

#include <QHash>
#include <algorithm>
#include <string>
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

    qint64 handOn(std::optional<qint64> limit,
                  const std::function<void(const StreamedHit&)>& sink) {
        const char* base = bytes_.data();
        const auto less = [base](const Entry& a, const Entry& b) {
            if (a.head[0] != b.head[0])
                return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1])
                return a.head[1] < b.head[1];
            return NameOrder::tailLess(base + a.from, a.nameSize, a.id, base + b.from, b.nameSize,
                                       b.id);
        };
        const size_t count = limit ? std::min(entries_.size(), size_t(*limit)) : entries_.size();
        if (count < entries_.size())
            std::partial_sort(entries_.begin(), entries_.begin() + qsizetype(count), entries_.end(),
                              less);
        else
            std::sort(entries_.begin(), entries_.end(), less);
        StreamedHit hit;
        for (size_t i = 0; i < count; ++i) {
            const Entry& e = entries_[i];
            hit.id = e.id;
            hit.name = std::string_view(base + e.from, e.nameSize);
            hit.statement = std::string_view(base + e.from + e.nameSize, e.statementSize);
            hit.library = libraries_[e.library];
            hit.dll = dlls_[e.dll];
            hit.apiType = apiTypeOf(e.apiTypeId);
            hit.line = e.line;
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
    std::string bytes_;
    std::vector<Entry> entries_;
    SharedTexts libraries_, dlls_;
};

} // namespace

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
