/*
 * Builds the fixed entries of the three option lists in display order, pairing each text with its
 * enum value; itemData later turns that value into a number, such as 7 for "Name".
 */
#include "search/OptionLists.h"

std::vector<OptionEntry<SearchColumn>> findInEntries() {
    return {{QStringLiteral("Name"), SearchColumn::Name},
            {QStringLiteral("Full Declare"), SearchColumn::Statement}};
}

std::vector<OptionEntry<SearchMatch>> matchEntries() {
    return {{QStringLiteral("Any Part of Word"), SearchMatch::AnyPart},
            {QStringLiteral("Start of Word"), SearchMatch::StartOfWord}};
}

std::vector<OptionEntry<CopyView>> viewEntries() {
    // Each with one leading space, as the form design has them.
    return {{QStringLiteral(" As List"), CopyView::List},
            {QStringLiteral(" As Text"), CopyView::Text}};
}
