/*
 * Finds stored API items by name and reads the columns a Hit lacks. A name lookup runs up to two
 * queries through one helper and picks among their rows in memory. The hits it returns can go
 * straight to the details lookup, which fetches each by id. Nothing is kept between calls.
 */
#include "search/ItemDetails.h"

#include "database/Schema.h"
#include "platform/core/Sql.h"
#include "search/SearchQuery.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

bool storesLines(dao::Database& database) {
    return sql::integerOf(database, QStringLiteral("SELECT count(*) FROM "
                                                   "pragma_table_info('APIStatements') WHERE "
                                                   "name = 'Line'")) > 0;
}

std::vector<ItemDetails> itemDetails(dao::Database& database, const std::vector<Hit>& hits) {
    std::vector<ItemDetails> details;
    details.reserve(hits.size());
    if (hits.empty())
        return details;
    // The LEFT JOIN keeps an item whose library row is gone. Naming a Line column the table lacks
    // would make the statement fail, so NULL takes its place and the column numbers read below
    // stay the same.
    sql::Statement item(
        database,
        QStringLiteral("SELECT APIStatements.LibID, APITypeID, DLL, %1, Library FROM APIStatements "
                       "LEFT JOIN Libraries ON Libraries.LibID = APIStatements.LibID WHERE id = ?")
            .arg(storesLines(database) ? QStringLiteral("Line") : QStringLiteral("NULL")),
        sql::Reuse::Often);
    for (const Hit& hit : hits) {
        if (!item.bind(1, hit.id).step())
            throw AppError(ErrNo::NoCurrentRecord,
                           QStringLiteral("The item '%1' is no longer stored.").arg(hit.name));
        details.push_back({item.integer(0), apiTypeOf(item.integer(1)), item.text(2),
                           item.integer(3), item.text(4)});
    }
    return details;
}

namespace {
// The query must select id, name, library and statement in that order and end inside its WHERE
// clause, since more conditions are appended. The library's ID is pushed last to match the last
// placeholder.
std::vector<Hit> hitsOf(dao::Database& database, QString query, dao::Params params,
                        std::optional<qint64> libraryId) {
    if (libraryId) {
        query += QStringLiteral(" AND APIStatements.LibID = ?");
        params.push_back(*libraryId);
    }
    query += QStringLiteral(" ORDER BY id");
    std::vector<Hit> hits;
    sql::Statement rows(database, query);
    rows.bindAll(params);
    while (rows.step())
        hits.push_back({rows.integer(0), rows.text(1), rows.text(2), rows.text(3)});
    return hits;
}
} // namespace

std::vector<Hit> itemsNamed(dao::Database& database, const QString& name,
                            std::optional<qint64> libraryId) {
    // DisplayName compares without regard to letter case by its collation.
    const std::vector<Hit> named =
        hitsOf(database,
               QStringLiteral("SELECT id, DisplayName, Library, Statement "
                              "FROM APIStatements, Libraries "
                              "WHERE APIStatements.LibID = Libraries.LibID AND DisplayName = ?"),
               {name}, libraryId);
    // VBA's names ignore letter case, a DLL's entry points do not: a name
    // written letter for letter comes first, then an Alias that is it.
    std::vector<Hit> exact;
    std::copy_if(named.begin(), named.end(), std::back_inserter(exact),
                 [&](const Hit& hit) { return hit.name == name; });
    if (!exact.empty())
        return exact;
    // instr heeds letter case, and the quotes keep "Beep" from matching "BeepEx". A Lib "name"
    // passes here too, so the pattern below sorts those out.
    const std::vector<Hit> quoted = hitsOf(
        database,
        QStringLiteral("SELECT id, DisplayName, Library, Statement "
                       "FROM APIStatements, Libraries "
                       "WHERE APIStatements.LibID = Libraries.LibID AND APITypeID = ? AND "
                       "instr(Statement, ?) > 0"),
        {apiTypeId(ApiType::Declares), QLatin1Char('"') + name + QLatin1Char('"')}, libraryId);
    // Only the keyword ignores case: for SendMessageA, alias "SendMessageA" matches and Alias
    // "sendmessagea" does not. Escaping keeps signs such as # or . in the name literal.
    const QRegularExpression alias(QStringLiteral("\\b(?i:Alias)\\s+\"") +
                                   QRegularExpression::escape(name) + QLatin1Char('"'));
    std::vector<Hit> aliased;
    std::copy_if(quoted.begin(), quoted.end(), std::back_inserter(aliased),
                 [&](const Hit& hit) { return alias.match(hit.statement).hasMatch(); });
    return aliased.empty() ? named : aliased;
}
