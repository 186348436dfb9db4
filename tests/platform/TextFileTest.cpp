#include "platform/TextFile.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef __linux__
#include "support/FileSizeLimit.h"
#endif

TEST(TextFile, Windows1252WhenEveryCharacterFitsElseUtf8) {
    EXPECT_EQ(EncodeText(QStringLiteral("Const A = 1\r\n")), QByteArray("Const A = 1\r\n"));
    // The euro sign and the copyright sign have Windows-1252 bytes.
    EXPECT_EQ(EncodeText(QString::fromUtf8("\u20AC \u00A9")), QByteArray("\x80 \xA9"));
    // A character without one makes the whole text UTF-8.
    EXPECT_EQ(EncodeText(QString::fromUtf8("\u00A9 \u4E2D")), QByteArray("\xC2\xA9 \xE4\xB8\xAD"));
}

TEST(TextFile, EveryWindows1252ByteSurvivesARoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const QChar c = cp1252::decode(static_cast<unsigned char>(b));
        ASSERT_EQ(cp1252::encode(c), std::optional<unsigned char>(static_cast<unsigned char>(b)))
            << b;
    }
}

TEST(TextFile, Utf8Validation) {
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xEF\xBB\xBFwith BOM", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"caf\xE9", false},         // a lone Windows-1252 byte
        {"\xC0\xAF", false},        // overlong
        {"\xED\xA0\x80", false},    // surrogate
        {"\xE4\xB8", false},        // cut off
        {"\xF0\x9F\x98\x80", true}, // beyond the basic plane
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}

TEST(TextFile, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("out.bas"));
    WriteTextFileAtomically(target, QStringLiteral("first\r\n"));
    WriteTextFileAtomically(target, QStringLiteral("second\r\n"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second\r\n"));
    f.close();

    const QString missingFolder = QDir(dir.path()).filePath(QStringLiteral("gone/out.bas"));
    EXPECT_THROW(WriteTextFileAtomically(missingFolder, QStringLiteral("x")), AppError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.bas")});
}

#ifdef __linux__
TEST(TextFile, FullDiskSaysWhyAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("out.bas"));
    WriteTextFileAtomically(target, QStringLiteral("old\r\n"));
    try {
        const FileSizeLimit full(4096);
        WriteTextFileAtomically(target, QString(64 * 1024, QLatin1Char('x')));
        ADD_FAILURE() << "a write beyond the limit succeeded";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Could not write the file '%1': ")
                                                   .arg(QDir::toNativeSeparators(target))));
        EXPECT_FALSE(e.description().contains(QStringLiteral("Unknown error")))
            << e.description().toStdString();
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.bas")});
}
#endif
