#include "platform/core/TextFile.h"

#include "platform/core/AppError.h"
#include "platform/core/FileReplace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <array>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// 0x80 to 0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QChar cp1252::decode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] != 0)
        return QChar(kHighControls[byte - 0x80]);
    return QLatin1Char(char(byte));
}

std::optional<unsigned char> cp1252::encode(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<unsigned char>(u);
    for (size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == u && u != 0)
            return static_cast<unsigned char>(0x80 + i);
    if (u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] == 0)
        return static_cast<unsigned char>(u); // an undefined byte read back
    return std::nullopt;
}

QByteArray encodeText(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const auto byte = cp1252::encode(c);
        if (!byte)
            return text.toUtf8();
        bytes.append(char(*byte));
    }
    return bytes;
}

bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++p;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are invalid.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

namespace {

[[noreturn]] void writeFailed(const QString& path, QString reason) {
    // Qt loses the system's reason on some paths; a write that fails past a
    // successful open is nearly always a full disk.
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        reason = QStringLiteral("the disk is full or the file is too large");
    throw AppError(ErrNo::FileIo, QStringLiteral("Could not write the file '%1': %2")
                                      .arg(QDir::toNativeSeparators(path), reason));
}

// A pipe or a device has no place to put a finished file: the bytes go
// straight into it, as a shell's redirection sends them.
void writeInto(const WriteTarget& target, const QString& path, const QByteArray& bytes) {
    QFile file(target.path);
    // Unbuffered, so that a failing write reports the system's own reason.
    const bool opened =
        target.kind == WriteTarget::Kind::Descriptor
            ? file.open(target.descriptor, QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::DontCloseHandle)
            : file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!opened)
        writeFailed(path, file.errorString());
    if (file.write(bytes) != bytes.size())
        writeFailed(path, file.errorString());
}

void replaceWhole(const QString& file, const QString& path, const QByteArray& bytes) {
    QSaveFile save(file);
    // Unbuffered, so that a failing write reports the system's own reason.
    if (!save.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        writeFailed(path, save.errorString());
    if (save.write(bytes) != bytes.size()) {
        const QString reason = save.errorString();
        save.cancelWriting();
        writeFailed(path, reason);
    }
    if (!save.commit())
        writeFailed(path, save.errorString());
}

} // namespace

void writeTextFileAtomically(const QString& path, const QString& text) {
    writeFileAtomically(path, encodeText(text));
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const WriteTarget target = resolveWriteTarget(path);
    if (target.kind == WriteTarget::Kind::File)
        replaceWhole(target.path, path, bytes);
    else
        writeInto(target, path, bytes);
}

bool openStreamWaiting(QFile& file, const std::function<bool(qint64 waitedMs)>& waiting) {
#ifndef _WIN32
    const QByteArray name = QFile::encodeName(file.fileName());
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        // Opened without waiting, so that the wait for a writer can be told
        // and stopped; a plain open would block until one comes.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            QElapsedTimer waited;
            waited.start();
            constexpr int kSliceMs = 100;
            for (;;) {
                pollfd ready{fd, POLLIN, 0};
                const int rc = ::poll(&ready, 1, kSliceMs);
                // Data, or a writer that came and went: the stream is read.
                if (rc > 0)
                    break;
                if (waiting && !waiting(waited.elapsed())) {
                    ::close(fd);
                    return false;
                }
            }
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        }
    }
#else
    Q_UNUSED(waiting);
#endif
    return file.open(QIODevice::ReadOnly);
}
