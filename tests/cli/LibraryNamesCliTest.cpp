// Library names on the command line: rename and import refuse a taken name
// or a line break, --replace takes an old library's place in one
// transaction, and a --library value is never read two ways.
#include "cli/CliFixture.h"

namespace {

// Has no line end, so a check against printed output adds one. It also has neither Public nor
// PtrSafe, which shows that search prints a statement as it was stored.
const QString kDeclare = QStringLiteral("Declare Function GetTickCount Lib \"k32\" () As Long");

// Every test starts with the libraries Win and Dup, added in that order. The tests count on the
// IDs 1 and 2 that this gives them: messages are expected to say "ID 2" for Dup, and the next
// library gets 3.
class NamesOnTheCommandLine : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        win = addLibrary(QStringLiteral("Win"), {{QStringLiteral("GetTickCount"), kDeclare,
                                                  ApiType::Declares, QStringLiteral("k32")},
                                                 {QStringLiteral("MAX_PATH"),
                                                  QStringLiteral("Public Const MAX_PATH = 260"),
                                                  ApiType::Constants,
                                                  {}}});
        dup = addLibrary(QStringLiteral("Dup"), {{QStringLiteral("OldItem"),
                                                  QStringLiteral("Public Const OldItem = 1"),
                                                  ApiType::Constants,
                                                  {}}});
    }
    // In order of ID, which is the order of adding, so a library that replaces another moves to
    // the end of the list.
    QStringList names() {
        return column(QStringLiteral("SELECT Library FROM Libraries ORDER BY LibID"));
    }
    QStringList itemsOf(int libId) {
        return column(
            QStringLiteral("SELECT DisplayName FROM APIStatements WHERE LibID = ? ORDER BY id"),
            {libId});
    }
    // The state no refused command may change.
    void expectUnchanged(const std::string& label) {
        // The three items are Win's two and Dup's one. The count of UnfinishedImports shows that a
        // refused import has not left a half-stored library behind either.
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Win"), QStringLiteral("Dup")})) << label;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM APIStatements")).toInt(), 3) << label;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM UnfinishedImports")).toInt(), 0)
            << label;
    }
    // Both are set anew in SetUp, as the IDs that addLibrary returns.
    int win = 0, dup = 0;
};

// A command with the exit status and the part of its first error line that it must give. In the
// cases below, status 1 stands for a name that the database already holds, and status 2 for
// arguments that are wrong whatever it holds.
struct Refusal {
    QStringList arguments;
    int status;
    QString says;
};

void expectRefused(const Refusal& c, const CliResult& result, const std::string& label) {
    EXPECT_EQ(result.status, c.status) << label << ": " << result.err.toStdString();
    // value(0) gives an empty string when there is no error line at all, so a silent failure is
    // reported as a failed check and does not index past the end of the list.
    EXPECT_TRUE(result.errLines().value(0).contains(c.says))
        << label << ": " << result.err.toStdString();
    // Whoever reads the standard output in a script must not take part of a refused command for a
    // result.
    EXPECT_TRUE(result.out.isEmpty()) << label;
}

