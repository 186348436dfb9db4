// The import as the front ends call it, one call per file or run: what it
// stores and tells, and that a failure or a cancel leaves the database as it
// was, no library marked unfinished, whichever file of a run it hits.
#include "database/Catalog.h"
#include "database/Import.h"
#include "database/ImportFile.h"
#include "platform/core/AppError.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"
#include "support/ServiceFixture.h"

#include <QDir>
#include <algorithm>
#include <memory>

namespace {

const QByteArray kModule =
    "Attribute VB_Name = \"Mod\"\r\n"
    "Option Explicit\r\n"
    "Private Declare PtrSafe Sub Sleep Lib \"kernel32\" (ByVal ms As Long)\r\n"
    "Private Const WAIT_MS As Long = 100\r\n"
    "Private Type POINTAPI\r\n"
    "    x As Long\r\n"
    "End Type\r\n"
    "Public Sub Pause()\r\n"
    "    Sleep WAIT_MS\r\n"
    "End Sub\r\n";
const QByteArray kDeclarations = "Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"
                                 "Public Const MAX_PATH = 260\r\n";
// Its second line cannot be cut into its parts.
const QByteArray kBroken = "Public Const ONE = 1\r\nPublic Const NO_EQUALS\r\n";

// Hands every report to one recording, and counts the files begun.
class FileProgress : public Progress {
public:
    explicit FileProgress(RecordingProgress& recording) : recording_(recording) {}
    void report(qint64 done, qint64 total, const QString& text) override {
        recording_.report(done, total, text);
    }
    bool cancelled() override { return recording_.cancelled(); }

private:
    RecordingProgress& recording_;
};

class ImportFileService : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        other =
            addLibrary(QStringLiteral("Other"),
                       {{QStringLiteral("Beep"), QStringLiteral("Declare Sub Beep Lib \"k\" ()"),
                         ApiType::Declares, QStringLiteral("k")}});
    }

    ImportRequest request(const QString& file, const QByteArray& text, const QString& name) {
        ImportRequest r;
        r.path = writeFile(file, text);
        r.name = name;
        return r;
    }
    // Runs the files, each file's progress going to progress; the titles
    // of the files begun are kept.
    std::vector<ImportResult> run(const std::vector<ImportRequest>& files,
                                  RecordingProgress& progress) {
        begun.clear();
        return importLibraryFiles(
            context, files,
            [this, &progress](const ImportRequest& file, const std::function<qint64()>& items) {
                begun << file.title;
                itemsStored = items;
                return std::make_unique<FileProgress>(progress);
            });
    }
    int unfinishedMarks() {
        return scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt();
    }
    bool listed(const QString& name) {
        for (const Library& library : Catalog(context.database()).libraries())
            if (library.name == name)
                return true;
        return false;
    }

    int other = 0;
    QStringList begun;
    std::function<qint64()> itemsStored;
};

TEST_F(ImportFileService, EachKindOfFileIsStoredAndWhatToTellComesBack) {
    const struct {
        const char* what;
        const char* file;
        QByteArray text;
        qint64 items;
        QString shownAs;
        QString told; // a part of each message, '|' between messages
    } cases[] = {
        {"a declaration file", "decl.txt", kDeclarations, 2, {}, {}},
        {"a module", "mod.bas", kModule, 3, {}, {}},
        // The empty library stays, and the user hears why.
        {"a file without items",
         "comment.txt",
         "' nothing here\r\n",
         0,
         {},
         QStringLiteral("were found in the file '%1'. The library 'comment.txt' is empty.")},
        {"a line that cannot be read",
         "stray.txt",
         "Public Const A = 1\r\n\x01junk\r\n",
         1,
         {},
         QStringLiteral("1 lines of the file '%1' could not be read (a stray byte or a control "
                        "character) and were skipped; the first is line 2.")},
        // A stream read from a copy is told by its own name.
        {"a stream's copy", "copy.txt", "' nothing here\r\n", 0, QStringLiteral("standard input"),
         QStringLiteral("were found in the file 'standard input'.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.file);
        ImportRequest file = request(name, c.text, name);
        file.shownAs = c.shownAs;
        RecordingProgress progress;
        const ImportResult result = importLibraryFile(context, file, progress);
        EXPECT_FALSE(result.cancelled());
        EXPECT_EQ(result.library.name, name);
        EXPECT_EQ(result.items, c.items);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                         {result.library.id})
                      .toInt(),
                  c.items);
        EXPECT_TRUE(listed(name));
        EXPECT_EQ(unfinishedMarks(), 0);
        QString told = c.told;
        told.replace(QStringLiteral("%1"), QDir::toNativeSeparators(file.path));
        const QStringList parts = told.isEmpty() ? QStringList() : told.split(u'|');
        ASSERT_EQ(result.told.size(), parts.size()) << result.told.join(u'|').toStdString();
        for (qsizetype i = 0; i < parts.size(); ++i)
            EXPECT_TRUE(result.told[i].contains(parts[i])) << result.told[i].toStdString();
        // The progress names the file by its title, its file name by default.
        EXPECT_EQ(progress.faults(), QStringList());
        EXPECT_TRUE(std::any_of(progress.reports().begin(), progress.reports().end(),
                                [&](const RecordingProgress::Report& r) {
                                    return r.text.startsWith(QStringLiteral("Reading ") + name);
                                }));
    }
}

