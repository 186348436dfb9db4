#include "search/Search.h"

#include "database/ListedItems.h"
#include "database/SearchIndex.h"
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "platform/core/JetLike.h"
#include "search/NameOrder.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

struct Holdings {
    bool unfinishedImports = false;
    bool trigrams = false;
};

Holdings holdingsOf(dao::Database& database) {
    Holdings h;
    dao::Recordset rs = database.OpenRecordset(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                       "'UnfinishedImports'"));
    h.unfinishedImports = rs.Field(0).toInt() > 0;
    rs.Close();
    // An older file opened read-only has none.
    h.trigrams = hasSearchIndex(database);
    return h;
}

qint64 scalar(dao::Database& database, const QString& sql, const dao::Params& params = {}) {
    dao::Recordset rs =
        database.OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly, params);
    return rs.Field(0).toLongLong();
}

// A UTF-16 unit as its code point orders, with ASCII letters folded as the
// names' collation folds them: code points order as their UTF-8 bytes.
char16_t orderOf(char16_t unit) {
    if (unit >= u'A' && unit <= u'Z')
        return char16_t(unit + (u'a' - u'A'));
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return char16_t(unit + 0x2000);
    return unit;
}

} // namespace

void sortHits(std::vector<Hit>::iterator first, std::vector<Hit>::iterator last) {
    // The names in their order's units, each unit written as UTF-8 writes a
    // code point (an order kept, and no unit's bytes start another's), side
    // by side in one buffer; then sorted as the names' collation orders
    // bytes (NameOrder): the first sixteen bytes of each as two numbers
    // decide nearly every comparison without reaching the buffer, where
    // many names share their first four characters.
    struct Key {
        quint64 head[2];
        size_t from, size;
        Hit* hit;
    };
    std::string bytes;
    size_t units = 0;
    for (auto it = first; it != last; ++it)
        units += size_t(it->name.size());
    bytes.reserve(units + units / 8);
    std::vector<Key> keys;
    keys.reserve(size_t(last - first));
    for (auto it = first; it != last; ++it) {
        const size_t from = bytes.size();
        for (const QChar c : std::as_const(it->name)) {
            const char16_t unit = orderOf(c.unicode());
            if (unit < 0x80) {
                bytes.push_back(char(unit));
            } else if (unit < 0x800) {
                bytes.push_back(char(0xC0 | unit >> 6));
                bytes.push_back(char(0x80 | (unit & 0x3F)));
            } else {
                bytes.push_back(char(0xE0 | unit >> 12));
                bytes.push_back(char(0x80 | (unit >> 6 & 0x3F)));
                bytes.push_back(char(0x80 | (unit & 0x3F)));
            }
        }
        Key key{{0, 0}, from, bytes.size() - from, &*it};
        NameOrder::heads(bytes.data() + from, key.size, key.head);
        keys.push_back(key);
    }
    const char* base = bytes.data();
    std::sort(keys.begin(), keys.end(), [base](const Key& a, const Key& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        return NameOrder::tailLess(base + a.from, a.size, a.hit->id, base + b.from, b.size,
                                   b.hit->id);
    });
    std::vector<Hit> sorted;
    sorted.reserve(keys.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(*key.hit));
    std::move(sorted.begin(), sorted.end(), first);
}

SearchPrefilter planSearch(dao::Database& database, const SearchOptions& options) {
    const QString pattern = searchPattern(options.match, options.text);
    requireSearchablePattern(pattern);
    const bool byName = options.column == SearchColumn::Name;

    SearchPrefilter plan;
    const Holdings holdings = holdingsOf(database);
    plan.skipUnfinished = holdings.unfinishedImports;
    if (byName && options.match == SearchMatch::StartOfWord) {
        plan.nameRanges = nameRangesFor(pattern);
        if (!plan.nameRanges.empty())
            return plan;
    }
    if (!holdings.trigrams)
        return plan;
    std::vector<QString> trigrams = patternTrigrams(pattern);
    if (!byName) {
        const std::vector<QString>& left = statementStopTrigrams();
        trigrams.erase(std::remove_if(trigrams.begin(), trigrams.end(),
                                      [&left](const QString& t) {
                                          return std::binary_search(left.begin(), left.end(), t);
                                      }),
                       trigrams.end());
    }
    if (trigrams.empty())
        return plan;

    // The span of ids stands for the number of rows: two steps of the
    // primary key instead of a count.
    const qint64 rows = scalar(database, QStringLiteral("SELECT (SELECT max(id) FROM "
                                                        "APIStatements) - (SELECT min(id) FROM "
                                                        "APIStatements) + 1"));
    // A trigram in more than a quarter of the rows picks too many: reading
    // every row in order is then quicker than fetching them one by one.
    const qint64 common = rows / 4;
    plan.rows = rows;
    const QString table = QLatin1String(byName ? kNameTrigrams.table : kStatementTrigrams.table);
    // Each row of the index says how many items its postings hold: the
    // first rare trigram decides.
    const QString count =
        QStringLiteral("SELECT total(Items) FROM %1 WHERE Trigram = trigram_key(?)").arg(table);
    for (size_t i = 0; i < trigrams.size(); ++i) {
        plan.leadingItems = scalar(database, count, {trigrams[i]});
        if (plan.leadingItems > common)
            continue;
        // The rare one leads; a few more make the candidates fewer.
        constexpr size_t kMaxTrigrams = 8;
        std::swap(trigrams[0], trigrams[i]);
        if (trigrams.size() > kMaxTrigrams)
            trigrams.resize(kMaxTrigrams);
        plan.trigramQuery = trigramQueryFor(trigrams);
        return plan;
    }
    return plan;
}

