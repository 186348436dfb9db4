#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"
#include "support/FileSizeLimit.h"
#include "support/Fixtures.h"
#include "support/OnWindows.h"
#include "support/UnsoundRows.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <functional>

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace {

// The status text and the bar's share of the trough at every change of the
// bar.
class ProgressLog : public QObject {
public:
    explicit ProgressLog(frmAPI& form) : form_(form) { form.lblPercent->installEventFilter(this); }
    ~ProgressLog() override { form_.lblPercent->removeEventFilter(this); }

    // "text at position of 14" for every step.
    QStringList steps() const { return steps_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const double share = form_.percentWidthTwips() / float(form_.pic1WidthTwips());
            steps_
                << QStringLiteral("%1 %2").arg(form_.lblStatus->text()).arg(share * 14, 0, 'f', 2);
        }
        return false;
    }

private:
    frmAPI& form_;
    QStringList steps_;
};

QStringList expectedSteps(const QString& text, std::initializer_list<int> positions) {
    QStringList steps;
    for (int p : positions)
        steps << QStringLiteral("%1 %2").arg(text).arg(double(p), 0, 'f', 2);
    steps << QStringLiteral("Ready... 0.00");
    return steps;
}

constexpr int Import = 0, Repair = 3, Compact = 4, Manage = 1;

class Maintenance : public MainWindowTest {
protected:
    // Two libraries of many long items; the second is removed again without
    // the window knowing, so its space is free and the drop-down stale.
    void fill(int items = 1500) {
        std::vector<TestItem> list;
        list.reserve(size_t(items));
        for (int i = 0; i < items; ++i)
            list.push_back({QStringLiteral("Const%1").arg(i),
                            QStringLiteral("Public Const Const%1 = %2 ' %3")
                                .arg(i)
                                .arg(i)
                                .arg(QString(160, QLatin1Char('x'))),
                            ApiType::Constants,
                            {}});
        kept = addLibrary(QStringLiteral("Kept"), list);
        removed = addLibrary(QStringLiteral("Removed"), list);
        reload();
        context.database().Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"),
                                   {removed});
        context.database().Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"),
                                   {removed});
        checkpoint();
    }

    // Overwrites pages in the middle of the items' table.
    void damage() {
        const qint64 page =
            scalar(
                QStringLiteral(
                    "SELECT pageno FROM dbstat WHERE name = 'APIStatements' AND pagetype = 'leaf' "
                    "ORDER BY pageno LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name "
                    "= 'APIStatements' AND pagetype = 'leaf')"))
                .toLongLong();
        ASSERT_GT(page, 1);
        overwrite((page - 1) * 4096, 8 * 4096);
    }
    // Overwrites the schema on the first page, past the file's header: the
    // file no longer opens.
    void damageSchema() { overwrite(100, 4096 - 100); }
    void overwrite(qint64 at, int bytes) {
        checkpoint();
        QFile f(databasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(at));
        f.write(QByteArray(bytes, '\xA5'));
    }

    // Opens the library manager and saves it unchanged.
    void saveLibraries() {
        modals.onForm([](QDialog& d) { static_cast<frmLibraries&>(d).btnSave_Click(); });
        form->mnF_Click(Manage);
        waitForWork();
    }

    void expectClosedAfterFailure(int command, const QString& message,
                                  int style = vb::vbInformation);

    int kept = 0, removed = 0;
};

