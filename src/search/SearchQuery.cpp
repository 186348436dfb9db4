#include "search/SearchQuery.h"

#include "database/Schema.h"

std::vector<OptionEntry> FindInEntries() {
    return {{QStringLiteral("Name"), SearchOption::ByName},
            {QStringLiteral("Full Declare"), SearchOption::ByStatement}};
}

std::vector<OptionEntry> MatchEntries() {
    return {{QStringLiteral("Any Part of Word"), SearchOption::AnyPart},
            {QStringLiteral("Start of Word"), SearchOption::StartOfWord}};
}

QString SearchPattern(int match, const QString& text) {
    if (match == SearchOption::StartOfWord)
        return text + QLatin1Char('*');
    return QLatin1Char('*') + text + QLatin1Char('*');
}

SearchQuery BuildSearchQuery(const SearchOptions& options) {
    const QString column = options.column == SearchOption::ByStatement
                               ? QStringLiteral("Statement")
                               : QStringLiteral("DisplayName");
    SearchQuery q;
    q.sql = QStringLiteral("SELECT id, DisplayName, Statement, APIStatements.LibID, Library "
                           "FROM APIStatements, Libraries "
                           "WHERE APIStatements.LibID = Libraries.LibID AND ") +
            column + QStringLiteral(" LIKE ?");
    q.params.push_back(SearchPattern(options.match, options.text));
    if (options.libraryId != SearchOption::AllLibraries) {
        q.sql += QStringLiteral(" AND APIStatements.LibID = ?");
        q.params.push_back(options.libraryId);
    }
    q.sql += QStringLiteral(" AND APITypeID = ?");
    q.params.push_back(options.apiType);
    if (options.apiType == ApiType::Declares && !options.dll.isEmpty() &&
        options.dll != QLatin1String("ALL")) {
        q.sql += QStringLiteral(" AND DLL = ?");
        q.params.push_back(options.dll);
    }
    q.sql += QStringLiteral(" ORDER BY DisplayName");
    return q;
}
