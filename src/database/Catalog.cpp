#include "database/Catalog.h"

#include "database/DllNames.h"
#include "platform/core/Engine.h"

std::vector<Library> Catalog::libraries() const {
    std::vector<Library> result;
    // A library still being imported is not complete: it is left out.
    dao::Recordset rs = db_.OpenRecordset(
        QStringLiteral("SELECT LibID, Library  FROM Libraries WHERE LibID NOT IN (SELECT LibID "
                       "FROM UnfinishedImports) ORDER BY Library"));
    for (; !rs.EOF_(); rs.MoveNext())
        result.push_back({rs.Field(0).toLongLong(), rs.Field(1).toString()});
    rs.Close();
    return result;
}

std::vector<ApiTypeEntry> Catalog::apiTypes() const {
    std::vector<ApiTypeEntry> result;
    dao::Recordset rs = db_.OpenRecordset(
        QStringLiteral("SELECT APITypeID, APITypeName FROM APITypes ORDER BY APITypeName "));
    for (; !rs.EOF_(); rs.MoveNext()) {
        if (const std::optional<ApiType> type = apiTypeOf(rs.Field(0).toLongLong()))
            result.push_back({*type, rs.Field(1).toString()});
    }
    rs.Close();
    return result;
}

QStringList Catalog::dlls(qint64 libId) const {
    std::vector<std::pair<QString, qint64>> spellings;
    dao::Recordset rs = db_.OpenRecordset(
        QStringLiteral("SELECT DLL, count(*) FROM APIStatements WHERE APITypeID = ? AND "
                       "LibID = ? GROUP BY DLL COLLATE BINARY ORDER BY DLL COLLATE BINARY"),
        dao::dbOpenSnapshot, dao::dbForwardOnly, {apiTypeId(ApiType::Declares), libId});
    for (; !rs.EOF_(); rs.MoveNext())
        spellings.emplace_back(rs.Field(0).toString(), rs.Field(1).toLongLong());
    rs.Close();
    return oneSpellingPerDll(spellings);
}

qint64 Catalog::changeStamp() const {
    dao::Recordset rs = db_.OpenRecordset(QStringLiteral("PRAGMA data_version"));
    const qint64 stamp = rs.Field(0).toLongLong();
    rs.Close();
    return stamp;
}
