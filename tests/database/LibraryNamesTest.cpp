// Library names through the services: unique ignoring letter case and the
// blanks around them, stored trimmed, never holding a line break.
#include "database/Import.h"
#include "database/Libraries.h"
#include "platform/core/AppError.h"
#include "platform/core/Progress.h"
#include "support/Fixtures.h"

namespace {

// Tries library names on a database that holds "Dup" and "Other", and checks that the functions
// that only report a problem agree with the operations that store a name. One table of typed names
// goes through both ways a name gets in, an import and a rename, and SQL reads confirm which names
// are left. Both loops restore the two starting names after a case, so that cases do not affect
// one another. The other tests cover what a single name cannot show: several renames in one save,
// names that were already double, a name held by a running import, and an import that replaces a
// library.
const QString kTaken = QStringLiteral("There is already a library named 'Dup' (ID 1). Choose "
                                      "another name.");
const QString kLineBreak = QStringLiteral("A library name cannot hold a line break.");
const QString kNoName = QStringLiteral("A library needs a name.");

// A name typed against the library "Dup", and what becomes of it: refused
// with a message, or stored as given.
struct NameCase {
    QString typed;
    QString refusal; // empty: accepted
    // Stays empty for a refused name, because nothing is stored then.
    QString stored;
};

// The line break is judged before the name is compared: "Dup\r" gets the line break message
// although only that break sets it apart from the taken name. Blanks are ignored at the ends
// alone, so "Du p" is a free name.
const NameCase kNames[] = {
    {QStringLiteral("Dup"), kTaken, {}},
    {QStringLiteral("dup"), kTaken, {}},
    {QStringLiteral(" Dup"), kTaken, {}},
    {QStringLiteral("DUP "), kTaken, {}},
    {QStringLiteral("\tdUp \t"), kTaken, {}},
    {QStringLiteral("Dup\r"), kLineBreak, {}},
    {QStringLiteral("New\nName"), kLineBreak, {}},
    {QStringLiteral("\r\nNew"), kLineBreak, {}},
    {QStringLiteral("Du p"), {}, QStringLiteral("Du p")},
    {QStringLiteral("Dup2"), {}, QStringLiteral("Dup2")},
    {QStringLiteral(" \tNew name\t "), {}, QStringLiteral("New name")},
};

class LibraryNames : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Must be added first: kTaken quotes ID 1, so adding another library before this one would
        // break the expected message.
        dup = addLibrary(
            QStringLiteral("Dup"),
            {{QStringLiteral("A"), QStringLiteral("Public Const A = 1"), ApiType::Constants, {}}});
        other = addLibrary(
            QStringLiteral("Other"),
            {{QStringLiteral("B"), QStringLiteral("Public Const B = 2"), ApiType::Constants, {}}});
    }
    // Ordered by ID, not by name, so a renamed library keeps its position in the lists the tests
    // compare.
    QStringList names() {
        return column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID"));
    }
    // Renames, failing with the message the save gives, or "" when it is done.
    QString save(const std::vector<Library>& kept, const std::vector<qint64>& removed = {}) {
        NoProgress quiet;
        try {
            // Only an AppError becomes a returned message; another kind of exception escapes and
            // fails the test.
            saveLibraries(context, kept, removed, quiet);
        } catch (const AppError& e) {
            return e.description();
        }
        return {};
    }
    int dup = 0, other = 0;
};

TEST_F(LibraryNames, ImportTakesOnlyAFreeNameWithoutLineBreaksAndStoresItTrimmed) {
    // A copy, because names of blanks alone are added here: an import refuses them, while the
    // rename test expects such a name to be accepted.
    std::vector<NameCase> cases(std::begin(kNames), std::end(kNames));
    for (const char* blank : {"", "   ", "\t"})
        cases.push_back({QString::fromLatin1(blank), kNoName, {}});
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The check runs before the import starts, and the exception caught further down must
        // carry the very same text.
        EXPECT_EQ(libraryNameProblem(context.database(), c.typed), c.refusal);
        LibraryImport import(context);
        try {
            import.storeLibrary(c.typed);
            // Reached only if storing did not throw, so this fails for a case that should have
            // been refused.
            EXPECT_TRUE(c.refusal.isEmpty()) << "stored";
            EXPECT_EQ(import.libraryName(), c.stored);
            EXPECT_EQ(scalar(QStringLiteral("SELECT Library FROM Libraries WHERE LibID = ?"),
                             {import.libraryId()})
                          .toString(),
                      c.stored);
            import.removeLibrary();
        } catch (const AppError& e) {
            // For a case that should be accepted the refusal is empty, so an unexpected exception
            // fails here with its own message.
            EXPECT_EQ(e.description(), c.refusal);
        }
        // Holds for both outcomes: a refused name left no row behind, and removeLibrary took away
        // the row of an accepted one. The next case relies on it.
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Dup"), QStringLiteral("Other")}));
    }
}

TEST_F(LibraryNames, RenameTakesOnlyAFreeNameWithoutLineBreaksAndStoresItTrimmed) {
    std::vector<NameCase> cases(std::begin(kNames), std::end(kNames));
    // The library manager may empty a name.
    cases.push_back({QStringLiteral("  "), {}, QString()});
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The typed name stands at index 1, behind a library that keeps its name, so a refusal has
        // to point past the first entry.
        const std::vector<Library> kept{{dup, QStringLiteral("Dup")}, {other, c.typed}};
        // Starts at a value that is neither of the expected results, which shows that
        // renameProblem writes -1 itself when it finds no problem.
        qsizetype at = -2;
        EXPECT_EQ(renameProblem(context.database(), kept, {}, &at), c.refusal);
        EXPECT_EQ(at, c.refusal.isEmpty() ? -1 : 1);
        EXPECT_EQ(save(kept), c.refusal);
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Dup"),
                                        c.refusal.isEmpty() ? c.stored : QStringLiteral("Other")}));
        // Puts the name back with plain SQL, so that the reset does not depend on the rename under
        // test.
        context.database().Execute(
            QStringLiteral("UPDATE Libraries SET Library = 'Other' WHERE LibID = ?"), {other});
    }
}