TEST_F(ImportFileService, AFailureOrACancelLeavesNothingAndNoUnfinishedMark) {
    const QStringList before = storedRows();
    const struct {
        const char* what;
        QByteArray text;
        QString name;
        QString shownAs;
        QString says;
    } failures[] = {
        {"a line that cannot be cut",
         kBroken,
         QStringLiteral("Broken"),
         {},
         QStringLiteral("Line 2 cannot be imported: ")},
        // One of several files says which one, by the name the user knows.
        {"the same, named", kBroken, QStringLiteral("Broken"), QStringLiteral("standard input"),
         QStringLiteral("standard input: Line 2 cannot be imported: ")},
        {"no text file, named", QByteArray("Public Const A = 1\r\n\0\r\n", 23),
         QStringLiteral("Binary"), QStringLiteral("standard input"),
         QStringLiteral("The file 'standard input' is not a text file")},
        {"a name taken",
         kDeclarations,
         QStringLiteral("other"),
         {},
         QStringLiteral("There is already a library named 'Other'")},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        ImportRequest file = request(QStringLiteral("bad.txt"), c.text, c.name);
        file.shownAs = c.shownAs;
        RecordingProgress progress;
        try {
            importLibraryFile(context, file, progress);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().startsWith(c.says)) << e.description().toStdString();
        }
        EXPECT_EQ(storedRows(), before);
        EXPECT_EQ(progress.faults(), QStringList());
    }

    // F6 at each report: the library stored so far is removed, and says so.
    RecordingProgress whole;
    ASSERT_FALSE(
        importLibraryFile(
            context, request(QStringLiteral("whole.txt"), kModule, QStringLiteral("Whole")), whole)
            .cancelled());
    const QStringList withWhole = storedRows();
    ASSERT_GT(whole.count(), 3);
    for (int stop = 1; stop <= whole.count(); ++stop) {
        SCOPED_TRACE(testing::Message() << "cancelled at report " << stop);
        RecordingProgress progress(stop);
        int marked = 0;
        progress.onReport = [&](const RecordingProgress::Report&) {
            marked = std::max(marked, unfinishedMarks());
        };
        const ImportResult result = importLibraryFile(
            context, request(QStringLiteral("cancel.txt"), kModule, QStringLiteral("Cancelled")),
            progress);
        EXPECT_TRUE(result.cancelled());
        EXPECT_EQ(result.items, 0);
        EXPECT_TRUE(result.told.isEmpty());
        // Marked unfinished while it was stored, gone with its mark after.
        EXPECT_EQ(marked, 1);
        EXPECT_EQ(storedRows(), withWhole);
        ASSERT_EQ(progress.count(), stop + 2);
        EXPECT_EQ(progress.reports()[size_t(stop)].text, QStringLiteral("Cleaning Up"));
        EXPECT_TRUE(progress.reachedTotal(QStringLiteral("Cleaning Up")));
        EXPECT_EQ(progress.faults(), QStringList());
    }
}

