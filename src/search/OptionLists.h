#pragma once

// The fixed entries of the option lists: what each entry means and its
// text. An entry's item data is its value's number, so that a list keeps
// the numbers of the form design (7 and 8, 4 and 5); code reads the value
// back, never the text.

#include <QString>
#include <vector>

// "Find In": the column a search matches.
enum class SearchColumn : int {
    Name = 7,      // DisplayName
    Statement = 8, // the full Statement
};

// "Match": where the text stands in the column.
enum class SearchMatch : int {
    AnyPart = 4,     // anywhere
    StartOfWord = 5, // at its start
};

// "View" of the copy frame: the copy list or the copy text in front.
enum class CopyView : int {
    List = 0,
    Text = 1,
};

template <typename Value> struct OptionEntry {
    QString text;
    Value value;
    int itemData() const { return static_cast<int>(value); }
};

// The entries in their order.
std::vector<OptionEntry<SearchColumn>> findInEntries();
std::vector<OptionEntry<SearchMatch>> matchEntries();
std::vector<OptionEntry<CopyView>> viewEntries();