TEST_F(LibraryNames, RenamesAreJudgedByTheNamesTheSaveLeaves) {
    // A library may change the case of its own name; two may swap names; a
    // removed library's name is free.
    EXPECT_EQ(save({{dup, QStringLiteral("DUP")}, {other, QStringLiteral("Other")}}), QString());
    // Judged one at a time against the stored names, each half of this swap would clash with the
    // other; judged by the names left at the end, neither does.
    EXPECT_EQ(save({{dup, QStringLiteral("Other")}, {other, QStringLiteral("DUP")}}), QString());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Other"), QStringLiteral("DUP")}));
    // At this point the library being removed is the one called "Other", so its name can pass to
    // the remaining library in the same save.
    EXPECT_EQ(save({{other, QStringLiteral(" other")}}, {dup}), QString());
    EXPECT_EQ(names(), QStringList{QStringLiteral("other")});
    // SetUp stored one item in each of the two libraries; the removed library's item went with it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 1);

    // Two renames onto one name: the second is refused, nothing is stored.
    const int third = addLibrary(QStringLiteral("Third"));
    qsizetype at = -1;
    // The names differ only in case and a trailing blank. The message quotes the first entry's new
    // name, "Same", with that library's ID 2, although "Same" is not stored yet.
    const std::vector<Library> clash{{other, QStringLiteral("Same")},
                                     {third, QStringLiteral("SAME ")}};
    EXPECT_EQ(renameProblem(context.database(), clash, {}, &at),
              QStringLiteral("There is already a library named 'Same' (ID 2). Choose another "
                             "name."));
    EXPECT_EQ(at, 1);
    EXPECT_NE(save(clash), QString());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("other"), QStringLiteral("Third")}));
}

TEST_F(LibraryNames, DuplicatesOfAnOlderFileStayUntilOneIsRenamed) {
    // Older files may hold one name twice, or untrimmed: such names are
    // kept as they are while the rest is saved.
    const int twin = addLibrary(QStringLiteral(" dup "));
    // Gets a real rename in the save below, so that save has something to change while the double
    // names pass through it.
    const int third = addLibrary(QStringLiteral("Third"));
    EXPECT_EQ(save({{dup, QStringLiteral("Dup")},
                    {other, QStringLiteral("Other")},
                    {twin, QStringLiteral(" dup ")},
                    {third, QStringLiteral("3rd")}}),
              QString());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Dup"), QStringLiteral("Other"),
                                    QStringLiteral(" dup "), QStringLiteral("3rd")}));
    // Renaming one of them onto the other's name is refused.
    EXPECT_EQ(save({{twin, QStringLiteral("DUP")}}), kTaken);
    // The save lists only this library. Those it leaves out keep their names, and they still count
    // when a new name is judged: "DUP" was refused just before because of a library that was not
    // listed.
    EXPECT_EQ(save({{twin, QStringLiteral("Twin")}}), QString());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Dup"), QStringLiteral("Other"),
                                    QStringLiteral("Twin"), QStringLiteral("3rd")}));
}

TEST_F(LibraryNames, ANameBeingImportedIsTaken) {
    LibraryImport running(context);
    running.storeLibrary(QStringLiteral("Busy"));
    const QString busy =
        QStringLiteral("A library named 'Busy' is being imported. Choose another name.");
    // The message spells the name as the import stored it, not as it was typed here.
    EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral(" busy")), busy);
    EXPECT_EQ(save({{other, QStringLiteral("BUSY")}}), busy);
    running.removeLibrary();
    // Once the import gives up its library, the same name is free again.
    EXPECT_EQ(libraryNameProblem(context.database(), QStringLiteral(" busy")), QString());
}

TEST_F(LibraryNames, AReplacingImportTakesTheOldLibrarysPlaceWhenItCompletes) {
    const QString file =
        writeFile(QStringLiteral("new.txt"), "Public Const N1 = 1\r\nPublic Const N2 = 2\r\n");
    NoProgress quiet;
    // Passing the old library's ID lets the import use a name that is otherwise taken. The lower
    // case spelling tells the new row from the old one in the checks below.
    LibraryImport import(context);
    import.storeLibrary(QStringLiteral("dup"), dup);
    // Until the new library is complete the old one is what the lists show.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {dup}).toInt(),
        1);
    import.storeItems(file, QStringLiteral("new.txt"), quiet);
    ASSERT_FALSE(import.unfinished());
    // The new library has an ID of its own, later than that of "Other", so it comes last; the row
    // of the old "Dup" is gone.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Other"), QStringLiteral("dup")}));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"), {dup}).toInt(),
        0);
    // Ordering by item ID shows that the items were stored in the order of the file.
    EXPECT_EQ(
        column(QStringLiteral("SELECT DisplayName FROM APIStatements WHERE LibID = ? ORDER BY id"),
               {import.libraryId()}),
        (QStringList{QStringLiteral("N1"), QStringLiteral("N2")}));
    // The old items left the search index with it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM NamePostings WHERE LibID NOT IN "
                                    "(SELECT LibID FROM APIStatements)"))
                  .toInt(),
              0);
}

} // namespace