namespace {
// Hits of one library share its name's text, and hits of one DLL its text.
class HitReader {
public:
    // With listed, the query leaves the library's name to be looked up here.
    HitReader(dao::Database& database, bool listedOnly) : listed(listedOnly) {
        if (!listed)
            return;
        dao::Recordset rs = database.OpenRecordset(QStringLiteral("SELECT LibID, Library FROM "
                                                                  "Libraries"));
        for (; !rs.EOF_(); rs.MoveNext())
            libraries.insert(rs.Integer(0), rs.Text(1));
    }

    void read(dao::Recordset& rs, std::vector<Hit>& hits) {
        for (; !rs.EOF_(); rs.MoveNext()) {
            const qint64 libId = rs.Integer(3);
            auto library = libraries.find(libId);
            if (library == libraries.end()) {
                // An item of a library that is gone is no hit, as the join
                // of the full query leaves it out.
                if (listed)
                    continue;
                library = libraries.insert(libId, rs.Text(4));
            }
            hits.push_back({rs.Integer(0), rs.Text(1), *library, listed ? QString() : rs.Text(2),
                            dllOf(rs.utf8(5)), apiTypeOf(rs.Integer(6)), !listed});
        }
    }

private:
    QString dllOf(QByteArrayView utf8) {
        // Looked up by the bytes as they stand, without a copy.
        const QByteArray key = QByteArray::fromRawData(utf8.data(), utf8.size());
        auto dll = dlls.constFind(key);
        if (dll == dlls.constEnd())
            dll = dlls.insert(QByteArray(utf8.data(), utf8.size()), QString::fromUtf8(utf8));
        return *dll;
    }

    bool listed;
    QHash<qint64, QString> libraries;
    QHash<QByteArray, QString> dlls;
};
} // namespace

namespace {

// The candidates of the names' trigrams, read in one blob.
std::vector<qint64> nameCandidates(dao::Database& database, const QString& trigramQuery) {
    dao::Recordset rs = database.OpenRecordset(
        QStringLiteral("SELECT trigram_ids('%1', ?)").arg(QLatin1String(kNameTrigrams.table)),
        dao::dbOpenSnapshot, dao::dbForwardOnly, {trigramQuery});
    const QByteArrayView bytes = rs.bytes(0);
    std::vector<qint64> ids(size_t(bytes.size()) / sizeof(qint64));
    if (!ids.empty())
        std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(qint64));
    return ids;
}

