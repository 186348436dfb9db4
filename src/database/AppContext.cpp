#include "database/AppContext.h"

#include "database/Import.h"
#include "database/Libraries.h"
#include "database/Schema.h"
#include "platform/core/AppError.h"
#include "platform/core/FileLock.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <optional>

namespace {
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The file a path leads to, links followed.
QString fileBehind(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}
constexpr int kLockPollMs = 50;
} // namespace

AppContext::AppContext(QString databasePath) : path_(std::move(databasePath)) {}

AppContext::~AppContext() {
    try {
        close();
    } catch (...) {
    }
}

std::unique_ptr<AppContext> AppContext::besides(AppContext& owner) {
    auto context = std::make_unique<AppContext>(owner.path_);
    context->owner_ = &owner;
    context->importFrameMs = owner.importFrameMs;
    context->importBatchItems = owner.importBatchItems;
    context->importBatchMs = owner.importBatchMs;
    return context;
}

FileLock* AppContext::madeLock() {
    return owner_ ? owner_->madeLock() : lock_.get();
}

FileLock& AppContext::lock() {
    if (owner_)
        return owner_->lock();
    // One lock for every name of the file: the link and its target.
    const QString lockPath = fileBehind(path_) + QStringLiteral(".lock");
    if (!lock_ || lock_->path() != lockPath) {
        lock_.reset();
        lock_ = std::make_unique<FileLock>(lockPath);
    }
    return *lock_;
}

bool AppContext::takeLock() {
    FileLock& lock = this->lock();
    if (lock.mode() == FileLock::Mode::Exclusive)
        return true;
    if (lock.lockExclusive())
        return true;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    while (!lock.lockShared()) {
        // No lock file can be made beside a read-only database: it is used
        // without one, and nothing may change it anyway.
        if (!lock.usable())
            break;
        // Another program compacts or repairs the file: as long as that takes.
        if (wait_) {
            told = true;
            if (!wait_(waited.elapsed())) {
                wait_(-1);
                throw AppError(ErrNo::FileIo,
                               QStringLiteral("The database '%1' is being compacted or repaired by "
                                              "another Tramsel program. Try again when it has "
                                              "finished.")
                                   .arg(native(path_)));
            }
        }
        QThread::msleep(kLockPollMs);
    }
    if (told)
        wait_(-1);
    return false;
}

void AppContext::open() {
    NoProgress quiet;
    open(quiet);
}

void AppContext::open(Progress& progress) {
    database_ = workspace_.OpenDatabase(path_);
    if (owner_) {
        // The owner opened the file already: its share of the lock, the
        // schema brought up to date, what ended imports left removed.
        try {
            verifySchema(database_);
        } catch (...) {
            database_.Close();
            throw;
        }
        return;
    }
    FileLock& lock = this->lock();
    const bool heldAlone = lock.mode() == FileLock::Mode::Exclusive;
    try {
        // Alone for a moment: then no compact or repair runs, and none can
        // start while this program holds its share, so what one left
        // behind belongs to a program that ended.
        const bool alone = takeLock();
        if (!heldAlone)
            lock.lockShared();
        // A compact or repair that ended while this program waited for its
        // share, or just before it took it, put a new file at the path: the
        // work goes on there.
        if (database_.isReplaced()) {
            database_.Close();
            database_ = workspace_.OpenDatabase(path_);
        }
        verifySchema(database_);
        if (!database_.isReadOnly()) {
            upgradeSchema(database_, progress);
            if (alone)
                removeMaintenanceCopies();
            removeLeftovers(progress);
        }
    } catch (...) {
        database_.Close();
        throw;
    }
}

