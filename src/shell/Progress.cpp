#include "platform/AppError.h"
#include "platform/Environment.h"
#include "shell/frmAPI.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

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

void ShowProgress(int& position, double total, const QString& status) {
    frmAPI* form = MainWindow();
    if (form)
        paintOncePerFrame(form->picStatus, position == -1);
    if (position == -1) {
        if (form) {
            form->lblStatus->setText(QStringLiteral("Ready..."));
            form->setPercentWidthTwips(0);
        }
    } else {
        if (position == 0)
            position = 1;
        if (total == 0)
            throw AppError(11, QStringLiteral("Division by zero"));
        if (form) {
            form->lblStatus->setText(status);
            form->setPercentWidthTwips(float(double(position) / total * form->pic1WidthTwips()));
        }
    }
    DoEvents();
}

void ShowProgress(int&& position, double total, const QString& status) {
    int p = position;
    ShowProgress(p, total, status);
}

void SetListTabStops(TabStopList& list, const std::vector<int16_t>& widths) {
    const auto a = float(list.averageCharWidth());
    list.setTabStops(ComputeTabStops(a, widths));
    list.update();
}
