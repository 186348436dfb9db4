#include "database/Libraries.h"

#include "database/AppContext.h"
#include "database/SearchIndex.h"
#include "platform/FileReplace.h"
#include "platform/Progress.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <limits>

namespace {
// Items removed per statement: large enough to cost little, small enough
// for the progress to move often.
constexpr qint64 kRemovalSlice = 20000;
// The scale of a report between two whole steps.
constexpr qint64 kFine = 10000;

qint64 itemsOf(dao::Database& db, qint64 id) {
    dao::Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                         dao::dbOpenSnapshot, dao::dbForwardOnly, {id});
    return rs.Field(0).toLongLong();
}

// Removes the library a slice at a time; a library of more than one slice
// is told after each slice how many of its items are gone.
void removeSliced(dao::Database& db, qint64 id, const std::function<void(qint64)>& removed) {
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (bool more = true; more;) {
        // The id that ends the next slice; none when the rest is smaller.
        dao::Recordset rs = db.OpenRecordset(
            QStringLiteral("SELECT id FROM APIStatements WHERE LibID = ? AND id > ? ORDER BY id "
                           "LIMIT 1 OFFSET ?"),
            dao::dbOpenSnapshot, dao::dbForwardOnly, {id, after, kRemovalSlice - 1});
        more = !rs.EOF_();
        const qint64 last = more ? rs.Field(0).toLongLong() : std::numeric_limits<qint64>::max();
        rs.Close();
        unindexItems(db, id, after, last);
        db.Execute(
            QStringLiteral("DELETE FROM APIStatements WHERE LibID = ? AND id > ? AND id <= ?"),
            {id, after, last});
        after = last;
        if (more)
            removed(done += kRemovalSlice);
    }
    db.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {id});
}
} // namespace

void removeLibraryRows(dao::Database& db, const std::vector<qint64>& ids, const QString& status,
                       Progress& progress) {
    qint64 total = 0;
    for (qint64 id : ids)
        total += itemsOf(db, id);
    qint64 done = 0;
    progress.report(done, total, status);
    for (qint64 id : ids) {
        const qint64 items = itemsOf(db, id);
        removeSliced(db, id, [&](qint64 gone) { progress.report(done + gone, total, status); });
        progress.report(done += items, total, status);
    }
}

void saveLibraries(AppContext& context, const std::vector<Library>& kept,
                   const std::vector<qint64>& removed, Progress& progress) {
    if (kept.empty() && removed.empty())
        return;
    RequireWritableFile(context.openDatabasePath());
    dao::Database& db = context.database();
    dao::Workspace& workspace = context.workspace();
    const QString status = QStringLiteral("Updating Libaries");
    const qint64 total = qint64(kept.size() + removed.size());
    workspace.BeginTrans();
    try {
        progress.report(1, 10, status);
        qint64 done = 0;
        for (const Library& library : kept) {
            db.Execute(QStringLiteral("Update Libraries SET Library = ? WHERE LibID = ?"),
                       {library.name, library.id});
            progress.report(++done, total, status);
        }
        double shown = done == 0 ? 0.1 : double(done) / double(total);
        for (qint64 id : removed) {
            // A large library moves the bar on between its slices: the first
            // towards the share its end would have, the others towards
            // their own position.
            const qint64 items = itemsOf(db, id);
            const double from = shown;
            const double to = double(std::max<qint64>(done == qint64(kept.size()) ? done + 1 : done,
                                                      1)) /
                              double(total);
            removeSliced(db, id, [&](qint64 gone) {
                const double share = from + (to - from) * double(gone) / double(items);
                progress.report(qint64(share * kFine), kFine, status);
            });
            // The first removal shows the last rename's position again.
            progress.report(done, total, status);
            shown = double(std::max<qint64>(done, 1)) / double(total);
            ++done;
        }
        workspace.CommitTrans();
    } catch (...) {
        try {
            workspace.Rollback();
        } catch (...) {
        }
        throw;
    }
}

QString libraryText(AppContext& context, qint64 libId) {
    QString text;
    dao::Recordset rs = context.database().OpenRecordset(
        QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ?"), dao::dbOpenSnapshot,
        dao::dbForwardOnly, {libId});
    for (; !rs.EOF_(); rs.MoveNext()) {
        // A block keeps the line breaks stored inside it.
        text += rs.Field(0).toString();
        text += QLatin1String("\r\n");
    }
    rs.Close();
    return text;
}

void exportLibrary(AppContext& context, qint64 libId, const QString& path) {
    WriteTextFileAtomically(path, libraryText(context, libId));
}

void RequireWritableFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is left to the step that needs it, which says so.
    if (!info.exists())
        return;
    if (!IsWritable(info))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, so it cannot be "
                                      "changed. Make it writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
    // The journal and the rebuilt files are written beside the database.
    if (!IsWritable(QFileInfo(info.absolutePath())))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, since its folder is "
                                      "read-only, so it cannot be changed. Make the folder "
                                      "writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
}
