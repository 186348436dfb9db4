/*
 * Checks how text becomes bytes and how those bytes reach a file, a pipe or a device. The encoding
 * tests work in memory; the writing tests go through writeTextFileAtomically and then read the
 * target and its folder back, since a failed write must leave the old contents in place. The Linux
 * part builds a folder of symbolic links for each test and compares what resolveWriteTarget and
 * kindOf report with what the links really lead to. Failures are expected as AppError, with the
 * path in the description.
 */
#include "platform/core/TextFile.h"
#include "platform/core/AppError.h"
#include "platform/core/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef __linux__
#include "support/FileSizeLimit.h"
#include "support/NonRegularFiles.h"
#endif

TEST(TextFile, Windows1252WhenEveryCharacterFitsElseUtf8) {
    EXPECT_EQ(encodeText(QStringLiteral("Const A = 1\r\n")), QByteArray("Const A = 1\r\n"));
    // The euro sign and the copyright sign have Windows-1252 bytes.
    EXPECT_EQ(encodeText(QString::fromUtf8("\u20AC \u00A9")), QByteArray("\x80 \xA9"));
    // A character without one makes the whole text UTF-8.
    EXPECT_EQ(encodeText(QString::fromUtf8("\u00A9 \u4E2D")), QByteArray("\xC2\xA9 \xE4\xB8\xAD"));
}

TEST(TextFile, EveryWindows1252ByteSurvivesARoundTrip) {
    for (int b = 0; b < 256; ++b) {
        // Bytes to which Windows-1252 assigns no character, such as 0x81, are covered too: decode
        // must give each byte a character of its own, or encode could not find the way back.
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
    // The bytes are shown in hex on failure because the invalid cases are not printable text.
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}

TEST(TextFile, FailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("out.bas"));
    writeTextFileAtomically(target, QStringLiteral("first\r\n"));
    // The second write meets an existing file, so it covers replacing as well as creating.
    writeTextFileAtomically(target, QStringLiteral("second\r\n"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second\r\n"));
    f.close();

    // The folder "gone" is never made, so the write has nowhere to put its file and must throw.
    const QString missingFolder = QDir(dir.path()).filePath(QStringLiteral("gone/out.bas"));
    EXPECT_THROW(writeTextFileAtomically(missingFolder, QStringLiteral("x")), AppError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.bas")});
}

#ifdef __linux__
TEST(TextFile, FullDiskSaysWhyAndLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("out.bas"));
    writeTextFileAtomically(target, QStringLiteral("old\r\n"));
    try {
        // The limit is local to the try block, so it is destroyed before the handler and the
        // checks after it run.
        const FileSizeLimit full(4096);
        // 64 * 1024 characters of one byte each make 65536 bytes, sixteen times the limit of 4096.
        writeTextFileAtomically(target, QString(qsizetype{64} * 1024, QLatin1Char('x')));
        ADD_FAILURE() << "a write beyond the limit succeeded";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Could not write the file '%1': ")
                                                   .arg(QDir::toNativeSeparators(target))));
        // "Unknown error" is Qt's text for a file without a recorded error; finding it here would
        // mean the system's reason was lost on the way.
        EXPECT_FALSE(e.description().contains(QStringLiteral("Unknown error")))
            << e.description().toStdString();
    }
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.bas")});
}
#endif

#ifdef __linux__
namespace {

// A folder whose links lead elsewhere, some of them round in a loop.
class WriteTargets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The temporary folder may itself be reached through a link. Expected paths are built from
        // root and compared with resolved ones, so root has to be free of links.
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/inner")));
        QFile file(at("real/file.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The targets are relative and so count from the folder holding the link, which is root. A
        // link may be made before its target exists, which lets loop1 point to loop2; real/new.txt
        // is never created, so "dangling" stays without a file.
        for (const auto& [link, target] :
             std::initializer_list<std::pair<const char*, const char*>>{
                 {"file-link", "real/file.txt"},
                 {"chain", "file-link"},
                 {"deep", "real/inner"},
                 {"dangling", "real/new.txt"},
                 {"loop1", "loop2"},
                 {"loop2", "loop1"},
                 {"self", "self"}})
            ASSERT_TRUE(QFile::link(QString::fromLatin1(target), at(link))) << link;
    }
    // Joins the text without tidying it, so a `..` in the name reaches the code under test.
    // Shortened as text, "deep/../file.txt" would become "file.txt" in root, which does not exist;
    // through the link it is real/inner/.., hence real/file.txt.
    QString at(const char* name) const { return root + u'/' + QLatin1String(name); }

    QTemporaryDir dir;
    QString root;
};

} // namespace

