#pragma once

// The search's SELECT, built from the search options. Every value the user
// chose or typed is a bound parameter; the SQL text only varies in which
// conditions it holds.

#include "platform/Engine.h"

#include <QString>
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

// Columns: id, DisplayName, Statement, APIStatements.LibID, Library; ordered
// by DisplayName.
SearchQuery BuildSearchQuery(const SearchOptions& options);
