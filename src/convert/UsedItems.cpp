#include "convert/UsedItems.h"

#include "convert/CodeFor64.h"
#include "database/Schema.h"
#include "platform/core/Sql.h"

#include <QHash>
#include <QSet>

namespace {
// The item whose DisplayName is name in the library whose column holds
// value. DisplayName and Library compare without letter case by their
// collation.
std::optional<Hit> findItem(dao::Database& database, const QString& column, const QVariant& value,
                            const QString& name) {
    sql::Statement st(
        database,
        QStringLiteral("SELECT id, DisplayName, Statement, Library, DLL, APITypeID "
                       "FROM APIStatements JOIN Libraries "
                       "ON APIStatements.LibID = Libraries.LibID "
                       "WHERE %1 = ? AND DisplayName = ? "
                       "ORDER BY CASE APITypeID WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 "
                       "ELSE 3 END, id LIMIT 1")
            .arg(column));
    st.bind(1, value)
        .bind(2, name)
        .bind(3, apiTypeId(ApiType::Types))
        .bind(4, apiTypeId(ApiType::Enums))
        .bind(5, apiTypeId(ApiType::Constants));
    if (!st.step())
        return std::nullopt;
    return Hit{st.integer(0), st.text(1), st.text(3),
               st.text(2),    st.text(4), apiTypeOf(st.integer(5))};
}

// The library the hit's item is stored in; for an item no longer stored,
// the first library of the hit's library name. 0 when there is none.
qint64 libraryOf(dao::Database& database, const Hit& hit) {
    return sql::integerOf(
        database,
        QStringLiteral("SELECT coalesce((SELECT LibID FROM APIStatements WHERE id = ?), "
                       "(SELECT min(LibID) FROM Libraries WHERE Library = ?), 0)"),
        {hit.id, hit.library});
}
} // namespace

std::optional<Hit> findItemByName(dao::Database& database, const QString& library,
                                  const QString& name) {
    return findItem(database, QStringLiteral("Library"), library, name);
}

std::vector<Hit> itemsUsedBy(dao::Database& database, const std::vector<Hit>& hits) {
    // Each library's hits are followed together, so that a type two of them
    // name is found once. A library is told by its ID: an older file may
    // hold two whose names differ in letter case alone.
    std::vector<qint64> libraries;
    QHash<qint64, QStringList> seeds;
    QSet<qint64> known;
    for (const Hit& hit : hits) {
        const qint64 libId = libraryOf(database, hit);
        if (!seeds.contains(libId))
            libraries.push_back(libId);
        seeds[libId] << hit.statement;
        known.insert(hit.id);
    }

    std::vector<Hit> used;
    for (const qint64 libId : libraries) {
        QHash<QString, Hit> foundByStatement;
        const QStringList statements =
            statementsUsed(seeds.value(libId), [&](const QString& name) -> std::optional<QString> {
                std::optional<Hit> item =
                    findItem(database, QStringLiteral("APIStatements.LibID"), libId, name);
                if (!item)
                    return std::nullopt;
                foundByStatement.insert(item->statement, *item);
                return item->statement;
            });
        for (const QString& statement : statements) {
            const Hit& item = foundByStatement[statement];
            if (known.contains(item.id))
                continue;
            known.insert(item.id);
            used.push_back(item);
        }
    }
    return used;
}
