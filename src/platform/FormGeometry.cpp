/*
 * Converts design measures in twips to pixels, each axis with its own factor, and centres windows
 * on the primary screen. CentreOnScreen moves the window at once and, if it is still hidden,
 * leaves an event filter that centres it again at its first show.
 */
#include "platform/FormGeometry.h"

#include "platform/Environment.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {
// Whole pixels, halves to the even neighbour.
int pixels(double twips, double twipsPerPixel) {
    // At 15 twips per pixel, 1000 twips are 66.67 and give 67 pixels.
    return int(std::nearbyint(twips / twipsPerPixel));
}
} // namespace

void PlaceInTwips(QWidget& widget, int left, int top, int width, int height) {
    const double px = TwipsPerPixelX(), py = TwipsPerPixelY();
    widget.setGeometry(pixels(left, px), pixels(top, py), pixels(width, px), pixels(height, py));
}

void SetClientSizeInTwips(QWidget& window, int width, int height) {
    window.setFixedSize(pixels(width, TwipsPerPixelX()), pixels(height, TwipsPerPixelY()));
}

namespace {
void centre(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = window.frameGeometry().size();
    window.move(area.x() + int(std::nearbyint((area.width() - size.width()) / 2.0)),
                area.y() + int(std::nearbyint((area.height() - size.height()) / 2.0)));
}

class CentreAtFirstShow : public QObject {
public:
    // The window is the parent, so a filter whose window is never shown goes with it.
    explicit CentreAtFirstShow(QWidget& window) : QObject(&window) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            centre(*static_cast<QWidget*>(watched));
            // Deletion waits for the event loop because this object's own method is still running.
            deleteLater();
        }
        return false;
    }
};
} // namespace

void CentreOnScreen(QWidget& window) {
    centre(window);
    if (!window.isVisible())
        new CentreAtFirstShow(window);
}
