#include "platform/FileReplace.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

AppError replaceFailed(const QString& target, const QString& reason) {
    return AppError(ErrNo::FileIo, QStringLiteral("Could not replace the file '%1': %2")
                                       .arg(QDir::toNativeSeparators(target), reason));
}

QString reasonOf(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message().c_str());
}

// The file that target names: a symbolic link is followed to its end.
QString fileBehind(const QString& target) {
    const QFileInfo info(target);
    if (!info.isSymLink())
        return target;
    const QString resolved = info.canonicalFilePath();
    // A dangling link names the file it is to point to.
    return resolved.isEmpty() ? info.symLinkTarget() : resolved;
}

// Moves finished onto a folder of another file system: copied beside the
// target first, so that the last step is a rename within one file system.
void replaceAcrossFileSystems(const QString& finished, const QString& target) {
    const QFileInfo info(target);
    QTemporaryFile beside(
        info.absoluteDir().filePath(info.fileName() + QStringLiteral(".replace-XXXXXX")));
    if (!beside.open())
        throw replaceFailed(target, beside.errorString());
    beside.close();
    std::error_code ec;
    fs::copy_file(fsPath(finished), fsPath(beside.fileName()), fs::copy_options::overwrite_existing,
                  ec);
    if (ec)
        throw replaceFailed(target, reasonOf(ec));
    SyncToDisk(beside.fileName());
    fs::rename(fsPath(beside.fileName()), fsPath(target), ec);
    if (ec)
        throw replaceFailed(target, reasonOf(ec));
    beside.setAutoRemove(false);
    // The replace is done either way: what is left at finished is only a
    // copy, and one that cannot be removed is no reason to fail.
    QFile::remove(finished);
}

} // namespace

void SyncToDisk(const QString& path) {
#ifdef Q_OS_UNIX
    auto failed = [&path](int error) {
        return AppError(ErrNo::FileIo, QStringLiteral("Could not write '%1' to the disk: %2")
                                           .arg(QDir::toNativeSeparators(path),
                                                QString::fromLocal8Bit(std::strerror(error))));
    };
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw failed(errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; its entries are then written
    // as the file system sees fit, and there is nothing more to ask of it.
    if (rc != 0 && !(error == EINVAL && QFileInfo(path).isDir()))
        throw failed(error);
#else
    Q_UNUSED(path);
#endif
}

bool IsWritable(const QFileInfo& info) {
    constexpr auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isWritable() && (info.permissions() & writeBits);
}

void ReplaceFileAtomically(const QString& finished, const QString& target) {
    const QString file = fileBehind(target);
    SyncToDisk(finished);
    std::error_code ec;
    fs::rename(fsPath(finished), fsPath(file), ec);
    if (ec == std::errc::cross_device_link)
        replaceAcrossFileSystems(finished, file);
    else if (ec)
        throw replaceFailed(file, reasonOf(ec));
    SyncToDisk(QFileInfo(file).absolutePath());
}
