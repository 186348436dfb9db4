// The import through its services alone: what a text becomes, how far its
// progress goes, and that a cancelled or failed import leaves the database
// as it was, with no library marked unfinished.
#include "database/Catalog.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/AppError.h"
#include "support/OnWindows.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"
#include "support/SearchCases.h"
#include "support/ServiceFixture.h"

#include <QFile>
#include <QStringEncoder>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>

using namespace searchcase;

namespace {

// Every line kind once, between lines that are skipped.
const QByteArray kMixed = "Attribute VB_Name = \"Mixed\"\r\n"
                          "' Comment lines are skipped\r\n"
                          "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                          "Public Const MAX_PATH As Long = 260\r\n"
                          "Type RECT\r\n"
                          "   Left As Long\r\n"
                          "End Type\r\n"
                          "Private Sub Skipped()\r\n"
                          "Public Enum Color\r\n"
                          "  Red = 1\r\n"
                          "End Enum\r\n"
                          "Private Declare PtrSafe Sub Sleep Lib \"Kernel32.dll\" _\r\n"
                          "    (ByVal ms As Long)\r\n"
                          "Global Const G& = 1\r\n";

// What kMixed gives: type, name, DLL, first line and statement of each item.
const QStringList kMixedItems = {
    QStringLiteral(
        "1 GetTickCount kernel32 @3 Declare Function GetTickCount Lib \"kernel32\" () As Long"),
    QStringLiteral("2 MAX_PATH  @4 Public Const MAX_PATH As Long = 260"),
    QStringLiteral("3 RECT  @5 Type RECT\r\n   Left As Long\r\nEnd Type"),
    QStringLiteral("4 Color  @9 Public Enum Color\r\n  Red = 1\r\nEnd Enum"),
    QStringLiteral(
        "1 Sleep Kernel32.dll @12 Private Declare PtrSafe Sub Sleep Lib \"Kernel32.dll\" (ByVal ms "
        "As Long)"),
    QStringLiteral("2 G  @14 Global Const G& = 1"),
};

// Works on a copy, since replace() changes the array in place and kMixed is shared by the tests.
// Each break is swapped for exactly one other, so the line numbers in kMixedItems hold for every
// form. The expected blocks keep CR LF inside their statements even when the text came with LF or
// CR alone: what is stored does not depend on the file's line ends.
QByteArray withLineEnds(const QByteArray& crlf, const char* end) {
    QByteArray text = crlf;
    return text.replace("\r\n", end);
}

// The encoder converts only when its result becomes a QByteArray, which happens in the return
// statement while the encoder still lives. WriteBom puts the two-byte mark in front, so a text of
// n UTF-16 units gives 2n + 2 bytes.
QByteArray utf16WithMark(const QString& text,
                         QStringEncoder::Encoding encoding = QStringEncoder::Utf16LE) {
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

// EXPECT rather than ASSERT, because ASSERT can only be used in functions that return nothing. If
// the file does not open, the caller goes on with an empty array, and the minimum counts that the
// progress and cancel tests assert then stop them.
QByteArray corpusFile(const char* name) {
    QFile file(QStringLiteral(TRAMSEL_CORPUS_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Every test begins with one finished library, "Other", whose only item has the same name as the
// first item of kMixed. A search or an import that mixes up libraries therefore shows in the
// results.
class ImportService : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // A library that no import may touch.
        other = addLibrary(QStringLiteral("Other"),
                           {{QStringLiteral("GetTickCount"),
                             QStringLiteral("Declare Function GetTickCount Lib \"k\" () As Long"),
                             ApiType::Declares, QStringLiteral("k")}});
    }

    // The stored items of the library, as kMixedItems writes them.
    QStringList itemsOf(qint64 libId) {
        // In SQL a NULL joined with || makes the whole string NULL, so ifnull() keeps the items
        // that have no DLL. They get an empty DLL between two blanks, hence the double blank in "2
        // MAX_PATH  @4". Ordering by id gives the order in which the items were stored.
        return column(QStringLiteral("SELECT APITypeID || ' ' || DisplayName || ' ' || "
                                     "ifnull(DLL, '') || ' @' || Line || ' ' || Statement FROM "
                                     "APIStatements WHERE LibID = ? ORDER BY id"),
                      {libId});
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only names
    // fixed in the code.
    int count(const QString& table) {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
    // The rows of both tables of the search index.
    int indexRows() {
        return count(QLatin1String(kNameTrigrams.table)) +
               count(QLatin1String(kStatementTrigrams.table));
    }
    // Asks the catalog and not the Libraries table, because an unfinished import has its library
    // left out of the catalog's list.
    bool listed(qint64 libId) {
        for (const Library& library : Catalog(context.database()).libraries())
            if (library.id == libId)
                return true;
        return false;
    }
    // Imports text as a library; faults of its progress fail the test.
    AddedLibrary import(const QString& name, const QByteArray& text) {
        // Comparing faults() with an empty list, instead of testing that it is empty, prints the
        // faults themselves when the check fails. An import that fails throws out of this helper
        // and ends the test.
        RecordingProgress progress;
        AddedLibrary added =
            importLibraryText(context, name, QStringLiteral("lib.txt"), text, progress);
        EXPECT_EQ(progress.faults(), QStringList());
        return added;
    }

    // ID of the library "Other", set by SetUp before each test.
    int other = 0;
};

TEST_F(ImportService, EachRecognisedLineOrBlockBecomesAnItemWhateverTheFileForm) {
    // Both accented letters take two bytes in UTF-8 and one in Windows-1252, so a wrong guess at
    // the encoding changes the stored text. The line break at the end belongs to the file only;
    // trimmed() takes it off for the expected statement.
    const QString accented = QStringLiteral("Public Const CAF\u00c9 = \"\u00e9\"\r\n");
    // The Windows-1252 case carries no mark, so its bytes must decide: 0xC9 opens a two-byte
    // sequence in UTF-8, but a blank follows it, which is not valid there. In the last case
    // "Types" begins like a Type block and must still not open one.
    const struct {
        const char* what;
        QByteArray text;
        QStringList items;
    } cases[] = {
        {"CR LF", kMixed, kMixedItems},
        {"LF", withLineEnds(kMixed, "\n"), kMixedItems},
        {"CR", withLineEnds(kMixed, "\r"), kMixedItems},
        {"UTF-16 with a byte order mark", utf16WithMark(QString::fromLatin1(kMixed)), kMixedItems},
        {"UTF-16 big-endian with a byte order mark",
         utf16WithMark(QString::fromLatin1(kMixed), QStringEncoder::Utf16BE), kMixedItems},
        {"UTF-8 with a byte order mark",
         "\xEF\xBB\xBF" + accented.toUtf8(),
         {QStringLiteral("2 CAF\u00c9  @1 ") + accented.trimmed()}},
        {"UTF-8", accented.toUtf8(), {QStringLiteral("2 CAF\u00c9  @1 ") + accented.trimmed()}},
        {"Windows-1252",
         "Public Const CAF\xC9 = \"\xE9\"\r\n",
         {QStringLiteral("2 CAF\u00c9  @1 ") + accented.trimmed()}},
        // Bars are taken out of what is stored; apostrophes stay.
        {"bars and apostrophes",
         "Declare Function O'Brien| Lib \"ker|nel32\" (ByVal s As String) ' it's\r\n"
         "Public Const Q'| = \"a|b'c\"\r\n",
         {QStringLiteral(
              "1 O'Brien kernel32 @1 Declare Function O'Brien Lib \"kernel32\" (ByVal s As String) "
              "' it's"),
          QStringLiteral("2 Q'  @2 Public Const Q' = \"ab'c\"")}},
        {"empty", "", {}},
        {"nothing recognised", "' nothing\r\nDim X As Long\r\n#If VBA7 Then\r\nTypes\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The name is padded with blanks and a tab to show that they are removed before it is
        // stored. Each case has its own name, because all the libraries stay in the database until
        // the test ends and a name can be used only once.
        const QString name = QStringLiteral(" \t%1 ").arg(QLatin1String(c.what));
        const AddedLibrary added = import(name, c.text);
        // Stored without the blanks around the name, complete: listed,
        // searchable, unmarked.
        ASSERT_NE(added.library.id, 0);
        EXPECT_EQ(added.library.name, QLatin1String(c.what));
        // The count returned must agree with the rows stored. For the last two cases both are 0,
        // yet the library exists and is listed: a text without items is a finished import, not a
        // failed one.
        EXPECT_EQ(added.items, c.items.size());
        EXPECT_EQ(itemsOf(added.library.id), c.items);
        EXPECT_TRUE(listed(added.library.id));
        EXPECT_EQ(count(QStringLiteral("UnfinishedImports")), 0);
        // The subquery looks for the library, not for the single item, in the two index tables.
        // The result is therefore either all items of the library or 0, and it has to equal the
        // number expected.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ? AND "
                                        "LibID IN (SELECT LibID FROM %1 UNION SELECT LibID FROM "
                                        "%2)")
                             .arg(QLatin1String(kNameTrigrams.table),
                                  QLatin1String(kStatementTrigrams.table)),
                         {added.library.id})
                      .toInt(),
                  c.items.size());
    }
    // Each text was a library of its own; the other one kept its item.
    EXPECT_EQ(count(QStringLiteral("Libraries")), int(std::size(cases)) + 1);
    EXPECT_EQ(itemsOf(other).size(), 1);
}

// The candidate is the ID of the last stored library plus one, moved on while any row still
// carries it. With library 3 and an item under ID 4, 3 + 1 = 4 is in use, so the new library gets
// 5.
TEST_F(ImportService, ANewLibraryTakesTheIdAfterTheLastRowThatNoRowCarriesYet) {
    const struct {
        const char* what;
        const char* rows; // SQL that stores them
        qint64 id;
    } cases[] = {
        {"no library", "", 1},
        {"the last stored row, not the highest",
         "INSERT INTO Libraries VALUES (9, 'Nine');"
         "INSERT INTO Libraries VALUES (7, 'Seven');",
         8},
        // A library row lost in a damaged file leaves its ID on items, a
        // reference or the mark of an import; it is never handed out again.
        {"items of a lost library",
         "INSERT INTO Libraries VALUES (3, 'Three');"
         "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID) VALUES ('A', "
         "'Public Const A = 1', 4, 2);",
         5},
        {"a reference of a lost library",
         "INSERT INTO Libraries VALUES (3, 'Three');"
         "INSERT INTO HeaderReferences VALUES (4, 'ref');",
         5},
        {"the mark of an import",
         "INSERT INTO Libraries VALUES (3, 'Three');"
         "INSERT INTO UnfinishedImports VALUES (4, 1);",
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProgress quiet;
        // Each case needs empty tables. The libraries in the list go through the service; the
        // DELETE statements then take the rows that no listed library leads to, such as the item
        // stored under ID 4 by an earlier case.
        const std::vector<Library> all = Catalog(context.database()).libraries();
        std::vector<qint64> ids;
        ids.reserve(all.size());
        for (const Library& library : all)
            ids.push_back(library.id);
        saveLibraries(context, {}, ids, quiet);
        for (const char* table :
             {"APIStatements", "Libraries", "UnfinishedImports", "HeaderReferences"})
            context.database().Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // One statement is run at a time. Skipping empty parts drops the piece after the last
        // semicolon and makes the case without rows run nothing. This split holds only while no
        // value in the SQL contains a semicolon.
        for (const QString& sql : QString::fromLatin1(c.rows).split(u';', Qt::SkipEmptyParts))
            context.database().Execute(sql);
        EXPECT_EQ(import(QStringLiteral("New"), kMixed).library.id, c.id);
    }
}

TEST_F(ImportService, ItemsAreFoundInTheirLibraryOnceImported) {
    const AddedLibrary added = import(QStringLiteral("Mixed"), kMixed);
    // Hits are written as library:item. "tick" without a library finds both GetTickCount items,
    // with "Other" ahead because SetUp stored it earlier; adding the library's ID leaves one. The
    // DLL filter "kernel32" has to find Sleep, whose DLL is stored as "Kernel32.dll", so neither
    // case nor the extension counts. "Left As" stands on the second line of its block, which shows
    // that whole blocks are searched.
    const struct {
        Search search;
        QStringList hits;
    } cases[] = {
        // Equal names in the order stored.
        {{In::Name, Match::AnyPart, QStringLiteral("tick")},
         {QStringLiteral("Other:GetTickCount"), QStringLiteral("Mixed:GetTickCount")}},
        {{In::Name, Match::StartOfWord, QStringLiteral("GetT"), Kind::Declares, added.library.id},
         {QStringLiteral("Mixed:GetTickCount")}},
        {{In::Name,
          Match::AnyPart,
          QStringLiteral("sleep"),
          Kind::Declares,
          {},
          QStringLiteral("kernel32")},
         {QStringLiteral("Mixed:Sleep")}},
        {{In::Statement, Match::AnyPart, QStringLiteral("Left As"), Kind::Types},
         {QStringLiteral("Mixed:RECT")}},
        {{In::Name, Match::AnyPart, QStringLiteral("olo"), Kind::Enums},
         {QStringLiteral("Mixed:Color")}},
        {{In::Name, Match::StartOfWord, QStringLiteral("max_"), Kind::Constants},
         {QStringLiteral("Mixed:MAX_PATH")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search.text.toStdString());
        EXPECT_EQ(named(find(context.database(), c.search)), c.hits);
    }
}

TEST_F(ImportService, ProgressReadsTheWholeFileThenCountsUpToIt) {
    // Read as Latin-1 further down, each byte becomes one character, so the UTF-16 form of this
    // file is twice its size plus the two bytes of the mark.
    const QByteArray basic = corpusFile("09-basapi-small.txt");
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"as found", basic},
        {"UTF-8 with letters beyond ASCII", corpusFile("06-winapi-lowercase.txt")},
        // Two bytes a character: counted as such, never past the length.
        {"UTF-16", utf16WithMark(QString::fromLatin1(basic))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProgress progress;
        // Calls the service itself instead of the import() helper, because the reports are
        // examined afterwards and the helper keeps its progress to itself.
        const AddedLibrary added = importLibraryText(context, QString::fromLatin1(c.what),
                                                     QStringLiteral("lib.txt"), c.text, progress);
        EXPECT_EQ(progress.faults(), QStringList());
        // With too few items the checks on the reports below would pass without proving much, so
        // the case ends here.
        ASSERT_GT(added.items, 10);
        // The length is in bytes of the text as handed over, mark included. Progress counted in
        // characters would stop near half of it for UTF-16.
        const qint64 length = c.text.size();
        // The first pass over the file reaches its end.
        EXPECT_TRUE(progress.reachedTotal(QStringLiteral("Reading lib.txt:")));
        // The text is named by its title, never by the file it passes through.
        for (const RecordingProgress::Report& r : progress.reports())
            EXPECT_TRUE(r.text.startsWith(QStringLiteral("Reading lib.txt:")) ||
                        r.text.startsWith(QStringLiteral("Importing lib.txt")))
                << r.text.toStdString();
        // Then a report per item (one frame each here), of the same
        // length, each further on than the one before.
        qint64 itemReports = 0, last = 0;
        // The colon in the prefix picks the reports that carry a byte count; one that begins with
        // "Importing lib.txt" but has no colon is passed over. As last starts at 0, the first
        // count must already be above 0, and a repeated count fails as well as one that goes back.
        for (const RecordingProgress::Report& r : progress.reports()) {
            if (!r.text.startsWith(QStringLiteral("Importing lib.txt:")))
                continue;
            ++itemReports;
            EXPECT_EQ(r.total, length);
            EXPECT_GT(r.done, last);
            EXPECT_EQ(r.text, QStringLiteral("Importing lib.txt:%1 of %2bytes.  F6 to Cancel.")
                                  .arg(r.done)
                                  .arg(length));
            last = r.done;
        }
        // At least one report for each item is required; more than that are allowed.
        EXPECT_GE(itemReports, added.items);
    }
}

// A complete run first shows how many reports this text gives. The same text is then imported once
// for each of them and cancelled there, so the stops cover every point at which the import
// reports.
TEST_F(ImportService, ACancelledImportStoresNothingWhereverItStops) {
    const QByteArray text = corpusFile("09-basapi-small.txt");
    RecordingProgress whole;
    ASSERT_NE(
        importLibraryText(context, QStringLiteral("Whole"), QStringLiteral("lib.txt"), text, whole)
            .library.id,
        0);
    // Taken after the complete import, so "Whole" belongs to the state that each cancelled import
    // must leave behind.
    const QStringList before = storedRows();
    const int indexed = indexRows();
    // F6 at every report: in the first pass, before the first item, between
    // items, after the last one.
    ASSERT_GT(whole.count(), 10);
    // Stops count from 1, the recorded reports from 0, hence stop - 1 in the trace.
    // RecordingProgress(stop) cancels at that report.
    for (int stop = 1; stop <= whole.count(); ++stop) {
        SCOPED_TRACE(testing::Message() << "cancelled at report " << stop << ": "
                                        << whole.reports()[size_t(stop - 1)].text.toStdString());
        RecordingProgress progress(stop);
        const AddedLibrary added =
            importLibraryText(context, QStringLiteral("Cancelled"), QStringLiteral("lib.txt"), text,
                              progress, QByteArray("reference"));
        // Cancelling is told by the ID 0, not by an exception. The item count alone would not do,
        // since a finished import of an empty text also returns 0 items but has a real ID.
        EXPECT_EQ(added.library.id, 0);
        EXPECT_EQ(added.items, 0);
        // It stopped at once.
        EXPECT_EQ(progress.count(), stop);
        EXPECT_EQ(progress.faults(), QStringList());
        EXPECT_EQ(storedRows(), before);
        EXPECT_EQ(indexRows(), indexed);
        // An empty result means that the name can be used. It is asked in lower case because names
        // are compared without regard to case, so a leftover "Cancelled" would be found.
        EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral("cancelled")), QString());
    }
}

TEST_F(ImportService, EndingTheProgramDuringAnImportTakesItsLibraryAway) {
    const QStringList before = storedRows();
    // Closing the window sets the flag that F6 sets; the worker's progress
    // hands it to the import.
    struct WindowsProgress : RecordingProgress {
        // Keeps a reference and not the value, so that a flag set in the middle of the import is
        // seen the next time cancelled() is asked.
        explicit WindowsProgress(const std::atomic<bool>& flag) : flag_(flag) {}
        bool cancelled() override { return flag_; }
        const std::atomic<bool>& flag_;
    } progress(context.cancelImport);
    // Sets the flag from inside a report, while the import is running. That the flag and the
    // callback share this thread makes the moment of closing the same in every run.
    progress.onReport = [this](const RecordingProgress::Report& r) {
        // Closed at an item's report.
        if (r.text.startsWith(QStringLiteral("Importing lib.txt:")))
            context.cancelImport = true;
    };
    const AddedLibrary added = importLibraryText(context, QStringLiteral("Ended"),
                                                 QStringLiteral("lib.txt"), kMixed, progress);
    EXPECT_EQ(added.library.id, 0);
    // The prefix is 18 characters long. Being the start of the last report, it shows that nothing
    // was reported after the item at which the flag was set.
    EXPECT_EQ(progress.reports().back().text.left(18), QStringLiteral("Importing lib.txt:"));
    EXPECT_EQ(storedRows(), before);
}

TEST_F(ImportService, AFailedImportStoresNothing) {
    // The message quotes the name as stored, 'Other', although the case below types it in another
    // case and with blanks around it.
    const QString taken = QStringLiteral("There is already a library named 'Other' (ID %1). "
                                         "Choose another name.")
                              .arg(other);
    const struct {
        const char* what;
        QString name;
        QByteArray text;
        QString failure; // the start of the message
    } cases[] = {
        {"taken name", QStringLiteral(" oTHER\t"), kMixed, taken},
        {"blank name", QStringLiteral(" \t "), kMixed, QStringLiteral("A library needs a name.")},
        {"line break in the name", QStringLiteral("New\r\nName"), kMixed,
         QStringLiteral("A library name cannot hold a line break.")},
        {"block cut off", QStringLiteral("Lib"), kMixed + "Type Open ' {\r\n  x As Long\r\n",
         QStringLiteral("Line 15 cannot be imported: the Type block that begins there has no "
                        "End Type.")},
        {"constant without =", QStringLiteral("Lib"), kMixed + "Public Const BROKEN 5\r\n",
         QStringLiteral("Line 15 cannot be imported: the constant has no \"=\"")},
        {"declaration without Lib", QStringLiteral("Lib"),
         kMixed + "Declare Function Broken \"k\" () As Long\r\n",
         QStringLiteral("Line 15 cannot be imported: the declaration has no Lib clause")},
        {"continued past the end", QStringLiteral("Lib"), kMixed + "Public Const A = _\r\n",
         QStringLiteral("Line 15 cannot be imported")},
        {"NUL bytes", QStringLiteral("Lib"),
         QByteArray("Public Const A = 1\r\n") + '\0' + "B = 2\r\n", QStringLiteral("The file '")},
    };
    const QStringList before = storedRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProgress progress;
        // Only an AppError is expected. Any other exception leaves the loop and fails the test,
        // and an import that returns normally reaches ADD_FAILURE.
        try {
            importLibraryText(context, c.name, QStringLiteral("lib.txt"), c.text, progress);
            ADD_FAILURE() << "imported";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().startsWith(c.failure)) << e.description().toStdString();
        }
        EXPECT_EQ(progress.faults(), QStringList());
        EXPECT_EQ(storedRows(), before);
        // Several cases use the name "Lib" one after another. A library left behind by one would
        // make the next fail over its name instead of over its text.
        EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral("Lib")), QString());
    }
}

