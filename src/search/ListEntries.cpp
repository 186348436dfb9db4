#include "search/ListEntries.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <algorithm>

namespace {
// Holds the list's signals and repaints for the length of a bulk change.
class BulkChange {
public:
    explicit BulkChange(QListWidget& list)
        : list_(list), blocker_(&list), wasEnabled_(list.updatesEnabled()) {
        list_.setUpdatesEnabled(false);
    }
    ~BulkChange() { list_.setUpdatesEnabled(wasEnabled_); }
    BulkChange(const BulkChange&) = delete;
    BulkChange& operator=(const BulkChange&) = delete;

private:
    QListWidget& list_;
    QSignalBlocker blocker_;
    bool wasEnabled_;
};

// Up to this many rows are removed in place. The list shifts the entries
// behind each removed one, so for more it is cheaper to rebuild the list
// from the entries that stay.
constexpr size_t kRemoveInPlace = 1000;
} // namespace

QListWidgetItem* NewEntry(const QString& text, int itemData) {
    auto* entry = new QListWidgetItem(text);
    entry->setData(Qt::UserRole, itemData);
    return entry;
}

QListWidgetItem* CopyOfEntry(const QListWidgetItem& entry) {
    return NewEntry(entry.text(), entry.data(Qt::UserRole).toInt());
}

void AppendEntries(QListWidget& list, const std::vector<QListWidgetItem*>& entries) {
    BulkChange bulk(list);
    for (QListWidgetItem* entry : entries)
        list.addItem(entry);
}

void RemoveEntries(QListWidget& list, const std::vector<int>& rows) {
    if (rows.empty())
        return;
    if (rows.size() == size_t(list.count())) {
        BulkChange bulk(list);
        list.clear();
        return;
    }
    if (rows.size() > kRemoveInPlace) {
        std::vector<QListWidgetItem*> kept;
        kept.reserve(size_t(list.count()) - rows.size());
        auto removed = rows.begin();
        for (int row = 0; row < list.count(); ++row) {
            if (removed != rows.end() && *removed == row)
                ++removed;
            else
                kept.push_back(CopyOfEntry(*list.item(row)));
        }
        {
            BulkChange bulk(list);
            list.clear();
        }
        AppendEntries(list, kept);
        return;
    }
    BulkChange bulk(list);
    // Each run of adjacent rows goes in one step, the last run first.
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        list.model()->removeRows(rows[begin], int(end - begin));
        end = begin;
    }
}

std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    const QModelIndexList selected = list.selectionModel()->selectedIndexes();
    rows.reserve(size_t(selected.size()));
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList EntryTexts(const QListWidget& list) {
    QStringList texts;
    texts.reserve(list.count());
    for (int row = 0; row < list.count(); ++row)
        texts << list.item(row)->text();
    return texts;
}
