/*
 * Imports real declaration files from the corpus folder through the main window and compares the
 * stored rows with what the files hold. The fixture's importCopy does an import from end to end
 * and returns the library's ID, which the two query helpers use to pick out that library's rows.
 * One test checks the number of items of each kind, the other the exact text of chosen statements.
 * Libraries pile up in one database within a test, so queries need the ID as soon as a second file
 * has been imported.
 */
#include "database/Import.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>

namespace {
class ImportCorpus : public MainWindowTest {
protected:
    // Imports a copy of the corpus file; returns the new library's ID.
    int importCopy(const QString& name) {
        // Works on a copy in the test's folder, so the corpus itself stays as it is. The dialog
        // fields are filled by hand because ImportLibraryFile is called without the Open dialog,
        // and the name is queued before the call because the prompt comes up during the import. A
        // result of 0 means that no library of that name was stored.
        const QString copy = path(name);
        EXPECT_TRUE(QFile::copy(QDir(QStringLiteral(TRAMSEL_CORPUS_DIR)).filePath(name), copy));
        page->fileDialog().FileName = copy;
        page->fileDialog().FileTitle = name;
        modals.answerInput(name);
        form->ImportLibraryFile(copy);
        waitForWork();
        EXPECT_TRUE(modals.messages().empty()) << name.toStdString();
        return scalar(QStringLiteral("SELECT LibID FROM Libraries WHERE Library = ?"), {name})
            .toInt();
    }
    int countOf(int libId, int type) {
        return scalar(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ? AND "
                                     "APITypeID = ?"),
                      {libId, type})
            .toInt();
    }
    // Gives an empty string when the library has no such item, so a missing item shows up as a
    // failed comparison.
    QString statementOf(int libId, const QString& name) {
        return scalar(QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ? AND "
                                     "DisplayName = ?"),
                      {libId, name})
            .toString();
    }
};
} // namespace

// Counted by hand from the files: logical lines (joined at " _") that begin,
// after spaces or tabs and in any letter case, with Declare or Const (after
// an optional scope), and Type and Enum blocks.
TEST_F(ImportCorpus, FilesImportWithTheItemsTheyHold) {
    // The four numbers are compared with type IDs 1 to 4 in this order. The second row, for
    // example, expects 290 declares, no constants, 2 types and no enums.
    const struct {
        const char* file;
        int declares, constants, types, enums;
    } cases[] = {
        {"02-mcc-cbw.txt", 100, 776, 0, 0},     {"03-ni-flexmotn.txt", 290, 0, 2, 0},
        {"05-jolt232-aol.txt", 50, 105, 2, 0},  {"06-winapi-lowercase.txt", 104, 259, 18, 0},
        {"07-mielk-ptrsafe.txt", 66, 15, 4, 3}, {"09-basapi-small.txt", 11, 11, 0, 0},
        {"10-invisbas-tiny.txt", 3, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const int id = importCopy(QString::fromUtf8(c.file));
        ASSERT_GT(id, 0) << c.file;
        EXPECT_EQ(countOf(id, 1), c.declares) << c.file;
        EXPECT_EQ(countOf(id, 2), c.constants) << c.file;
        EXPECT_EQ(countOf(id, 3), c.types) << c.file;
        EXPECT_EQ(countOf(id, 4), c.enums) << c.file;
    }
    // One library for each row of the table; a new row needs a new total here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Libraries")).toInt(), 7);
}

TEST_F(ImportCorpus, StoredItemsReadAsWritten) {
    const int tiny = importCopy(QStringLiteral("10-invisbas-tiny.txt"));
    // Asks without a library ID, which is unambiguous only while this is the single library. The
    // name is stored without the quotes it has in the file.
    EXPECT_EQ(scalar(QStringLiteral("SELECT DLL FROM APIStatements WHERE DisplayName = 'BitBlt'"))
                  .toString(),
              QStringLiteral("gdi32"));
    // Indented constants are stored trimmed.
    EXPECT_EQ(statementOf(tiny, QStringLiteral("SRCCOPY")),
              QStringLiteral("Public Const SRCCOPY = &HCC0020"));

    const int aol = importCopy(QStringLiteral("05-jolt232-aol.txt"));
    // Inner lines keep their indentation, lines are joined by CR LF, and no line end follows End
    // Type.
    EXPECT_EQ(statementOf(aol, QStringLiteral("POINTAPI")),
              QStringLiteral("Type POINTAPI\r\n   X As Long\r\n   Y As Long\r\nEnd Type"));

    const int ni = importCopy(QStringLiteral("03-ni-flexmotn.txt"));
    EXPECT_TRUE(statementOf(ni, QStringLiteral("registryRecord"))
                    .startsWith(QStringLiteral("Type registryRecord\r\n")));

    // Continued lines are stored as one line.
    const int basApi = importCopy(QStringLiteral("09-basapi-small.txt"));
    EXPECT_EQ(statementOf(basApi, QStringLiteral("FindWindow")),
              QStringLiteral("Private Declare Function FindWindow Lib \"user32\" Alias "
                             "\"FindWindowA\" (ByVal lpClassName As String, ByVal lpWindowName "
                             "As String) As Long"));

    // A block ends at its end words, whatever the spacing, case and comment.
    const int winApi = importCopy(QStringLiteral("06-winapi-lowercase.txt"));
    const QString hook = statementOf(winApi, QStringLiteral("KBDLLHOOKSTRUCT"));
    // The header and the end line are kept exactly as written, with their lower case, their
    // remarks and the two blanks in "end  type".
    EXPECT_TRUE(hook.startsWith(QStringLiteral("type KBDLLHOOKSTRUCT ' {\r\n     vkCode ")))
        << hook.toStdString();
    EXPECT_TRUE(hook.endsWith(QStringLiteral("dwExtraInfo as long\r\nend  type ' }")))
        << hook.toStdString();

    const int mielk = importCopy(QStringLiteral("07-mielk-ptrsafe.txt"));
    EXPECT_EQ(statementOf(mielk, QStringLiteral("MONITOR_DEFAULTS")),
              QStringLiteral("Public Enum MONITOR_DEFAULTS\r\n"
                             "    MONITOR_DEFAULTTONULL = &H0&\r\n"
                             "    MONITOR_DEFAULTTOPRIMARY = &H1&\r\n"
                             "    MONITOR_DEFAULTTONEAREST = &H2&\r\n"
                             "End Enum"));
}
