#include "support/Fixtures.h"

#include "platform/ui/Environment.h"
#include "platform/ui/ItemTable.h"
#include "shell/App.h"
#include "shell/HitListModel.h"
#include "shell/Remembered.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

void DatabaseTest::SetUp() {
    ASSERT_TRUE(settingsDir_.isValid());
    // Must come before forgetRemembered and the window: setPath has no effect on QSettings objects
    // that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    // Folders and geometry from an earlier test would change what this one sees.
    forgetRemembered();
    setProgramFolder(folder());
    ServiceTest::SetUp();
}

void DatabaseTest::TearDown() {
    ServiceTest::TearDown();
    SetHourglass(false);
    setProgramFolder({});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void MainWindowTest::SetUp() {
    DatabaseTest::SetUp();
    SetEndProgramHandler([this] { ++programEnded; });
    form = new frmAPI(context);
    page = std::make_unique<MainWindowPage>(*form);
    // Each report of a job reaches the window before the job goes on.
    form->worker().setLockstep(true);
    form->Form_Load();
    form->show();
    DoEvents();
    form->LoadMe();
}

void MainWindowTest::TearDown() {
    page.reset();
    delete form;
    form = nullptr;
    SetEndProgramHandler({});
    DatabaseTest::TearDown();
}

void waitForWork(frmAPI& form) {
    // Only the test spins the event loop; the window never waits.
    QElapsedTimer waited;
    waited.start();
    while (form.worker().busy() && waited.elapsed() < 120000) {
        QEventLoop loop;
        QObject::connect(&form.worker(), &Worker::idle, &loop, &QEventLoop::quit);
        // Work that ends between the busy() check and the connect would emit idle unheard. The
        // timer then ends the loop after a second, so that busy() and the two-minute limit are
        // checked again.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_FALSE(form.worker().busy()) << "the worker's job did not end";
}

void MainWindowTest::waitForWork() {
    ::waitForWork(*form);
}

void MainWindowTest::reload() {
    form->LoadMe();
}

void MainWindowTest::pickType(ApiType type) {
    ASSERT_TRUE(page->pickData(page->typeBox(), apiTypeId(type)));
}

void MainWindowTest::clickSearch() {
    page->searchButton()->click();
    waitForSearch();
}

void MainWindowTest::waitForSearch() {
    // Long enough for a search on a slow machine; a search that never ends fails.
    constexpr int kMaxWaitMs = 60000;
    // qWaitFor handles events while it polls, so the search can deliver its hits. A timeout is
    // recorded as a failure, but the test continues.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !form->searching(); }, kMaxWaitMs));
}

QStringList MainWindowTest::entries(const QComboBox* list) {
    return pages::entries(list);
}

QStringList MainWindowTest::entries(const ItemTable* list) {
    return pages::entries(list);
}

QStringList MainWindowTest::entries(const QListWidget* list) {
    return pages::entries(list);
}
