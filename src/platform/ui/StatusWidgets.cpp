/*
 * Draws a label that shortens its text to the room it has, and a progress trough that reports its
 * value to screen readers. For the label, shownText decides what fits, and both painting and the
 * tooltip ask it, so the two agree. For the trough, the first one constructed registers a factory
 * with Qt, which then makes an AccessibleTrough whenever assistive software asks about one.
 */
#include "platform/ui/StatusWidgets.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

QString ElidedLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    QString whole = text();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // The part from the last colon on is kept whole and only the text before it is shortened, so
    // "Copying a long name: 45%" keeps its ": 45%". A colon in first place leaves nothing to
    // shorten.
    const qsizetype colon = whole.lastIndexOf(u':');
    if (colon > 0) {
        const QString tail = whole.mid(colon);
        const QString head = metrics.elidedText(whole.left(colon), Qt::ElideMiddle,
                                                width - metrics.horizontalAdvance(tail));
        // Where the tail leaves too little room for the head, the text is shortened as a whole
        // instead.
        if (!head.isEmpty() && metrics.horizontalAdvance(head + tail) <= width)
            return head + tail;
    }
    return metrics.elidedText(whole, Qt::ElideMiddle, width);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The full text pops up only when some of it is cut off; a tooltip set on the label takes
        // precedence and goes the usual way.
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

namespace {

class AccessibleTrough : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleTrough(ProgressTrough* trough)
        : QAccessibleWidget(trough, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the value interface lies at another address than
        // this, and the caller gets a bare void pointer.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QStringLiteral("%1%").arg(trough().value());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return trough().value(); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the reader
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    // The cast holds because troughInterface creates this class for ProgressTrough objects only.
    const ProgressTrough& trough() const { return *static_cast<ProgressTrough*>(widget()); }
};

QAccessibleInterface* troughInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("ProgressTrough") && object && object->isWidgetType())
        return new AccessibleTrough(static_cast<ProgressTrough*>(object));
    // Null tells Qt to go on to its other factories.
    return nullptr;
}

} // namespace

ProgressTrough::ProgressTrough(QWidget* parent) : QWidget(parent) {
    // A static local runs its initialiser once, so the factory is installed a single time however
    // many troughs are made.
    static const bool installed = [] {
        QAccessible::installFactory(troughInterface);
        return true;
    }();
    Q_UNUSED(installed);
    // Follows the theme, also when it changes while the program runs.
    setBackgroundRole(QPalette::Mid);
    setAutoFillBackground(true);
}

void ProgressTrough::setValue(int percent) {
    // Setting the same value again sends no event, which spares a screen reader repeated
    // announcements.
    if (percent == value_)
        return;
    // Stored before the event goes out, as a reader may ask for the value in reply.
    value_ = percent;
    QAccessibleValueChangeEvent event(this, percent);
    QAccessible::updateAccessibility(&event);
}
