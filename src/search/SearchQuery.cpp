#include "search/SearchQuery.h"

#include "convert/WinApiReference.h"
#include "database/DllNames.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/AppError.h"
#include "platform/core/JetLike.h"

#include <algorithm>
#include <map>
#include <string>

QString searchPattern(SearchMatch match, const QString& text) {
    if (match == SearchMatch::StartOfWord)
        return text + QLatin1Char('*');
    return QLatin1Char('*') + text + QLatin1Char('*');
}

void requireSearchablePattern(const QString& pattern) {
    if (pattern.size() > kMaxPatternLength)
        throw AppError(ErrNo::InvalidPattern,
                       QStringLiteral("The search text is too long: a search pattern may hold "
                                      "at most %1 characters, and this one holds %2.")
                           .arg(kMaxPatternLength)
                           .arg(pattern.size()));
}

QString unfinishedPatternHint(SearchMatch match, const QString& text) {
    try {
        JetPattern::compile(searchPattern(match, text));
    } catch (const AppError& e) {
        // The one malformed pattern: a bracket that is not closed.
        if (e.number() == ErrNo::InvalidPattern)
            return QStringLiteral("Pattern not finished: ']' missing");
    }
    return {};
}

SearchPlan searchPlan(const SearchOptions& options) {
    SearchPlan plan;
    plan.options = options;
    plan.pattern = searchPattern(options.match, options.text);
    requireSearchablePattern(plan.pattern);
    try {
        // As like() receives it, through UTF-8.
        plan.compiled = std::make_shared<const JetPattern>(
            JetPattern::compile(QString::fromUtf8(plan.pattern.toUtf8())));
    } catch (const AppError&) {
        // The query's like() tells it.
    }
    return plan;
}

SearchQuery buildSearchQuery(const SearchOptions& options) {
    return buildSearchQuery(searchPlan(options));
}

SearchQuery buildSearchQuery(const SearchPlan& plan, HitText text, HitOrder order) {
    const SearchOptions& options = plan.options;
    const SearchPrefilter& prefilter = plan.prefilter;
    const bool byStatement = options.column == SearchColumn::Statement;
    const QString column =
        byStatement ? QStringLiteral("Statement") : QStringLiteral("DisplayName");
    SearchQuery q;
    // The trigrams' candidates lead, their ids ascending, each row fetched
    // by its id: the seeks move forward through the table, and no table of
    // the ids is made first as for "id IN (...)". CROSS JOIN keeps that order.
    const bool byTrigrams = !prefilter.trigramQuery.isEmpty();
    const QString rows =
        byTrigrams
            ? QStringLiteral("trigram_match('%1', ?) AS Candidates CROSS JOIN APIStatements")
                  .arg(QLatin1String(byStatement ? kStatementTrigrams.table : kNameTrigrams.table))
            : QStringLiteral("APIStatements");
    if (byTrigrams)
        q.params.push_back(prefilter.trigramQuery);
    // The listed columns are all in the names index, which a walk of it
    // reads without the rows; the libraries' names are the caller's to look
    // up, once per library, so the join is left out.
    q.sql =
        text != HitText::Listed
            ? QStringLiteral("SELECT APIStatements.id, DisplayName, Statement, "
                             "APIStatements.LibID, Library, DLL, APITypeID%1 FROM %2, "
                             "Libraries WHERE APIStatements.LibID = Libraries.LibID AND ")
                  .arg(text == HitText::FullAndLine ? QStringLiteral(", Line") : QString(), rows)
            : QStringLiteral("SELECT APIStatements.id, DisplayName, NULL, LibID, NULL, DLL, "
                             "APITypeID FROM %1 WHERE ")
                  .arg(rows);
    if (byTrigrams)
        q.sql += QStringLiteral("APIStatements.id = Candidates.id AND ");
    q.sql += column + QStringLiteral(" LIKE ?");
    q.params.push_back(plan.pattern);
    q.pattern = plan.compiled;
    q.patternParam = int(q.params.size());

    if (!prefilter.nameRanges.empty()) {
        QStringList ranges;
        for (const auto& [from, to] : prefilter.nameRanges) {
            ranges << QStringLiteral("(DisplayName >= ? AND DisplayName < ?)");
            q.params.push_back(from);
            q.params.push_back(to);
        }
        q.sql += QStringLiteral(" AND (") + ranges.join(QStringLiteral(" OR ")) + u')';
    }
    if (options.libraryId) {
        q.sql += QStringLiteral(" AND APIStatements.LibID = ?");
        q.params.push_back(*options.libraryId);
    }
    q.sql += QStringLiteral(" AND APITypeID = ?");
    q.params.push_back(apiTypeId(options.apiType));
    if (options.apiType == ApiType::Declares && options.dll) {
        // Every spelling of the DLL: the file's blanks around it are
        // stored with it, and letter case is ignored as the column does.
        const QString inDll = QStringLiteral("trim(DLL, ' ' || char(9)) COLLATE NOCASE IN (?, ?)");
        // A DLL that hands on another's functions (wsock32 those of
        // ws2_32) finds them too, declared for the other.
        std::map<QString, QStringList> handedOn; // DLL -> the names it hands on
        for (const RefFunction* function : WinApiReference::builtIn().handedOnBy(*options.dll))
            handedOn[function->dll] << function->name;
        q.sql += QStringLiteral(" AND (") + inDll;
        for (const QString& spelling : dllSpellings(*options.dll))
            q.params.push_back(spelling);
        for (const auto& [dll, names] : handedOn) {
            q.sql += QStringLiteral(" OR (") + inDll + QStringLiteral(" AND DisplayName IN (") +
                     QStringList(names.size(), QStringLiteral("?")).join(u',') +
                     QStringLiteral("))");
            for (const QString& spelling : dllSpellings(dll))
                q.params.push_back(spelling);
            for (const QString& name : names)
                q.params.push_back(name);
        }
        q.sql += u')';
    }
    if (prefilter.skipUnfinished)
        q.sql +=
            QStringLiteral(" AND APIStatements.LibID NOT IN (SELECT LibID FROM UnfinishedImports)");
    // The id settles equal names, so every way to the rows gives one order.
    // Walking the names index gives that order without a sort, and like()
    // reads each name from the index, fetching only the rows it takes: the
    // way for a read of every name or a range of them. A statement is in its
    // row only, which a scan reads in turn and then sorts; the trigram index
    // names few rows, fetched and sorted. There the plus signs keep SQLite
    // off the names index, and the names' collation stays.
    if (order == HitOrder::AsRead)
        return q;
    const bool walkNames = !byStatement && prefilter.trigramQuery.isEmpty();
    q.sql += walkNames ? QStringLiteral(" ORDER BY DisplayName, APIStatements.id")
                       : QStringLiteral(" ORDER BY +DisplayName, +APIStatements.id");
    return q;
}

