/*
 * Turns a text file into lines in two passes. The constructor streams the whole file once to
 * settle the encoding and look for NUL characters, then seeks back to the start of the text. After
 * that atEnd() and readLine() work through buffer_, which fill() renews chunk by chunk; UTF-16
 * becomes UTF-8 there, so line ends can be searched as bytes. Both passes read through readRaw(),
 * which counts offset_ and, at the end, compares the file with the state noted at opening. atEnd()
 * has to be asked before readLine(), which returns an empty line when none is left.
 */
#include "platform/core/LineReader.h"

#include "platform/core/AppError.h"
#include "platform/core/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {
constexpr qsizetype kChunk = qsizetype{64} * 1024;
const char kBom[] = "\xEF\xBB\xBF";

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The length of the part of bytes that does not end inside a UTF-8
// sequence; the rest (at most three bytes) waits for the next chunk.
qsizetype completeUtf8Prefix(const char* bytes, qsizetype size) {
    // Looks back for the last lead byte and compares the length it announces with the bytes
    // present. In "a", E2, 82 the lead E2 is 2 from the end but announces 3, so the result is 1
    // and E2 82 wait; once AC follows, 3 are present and the whole size is returned.
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        return length > back ? size - back : size;
    }
    return size;
}

#ifdef _WIN32
// The volume's serial number and the file's index stand for device and inode.
LineReader::FileState stateOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return {};
    LineReader::FileState state;
    state.known = true;
    state.size = static_cast<qint64>((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const quint64 written =
        (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    state.modified = static_cast<qint64>(written * 100); // 100 ns steps
    state.device = info.dwVolumeSerialNumber;
    state.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return state;
}

LineReader::FileState stateOf(int handle) {
    return stateOf(reinterpret_cast<HANDLE>(_get_osfhandle(handle)));
}

LineReader::FileState stateAt(const QString& path) {
    // Asks for no access rights and shares everything, so the query works beside other programs'
    // use of the file. FILE_FLAG_BACKUP_SEMANTICS lets the call open a folder too, should one have
    // taken the name.
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const LineReader::FileState state = stateOf(handle);
    CloseHandle(handle);
    return state;
}
#else
LineReader::FileState stateOf(const struct stat& st) {
    LineReader::FileState state;
    state.known = true;
    state.size = static_cast<qint64>(st.st_size);
    // Whole seconds become nanoseconds; the branches below add the fraction, without which a
    // same-size write within the same second would go unnoticed.
    state.modified = static_cast<qint64>(st.st_mtime) * 1000000000;
#if defined(__APPLE__)
    state.modified += st.st_mtimespec.tv_nsec;
#elif defined(__unix__)
    state.modified += st.st_mtim.tv_nsec;
#endif
    state.device = static_cast<quint64>(st.st_dev);
    state.inode = static_cast<quint64>(st.st_ino);
    return state;
}

LineReader::FileState stateOf(int handle) {
    struct stat st {};
    if (fstat(handle, &st) != 0)
        return {};
    return stateOf(st);
}

LineReader::FileState stateAt(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stateOf(st);
}
#endif
} // namespace

// UTF-16 to UTF-8, a buffer at a time: a code unit or a surrogate pair may
// run over a buffer's border.
class LineReader::Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    // Appends the UTF-8 of bytes to out, when given.
    void feed(const char* bytes, qsizetype size, QByteArray* out) {
        // Pairs up bytes across calls: the first of a pair waits in odd_, so a chunk of odd length
        // loses nothing. The bytes 41 00 give 0x0041 in little endian, 00 41 the same in big
        // endian.
        for (qsizetype i = 0; i < size; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (!haveOdd_) {
                odd_ = byte;
                haveOdd_ = true;
                continue;
            }
            haveOdd_ = false;
            const char16_t unit =
                bigEndian_ ? char16_t(odd_ << 8 | byte) : char16_t(byte << 8 | odd_);
            take(unit, out);
        }
    }
    // Whatever was fed is whole, valid UTF-16.
    bool valid() const { return valid_ && !haveOdd_ && high_ == 0; }
    bool sawNul() const { return sawNul_; }

private:
    void take(char16_t unit, QByteArray* out) {
        // A high surrogate is waiting. Followed by a low one it becomes one character, D83D DE00
        // giving U+1F600; followed by anything else it is dropped, the text is marked invalid and
        // unit is then judged by itself.
        if (high_ != 0) {
            if (QChar::isLowSurrogate(unit)) {
                put(QChar::surrogateToUcs4(high_, unit), out);
                high_ = 0;
                return;
            }
            valid_ = false;
            high_ = 0;
        }
        if (QChar::isHighSurrogate(unit)) {
            high_ = unit;
            return;
        }
        if (QChar::isLowSurrogate(unit)) {
            valid_ = false;
            return;
        }
        if (unit == 0)
            sawNul_ = true;
        put(unit, out);
    }
    static void put(char32_t c, QByteArray* out) {
        if (!out)
            return;
        if (c < 0x80) {
            out->append(char(c));
        } else if (c < 0x800) {
            out->append(char(0xC0 | (c >> 6)));
            out->append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->append(char(0xE0 | (c >> 12)));
            out->append(char(0x80 | ((c >> 6) & 0x3F)));
            out->append(char(0x80 | (c & 0x3F)));
        } else {
            out->append(char(0xF0 | (c >> 18)));
            out->append(char(0x80 | ((c >> 12) & 0x3F)));
            out->append(char(0x80 | ((c >> 6) & 0x3F)));
            out->append(char(0x80 | (c & 0x3F)));
        }
    }

    bool bigEndian_;
    bool haveOdd_ = false;
    unsigned char odd_ = 0;
    char16_t high_ = 0;
    bool valid_ = true;
    bool sawNul_ = false;
};

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not find the file '%1'.").arg(shown(path)));
    if (info.isDir())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("'%1' is a folder, not a file.").arg(shown(path)));
    if (!info.isFile())
        throw AppError(ErrNo::FileIo, QStringLiteral("'%1' is not a file.").arg(shown(path)));
    return info.size();
}

