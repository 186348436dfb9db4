/*
 * Finds the items that a set of hits names in its statements, one library after another.
 * itemsUsedBy gives each library's statements to statementsUsed, with a callback that resolves a
 * name through findItemByName, and turns the statements that come back into whole items. A name is
 * looked up only in the library of the hits that led to it. The result leaves out the hits passed
 * in and holds no id twice.
 */
#include "search/UsedItems.h"

#include "database/Schema.h"
#include "platform/Engine.h"
#include "search/CodeFor64.h"

#include <QHash>
#include <QSet>

// Types rank 0, enums 1, constants 2 and the rest 3, and the lowest id wins within a rank: a name
// held as constant 5 and as type 9 gives item 9.
std::optional<Hit> findItemByName(dao::Database& database, const QString& library,
                                  const QString& name) {
    // DisplayName and Library compare without letter case by their collation.
    dao::Recordset rs = database.OpenRecordset(
        QStringLiteral("SELECT id, DisplayName, Statement, Library, DLL, APITypeID "
                       "FROM APIStatements JOIN Libraries "
                       "ON APIStatements.LibID = Libraries.LibID "
                       "WHERE Library = ? AND DisplayName = ? "
                       "ORDER BY CASE APITypeID WHEN ? THEN 0 WHEN ? THEN 1 WHEN ? THEN 2 "
                       "ELSE 3 END, id LIMIT 1"),
        dao::dbOpenSnapshot, dao::dbForwardOnly,
        {library, name, ApiType::Types, ApiType::Enums, ApiType::Constants});
    if (rs.EOF_())
        return std::nullopt;
    return Hit{rs.Field(0).toLongLong(), rs.Field(1).toString(), rs.Field(3).toString(),
               rs.Field(2).toString(),   rs.Field(4).toString(), int(rs.Field(5).toLongLong())};
}

std::vector<Hit> itemsUsedBy(dao::Database& database, const std::vector<Hit>& hits) {
    // Each library's hits are followed together, so that a type two of them
    // name is found once.
    QStringList libraries;
    QHash<QString, QStringList> seeds;
    QSet<qint64> known;
    for (const Hit& hit : hits) {
        // The upper-case key groups hits that spell their library "Abc" and "ABC", while the list
        // keeps the first spelling met.
        const QString key = hit.library.toUpper();
        if (!seeds.contains(key))
            libraries << hit.library;
        seeds[key] << hit.statement;
        known.insert(hit.id);
    }

    std::vector<Hit> used;
    for (const QString& library : libraries) {
        QHash<QString, Hit> foundByStatement;
        const QStringList statements = statementsUsed(
            seeds.value(library.toUpper()), [&](const QString& name) -> std::optional<QString> {
                std::optional<Hit> item = findItemByName(database, library, name);
                if (!item)
                    return std::nullopt;
                // statementsUsed returns texts only, so the item is kept under its statement to be
                // found again below.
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
