#include "support/Fixtures.h"

#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/Environment.h"
#include "platform/TabStopList.h"
#include "shell/App.h"
#include "shell/Remembered.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

void DatabaseTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(settingsDir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    // Folders and geometry from an earlier test would change what this one sees.
    forgetRemembered();
    SetProgramFolder(dir_.path());
    CreateSuppliedDatabase(databasePath());
    context.setDatabasePath(databasePath());
    context.open();
    context.cancelImport = false;
    // A report and a commit after every item, so that tests see each step.
    context.importFrameMs = 0;
    context.importBatchItems = 1;
}

void DatabaseTest::TearDown() {
    try {
        context.workspace().Rollback();
    } catch (...) {
    }
    context.close();
    SetHourglass(false);
    SetProgramFolder({});
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString DatabaseTest::path(const QString& name) const {
    return QDir(dir_.path()).filePath(name);
}

QString DatabaseTest::databasePath() const {
    return path(QStringLiteral("api.mdb"));
}

int DatabaseTest::addLibrary(const QString& name, const std::vector<TestItem>& items) {
    const int id = nextLibId_++;
    context.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"), {id, name});
    for (const TestItem& item : items) {
        context.database().Execute(
            QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, "
                           "LibID, APITypeID, DLL) VALUES (?, ?, ?, ?, ?)"),
            {item.name, item.statement, id, item.type,
             item.type == 1 ? QVariant(item.dll) : QVariant()});
    }
    // As an import leaves it: complete, so in the search index.
    indexLibrary(context.database(), id);
    return id;
}

QVariant DatabaseTest::scalar(const QString& sql, const std::vector<QVariant>& params) {
    dao::Recordset rs =
        context.database().OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly, params);
    return rs.EOF_() ? QVariant() : rs.Field(0);
}

QStringList DatabaseTest::column(const QString& sql, const std::vector<QVariant>& params) {
    QStringList values;
    dao::Recordset rs =
        context.database().OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbForwardOnly, params);
    for (; !rs.EOF_(); rs.MoveNext())
        values << rs.Field(0).toString();
    return values;
}

QString DatabaseTest::writeFile(const QString& name, const QByteArray& bytes) {
    const QString file = path(name);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return file;
}

QByteArray DatabaseTest::readFile(const QString& file) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void MainWindowTest::SetUp() {
    DatabaseTest::SetUp();
    SetEndProgramHandler([this] { ++programEnded; });
    form = new frmAPI(context);
    // Each report of a job reaches the window before the job goes on.
    form->worker().setLockstep(true);
    form->Form_Load();
    form->show();
    DoEvents();
    form->LoadMe();
}

void MainWindowTest::TearDown() {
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

QStringList MainWindowTest::entries(const QComboBox* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->itemText(i);
    return result;
}

QStringList MainWindowTest::entries(const TabStopList* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->model()->index(i, 0).data().toString();
    return result;
}

QStringList MainWindowTest::entries(const QListWidget* list) {
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}