TEST_F(ImportService, AFileThatChangesWhileItIsReadFailsAndLeavesItsLibraryToRemove) {
    SKIP_ON_WINDOWS("Windows does not move, replace or delete a file that a program has open");
    // Long enough to be read in several pieces.
    const QByteArray bytes = corpusFile("06-winapi-lowercase.txt").repeated(3);
    const QString file = path(QStringLiteral("c.txt"));
    // Each case names the report at which the file is altered, so that the change falls in the
    // pass that it is meant for: "Reading c:" in the first, "Importing c:" while items are stored.
    const struct {
        const char* what;
        const char* when; // the report at which the file changes
        std::function<void()> change;
    } cases[] = {
        {"shrunk in the first pass", "Reading c:",
         [&] {
             QFile(file).resize(bytes.size() / 2);
         }},
        {"shrunk", "Importing c:",
         [&] {
             QFile(file).resize(bytes.size() / 2);
         }},
        {"grown", "Importing c:",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("Public Const LATE = 1\r\n");
         }},
        {"replaced", "Importing c:",
         [&] {
             // The new file holds the same bytes, so neither its size nor its text gives the
             // change away. std::rename puts it in the old one's place, which QFile::rename would
             // refuse to do while a file of that name exists.
             const QString copy = writeFile(QStringLiteral("other.txt"), bytes);
             ASSERT_EQ(std::rename(qPrintable(copy), qPrintable(file)), 0);
         }},
    };
    const QStringList before = storedRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case, because the case before left the file shorter, longer or
        // replaced.
        writeFile(QStringLiteral("c.txt"), bytes);
        // Uses the steps of the import one by one. Here a failure in storeItems leaves the library
        // stored and marked, and the caller has to call removeLibrary; importLibraryText leaves
        // nothing behind when it fails.
        LibraryImport import(context);
        import.storeLibrary(QStringLiteral("Changing"));
        RecordingProgress progress;
        bool changed = false;
        progress.onReport = [&](const RecordingProgress::Report& r) {
            // The prefix matches many reports, but the change must happen once; otherwise the
            // "grown" case would append a line at each of them. The flag also proves afterwards
            // that the chosen report came at all.
            if (!changed && r.text.startsWith(QLatin1String(c.when))) {
                changed = true;
                c.change();
            }
        };
        try {
            import.storeItems(file, QStringLiteral("c"), progress);
            ADD_FAILURE() << "read to its end";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("changed while it was being read")))
                << e.description().toStdString();
        }
        EXPECT_TRUE(changed);
        EXPECT_EQ(progress.faults(), QStringList());
        // Unfinished, so hidden, until it is removed.
        ASSERT_TRUE(import.unfinished());
        EXPECT_FALSE(listed(import.libraryId()));
        import.removeLibrary();
        // The removal must take everything back, also because the next case stores a library under
        // the same name, "Changing".
        EXPECT_EQ(storedRows(), before);
    }
}

