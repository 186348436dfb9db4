/*
 * Writes small INI files into a temporary folder, makes that folder the program's folder for the
 * length of one test, and reads a single key back through GetPrivateProfileString. One test varies
 * the file's content, the other the name or path by which it is found.
 */
#include "platform/core/IniFile.h"
#include "platform/ui/Environment.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class IniFileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no file carries over. TearDown resets the
    // folder before the dir member deletes it.
    void SetUp() override { setProgramFolder(dir.path()); }
    void TearDown() override { setProgramFolder({}); }
    // WriteOnly truncates, so a second write under the same name replaces the first. The file is
    // closed when f goes out of scope, which flushes the bytes before a caller reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The default "NotFound" tells a missing key from one that is present but empty, which gives
    // "".
    static QString vbpath(const QString& fileName) {
        return GetPrivateProfileString(QStringLiteral("Visual Basic"), QStringLiteral("vbpath"),
                                       QStringLiteral("NotFound"), fileName);
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(IniFileTest, FindsTheKeyInItsSection) {
    SKIP_ON_WINDOWS("VB.INI is read from the Windows folder (%SystemRoot%) on Windows");
    // The rows fix these rules: names ignore case and surrounding spaces, the first of two equal
    // keys wins, enclosing quotes are dropped, and a lone CR ends a line as well.
    const struct {
        QByteArray content;
        const char* value;
    } cases[] = {
        {"[Visual Basic]\r\nvbpath=C:\\VB\r\n", "C:\\VB"},
        {"[visual basic]\nVBPATH = C:\\Program Files\\VB  \n", "C:\\Program Files\\VB"},
        {"[Other]\nvbpath=wrong\n[ Visual Basic ]\nvbpath=right\n", "right"},
        {"[Visual Basic]\nvbpath=first\nvbpath=second\n", "first"},
        {"[Visual Basic]\nvbpath=\"C:\\Quoted Dir\\\"\n", "C:\\Quoted Dir\\"},
        {"[Visual Basic]\nvbpath=\n", ""},
        {"; comment\r[Visual Basic]\r;vbpath=commented\rvbpath=D:\\\r", "D:\\"},
        // Missing section or key: the default.
        {"[Visual Basic]\nother=1\n", "NotFound"},
        {"[Other]\nvbpath=C:\\VB\n", "NotFound"},
        {"vbpath=C:\\VB\n", "NotFound"},
        {"", "NotFound"},
    };
    for (const auto& c : cases) {
        write(QStringLiteral("VB.INI"), c.content);
        EXPECT_EQ(vbpath(QStringLiteral("VB.INI")), QString::fromUtf8(c.value))
            << c.content.toStdString();
    }
}

TEST_F(IniFileTest, WhereTheFileIsLookedUp) {
    SKIP_ON_WINDOWS("VB.INI is read from the Windows folder (%SystemRoot%) on Windows");
    // Without the file: the default.
    EXPECT_EQ(vbpath(QStringLiteral("VB.INI")), QStringLiteral("NotFound"));
    // A name without a folder is looked up in the program's folder; a path
    // is taken as it is.
    write(QStringLiteral("VB.INI"), "[Visual Basic]\nvbpath=here\n");
    // Opening a file for writing does not create its folder, so this must come before the write to
    // sub/other.ini.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString other = write(QStringLiteral("sub/other.ini"), "[Visual Basic]\nvbpath=there\n");
    EXPECT_EQ(vbpath(QStringLiteral("VB.INI")), QStringLiteral("here"));
    EXPECT_EQ(vbpath(other), QStringLiteral("there"));
    // A folder of that name counts as no file.
    EXPECT_EQ(vbpath(QDir(dir.path()).filePath(QStringLiteral("sub"))), QStringLiteral("NotFound"));
}
