#include "platform/core/AppError.h"
#include "shell/frmAPI.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
// A command may update the strip after every step; the screen shows it
// once per frame. The texts and the bar still change at every call.
constexpr int kFrameMs = 16;

void paintOncePerFrame(QWidget* strip, bool now) {
    static QElapsedTimer lastFrame;
    if (now || !lastFrame.isValid() || lastFrame.elapsed() >= kFrameMs) {
        strip->setUpdatesEnabled(true); // repaints the whole strip
        lastFrame.restart();
    } else if (strip->updatesEnabled()) {
        strip->setUpdatesEnabled(false);
        // Shows the last state even when no further call comes.
        QTimer::singleShot(kFrameMs, strip, [strip] { strip->setUpdatesEnabled(true); });
    }
}
} // namespace

void frmAPI::showStatus(const QString& text, int percent) {
    // The label tells screen readers of its new name, the trough of its value.
    lblStatus->setText(text);
    picStatus->setAccessibleDescription(text);
    pic1->setValue(percent);
}

void frmAPI::ShowProgress(int& position, double total, const QString& status) {
    hintShown_ = false;
    paintOncePerFrame(picStatus, position == -1);
    if (position == -1) {
        showStatus(QStringLiteral("Ready..."), 0);
        setPercentWidthTwips(0);
    } else {
        if (position == 0)
            position = 1;
        if (total == 0)
            throw AppError(11, QStringLiteral("Division by zero"));
        const double share = double(position) / total;
        showStatus(status, int(std::lround(std::clamp(share * 100, 0.0, 100.0))));
        setPercentWidthTwips(float(share * pic1WidthTwips()));
    }
}

void frmAPI::ShowProgress(int&& position, double total, const QString& status) {
    int p = position;
    ShowProgress(p, total, status);
}

void frmAPI::showWaiting(bool on) {
    if (on == waitShown_)
        return;
    waitShown_ = on;
    if (on) {
        statusBeforeWait_ = lblStatus->text();
        showStatus(Worker::waitingText(), pic1->value());
    } else {
        showStatus(statusBeforeWait_, pic1->value());
    }
}
