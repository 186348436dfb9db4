// Compact and repair through their services alone: a compact keeps every
// row and what the search finds, a repair keeps every sound row as it was
// and mends or leaves out the rest, and both report up to their end.
#include "database/Libraries.h"
#include "database/Maintenance.h"
#include "database/SearchIndex.h"
#include "platform/core/AppError.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/RawSqlite.h"
#include "support/RecordingProgress.h"
#include "support/SearchCases.h"
#include "support/ServiceFixture.h"
#include "support/UnsoundRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>

using namespace searchcase;

namespace {

// expectSoundProgress compares this with the text of each report, character by character, so a
// command that words its status differently or adds a second one fails there.
const QString kCompacting = QStringLiteral("Compacting Database...");
const QString kRepairing = QStringLiteral("Repairing Database...");

// A test calls fill first: searched, commands and the comparisons of rows depend on what it
// stores, and kept and gdi hold no library's ID until it has run.
class MaintenanceService : public ServiceTest {
protected:
    // Two libraries of every kind of item, with long statements, and the
    // free pages of a third that was removed.
    void fill(int constants) {
        // The same items go into User32 and into the library that is removed again, so a search
        // that still saw the removed rows would name these items twice.
        std::vector<TestItem> items = {
            {QStringLiteral("GetWindowRect"),
             QStringLiteral("Declare Function GetWindowRect Lib \"user32\" (ByVal hwnd As Long, "
                            "lpRect As RECT) As Long"),
             ApiType::Declares, QStringLiteral("user32")},
            {QStringLiteral("RECT"),
             QStringLiteral("Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type"),
             ApiType::Types,
             {}},
            {QStringLiteral("VbMsgBoxStyle"),
             QStringLiteral("Enum VbMsgBoxStyle\r\n    vbOKOnly = 0\r\nEnd Enum"),
             ApiType::Enums,
             {}},
        };
        // For i = 26 the item is WM_MESSAGE_26 and its statement reads Public Const WM_MESSAGE_26
        // = &H1a, then a remark of 120 letters. The remark makes the rows long, so a given number
        // of them fills many pages and the file's size and the damaged pages can be reckoned with.
        for (int i = 0; i < constants; ++i)
            items.push_back({QStringLiteral("WM_MESSAGE_%1").arg(i),
                             QStringLiteral("Public Const WM_MESSAGE_%1 = &H%2 ' %3")
                                 .arg(i)
                                 .arg(i, 0, 16)
                                 .arg(QString(120, QLatin1Char('m'))),
                             ApiType::Constants,
                             {}});
        kept = addLibrary(QStringLiteral("User32"), items);
        gdi = addLibrary(QStringLiteral("Gdi32"),
                         {{QStringLiteral("BitBlt"),
                           QStringLiteral("Declare Function BitBlt Lib \"gdi32\" (ByVal hDC As "
                                          "Long) As Long"),
                           ApiType::Declares, QStringLiteral("gdi32")}});
        const int removed = addLibrary(QStringLiteral("Removed"), items);
        // The index is cleared while the statements are still stored, and the library's own row
        // goes last, so at no step does a statement belong to a library that is gone.
        unindexLibrary(context.database(), removed);
        context.database().Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"),
                                   {removed});
        context.database().Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"),
                                   {removed});
        // The tests measure the main file or compare it byte for byte, so what was written here
        // has to be in it and not only in a log beside it.
        checkpoint();
    }

    // What a few searches find, each by another way to the rows.
    QStringList searched() {
        // One string for each search, in the order below. Tests take entries 0 and 1 by position,
        // so a new search belongs at the end. The names within a string are parted by single
        // spaces, which works as a count of hits because no name in fill holds a space.
        QStringList found;
        for (const Search& s :
             {Search(In::Name, Match::AnyPart, QStringLiteral("MESSAGE_1"), Kind::Constants),
              Search(In::Name, Match::StartOfWord, QStringLiteral("getw")),
              Search(In::Statement, Match::AnyPart, QStringLiteral("Top As"), Kind::Types),
              Search(In::Name, Match::AnyPart, QStringLiteral("MsgBox"), Kind::Enums)})
            found << named(find(context.database(), s)).join(u' ');
        return found;
    }

    // Checks the whole run: no fault noted by the recorder, the total reached under this status,
    // and no report with another text.
    static void expectSoundProgress(const RecordingProgress& progress, const QString& status) {
        EXPECT_EQ(progress.faults(), QStringList());
        EXPECT_TRUE(progress.reachedTotal(status));
        for (const RecordingProgress::Report& r : progress.reports())
            EXPECT_EQ(r.text, status);
    }

    // The commands that rewrite the file, and the save of the libraries.
    struct Command {
        // Shown in the trace of a failure, since the same checks run for several commands.
        const char* what;
        std::function<void(Progress&)> run;
    };
    // The refusal test takes entries 0 and 1 as compact and repair, so their places matter. The
    // functions keep a pointer to the fixture and read kept and gdi when they run, so fill may
    // come before or after this call but has to come before a run.
    std::vector<Command> commands() {
        return {{"compact",
                 [this](Progress& p) {
                     compactDatabase(context, p);
                 }},
                {"repair",
                 [this](Progress& p) {
                     repairDatabase(context, p);
                 }},
                {"save of the libraries", [this](Progress& p) {
                     // One library to rename and one in the second list, so the save has something
                     // to do with both and a refusal cannot come from an empty request.
                     saveLibraries(context, {{kept, QStringLiteral("Renamed")}}, {gdi}, p);
                 }}};
    }
    // Runs the command, which must fail with a message that holds text and
    // leave the database open as it was.
    void expectRefused(const Command& command, const QString& text) {
        SCOPED_TRACE(command.what);
        // Read before the command, through the same open database that has to give the same rows
        // afterwards.
        const QStringList rows = storedRows();
        RecordingProgress progress;
        try {
            command.run(progress);
            // Reached only when the command returned. The failure is noted without leaving the
            // function, so the checks below still tell what the command did to the database.
            ADD_FAILURE() << "done";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(text)) << e.description().toStdString();
        }
        EXPECT_EQ(progress.faults(), QStringList());
        // The rows can be read only from an open database, so a closed one ends the helper here.
        // The caller goes on, because an ASSERT leaves just the function it stands in.
        ASSERT_TRUE(context.isOpen());
        EXPECT_EQ(storedRows(), rows);
        EXPECT_EQ(strayFiles(), QStringList());
    }

    // Both are set by fill from the IDs that addLibrary returns.
    int kept = 0, gdi = 0;
};

