#pragma once

// A list box whose entries are tab-separated parts, drawn at the list's tab
// stops. Stops are in dialog units, a quarter of the font's average character
// width each, the way list boxes read them.

#include <QListView>
#include <cstdint>
#include <vector>

class TabStopList : public QListView {
    Q_OBJECT
public:
    explicit TabStopList(QWidget* parent = nullptr);

    void setTabStops(std::vector<int16_t> stops);
    const std::vector<int16_t>& tabStops() const { return stops_; }

    // Where each tab-separated part of text starts, in pixels from the left
    // edge of the entry's text.
    std::vector<int> partOffsets(const QString& text) const;

    // Average character width of the list's font, in pixels.
    double averageCharWidth() const;

    // The current entry, which a list holding entries always has.
    int caretRow() const;

    // Entries in the model.
    int count() const;
    // The selected rows, in ascending order.
    std::vector<int> selectedRows() const;
    // Selects exactly row and makes it current; -1 selects nothing.
    void setCurrentRow(int row);

private:
    std::vector<int16_t> stops_;
};