TEST_F(NamesOnTheCommandLine, RenameAndImportRefuseATakenNameOrALineBreak) {
    const QString file = writeFile(QStringLiteral("new.txt"), "Public Const NEW_ONE = 1\r\n");
    // Named after the file: dup.txt gives "dup".
    const QString dupFile = writeFile(QStringLiteral("dup.txt"), "Public Const NEW_ONE = 1\r\n");
    // This text is how the longer hint for import begins, too. As only containment is checked,
    // rename may say more after it.
    const QString taken = QStringLiteral("There is already a library named 'Dup' (ID 2)");
    const QString replaceHint =
        QStringLiteral("There is already a library named 'Dup' (ID 2): give another name with "
                       "--name, or replace it with --replace.");
    std::vector<Refusal> cases;
    // Names are compared without regard to letter case or to the blanks around them: "\tdup" is
    // trimmed to "dup" and so equals the stored "Dup".
    for (const char* name : {"Dup", "dup", " Dup", "DUP ", "\tdup"}) {
        cases.push_back(
            {{QStringLiteral("rename"), QStringLiteral("Win"), QString::fromUtf8(name)}, 1, taken});
        cases.push_back(
            {{QStringLiteral("import"), file, QStringLiteral("--name"), QString::fromUtf8(name)},
             1,
             replaceHint});
    }
    cases.push_back({{QStringLiteral("import"), dupFile}, 1, replaceHint});
    // "Win\n" is the telling case: trimmed first, it would be Win's own name, which rename
    // accepts. The line break must therefore be looked for before the blanks are taken off.
    for (const char* name : {"Win\rNT", "Win\n", "Win\r\nNT"}) {
        cases.push_back({{QStringLiteral("rename"), QStringLiteral("Win"), QString::fromUtf8(name)},
                         2,
                         QStringLiteral("cannot hold a line break")});
        cases.push_back(
            {{QStringLiteral("import"), file, QStringLiteral("--name"), QString::fromUtf8(name)},
             2,
             QStringLiteral("cannot hold a line break")});
    }
    // Two files of this run would share one name.
    QDir(folder()).mkdir(QStringLiteral("other"));
    // Lies in a folder of its own, because new.txt and NEW.txt would be one file where the file
    // system ignores case. Without --name, both files give names that differ only in case.
    const QString upper =
        writeFile(QStringLiteral("other/NEW.txt"), "Public Const NEW_TWO = 2\r\n");
    cases.push_back({{QStringLiteral("import"), file, upper},
                     2,
                     QStringLiteral("give one library name, 'NEW'")});
    // The same two files, but another message: the limit of --replace to one library is reported
    // before the name they share.
    cases.push_back({{QStringLiteral("import"), file, upper, QStringLiteral("--replace")},
                     2,
                     QStringLiteral("--replace replaces one library")});
    // Since each refused command must leave the database as it was, all cases can run one after
    // another on the same one. The label is the whole command, so a failure shows which case it
    // was.
    for (const Refusal& c : cases) {
        const std::string label = c.arguments.join(u' ').toStdString();
        expectRefused(c, cli(c.arguments), label);
        expectUnchanged(label);
    }
}

TEST_F(NamesOnTheCommandLine, NamesAreStoredWithoutTheBlanksAroundThem) {
    const QString file = writeFile(QStringLiteral("new.txt"), "Public Const NEW_ONE = 1\r\n");
    const CliResult imported = cli(
        {QStringLiteral("import"), file, QStringLiteral("--name"), QStringLiteral(" \tNew one  ")});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    // The fields are the ID, the name and the number of items. Only the outer blanks are gone; the
    // one inside "New one" stays.
    EXPECT_EQ(imported.out, QStringLiteral("3\tNew one\t1\n"));
    EXPECT_EQ(cli({QStringLiteral("rename"), QStringLiteral("Win"), QStringLiteral("  Windows\t")})
                  .status,
              0);
    // A library may change the letter case of its own name.
    EXPECT_EQ(cli({QStringLiteral("rename"), QStringLiteral("windows"), QStringLiteral("WINDOWS")})
                  .status,
              0);
    // The last rename found its library by "windows" although "Windows" was stored, and was not
    // refused: a library does not count as the holder of its own name.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("WINDOWS"), QStringLiteral("Dup"),
                                    QStringLiteral("New one")}));
}

