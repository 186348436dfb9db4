/*
 * Checks a reader that splits text files into lines and decodes them, each time against a real
 * file holding exactly chosen bytes. The fixture writes those bytes to a new file in a temporary
 * folder, then a reader is opened on its path and asked for lines until it reports the end.
 * Encoding and NUL queries are made before the first line is read, so the reader must have settled
 * them when it is constructed. Errors are expected as AppError with a file error number and a text
 * that names the cause.
 */
#include "platform/core/LineReader.h"
#include "platform/core/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class LineReaderTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        // The counter goes up before use, so files are named f1.txt, f2.txt and so on. A test can
        // write several without replacing one that a reader may still have open.
        QString path = QDir(dir.path()).filePath(QStringLiteral("f%1.txt").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes may still sit in the QFile's buffer here. Its destructor closes the file on
        // return, so a reader opened on the path finds them all.
        f.write(bytes);
        return path;
    }
    static QStringList readAll(LineReader& reader) {
        QStringList lines;
        // The end is asked for before each read, so an empty file gives an empty list and not one
        // empty line.
        while (!reader.atEnd())
            lines << reader.readLine();
        return lines;
    }
    QStringList linesOf(const QByteArray& bytes) {
        LineReader reader(write(bytes));
        return readAll(reader);
    }
    QTemporaryDir dir;
    int files = 0;
};
} // namespace

TEST_F(LineReaderTest, EveryKindOfLineEndEndsALine) {
    // CR, LF and CR LF each end one line, and only CR followed directly by LF counts as a pair. So
    // "\n\r" is two line ends, and "\r\r\n" is a CR and then a CR LF, two empty lines as well.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"one", {QStringLiteral("one")}},
        {"a\r\nb\nc\rd",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {"a\r\n", {QStringLiteral("a")}}, // a final line end starts no further line
        {"a\n\n", {QStringLiteral("a"), QStringLiteral("")}},
        {"\r\n\r\n", {QStringLiteral(""), QStringLiteral("")}},
        {"\n\r", {QStringLiteral(""), QStringLiteral("")}},
        {"\r\r\n", {QStringLiteral(""), QStringLiteral("")}},
        {"a\r", {QStringLiteral("a")}},
        {"tab\tkept  \r\n", {QStringLiteral("tab\tkept  ")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST_F(LineReaderTest, LinesAndLineEndsAcrossBufferBorders) {
    // A CR LF split by the 64 KiB buffer is one line end; a line longer than
    // the buffer comes back whole.
    const QByteArray first(64 * 1024 - 1, 'a');
    // The first line has 65535 bytes, so its CR is byte 65536, the last of the first 64 KiB, and
    // the LF opens the next.
    const QByteArray longLine(qsizetype{200} * 1024, 'b');
    LineReader reader(write(first + "\r\n" + longLine + "\rlast"));
    EXPECT_EQ(reader.readLine(), QString::fromLatin1(first));
    EXPECT_EQ(reader.readLine(), QString::fromLatin1(longLine));
    EXPECT_EQ(reader.readLine(), QStringLiteral("last"));
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.lineNumber(), 3);
}

TEST_F(LineReaderTest, Utf8WithOrWithoutBomElseWindows1252) {
    const QString accented = QStringLiteral("caf\u00e9 \u20ac");
    {
        // The byte-order mark is not text: the first line must begin with the "c".
        LineReader reader(write("\xEF\xBB\xBF" + accented.toUtf8() + "\r\nx"));
        EXPECT_TRUE(reader.isUtf8());
        EXPECT_EQ(readAll(reader), QStringList({accented, QStringLiteral("x")}));
    }
    {
        LineReader reader(write(accented.toUtf8()));
        EXPECT_TRUE(reader.isUtf8());
        EXPECT_EQ(readAll(reader), QStringList({accented}));
    }
    {
        // Every byte has its character, the undefined ones included.
        LineReader reader(write("\xA9 \x80 \x81 \xE9"));
        // A9 after nothing is a continuation byte without a lead byte, so the file cannot be
        // UTF-8. As Windows-1252, 80 is the euro sign, while 81 has no character there and comes
        // back as U+0081.
        EXPECT_FALSE(reader.isUtf8());
        EXPECT_EQ(readAll(reader), QStringList({QStringLiteral("\u00a9 \u20ac \u0081 \u00e9")}));
    }
}

TEST_F(LineReaderTest, EncodingIsDecidedOverTheWholeFile) {
    // A sequence split by the validation chunk is still valid UTF-8.
    const QByteArray pad(64 * 1024 - 1, 'p');
    {
        // After 65535 bytes of padding, C3 is the last byte of the first 64 KiB and A9 the first
        // of the next.
        LineReader reader(write(pad + "\xC3\xA9"));
        EXPECT_TRUE(reader.isUtf8());
        EXPECT_EQ(readAll(reader), QStringList({QString::fromLatin1(pad) + u'\u00e9'}));
    }
    // One invalid byte far into the file makes every line Windows-1252.
    {
        // The first line alone would pass as UTF-8. The byte that decides against it comes after 3
        // + 2 * 65535 = 131073 others, so C3 A9 must be read as two characters.
        LineReader reader(write("\xC3\xA9\n" + pad + pad + "\xE9"));
        EXPECT_FALSE(reader.isUtf8());
        EXPECT_EQ(reader.readLine(), QStringLiteral("\u00c3\u00a9"));
    }
    // A sequence cut off by the end of the file is not UTF-8.
    {
        // E2 82 begins the three bytes of a euro sign. With the third absent, they are read as the
        // two Windows-1252 characters for E2 and 82.
        LineReader reader(write("ok\xE2\x82"));
        EXPECT_FALSE(reader.isUtf8());
        EXPECT_EQ(reader.readLine(), QStringLiteral("ok\u00e2\u201a"));
    }
}

namespace {
// text as UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char high = char(u >> 8), low = char(u & 0xFF);
        // The explicit length of 1 keeps a zero byte, at which a C string would end. The shifts
        // above make the result independent of the machine's own byte order.
        bytes += bigEndian ? QByteArray{&high, 1} + low : QByteArray{&low, 1} + high;
    }
    return bytes;
}
} // namespace

TEST_F(LineReaderTest, Utf16WithAByteOrderMarkIsRead) {
    // Characters beyond 16 bits and line ends run over the buffers' borders.
    const QString clef = QStringLiteral("\U0001D11E");
    // Each clef is a surrogate pair, so the line has 1 + 2 * 40000 = 80001 units, or 160002 bytes,
    // more than two buffers of 64 KiB.
    const QString longLine = QStringLiteral("x") + clef.repeated(40000);
    const QString text =
        QStringLiteral("caf\u00e9 \u20ac\r\n") + longLine + QStringLiteral("\rlast\n");
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        LineReader reader(write(utf16(text, bigEndian)));
        EXPECT_TRUE(reader.isUtf16());
        EXPECT_FALSE(reader.holdsNul());
        EXPECT_EQ(readAll(reader), QStringList({QStringLiteral("caf\u00e9 \u20ac"), longLine,
                                                QStringLiteral("last")}));
    }
    // A NUL character is a NUL; zero bytes of other characters are not.
    EXPECT_TRUE(LineReader(write(utf16(QStringView(u"a\0b", 3).toString(), false))).holdsNul());
}

