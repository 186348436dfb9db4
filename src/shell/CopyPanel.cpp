/*
 * Stacks a list and a text view in one grid cell, with a column of buttons beside them and two
 * drop-downs below. Clicks and picks are only passed on as signals; the panel changes when its
 * methods, such as removeSelected, clear and bringViewToFront, are called. Button states do not
 * follow the content by themselves but are set by enableButtons, enableExport and disableExport.
 * The drop-downs carry enum values as item data, which chosenView and chosenCode read back.
 */
#include "shell/CopyPanel.h"

#include "platform/core/Strings.h"
#include "platform/ui/ItemTable.h"
#include "search/CopyText.h"
#include "shell/VbHighlighter.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace {
QComboBox* makeDropDown(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The layout gives the width; a long entry does not widen the window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    return combo;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, const char* name) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}
} // namespace

// The fields are initialised in the order the header declares them, so txtCopy_ has to stay
// declared before txtCopyColours_, which takes its document.
CopyPanel::CopyPanel(QWidget* parent)
    : HitListFrame(QStringLiteral("  Copied &Items"), QStringLiteral("lstCopy"), parent),
      txtCopy_(new QPlainTextEdit(this)), txtCopyColours_(new VbHighlighter(txtCopy_->document())),
      btnRemove_(makeButton(this, QStringLiteral("&Remove"), "btnRemove")),
      btnClearCopy_(makeButton(this, QStringLiteral("Clear"), "btnClearCopy")),
      btnCopy_(makeButton(this, QStringLiteral("C&opy"), "btnCopy")),
      btnExport_(makeButton(this, QStringLiteral("E&xport"), "btnExport")),
      lblView_(makeLabel(this, QStringLiteral("&View "), "lblView")),
      cboView_(makeDropDown(this, "cboView")),
      lblCode_(makeLabel(this, QStringLiteral("&Code for "), "lblCode")),
      cboCode_(makeDropDown(this, "cboCode")) {
    setObjectName(QStringLiteral("fra(2)"));
    list()->setSelectionMode(QAbstractItemView::SingleSelection);
    txtCopy_->setObjectName(QStringLiteral("txtCopy"));
    txtCopy_->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtCopy_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtCopyColours_->setPalette(txtCopy_->palette());
    // The text view colours the lines in sight (one block a line, as it does
    // not wrap), and more as it scrolls.
    const auto colourShownLines = [this] {
        const int first = txtCopy_->verticalScrollBar()->value();
        const int lines = txtCopy_->viewport()->height() / txtCopy_->fontMetrics().lineSpacing();
        // Two lines of margin on either side: with first at 10, a viewport 300 high and a line
        // spacing of 15, lines is 20 and the range is 8 to 32. Near the top, first at 1 would give
        // -1, which becomes 0.
        txtCopyColours_->colourOnly(std::max(0, first - 2), first + lines + 2);
    };
    colourShownLines();
    // Every scroll asks for a repaint, also those that set the scroll bar
    // without its signal (a jump to the end).
    connect(txtCopy_, &QPlainTextEdit::updateRequest, txtCopyColours_, colourShownLines);
    // With the enum value as item data, chosenCode and chooseCode do not depend on the order of
    // the entries.
    for (CodeFor code : kEveryCodeFor) {
        cboCode_->addItem(codeForText(code), int(code));
        cboCode_->setItemData(cboCode_->count() - 1, codeForDescription(code), Qt::ToolTipRole);
    }
    {
        QGridLayout* grid = frameGrid();
        // The list and the text view share one place; the view in front
        // is the one shown.
        grid->addWidget(list(), 0, 0);
        grid->addWidget(txtCopy_, 0, 0);
        auto* views = new QHBoxLayout;
        views->addWidget(lblView_);
        views->addWidget(cboView_, 3);
        views->addSpacing(12);
        views->addWidget(lblCode_);
        views->addWidget(cboCode_, 3);
        views->addStretch(2);
        grid->addLayout(views, 1, 0);
        grid->addLayout(buttonColumn({btnRemove_, btnClearCopy_, btnCopy_, btnExport_}), 0, 1, 2,
                        1);
        grid->setRowStretch(0, 1);
        grid->setColumnStretch(0, 1);
    }
    // Access keys reach the control beside each label; names a screen
    // reader speaks.
    lblView_->setBuddy(cboView_);
    lblCode_->setBuddy(cboCode_);
    list()->setAccessibleName(QStringLiteral("Copied Items"));
    txtCopy_->setAccessibleName(QStringLiteral("Copied Items as text"));
    cboView_->setAccessibleName(QStringLiteral("View"));
    cboCode_->setAccessibleName(QStringLiteral("Code for"));
    btnClearCopy_->setAccessibleName(QStringLiteral("Clear copied items"));
    txtCopy_->hide();

    connect(btnRemove_, &QPushButton::clicked, this, &CopyPanel::removeClicked);
    connect(btnClearCopy_, &QPushButton::clicked, this, &CopyPanel::clearClicked);
    connect(btnCopy_, &QPushButton::clicked, this, &CopyPanel::copyClicked);
    connect(btnExport_, &QPushButton::clicked, this, &CopyPanel::exportClicked);
    // activated comes from the user's picks alone; an index set by fillViews or chooseCode emits
    // neither viewPicked nor codePicked.
    connect(cboView_, &QComboBox::activated, this, &CopyPanel::viewPicked);
    connect(cboCode_, &QComboBox::activated, this, &CopyPanel::codePicked);
    // Unlike the picks, this also reports changes made by code, so setText, appendText and clear
    // reach its listeners too.
    connect(txtCopy_, &QPlainTextEdit::textChanged, this, &CopyPanel::textChanged);
    connect(&model(), &QAbstractItemModel::rowsInserted, this, [this] { fitColumns(); });
}