TEST_F(Maintenance, CompactShrinksTheFileInPlace) {
    fill();
    const qint64 before = QFileInfo(databasePath()).size();
    // The pages the removed library's items took are free; compacting
    // gives them back.
    const qint64 freed = scalar(QStringLiteral("PRAGMA freelist_count")).toLongLong() *
                         scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    ASSERT_GT(freed, before / 4);
    ASSERT_EQ(form->cboLibrary->count(), 3);
    ProgressLog progress(*form);
    form->mnF_Click(Compact);
    waitForWork();

    EXPECT_TRUE(modals.seen().empty());
    EXPECT_EQ(progress.steps(),
              expectedSteps(QStringLiteral("Compacting Database..."), {3, 6, 10, 12, 14}));
    EXPECT_LE(QFileInfo(databasePath()).size(), before - freed);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
    ASSERT_TRUE(context.database().isOpen());
    EXPECT_EQ(context.database().Name(), databasePath());
    // The option lists were rebuilt from the compacted file.
    EXPECT_EQ(entries(form->cboLibrary), QStringList{QStringLiteral("Kept")});
    EXPECT_FALSE(IsHourglass());

    // The file itself, opened anew, holds the data.
    context.database().Close();
    context.database() = context.workspace().OpenDatabase(databasePath());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {kept})
                  .toInt(),
              1500);
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries")),
              QStringList{QStringLiteral("Kept")});
}

// Compact and repair have the window's connection: while they run, the
// controls that would read the database are disabled and File commands are
// refused; all comes back when they are over.
TEST_F(Maintenance, WhileCompactOrRepairRunsTheWindowKeepsOffTheDatabase) {
    fill(100);
    for (int command : {Compact, Repair}) {
        SCOPED_TRACE(command);
        modals.clearSeen();
        // A found row whose statement is read when it is shown.
        Hit unread;
        unread.id = scalar(QStringLiteral("SELECT min(id) FROM APIStatements")).toLongLong();
        unread.statementRead = false;
        form->findModel.setHits({unread});
        bool controlsEnabled = true;
        QString refusal, statementDuring;
        const QMetaObject::Connection seen = QObject::connect(
            &form->worker(), &Worker::reported, form, [&](qint64, qint64, const QString&) {
                if (!refusal.isEmpty())
                    return;
                controlsEnabled = form->btnSearch->isEnabled();
                statementDuring = form->findModel.hit(0).statement;
                form->mnF_Click(Import);
                refusal =
                    modals.messages().empty() ? QStringLiteral("none") : modals.messages()[0].text;
            });
        form->mnF_Click(command);
        waitForWork();
        QObject::disconnect(seen);
        EXPECT_FALSE(controlsEnabled);
        EXPECT_EQ(statementDuring, QString());
        // A compact keeps the list, whose row is read from the new file.
        if (command == Compact) {
            EXPECT_TRUE(
                form->findModel.hit(0).statement.startsWith(QStringLiteral("Public Const")));
        }
        EXPECT_EQ(refusal,
                  QStringLiteral("The database is being changed. Wait until it has finished."));
        EXPECT_TRUE(form->btnSearch->isEnabled());
        EXPECT_TRUE(context.database().isOpen());
        EXPECT_EQ(entries(form->cboLibrary), QStringList{QStringLiteral("Kept")});
    }
}

TEST_F(Maintenance, CompactLeavesADatabaseInUseAlone) {
    fill(100);
    // Another program holds the file open; its log holds a change.
    dao::Workspace other;
    dao::Database second = other.OpenDatabase(databasePath());
    second.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (9, 'Other')"));
    ASSERT_GT(QFileInfo(databasePath() + QStringLiteral("-wal")).size(), 0);

    form->mnF_Click(Compact);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("in use")));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
    second.Close();
    other.Close();

    context.database() = context.workspace().OpenDatabase(databasePath());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
              (QStringList{QStringLiteral("Kept"), QStringLiteral("Other")}));
}

#ifdef __linux__
// Files may grow only so far (FileSizeLimit): writes beyond fail as on a full disk.

TEST_F(Maintenance, FullDiskDuringCompactLeavesTheDatabaseAsItWas) {
    fill();
    const QByteArray before = readFile(databasePath());
    ProgressLog progress(*form);
    {
        // Room for SQLite's shared memory file, not for the copy.
        const FileSizeLimit full(rlim_t{64} * 1024);
        form->mnF_Click(Compact);
        waitForWork();
    }
    // It failed while writing the copy.
    EXPECT_EQ(progress.steps(), expectedSteps(QStringLiteral("Compacting Database..."), {3, 6}));
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(readFile(databasePath()), before);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
    // The database is opened again, so later commands work.
    EXPECT_TRUE(context.database().isOpen());
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
}
#endif