TEST_F(LineReaderTest, Utf16ThatIsNotValidIsRefused) {
    const QByteArray cases[] = {
        utf16(QStringLiteral("odd"), false) + "x",     // half a character at the end
        utf16(QStringLiteral("a"), true) + "\xD8\x34", // a high surrogate alone
        utf16(QStringLiteral("a"), false) +
            QByteArray("\x1E\xDD\x41\x00", 4), // a low surrogate alone
    };
    for (const QByteArray& bytes : cases) {
        const QString path = write(bytes);
        // The constructor itself must throw; no line is asked for.
        try {
            LineReader reader(path);
            ADD_FAILURE() << "no failure for " << bytes.toHex().toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::FileIo);
            EXPECT_TRUE(e.description().contains(QStringLiteral("not valid UTF-16")))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(path)));
        }
    }
}

TEST_F(LineReaderTest, NulBytesAreKeptAndReported) {
    // The length of 5 is needed, since a plain literal would end at its NUL and leave just "a".
    LineReader reader(write(QByteArray("a\0b\nc", 5)));
    EXPECT_TRUE(reader.holdsNul());
    const QString first = reader.readLine();
    EXPECT_EQ(first.size(), 3);
    EXPECT_EQ(first, QStringView(u"a\0b", 3).toString());
    EXPECT_EQ(reader.readLine(), QStringLiteral("c"));

    LineReader clean(write("abc"));
    EXPECT_FALSE(clean.holdsNul());
}

TEST_F(LineReaderTest, OverLongLineFailsClearly) {
    // The limit counts the bytes of a line without its line end: ten pass although CR LF follows,
    // eleven fail.
    LineReader reader(write("1234567890\r\n12345678901\r\n"), 10);
    EXPECT_EQ(reader.readLine(), QStringLiteral("1234567890"));
    try {
        reader.readLine();
        FAIL() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileIo);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Line 2 of the file ")))
            << e.description().toStdString();
        EXPECT_TRUE(e.description().endsWith(QStringLiteral("is longer than 10 bytes.")));
    }
}

TEST_F(LineReaderTest, MissingFilesAndFoldersFailClearly) {
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("gone.txt"));
    const struct {
        QString path;
        const char* text;
    } cases[] = {
        {missing, "Could not find the file"},
        {dir.path(), "is a folder, not a file."},
    };
    for (const auto& c : cases) {
        // The first round asks for the file's length, the second opens a reader; both must fail
        // with the same texts.
        for (int open = 0; open < 2; ++open) {
            try {
                if (open)
                    LineReader reader(c.path);
                else
                    fileLength(c.path);
                ADD_FAILURE() << "no failure for " << c.path.toStdString();
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), ErrNo::FileIo);
                EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.text)))
                    << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(c.path)));
            }
        }
    }
    EXPECT_EQ(fileLength(write("12345")), 5);
}
