/*
 * Runs Main, the start-up routine, on the file each test leaves at the path of the database: none
 * at all, a sound one, one that is locked, or one that is damaged in some way. Main hands back the
 * window, or null when the start ends early, and the scripted modals record the messages shown on
 * the way. An answer to a question must be queued before Main is called, because Main returns only
 * after its messages are done. The tests then compare the messages, the lists in the window and
 * the files left in the folder.
 */
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/core/FileLock.h"
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "support/ModalScript.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// A program folder of its own; the database is whatever the test puts there.
class Startup : public ::testing::Test {
protected:
    // The empty handler stands in for ending the program, so a start that fails comes back to the
    // test.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setProgramFolder(dir.path());
        SetEndProgramHandler([] {});
    }
    // The window was built over the context, so it goes before the context closes. The handler,
    // the program folder and the hourglass are set through free functions and outlive the fixture;
    // left alone, they would carry over into the next test.
    void TearDown() override {
        form.reset();
        context.close();
        SetEndProgramHandler({});
        setProgramFolder({});
        SetHourglass(false);
    }
    QString dbPath() const { return QDir(dir.path()).filePath(QStringLiteral("api.mdb")); }
    // A failed ASSERT here returns from this helper only, and the calling test runs on. The bytes
    // are flushed when the QFile goes out of scope, so the file is complete when the helper
    // returns.
    void writeDb(const QByteArray& bytes) {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A sound database with one library, then damaged where the start-up
    // reads: the table of API types.
    void writeDamagedDb() {
        createSuppliedDatabase(dbPath());
        {
            // The scope ends the database session before the file is reopened as plain bytes
            // below.
            dao::Workspace workspace;
            dao::Database db = workspace.OpenDatabase(dbPath());
            db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, 'Kept')"));
            // 3000 statements of 200 characters come to some 600,000 bytes, so the items fill well
            // over a hundred pages and the one overwritten later is a small part of the file.
            for (int i = 0; i < 3000; ++i)
                db.Execute(
                    QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                   "APITypeID) VALUES (?, ?, 1, 2)"),
                    {QStringLiteral("C%1").arg(i), QString(200, QLatin1Char('x'))});
            // SQLite records for each table the number of the page where its tree begins. It has
            // to be read now, while the schema can still be opened.
            const QVariant root =
                db.OpenRecordset(
                      QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'APITypes'"))
                    .Field(0);
            db.Close();
            damagedPage = root.toLongLong();
        }
        QFile f(dbPath());
        // ReadWrite keeps the existing content; WriteOnly alone would empty the file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page 5 would start at byte 4 * 4096 = 16384. The sum
        // holds for a database with pages of 4096 bytes.
        f.seek((damagedPage - 1) * 4096);
        f.write(QByteArray(4096, '\xA5'));
    }
    qint64 damagedPage = 0;
    QTemporaryDir dir;
    ModalScript modals;
    // Built from the path of dir, so it must stay declared after dir. The form comes last and is
    // therefore destroyed first, even if TearDown did not reset it.
    AppContext context{QDir(dir.path()).filePath(QStringLiteral("api.mdb"))};
    std::unique_ptr<frmAPI> form;
};
} // namespace

TEST_F(Startup, MissingDatabaseShowsOneMessageAndNoWindow) {
    form = Main(context);
    EXPECT_FALSE(form);
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].style, vb::vbOKOnly | vb::vbInformation);
    EXPECT_TRUE(modals.seen()[0].text.contains(QStringLiteral("api.mdb")));
    EXPECT_EQ(form, nullptr);
    // SQLite can create a file that it is asked to open; the failed start must not leave a new one
    // behind.
    EXPECT_FALSE(QFile::exists(dbPath()));
}