LineReader::LineReader(const QString& path, qsizetype maxLineBytes)
    : LineReader(path, maxLineBytes, FirstPass{}) {}

LineReader::~LineReader() = default;

LineReader::LineReader(const QString& path, qsizetype maxLineBytes, const FirstPass& pass)
    : file_(path), path_(path), maxLineBytes_(maxLineBytes) {
    fileLength(path);
    if (!file_.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not open the file '%1': %2")
                                          .arg(shown(path), file_.errorString()));
    // Taken from the open handle, not the path, so it describes the file being read even if the
    // name passes to another file meanwhile.
    opened_ = stateOf(file_.handle());

    // One pass over the whole file decides the character set before the
    // first line is decoded.
    bool valid = true;
    QByteArray carry;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (bool first = true;; first = false) {
        const qint64 got = readRaw(chunk.data(), kChunk);
        if (got == 0)
            break;
        const char* bytes = chunk.constData();
        qint64 size = got;
        // chunk is kChunk long whatever was read, and its bytes beyond got are undefined, so got
        // is checked before the two-byte mark is looked for.
        if (first && got >= 2 && (chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF"))) {
            encoding_ = chunk[0] == '\xFE' ? Encoding::Utf16BE : Encoding::Utf16LE;
            utf16_ = std::make_unique<Utf16Decoder>(encoding_ == Encoding::Utf16BE);
            bytes += 2; // the mark is no text
            size -= 2;
        }
        if (utf16_) {
            utf16_->feed(bytes, size, nullptr);
            holdsNul_ = utf16_->sawNul();
        } else {
            // The byte search is kept from UTF-16, where plain ASCII text is half zero bytes.
            if (!holdsNul_ && std::memchr(bytes, 0, size_t(size)))
                holdsNul_ = true;
            if (valid) {
                carry.append(bytes, size);
                const qsizetype cut = completeUtf8Prefix(carry.constData(), carry.size());
                valid = isValidUtf8(QByteArray::fromRawData(carry.constData(), cut));
                carry.remove(0, cut);
            }
        }
        // A stopped pass skips the check at the end of the file. With the file closed and the
        // buffer empty, atEnd() then answers true at once.
        if ((pass.stopAtNul && holdsNul_) || (pass.going && !pass.going(offset_, opened_.size))) {
            passed_ = false;
            close();
            return;
        }
    }
    if (utf16_) {
        if (!utf16_->valid())
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("The file '%1' begins with a UTF-16 byte-order mark "
                                          "but is not valid UTF-16 text.")
                               .arg(shown(path)));
        // A fresh decoder for the lines.
        utf16_ = std::make_unique<Utf16Decoder>(encoding_ == Encoding::Utf16BE);
    } else if (valid && carry.isEmpty()) {
        // Empty and pure ASCII files land here too. A leftover in carry means the file ended
        // inside a sequence, and encoding_ keeps its initial Windows-1252.
        encoding_ = Encoding::Utf8;
    }
    // The count starts again for the second pass. The seek skips the two mark bytes, but they
    // belong to the file's size, which offset_ has to equal at the end.
    offset_ = isUtf16() ? 2 : 0;
    if (!file_.seek(offset_))
        throwReadFailure();
    if (isUtf8() && fill() && buffer_.startsWith(kBom))
        pos_ = 3;
}

