// Whole libraries through their services alone: the catalog the option
// lists show, removals that take a library's items and nothing of others,
// renames that change the name alone, and a save that is refused as a whole.
#include "database/Catalog.h"
#include "database/Import.h"
#include "database/Libraries.h"
#include "database/SearchIndex.h"
#include "platform/core/AppError.h"
#include "support/QtPrinters.h"
#include "support/RecordingProgress.h"
#include "support/SearchCases.h"
#include "support/SearchLibraries.h"
#include "support/ServiceFixture.h"

#include <QSet>
#include <algorithm>

using namespace searchcase;

namespace {

// Runs the catalog and the library save against four small libraries that deliberately share item
// names and DLLs. The tests that change something record the stored rows or the search hits first,
// call saveLibraries with the names to keep and the IDs to remove, and then compare rows, hits or
// catalog with what was recorded or worked out beforehand. Failed saves must leave the recorded
// rows as they were, and a good save afterwards must still go through. The progress recorder
// passed to a save is checked as well, for faults in how it was reported to.
const QString kUpdating = QStringLiteral("Updating Libaries");

class LibraryService : public ServiceTest {
protected:
    // Libraries that share item names, statements and DLLs, so that a
    // removal by anything but the library shows; one has a reference.
    void SetUp() override {
        ServiceTest::SetUp();
        // Three spellings of one DLL: "kernel32" twice, "KERNEL32" and "kernel32.dll" once each.
        // The catalog test needs the first to stay the most frequent, so a new declaration here
        // can change its result.
        kernel =
            addLibrary(QStringLiteral("Kernel"),
                       {declareItem(QStringLiteral("GetTickCount"), QStringLiteral("kernel32")),
                        declareItem(QStringLiteral("Sleep"), QStringLiteral("KERNEL32")),
                        declareItem(QStringLiteral("Beep"), QStringLiteral("kernel32.dll")),
                        declareItem(QStringLiteral("GetVersion"), QStringLiteral("kernel32")),
                        constantItem(QStringLiteral("MAX_PATH"), QStringLiteral("1"))});
        // Shares GetTickCount and MAX_PATH with Kernel and WM_USER with Shell. A removal that went
        // by item name would therefore damage a neighbour.
        user = addLibrary(QStringLiteral("User"),
                          {declareItem(QStringLiteral("GetTickCount"), QStringLiteral("kernel32")),
                           declareItem(QStringLiteral("MessageBoxA"), QStringLiteral("user32")),
                           constantItem(QStringLiteral("MAX_PATH"), QStringLiteral("1")),
                           constantItem(QStringLiteral("WM_USER"), QStringLiteral("1"))});
        context.database().Execute(
            QStringLiteral("INSERT INTO HeaderReferences (LibID, Reference) VALUES (?, 'ref')"),
            {user});
        shell = addLibrary(QStringLiteral("Shell"),
                           {declareItem(QStringLiteral("ShellExecuteA"), QStringLiteral("shell32")),
                            constantItem(QStringLiteral("WM_USER"), QStringLiteral("1"))});
        // Has no items at all; it must still be listed, renamed and removed like the others.
        empty = addLibrary(QStringLiteral("Empty"));
    }

    // Goes through the catalog, so the names come sorted and without a library whose import is
    // still running.
    QStringList libraryNames() {
        QStringList names;
        for (const Library& library : Catalog(context.database()).libraries())
            names << library.name;
        return names;
    }
    // What the search finds of the names every library may hold.
    QStringList searched() {
        // Two searches joined into one list of "Library:Item" texts. Both the library of a hit and
        // the order of the hits therefore count when two results are compared.
        return named(find(context.database(), {In::Name, Match::AnyPart, QStringLiteral("e")})) +
               named(find(context.database(),
                          {In::Name, Match::StartOfWord, QStringLiteral("WM_U"), Kind::Constants}));
    }
    // Rows of the search index whose library no longer has items.
    int staleIndexEntries() {
        // Adds up the leftovers of both trigram tables, the one for names and the one for
        // statements, so a single zero covers both.
        return scalar(QStringLiteral("SELECT (SELECT count(*) FROM %1 WHERE LibID NOT IN (SELECT "
                                     "LibID FROM APIStatements)) + (SELECT count(*) FROM %2 "
                                     "WHERE LibID NOT IN (SELECT LibID FROM APIStatements))")
                          .arg(QLatin1String(kNameTrigrams.table),
                               QLatin1String(kStatementTrigrams.table)))
            .toInt();
    }