TEST_F(Startup, SoundDatabaseOpensTheWindowWithFilledLists) {
    createSuppliedDatabase(dbPath());
    form = Main(context);
    EXPECT_TRUE(form);
    EXPECT_TRUE(modals.seen().empty());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The test inserts no types, so the four come from the supplied database itself.
    EXPECT_EQ(form->cboTypes->count(), 4);
    EXPECT_FALSE(IsHourglass());
    EXPECT_EQ(context.database().Name(), dbPath());
}

// Another program compacts or repairs the file: the open waits off the
// window's thread, which stays free and tells the wait, then goes on when
// the other program is done, or ends when the user stops the wait.
TEST_F(Startup, WaitsForAnotherProgramsMaintenanceOffTheWindowsThread) {
    createSuppliedDatabase(dbPath());
    // Finds the wait's window among the top-level widgets, or null. It serves twice: to catch the
    // window while Main runs, and to show afterwards that it is gone.
    const auto statusWindow = []() -> QWidget* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("startupStatus") && widget->isVisible())
                return widget;
        return nullptr;
    };
    // The round that ends with an open window comes first and has to undo its start, so that the
    // second begins with a closed context and a free lock.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "waited for");
        modals.clearSeen();
        // The lock works only if its name matches the one the program uses, here the resolved path
        // plus ".lock". The path of a file that does not exist resolves to an empty string, so the
        // database is created first.
        FileLock other(QFileInfo(dbPath()).canonicalFilePath() + QStringLiteral(".lock"));
        ASSERT_TRUE(other.lockExclusive());
        QString shown;
        QTimer watch;
        watch.setInterval(5);
        // Runs from inside Main, and only if the wait keeps the event loop turning. If the
        // window's thread were blocked, the lock would not be released here and the first round
        // would not finish.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* status = statusWindow();
            if (!status)
                return;
            // Stopped before acting, so the key press or the unlock happens once in a round.
            watch.stop();
            shown = status->findChild<QLabel*>(QStringLiteral("startupStatusText"))->text();
            if (stop)
                QTest::keyClick(status, Qt::Key_Escape);
            else
                other.unlock();
        });
        watch.start();
        form = Main(context);
        // Still empty if the status window was not seen, so this also proves that it appeared.
        EXPECT_EQ(shown, Worker::waitingText());
        EXPECT_EQ(statusWindow(), nullptr);
        EXPECT_FALSE(IsHourglass());
        if (stop) {
            EXPECT_FALSE(form);
            ASSERT_EQ(modals.seen().size(), 1u);
            EXPECT_TRUE(
                modals.seen()[0].text.contains(QStringLiteral("being compacted or repaired")))
                << modals.seen()[0].text.toStdString();
            EXPECT_FALSE(context.isOpen());
        } else {
            ASSERT_TRUE(form);
            EXPECT_TRUE(modals.seen().empty());
            EXPECT_EQ(form->cboTypes->count(), 4);
            form.reset();
            context.close();
            // The next round takes the same lock exclusively, which needs this context to have let
            // go of it.
            context.releaseLock();
        }
    }
}

TEST_F(Startup, DamagedDatabaseDeclinedEndsSilently) {
    // 65536 equal bytes, with no SQLite header at the front.
    const QByteArray garbage(qsizetype{64} * 1024, '\x5A');
    writeDb(garbage);
    modals.answerMessage(vb::vbNo);
    form = Main(context);
    EXPECT_FALSE(form);
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].text,
              QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"));
    EXPECT_EQ(modals.seen()[0].style, vb::vbYesNo | vb::vbInformation);
    EXPECT_EQ(form, nullptr);
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Declining the repair must leave the file as it was, byte for byte.
    EXPECT_EQ(f.readAll(), garbage);
}