TEST_F(NamesOnTheCommandLine, ReplaceTakesTheOldLibrarysPlaceInOneTransaction) {
    const QString file = writeFile(QStringLiteral("dup.txt"), "Public Const NEW_ONE = 1\r\n"
                                                              "Public Const NEW_TWO = 2\r\n");
    const CliResult replaced = cli({QStringLiteral("import"), file, QStringLiteral("--name"),
                                    QStringLiteral("DUP "), QStringLiteral("--replace")});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    // The new library does not take over ID 2: it is stored beside the old one, as number 3,
    // before that one goes. Its name is what was typed, trimmed, so the spelling changes from Dup
    // to DUP.
    EXPECT_EQ(replaced.out, QStringLiteral("3\tDUP\t2\n"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Win"), QStringLiteral("DUP")}));
    // Asked by the old ID, since the name now leads to the new library. Items left under ID 2
    // would belong to no library.
    EXPECT_TRUE(itemsOf(dup).isEmpty());
    EXPECT_EQ(itemsOf(3), (QStringList{QStringLiteral("NEW_ONE"), QStringLiteral("NEW_TWO")}));
    // Nothing found: status 1, as grep's.
    const CliResult found = cli({QStringLiteral("search"), QStringLiteral("OLDITEM"),
                                 QStringLiteral("--type"), QStringLiteral("constants")});
    EXPECT_EQ(found.status, 1);
    EXPECT_TRUE(found.out.isEmpty()) << found.out.toStdString();
    EXPECT_EQ(cli({QStringLiteral("search"), QStringLiteral("NEW_"), QStringLiteral("--type"),
                   QStringLiteral("constants"), QStringLiteral("--library"), QStringLiteral("dup")})
                  .out,
              QStringLiteral("Public Const NEW_ONE = 1\nPublic Const NEW_TWO = 2\n"));

    // With no library of that name, --replace imports as without it.
    const CliResult fresh = cli({QStringLiteral("import"), file, QStringLiteral("--name"),
                                 QStringLiteral("Fresh"), QStringLiteral("--replace")});
    // Nothing is replaced here, so the DUP of before stays and the new library gets the next ID,
    // 4.
    EXPECT_EQ(fresh.out, QStringLiteral("4\tFresh\t2\n"));
}

TEST_F(NamesOnTheCommandLine, AFailingReplaceLeavesTheOldLibrary) {
    const QString good = writeFile(QStringLiteral("good.txt"), "Public Const NEW_ONE = 1\r\n");
    // The first line is a valid constant and the second lacks its value, so the import fails when
    // it has already read something. NEW_ONE must not stay behind.
    const QString bad = writeFile(QStringLiteral("bad.txt"),
                                  "Public Const NEW_ONE = 1\r\nPublic Const NO_VALUE\r\n");
    // The counts alone could miss a swap: the good file holds one item, just as Dup does, so the
    // total would be 2 + 1 = 3 either way. The old item is therefore looked up by name and
    // searched for as well.
    const auto expectOldLibrary = [&](const std::string& label) {
        expectUnchanged(label);
        EXPECT_EQ(itemsOf(dup), QStringList{QStringLiteral("OldItem")}) << label;
        EXPECT_EQ(cli({QStringLiteral("search"), QStringLiteral("OldItem"),
                       QStringLiteral("--type"), QStringLiteral("constants")})
                      .out,
                  QStringLiteral("Public Const OldItem = 1\n"))
            << label;
    };
    // The file fails while it is read.
    const CliResult unreadable = cli({QStringLiteral("import"), bad, QStringLiteral("--name"),
                                      QStringLiteral("Dup"), QStringLiteral("--replace")});
    EXPECT_EQ(unreadable.status, 1) << unreadable.err.toStdString();
    expectOldLibrary("bad file");

    // The old library's removal fails, after its items were deleted, in the
    // transaction that completes the new library.
    context.database().Execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Libraries WHEN old.LibID = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
            .arg(dup));
    // In SQLite, RAISE(ABORT) undoes only the DELETE that fired the trigger; the items deleted
    // before it come back only if the whole transaction is rolled back. The trigger is limited to
    // the old library's ID, so the row of the new one can still be removed.
    const CliResult refused = cli({QStringLiteral("import"), good, QStringLiteral("--name"),
                                   QStringLiteral("dup"), QStringLiteral("--replace")});
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    // The trigger says "disk refused"; the message shown starts with a capital.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Disk refused"))) << refused.err.toStdString();
    expectOldLibrary("removal refused");
}

TEST_F(NamesOnTheCommandLine, ALibraryValueThatIsANameAndAnotherLibrarysIdIsRefused) {
    // "1" is the name of library 3 and the ID of Win.
    const int one = addLibrary(QStringLiteral("1"), {{QStringLiteral("OneItem"),
                                                      QStringLiteral("Public Const OneItem = 1"),
                                                      ApiType::Constants,
                                                      {}}});
    const QString ambiguous =
        QStringLiteral("'1' is both the name of the library with ID 3 and the ID of the library "
                       "'Win'; give 3 for the first, or 'Win' for the second.");
    // Covers the value both after --library and as a plain argument, and " 1" shows that blanks do
    // not get round the check. Rename and remove would do harm if they guessed, which is why the
    // names are compared after each call.
    for (const QStringList& call :
         {QStringList{QStringLiteral("search"), QStringLiteral("Get"), QStringLiteral("--library"),
                      QStringLiteral("1")},
          QStringList{QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral(" 1")},
          QStringList{QStringLiteral("rename"), QStringLiteral("1"), QStringLiteral("One")},
          QStringList{QStringLiteral("remove"), QStringLiteral("1")}}) {
        const std::string label = call.join(u' ').toStdString();
        const CliResult result = cli(call);
        EXPECT_FAILS_WITH(result, ambiguous);
        EXPECT_EQ(names(),
                  (QStringList{QStringLiteral("Win"), QStringLiteral("Dup"), QStringLiteral("1")}))
            << label;
    }
    // Either may still be picked: the one named "1" by its ID, Win by its name.
    EXPECT_EQ(
        cli({QStringLiteral("export"), QStringLiteral("--library"), QString::number(one)}).out,
        QStringLiteral("Public Const OneItem = 1\n"));
    // The name is matched without regard to case, so "win" leads to Win, and its ID never comes
    // into question.
    EXPECT_EQ(cli({QStringLiteral("search"), QStringLiteral("Get"), QStringLiteral("--library"),
                   QStringLiteral("win")})
                  .out,
              kDeclare + u'\n');
    // A value that is the name and the ID of one library, or only an ID,
    // works as ever.
    context.database().Execute(
        QStringLiteral("UPDATE Libraries SET Library = '2' WHERE LibID = 2"));
    // Name and ID both lead to library 2, so there is nothing to choose between. The name is set
    // by SQL, past the checks that the rename command makes.
    EXPECT_EQ(cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("2")}).out,
              QStringLiteral("Public Const OldItem = 1\n"));
    context.database().Execute(
        QStringLiteral("UPDATE Libraries SET Library = 'Dup' WHERE LibID = 2"));
    EXPECT_EQ(cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("2")}).out,
              QStringLiteral("Public Const OldItem = 1\n"));
}

