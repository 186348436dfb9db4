#pragma once

// The search's SELECT, built from the search options. Every value the user
// chose or typed is a bound parameter; the SQL text only varies in which
// conditions it holds.

#include "platform/Engine.h"

#include <QString>
#include <utility>
#include <vector>

namespace SearchOption {
// Item data of the "Find In" entries.
constexpr int ByName = 7;
constexpr int ByStatement = 8;
// Item data of the "Match" entries.
constexpr int AnyPart = 4;
constexpr int StartOfWord = 5;
// Item data of the all-libraries entry.
constexpr int AllLibraries = -2;
} // namespace SearchOption

// An entry of an option list: its text and its item data.
struct OptionEntry {
    QString text;
    int itemData = 0;
};
// The "Find In" and "Match" entries, in their order.
std::vector<OptionEntry> FindInEntries();
std::vector<OptionEntry> MatchEntries();

struct SearchOptions {
    int column = SearchOption::ByName;
    int match = SearchOption::AnyPart;
    QString text; // as typed, untrimmed
    qint64 libraryId = SearchOption::AllLibraries;
    int apiType = 0;
    QString dll; // the DLL drop-down's text; empty or "ALL" for every DLL
};

struct SearchQuery {
    QString sql;
    dao::Params params;
};

// The LIKE pattern: the text anywhere, or at the start. The user's own
// wildcards stay wildcards.
QString SearchPattern(int match, const QString& text);

// The longest pattern a search takes.
constexpr int kMaxPatternLength = 1000;
// Throws AppError(ErrNo::InvalidPattern) for a pattern longer than that.
void RequireSearchablePattern(const QString& pattern);

// What narrows the rows before the exact LIKE. Every row that the LIKE
// takes passes it, so the hits are those of a full scan.
struct SearchPrefilter {
    // The query of trigrams (TrigramQuery) that the trigram index of the
    // searched column answers; empty for none.
    QString trigramQuery;
    // Ranges [from, to) of names as the names compare, ORed; empty for none.
    std::vector<std::pair<QString, QString>> nameRanges;
    // Leaves out the items of libraries still being imported (the table of
    // unfinished imports is there).
    bool skipUnfinished = true;
};

// Columns: id, DisplayName, Statement, APIStatements.LibID, Library, DLL,
// APITypeID; ordered
// by DisplayName, then by id. Without a prefilter the query reads every row.
// Throws for a pattern that RequireSearchablePattern refuses.
SearchQuery BuildSearchQuery(const SearchOptions& options);
SearchQuery BuildSearchQuery(const SearchOptions& options, const SearchPrefilter& prefilter);

// The trigrams of the pattern's runs of plain characters of three or more,
// folded as like() folds them, each once, in the order they first appear.
// Every text the pattern matches holds all of them, folded.
std::vector<QString> PatternTrigrams(const QString& pattern);

// The query of the items holding every one of the trigrams, for
// trigram_match: each in double quotes, joined by AND.
QString TrigramQuery(const std::vector<QString>& trigrams);

// Ranges of names that hold every name the pattern matches: one per way of
// writing the start of the pattern's plain prefix that like() takes, under
// the names' collation (which folds ASCII letters only). Empty when the
// pattern starts with a wildcard.
std::vector<std::pair<QString, QString>> NameRanges(const QString& pattern);
