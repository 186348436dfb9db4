#include "database/ItemCounts.h"

#include "database/Schema.h"
#include "platform/core/Engine.h"

std::vector<LibraryItemCounts> libraryItemCounts(dao::Database& database) {
    // A library without items still gets its row from the outer join; one
    // still being imported, or left unfinished, is not complete: it is left
    // out, as the lists leave it out.
    const QString sql = QStringLiteral(
        "SELECT Libraries.LibID, Library, "
        "COUNT(CASE WHEN APITypeID = ? THEN 1 END), COUNT(CASE WHEN APITypeID = ? THEN 1 END), "
        "COUNT(CASE WHEN APITypeID = ? THEN 1 END), COUNT(CASE WHEN APITypeID = ? THEN 1 END) "
        "FROM Libraries LEFT JOIN APIStatements ON APIStatements.LibID = Libraries.LibID "
        "WHERE Libraries.LibID NOT IN (SELECT LibID FROM UnfinishedImports) "
        "GROUP BY Libraries.LibID, Library ORDER BY Library");
    std::vector<LibraryItemCounts> result;
    dao::Recordset rs =
        database.OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly,
                               {apiTypeId(ApiType::Declares), apiTypeId(ApiType::Constants),
                                apiTypeId(ApiType::Types), apiTypeId(ApiType::Enums)});
    for (; !rs.EOF_(); rs.MoveNext()) {
        LibraryItemCounts counts;
        counts.library = {rs.Field(0).toLongLong(), rs.Field(1).toString()};
        counts.declarations = rs.Field(2).toLongLong();
        counts.constants = rs.Field(3).toLongLong();
        counts.types = rs.Field(4).toLongLong();
        counts.enums = rs.Field(5).toLongLong();
        result.push_back(std::move(counts));
    }
    rs.Close();
    return result;
}
