#include "database/Libraries.h"

#include "database/AppContext.h"
#include "database/ExportFile.h"
#include "database/SearchIndex.h"
#include "platform/core/FileReplace.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <limits>
#include <map>

namespace {
// Items removed per statement: large enough to cost little, small enough
// for the progress to move often.
constexpr qint64 kRemovalSlice = 100000;
// The scale of a report between two whole steps.
constexpr qint64 kFine = 10000;

qint64 itemsOf(dao::Database& db, qint64 id) {
    return sql::integerOf(db, QStringLiteral("SELECT count(*) FROM APIStatements WHERE LibID = ?"),
                          {id});
}

// Removes the library a slice at a time; a library of more than one slice
// is told after each slice how many of its items are gone.
void removeSliced(dao::Database& db, qint64 id, const std::function<void(qint64)>& removed) {
    // The library's rows of the index go at once, in the caller's
    // transaction with the items.
    unindexLibrary(db, id);
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    // The id that ends the next slice; none when the rest is smaller.
    sql::Statement sliceEnd(db, QStringLiteral("SELECT id FROM APIStatements WHERE LibID = ? AND "
                                               "id > ? ORDER BY id LIMIT 1 OFFSET ?"));
    sliceEnd.bind(1, id).bind(3, kRemovalSlice - 1);
    for (bool more = true; more;) {
        more = sliceEnd.bind(2, after).step();
        const qint64 last = more ? sliceEnd.integer(0) : std::numeric_limits<qint64>::max();
        // The read ends before the slice goes.
        sliceEnd.reset();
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
    // Libraries without items have nothing to count.
    const auto report = [&](qint64 done) {
        if (total > 0)
            progress.report(done, total, status);
    };
    qint64 done = 0;
    report(done);
    for (qint64 id : ids) {
        const qint64 items = itemsOf(db, id);
        removeSliced(db, id, [&](qint64 gone) { report(done + gone); });
        report(done += items);
    }
}

namespace {
// A row of Libraries as the name rules see it.
struct StoredName {
    qint64 id = 0;
    QString name;
    bool unfinished = false;
    QString key; // folded, for comparing
};

QString nameKey(const QString& name) {
    return trimLibraryName(name).toCaseFolded();
}

// Every library, those still being imported too: a name they hold is taken.
std::vector<StoredName> storedNames(dao::Database& db) {
    std::vector<StoredName> result;
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT LibID, Library, LibID IN (SELECT LibID FROM UnfinishedImports) "
                       "FROM Libraries"));
    for (; !rs.EOF_(); rs.MoveNext()) {
        const QString name = rs.Field(1).toString();
        result.push_back({rs.Field(0).toLongLong(), name, rs.Field(2).toBool(), nameKey(name)});
    }
    return result;
}

bool holdsLineBreak(const QString& name) {
    return name.contains(u'\r') || name.contains(u'\n');
}

const QString& lineBreakText() {
    static const QString text = QStringLiteral("A library name cannot hold a line break.");
    return text;
}

QString takenText(const StoredName& holder) {
    if (holder.unfinished)
        return QStringLiteral("A library named '%1' is being imported. Choose another name.")
            .arg(holder.name);
    return QStringLiteral("There is already a library named '%1' (ID %2). Choose another name.")
        .arg(holder.name)
        .arg(holder.id);
}

// The library other than except that holds the name whose key is given.
const StoredName* holderOf(const std::vector<StoredName>& names, const QString& key,
                           qint64 except) {
    for (const StoredName& other : names) {
        if (other.id != except && other.key == key)
            return &other;
    }
    return nullptr;
}

// The names kept libraries get, with the reason the save cannot be done.
struct RenameOutcome {
    QString problem;
    qsizetype at = -1;
    std::vector<QString> names; // per kept library, as it is to be stored
};

RenameOutcome judgeRenames(dao::Database& db, const std::vector<Library>& kept,
                           const std::vector<qint64>& removed) {
    RenameOutcome outcome;
    std::vector<StoredName> names = storedNames(db);
    // What the libraries are called once the save is done.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&removed](const StoredName& n) {
                                   return std::find(removed.begin(), removed.end(), n.id) !=
                                          removed.end();
                               }),
                names.end());
    std::map<qint64, size_t> rowOf;
    for (size_t r = 0; r < names.size(); ++r)
        rowOf[names[r].id] = r;
    std::vector<bool> changed(kept.size(), false);
    std::map<qint64, size_t> renamedAt;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Library& library = kept[i];
        outcome.names.push_back(library.name);
        const auto row = rowOf.find(library.id);
        // A name as it is stored is kept as it is, even against the rules.
        if (row == rowOf.end() || names[row->second].name == library.name)
            continue;
        changed[i] = true;
        renamedAt[library.id] = i;
        outcome.names[i] = trimLibraryName(library.name);
        names[row->second].name = outcome.names[i];
        names[row->second].key = nameKey(outcome.names[i]);
    }
    // Of two renames onto one name the later is refused: a rename is judged
    // against the names that stay and the renames before it.
    for (size_t i = 0; i < kept.size() && outcome.problem.isEmpty(); ++i) {
        if (!changed[i])
            continue;
        if (holdsLineBreak(outcome.names[i])) {
            outcome.problem = lineBreakText();
        } else {
            const QString key = nameKey(outcome.names[i]);
            for (const StoredName& n : names) {
                const auto at = renamedAt.find(n.id);
                const bool laterRename = at != renamedAt.end() && at->second >= i;
                if (!laterRename && n.key == key) {
                    outcome.problem = takenText(n);
                    break;
                }
            }
        }
        if (!outcome.problem.isEmpty())
            outcome.at = qsizetype(i);
    }
    return outcome;
}
} // namespace

