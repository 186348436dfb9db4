/*
 * Read-only queries that fill lists from the database. Each call runs its own SQL over the shared
 * connection and builds a fresh result, so nothing is cached here; changeStamp gives callers a
 * cheap way to tell when their lists may be out of date.
 */
#include "database/Catalog.h"

#include "database/DllNames.h"
#include "platform/core/Sql.h"

std::vector<Library> Catalog::libraries() const {
    std::vector<Library> result;
    // A library still being imported is not complete: it is left out.
    sql::Statement st(db_, QStringLiteral("SELECT LibID, Library  FROM Libraries WHERE LibID NOT "
                                          "IN (SELECT LibID FROM UnfinishedImports) ORDER BY "
                                          "Library"));
    while (st.step())
        result.push_back({st.integer(0), st.text(1)});
    return result;
}

std::vector<ApiTypeEntry> Catalog::apiTypes() const {
    std::vector<ApiTypeEntry> result;
    sql::Statement st(
        db_, QStringLiteral("SELECT APITypeID, APITypeName FROM APITypes ORDER BY APITypeName "));
    while (st.step()) {
        if (const std::optional<ApiType> type = apiTypeOf(st.integer(0)))
            result.push_back({*type, st.text(1)});
    }
    return result;
}

// BINARY grouping keeps spellings apart: three rows of "user32" and one of "USER32" give two
// pairs, with counts 3 and 1, for oneSpellingPerDll to merge.
QStringList Catalog::dlls(qint64 libId) const {
    std::vector<std::pair<QString, qint64>> spellings;
    sql::Statement st(
        db_, QStringLiteral("SELECT DLL, count(*) FROM APIStatements WHERE APITypeID = ? AND "
                            "LibID = ? GROUP BY DLL COLLATE BINARY ORDER BY DLL COLLATE BINARY"));
    st.bind(1, apiTypeId(ApiType::Declares)).bind(2, libId);
    while (st.step())
        spellings.emplace_back(st.text(0), st.integer(1));
    return oneSpellingPerDll(spellings);
}

// SQLite leaves this number alone for commits of the same connection, and two values compare only
// when both came from that connection.
qint64 Catalog::changeStamp() const {
    return sql::integerOf(db_, QStringLiteral("PRAGMA data_version"));
}
