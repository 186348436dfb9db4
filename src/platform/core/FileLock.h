#pragma once

// An advisory lock on a file that many programs share and one can hold
// alone, and beside it any number of numbered locks that one holder each
// takes for a piece of work. The system releases every lock when the
// program ends, however it ends.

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

    // The numbered lock, held alone by this holder; apart from the shared
    // and exclusive lock above. False at once when another holder has it.
    bool lockNumber(qint64 number);
    void unlockNumber(qint64 number);
    // Whether another holder has the numbered lock now. This holder's own
    // numbered locks are not seen.
    bool numberHeldElsewhere(qint64 number);

    Mode mode() const { return mode_; }
    // False when the lock file could not be opened or made (a read-only
    // folder): then no lock is ever held.
    bool usable() const;
    const QString& path() const { return path_; }

private:
    bool openFile();
    bool set(Mode mode);

    QString path_;
    Mode mode_ = Mode::None;
#ifdef Q_OS_WIN
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};