qint64 LineReader::readRaw(char* bytes, qint64 size) {
    const qint64 got = file_.read(bytes, size);
    if (got < 0)
        throwReadFailure();
    offset_ += got;
    if (got == 0)
        requireUnchanged();
    return got;
}

void LineReader::requireUnchanged() const {
    if (!opened_.known)
        return;
    // Both are needed: after a replacement by rename the handle still shows the old file, and only
    // the path leads to the new one.
    const FileState now = stateOf(file_.handle());
    const FileState there = stateAt(path_);
    QString how;
    // Identity is tested first, since size and time mean little for another file. With 100 bytes
    // at opening and 120 read the text names 100 and 120; with 100 read but 90 there now, 100 and
    // 90.
    if (!there.known || there.device != opened_.device || there.inode != opened_.inode)
        how = QStringLiteral("another file now has its name");
    else if (offset_ != opened_.size || now.size != opened_.size)
        how = QStringLiteral("it held %1 bytes when it was opened and %2 at its end")
                  .arg(opened_.size)
                  .arg(offset_ != opened_.size ? offset_ : now.size);
    else if (now.modified != opened_.modified)
        how = QStringLiteral("it was written to");
    else
        return;
    throw AppError(ErrNo::FileIo,
                   QStringLiteral("The file '%1' changed while it was being read: %2.")
                       .arg(shown(path_), how));
}

// Replaces the whole buffer, so it may be called only once pos_ has reached the end, and pointers
// into the old contents are void afterwards. When it returns false the buffer is empty.
bool LineReader::fill() {
    pos_ = 0;
    if (!utf16_) {
        buffer_.resize(kChunk);
        const qint64 got = readRaw(buffer_.data(), kChunk);
        buffer_.resize(got);
        return got > 0;
    }
    // A buffer of UTF-8 made from the next bytes that hold a whole character.
    buffer_.clear();
    raw_.resize(kChunk);
    // A read that delivers a single byte or half a surrogate pair yields no text yet, and an empty
    // buffer would look like the end. A chunk of 32768 units can grow to 96 KiB, at three bytes
    // each.
    while (buffer_.isEmpty()) {
        const qint64 got = readRaw(raw_.data(), kChunk);
        if (got == 0)
            return false;
        utf16_->feed(raw_.constData(), got, &buffer_);
    }
    return true;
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
        // CR and LF bytes do not occur inside a multi-byte UTF-8 sequence, so the bytes can be
        // searched before they are decoded.
        const char* stop = begin;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        const qsizetype length = stop - begin;
        // Tested before anything is appended, so pending_ stays within the limit. With a limit of
        // 10 and 6 bytes pending, 4 more pass and 5 throw.
        if (pending_.size() + length > maxLineBytes_)
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("Line %1 of the file '%2' is longer than %3 bytes.")
                               .arg(lineNumber_ + 1)
                               .arg(shown(path_))
                               .arg(maxLineBytes_));
        pos_ += length;
        // No line end in this buffer: the piece is saved because the next fill() overwrites it.
        if (stop == end) {
            pending_.append(begin, length);
            continue;
        }
        ++pos_;
        QString line;
        if (pending_.isEmpty()) {
            line = decode(begin, length); // the common case: no copy
        } else {
            pending_.append(begin, length);
            line = decode(pending_.constData(), pending_.size());
        }
        ++lineNumber_;
        // A CR LF split by the buffer's end is still one line end.
        if (*stop == '\r') {
            // The line is decoded by now and *stop has been read, as fill() replaces what they
            // point into. At the end of the file the buffer is left empty and the test for LF
            // fails.
            if (pos_ >= buffer_.size())
                fill();
            if (pos_ < buffer_.size() && buffer_[pos_] == '\n')
                ++pos_;
        }
        return line;
    }
    ++lineNumber_;
    return decode(pending_.constData(), pending_.size());
}

QString LineReader::decode(const char* bytes, qsizetype size) const {
    // A UTF-16 file's lines are UTF-8 by now.
    if (encoding_ != Encoding::Windows1252)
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

// Leaves a reader for which atEnd() is true; the encoding, the NUL finding and the line number can
// still be asked.
void LineReader::close() {
    file_.close();
    buffer_.clear();
    pending_.clear();
    pos_ = 0;
}