    int kernel = 0, user = 0, shell = 0, empty = 0;
};

TEST_F(LibraryService, TheCatalogListsCompleteLibrariesByNameAndEachDllOnce) {
    // The import stays open during the whole test, so that the catalog has an incomplete library
    // to leave out.
    LibraryImport running(context);
    running.storeLibrary(QStringLiteral("Being Imported"));
    // SetUp added them as Kernel, User, Shell, Empty; the expected order is by name.
    EXPECT_EQ(libraryNames(), (QStringList{QStringLiteral("Empty"), QStringLiteral("Kernel"),
                                           QStringLiteral("Shell"), QStringLiteral("User")}));
    // "kernel32", "KERNEL32" and "kernel32.dll" are one DLL, written as
    // most of its declarations write it.
    EXPECT_EQ(Catalog(context.database()).dlls(kernel), QStringList{QStringLiteral("kernel32")});
    EXPECT_EQ(Catalog(context.database()).dlls(user),
              (QStringList{QStringLiteral("kernel32"), QStringLiteral("user32")}));
    EXPECT_EQ(Catalog(context.database()).dlls(empty), QStringList());
    // Name and ID are joined to check both at once: the entries come in order of name, which gives
    // the IDs 2, 1, 4, 3.
    QStringList types;
    for (const ApiTypeEntry& type : Catalog(context.database()).apiTypes())
        types << QStringLiteral("%1 %2").arg(type.name).arg(apiTypeId(type.type));
    EXPECT_EQ(types, (QStringList{QStringLiteral("Constants 2"), QStringLiteral("Declares 1"),
                                  QStringLiteral("Enums 4"), QStringLiteral("Types 3")}));
    running.removeLibrary();
}

struct RemovalCase {
    const char* name;
    // Names instead of IDs, because the cases are built before a fixture has run and the libraries
    // have IDs only after SetUp.
    std::vector<const char*> removed; // library names
};

// Found by GoogleTest through the argument type, so a failing case is shown by its name and not as
// raw bytes.
void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class LibraryRemoval : public LibraryService, public ::testing::WithParamInterface<RemovalCase> {
protected:
    qint64 idOf(const char* name) {
        return scalar(QStringLiteral("SELECT LibID FROM Libraries WHERE Library = ?"),
                      {QString::fromLatin1(name)})
            .toLongLong();
    }
};

// The expected rows, hits and names are all worked out before the save, by taking the removed
// libraries out of what is there now. The save is then compared with that, so the test needs no
// written list for each case.
TEST_P(LibraryRemoval, TakesTheLibrarysItemsAndNothingOfOthers) {
    std::vector<qint64> removed;
    QStringList rows = storedRows();
    QStringList hits = searched();
    for (const char* name : GetParam().removed) {
        removed.push_back(idOf(name));
        // What stays of the rows and of the hits once it is gone.
        const QSet<QString> its = [&] {
            // A library's own rows are the difference between the full list and the list taken
            // with its ID. A row whose text also occurs among the others is not counted as its own
            // and so is expected to stay.
            const QStringList all = storedRows();
            const QStringList others = storedRows(removed.back());
            QSet<QString> gone(all.begin(), all.end());
            for (const QString& row : others)
                gone.remove(row);
            return gone;
        }();
        // Erasing this way keeps the order of the remaining rows, which matters because the lists
        // are compared in order later.
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const QString& row) { return its.contains(row); }),
                   rows.end());
        hits.erase(std::remove_if(hits.begin(), hits.end(),
                                  [&](const QString& hit) {
                                      // The colon ends the library name, so a library whose name
                                      // merely begins the same way would not lose its hits.
                                      return hit.startsWith(QLatin1String(name) + u':');
                                  }),
                   hits.end());
    }
    const QStringList kept = [&] {
        QStringList names = libraryNames();
        for (const char* name : GetParam().removed)
            names.removeAll(QLatin1String(name));
        return names;
    }();

    RecordingProgress progress;
    // The list of names to keep is empty, yet the libraries not being removed must survive: a
    // library missing from both lists is left alone.
    saveLibraries(context, {}, removed, progress);

    EXPECT_EQ(progress.faults(), QStringList());
    // A removal reports under one text from start to end.
    for (const RecordingProgress::Report& r : progress.reports())
        EXPECT_EQ(r.text, kUpdating);
    EXPECT_EQ(storedRows(), rows);
    // The hits that stay must also stay in the same order.
    EXPECT_EQ(searched(), hits);
    EXPECT_EQ(libraryNames(), kept);
    EXPECT_EQ(staleIndexEntries(), 0);
    // Their names are free again.
    for (const char* name : GetParam().removed)
        EXPECT_EQ(libraryNameProblem(context.database(), QString::fromLatin1(name)), QString());
}

