#include "platform/core/FileLock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// The shared or exclusive lock is on the first byte; numbered locks lie far
// beyond it, one byte each, so that any library ID has its own.
constexpr qint64 kNumberBase = qint64(1) << 33;

bool numberFits(qint64 number) {
    return number > -kNumberBase && number < (qint64(1) << 61);
}
} // namespace

FileLock::FileLock(QString path) : path_(std::move(path)) {}

FileLock::~FileLock() {
    unlock();
#ifdef Q_OS_WIN
    if (handle_)
        CloseHandle(handle_);
#else
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

bool FileLock::lockShared() {
    return mode_ == Mode::Shared || set(Mode::Shared);
}

bool FileLock::lockExclusive() {
    return mode_ == Mode::Exclusive || set(Mode::Exclusive);
}

void FileLock::unlock() {
    if (mode_ != Mode::None)
        set(Mode::None);
}

bool FileLock::usable() const {
#ifdef Q_OS_WIN
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

#ifdef Q_OS_WIN

namespace {
OVERLAPPED at(qint64 offset) {
    OVERLAPPED where = {};
    where.Offset = DWORD(quint64(offset) & 0xffffffffu);
    where.OffsetHigh = DWORD(quint64(offset) >> 32);
    return where;
}
} // namespace

bool FileLock::openFile() {
    if (handle_)
        return true;
    const auto open = [this](DWORD access, DWORD disposition) {
        return CreateFileW(reinterpret_cast<const wchar_t*>(path_.utf16()), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE h = open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    // A lock file another user made in a shared folder may be read-only
    // here: reading is enough for a lock.
    if (h == INVALID_HANDLE_VALUE)
        h = open(GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    return true;
}

bool FileLock::set(Mode mode) {
    if (!openFile())
        return false;
    OVERLAPPED whole = at(0);
    // Windows cannot convert a lock in place: the old one goes first.
    if (mode_ != Mode::None)
        UnlockFileEx(handle_, 0, 1, 0, &whole);
    const Mode before = mode_;
    mode_ = Mode::None;
    if (mode == Mode::None)
        return true;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle_, flags, 0, 1, 0, &whole)) {
        mode_ = mode;
        return true;
    }
    if (before != Mode::None && LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole))
        mode_ = Mode::Shared;
    return false;
}

bool FileLock::lockNumber(qint64 number) {
    if (!numberFits(number) || !openFile())
        return false;
    OVERLAPPED where = at(kNumberBase + number);
    return LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0,
                      &where) != 0;
}

void FileLock::unlockNumber(qint64 number) {
    if (!numberFits(number) || !handle_)
        return;
    OVERLAPPED where = at(kNumberBase + number);
    UnlockFileEx(handle_, 0, 1, 0, &where);
}

bool FileLock::numberHeldElsewhere(qint64 number) {
    // Without a way to ask, a lock taken and given back at once tells.
    if (!numberFits(number) || !openFile())
        return true;
    OVERLAPPED where = at(kNumberBase + number);
    if (!LockFileEx(handle_, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
        return true;
    UnlockFileEx(handle_, 0, 1, 0, &where);
    return false;
}

#else

namespace {
// Locks of the open file, not of the process, so that two holders in one
// program conflict as two programs do; converting keeps the old lock when
// the new one is refused.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

struct flock byteAt(short type, qint64 offset) {
    struct flock request = {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = off_t(offset);
    request.l_len = 1;
    return request;
}
} // namespace

bool FileLock::openFile() {
    if (fd_ >= 0)
        return true;
    const QByteArray name = QFile::encodeName(path_);
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0)
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool FileLock::set(Mode mode) {
    if (!openFile())
        return false;
    struct flock request = byteAt(short(mode == Mode::Exclusive ? F_WRLCK
                                        : mode == Mode::Shared ? F_RDLCK
                                                               : F_UNLCK),
                                  0);
    if (::fcntl(fd_, kSetLock, &request) != 0)
        return false;
    mode_ = mode;
    return true;
}

bool FileLock::lockNumber(qint64 number) {
    if (!numberFits(number) || !openFile())
        return false;
    struct flock request = byteAt(F_WRLCK, kNumberBase + number);
    return ::fcntl(fd_, kSetLock, &request) == 0;
}

void FileLock::unlockNumber(qint64 number) {
    if (!numberFits(number) || fd_ < 0)
        return;
    struct flock request = byteAt(F_UNLCK, kNumberBase + number);
    ::fcntl(fd_, kSetLock, &request);
}

bool FileLock::numberHeldElsewhere(qint64 number) {
    // A lock that cannot be asked about counts as held: its work goes on.
    if (!numberFits(number) || !openFile())
        return true;
    struct flock request = byteAt(F_WRLCK, kNumberBase + number);
    if (::fcntl(fd_, kGetLock, &request) != 0)
        return true;
    return request.l_type != F_UNLCK;
}

#endif