TEST_F(NamesOnTheCommandLine, AnOlderFileWithOneNameTwiceStillOpensAndLists) {
    // Stored before names were unique.
    addLibrary(QStringLiteral(" dup"), {{QStringLiteral("Twin"),
                                         QStringLiteral("Public Const Twin = 2"),
                                         ApiType::Constants,
                                         {}}});
    // The double name does not stop the file from opening; the listing has one line for each of
    // the three libraries.
    const CliResult listed = cli({QStringLiteral("libraries")});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count(u'\n'), 3);
    // The stored names are trimmed for the comparison as well: "DUP" matches "Dup" with ID 2 and "
    // dup" with ID 3. The message gives the IDs because the name can no longer tell the two apart.
    EXPECT_FAILS_WITH(
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("DUP")}),
        QStringLiteral("Several libraries are named 'DUP' (IDs 2, 3); give the ID instead."));
    EXPECT_EQ(cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("3")}).out,
              QStringLiteral("Public Const Twin = 2\n"));
    const QString file = writeFile(QStringLiteral("new.txt"), "Public Const NEW_ONE = 1\r\n");
    // Here --replace would have to pick which of the two to delete, so it refuses. The advice
    // differs from that for export, since an ID cannot be given in place of the new library's
    // name.
    EXPECT_FAILS_WITH(
        cli({QStringLiteral("import"), file, QStringLiteral("--name"), QStringLiteral("Dup"),
             QStringLiteral("--replace")}),
        QStringLiteral("Several libraries are named 'Dup' (IDs 2, 3); rename or remove all but "
                       "one first."));
    // Renaming one of them ends it.
    EXPECT_EQ(cli({QStringLiteral("rename"), QStringLiteral("3"), QStringLiteral("Twin")}).status,
              0);
    // With number 3 renamed by its ID, "dup" fits only library 2 again, and its one item is
    // exported.
    EXPECT_EQ(
        cli({QStringLiteral("export"), QStringLiteral("--library"), QStringLiteral("dup")}).out,
        QStringLiteral("Public Const OldItem = 1\n"));
}

} // namespace
