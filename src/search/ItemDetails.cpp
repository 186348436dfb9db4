#include "search/ItemDetails.h"

#include "database/Schema.h"
#include "platform/core/Engine.h"
#include "search/SearchQuery.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

bool storesLines(dao::Database& database) {
    dao::Recordset rs = database.OpenRecordset(
        QStringLiteral("SELECT count(*) FROM pragma_table_info('APIStatements') WHERE name = "
                       "'Line'"));
    return rs.Field(0).toLongLong() > 0;
}

std::vector<ItemDetails> itemDetails(dao::Database& database, const std::vector<Hit>& hits) {
    std::vector<ItemDetails> details;
    details.reserve(hits.size());
    if (hits.empty())
        return details;
    const QString sql =
        QStringLiteral("SELECT APIStatements.LibID, APITypeID, DLL, %1, Library FROM APIStatements "
                       "LEFT JOIN Libraries ON Libraries.LibID = APIStatements.LibID WHERE id = ?")
            .arg(storesLines(database) ? QStringLiteral("Line") : QStringLiteral("NULL"));
    for (const Hit& hit : hits) {
        dao::Recordset rs = database.OpenRecordset(sql, {hit.id});
        if (rs.EOF_())
            throw AppError(ErrNo::NoCurrentRecord,
                           QStringLiteral("The item '%1' is no longer stored.").arg(hit.name));
        details.push_back({rs.Field(0).toLongLong(), apiTypeOf(rs.Field(1).toLongLong()),
                           rs.Field(2).toString(), rs.Field(3).toLongLong(),
                           rs.Field(4).toString()});
        rs.Close();
    }
    return details;
}

namespace {
std::vector<Hit> hitsOf(dao::Database& database, QString sql, dao::Params params,
                        std::optional<qint64> libraryId) {
    if (libraryId) {
        sql += QStringLiteral(" AND APIStatements.LibID = ?");
        params.push_back(*libraryId);
    }
    sql += QStringLiteral(" ORDER BY id");
    std::vector<Hit> hits;
    dao::Recordset rs = database.OpenRecordset(sql, params);
    for (; !rs.EOF_(); rs.MoveNext())
        hits.push_back({rs.Field(0).toLongLong(), rs.Field(1).toString(), rs.Field(2).toString(),
                        rs.Field(3).toString()});
    rs.Close();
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
    const std::vector<Hit> quoted = hitsOf(
        database,
        QStringLiteral("SELECT id, DisplayName, Library, Statement "
                       "FROM APIStatements, Libraries "
                       "WHERE APIStatements.LibID = Libraries.LibID AND APITypeID = ? AND "
                       "instr(Statement, ?) > 0"),
        {apiTypeId(ApiType::Declares), QLatin1Char('"') + name + QLatin1Char('"')}, libraryId);
    const QRegularExpression alias(QStringLiteral("\\b(?i:Alias)\\s+\"") +
                                   QRegularExpression::escape(name) + QLatin1Char('"'));
    std::vector<Hit> aliased;
    std::copy_if(quoted.begin(), quoted.end(), std::back_inserter(aliased),
                 [&](const Hit& hit) { return alias.match(hit.statement).hasMatch(); });
    return aliased.empty() ? named : aliased;
}

StatementLookup libraryStatementLookup(dao::Database& database, qint64 libraryId) {
    return [&database, libraryId](const QString& name) -> std::optional<QString> {
        // A declaration is never what "As NAME" or a constant's value names.
        dao::Recordset rs = database.OpenRecordset(
            QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ? AND "
                           "DisplayName = ? AND APITypeID <> ? ORDER BY id LIMIT 1"),
            {libraryId, name, apiTypeId(ApiType::Declares)});
        if (rs.EOF_())
            return std::nullopt;
        return rs.Field(0).toString();
    };
}