// The cases differ in what could go wrong: User shares names with both Kernel and Shell, Kernel
// and Empty are the first and the last library added, Empty has no items to delete, and the last
// case leaves no library at all.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryRemoval,
                         ::testing::ValuesIn(std::vector<RemovalCase>{
                             {"OneWhoseNamesOthersShare", {"User"}},
                             {"TheFirstAndTheLast", {"Kernel", "Empty"}},
                             {"AnEmptyOne", {"Empty"}},
                             {"Every", {"Shell", "User", "Kernel", "Empty"}},
                         }),
                         [](const ::testing::TestParamInfo<RemovalCase>& param) {
                             // Becomes part of the test's name, so each case name must be unique
                             // and made of letters, digits or underscores.
                             return std::string(param.param.name);
                         });

TEST_F(LibraryService, ARenameChangesTheNameAloneAndTheHitsFollowIt) {
    const QStringList items = storedRows(user);
    RecordingProgress progress;
    // Kernel is listed with the name it already has. That is no clash with itself, and only User
    // changes.
    saveLibraries(context,
                  {{kernel, QStringLiteral("Kernel")}, {user, QStringLiteral("\t Windows User ")}},
                  {}, progress);
    EXPECT_EQ(progress.faults(), QStringList());
    EXPECT_TRUE(progress.reachedTotal(kUpdating));
    // Stored trimmed; the list is in name order again.
    EXPECT_EQ(libraryNames(),
              (QStringList{QStringLiteral("Empty"), QStringLiteral("Kernel"),
                           QStringLiteral("Shell"), QStringLiteral("Windows User")}));
    EXPECT_EQ(storedRows(user), items);
    // The hits carry the new name at once. They come in the order in which the libraries were
    // added, User before Shell, although "Shell" sorts before "Windows User".
    EXPECT_EQ(
        named(find(context.database(),
                   {In::Name, Match::AnyPart, QStringLiteral("WM_USER"), Kind::Constants})),
        (QStringList{QStringLiteral("Windows User:WM_USER"), QStringLiteral("Shell:WM_USER")}));
    // Limited to one library by its ID and to declares, so neither the constants of this library
    // nor the GetTickCount of Kernel appear.
    EXPECT_EQ(named(find(context.database(), {In::Name, Match::AnyPart, QStringLiteral(""),
                                              Kind::Declares, qint64(user)})),
              (QStringList{QStringLiteral("Windows User:GetTickCount"),
                           QStringLiteral("Windows User:MessageBoxA")}));
}

