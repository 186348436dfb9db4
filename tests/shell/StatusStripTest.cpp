#include "shell/frmAPI.h"
#include "support/Fixtures.h"

#include <QLabel>
#include <QTest>

class StatusStrip : public MainWindowTest {};

TEST_F(StatusStrip, BurstOfUpdatesEndsPaintedAndResetPaintsAtOnce) {
    // The strip may skip frames, but its texts are current at every call
    // and its last state reaches the screen.
    for (int i = 1; i <= 50; ++i)
        form->ShowProgress(i, 50, QString::number(i));
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("50"));
    QTest::qWait(50);
    EXPECT_TRUE(form->picStatus->updatesEnabled());

    form->ShowProgress(1, 2, QStringLiteral("x"));
    form->ShowProgress(-1);
    EXPECT_TRUE(form->picStatus->updatesEnabled());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
}