// A listed search by names with many trigram candidates: their listed runs
// (ListedItems.h) read in one pass, like() on each candidate's name, the
// hits made in the order of their names. False when the candidates are few
// enough for fetching their rows, or the search is one this does not take.
bool findListedHits(dao::Database& database, const SearchOptions& options,
                    const SearchPrefilter& plan, std::vector<Hit>& hits) {
    if (options.column != SearchColumn::Name || plan.trigramQuery.isEmpty() || options.dll)
        return false;
    // Reading every run costs about as much as fetching a few percent of
    // the rows by id (at a million items a few ms against 1.3 µs a row).
    constexpr qint64 kRowsPerCandidate = 32;
    const auto few = [&plan](qint64 count) {
        return count * kRowsPerCandidate < plan.rows;
    };
    if (few(plan.leadingItems))
        return false;
    const std::vector<qint64> candidates = nameCandidates(database, plan.trigramQuery);
    if (few(qint64(candidates.size())))
        return false;
    std::optional<JetPattern> pattern;
    try {
        // As like() receives it, through UTF-8.
        pattern = JetPattern::compile(
            QString::fromUtf8(searchPattern(options.match, options.text).toUtf8()));
    } catch (const AppError&) {
        // The query tells it as it always has.
        return false;
    }
    QHash<qint64, QString> libraries;
    {
        dao::Recordset rs =
            database.OpenRecordset(QStringLiteral("SELECT LibID, Library FROM Libraries"));
        for (; !rs.EOF_(); rs.MoveNext())
            libraries.insert(rs.Integer(0), rs.Text(1));
    }
    QSet<qint64> unfinished;
    if (plan.skipUnfinished) {
        dao::Recordset rs =
            database.OpenRecordset(QStringLiteral("SELECT LibID FROM UnfinishedImports"));
        for (; !rs.EOF_(); rs.MoveNext())
            unfinished.insert(rs.Integer(0));
    }
    const int type = apiTypeId(options.apiType);

    // A hit found: its name at from in names, its library, its DLL in dlls.
    struct Found {
        size_t from, size;
        qint64 id;
        const QString* library;
        int dll;
    };
    std::vector<Found> found;
    std::string names;
    std::vector<QString> dlls;
    QHash<QByteArray, int> dllIndex;
    const auto makeHits = [&] {
        // Sorted as small keys, the heads of the names and the hit; the
        // names are read where the heads are equal.
        struct Order {
            quint64 head[2];
            size_t found;
        };
        std::vector<Order> order(found.size());
        const char* base = names.data();
        for (size_t i = 0; i < found.size(); ++i) {
            NameOrder::heads(base + found[i].from, found[i].size, order[i].head);
            order[i].found = i;
        }
        std::sort(order.begin(), order.end(), [&](const Order& a, const Order& b) {
            if (a.head[0] != b.head[0])
                return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1])
                return a.head[1] < b.head[1];
            const Found& x = found[a.found];
            const Found& y = found[b.found];
            return NameOrder::tailLess(base + x.from, x.size, x.id, base + y.from, y.size, y.id);
        });
        hits.reserve(hits.size() + order.size());
        for (const Order& o : order) {
            const Found& f = found[o.found];
            hits.push_back({f.id, QString::fromUtf8(base + f.from, qsizetype(f.size)), *f.library,
                            QString(), f.dll < 0 ? QString() : dlls[size_t(f.dll)], apiTypeOf(type),
                            false});
        }
    };
    try {
        if (candidates.empty())
            return true;
        dao::Recordset rs = database.OpenRecordset(
            QStringLiteral("SELECT FirstID, LastID, LibID, Listed FROM %1 WHERE LastID >= ? AND "
                           "FirstID <= ? ORDER BY FirstID")
                .arg(QLatin1String(kListedTable)),
            dao::dbOpenSnapshot, dao::dbForwardOnly, {candidates.front(), candidates.back()});
        std::vector<int> runDlls;
        for (; !rs.EOF_(); rs.MoveNext()) {
            const qint64 first = rs.Integer(0), last = rs.Integer(1), libId = rs.Integer(2);
            auto next = std::lower_bound(candidates.begin(), candidates.end(), first);
            if (next == candidates.end() || *next > last)
                continue;
            // An item of a library that is gone is no hit, as the join of
            // the full query leaves it out.
            const auto library = libraries.constFind(libId);
            if (library == libraries.constEnd() || unfinished.contains(libId) ||
                (options.libraryId && *options.libraryId != libId))
                continue;
            ListedRun run(first, rs.bytes(3));
            runDlls.assign(run.dlls().size(), -2);
            ListedItem item;
            qint64 id = 0;
            for (size_t place = 0; next != candidates.end() && *next <= last && run.nextId(id);
                 ++place) {
                while (next != candidates.end() && *next < id)
                    ++next;
                if (next == candidates.end() || *next != id || !run.item(place, item))
                    continue;
                if (item.apiTypeId != type || !item.hasName ||
                    !pattern->matchesUtf8(item.name.data(), size_t(item.name.size())))
                    continue;
                int dll = -1;
                if (item.dll >= 0) {
                    int& global = runDlls[size_t(item.dll)];
                    if (global == -2) {
                        const QByteArrayView text = run.dlls()[size_t(item.dll)];
                        const QByteArray key = QByteArray(text.data(), text.size());
                        auto it = dllIndex.constFind(key);
                        if (it == dllIndex.constEnd()) {
                            it = dllIndex.insert(key, int(dlls.size()));
                            dlls.push_back(QString::fromUtf8(key));
                        }
                        global = *it;
                    }
                    dll = global;
                }
                found.push_back({names.size(), size_t(item.name.size()), id, &*library, dll});
                names.append(item.name.data(), size_t(item.name.size()));
            }
        }
        rs.Close();
    } catch (...) {
        // The hits read until then stay, in order.
        makeHits();
        throw;
    }
    makeHits();
    return true;
}

} // namespace

