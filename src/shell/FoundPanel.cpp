/*
 * Builds the found-items frame on its base's list and model, and turns clicks, double clicks and
 * viewport paints into signals, leaving the work to whoever connects. The hits live in the model
 * alone. The title doubles as state, since its ending decides whether a removal or reset rewrites
 * the count. Buttons don't follow the list by themselves: the enabling methods must be called
 * after the hits or the selection change.
 */
#include "shell/FoundPanel.h"

#include "platform/ui/ItemTable.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kFoundCaption = QStringLiteral("&Found Items List");
// Both the text put after the number, as in "12 Items &Found.", and the mark updateCount looks
// for. The plain caption must not end with it, or it would be taken for a count.
const QString kFoundCount = QStringLiteral(" Items &Found.");
} // namespace

FoundPanel::FoundPanel(QWidget* parent)
    : HitListFrame(QStringLiteral("  &Found Items"), QStringLiteral("lstFind"), parent),
      btnClearFind_(makeButton(this, QStringLiteral("Clea&r"), "btnClearFind")),
      btnAdd_(makeButton(this, QStringLiteral("A&dd"), "btnAdd")),
      BtnAddAll(makeButton(this, QStringLiteral("Add All"), "BtnAddAll")),
      chkWithUsed_(new QCheckBox(QStringLiteral("&With Types and Constants used"), this)) {
    setObjectName(QStringLiteral("fra(1)"));
    chkWithUsed_->setObjectName(QStringLiteral("chkWithUsed"));
    list()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list()->setAccessibleName(QStringLiteral("Found Items"));
    // Replaces the bare "Clear" that makeButton derived from the caption.
    btnClearFind_->setAccessibleName(QStringLiteral("Clear found items"));
    chkWithUsed_->setAccessibleName(QStringLiteral("With Types and Constants used"));
    QGridLayout* grid = frameGrid();
    grid->addWidget(list(), 0, 0);
    grid->addWidget(chkWithUsed_, 1, 0, Qt::AlignRight);
    grid->addLayout(buttonColumn({btnClearFind_, btnAdd_, BtnAddAll}), 0, 1, 2, 1);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    connect(btnClearFind_, &QPushButton::clicked, this, &FoundPanel::clearClicked);
    connect(btnAdd_, &QPushButton::clicked, this, &FoundPanel::addClicked);
    connect(BtnAddAll, &QPushButton::clicked, this, &FoundPanel::addAllClicked);
    connect(list(), &QAbstractItemView::doubleClicked, this, &FoundPanel::doubleClicked);
    // The count follows Add and Add All.
    connect(&model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateCount(); });
    connect(&model(), &QAbstractItemModel::modelReset, this, [this] { updateCount(); });
    // An item view paints on its viewport, so a filter on the list itself would miss those events.
    list()->viewport()->installEventFilter(this);
}

std::vector<Hit> FoundPanel::setHits(std::vector<Hit> hits) {
    return model().setHits(std::move(hits));
}

void FoundPanel::clear() {
    model().clear();
    // Set after the model is emptied: a reset signalled by the clearing may still write a count of
    // 0, and the last title stands.
    setTitle(kFoundCaption);
}

void FoundPanel::showUncounted() {
    setTitle(kFoundCaption);
}

void FoundPanel::showCount(int count) {
    setTitle(QString::number(count) + kFoundCount);
}

void FoundPanel::updateCount() {
    // Only a caption that counts hits follows them; before the first search
    // and after Clear it names the list.
    if (title().endsWith(kFoundCount))
        showCount(model().count());
}

std::optional<qint64> FoundPanel::currentId() const {
    const int row = currentRow();
    // The row is -1 when there is no current index.
    if (row < 0 || row >= model().count())
        return std::nullopt;
    return model().hit(row).id;
}

int FoundPanel::rowNamed(const QString& name) const {
    if (model().count() == 0)
        return -1;
    // A negative answer for an unknown name becomes row 0, which exists because the empty list has
    // returned already.
    return std::max(0, model().rowNamed(name));
}

int FoundPanel::rowOf(qint64 id) const {
    const std::vector<Hit>& hits = model().hits();
    const auto at =
        std::find_if(hits.begin(), hits.end(), [id](const Hit& h) { return h.id == id; });
    // With IDs 7, 9 and 4 listed, looking for 4 gives row 2.
    return at == hits.end() ? -1 : int(at - hits.begin());
}

bool FoundPanel::withUsed() const {
    return chkWithUsed_->isChecked();
}

void FoundPanel::enableButtons() {
    btnClearFind_->setEnabled(count() > 0);
    btnAdd_->setEnabled(hasSelection());
    BtnAddAll->setEnabled(count() > 0);
}

void FoundPanel::enableForSelection() {
    btnClearFind_->setEnabled(count() > 0);
    btnAdd_->setEnabled(hasSelection());
}

bool FoundPanel::addEnabled() const {
    return btnAdd_->isEnabled();
}

void FoundPanel::pressAdd() {
    btnAdd_->click();
}

int FoundPanel::buttonWidth() const {
    // Size hints are not altered by setFixedWidth, so this measure stays valid after
    // setButtonWidth.
    return std::max({btnClearFind_->sizeHint().width(), btnAdd_->sizeHint().width(),
                     BtnAddAll->sizeHint().width()});
}

void FoundPanel::setButtonWidth(int width) {
    for (QPushButton* b : {btnClearFind_, btnAdd_, BtnAddAll})
        b->setFixedWidth(width);
}

QWidget* FoundPanel::chainTabOrder(QWidget* previous) {
    QWidget* order[] = {list(), btnClearFind_, btnAdd_, BtnAddAll, chkWithUsed_};
    for (QWidget* next : order) {
        setTabOrder(previous, next);
        previous = next;
    }
    // The last widget is handed back so that the caller can chain the next frame from it.
    return previous;
}

bool FoundPanel::eventFilter(QObject* watched, QEvent* event) {
    // The signal goes out before the viewport handles the paint, and the event is then passed on,
    // so the list still draws.
    if (event->type() == QEvent::Paint && watched == list()->viewport())
        emit painted();
    return HitListFrame::eventFilter(watched, event);
}
