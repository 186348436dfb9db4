#include "platform/FileLock.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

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

bool FileLock::set(Mode mode) {
    if (!handle_) {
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
    }
    OVERLAPPED whole = {};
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

bool ProcessIsRunning(qint64 processId) {
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(processId));
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

#else

bool FileLock::set(Mode mode) {
    if (fd_ < 0) {
        const QByteArray name = QFile::encodeName(path_);
        fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0)
            fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
    }
    struct flock request = {};
    request.l_type = mode == Mode::Exclusive ? F_WRLCK : mode == Mode::Shared ? F_RDLCK : F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = 0;
    request.l_len = 0;
    // Locks of the open file, not of the process, so that two holders in one
    // program conflict as two programs do; converting keeps the old lock
    // when the new one is refused.
#ifdef F_OFD_SETLK
    const int command = F_OFD_SETLK;
#else
    const int command = F_SETLK;
#endif
    if (::fcntl(fd_, command, &request) != 0)
        return false;
    mode_ = mode;
    return true;
}

bool ProcessIsRunning(qint64 processId) {
    if (processId <= 0)
        return false;
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
}

#endif
