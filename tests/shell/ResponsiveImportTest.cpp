// A large import runs off the window's thread: the window's own timers keep
// firing while it runs, and F6 or closing the window end it with nothing left.
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

constexpr int kItems = 200000;

class ResponsiveImport : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // As the program runs: reports once per frame, commits in batches,
        // no test waiting at each report.
        form->worker().setLockstep(false);
        context.importFrameMs = 16;
        context.importBatchItems = 100000;
        context.importBatchMs = 2000;
        file = path(QStringLiteral("big.bas"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Names of every length, in no order.
        for (int i = 0; i < kItems; ++i) {
            const int n = int((quint64(i) * 2654435761u) % 1000003);
            f.write(QStringLiteral("Declare Function %1Item%2 Lib \"lib%3\" (ByVal h As Long, "
                                   "ByRef p As Any) As Long\r\n")
                        .arg(QStringLiteral("Get"), QString::number(n, 36))
                        .arg(n % 97)
                        .toLatin1());
        }
    }

    // Starts the import of the big file as the library "Big"; returns at once.
    void startImport() {
        modals.answerInput(QStringLiteral("Big"));
        page->fileDialog().FileName = file;
        page->fileDialog().FileTitle = QFileInfo(file).fileName();
        form->ImportLibraryFile(file);
        ASSERT_TRUE(form->worker().busy());
    }

    // Runs action at the first report past share of the file.
    void atShare(double share, std::function<void()> action) {
        QObject::connect(&form->worker(), &Worker::reported, form,
                         [share, action = std::move(action),
                          done = false](qint64 at, qint64 total, const QString& text) mutable {
                             if (!done && text.startsWith(QStringLiteral("Importing big.bas:")) &&
                                 total > 0 && double(at) / double(total) > share) {
                                 done = true;
                                 action();
                             }
                         });
    }

    int count(const QString& sql) { return scalar(sql).toInt(); }
    void expectNothingLeft() {
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Libraries")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM APIStatements")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM UnfinishedImports")), 0);
    }

    QString file;
};

} // namespace

TEST_F(ResponsiveImport, TheWindowsTimersKeepFiringWhileTheImportRuns) {
    // A timer of the window's thread, as a repaint or a key would be served.
    QTimer beat;
    beat.setInterval(16);
    QElapsedTimer clock;
    std::vector<qint64> beats;
    QObject::connect(&beat, &QTimer::timeout, [&] { beats.push_back(clock.elapsed()); });
    clock.start();
    beat.start();
    startImport();
    waitForWork();
    beat.stop();

    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM APIStatements")), kItems);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM UnfinishedImports")), 0);
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    // A frame every 16 ms of an import that takes seconds; the bound on a
    // gap is about a window that answers at all, far above a frame: a
    // machine under heavy load (sanitizers, other builds) stalls any thread
    // for a while now and then.
    ASSERT_GE(beats.size(), 20u);
    qint64 longest = beats.front();
    for (size_t i = 1; i < beats.size(); ++i)
        longest = std::max(longest, beats[i] - beats[i - 1]);
    EXPECT_LE(longest, 1000) << "the window's thread stood still for " << longest << " ms";
}

TEST_F(ResponsiveImport, F6EndsTheImportWithNothingLeft) {
    form->activateWindow();
    page->findBox()->setFocus();
    // Past the first batch, which is committed by then.
    atShare(0.3, [this] { QTest::keyClick(page->findBox(), Qt::Key_F6); });
    startImport();
    waitForWork();

    EXPECT_TRUE(modals.messages().empty());
    expectNothingLeft();
    EXPECT_EQ(page->status(), QStringLiteral("Ready..."));
    EXPECT_EQ(programEnded, 0);
}

TEST_F(ResponsiveImport, ClosingTheWindowEndsTheImportWithNothingLeftThenTheProgram) {
    atShare(0.3, [this] { form->close(); });
    startImport();
    waitForWork();

    EXPECT_EQ(programEnded, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(modals.messages().empty());
    // The window closed its connection as it ended.
    EXPECT_FALSE(context.isOpen());
    context.open();
    expectNothingLeft();
}
