/*
 * Pairs a list view with its own hit model inside a group box, and supplies the layout and button
 * helpers a derived frame builds itself from. Changes in the model decide whether the type column
 * shows, which in turn refits the column widths. Selection changes and copy requests leave as
 * signals. Hits are handed out as copies whose statements are read at that moment.
 */
#include "shell/HitListFrame.h"

#include "platform/ui/ItemTable.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

HitListFrame::HitListFrame(const QString& caption, const QString& listName, QWidget* parent)
    : QGroupBox(caption, parent), list_(new ItemTable(this)) {
    list_->setObjectName(listName);
    // Must come before the connection to selectionModel() below, because setting a model gives the
    // view a new selection model.
    list_->setModel(&model_);
    // The columns: the name takes the width the others leave, and they
    // follow what the list holds (fitColumns); the user drags them.
    const int average = list_->fontMetrics().averageCharWidth();
    QHeaderView* header = list_->horizontalHeader();
    header->setStretchLastSection(false);
    // Only this section stretches; with the last one stretching too, the two would share the spare
    // width.
    header->setSectionResizeMode(HitListModel::NameColumn, QHeaderView::Stretch);
    list_->setColumnWidth(HitListModel::DllColumn, 12 * average);
    list_->setColumnWidth(HitListModel::LibraryColumn, 16 * average);
    list_->setColumnHidden(HitListModel::TypeColumn, true);

    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HitListFrame::selectionChanged);
    // A list that holds items of several types says which each is.
    const auto showTypes = [this] {
        const bool hidden = !model_.holdsSeveralTypes();
        // This runs at each reset, insertion and removal, so it stops here unless the column's
        // visibility really flips.
        if (hidden == list_->isColumnHidden(HitListModel::TypeColumn))
            return;
        // Shown or hidden before the fit, since fitColumns passes over hidden columns.
        list_->setColumnHidden(HitListModel::TypeColumn, hidden);
        fitColumns();
    };
    connect(&model_, &QAbstractItemModel::modelReset, list_, showTypes);
    connect(&model_, &QAbstractItemModel::rowsInserted, list_, showTypes);
    connect(&model_, &QAbstractItemModel::rowsRemoved, list_, showTypes);
    // Ctrl+C and the context menu's Copy hand on the selected hits' code;
    // the list's own Ctrl+C would copy a name alone.
    auto* copy = new QAction(QStringLiteral("&Copy"), list_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while this list itself has the focus, so lists in other frames can
    // use the same keys without ambiguity.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &HitListFrame::copyRequested);
    list_->addAction(copy);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

int HitListFrame::count() const {
    return list_->count();
}

int HitListFrame::caretRow() const {
    return list_->caretRow();
}

int HitListFrame::currentRow() const {
    // Gives -1 when the list has no current item.
    return list_->currentIndex().row();
}

std::vector<int> HitListFrame::selectedRows() const {
    return list_->selectedRows();
}

bool HitListFrame::hasSelection() const {
    return list_->selectionModel()->hasSelection();
}

bool HitListFrame::isList(const QObject* widget) const {
    return widget && widget == list_;
}

bool HitListFrame::listHasFocus() const {
    return list_->hasFocus();
}

void HitListFrame::focusList() {
    list_->setFocus(Qt::TabFocusReason);
}

void HitListFrame::setCurrentRowQuietly(int row) {
    {
        // Blocking the selection model keeps selectionChanged from being emitted, but the view
        // learns of the change by the same signals. It would go on showing the old row, hence the
        // explicit repaint once the block is over.
        const QSignalBlocker quiet(list_->selectionModel());
        list_->setCurrentRow(row);
    }
    list_->viewport()->update();
}

void HitListFrame::scrollToRow(int row) {
    list_->scrollTo(model_.index(row, 0));
}

void HitListFrame::fitColumns() {
    // Measured on the first rows only, by the font, so that a long list
    // costs no more than a short one; a very long name is cut.
    constexpr int kMeasuredRows = 200;
    const QFontMetrics metrics = list_->fontMetrics();
    // Room on both sides of a text: a style margin of 2 pixels gives 2 * (2 + 1) + 4 = 10.
    const int margin =
        2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1) + 4;
    const int most = 40 * metrics.averageCharWidth();
    const int rows = std::min(list_->count(), kMeasuredRows);
    for (const int column :
         {HitListModel::DllColumn, HitListModel::LibraryColumn, HitListModel::TypeColumn}) {
        if (list_->isColumnHidden(column))
            continue;
        // Starting from the heading, in the header's own font and with the margin doubled, keeps
        // the heading readable when the rows are short or there are none.
        int width = list_->horizontalHeader()->fontMetrics().horizontalAdvance(
                        model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    2 * margin;
        for (int row = 0; row < rows; ++row)
            width = std::max(
                width,
                metrics.horizontalAdvance(model_.index(row, column).data().toString()) + margin);
        // The cap comes last and binds the heading too: with an average character of 7 pixels, a
        // text of 500 is cut to 280.
        width = std::min(width, most);
        // A width the user dragged lasts only until the next fit.
        if (list_->columnWidth(column) != width)
            list_->setColumnWidth(column, width);
    }
}

std::optional<Hit> HitListFrame::detailsHit() const {
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return std::nullopt;
    const int current = currentRow();
    // The current row need not be selected, for instance after Ctrl+click deselects it. With rows
    // 2 and 5 selected and 3 current, row 2 is taken.
    const int row = std::find(selected.begin(), selected.end(), current) != selected.end()
                        ? current
                        : selected.front();
    // Read apart: the list reads its rows' statements as it shows them.
    std::vector<Hit> one = model_.hitsAt({row});
    model_.readStatements(one);
    return std::move(one.front());
}

std::vector<Hit> HitListFrame::selectedHits() const {
    std::vector<Hit> hits = model_.hitsAt(selectedRows());
    model_.readStatements(hits);
    return hits;
}

QGridLayout* HitListFrame::frameGrid() {
    // Creating the grid with this as parent installs it as the frame's layout. A widget takes only
    // one, so a derived class calls this once.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    return grid;
}

QVBoxLayout* HitListFrame::buttonColumn(const std::initializer_list<QPushButton*>& buttons) {
    // Has no parent yet; the layout it is added to takes ownership.
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    for (QPushButton* b : buttons)
        column->addWidget(b);
    // Takes up the spare height, so the buttons stay together at the top.
    column->addStretch(1);
    return column;
}

QPushButton* HitListFrame::makeButton(QWidget* parent, const QString& caption, const char* name) {
    auto* button = new QPushButton(caption, parent);
    // Buttons start disabled, as the list starts empty, until the derived frame enables them.
    button->setEnabled(false);
    button->setAutoDefault(false);
    button->setObjectName(QLatin1String(name));
    // Without the mnemonic marks, "Clea&r" is announced as "Clear".
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return button;
}
