#pragma once

// Sequential text input, line by line. CR LF, a lone LF and a lone CR each
// end a line. A file that begins with a UTF-16 byte-order mark (little or
// big endian) is read as UTF-16; else a file of valid UTF-8 (with or without
// a BOM) as UTF-8, any other as Windows-1252, so no byte is lost or
// replaced. The file is streamed: memory holds one buffer and the current
// line, whatever the size of the file. A file that changes while it is read
// fails the read at its end.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>

// The length of a file in bytes. Throws AppError(ErrNo::FileIo) with a clear
// text when the path names nothing, or a folder or other non-file.
qint64 fileLength(const QString& path);

class LineReader {
public:
    static constexpr qsizetype kDefaultMaxLineBytes = qsizetype{1024} * 1024;

    // The pass over the whole file that decides its character set.
    struct FirstPass {
        // Told after each buffer the bytes read so far and the file's
        // length; returning false stops the pass.
        std::function<bool(qint64 done, qint64 total)> going;
        // The first NUL character ends the pass: such a file is refused.
        bool stopAtNul = false;
    };

    // Opens the file and decides its character set in one streaming pass.
    // Throws AppError(ErrNo::FileIo) when it cannot be opened or read, when
    // a UTF-16 file is not valid UTF-16, or when it changed during the pass.
    explicit LineReader(const QString& path, qsizetype maxLineBytes = kDefaultMaxLineBytes);
    LineReader(const QString& path, qsizetype maxLineBytes, const FirstPass& pass);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the first pass was stopped before the end of the file;
    // no line is read then.
    bool passed() const { return passed_; }

    // True once no line is left. A line end at the very end of the file
    // starts no further line. Throws AppError(ErrNo::FileIo) when the file
    // changed while it was read: it is shorter or longer than it was when
    // opened, was written since, or another file now has its name.
    bool atEnd();

    // The next line without its line end. Throws AppError(ErrNo::FileIo)
    // when the file cannot be read, changed while it was read, or the line
    // is longer than the limit (in bytes of UTF-8 for a UTF-16 file).
    QString readLine();

    // Lines read so far; the number of the line last read.
    qint64 lineNumber() const { return lineNumber_; }
    bool isUtf8() const { return encoding_ == Encoding::Utf8; }
    bool isUtf16() const {
        return encoding_ == Encoding::Utf16LE || encoding_ == Encoding::Utf16BE;
    }
    // Whether any character of the file is NUL, a sign of a binary file.
    bool holdsNul() const { return holdsNul_; }

    void close();

    // What the system says of the file, to tell whether it changed.
    struct FileState {
        bool known = false;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        quint64 device = 0;
        quint64 inode = 0;
    };

private:
    enum class Encoding { Windows1252, Utf8, Utf16LE, Utf16BE };
    class Utf16Decoder;

    bool fill();
    // Reads the next bytes of the file into bytes; 0 at its end, when the
    // file is proven unchanged.
    qint64 readRaw(char* bytes, qint64 size);
    void requireUnchanged() const;
    QString decode(const char* bytes, qsizetype size) const;
    [[noreturn]] void throwReadFailure() const;

    QFile file_;
    QString path_;
    qsizetype maxLineBytes_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    QByteArray pending_; // a line that runs over buffer borders
    qint64 lineNumber_ = 0;
    Encoding encoding_ = Encoding::Windows1252;
    bool holdsNul_ = false;
    bool passed_ = true;
    FileState opened_;
    qint64 offset_ = 0; // bytes read in the current pass
    QByteArray raw_;    // UTF-16 as read, before it becomes UTF-8
    std::unique_ptr<Utf16Decoder> utf16_;
};
