/*
 * Sets up a table view to behave like a list box and translates between rows and Qt's selection
 * model. The calls work without a model: the count is 0, the caret -1 and the selection empty.
 * focusInEvent builds on caretRow and setCurrentRow to give keyboard users a selected row.
 */
#include "platform/ui/ItemTable.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <algorithm>

ItemTable::ItemTable(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(true);
    // Tab moves on to the next widget instead of stepping through the cells.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // One line a row, sized once from the font instead of per row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(false);
}

int ItemTable::count() const {
    return model() ? model()->rowCount() : 0;
}

int ItemTable::caretRow() const {
    if (count() == 0)
        return -1;
    // With no current index the row is -1, and the first row stands in; nothing is made current by
    // asking.
    const int row = currentIndex().row();
    return row >= 0 ? row : 0;
}

std::vector<int> ItemTable::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // Ranges come in no fixed order, and two can cover the same row in different columns. Ranges 5
    // to 6 and 2 to 2 give 2, 5, 6, and a row met twice is listed once.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ItemTable::setCurrentRow(int row) {
    if (!selectionModel())
        return;
    if (row < 0) {
        // Drops the current index as well as the selection, so caretRow falls back to row 0
        // afterwards.
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

QSize ItemTable::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    return {QTableView::minimumSizeHint().width(), frame + horizontalHeader()->sizeHint().height() +
                                                       2 * verticalHeader()->defaultSectionSize()};
}

void ItemTable::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // A click selects what it hits by itself; Tab, Backtab and access keys
    // find a selection waiting.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
        reason != Qt::ShortcutFocusReason)
        return;
    // A selection already there is left alone, as the user may be returning to several chosen
    // rows. Otherwise the row that was current is selected again, or the first one.
    if (count() > 0 && selectionModel() && !selectionModel()->hasSelection()) {
        setCurrentRow(caretRow());
        scrollTo(currentIndex());
    }
}
