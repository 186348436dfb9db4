#include "search/Search.h"

#include "platform/Engine.h"

void findHits(dao::Database& database, const SearchOptions& options, std::vector<Hit>& hits) {
    const SearchQuery query = BuildSearchQuery(options);
    dao::Recordset rs =
        database.OpenRecordset(query.sql, dao::dbOpenSnapshot, dao::dbForwardOnly, query.params);
    for (; !rs.EOF_(); rs.MoveNext())
        hits.push_back({rs.Field(0).toLongLong(), rs.Field(1).toString(), rs.Field(4).toString(),
                        rs.Field(2).toString()});
    rs.Close();
}

std::vector<Hit> findHits(dao::Database& database, const SearchOptions& options) {
    std::vector<Hit> hits;
    findHits(database, options, hits);
    return hits;
}
