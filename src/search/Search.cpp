#include "search/Search.h"

#include "database/SearchIndex.h"
#include "platform/Engine.h"

#include <QHash>
#include <algorithm>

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

} // namespace

SearchPrefilter PlanSearch(dao::Database& database, const SearchOptions& options) {
    const QString pattern = SearchPattern(options.match, options.text);
    RequireSearchablePattern(pattern);
    const bool byName = options.column == SearchColumn::Name;

    SearchPrefilter plan;
    const Holdings holdings = holdingsOf(database);
    plan.skipUnfinished = holdings.unfinishedImports;
    if (byName && options.match == SearchMatch::StartOfWord) {
        plan.nameRanges = NameRanges(pattern);
        if (!plan.nameRanges.empty())
            return plan;
    }
    if (!holdings.trigrams)
        return plan;
    std::vector<QString> trigrams = PatternTrigrams(pattern);
    if (!byName) {
        const std::vector<QString>& left = StatementStopTrigrams();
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
    const QString table = QLatin1String(byName ? kNameTrigrams.table : kStatementTrigrams.table);
    // Each row of the index says how many items its postings hold: the
    // first rare trigram decides.
    const QString count =
        QStringLiteral("SELECT total(Items) FROM %1 WHERE Trigram = trigram_key(?)").arg(table);
    for (size_t i = 0; i < trigrams.size(); ++i) {
        if (scalar(database, count, {trigrams[i]}) > common)
            continue;
        // The rare one leads; a few more make the candidates fewer.
        constexpr size_t kMaxTrigrams = 8;
        std::swap(trigrams[0], trigrams[i]);
        if (trigrams.size() > kMaxTrigrams)
            trigrams.resize(kMaxTrigrams);
        plan.trigramQuery = TrigramQuery(trigrams);
        return plan;
    }
    return plan;
}

void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits) {
    const SearchQuery query = BuildSearchQuery(options, PlanSearch(database, options));
    dao::Recordset rs =
        database.OpenRecordset(query.sql, dao::dbOpenSnapshot, dao::dbForwardOnly, query.params);
    // Hits of one library share its name's text.
    QHash<qint64, QString> libraries;
    for (; !rs.EOF_(); rs.MoveNext()) {
        const qint64 libId = rs.Integer(3);
        auto library = libraries.find(libId);
        if (library == libraries.end())
            library = libraries.insert(libId, rs.Text(4));
        hits.push_back({rs.Integer(0), rs.Text(1), *library, rs.Text(2), rs.Text(5),
                        apiTypeOf(rs.Integer(6))});
    }
    rs.Close();
}

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options) {
    std::vector<Hit> hits;
    findHits(database, options, hits);
    return hits;
}
