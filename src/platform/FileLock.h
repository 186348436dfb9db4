#pragma once

// An advisory lock on a file that many programs share and one can hold
// alone. The system releases it when the program ends, however it ends.

#include <QString>

class FileLock {
public:
    // The lock file is created when missing; nothing is locked yet.
    explicit FileLock(QString path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    enum class Mode { None, Shared, Exclusive };

    // Each returns at once: false when another holder's lock conflicts (or
    // the lock file cannot be made); the lock held before then stays.
    bool lockShared();
    bool lockExclusive();
    void unlock();

    Mode mode() const { return mode_; }
    // False when the lock file could not be opened or made (a read-only
    // folder): then no lock is ever held.
    bool usable() const;
    const QString& path() const { return path_; }

private:
    bool set(Mode mode);

    QString path_;
    Mode mode_ = Mode::None;
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Whether a process with this ID runs on this machine.
bool ProcessIsRunning(qint64 processId);
