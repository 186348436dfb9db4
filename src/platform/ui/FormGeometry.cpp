/*
 * Turns twips into whole pixels for widget places and window sizes, and centres dialogs over their
 * owner or the primary screen. A window centred while still hidden is centred once more at its
 * first show, through an event filter that then removes itself.
 */
#include "platform/ui/FormGeometry.h"

#include "platform/ui/Environment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {
// Whole pixels, halves to the even neighbour.
int pixels(double twips, double twipsPerPixel) {
    // At 120 dpi a pixel is 12 twips: 30 twips are 2.5 pixels and give 2, 42 twips are 3.5 and
    // give 4.
    return int(std::nearbyint(twips / twipsPerPixel));
}
} // namespace

void placeInTwips(QWidget& widget, int left, int top, int width, int height) {
    const double px = TwipsPerPixelX(), py = TwipsPerPixelY();
    widget.setGeometry(pixels(left, px), pixels(top, py), pixels(width, px), pixels(height, py));
}

void setClientSizeInTwips(QWidget& window, int width, int height) {
    window.setFixedSize(pixels(width, TwipsPerPixelX()), pixels(height, TwipsPerPixelY()));
}

namespace {
// The owner's window when it is on the screen.
const QWidget* shownOwner(const QWidget& window) {
    const QWidget* parent = window.parentWidget();
    const QWidget* owner = parent ? parent->window() : nullptr;
    return owner && owner->isVisible() && !owner->isMinimized() ? owner : nullptr;
}

void centre(QWidget& window) {
    const QWidget* owner = shownOwner(window);
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = owner ? owner->frameGeometry() : screen->geometry();
    // The frame counts on both sides, so title bars and borders are part of what is centred.
    const QSize size = window.frameGeometry().size();
    QPoint topLeft(area.x() + int(std::nearbyint((area.width() - size.width()) / 2.0)),
                   area.y() + int(std::nearbyint((area.height() - size.height()) / 2.0)));
    if (owner) {
        // An owner near an edge must not push the dialog off the screen.
        const QRect free = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on a free area from 0 to 1919 a
        // dialog 400 wide goes no further right than 1520. The max comes last, so a dialog larger
        // than the area keeps its top left corner in view.
        topLeft.setX(std::max(free.left(), std::min(topLeft.x(), free.right() + 1 - size.width())));
        topLeft.setY(
            std::max(free.top(), std::min(topLeft.y(), free.bottom() + 1 - size.height())));
    }
    window.move(topLeft);
}

class CentreAtFirstShow : public QObject {
public:
    explicit CentreAtFirstShow(QWidget& window) : QObject(&window) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            centre(*static_cast<QWidget*>(watched));
            // Deleted later because the filter is still running here; the window, as its parent,
            // deletes it if it is never shown.
            deleteLater();
        }
        return false;
    }
};
} // namespace

void centreOverOwner(QWidget& window) {
    centre(window);
    if (!window.isVisible())
        new CentreAtFirstShow(window);
}