namespace {
// The pattern as like() receives it: through UTF-8, where a lone surrogate
// becomes U+FFFD.
QString asStored(const QString& pattern) {
    return QString::fromUtf8(pattern.toUtf8());
}

QString folded(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string result;
    JetPattern::foldUtf8(utf8.constData(), size_t(utf8.size()), result);
    return QString::fromUtf8(result.data(), qsizetype(result.size()));
}

// The smallest text above every text that starts with prefix, as SQLite
// compares UTF-8; empty when there is none.
std::u32string nextAfterAll(std::u32string prefix) {
    while (!prefix.empty()) {
        char32_t next = prefix.back() + 1;
        if (next >= 0xD800 && next <= 0xDFFF)
            next = 0xE000;
        if (next <= QChar::LastValidCodePoint) {
            prefix.back() = next;
            return prefix;
        }
        prefix.pop_back();
    }
    return prefix;
}
} // namespace

std::vector<QString> patternTrigrams(const QString& pattern) {
    std::vector<QString> trigrams;
    for (const QString& run : JetPattern::literalRuns(asStored(pattern))) {
        const std::u32string chars = folded(run).toStdU32String();
        for (size_t i = 0; i + 3 <= chars.size(); ++i) {
            const std::u32string three = chars.substr(i, 3);
            // The query is read up to a NUL.
            if (three.find(U'\0') != std::u32string::npos)
                continue;
            const QString trigram = QString::fromStdU32String(three);
            if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end())
                trigrams.push_back(trigram);
        }
    }
    return trigrams;
}

QString trigramQueryFor(const std::vector<QString>& trigrams) {
    QStringList phrases;
    for (QString trigram : trigrams)
        phrases << u'"' + trigram.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return phrases.join(QStringLiteral(" AND "));
}

std::vector<std::pair<QString, QString>> nameRangesFor(const QString& pattern) {
    // Each character of the prefix multiplies the ranges by its ways of
    // being written; the prefix is cut where they would grow too many.
    constexpr size_t kMaxRanges = 8;
    std::vector<std::u32string> starts{std::u32string()};
    for (const char32_t c : JetPattern::literalPrefix(asStored(pattern)).toStdU32String()) {
        std::vector<char32_t> ways;
        for (char32_t same : JetPattern::sameCharacters(c)) {
            // The names' collation takes an ASCII letter in either case.
            if (same >= 'A' && same <= 'Z')
                same += 'a' - 'A';
            if (std::find(ways.begin(), ways.end(), same) == ways.end())
                ways.push_back(same);
        }
        if (starts.size() * ways.size() > kMaxRanges)
            break;
        std::vector<std::u32string> longer;
        for (const std::u32string& start : starts)
            for (char32_t way : ways)
                longer.push_back(start + way);
        starts = std::move(longer);
    }
    std::vector<std::pair<QString, QString>> ranges;
    for (const std::u32string& start : starts) {
        const std::u32string end = nextAfterAll(start);
        if (end.empty())
            return {};
        ranges.emplace_back(QString::fromStdU32String(start), QString::fromStdU32String(end));
    }
    return ranges;
}