TEST_F(MaintenanceService, CompactKeepsEveryRowAndWhatTheSearchFinds) {
    fill(1500);
    const QStringList rows = storedRows();
    const QStringList found = searched();
    // One space fewer than names, so 610 spaces are 611 names: 1 + 10 + 100 + 500. The exact
    // number shows that the search works before the compact; two empty results would be equal as
    // well.
    ASSERT_EQ(found[0].count(u' ') + 1, 611); // 1, 10-19, 100-199, 1000-1499
    const qint64 size = QFileInfo(databasePath()).size();

    RecordingProgress progress;
    compactDatabase(context, progress);

    expectSoundProgress(progress, kCompacting);
    ASSERT_TRUE(context.isOpen());
    EXPECT_EQ(context.openDatabasePath(), databasePath());
    EXPECT_EQ(storedRows(), rows);
    EXPECT_EQ(searched(), found);
    // Of the 3007 statements that fill wrote, 1504 are left, about half. A file under two thirds
    // of its old size shows that the free pages are gone and still leaves room for pages that are
    // not full.
    EXPECT_LT(QFileInfo(databasePath()).size(), size * 2 / 3);
    EXPECT_EQ(strayFiles(), QStringList());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(MaintenanceService, CompactAndRepairAreRefusedWhileAnotherProgramHasTheFile) {
    fill(10);
    // A second context in this same process counts as another program. It stays open to the end of
    // the test, through both commands.
    AppContext other(databasePath());
    other.open();
    const std::vector<Command> all = commands();
    // The message is one for both commands, and expectRefused checks after each that the rows and
    // the folder are unchanged, so the repair starts from the same state as the compact did.
    for (const Command& command : {all[0], all[1]})
        expectRefused(command, QStringLiteral("The database is open in another Tramsel program. "
                                              "Close it and try again."));
}

#ifdef __linux__
TEST_F(MaintenanceService, CompactOnAFullDiskLeavesTheFileAsItWasAndOpen) {
    fill(1500);
    const QByteArray before = readFile(databasePath());
    RecordingProgress progress;
    {
        // Room for SQLite's shared memory file, not for the copy.
        const FileSizeLimit full(rlim_t{64} * 1024);
        // The limit is 65536 bytes, while 1500 statements with 120 letters of remark each need
        // more than 180000 even when packed tightly, so the copy has to fail partway. The limit
        // ends with the block, before the file is read and searched again.
        EXPECT_THROW(compactDatabase(context, progress), AppError);
    }
    EXPECT_EQ(progress.faults(), QStringList());
    // A run that failed must not have told the user that it was finished.
    EXPECT_FALSE(progress.reachedTotal(kCompacting));
    EXPECT_EQ(readFile(databasePath()), before);
    EXPECT_EQ(strayFiles(), QStringList());
    ASSERT_TRUE(context.isOpen());
    // The database is not only open but answers: entry 1 is the search for words that start with
    // getw, with its single hit.
    EXPECT_EQ(searched()[1], QStringLiteral("User32:GetWindowRect"));
}
#endif

TEST_F(MaintenanceService, EveryChangeOfAReadOnlyFileIsRefusedBeforeItStarts) {
    fill(50);
    const QByteArray before = readFile(databasePath());
    for (const Command& command : commands()) {
        // The permission is taken away under a database that is already open. It is given back
        // after each command, so every pass begins with a writable file and the refusal is tested
        // for each command by itself.
        ASSERT_TRUE(QFile::setPermissions(databasePath(), QFileDevice::ReadOwner));
        expectRefused(command, QStringLiteral("is read-only"));
        QFile::setPermissions(databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_EQ(readFile(databasePath()), before);
    }
}

// Rows that read well but that no command takes, in an otherwise sound
// file: the repair keeps every other row exactly, and a second repair finds
// nothing more to do.
TEST_F(MaintenanceService, RepairKeepsEverySoundRowAndMendsOrLeavesOutTheRest) {
    fill(200);
    // Rows and hits are taken before the unsound rows go in, so they are the measure of what the
    // repair has to keep.
    const QStringList sound = storedRows();
    const QStringList found = searched();
    seedUnsoundRows(databasePath(), kept);

    RecordingProgress progress;
    const RepairOutcome outcome = repairDatabase(context, progress);

    expectSoundProgress(progress, kRepairing);
    ASSERT_TRUE(context.isOpen());
    const QStringList rows = storedRows();
    // A set, since each sound row is looked up by itself and the repair may have put other rows
    // between them.
    const QSet<QString> after(rows.begin(), rows.end());
    for (const QString& row : sound)
        EXPECT_TRUE(after.contains(row)) << row.toStdString();
    // The lookups above show that nothing is missing; this difference shows that nothing
    // unforeseen was added. It is counted on the lists, as a set would hide a row stored twice.
    EXPECT_EQ(rows.size() - sound.size(), unsound::itemsKept + 2); // Libé and Recovered
    EXPECT_EQ(searched(), found);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.librariesLeftOut, unsound::librariesLeftOut);
    EXPECT_EQ(outcome.itemsLeftOut, 0);
    EXPECT_EQ(outcome.unknownTypes, unsound::unknownTypes);
    EXPECT_EQ(outcome.textsMended, unsound::texts);
    EXPECT_EQ(outcome.recovered, unsound::withoutLibrary);
    EXPECT_EQ(outcome.libraries,
              scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toLongLong());
    EXPECT_EQ(outcome.items,
              scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toLongLong());
    // The file as it was is kept, with what the repair left out.
    EXPECT_EQ(outcome.damagedCopy, databasePath() + QStringLiteral(".damaged"));
    // The library whose ID is the text x7 was left out of the repaired file, so finding it in the
    // copy shows that the copy was taken before the repair changed anything.
    EXPECT_EQ(
        scalarOnFile(outcome.damagedCopy, "SELECT count(*) FROM Libraries WHERE LibID = 'x7'"),
        QStringLiteral("1"));

    RecordingProgress again;
    const RepairOutcome second = repairDatabase(context, again);
    expectSoundProgress(again, kRepairing);
    EXPECT_EQ(storedRows(), rows);
    EXPECT_TRUE(second.complete);
    // None of these counts can be negative, so a sum of zero means that each of them is zero.
    EXPECT_EQ(second.librariesLeftOut + second.itemsLeftOut + second.unknownTypes +
                  second.textsMended + second.recovered,
              0);
}

TEST_F(MaintenanceService, RepairOfDamagedPagesKeepsOnlyRowsAsTheyWere) {
    fill(3000);
    const QStringList sound = storedRows();
    const qint64 page = middleLeafPage(databasePath(), "APIStatements");
    // Page 1 of an SQLite file holds its header and schema. Damage there is another case, with a
    // test of its own below.
    ASSERT_GT(page, 1);
    constexpr int kDamaged = 8;
    overwritePages(databasePath(), page, kDamaged);
    // Opened anew, as at the next start, so that no page comes from memory.
    context.close();
    context.open();

    RecordingProgress progress;
    const RepairOutcome outcome = repairDatabase(context, progress);

    expectSoundProgress(progress, kRepairing);
    EXPECT_FALSE(outcome.complete);
    const QStringList rows = storedRows();
    // The lookup runs the other way round than for unsound rows: each row that is left has to be
    // one of the old ones, while old ones may be missing.
    const QSet<QString> before(sound.begin(), sound.end());
    // Nothing garbled passes for a row; what was lost is the damaged pages' worth.
    for (const QString& row : rows)
        EXPECT_TRUE(before.contains(row)) << row.toStdString();
    EXPECT_LT(rows.size(), sound.size());
    // Eight pages at 30 rows allow for 240 lost rows. A constant's statement has at least 154
    // characters, so 30 of them come to 4620, more than a page of 4096 bytes can hold; a greater
    // loss means that rows on sound pages were dropped.
    EXPECT_GT(rows.size(), sound.size() - qsizetype{kDamaged} * 30);
    EXPECT_EQ(column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID")),
              (QStringList{QStringLiteral("User32"), QStringLiteral("Gdi32")}));
    EXPECT_EQ(outcome.items,
              scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toLongLong());
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(MaintenanceService, RepairOpensADatabaseThatNoLongerOpens) {
    fill(300);
    // The schema on the first page, past the file's header, is gone.
    context.close();
    {
        QFile f(databasePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An SQLite header is 100 bytes long. It stays, so the file can still be told for a
        // database, unlike the text file in the last test, which the repair refuses.
        ASSERT_TRUE(f.seek(100));
        // 3996 bytes, from 100 to 4095: the rest of the first page and nothing after it. The file
        // is closed at the end of the block, so the bytes are written before the context opens it.
        f.write(QByteArray(4096 - 100, '\xA5'));
    }
    try {
        context.open();
        ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::NotSoundDatabase);
    }
    // The repair has to work from a context that is closed and leave it open.
    ASSERT_FALSE(context.isOpen());

    RecordingProgress progress;
    const RepairOutcome outcome = repairDatabase(context, progress);
    expectSoundProgress(progress, kRepairing);
    ASSERT_TRUE(context.isOpen());
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // What it kept is what every command takes: a search works again.
    EXPECT_NO_THROW(searched());
}

TEST_F(MaintenanceService, RepairRefusesAFileThatIsNoDatabase) {
    // Closed first, so that the context does not hold the file that is removed and replaced here.
    context.close();
    const QByteArray text = "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n";
    QFile::remove(databasePath());
    writeFile(QStringLiteral("api.mdb"), text);
    RecordingProgress progress;
    EXPECT_THROW(repairDatabase(context, progress), AppError);
    EXPECT_EQ(progress.faults(), QStringList());
    // Byte for byte the text that was written: the refusal comes before anything is changed, and
    // the context stays closed.
    EXPECT_EQ(readFile(databasePath()), text);
    EXPECT_EQ(strayFiles(), QStringList());
    EXPECT_FALSE(context.isOpen());
}

} // namespace
