#pragma once

#include "search/Hit.h"
#include "shell/HitListModel.h"

#include <QGroupBox>
#include <optional>
#include <vector>

class ItemTable;
class QGridLayout;
class QPushButton;
class QVBoxLayout;

// A frame around a list of hits (the found items, the copied items): the
// list as a table over its model, its columns following what it holds, and
// Ctrl+C handing on the selected hits' code. The frame's commands and other
// controls are the subclass's.
class HitListFrame : public QGroupBox {
    Q_OBJECT
public:
    HitListFrame(const QString& caption, const QString& listName, QWidget* parent);

    HitListModel& model() { return model_; }
    const HitListModel& model() const { return model_; }

    int count() const;
    // The current row, which a list holding rows always has; -1 when empty.
    int caretRow() const;
    // The current row as the selection model has it; -1 for none.
    int currentRow() const;
    std::vector<int> selectedRows() const;
    bool hasSelection() const;
    // Whether widget is this frame's list.
    bool isList(const QObject* widget) const;
    bool listHasFocus() const;
    void focusList();
    // Makes row current and selected without the selection's signal (-1:
    // none), as a change by code that raises Click itself.
    void setCurrentRowQuietly(int row);
    void scrollToRow(int row);
    // The columns as wide as what they show; the name takes what is left.
    void fitColumns();
    // The hit the details show: the current row when selected, else the
    // first selected; its statement read. None without a selection.
    std::optional<Hit> detailsHit() const;
    // The selected hits, their statements read.
    std::vector<Hit> selectedHits() const;

signals:
    // The user changed the selection.
    void selectionChanged();
    // Ctrl+C or the context menu's Copy.
    void copyRequested();

protected:
    // The frame's grid, and a column of command buttons at its right.
    QGridLayout* frameGrid();
    static QVBoxLayout* buttonColumn(const std::initializer_list<QPushButton*>& buttons);
    static QPushButton* makeButton(QWidget* parent, const QString& caption, const char* name);
    ItemTable* list() const { return list_; }

private:
    HitListModel model_;
    ItemTable* list_;
};