QString trimLibraryName(const QString& name) {
    const auto blank = [](QChar c) {
        return c == u' ' || c == u'\t';
    };
    qsizetype begin = 0, end = name.size();
    while (begin < end && blank(name[begin]))
        ++begin;
    while (end > begin && blank(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

bool sameLibraryName(const QString& a, const QString& b) {
    return nameKey(a) == nameKey(b);
}

QString libraryNameProblem(dao::Database& db, const QString& name, qint64 except) {
    const QString trimmed = trimLibraryName(name);
    if (trimmed.isEmpty())
        return QStringLiteral("A library needs a name.");
    if (holdsLineBreak(trimmed))
        return lineBreakText();
    const std::vector<StoredName> names = storedNames(db);
    if (const StoredName* holder = holderOf(names, nameKey(trimmed), except))
        return takenText(*holder);
    return {};
}

QString renameProblem(dao::Database& db, const std::vector<Library>& kept,
                      const std::vector<qint64>& removed, qsizetype* at) {
    const RenameOutcome outcome = judgeRenames(db, kept, removed);
    if (at)
        *at = outcome.at;
    return outcome.problem;
}

void saveLibraries(AppContext& context, const std::vector<Library>& kept,
                   const std::vector<qint64>& removed, Progress& progress) {
    if (kept.empty() && removed.empty())
        return;
    requireWritableFile(context.openDatabasePath());
    dao::Database& db = context.database();
    const QString status = QStringLiteral("Updating Libaries");
    const qint64 total = qint64(kept.size()) + qint64(removed.size());
    {
        sql::Transaction transaction(context.workspace());
        // Judged in the transaction, so no other program takes a name
        // between the check and the write.
        const RenameOutcome outcome = judgeRenames(db, kept, removed);
        if (!outcome.problem.isEmpty())
            throw AppError(ErrNo::General, outcome.problem);
        progress.report(1, 10, status);
        qint64 done = 0;
        for (size_t i = 0; i < kept.size(); ++i) {
            db.Execute(QStringLiteral("Update Libraries SET Library = ? WHERE LibID = ?"),
                       {outcome.names[i], kept[i].id});
            progress.report(++done, total, status);
        }
        double shown = done == 0 ? 0.1 : double(done) / double(total);
        for (qint64 id : removed) {
            // A large library moves the bar on between its slices: the first
            // towards the share its end would have, the others towards
            // their own position.
            const qint64 items = itemsOf(db, id);
            const double from = shown;
            const double to =
                double(std::max<qint64>(done == qint64(kept.size()) ? done + 1 : done, 1)) /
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
        transaction.commit();
    }
}

QString libraryText(AppContext& context, qint64 libId) {
    QString text;
    dao::Recordset rs = context.database().OpenRecordset(
        QStringLiteral("SELECT Statement FROM APIStatements WHERE LibID = ?"), {libId});
    for (; !rs.EOF_(); rs.MoveNext()) {
        // A block keeps the line breaks stored inside it.
        text += rs.Field(0).toString();
        text += QLatin1String("\r\n");
    }
    return text;
}

void exportLibrary(AppContext& context, qint64 libId, const QString& path) {
    writeExportFile(context, path, libraryText(context, libId));
}

void requireWritableFile(const QString& path) {
    const QFileInfo info(path);
    // A missing file is left to the step that needs it, which says so.
    if (!info.exists())
        return;
    if (!isWritable(info))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, so it cannot be "
                                      "changed. Make it writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
    // The journal and the rebuilt files are written beside the database.
    if (!isWritable(QFileInfo(info.absolutePath())))
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The database file '%1' is read-only, since its folder is "
                                      "read-only, so it cannot be changed. Make the folder "
                                      "writable and try again.")
                           .arg(QDir::toNativeSeparators(path)));
}