TEST_F(Startup, DamagedDatabaseRepairedStartsOnTheSalvagedData) {
    writeDamagedDb();
    modals.answerMessage(vb::vbYes);
    form = Main(context);
    EXPECT_TRUE(form);
    // The offer, then what the repair could not read and what it kept.
    ASSERT_EQ(modals.seen().size(), 2u);
    const QString summary = modals.seen()[1].text;
    // The text is checked up to the item count, which is left open; the library count is fixed, as
    // one was inserted.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Some of the database could not be read. The "
                                                  "repair kept 1 libraries and ")))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral("The damaged file is kept as '%1.damaged'.")
                                     .arg(QDir::toNativeSeparators(dbPath()))))
        << summary.toStdString();
    EXPECT_TRUE(QFile::exists(dbPath() + QStringLiteral(".damaged")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->cboLibrary->count(), 1);
    EXPECT_EQ(form->cboLibrary->itemText(0), QStringLiteral("Kept"));
    // The overwritten page was the root of this very table, so the full list shows that the repair
    // puts the types back instead of relying on what it can read.
    EXPECT_EQ(form->cboTypes->count(), 4);
}

// A declaration file given as the database by mistake: the repair refuses
// it, says so, and the file stays as it was with nothing beside it.
TEST_F(Startup, AFileThatIsNoDatabaseIsNotRepaired) {
    const QByteArray text =
        QByteArray("Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n").repeated(100);
    // Plain text fails to open just as a damaged database does, so the first question is the same;
    // the difference shows only after the answer Yes.
    writeDb(text);
    modals.answerMessage(vb::vbYes);
    form = Main(context);
    EXPECT_FALSE(form);
    ASSERT_EQ(modals.seen().size(), 2u);
    EXPECT_EQ(modals.seen()[0].text,
              QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"));
    EXPECT_EQ(modals.seen()[1].text,
              QStringLiteral("The file '%1' is not a database file, so it was not repaired. "
                             "Nothing was changed.")
                  .arg(QDir::toNativeSeparators(dbPath())));
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
    // Hidden entries are listed too, so a leftover lock, working copy or ".damaged" file would
    // fail the comparison.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("api.mdb")});
}

TEST_F(Startup, MissingTableIsDamageThatTheRepairMends) {
    createSuppliedDatabase(dbPath());
    {
        dao::Workspace workspace;
        dao::Database db = workspace.OpenDatabase(dbPath());
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, 'Kept')"));
        // The file remains a well-formed SQLite database; only its schema is incomplete. Start-up
        // must still treat that as damage and offer the repair.
        db.Execute(QStringLiteral("DROP TABLE APITypes"));
        db.Close();
    }
    modals.answerMessage(vb::vbYes);
    form = Main(context);
    ASSERT_TRUE(form);
    ASSERT_EQ(modals.seen().size(), 2u);
    EXPECT_EQ(modals.seen()[0].text,
              QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"));
    // The table that was missing held no rows to lose.
    EXPECT_EQ(modals.seen()[1].text,
              QStringLiteral("Every row of the database could be read. The repair kept 1 "
                             "libraries and 0 items. The damaged file is kept as '%1.damaged'.")
                  .arg(QDir::toNativeSeparators(dbPath())));
    // The dropped table is back with its four types, although the file had none to salvage.
    EXPECT_EQ(form->cboTypes->count(), 4);
    EXPECT_EQ(form->cboLibrary->itemText(0), QStringLiteral("Kept"));
}

// The program ends through its event loop: closing the window returns from
// the loop that runs it, and the program goes on to end from main.
TEST_F(Startup, ClosingTheWindowEndsTheEventLoop) {
    createSuppliedDatabase(dbPath());
    context.setDatabasePath(dbPath());
    form = Main(context);
    ASSERT_TRUE(form);
    // Takes out the empty handler from SetUp, which would swallow the end of the program; here the
    // real way out is tested.
    SetEndProgramHandler({});
    // A zero timer fires once the loop runs, so the window closes inside exec and not before it.
    // With the form as context object, the call is dropped if the form is gone.
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    // Ended at once, or not at all: this timer stops a loop left running.
    QTimer stuck;
    stuck.setSingleShot(true);
    // The exit code tells the two ends apart: 0 when closing the window ended the loop, 1 when
    // this timer had to.
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(context.isOpen());
}
