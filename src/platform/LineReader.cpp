/*
 * Streams a file as decoded lines. The constructor reads the whole file once to settle the
 * character set, then rewinds; after that readLine() and atEnd() pull chunks through fill() into
 * buffer_, where pos_ marks the next unread byte. Line ends are searched in raw bytes, and
 * decode() sees only whole lines, so a character split between two chunks is joined first.
 */
#include "platform/LineReader.h"

#include "platform/AppError.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

namespace {
constexpr qsizetype kChunk = 64 * 1024;
const char kBom[] = "\xEF\xBB\xBF";

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The length of the part of bytes that does not end inside a UTF-8
// sequence; the rest (at most three bytes) waits for the next chunk.
qsizetype completeUtf8Prefix(const char* bytes, qsizetype size) {
    // Looks back for the last lead byte and compares the length it announces with the bytes
    // present. For 61 E2 82, E2 is found at back = 2 but announces 3 bytes, so 1 is returned; with
    // AC added, back is 3 and the full size 4 is returned.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        return length > back ? size - back : size;
    }
    return size;
}
} // namespace

qint64 FileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not find the file '%1'.").arg(shown(path)));
    // Tested before isFile(), which is false for a folder too, so that a folder gets its own
    // message.
    if (info.isDir())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("'%1' is a folder, not a file.").arg(shown(path)));
    if (!info.isFile())
        throw AppError(ErrNo::FileIo, QStringLiteral("'%1' is not a file.").arg(shown(path)));
    return info.size();
}

LineReader::LineReader(const QString& path, qsizetype maxLineBytes)
    : file_(path), path_(path), maxLineBytes_(maxLineBytes) {
    // Called only for its exceptions; the length is not used.
    FileLength(path);
    if (!file_.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not open the file '%1': %2")
                                          .arg(shown(path), file_.errorString()));

    // One pass over the whole file decides the character set before the
    // first line is decoded.
    bool valid = true;
    QByteArray carry;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file_.read(chunk.data(), kChunk);
        if (got < 0)
            throwReadFailure();
        if (got == 0)
            break;
        if (!holdsNul_ && std::memchr(chunk.constData(), 0, size_t(got)))
            holdsNul_ = true;
        // Once the text has proved not to be UTF-8, the rest is read only to look for a NUL.
        if (!valid)
            continue;
        carry.append(chunk.constData(), got);
        const qsizetype cut = completeUtf8Prefix(carry.constData(), carry.size());
        // fromRawData() shares carry's bytes without a copy, so the check must finish before
        // carry.remove() changes them.
        valid = IsValidUtf8(QByteArray::fromRawData(carry.constData(), cut));
        carry.remove(0, cut);
    }
    // Bytes still in carry are a sequence cut off by the end of the file, which makes the file
    // Windows-1252. An empty file counts as UTF-8.
    utf8_ = valid && carry.isEmpty();
    if (!file_.seek(0))
        throwReadFailure();
    // fill() sets pos_ to 0, so the BOM can be skipped only after it.
    if (utf8_ && fill() && buffer_.startsWith(kBom))
        pos_ = 3;
}

// Overwrites the buffer, so it may be called only when every byte in it is used. At the end of the
// file it returns false and leaves the buffer empty.
bool LineReader::fill() {
    buffer_.resize(kChunk);
    const qint64 got = file_.read(buffer_.data(), kChunk);
    if (got < 0)
        throwReadFailure();
    buffer_.resize(got);
    pos_ = 0;
    return got > 0;
}

bool LineReader::atEnd() {
    return pos_ >= buffer_.size() && (!file_.isOpen() || !fill());
}

QString LineReader::readLine() {
    pending_.clear();
    for (;;) {
        if (pos_ >= buffer_.size() && (!file_.isOpen() || !fill()))
            break; // the last line has no line end
        const char* begin = buffer_.constData() + pos_;
        const char* end = buffer_.constData() + buffer_.size();
        const char* stop = begin;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        const qsizetype length = stop - begin;
        // The limit counts raw bytes without the line end, and is tested before the append, so
        // pending_ never outgrows it.
        if (pending_.size() + length > maxLineBytes_)
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("Line %1 of the file '%2' is longer than %3 bytes.")
                               .arg(lineNumber_ + 1)
                               .arg(shown(path_))
                               .arg(maxLineBytes_));
        pos_ += length;
        if (stop == end) {
            pending_.append(begin, length);
            continue;
        }
        ++pos_;
        QString line;
        if (pending_.isEmpty()) {
            // Decoding comes before the CR handling below, whose fill() may overwrite the bytes
            // begin points to.
            line = decode(begin, length); // the common case: no copy
        } else {
            pending_.append(begin, length);
            line = decode(pending_.constData(), pending_.size());
        }
        ++lineNumber_;
        // A CR LF split by the buffer's end is still one line end.
        if (*stop == '\r') {
            if (pos_ >= buffer_.size())
                fill();
            if (pos_ < buffer_.size() && buffer_[pos_] == '\n')
                ++pos_;
        }
        return line;
    }
    // Also reached when nothing was left to read: that call returns an empty text and still counts
    // a line, so callers ask atEnd() first.
    ++lineNumber_;
    return decode(pending_.constData(), pending_.size());
}

QString LineReader::decode(const char* bytes, qsizetype size) const {
    if (utf8_)
        return QString::fromUtf8(bytes, size);
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = cp1252::decode(static_cast<unsigned char>(bytes[i]));
    return text;
}

void LineReader::throwReadFailure() const {
    throw AppError(
        ErrNo::FileIo,
        QStringLiteral("Could not read the file '%1': %2").arg(shown(path_), file_.errorString()));
}

// With the buffer empty and the file closed, atEnd() returns true.
void LineReader::close() {
    file_.close();
    buffer_.clear();
    pending_.clear();
    pos_ = 0;
}
