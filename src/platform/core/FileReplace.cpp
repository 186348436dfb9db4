#include "platform/core/FileReplace.h"

#include "platform/core/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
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

QString qtPath(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// As many links as Linux follows in one path.
constexpr int kMaxLinks = 40;

AppError linkLoop(const QString& path) {
    return AppError(ErrNo::FileIo,
                    QStringLiteral("Could not write the file '%1': its symbolic links go round "
                                   "in a loop.")
                        .arg(QDir::toNativeSeparators(path)));
}

// /proc/<this program>/fd/N is the open file N itself, which /dev/stdout and
// /dev/fd/N lead to: opened again it would start over at its beginning, and
// a pipe behind it has no name to replace.
std::optional<int> openDescriptor(const fs::path& path) {
#ifdef Q_OS_LINUX
    const QStringList parts = qtPath(path).split(u'/');
    bool isNumber = false;
    if (parts.size() == 5 && parts[0].isEmpty() && parts[1] == QLatin1String("proc") &&
        parts[2].toLongLong() == QCoreApplication::applicationPid() &&
        parts[3] == QLatin1String("fd")) {
        const int descriptor = parts[4].toInt(&isNumber);
        if (isNumber)
            return descriptor;
    }
#else
    Q_UNUSED(path);
#endif
    return std::nullopt;
}

bool sameName(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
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
    syncToDisk(beside.fileName());
    fs::rename(fsPath(beside.fileName()), fsPath(target), ec);
    if (ec)
        throw replaceFailed(target, reasonOf(ec));
    beside.setAutoRemove(false);
    // The replace is done either way: what is left at finished is only a
    // copy, and one that cannot be removed is no reason to fail.
    QFile::remove(finished);
}

} // namespace

void syncToDisk(const QString& path) {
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

bool isWritable(const QFileInfo& info) {
#ifdef Q_OS_WIN
    // A folder's write right is in its access list, which Qt does not read
    // by default: the folder takes a file or not (Program Files does not,
    // for most users).
    if (info.isDir()) {
        QTemporaryFile probe(
            QDir(info.absoluteFilePath()).filePath(QStringLiteral("write-XXXXXX")));
        return probe.open();
    }
    return info.isWritable();
#else
    constexpr auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isWritable() && (info.permissions() & writeBits);
#endif
}

WriteTarget resolveWriteTarget(const QString& path) {
    using Kind = WriteTarget::Kind;
    std::error_code ec;
    fs::path current = fs::absolute(fsPath(path), ec);
    if (ec)
        return {Kind::File, path};
    for (int links = 0;; ++links) {
        const fs::path folder = fs::canonical(current.parent_path(), ec);
        if (ec == std::errc::too_many_symbolic_link_levels)
            throw linkLoop(path);
        // A folder that is missing or cannot be read: the write says so.
        if (ec)
            return {Kind::File, qtPath(current)};
        current = folder / current.filename();
        if (const std::optional<int> descriptor = openDescriptor(current))
            return {Kind::Descriptor, qtPath(current), *descriptor};
        const fs::file_status status = fs::symlink_status(current, ec);
        if (fs::is_symlink(status)) {
            if (links == kMaxLinks)
                throw linkLoop(path);
            const fs::path target = fs::read_symlink(current, ec);
            if (ec)
                return {Kind::File, qtPath(current)};
            current = target.is_absolute() ? target : folder / target;
            continue;
        }
        const bool replaced =
            !fs::exists(status) || fs::is_regular_file(status) || fs::is_directory(status);
        return {replaced ? Kind::File : Kind::Special, qtPath(current)};
    }
}

bool writesOnto(const WriteTarget& target, const QString& path) {
    WriteTarget other;
    try {
        other = resolveWriteTarget(path);
    } catch (const AppError&) {
        return false; // a loop leads to no file
    }
    if (target.kind != WriteTarget::Kind::Descriptor && sameName(target.path, other.path))
        return true;
#ifdef Q_OS_UNIX
    struct stat written {};
    struct stat file {};
    const bool known = target.kind == WriteTarget::Kind::Descriptor
                           ? ::fstat(target.descriptor, &written) == 0
                           : ::stat(QFile::encodeName(target.path).constData(), &written) == 0;
    return known && ::stat(QFile::encodeName(other.path).constData(), &file) == 0 &&
           written.st_dev == file.st_dev && written.st_ino == file.st_ino;
#else
    std::error_code ec;
    return fs::equivalent(fsPath(target.path), fsPath(other.path), ec);
#endif
}

void replaceFileAtomically(const QString& finished, const QString& target) {
    const QString file = fileBehind(target);
    syncToDisk(finished);
    std::error_code ec;
    fs::rename(fsPath(finished), fsPath(file), ec);
    if (ec == std::errc::cross_device_link)
        replaceAcrossFileSystems(finished, file);
    else if (ec)
        throw replaceFailed(file, reasonOf(ec));
    syncToDisk(QFileInfo(file).absolutePath());
}
