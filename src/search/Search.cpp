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
    h.unfinishedImports =
        sql::integerOf(database,
                       QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND name = 'UnfinishedImports'")) > 0;
    // An older file opened read-only has none.
    h.trigrams = hasSearchIndex(database);
    return h;
}

// The span of ids stands for the number of rows: two steps of the primary
// key instead of a count.
qint64 rowsSpanned(dao::Database& database) {
    return sql::integerOf(database, QStringLiteral("SELECT (SELECT max(id) FROM APIStatements) - "
                                                   "(SELECT min(id) FROM APIStatements) + 1"));
}

// The prefilter of the plan's options and pattern.
SearchPrefilter prefilterOf(dao::Database& database, const SearchPlan& search) {
    const SearchOptions& options = search.options;
    const QString& pattern = search.pattern;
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

    const qint64 rows = rowsSpanned(database);
    // A trigram in more than a quarter of the rows picks too many: reading
    // every row in order is then quicker than fetching them one by one.
    const qint64 common = rows / 4;
    plan.rows = rows;
    const QString table = QLatin1String(byName ? kNameTrigrams.table : kStatementTrigrams.table);
    // Each row of the index says how many items its postings hold: the
    // first rare trigram decides.
    sql::Statement count(
        database,
        QStringLiteral("SELECT total(Items) FROM %1 WHERE Trigram = trigram_key(?)").arg(table));
    for (size_t i = 0; i < trigrams.size(); ++i) {
        plan.leadingItems = count.bind(1, trigrams[i]).step() ? count.integer(0) : 0;
        count.reset();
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

SearchPlan makeSearchPlan(dao::Database& database, const SearchOptions& options) {
    SearchPlan plan = searchPlan(options);
    plan.prefilter = prefilterOf(database, plan);
    return plan;
}

SearchPrefilter planSearch(dao::Database& database, const SearchOptions& options) {
    return makeSearchPlan(database, options).prefilter;
}

sql::Statement runSearchQuery(dao::Database& database, const SearchQuery& query) {
    sql::Statement st(database, query.sql);
    st.bindAll(query.params);
    if (query.pattern)
        st.bind(query.patternParam, *query.pattern);
    return st;
}

namespace {
// Every library's name by its ID.
QHash<qint64, QString> libraryNames(dao::Database& database) {
    QHash<qint64, QString> names;
    sql::Statement st(database, QStringLiteral("SELECT LibID, Library FROM Libraries"));
    while (st.step())
        names.insert(st.integer(0), st.text(1));
    return names;
}

// Hits of one library share its name's text, and hits of one DLL its text.
class HitReader {
public:
    // With listed, the query leaves the library's name to be looked up here.
    HitReader(dao::Database& database, bool listedOnly) : listed(listedOnly) {
        if (listed)
            libraries = libraryNames(database);
    }

    void read(sql::Statement& rows, std::vector<Hit>& hits) {
        while (rows.step()) {
            const qint64 libId = rows.integer(3);
            auto library = libraries.find(libId);
            if (library == libraries.end()) {
                // An item of a library that is gone is no hit, as the join
                // of the full query leaves it out.
                if (listed)
                    continue;
                library = libraries.insert(libId, rows.text(4));
            }
            hits.push_back({rows.integer(0), rows.text(1), *library,
                            listed ? QString() : rows.text(2), dllOf(rows.utf8(5)),
                            apiTypeOf(rows.integer(6)), !listed});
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
    sql::Statement st(
        database,
        QStringLiteral("SELECT trigram_ids('%1', ?)").arg(QLatin1String(kNameTrigrams.table)));
    st.bind(1, trigramQuery);
    if (!st.step())
        return {};
    const QByteArrayView bytes = st.bytes(0);
    std::vector<qint64> ids(size_t(bytes.size()) / sizeof(qint64));
    if (!ids.empty())
        std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(qint64));
    return ids;
}

// A listed search by names with many trigram candidates: their listed runs
// (ListedItems.h) read in one pass, like() on each candidate's name, the
// hits made in the order of their names. False when the candidates are few
// enough for fetching their rows, or the search is one this does not take.
bool findListedHits(dao::Database& database, const SearchPlan& search, std::vector<Hit>& hits) {
    const SearchOptions& options = search.options;
    const SearchPrefilter& plan = search.prefilter;
    if (options.column != SearchColumn::Name || plan.trigramQuery.isEmpty() || options.dll)
        return false;
    // Reading every run costs about as much as fetching a few percent of
    // the rows by id (at a million items a few ms against 1.3 µs a row).
    constexpr qint64 kRowsPerCandidate = 32;
    const auto few = [&plan](qint64 count) {
        return count * kRowsPerCandidate < plan.rows;
    };
    // A malformed pattern: the query tells it as it always has.
    if (few(plan.leadingItems) || !search.compiled)
        return false;
    const std::vector<qint64> candidates = nameCandidates(database, plan.trigramQuery);
    if (few(qint64(candidates.size())))
        return false;
    const JetPattern& pattern = *search.compiled;
    const QHash<qint64, QString> libraries = libraryNames(database);
    QSet<qint64> unfinished;
    if (plan.skipUnfinished) {
        sql::Statement st(database, QStringLiteral("SELECT LibID FROM UnfinishedImports"));
        while (st.step())
            unfinished.insert(st.integer(0));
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
        sql::Statement runs(database,
                            QStringLiteral("SELECT FirstID, LastID, LibID, Listed FROM %1 WHERE "
                                           "LastID >= ? AND FirstID <= ? ORDER BY FirstID")
                                .arg(QLatin1String(kListedTable)));
        runs.bind(1, candidates.front()).bind(2, candidates.back());
        std::vector<int> runDlls;
        while (runs.step()) {
            const qint64 first = runs.integer(0), last = runs.integer(1), libId = runs.integer(2);
            auto next = std::lower_bound(candidates.begin(), candidates.end(), first);
            if (next == candidates.end() || *next > last)
                continue;
            // An item of a library that is gone is no hit, as the join of
            // the full query leaves it out.
            const auto library = libraries.constFind(libId);
            if (library == libraries.constEnd() || unfinished.contains(libId) ||
                (options.libraryId && *options.libraryId != libId))
                continue;
            ListedRun run(first, runs.bytes(3));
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
                    !pattern.matchesUtf8(item.name.data(), size_t(item.name.size())))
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
    findHits(database, makeSearchPlan(database, options), hits, text);
}

void findHits(dao::Database& database, const SearchPlan& search, std::vector<Hit>& hits,
              HitText text) {
    const SearchOptions& options = search.options;
    const SearchPrefilter& plan = search.prefilter;
    if (text == HitText::Listed && findListedHits(database, search, hits))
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
        buildSearchQuery(search, text, sortHere ? HitOrder::AsRead : HitOrder::ByName);
    HitReader reader(database, text == HitText::Listed);
    const qsizetype start = qsizetype(hits.size());
    sql::Statement rows = runSearchQuery(database, query);
    try {
        reader.read(rows, hits);
    } catch (...) {
        // The hits read until then stay, in order.
        if (sortHere)
            sortHits(hits.begin() + start, hits.end());
        throw;
    }
    if (sortHere)
        sortHits(hits.begin() + start, hits.end());
}

bool findFirstHits(dao::Database& database, const SearchPlan& plan, size_t count,
                   std::vector<Hit>& hits) {
    // Below this many rows a walk of every name is within a frame.
    constexpr qint64 kLargeFile = 50000;
    if (plan.options.column != SearchColumn::Name || !plan.prefilter.trigramQuery.isEmpty() ||
        rowsSpanned(database) < kLargeFile)
        return false;
    SearchQuery query = buildSearchQuery(plan, HitText::Listed, HitOrder::ByName);
    query.sql += QStringLiteral(" LIMIT ?");
    query.params.push_back(qint64(count));
    HitReader reader(database, true);
    sql::Statement rows = runSearchQuery(database, query);
    reader.read(rows, hits);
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
    sql::Statement rows(database, QStringLiteral("SELECT id, Statement FROM APIStatements WHERE id "
                                                 "IN (SELECT value FROM json_each(?))"));
    rows.bind(1, ids);
    while (rows.step()) {
        const QString statement = rows.text(1);
        for (Hit* hit : unread.value(rows.integer(0)))
            hit->statement = statement;
    }
    for (const auto& same : unread)
        for (Hit* hit : same)
            hit->statementRead = true;
}

std::vector<std::pair<ApiType, qint64>> countByType(dao::Database& database, const SearchPlan& plan,
                                                    const std::vector<ApiType>& types) {
    std::vector<std::pair<ApiType, qint64>> counts;
    for (const ApiType type : types) {
        // The type and the DLL take no part in the prefilter.
        SearchPlan typed = plan;
        typed.options.apiType = type;
        if (type != ApiType::Declares)
            typed.options.dll.reset();
        SearchQuery query = buildSearchQuery(typed, HitText::Listed, HitOrder::AsRead);
        query.sql = QStringLiteral("SELECT count(*) FROM (") + query.sql + u')';
        sql::Statement count = runSearchQuery(database, query);
        counts.emplace_back(type, count.step() ? count.integer(0) : 0);
    }
    return counts;
}

OtherMatches findOtherMatches(dao::Database& database, const SearchOptions& options, qint64 hits) {
    if (hits > kFewHits || options.column != SearchColumn::Name)
        return {};
    return findOtherMatches(database, makeSearchPlan(database, options), hits);
}

OtherMatches findOtherMatches(dao::Database& database, const SearchPlan& plan, qint64 hits) {
    const SearchOptions& options = plan.options;
    OtherMatches other;
    if (hits > kFewHits || options.column != SearchColumn::Name)
        return other;

    std::vector<ApiType> others;
    for (const ApiType type : kApiTypes)
        if (type != options.apiType)
            others.push_back(type);
    for (const auto& count : countByType(database, plan, others))
        if (count.second > 0)
            other.byName.push_back(count);
    if (hits > 0 || !other.byName.empty())
        return other;
    // The same pattern in the statements, which another index narrows.
    SearchPlan full = plan;
    full.options.column = SearchColumn::Statement;
    full.prefilter = prefilterOf(database, full);
    for (const auto& count : countByType(
             database, full, std::vector<ApiType>(std::begin(kApiTypes), std::end(kApiTypes))))

        if (count.second > 0)
            other.inFullText.push_back(count);
    return other;
}