TEST_F(Maintenance, RepairKeepsWhatCanStillBeRead) {
    fill(3000);
    damage();
    ProgressLog progress(*form);
    form->mnF_Click(Repair);
    waitForWork();

    // One message says what could not be read and what was kept.
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("Some of the database could not be read. The repair kept 1 libraries")));
    // The salvage reports between the steps 7 and 12, always forward.
    QStringList steps = progress.steps();
    QStringList salvage;
    for (const QString& step : steps) {
        const double at = step.section(u' ', -1).toDouble();
        if (step.startsWith(QStringLiteral("Repairing")) && at > 7 && at < 12)
            salvage << step;
    }
    for (const QString& step : salvage)
        steps.removeOne(step);
    EXPECT_EQ(steps, expectedSteps(QStringLiteral("Repairing Database..."), {3, 7, 12, 14}));
    EXPECT_TRUE(
        std::is_sorted(salvage.begin(), salvage.end(), [](const QString& a, const QString& b) {
            return a.section(u' ', -1).toDouble() < b.section(u' ', -1).toDouble();
        }));
    ASSERT_TRUE(context.database().isOpen());
    EXPECT_EQ(context.database().Name(), databasePath());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int items = scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt();
    EXPECT_LT(items, 3000);
    EXPECT_GT(items, 3000 - 8 * 25);
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries")),
              QStringList{QStringLiteral("Kept")});
    EXPECT_EQ(entries(form->cboTypes),
              (QStringList{QStringLiteral("Constants"), QStringLiteral("Declares"),
                           QStringLiteral("Enums"), QStringLiteral("Types")}));
    EXPECT_EQ(entries(form->cboLibrary), QStringList{QStringLiteral("Kept")});
    // The damaged file is kept beside the repaired one.
    EXPECT_EQ(strayFiles(), QStringList{QStringLiteral("api.mdb.damaged")});
}

TEST_F(Maintenance, RepairGathersItemsWithoutALibraryInRecovered) {
    fill(100);
    context.database().Execute(QStringLiteral("DELETE FROM Libraries WHERE Library = 'Kept'"));
    form->mnF_Click(Repair);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Every row of the database could be read. The repair kept 1 "
                             "libraries and 100 items. 100 items whose library was lost are in "
                             "the library \"Recovered\". The damaged file is kept as "
                             "'%1.damaged'.")
                  .arg(QDir::toNativeSeparators(databasePath())));
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries")),
              QStringList{QStringLiteral("Recovered")});
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT count(*) FROM APIStatements WHERE LibID NOT IN (SELECT LibID FROM "
                         "Libraries)"))
                  .toInt(),
              0);
    EXPECT_EQ(entries(form->cboLibrary), QStringList{QStringLiteral("Recovered")});
    // And the search finds them there, also by a rare name.
    pickType(ApiType::Constants);
    for (const auto& [text, hits] : {std::pair{"Const", 100}, std::pair{"st57", 1}}) {
        form->txtFind->setText(QString::fromLatin1(text));
        form->btnSearch_Click();
        waitForSearch();
        EXPECT_EQ(form->lstFind->count(), hits) << text;
    }
}

// Library names are unique: a later repair adds to the "Recovered" of an
// earlier one instead of making a second.
TEST_F(Maintenance, ALaterRepairGathersIntoTheSameRecovered) {
    fill(10);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        context.database().Execute(
            QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) "
                           "VALUES (?, 'Public Const Lost = 1', 900, 2)"),
            {QStringLiteral("Lost%1").arg(round)});
        modals.clearSeen();
        form->mnF_Click(Repair);
        waitForWork();
        ASSERT_EQ(modals.messages().size(), 1u);
        EXPECT_TRUE(modals.messages()[0].text.contains(
            QStringLiteral(" 1 items whose library was lost are in the library \"Recovered\".")))
            << modals.messages()[0].text.toStdString();
    }
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY Library")),
              (QStringList{QStringLiteral("Kept"), QStringLiteral("Recovered")}));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DisplayName FROM APIStatements s, Libraries l WHERE s.LibID = "
                  "l.LibID AND l.Library = 'Recovered' ORDER BY DisplayName")),
              (QStringList{QStringLiteral("Lost0"), QStringLiteral("Lost1")}));
}

