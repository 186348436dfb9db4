#include "platform/AppError.h"
#include "platform/Environment.h"
#include "shell/frmAPI.h"

#include <QLabel>

void ShowProgress(int& position, double total, const QString& status) {
    frmAPI* form = MainWindow();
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
