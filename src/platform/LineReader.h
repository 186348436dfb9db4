#pragma once

// Sequential text input, line by line. CR LF, a lone LF and a lone CR each
// end a line. A file of valid UTF-8 (with or without a BOM) is read as
// UTF-8, any other as Windows-1252, so no byte is lost or replaced. The file
// is streamed: memory holds one buffer and the current line, whatever the
// size of the file.

#include <QByteArray>
#include <QFile>
#include <QString>

// The length of a file in bytes. Throws AppError(ErrNo::FileIo) with a clear
// text when the path names nothing, or a folder or other non-file.
qint64 FileLength(const QString& path);

class LineReader {
public:
    static constexpr qsizetype kDefaultMaxLineBytes = 1024 * 1024;

    // Opens the file and decides its character set in one streaming pass.
    // Throws AppError(ErrNo::FileIo) when it cannot be opened or read.
    explicit LineReader(const QString& path, qsizetype maxLineBytes = kDefaultMaxLineBytes);
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // True once no line is left. A line end at the very end of the file
    // starts no further line.
    bool atEnd();

    // The next line without its line end. Throws AppError(ErrNo::FileIo)
    // when the file cannot be read or the line is longer than the limit.
    QString readLine();

    // Lines read so far; the number of the line last read.
    qint64 lineNumber() const { return lineNumber_; }
    bool isUtf8() const { return utf8_; }
    // Whether any byte of the file is NUL, a sign of a binary file.
    bool holdsNul() const { return holdsNul_; }

    void close();

private:
    bool fill();
    QString decode(const char* bytes, qsizetype size) const;
    [[noreturn]] void throwReadFailure() const;

    QFile file_;
    QString path_;
    qsizetype maxLineBytes_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    QByteArray pending_; // a line that runs over buffer borders
    qint64 lineNumber_ = 0;
    bool utf8_ = false;
    bool holdsNul_ = false;
};
