#pragma once

// Bulk changes of list boxes: many entries at once without running the
// list's Click, and with one repaint at the end.

#include <QListWidget>
#include <QStringList>
#include <vector>

// A list entry with its item data.
QListWidgetItem* NewEntry(const QString& text, int itemData);
// A new entry with the same text and item data.
QListWidgetItem* CopyOfEntry(const QListWidgetItem& entry);

// Appends the entries; the list takes them over.
void AppendEntries(QListWidget& list, const std::vector<QListWidgetItem*>& entries);

// Removes the entries at the rows given in ascending order; the others keep
// their order.
void RemoveEntries(QListWidget& list, const std::vector<int>& rows);

// The selected rows, in ascending order.
std::vector<int> SelectedRows(const QListWidget& list);

// The text of every entry, in list order.
QStringList EntryTexts(const QListWidget& list);