std::vector<qint64> AppContext::abandonedImports() {
    FileLock& lock = this->lock();
    std::vector<qint64> ids;
    dao::Recordset rs =
        database_.OpenRecordset(QStringLiteral("SELECT LibID FROM UnfinishedImports"));
    for (; !rs.EOF_(); rs.MoveNext()) {
        const qint64 id = rs.Field(0).toLongLong();
        const bool ours = std::any_of(running_.begin(), running_.end(),
                                      [id](LibraryImport* i) { return i->libraryId() == id; });
        // Every import holds its library's numbered lock until it has
        // finished or removed it; the system lets it go when the program
        // ends, however it ends.
        if (!ours && !lock.numberHeldElsewhere(id))
            ids.push_back(id);
    }
    return ids;
}

void AppContext::removeLeftovers(Progress& progress) {
    // Without a lock file nothing can be told of the imports: they stay.
    if (!lock().usable() || abandonedImports().empty())
        return;
    try {
        // Another program's write goes first; the next start tries again.
        std::optional<sql::Transaction> transaction = sql::Transaction::tryBegin(workspace_);
        if (!transaction)
            return;
        {
            // Asked again in the transaction: no import can mark a library
            // meanwhile, so none that began since is taken for abandoned.
            const std::vector<qint64> stale = abandonedImports();
            // They are in no search: it takes a library only in the
            // transaction that removes its mark; the rows of postings a large
            // import wrote before go with its items.
            removeLibraryRows(database_, stale, QStringLiteral("Cleaning Up"), progress);
            for (qint64 id : stale)
                database_.Execute(QStringLiteral("DELETE FROM UnfinishedImports WHERE LibID = ?"),
                                  {id});
            transaction->commit();
        }

    } catch (const AppError& e) {
        // A damaged file is told; anything else (a full disk) leaves the
        // marks, which keep the libraries out of every list and search.
        if (e.number() == ErrNo::NotSoundDatabase)
            throw;
    }
}

void AppContext::removeMaintenanceCopies() {
    // Copies that a compact or repair killed midway left beside the file.
    const QFileInfo info(database_.Name());
    const QDir folder = info.absoluteDir();
    for (const char* kind : {".compact-", ".repair-"}) {
        const QString pattern = info.fileName() + QLatin1String(kind) + QLatin1Char('*');
        for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
    }
}

void AppContext::setWaitHandler(dao::WaitHandler handler) {
    wait_ = handler;
    workspace_.setWaitHandler(std::move(handler));
}

void AppContext::addCloseListener(const void* owner, std::function<void()> listener) {
    removeCloseListener(owner);
    closeListeners_.emplace_back(owner, std::move(listener));
}

void AppContext::removeCloseListener(const void* owner) {
    closeListeners_.erase(std::remove_if(closeListeners_.begin(), closeListeners_.end(),
                                         [owner](const auto& l) { return l.first == owner; }),
                          closeListeners_.end());
}

void AppContext::close() {
    for (const auto& listener : closeListeners_)
        listener.second();
    if (database_.isOpen())
        database_.Close();
    workspace_.Close();
}

void AppContext::releaseLock() {
    if (!owner_)
        lock_.reset();
}

AppContext::Exclusive::Exclusive(AppContext& context) : context_(context) {
    if (!context_.lock().lockExclusive() && context_.lock().usable())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database is open in another Tramsel program. Close "
                                      "it and try again."));
}

AppContext::Exclusive::~Exclusive() {
    context_.lock().lockShared();
}

QString AppContext::openDatabasePath() const {
    if (!database_.isOpen())
        throw AppError(ErrNo::ObjectClosed,
                       QStringLiteral("The database '%1' is not open: it could not be opened "
                                      "again after an earlier command. Repair it, or restart "
                                      "Tramsel.")
                           .arg(native(path_)));
    return database_.Name();
}

QStringList AppContext::databaseFiles() const {
    const QString file = fileBehind(path_);
    // SQLite keeps its own files beside the file that links lead to.
    return {file, file + QStringLiteral("-journal"), file + QStringLiteral("-wal"),
            file + QStringLiteral("-shm"), file + QStringLiteral(".lock")};
}
