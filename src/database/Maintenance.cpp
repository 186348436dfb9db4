#include "database/Maintenance.h"

#include "database/AppContext.h"
#include "database/Libraries.h"
#include "database/Schema.h"
#include "platform/FileReplace.h"
#include "platform/Progress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A free name beside the database for the compacted copy. The copy is
// removed again unless it has replaced the database.
class CompactTarget {
public:
    explicit CompactTarget(const QString& database) {
        QTemporaryFile probe(database + QStringLiteral(".compact-XXXXXX"));
        if (!probe.open())
            throw AppError(ErrNo::FileIo, QStringLiteral("Could not create a file beside '%1': %2")
                                              .arg(native(database), probe.errorString()));
        path_ = probe.fileName();
        // The engine writes the copy itself and refuses an existing file.
    }
    ~CompactTarget() {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    CompactTarget(const CompactTarget&) = delete;
    CompactTarget& operator=(const CompactTarget&) = delete;

    const QString& path() const { return path_; }
    void release() { path_.clear(); }

private:
    QString path_;
};

// With every connection closed, SQLite has folded its log back into the
// file and removed it. A log or journal still holding pages belongs to the
// old file and would be replayed onto the new one, so the old file stays.
void requireNoSideFiles(const QString& database) {
    for (const char* suffix : {"-wal", "-journal"}) {
        const QFileInfo side(database + QLatin1String(suffix));
        if (side.exists() && side.size() > 0)
            throw AppError(ErrNo::General,
                           QStringLiteral("The database file '%1' is still in use by another "
                                          "program, so it was not compacted.")
                               .arg(native(database)));
    }
    for (const char* suffix : {"-wal", "-journal", "-shm"}) {
        const QString side = database + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("Could not remove the file '%1'.").arg(native(side)));
    }
}

} // namespace

namespace {
// Runs a rebuild of the closed file while this program holds it alone. On
// a failure the database is opened again when it can be; the user is told
// plainly when it cannot.
template <typename Rebuild>
void rebuildAlone(AppContext& context, const QString& path, Rebuild rebuild) {
    const AppContext::Exclusive alone(context);
    context.close();
    try {
        rebuild();
    } catch (const AppError& failure) {
        try {
            context.open();
        } catch (const AppError& reopen) {
            throw AppError(failure.number(),
                           failure.description() +
                               QStringLiteral("\nThe database '%1' could not be opened again: "
                                              "%2\nRestart Tramsel to try once more.")
                                   .arg(native(path), reopen.description()));
        }
        throw;
    }
    context.open();
}
} // namespace

void compactDatabase(AppContext& context, Progress& progress) {
    const QString status = QStringLiteral("Compacting Database...");
    const QString path = context.openDatabasePath();
    RequireWritableFile(path);
    progress.report(3, 14, status);
    rebuildAlone(context, path, [&] {
        progress.report(6, 14, status);
        CompactTarget copy(path);
        dao::DBEngine::CompactDatabase(path, copy.path());
        progress.report(10, 14, status);
        // The old file is not deleted first: the rename replaces it.
        progress.report(12, 14, status);
        requireNoSideFiles(path);
        ReplaceFileAtomically(copy.path(), path);
        copy.release();
    });
    progress.report(14, 14, status);
}

void repairDatabase(AppContext& context, Progress& progress) {
    const QString status = QStringLiteral("Repairing Database...");
    progress.report(3, 14, status);
    // A database that could not be opened again after a failure is what
    // a repair is for.
    const QString path = context.isOpen() ? context.openDatabasePath() : context.databasePath();
    RequireWritableFile(path);
    rebuildAlone(context, path, [&] {
        progress.report(7, 14, status);
        dao::DBEngine::RepairDatabase(path, SchemaScript());
        progress.report(12, 14, status);
    });
    progress.report(14, 14, status);
}
