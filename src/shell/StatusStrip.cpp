#include "database/AppContext.h"
#include "platform/AppError.h"
#include "platform/Environment.h"
#include "shell/frmAPI.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// A long command updates the strip after every step; the screen shows it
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
    DoEvents();
}

void frmAPI::ShowProgress(int&& position, double total, const QString& status) {
    int p = position;
    ShowProgress(p, total, status);
}

bool frmAPI::showWait(qint64 waitedMs) {
    if (waitedMs < 0) {
        if (waitShown_)
            showStatus(statusBeforeWait_, pic1->value());
        waitShown_ = false;
        return true;
    }
    if (!waitShown_) {
        // A key pressed before the wait belongs to no command that waits.
        ctx_.cancelImport = false;
        statusBeforeWait_ = lblStatus->text();
        waitShown_ = true;
    }
    showStatus(QStringLiteral("Waiting for another Tramsel program to finish its work on the "
                              "database...  F6 to Cancel."),
               pic1->value());
    paintOncePerFrame(picStatus, false);
    DoEvents();
    return !ctx_.cancelImport;
}

void StatusProgress::report(qint64 done, qint64 total, const QString& text) {
    form_.ShowProgress(int(std::clamp<qint64>(done, INT_MIN, INT_MAX)), double(total), text);
}

bool StatusProgress::cancelled() {
    return form_.context().cancelImport;
}
