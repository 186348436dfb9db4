#include "database/ItemCounts.h"

#include "database/Schema.h"
#include "platform/core/Sql.h"

std::vector<LibraryItemCounts> libraryItemCounts(dao::Database& database) {
    // A library without items still gets its row from the outer join; one
    // still being imported, or left unfinished, is not complete: it is left
    // out, as the lists leave it out.
    const QString query = QStringLiteral(
        "SELECT Libraries.LibID, Library, "
        "COUNT(CASE WHEN APITypeID = ? THEN 1 END), COUNT(CASE WHEN APITypeID = ? THEN 1 END), "
        "COUNT(CASE WHEN APITypeID = ? THEN 1 END), COUNT(CASE WHEN APITypeID = ? THEN 1 END) "
        "FROM Libraries LEFT JOIN APIStatements ON APIStatements.LibID = Libraries.LibID "
        "WHERE Libraries.LibID NOT IN (SELECT LibID FROM UnfinishedImports) "
        "GROUP BY Libraries.LibID, Library ORDER BY Library");
    std::vector<LibraryItemCounts> result;
    sql::Statement st(database, query);
    st.bind(1, apiTypeId(ApiType::Declares))
        .bind(2, apiTypeId(ApiType::Constants))
        .bind(3, apiTypeId(ApiType::Types))
        .bind(4, apiTypeId(ApiType::Enums));
    while (st.step()) {
        LibraryItemCounts counts;
        counts.library = {st.integer(0), st.text(1)};
        counts.declarations = st.integer(2);
        counts.constants = st.integer(3);
        counts.types = st.integer(4);
        counts.enums = st.integer(5);
        result.push_back(std::move(counts));
    }
    return result;
}
