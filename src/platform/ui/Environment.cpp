/*
 * Keeps the screen cursor's state in two flags, hourglassOn and inBackground: SetHourglass applies
 * the shape they call for, and setBackgroundWork changes the shape of an hourglass already up. The
 * other functions wrap Qt's event processing, exit and screen density.
 */
#include "platform/ui/Environment.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

namespace {
// Built at the first call, so a handler can be installed at any time, even during static
// initialisation.
std::function<void()>& endHandler() {
    static std::function<void()> handler;
    return handler;
}
bool hourglassOn = false;
bool inBackground = false;

Qt::CursorShape hourglassShape() {
    return inBackground ? Qt::BusyCursor : Qt::WaitCursor;
}

double twipsPerPixel(bool horizontal) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi =
        screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY())
               : 96.0;
    // An inch has 1440 twips: at 96 dpi a pixel is 1440 / 96 = 15 twips, the value also used for a
    // dpi of zero.
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}
} // namespace

void SetHourglass(bool on) {
    // Qt keeps a stack of override cursors; the screen cursor here is one value.
    if (on) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(hourglassShape());
        else
            QGuiApplication::setOverrideCursor(hourglassShape());
    } else {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
    hourglassOn = on;
}

bool IsHourglass() {
    return hourglassOn;
}

void setBackgroundWork(bool on) {
    inBackground = on;
    // Without an hourglass only the flag changes; the next SetHourglass(true) picks the shape from
    // it.
    if (hourglassOn)
        SetHourglass(true);
}

void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void EndProgram() {
    if (endHandler()) {
        endHandler()();
        return;
    }
    // Every event loop ends, a dialog's too; the program returns from main.
    QCoreApplication::exit(0);
}

void SetEndProgramHandler(std::function<void()> handler) {
    endHandler() = std::move(handler);
}

double TwipsPerPixelX() {
    return twipsPerPixel(true);
}
double TwipsPerPixelY() {
    return twipsPerPixel(false);
}

void avoidRegexJitStacks() {
#ifdef _WIN32
    // A value already set in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
}
