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
#include <algorithm>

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
    dao::RemoveSideFiles(database);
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
                                              "%2\nRepair it with File > Repair Database, or "
                                              "restart Tramsel.")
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
        // SQLite names the side files after the file a link points to.
        requireNoSideFiles(QFileInfo(path).canonicalFilePath());
        ReplaceFileAtomically(copy.path(), path);
        copy.release();
    });
    progress.report(14, 14, status);
}

namespace {
// Items whose library row was lost go into one library of their own, so
// that no import inherits them and the user still finds them.
qint64 gatherOrphans(AppContext& context) {
    dao::Database& db = context.database();
    dao::Workspace& workspace = context.workspace();
    const QString orphans =
        QStringLiteral("FROM APIStatements WHERE LibID NOT IN (SELECT LibID FROM Libraries)");
    workspace.BeginTrans();
    try {
        dao::Recordset count = db.OpenRecordset(QStringLiteral("SELECT count(*) ") + orphans);
        const qint64 found = count.Field(0).toLongLong();
        count.Close();
        if (found > 0) {
            dao::Recordset highest = db.OpenRecordset(QStringLiteral(
                "SELECT max(LibID) FROM (SELECT LibID FROM Libraries UNION ALL SELECT LibID "
                "FROM APIStatements UNION ALL SELECT LibID FROM UnfinishedImports)"));
            const qint64 id = highest.Field(0).toLongLong() + 1;
            highest.Close();
            db.Execute(QStringLiteral("UPDATE APIStatements SET LibID = ? WHERE LibID NOT IN "
                                      "(SELECT LibID FROM Libraries)"),
                       {id});
            db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                       {id, QStringLiteral("Recovered")});
        }
        workspace.CommitTrans();
        return found;
    } catch (...) {
        workspace.Rollback();
        throw;
    }
}

qint64 rowsOf(AppContext& context, const char* table) {
    dao::Recordset rs = context.database().OpenRecordset(
        QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    return rs.Field(0).toLongLong();
}
} // namespace

QString RepairOutcome::summary() const {
    if (complete && recovered == 0)
        return {};
    QString text;
    if (!complete)
        text = QStringLiteral("Some of the database could not be read. ");
    text += QStringLiteral("The repair kept %1 libraries and %2 items.").arg(libraries).arg(items);
    if (recovered > 0)
        text += QStringLiteral(" %1 items whose library was lost are in the library "
                               "\"Recovered\".")
                    .arg(recovered);
    text += QStringLiteral(" The damaged file is kept as '%1'.").arg(native(damagedCopy));
    return text;
}

RepairOutcome repairDatabase(AppContext& context, Progress& progress) {
    const QString status = QStringLiteral("Repairing Database...");
    progress.report(3, 14, status);
    // A database that could not be opened again after a failure is what
    // a repair is for.
    const QString path = context.isOpen() ? context.openDatabasePath() : context.databasePath();
    RequireWritableFile(path);
    dao::DBEngine::RepairReport report;
    rebuildAlone(context, path, [&] {
        progress.report(7, 14, status);
        // The salvage's own progress runs between the steps 7 and 12.
        constexpr qint64 scale = 1000;
        report =
            dao::DBEngine::RepairDatabase(path, SchemaScript(), [&](qint64 done, qint64 total) {
                if (total > 0)
                    progress.report(7 * scale + 5 * scale * std::min(done, total) / total,
                                    14 * scale, status);
            });
        progress.report(12, 14, status);
    });
    RepairOutcome outcome;
    outcome.complete = report.complete;
    outcome.damagedCopy = report.damagedCopy;
    outcome.recovered = gatherOrphans(context);
    outcome.libraries = rowsOf(context, "Libraries");
    outcome.items = rowsOf(context, "APIStatements");
    progress.report(14, 14, status);
    return outcome;
}
