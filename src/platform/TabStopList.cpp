/*
 * Lays out tab-separated entries by computing a pixel offset for each part and drawing the parts
 * one by one. The delegate takes offsets from the list for both painting and measuring, so the two
 * agree as long as they go through partOffsets(). Row queries read the view's model and selection
 * model directly, and cope with a list that has no model yet.
 */
#include "platform/TabStopList.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace {
// Holds 52 letters, the divisor in averageCharWidth(); change both together.
const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr int kTextMargin = 2;

class TabStopDelegate : public QStyledItemDelegate {
public:
    explicit TabStopDelegate(TabStopList* list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text taken out, the style draws only the background, selection and focus; the
        // parts are drawn over them below.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QStringList parts = text.split(QLatin1Char('\t'));
        const std::vector<int> offsets = list_->partOffsets(text);
        painter->save();
        painter->setClipRect(opt.rect);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        for (int i = 0; i < parts.size(); ++i) {
            QRect r = opt.rect.adjusted(kTextMargin + offsets[size_t(i)], 0, 0, 0);
            // Offsets rise from part to part, so once one starts beyond the right edge the rest do
            // too.
            if (r.left() > opt.rect.right())
                break;
            // Only the first line of a multi-line part shows in a list entry.
            const QString line = parts[i].section(QLatin1Char('\n'), 0, 0);
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString text = index.data(Qt::DisplayRole).toString();
        const QStringList parts = text.split(QLatin1Char('\t'));
        const std::vector<int> offsets = list_->partOffsets(text);
        const QFontMetrics fm(option.font);
        const int last = int(parts.size()) - 1;
        // The width ends where the last part's first line ends, plus a margin on both sides.
        size.setWidth(kTextMargin * 2 + offsets[size_t(last)] +
                      fm.horizontalAdvance(parts[last].section(QLatin1Char('\n'), 0, 0)));
        return size;
    }

private:
    TabStopList* list_;
};
} // namespace

TabStopList::TabStopList(QWidget* parent) : QListView(parent) {
    // The view does not take ownership of a delegate; the list is passed as its parent and deletes
    // it.
    setItemDelegate(new TabStopDelegate(this));
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
}

void TabStopList::setTabStops(std::vector<int16_t> stops) {
    stops_ = std::move(stops);
    viewport()->update();
}

double TabStopList::averageCharWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(kAlphabet) / 52.0;
}

// Returns one offset more than there are tabs, matching the parts split() gives, so an empty text
// yields a single 0. With an average width of 8 pixels a unit is 2, and stops 20 and 60 lie at 40
// and 120. A first part 16 wide sends the second to 40; one 50 wide passes that stop and sends it
// to 120.
std::vector<int> TabStopList::partOffsets(const QString& text) const {
    const QFontMetricsF fm(font());
    const double unit = averageCharWidth() / 4.0;
    std::vector<int> offsets;
    double x = 0;
    qsizetype start = 0;
    size_t part = 0;
    for (;;) {
        offsets.push_back(int(std::lround(x)));
        const qsizetype tab = text.indexOf(QLatin1Char('\t'), start);
        if (tab < 0)
            break;
        const double end =
            x + fm.horizontalAdvance(text.mid(start, tab - start).section(QLatin1Char('\n'), 0, 0));
        // The next stop beyond the part's end; without one, a space further on.
        double next = end + fm.horizontalAdvance(QLatin1Char(' '));
        // The counter is not reset between parts: a stop that was used or passed is never
        // considered again. When the stops run out, the remaining parts follow one space apart.
        while (part < stops_.size()) {
            const double stop = stops_[part++] * unit;
            if (stop > end) {
                next = stop;
                break;
            }
        }
        x = next;
        start = tab + 1;
    }
    return offsets;
}

int TabStopList::count() const {
    return model() ? model()->rowCount() : 0;
}

// Gives -1 only for an empty list. Entries without a current one count as row 0, so after
// setCurrentRow(-1) this returns 0 while selectedRows() is empty.
int TabStopList::caretRow() const {
    if (count() == 0)
        return -1;
    const int row = currentIndex().row();
    return row >= 0 ? row : 0;
}

std::vector<int> TabStopList::selectedRows() const {
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // Ranges come in no set order and may name a row more than once, as with several columns.
    // Sorting comes first because std::unique removes only neighbouring duplicates.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TabStopList::setCurrentRow(int row) {
    if (!selectionModel())
        return;
    if (row < 0) {
        // clear() drops the current index along with the selection.
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}
