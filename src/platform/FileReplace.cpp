#include "platform/FileReplace.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

void SyncToDisk(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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
    SyncToDisk(finished);
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(finished.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (ec)
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not replace the file '%1': %2")
                                          .arg(QDir::toNativeSeparators(target),
                                               QString::fromLocal8Bit(ec.message().c_str())));
    SyncToDisk(QFileInfo(target).absolutePath());
}
