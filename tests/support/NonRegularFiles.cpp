/*
 * Tells what kind of file a path is and offers tests a pipe to write into and a device that
 * discards writes. Elsewhere than on Windows it works through POSIX calls; on Windows the reader
 * never opens and no device is offered. A test therefore checks isOpen(), or for an empty path,
 * before it goes on.
 */
#include "support/NonRegularFiles.h"

#ifndef _WIN32

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

FileKind kindOf(const QString& path) {
    struct stat st {};
    // lstat() looks at the link itself, so a dangling link is a Link and not Missing. Any failure
    // counts as Missing, a folder that may not be searched included.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    if (S_ISLNK(st.st_mode))
        return FileKind::Link;
    if (S_ISFIFO(st.st_mode))
        return FileKind::Fifo;
    if (S_ISCHR(st.st_mode))
        return FileKind::CharacterDevice;
    return FileKind::Other;
}

FifoReader::FifoReader(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // mkfifo() fails when the name is taken; fd_ then stays -1. Without O_NONBLOCK the open would
    // wait here until a writer came.
    if (::mkfifo(name.constData(), 0600) == 0)
        fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

FifoReader::~FifoReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

QByteArray FifoReader::readAvailable() {
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        // Each pass takes at most 4096 bytes: 5000 waiting bytes come as 4096 and 904, and the
        // next read ends the loop. With fd_ at -1 the first read fails and the result is empty.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return bytes; // nothing more for now (EAGAIN) or no writer left (0)
    }
}

QString discardingDevice(const QString& folder, QString& whyNot) {
    QString node = QDir(folder).filePath(QStringLiteral("null"));
    const QByteArray name = QFile::encodeName(node);
    // Fails without the needed privilege or when folder already holds a "null"; /dev/null is then
    // considered instead.
    if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        // A container may let the node be made but not opened.
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return node;
        }
        ::unlink(name.constData());
    }
    // Replacing a file takes write access to its folder, so /dev is tested and not /dev/null.
    if (::access("/dev", W_OK) != 0)
        return QStringLiteral("/dev/null");
    whyNot = QStringLiteral("no null device may be made here, and /dev/null itself could be "
                            "replaced by this user");
    return {};
}

#else

// Windows has no pipes or devices among the files of a folder: only the
// kinds a folder can hold, and no reader or device to offer.
#include <QFileInfo>

FileKind kindOf(const QString& path) {
    const QFileInfo info(path);
    // Asked before exists(), which follows the link and would report a dangling one as missing.
    if (info.isSymLink())
        return FileKind::Link;
    if (!info.exists())
        return FileKind::Missing;
    if (info.isDir())
        return FileKind::Folder;
    return info.isFile() ? FileKind::Regular : FileKind::Other;
}

FifoReader::FifoReader(const QString&) {}

FifoReader::~FifoReader() = default;

QByteArray FifoReader::readAvailable() {
    return {};
}

QString discardingDevice(const QString&, QString& whyNot) {
    whyNot = QStringLiteral("Windows has no device files in a folder");
    return {};
}

#endif