// Rows that read well but that no command takes, beside damaged pages: the
// repair mends or leaves out each and says so, and its result is a file
// the program opens and a second repair finds nothing to change in.
TEST_F(Maintenance, RepairLeavesOnlyRowsTheProgramTakesAndCountsThem) {
    fill(3000);
    seedUnsoundRows(databasePath(), kept);
    damage();
    form->mnF_Click(Repair);
    waitForWork();

    const qint64 items = scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toLongLong();
    EXPECT_LT(items, 3000 + unsound::itemsKept);
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Some of the database could not be read. The repair kept 3 "
                             "libraries and %1 items. It left out 1 damaged libraries and 1 "
                             "items of an unknown API type. 3 texts that were not valid UTF-8 "
                             "were read as Windows-1252. 2 items whose library was lost are in "
                             "the library \"Recovered\". The damaged file is kept as "
                             "'%2.damaged'.")
                  .arg(items)
                  .arg(QDir::toNativeSeparators(databasePath())));

    // Opened anew as at the next start: nothing in it is damage.
    context.close();
    ASSERT_NO_THROW(context.open());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(unsoundTextCount(databasePath()), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT APITypeID FROM APITypes ORDER BY APITypeID")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                           QStringLiteral("4")}));
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT count(*) FROM APIStatements WHERE APITypeID NOT IN (SELECT "
                         "APITypeID FROM APITypes) OR LibID NOT IN (SELECT LibID FROM Libraries)"))
                  .toInt(),
              0);
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY Library")),
              (QStringList{QStringLiteral("Kept"), QStringLiteral("Lib\u00e9"),
                           QStringLiteral("Recovered")}));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DisplayName FROM APIStatements WHERE LibID = (SELECT LibID FROM "
                  "Libraries WHERE Library = 'Recovered') ORDER BY DisplayName")),
              (QStringList{QStringLiteral("Lost1"), QStringLiteral("Lost2")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Statement FROM APIStatements WHERE DisplayName = ?"),
                     {QStringLiteral("F\u00e9o")}),
              QStringList{QStringLiteral("Public Const F\u00e9o = \u20ac")});

    modals.clearSeen();
    form->mnF_Click(Repair);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Every row of the database could be read. The repair kept 3 "
                             "libraries and %1 items. The database file was sound, so no "
                             "damaged copy was kept.")
                  .arg(items)
                  .arg(QDir::toNativeSeparators(databasePath())));
}