TEST_F(ImportService, AnImportLeftUnfinishedIsHiddenAndGoesAtTheNextOpen) {
    const QStringList before = storedRows();
    {
        // The object goes at the end of this block, before the database is closed, and leaves its
        // library where it is.
        LibraryImport import(context);
        import.storeLibrary(QStringLiteral("Half"));
        // Cancels at the fourth report, late enough for an item to be stored; the count below
        // makes sure of that. On cancelling, storeItems returns without an exception and the
        // library stays unfinished.
        RecordingProgress progress(4);
        import.storeItems(writeFile(QStringLiteral("half.txt"), kMixed), QStringLiteral("half"),
                          progress);
        ASSERT_TRUE(import.unfinished());
        ASSERT_GT(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                         {import.libraryId()})
                      .toInt(),
                  0);
        // Stored in part: no list, no search shows it, and its name is taken.
        EXPECT_FALSE(listed(import.libraryId()));
        // GetTickCount is the first item of kMixed, so it is among those stored by now. It would
        // appear as "Half:GetTickCount" if the search did not leave out unfinished libraries.
        EXPECT_EQ(
            named(find(context.database(), {In::Name, Match::AnyPart, QStringLiteral("tick")})),
            QStringList{QStringLiteral("Other:GetTickCount")});
        // The mark keeps the name in use although the library is in no list, and the message
        // differs from the one for a finished library.
        EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral("half")),
                  QStringLiteral("A library named 'Half' is being imported. Choose another "
                                 "name."));
        // The program ends here without removing it.
    }
    context.close();
    RecordingProgress cleanUp;
    // Opening is what removes the marked library, and it reports its progress. Reaching the total
    // of "Cleaning Up" shows that the removal ran to its end; the rows and the free name then show
    // what it did.
    context.open(cleanUp);
    EXPECT_EQ(cleanUp.faults(), QStringList());
    EXPECT_TRUE(cleanUp.reachedTotal(QStringLiteral("Cleaning Up")));
    EXPECT_EQ(storedRows(), before);
    EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral("half")), QString());
}

} // namespace