void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits,
              HitText text) {
    const SearchPrefilter plan = planSearch(database, options);
    if (text == HitText::Listed && findListedHits(database, options, plan, hits))
        return;
    // A range of the names index is read in order, and so is the whole of
    // it for a listed search by name that has no trigrams: it holds every
    // listed column. Any other way reads its rows in the order of the table
    // and sorts them here: walking the names index would fetch each row
    // apart, or for the trigrams' candidates look each entry up among them
    // (a read of every entry), and SQLite's sort copies each row.
    const bool sortHere = plan.nameRanges.empty() &&
                          !(text == HitText::Listed && options.column == SearchColumn::Name &&
                            plan.trigramQuery.isEmpty());
    const SearchQuery query =
        buildSearchQuery(options, plan, text, sortHere ? HitOrder::AsRead : HitOrder::ByName);
    HitReader reader(database, text == HitText::Listed);
    const qsizetype start = qsizetype(hits.size());
    dao::Recordset rs =
        database.OpenRecordset(query.sql, dao::dbOpenSnapshot, dao::dbForwardOnly, query.params);
    try {
        reader.read(rs, hits);
    } catch (...) {
        // The hits read until then stay, in order.
        if (sortHere)
            sortHits(hits.begin() + start, hits.end());
        throw;
    }
    rs.Close();
    if (sortHere)
        sortHits(hits.begin() + start, hits.end());
}

bool findFirstHits(dao::Database& database, const SearchOptions& options, size_t count,
                   std::vector<Hit>& hits) {
    // Below this many rows a walk of every name is within a frame.
    constexpr qint64 kLargeFile = 50000;
    if (options.column != SearchColumn::Name)
        return false;
    const SearchPrefilter plan = planSearch(database, options);
    if (!plan.trigramQuery.isEmpty() ||
        scalar(database, QStringLiteral("SELECT (SELECT max(id) FROM APIStatements) - (SELECT "
                                        "min(id) FROM APIStatements) + 1")) < kLargeFile)
        return false;
    SearchQuery query = buildSearchQuery(options, plan, HitText::Listed, HitOrder::ByName);
    query.sql += QStringLiteral(" LIMIT ?");
    query.params.push_back(qint64(count));
    HitReader reader(database, true);
    dao::Recordset rs =
        database.OpenRecordset(query.sql, dao::dbOpenSnapshot, dao::dbForwardOnly, query.params);
    reader.read(rs, hits);
    return true;
}

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options) {
    std::vector<Hit> hits;
    findHits(database, options, hits);
    return hits;
}

void readStatements(dao::Database& database, const std::vector<Hit*>& hits) {
    QHash<qint64, std::vector<Hit*>> unread;
    QString ids = QStringLiteral("[");
    for (Hit* hit : hits) {
        if (hit->statementRead)
            continue;
        auto& same = unread[hit->id];
        if (same.empty())
            ids += QString::number(hit->id) + u',';
        same.push_back(hit);
    }
    if (unread.isEmpty())
        return;
    ids.back() = u']';
    dao::Recordset rs =
        database.OpenRecordset(QStringLiteral("SELECT id, Statement FROM APIStatements WHERE id IN "
                                              "(SELECT value FROM json_each(?))"),
                               dao::dbOpenSnapshot, dao::dbForwardOnly, {ids});
    for (; !rs.EOF_(); rs.MoveNext()) {
        const QString statement = rs.Text(1);
        for (Hit* hit : unread.value(rs.Integer(0)))
            hit->statement = statement;
    }
    rs.Close();
    for (const auto& same : unread)
        for (Hit* hit : same)
            hit->statementRead = true;
}

std::vector<std::pair<ApiType, qint64>> countByType(dao::Database& database,
                                                    const SearchOptions& options,
                                                    const std::vector<ApiType>& types) {
    std::vector<std::pair<ApiType, qint64>> counts;
    for (const ApiType type : types) {
        SearchOptions typed = options;
        typed.apiType = type;
        if (type != ApiType::Declares)
            typed.dll.reset();
        const SearchPrefilter plan = planSearch(database, typed);
        const SearchQuery query = buildSearchQuery(typed, plan, HitText::Listed, HitOrder::AsRead);
        counts.emplace_back(
            type, scalar(database, QStringLiteral("SELECT count(*) FROM (") + query.sql + u')',
                         query.params));
    }
    return counts;
}

OtherMatches findOtherMatches(dao::Database& database, const SearchOptions& options, qint64 hits) {
    OtherMatches other;
    if (hits > kFewHits || options.column != SearchColumn::Name)
        return other;
    std::vector<ApiType> others;
    for (const ApiType type : kApiTypes)
        if (type != options.apiType)
            others.push_back(type);
    for (const auto& count : countByType(database, options, others))
        if (count.second > 0)
            other.byName.push_back(count);
    if (hits > 0 || !other.byName.empty())
        return other;
    SearchOptions full = options;
    full.column = SearchColumn::Statement;
    for (const auto& count : countByType(
             database, full, std::vector<ApiType>(std::begin(kApiTypes), std::end(kApiTypes))))
        if (count.second > 0)
            other.inFullText.push_back(count);
    return other;
}