TEST_F(WriteTargets, LinksAreFollowedAsTheSystemFollowsThem) {
    using Kind = WriteTarget::Kind;
    const struct {
        const char* path;
        const char* reached;
    } cases[] = {
        {"real/file.txt", "real/file.txt"},
        {"chain", "real/file.txt"},
        // `..` after a linked folder is taken in the folder the link leads to.
        {"deep/../file.txt", "real/file.txt"},
        {"dangling", "real/new.txt"},
        {"deep/new.txt", "real/inner/new.txt"},
    };
    for (const auto& c : cases) {
        const WriteTarget target = resolveWriteTarget(at(c.path));
        EXPECT_EQ(target.kind, Kind::File) << c.path;
        EXPECT_EQ(target.path, at(c.reached)) << c.path;
    }
    // Relative to the working folder as well.
    const QString before = QDir::currentPath();
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_TRUE(QDir::setCurrent(root));
    const WriteTarget relative = resolveWriteTarget(QStringLiteral("chain"));
    QDir::setCurrent(before);
    EXPECT_EQ(relative.path, at("real/file.txt"));

    // The last case has the loop in the folder part of the path, not in its final name. The
    // message must hold the path as it was asked for.
    for (const char* loop : {"loop1", "self", "loop2/file.txt"}) {
        try {
            resolveWriteTarget(at(loop));
            ADD_FAILURE() << loop << " was followed";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(at(loop))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QLatin1String("loop")))
                << e.description().toStdString();
        }
    }

    // Standard output is the open file itself, whatever it is.
    if (kindOf(QStringLiteral("/dev/stdout")) == FileKind::Link) {
        // On Linux this link leads to the process's own descriptor 1, so a descriptor is expected
        // instead of a path to replace.
        const WriteTarget out = resolveWriteTarget(QStringLiteral("/dev/stdout"));
        EXPECT_EQ(out.kind, Kind::Descriptor);
        EXPECT_EQ(out.descriptor, 1);
    }
}

TEST_F(WriteTargets, ALoopOfLinksIsNamedAndLeftAsItIs) {
    try {
        writeTextFileAtomically(at("loop1"), QStringLiteral("x\r\n"));
        ADD_FAILURE() << "a loop of links was written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description(),
                  QStringLiteral("Could not write the file '%1': its symbolic links go round in "
                                 "a loop.")
                      .arg(at("loop1")));
    }
    // Both names must still be links: a write that replaced one with a regular file would have
    // broken the loop silently.
    EXPECT_EQ(kindOf(at("loop1")), FileKind::Link);
    EXPECT_EQ(kindOf(at("loop2")), FileKind::Link);
}

TEST_F(WriteTargets, APipeIsWrittenIntoAndStaysAPipe) {
    const QString pipe = at("pipe");
    // The reader has to be open before the first write, because opening a pipe for writing waits
    // or fails while nobody reads it.
    FifoReader reader(pipe);
    ASSERT_TRUE(reader.isOpen());
    ASSERT_TRUE(QFile::link(pipe, at("pipe-link")));
    writeTextFileAtomically(pipe, QStringLiteral("first\r\n"));
    writeTextFileAtomically(at("pipe-link"), QString::fromUtf8("\u20AC\r\n"));
    // Both writes arrive in one stream, in order, the second through the link. The euro sign comes
    // as the single byte 0x80, as it would in a file.
    EXPECT_EQ(reader.readAvailable(), QByteArray("first\r\n\x80\r\n"));
    EXPECT_EQ(kindOf(pipe), FileKind::Fifo);
    EXPECT_EQ(kindOf(at("pipe-link")), FileKind::Link);
}

TEST_F(WriteTargets, ADeviceIsWrittenIntoAndStaysADevice) {
    QString whyNot;
    const QString device = discardingDevice(root, whyNot);
    if (device.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    // QDir::System is needed for devices and other special files to be listed, and QDir::Hidden
    // for names that begin with a dot.
    const QStringList before = QDir(QFileInfo(device).absolutePath())
                                   .entryList(QDir::System | QDir::AllEntries | QDir::Hidden);
    writeTextFileAtomically(device, QStringLiteral("gone\r\n"));
    EXPECT_EQ(kindOf(device), FileKind::CharacterDevice);
    // No temporary file is left beside it either.
    EXPECT_EQ(QDir(QFileInfo(device).absolutePath())
                  .entryList(QDir::System | QDir::AllEntries | QDir::Hidden),
              before);
}
#endif