CopyPanel::~CopyPanel() {
    // The text view repaints while the panel's widgets go: no colouring by
    // a highlighter that is gone.
    disconnect(txtCopy_, &QPlainTextEdit::updateRequest, nullptr, nullptr);
}

QString CopyPanel::text() const {
    return txtCopy_->toPlainText();
}

void CopyPanel::setText(const QString& text) {
    txtCopy_->setPlainText(text);
}

// A cursor of its own does the insert, so text the user has selected is not replaced. No line
// break is added; the caller's text has to bring its own.
void CopyPanel::appendText(const QString& text) {
    QTextCursor end(txtCopy_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

// isVisible depends on the parents as well: this is false while the panel or its window is not
// shown, even after bringViewToFront(true).
bool CopyPanel::textViewInFront() const {
    return txtCopy_->isVisible();
}

void CopyPanel::bringViewToFront(bool text) {
    // The view behind is hidden as well, so Tab and screen readers skip it.
    QWidget* front = text ? static_cast<QWidget*>(txtCopy_) : list();
    QWidget* back = text ? static_cast<QWidget*>(list()) : txtCopy_;
    front->show();
    front->raise();
    back->hide();
}

// An empty combo has index -1 and no data, so the list counts as chosen until fillViews has run.
CopyView CopyPanel::chosenView() const {
    return cboView_->currentIndex() < 0 ? CopyView::List
                                        : CopyView(cboView_->currentData().toInt());
}

CodeFor CopyPanel::chosenCode() const {
    return cboCode_->currentIndex() < 0 ? CodeFor::AsImported
                                        : CodeFor(cboCode_->currentData().toInt());
}

void CopyPanel::fillViews() {
    cboView_->clear();
    for (const OptionEntry<CopyView>& entry : viewEntries())
        cboView_->addItem(entry.text, entry.itemData());
    cboView_->setCurrentIndex(0);
}

void CopyPanel::chooseCode(int code) {
    // findData gives -1 for a code that has no entry, and max turns it into 0.
    cboCode_->setCurrentIndex(std::max(cboCode_->findData(code), 0));
}

void CopyPanel::removeSelected() {
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return;
    // Held to the end of the method, so neither the removal nor the reset of the current row
    // announces a selection change. The caller has to refresh what depends on the selection, for
    // instance with enableButtons.
    const QSignalBlocker quiet(list()->selectionModel());
    model().removeRowsAt({selected.front()});
    // The list would select the next entry; a removed entry leaves none.
    list()->setCurrentRow(-1);
}

void CopyPanel::clear() {
    {
        const QSignalBlocker quiet(list()->selectionModel());
        model().clear();
    }
    txtCopy_->setPlainText(QString());
}

void CopyPanel::enableButtons() {
    btnRemove_->setEnabled(hasSelection());
    btnClearCopy_->setEnabled(count() > 0 || !trimSpaces(text()).isEmpty());
    btnCopy_->setEnabled(count() > 0);
    btnExport_->setEnabled(btnCopy_->isEnabled());
}

// Goes by the text even when the list is empty. enableButtons sets Export by the list's count
// again, so a call to this one has to come after it.
void CopyPanel::enableExport() {
    btnExport_->setEnabled(!trimSpaces(text()).isEmpty());
}

void CopyPanel::disableExport() {
    btnExport_->setEnabled(false);
}

void CopyPanel::pressRemove() {
    btnRemove_->click();
}

// Reads the size hints, not the current widths, so a width fixed earlier does not alter the
// result. Hints of 70, 64, 58 and 75 give 75.
int CopyPanel::buttonWidth() const {
    int width = 0;
    for (const QPushButton* b : {btnRemove_, btnClearCopy_, btnCopy_, btnExport_})
        width = std::max(width, b->sizeHint().width());
    return width;
}

void CopyPanel::setButtonWidth(int width) {
    for (QPushButton* b : {btnRemove_, btnClearCopy_, btnCopy_, btnExport_})
        b->setFixedWidth(width);
}

// Links each widget to the one before it and returns the last, cboCode_, so that a caller can
// chain on from there. Both views are in the chain; Tab passes over the hidden one.
QWidget* CopyPanel::chainTabOrder(QWidget* previous) {
    QWidget* order[] = {list(),   txtCopy_,   btnRemove_, btnClearCopy_,
                        btnCopy_, btnExport_, cboView_,   cboCode_};
    for (QWidget* next : order) {
        setTabOrder(previous, next);
        previous = next;
    }
    return previous;
}

void CopyPanel::changeEvent(QEvent* event) {
    HitListFrame::changeEvent(event);
    // The constructor hands the palette over once; a later change of theme has to be passed on
    // here.
    if (event->type() == QEvent::PaletteChange)
        txtCopyColours_->setPalette(txtCopy_->palette());
}
