#include "database/Catalog.h"

#include "platform/Engine.h"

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
    for (; !rs.EOF_(); rs.MoveNext())
        result.push_back({int(rs.Field(0).toLongLong()), rs.Field(1).toString()});
    rs.Close();
    return result;
}

QStringList Catalog::dlls(qint64 libId) const {
    QStringList result;
    dao::Recordset rs = db_.OpenRecordset(
        QStringLiteral("SELECT DISTINCT DLL FROM APIStatements WHERE APITypeID = 1 AND "
                       "LibID = ? ORDER BY DLL"),
        dao::dbOpenSnapshot, dao::dbForwardOnly, {libId});
    for (; !rs.EOF_(); rs.MoveNext())
        result << rs.Field(0).toString();
    rs.Close();
    return result;
}
