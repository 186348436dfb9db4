#pragma once

// A list of items shown as a table: one item a row, whole rows selected, and
// the calls a list box offers (count, current and selected rows). A row
// becomes current and selected when the keyboard brings the focus in, so
// that the keys that act on a selection work at once.

#include <QTableView>
#include <vector>

class ItemTable : public QTableView {
    Q_OBJECT
public:
    explicit ItemTable(QWidget* parent = nullptr);

    // Rows in the model.
    int count() const;
    // The current row, which a table holding rows always has.
    int caretRow() const;
    // The selected rows, in ascending order.
    std::vector<int> selectedRows() const;
    // Selects exactly row and makes it current; -1 selects nothing.
    void setCurrentRow(int row);

    // Room for the header and two rows: a window at its least size still
    // shows what the list holds.
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
