#pragma once

// What the program holds while it runs: the database file's path, the
// window's connection to it, the lock, the flag that asks a running import to
// stop, and the imports under way. Made at start-up and handed to every window
// and command. Work on another thread takes a context of its own beside it
// (besides): its own connection, this one's lock and settings.

#include "database/SearchIndex.h"
#include "platform/core/Engine.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class FileLock;
class LibraryImport;
class Progress;

class AppContext {
public:
    explicit AppContext(QString databasePath = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // A context for work on another thread, on owner's database: a
    // connection of its own (SQLite's may not be shared across threads),
    // opened by open() without taking the lock again, which owner holds for
    // the program; owner's import settings. Owner outlives it.
    static std::unique_ptr<AppContext> besides(AppContext& owner);

    const QString& databasePath() const { return path_; }
    void setDatabasePath(const QString& path) { path_ = path; }

    // Opens the database at databasePath() and takes this program's share
    // of its lock; brings an older or just repaired file up to date (its
    // search index is built then, reported to progress); then removes what
    // imports that ended left unfinished (reported as well), unless another
    // program writes just then or the removal fails (a full disk): the next
    // start removes it then. Throws AppError:
    // ErrNo::FileNotFound for a missing file, ErrNo::NotSoundDatabase for a
    // damaged one or one that lacks a table.
    void open();
    void open(Progress& progress);
    // Closes the database; the workspace ends its transactions. The lock
    // stays until the context ends or the lock is released. The close
    // listeners are told first.
    void close();

    // Told before the connection closes (a compact or repair then replaces
    // the file): the connection of another thread to the file, a search's,
    // stops and closes there, so that nothing holds the file. One listener
    // per owner; until removed.
    void addCloseListener(const void* owner, std::function<void()> listener);
    void removeCloseListener(const void* owner);
    // Gives up this program's share of the lock (the program is ending).
    void releaseLock();

    // Holds the database alone for a compact or repair: refused with
    // "The database is open in another Tramsel program..." while another
    // program has it. The lock goes back to shared when the holder ends.
    class Exclusive {
    public:
        explicit Exclusive(AppContext& context);
        ~Exclusive();
        Exclusive(const Exclusive&) = delete;
        Exclusive& operator=(const Exclusive&) = delete;

    private:
        AppContext& context_;
    };

    // Told while a command waits for another program: for its write, or
    // for its compact or repair to end; returning false stops the wait and
    // the command fails. Without one, a command waits as long as it takes.
    void setWaitHandler(dao::WaitHandler handler);

    // True while an import of this program is under way.
    bool importRunning() const { return !running_.empty(); }
    bool isOpen() const { return database_.isOpen(); }

    dao::Database& database() { return database_; }
    dao::Workspace& workspace() { return workspace_; }

    // The open database's path. Fails with a plain message when the
    // connection is closed, so a command after a failed compact or repair
    // stops before it touches any file.
    QString openDatabasePath() const;
    // The database file and those beside it that belong to it while it is
    // in use: SQLite's journal, WAL and shared memory, and the lock file.
    QStringList databaseFiles() const;

    // Set by F6 on the window's thread, read by the work on the worker's;
    // cleared when work starts.
    std::atomic<bool> cancelImport{false};
    // An import reports once per this many milliseconds: once per frame.
    int importFrameMs = 16;
    // An import commits after this many items or milliseconds, whichever
    // comes first; its library stays marked unfinished until its end.
    int importBatchItems = 100000;
    int importBatchMs = 2000;
    // The postings an import gathers in memory before it writes them.
    size_t importPostingsBytes = kPostingsInMemory;

private:
    friend class LibraryImport;
    FileLock& lock();
    // The lock if it was made; null otherwise.
    FileLock* madeLock();
    // Takes this program's share of the lock, waiting while another
    // program compacts or repairs. Returns whether this program is alone:
    // it then holds the lock alone until the caller takes its share.
    bool takeLock();
    void removeLeftovers(Progress& progress);
    // Imports whose numbered lock no program holds: they can never finish.
    std::vector<qint64> abandonedImports();
    void removeMaintenanceCopies();

    QString path_;
    // The context whose lock this one shares; null for the program's own.
    AppContext* owner_ = nullptr;
    std::unique_ptr<FileLock> lock_;
    dao::Workspace workspace_;
    dao::Database database_;
    std::vector<LibraryImport*> running_;
    dao::WaitHandler wait_;
    std::vector<std::pair<const void*, std::function<void()>>> closeListeners_;
};
