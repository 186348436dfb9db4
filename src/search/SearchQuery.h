#pragma once

// The search's SELECT, built from the search options. Every value the user
// chose or typed is a bound parameter; the SQL text only varies in which
// conditions it holds.

#include "database/Schema.h"
#include "platform/core/Engine.h"
#include "search/OptionLists.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct SearchOptions {
    SearchColumn column = SearchColumn::Name;
    SearchMatch match = SearchMatch::AnyPart;
    QString text;                    // as typed, untrimmed
    std::optional<qint64> libraryId; // none: every library
    ApiType apiType = ApiType::Declares;
    // Declarations only: none for every DLL.
    std::optional<QString> dll;
};

class JetPattern;

// The LIKE pattern: the text anywhere, or at the start. The user's own
// wildcards stay wildcards.
QString searchPattern(SearchMatch match, const QString& text);

// The longest pattern a search takes.
constexpr int kMaxPatternLength = 1000;
// Throws AppError(ErrNo::InvalidPattern) for a pattern longer than that.
void requireSearchablePattern(const QString& pattern);

// What the pattern of the text lacks for the search to take it, as a hint
// for a text still being typed ("Pattern not finished: ']' missing"); empty
// when the search takes it (or refuses it for another reason).
QString unfinishedPatternHint(SearchMatch match, const QString& text);

// What narrows the rows before the exact LIKE. Every row that the LIKE
// takes passes it, so the hits are those of a full scan.
struct SearchPrefilter {
    // The query of trigrams (trigramQueryFor) that the trigram index of the
    // searched column answers; empty for none.
    QString trigramQuery;
    // Ranges [from, to) of names as the names compare, ORed; empty for none.
    std::vector<std::pair<QString, QString>> nameRanges;
    // Leaves out the items of libraries still being imported (the table of
    // unfinished imports is there).
    bool skipUnfinished = true;
    // With the trigrams, about how many rows the file holds, and how many
    // items hold the leading trigram: at most that many candidates.
    qint64 rows = 0;
    qint64 leadingItems = 0;
};

// What one search reads and how, made once from its options and handed to
// each of its queries: the pattern of the text, compiled once, and the
// prefilter that the database's indexes allow.
struct SearchPlan {
    SearchOptions options;
    // The LIKE pattern (searchPattern).
    QString pattern;
    // The pattern as like() compiles it; none when it is malformed, which
    // the query then reports as it always has.
    std::shared_ptr<const JetPattern> compiled;
    SearchPrefilter prefilter;
};

// The plan of the options with no prefilter: every row is read. Throws for
// a pattern that requireSearchablePattern refuses. The search's own plan,
// with the prefilter, is planSearch's (Search.h).
SearchPlan searchPlan(const SearchOptions& options);

struct SearchQuery {
    QString sql;
    dao::Params params;
    // The compiled pattern, bound in place of its text at the 1-based
    // placeholder patternParam when the query runs (runSearchQuery).
    std::shared_ptr<const JetPattern> pattern;
    int patternParam = 0;
};

// Whether the hits carry their statements, or only what the lists show;
// FullAndLine adds the line where each item begins in its file.
enum class HitText { Full, Listed, FullAndLine };
// Whether the query orders its rows, or leaves the order to the caller
// (sortHits), who can sort without reading the rows in name order.
enum class HitOrder { ByName, AsRead };

// Columns: id, DisplayName, Statement (NULL for HitText::Listed),
// APIStatements.LibID, Library, DLL, APITypeID, and Line for
// HitText::FullAndLine (a file without the column has no such query); ordered by DisplayName, then
// by id. Without a prefilter the query reads every row. Throws for a pattern
// that requireSearchablePattern refuses.
SearchQuery buildSearchQuery(const SearchOptions& options);
SearchQuery buildSearchQuery(const SearchPlan& plan, HitText text = HitText::Full,
                             HitOrder order = HitOrder::ByName);

// The trigrams of the pattern's runs of plain characters of three or more,
// folded as like() folds them, each once, in the order they first appear.
// Every text the pattern matches holds all of them, folded.
std::vector<QString> patternTrigrams(const QString& pattern);

// The query of the items holding every one of the trigrams, for
// trigram_match: each in double quotes, joined by AND.
QString trigramQueryFor(const std::vector<QString>& trigrams);

// Ranges of names that hold every name the pattern matches: one per way of
// writing the start of the pattern's plain prefix that like() takes, under
// the names' collation (which folds ASCII letters only). Empty when the
// pattern starts with a wildcard.
std::vector<std::pair<QString, QString>> nameRangesFor(const QString& pattern);