TEST_F(ImportFileService, SeveralFilesAreStoredAllTogetherOrNotAtAll) {
    const QStringList before = storedRows();
    std::vector<ImportRequest> files = {
        request(QStringLiteral("first.txt"), kDeclarations, QStringLiteral("First")),
        request(QStringLiteral("second.bas"), kModule, QStringLiteral("Second"))};
    files[1].title = QStringLiteral("second module");

    // A failure in the last file takes the first one's library away too.
    {
        std::vector<ImportRequest> failing = files;
        failing.push_back(request(QStringLiteral("broken.txt"), kBroken, QStringLiteral("Bad")));
        failing.back().shownAs = QStringLiteral("broken.txt");
        RecordingProgress progress;
        try {
            run(failing, progress);
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("broken.txt: Line 2")))
                << e.description().toStdString();
        }
        EXPECT_EQ(storedRows(), before);
        EXPECT_EQ(begun, (QStringList{QStringLiteral("first.txt"), QStringLiteral("second module"),
                                      QStringLiteral("broken.txt")}));
    }
    // Cancelled in the second file, or before the first: nothing, and
    // every result says so.
    RecordingProgress first;
    ImportRequest measured = files[0];
    measured.name = QStringLiteral("Measured");
    run({measured}, first);
    const QStringList firstRows = storedRows();
    for (int stop : {0, 1}) {
        SCOPED_TRACE(stop);
        RecordingProgress progress(stop == 0 ? 1 : first.count() + 2);
        if (stop == 0)
            progress.report(0, 1, QStringLiteral("F6 before"));
        const std::vector<ImportResult> results = run(files, progress);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_TRUE(results[0].cancelled());
        EXPECT_TRUE(results[1].cancelled());
        EXPECT_EQ(storedRows(), firstRows);
        EXPECT_EQ(begun.size(), stop == 0 ? 1 : 2);
    }
    // Stored: in the files' order, each with its items.
    RecordingProgress progress;
    qint64 lastItems = -1;
    progress.onReport = [&](const RecordingProgress::Report&) {
        lastItems = itemsStored();
    };
    const std::vector<ImportResult> results = run(files, progress);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].library.name, QStringLiteral("First"));
    EXPECT_EQ(results[0].items, 2);
    EXPECT_EQ(results[1].library.name, QStringLiteral("Second"));
    EXPECT_EQ(results[1].items, 3);
    EXPECT_LT(results[0].library.id, results[1].library.id);
    // The count of the file's items as it goes, for the progress to show.
    EXPECT_EQ(lastItems, 3);
    EXPECT_EQ(unfinishedMarks(), 0);
    EXPECT_TRUE(progress.reachedTotal(QStringLiteral("Reading second module")));
    EXPECT_EQ(progress.faults(), QStringList());

    // A library of the same name given to replace goes as the new one comes.
    ImportRequest replacing =
        request(QStringLiteral("other.txt"), kModule, QStringLiteral("OTHER"));
    replacing.replacing = other;
    RecordingProgress quiet;
    const std::vector<ImportResult> replaced = run({replacing}, quiet);
    EXPECT_EQ(replaced.front().library.name, QStringLiteral("OTHER"));
    EXPECT_FALSE(listed(QStringLiteral("Other")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {other})
                  .toInt(),
              0);
}

// A header's text is stored as a file's is, with the reference of its
// arguments, and what it held is told.
TEST_F(ImportFileService, AHeaderIsStoredWithItsReferenceAndWhatItHeld) {
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    ImportRequest file;
    file.path = QStringLiteral(TRAMSEL_SOURCE_DIR "/tests/cli/headers/vendor.h");
    file.header = HeaderReading{QStringLiteral("vendor.dll"), {}, {}, {}};
    RecordingProgress progress;
    const ImportResult result = importLibraryFile(context, file, progress);
    EXPECT_EQ(result.library.name, QStringLiteral("vendor"));
    EXPECT_GT(result.header.declarations, 0);
    EXPECT_EQ(result.header.cdecl, QStringList{QStringLiteral("VndVersion")});
    ASSERT_EQ(result.told.size(), 1);
    EXPECT_TRUE(result.told[0].startsWith(
        QStringLiteral("Library 'vendor' stored: %1 declarations").arg(result.header.declarations)))
        << result.told[0].toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM HeaderReferences WHERE LibID = ?"),
                     {result.library.id})
                  .toInt(),
              1);
    EXPECT_EQ(unfinishedMarks(), 0);
    // The progress names the header, never the file its text is read from.
    EXPECT_EQ(progress.faults(), QStringList());
    EXPECT_TRUE(std::any_of(
        progress.reports().begin(), progress.reports().end(),
        [](const RecordingProgress::Report& r) { return r.text == u"Importing vendor.h"; }));
    EXPECT_TRUE(std::none_of(
        progress.reports().begin(), progress.reports().end(),
        [](const RecordingProgress::Report& r) { return r.text.contains(u"library.txt"); }));
}

} // namespace