TEST_F(LibraryService, ASaveThatFailsMidwayStoresNoneOfIt) {
    // The second removal fails, after the rename and the first removal.
    context.database().Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Libraries WHEN old.LibID = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
            .arg(shell));
    // Recorded after the trigger is in place and before the save, as the state that the failed
    // save has to leave.
    const QStringList rows = storedRows();
    const QStringList hits = searched();
    RecordingProgress progress;
    // The trigger raises its error when the row of Shell is deleted. By then Kernel has its new
    // name and User is gone, so both changes have to be rolled back.
    EXPECT_THROW(
        saveLibraries(context, {{kernel, QStringLiteral("Kernel 2")}}, {user, shell}, progress),
        AppError);
    EXPECT_EQ(progress.faults(), QStringList());
    EXPECT_EQ(storedRows(), rows);
    EXPECT_EQ(searched(), hits);
    EXPECT_EQ(staleIndexEntries(), 0);
    // No transaction was left open: the next save goes through.
    context.database().Execute(QStringLiteral("DROP TRIGGER refuse"));
    saveLibraries(context, {}, {shell}, progress);
    // Kernel without the "2" and User still present show that nothing of the failed save came
    // through with the later one.
    EXPECT_EQ(libraryNames(), (QStringList{QStringLiteral("Empty"), QStringLiteral("Kernel"),
                                           QStringLiteral("User")}));
}

TEST_F(LibraryService, ASaveWithARefusedRenameStoresNoneOfItsChanges) {
    LibraryImport running(context);
    running.storeLibrary(QStringLiteral("Busy"));
    const QString taken = QStringLiteral("There is already a library named 'Kernel' (ID %1). "
                                         "Choose another name.")
                              .arg(kernel);
    // Kernel is not in the list that is saved, so its name must be found among the stored
    // libraries. The "busy " case is judged against the running import instead, and the last one
    // by the name alone.
    const struct {
        QString name;
        QString refusal;
    } cases[] = {
        {QStringLiteral("Kernel"), taken},
        {QStringLiteral("kernel"), taken},
        {QStringLiteral(" KERNEL"), taken},
        {QStringLiteral("\tkErNeL  "), taken},
        {QStringLiteral("busy "),
         QStringLiteral("A library named 'Busy' is being imported. Choose another name.")},
        {QStringLiteral("Two\nLines"), QStringLiteral("A library name cannot hold a line break.")},
    };
    const QStringList rows = storedRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A rename that goes first, the refused one, and a removal.
        const std::vector<Library> kept{{shell, QStringLiteral("Shell32")}, {user, c.name}};
        // The first rename is acceptable, so the refusal must point at index 1 and not at the
        // start of the list.
        qsizetype at = -1;
        EXPECT_EQ(renameProblem(context.database(), kept, {empty}, &at), c.refusal);
        EXPECT_EQ(at, 1);
        RecordingProgress progress;
        try {
            saveLibraries(context, kept, {empty}, progress);
            // Without this a save that wrongly succeeded would skip the message check, which runs
            // only for an exception.
            ADD_FAILURE() << "saved";
        } catch (const AppError& e) {
            EXPECT_EQ(e.description(), c.refusal);
        }
        EXPECT_EQ(progress.faults(), QStringList());
        // Neither the rename of Shell nor the removal of Empty was stored, so the next case starts
        // from the same rows.
        EXPECT_EQ(storedRows(), rows);
    }
    // The same save with a free name goes through whole.
    RecordingProgress progress;
    // Only the refused name is replaced, which shows that it alone held up the other two changes.
    saveLibraries(context,
                  {{shell, QStringLiteral("Shell32")}, {user, QStringLiteral(" Kernel 2")}},
                  {empty}, progress);
    EXPECT_EQ(libraryNames(), (QStringList{QStringLiteral("Kernel"), QStringLiteral("Kernel 2"),
                                           QStringLiteral("Shell32")}));
    running.removeLibrary();
}

} // namespace