TEST_F(Maintenance, DamageThatASearchMeetsOffersTheRepair) {
    fill(3000);
    damage();
    // Opened anew, as at the next start, so that no page comes from memory.
    context.close();
    context.open();
    pickType(ApiType::Constants);
    form->txtFind->setText(QStringLiteral("Const"));
    modals.answerMessage(vb::vbYes);
    form->btnSearch_Click();
    waitForSearch();
    waitForWork();

    // The offer, then what the repair kept.
    ASSERT_EQ(modals.messages().size(), 2u);
    EXPECT_EQ(modals.messages()[0].text,
              QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"));
    EXPECT_EQ(modals.messages()[0].style, vb::vbYesNo | vb::vbInformation);
    EXPECT_TRUE(modals.messages()[1].text.startsWith(
        QStringLiteral("Some of the database could not be read.")));
    // Yes ran File > Repair Database: the same search now finds what it kept.
    ASSERT_TRUE(context.database().isOpen());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    const int items = scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt();
    EXPECT_LT(items, 3000);
    modals.clearSeen();
    pickType(ApiType::Constants);
    form->txtFind->setText(QStringLiteral("Const"));
    form->btnSearch_Click();
    waitForSearch();
    EXPECT_TRUE(modals.messages().empty());
    EXPECT_EQ(form->lstFind->count(), items);
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
}

// A command that failed after closing the connection and could not open it
// again; every later command but Repair then stops at the closed
// connection, before any file is touched, and says so plainly.
void Maintenance::expectClosedAfterFailure(int command, const QString& message, int style) {
    const QByteArray before = readFile(databasePath());
    const QStringList libraries = entries(form->cboLibrary);

    form->mnF_Click(command);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(message))
        << modals.messages()[0].text.toStdString();
    EXPECT_EQ(modals.messages()[0].style, style);
    EXPECT_FALSE(context.database().isOpen());
    EXPECT_EQ(readFile(databasePath()), before);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(u' ').toStdString();
    EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    EXPECT_FALSE(IsHourglass());
    EXPECT_EQ(entries(form->cboLibrary), libraries);

    for (int later : {Compact, Manage}) {
        SCOPED_TRACE(later);
        modals.clearSeen();
        if (later == Manage)
            saveLibraries();
        else
            form->mnF_Click(later);
        waitForWork();
        ASSERT_EQ(modals.messages().size(), 1u);
        EXPECT_TRUE(modals.messages()[0].text.startsWith(
            QStringLiteral("The database '%1' is not open")
                .arg(QDir::toNativeSeparators(databasePath()))))
            << modals.messages()[0].text.toStdString();
        EXPECT_EQ(readFile(databasePath()), before);
        EXPECT_TRUE(strayFiles().isEmpty());
        EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    }
}

TEST_F(Maintenance, FailedCompactLeavesTheConnectionClosed) {
    fill(1000);
    damageSchema();
    // The failure is a damaged file: the repair is offered, and declined.
    expectClosedAfterFailure(Compact,
                             QStringLiteral("Tramsel database is corrupted!  Attempt to repair?"),
                             vb::vbYesNo | vb::vbInformation);
    // Repair works on the closed database and opens it again.
    modals.clearSeen();
    form->mnF_Click(Repair);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.startsWith(
        QStringLiteral("Some of the database could not be read.")));
    ASSERT_TRUE(context.database().isOpen());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(Maintenance, FailedRepairSaysSoAndLeavesTheConnectionClosed) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    fill(100);
    ASSERT_TRUE(QFile::remove(databasePath()));
    expectClosedAfterFailure(Repair, QStringLiteral("Could not find file"));
    modals.clearSeen();
    form->mnF_Click(Repair);
    waitForWork();
    ASSERT_EQ(modals.messages().size(), 1u);
    EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("Could not find file")));
    EXPECT_FALSE(QFileInfo::exists(databasePath()));
}

TEST_F(Maintenance, ReadOnlyFileGivesOneClearMessageAndTheProgramGoesOn) {
    fill(50);
    const QString file = databasePath();
    for (int command : {Manage, Compact, Repair}) {
        SCOPED_TRACE(command);
        modals.clearSeen();
        const QByteArray before = readFile(file);
        ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        if (command == Manage)
            saveLibraries();
        else
            form->mnF_Click(command);
        waitForWork();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        ASSERT_EQ(modals.messages().size(), 1u);
        EXPECT_TRUE(modals.messages()[0].text.contains(QStringLiteral("read-only")))
            << modals.messages()[0].text.toStdString();
        EXPECT_EQ(readFile(file), before);
        ASSERT_TRUE(context.database().isOpen());
        EXPECT_EQ(entries(form->cboLibrary),
                  (QStringList{QStringLiteral("All Libaries"), QStringLiteral("Kept"),
                               QStringLiteral("Removed")}));
        EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Ready..."));
    }
    // Still working: a save goes through once the file is writable.
    modals.clearSeen();
    saveLibraries();
    EXPECT_TRUE(modals.messages().empty());
}

} // namespace
