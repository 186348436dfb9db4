#include "database/AppContext.h"

#include "database/Import.h"
#include "database/Schema.h"
#include "platform/AppError.h"
#include "platform/FileLock.h"
#include "platform/Progress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The file a path leads to, links followed.
QString fileBehind(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Long enough for another program's compact of a large database.
constexpr int kLockWaitMs = 15000;
constexpr int kLockPollMs = 50;
} // namespace

AppContext::AppContext(QString databasePath) : path_(std::move(databasePath)) {}

AppContext::~AppContext() {
    try {
        close();
    } catch (...) {
    }
}

FileLock& AppContext::lock() {
    // One lock for every name of the file: the link and its target.
    const QString lockPath = fileBehind(path_) + QStringLiteral(".lock");
    if (!lock_ || lock_->path() != lockPath) {
        lock_.reset();
        lock_ = std::make_unique<FileLock>(lockPath);
    }
    return *lock_;
}

bool AppContext::takeSharedLock() {
    FileLock& shared = lock();
    if (shared.mode() == FileLock::Mode::Exclusive)
        return true;
    if (shared.lockExclusive()) {
        shared.lockShared();
        return true;
    }
    for (int waited = 0; !shared.lockShared(); waited += kLockPollMs) {
        // No lock file can be made beside a read-only database: it is used
        // without one, and nothing may change it anyway.
        if (!shared.usable())
            return false;
        if (waited >= kLockWaitMs)
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("The database '%1' is being compacted or repaired by "
                                          "another Tramsel window. Try again when it has "
                                          "finished.")
                               .arg(native(path_)));
        QThread::msleep(kLockPollMs);
    }
    return false;
}

void AppContext::open() {
    NoProgress quiet;
    open(quiet);
}

void AppContext::open(Progress& progress) {
    database_ = workspace_.OpenDatabase(path_);
    try {
        const bool alone = takeSharedLock();
        VerifySchema(database_);
        if (!database_.isReadOnly()) {
            UpgradeSchema(database_, progress);
            removeLeftovers(alone);
        }
    } catch (...) {
        database_.Close();
        throw;
    }
}

void AppContext::removeLeftovers(bool alone) {
    // Imports whose program has ended: their library never became complete.
    std::vector<qint64> stale;
    dao::Recordset rs =
        database_.OpenRecordset(QStringLiteral("SELECT LibID, ProcessID FROM UnfinishedImports"));
    for (; !rs.EOF_(); rs.MoveNext()) {
        const qint64 pid = rs.Field(1).toLongLong();
        if (alone || !ProcessIsRunning(pid))
            stale.push_back(rs.Field(0).toLongLong());
    }
    rs.Close();
    // Their items never reached the search index: it takes a library only
    // in the transaction that removes its mark.
    for (qint64 id : stale) {
        workspace_.BeginTrans();
        try {
            database_.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"), {id});
            database_.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {id});
            database_.Execute(QStringLiteral("DELETE FROM UnfinishedImports WHERE LibID = ?"),
                              {id});
            workspace_.CommitTrans();
        } catch (...) {
            workspace_.Rollback();
            throw;
        }
    }
    if (!alone)
        return;
    // Copies that a compact or repair killed midway left beside the file.
    const QFileInfo info(database_.Name());
    const QDir folder = info.absoluteDir();
    for (const char* kind : {".compact-", ".repair-"}) {
        const QString pattern = info.fileName() + QLatin1String(kind) + QLatin1Char('*');
        for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden))
            QFile::remove(folder.filePath(name));
    }
}

void AppContext::close() {
    if (database_.isOpen())
        database_.Close();
    workspace_.Close();
}

void AppContext::releaseLock() {
    lock_.reset();
}

AppContext::Exclusive::Exclusive(AppContext& context) : context_(context) {
    if (!context_.lock().lockExclusive() && context_.lock().usable())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database is open in another Tramsel window. Close it "
                                      "and try again."));
}

AppContext::Exclusive::~Exclusive() {
    context_.lock().lockShared();
}

QString AppContext::openDatabasePath() const {
    if (!database_.isOpen())
        throw AppError(ErrNo::ObjectClosed,
                       QStringLiteral("The database '%1' is not open: it could not be opened "
                                      "again after an earlier command. Repair it with File > "
                                      "Repair Database, or restart Tramsel.")
                           .arg(native(path_)));
    return database_.Name();
}

void AppContext::abortRunningImports() {
    // Newest first: an import started from another's yield ends first.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it)
        (*it)->abort();
}

QStringList AppContext::databaseFiles() const {
    const QString file = fileBehind(path_);
    // SQLite keeps its own files beside the file that links lead to.
    return {file, file + QStringLiteral("-journal"), file + QStringLiteral("-wal"),
            file + QStringLiteral("-shm"), file + QStringLiteral(".lock")};
}
