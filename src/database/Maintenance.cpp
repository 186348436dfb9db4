#include "database/Maintenance.h"

#include "database/AppContext.h"
#include "database/Libraries.h"
#include "database/ListedItems.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/FileReplace.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <future>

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
    dao::removeSideFiles(database);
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
                                              "%2\nRepair it (File > Repair Database in the "
                                              "window, 'tramsel-cli repair' on the command "
                                              "line), or restart Tramsel.")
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
    requireWritableFile(path);
    progress.report(3, 14, status);
    rebuildAlone(context, path, [&] {
        progress.report(6, 14, status);
        CompactTarget copy(path);
        dao::DBEngine::compactDatabaseFile(path, copy.path());
        progress.report(10, 14, status);
        // The old file is not deleted first: the rename replaces it.
        progress.report(12, 14, status);
        // SQLite names the side files after the file a link points to.
        requireNoSideFiles(QFileInfo(path).canonicalFilePath());
        replaceFileAtomically(copy.path(), path);
        copy.release();
    });
    progress.report(14, 14, status);
}

namespace {
qint64 countOf(dao::Database& db, const QString& where, const dao::Params& params = {}) {
    return sql::integerOf(db, QStringLiteral("SELECT count(*) FROM ") + where, params);
}

// Takes out the rows that match and says how many there were.
qint64 dropRows(dao::Database& db, const QString& where, const dao::Params& params = {}) {
    const qint64 found = countOf(db, where, params);
    if (found > 0)
        db.Execute(QStringLiteral("DELETE FROM ") + where, params);
    return found;
}

// Items whose library row was lost go into the library "Recovered", so that
// no import inherits them and the user still finds them. Items of an
// unfinished import are not among them: opening the file removes them.
qint64 gatherOrphans(dao::Database& db) {
    const QString lost = QStringLiteral("LibID NOT IN (SELECT LibID FROM Libraries) AND LibID "
                                        "NOT IN (SELECT LibID FROM UnfinishedImports)");
    const qint64 found = countOf(db, QStringLiteral("APIStatements WHERE ") + lost);
    if (found == 0)
        return 0;
    const QString name = QStringLiteral("Recovered");
    // One of an earlier repair takes them in.
    bool exists = false;
    qint64 id = 0;
    {
        sql::Statement libraries(
            db, QStringLiteral("SELECT LibID, Library FROM Libraries WHERE LibID NOT IN (SELECT "
                               "LibID FROM UnfinishedImports) ORDER BY LibID"));
        while (!exists && libraries.step()) {
            exists = sameLibraryName(libraries.text(1), name);
            id = libraries.integer(0);
        }
    }
    if (!exists) {
        // Above every ID in use; garbage in a damaged ID is no number.
        id = sql::integerOf(db, QStringLiteral("SELECT max(LibID) FROM (SELECT LibID FROM "
                                               "Libraries UNION ALL SELECT LibID FROM "
                                               "APIStatements UNION ALL SELECT LibID FROM "
                                               "UnfinishedImports) WHERE typeof(LibID) = "
                                               "'integer'")) +
             1;
    }
    db.Execute(QStringLiteral("UPDATE APIStatements SET LibID = ? WHERE ") + lost, {id});
    if (!exists)
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                   {id, name});
    return found;
}

qint64 leftOutOf(const dao::DBEngine::RepairReport& report, const char* table) {
    for (const auto& [name, rows] : report.rowsLeftOut)
        if (name == QLatin1String(table))
            return rows;
    return 0;
}

// Whether the search index of the file as it was, read on a thread of its
// own while the salvage runs, holds exactly what a rebuild would write.
class IndexCheck {
public:
    explicit IndexCheck(const QString& path) {
        // A log would have to be read with the file, through shared memory
        // beside it: such a file gets its index built.
        if (QFileInfo(path + QStringLiteral("-wal")).size() > 0)
            return;
        result_ = std::async(std::launch::async, [this, path] {
            try {
                dao::Workspace workspace;
                dao::Database db = workspace.OpenDatabase(path, true);
                return searchIndexMatchesItems(db, stop_);
            } catch (...) {
                return false;
            }
        });
    }
    ~IndexCheck() { end(); }
    IndexCheck(const IndexCheck&) = delete;
    IndexCheck& operator=(const IndexCheck&) = delete;

    // Waits for the answer, once.
    bool matches() { return result_.valid() && result_.get(); }
    // Stops the reading and waits for it to end: its connection to the file
    // is closed before the file is replaced.
    void end() {
        stop_ = true;
        if (result_.valid())
            result_.wait();
    }

private:
    std::atomic<bool> stop_{false};
    std::future<bool> result_;
};

// Brings the rows the salvage kept to what every command takes, and gives
// the result its search index: the four API types and no other, every
// item of one of them and in a library, every library ID a number. Where
// nothing had to be left out, moved or mended, the index copied from a
// sound file stays if it holds what a rebuild would write; otherwise it is
// built from the items. The file is written outside its log here: the
// index's pages are new (or those of the copied index, which the journal
// keeps), so they are written once and not again from the log, and a kill
// rolls the journal back to the file as the salvage left it.
void mendRepaired(const QString& path, RepairOutcome& outcome,
                  const dao::DBEngine::RepairReport& sofar, IndexCheck& index) {
    struct Ended {
        IndexCheck& check;
        ~Ended() { check.end(); }
    } ended{index};
    dao::Workspace workspace;
    dao::Database db = workspace.OpenDatabase(path);
    db.Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    {
        sql::Transaction transaction(workspace);
        dao::Params known;
        for (ApiType type : kApiTypes)
            known.push_back(apiTypeId(type));
        dropRows(db, QStringLiteral("APITypes WHERE APITypeID NOT IN (?, ?, ?, ?)"), known);
        outcome.unknownTypes = dropRows(
            db, QStringLiteral(
                    "APIStatements WHERE APITypeID NOT IN (SELECT APITypeID FROM APITypes)"));
        outcome.librariesLeftOut +=
            dropRows(db, QStringLiteral("Libraries WHERE typeof(LibID) <> 'integer'"));
        outcome.recovered = gatherOrphans(db);
        // The API types the schema seeds are no change.
        const bool unchanged = sofar.sound && outcome.unknownTypes == 0 &&
                               outcome.librariesLeftOut == 0 && outcome.recovered == 0 &&
                               leftOutOf(sofar, "Libraries") == 0 &&
                               leftOutOf(sofar, "APIStatements") == 0;
        if (!unchanged)
            index.end();
        if (!(unchanged && hasSearchIndex(db) && index.matches())) {
            // What was copied of the index does not hold what the items
            // give: it goes, and the index is built anew.
            for (const char* table : {kNameTrigrams.table, kStatementTrigrams.table, kListedTable})
                db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
            for (const QString& statement : searchIndexStatements())
                db.Execute(statement);
            NoProgress quiet;
            rebuildSearchIndex(db, quiet);
        }
        transaction.commit();
    }
    db.Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
}

// The tables of the search index, which a repair copies from a sound file.
QString searchIndexScript() {
    QStringList script;
    for (const QString& statement : searchIndexStatements())
        script << statement + QLatin1Char(';');
    return script.join(QLatin1Char('\n'));
}

qint64 rowsOf(AppContext& context, const char* table) {
    dao::Recordset rs = context.database().OpenRecordset(
        QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    return rs.Field(0).toLongLong();
}

} // namespace

QString RepairOutcome::summary() const {
    QString text = complete ? QStringLiteral("Every row of the database could be read. ")
                            : QStringLiteral("Some of the database could not be read. ");
    text += QStringLiteral("The repair kept %1 libraries and %2 items.").arg(libraries).arg(items);
    QStringList lost;
    if (librariesLeftOut > 0)
        lost << QStringLiteral("%1 damaged libraries").arg(librariesLeftOut);
    if (itemsLeftOut > 0)
        lost << QStringLiteral("%1 damaged items").arg(itemsLeftOut);
    if (unknownTypes > 0)
        lost << QStringLiteral("%1 items of an unknown API type").arg(unknownTypes);
    if (!lost.isEmpty()) {
        const QString last = lost.takeLast();
        text += QStringLiteral(" It left out %1.")
                    .arg(lost.isEmpty()
                             ? last
                             : lost.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    }
    qint64 lostItems = 0;
    QStringList lostOf;
    for (const auto& [library, count] : itemsLost) {
        lostItems += count;
        lostOf << QStringLiteral("%1 of '%2'").arg(count).arg(library);
    }
    if (lostItems > 0)
        text += QStringLiteral(" It could not read %1 items: %2.")
                    .arg(lostItems)
                    .arg(lostOf.join(QStringLiteral(", ")));
    if (textsMended > 0)
        text += QStringLiteral(" %1 texts that were not valid UTF-8 were read as "
                               "Windows-1252.")
                    .arg(textsMended);
    if (recovered > 0)
        text += QStringLiteral(" %1 items whose library was lost are in the library "
                               "\"Recovered\".")
                    .arg(recovered);
    if (damagedCopy.isEmpty())
        text += QStringLiteral(" The database file was sound, so no damaged copy was kept.");
    else
        text += QStringLiteral(" The damaged file is kept as '%1'.").arg(native(damagedCopy));
    return text;
}

RepairOutcome repairDatabase(AppContext& context, Progress& progress) {
    const QString status = QStringLiteral("Repairing Database...");
    progress.report(3, 14, status);
    // A database that could not be opened again after a failure is what
    // a repair is for.
    const QString path = context.isOpen() ? context.openDatabasePath() : context.databasePath();
    requireWritableFile(path);
    // Before the lock: a file given by mistake keeps nothing beside it. A
    // missing file fails in the repair itself.
    if (QFileInfo::exists(path))
        dao::DBEngine::requireDatabaseFile(path);
    RepairOutcome outcome;
    std::vector<std::pair<QVariant, qint64>> lostByLibrary;
    rebuildAlone(context, path, [&] {
        progress.report(7, 14, status);
        IndexCheck index(path);
        // The salvage's own progress runs between the steps 7 and 12.
        constexpr qint64 scale = 1000;
        // The rebuilt file is mended before it replaces the damaged one, so
        // that a failure (a full disk) leaves the file as it was.
        const dao::DBEngine::RepairReport report = dao::DBEngine::repairDatabaseFile(
            path, schemaScript(),
            [&](qint64 done, qint64 total) {
                if (total > 0)
                    progress.report(7 * scale + 5 * scale * std::min(done, total) / total,
                                    14 * scale, status);
            },
            [&](const QString& rebuilt, const dao::DBEngine::RepairReport& sofar) {
                mendRepaired(rebuilt, outcome, sofar, index);
                // The API types the schema seeds are no loss; items moved to
                // "Recovered" keep the file as it was beside them.
                return outcome.unknownTypes > 0 || outcome.librariesLeftOut > 0 ||
                       outcome.recovered > 0 || leftOutOf(sofar, "Libraries") > 0 ||
                       leftOutOf(sofar, "APIStatements") > 0;
            },
            searchIndexScript());
        outcome.complete = report.complete;
        outcome.sound = report.sound;
        outcome.damagedCopy = report.damagedCopy;
        outcome.librariesLeftOut += leftOutOf(report, "Libraries");
        outcome.itemsLeftOut = leftOutOf(report, "APIStatements");
        outcome.textsMended = report.textsMended;
        for (const auto& lost : report.rowsLost) {
            if (lost.table != QLatin1String("APIStatements"))
                continue;
            for (const auto& [libId, count] : lost.byValue)
                lostByLibrary.emplace_back(libId, count);
        }
        progress.report(12, 14, status);
    });
    for (const auto& [libId, count] : lostByLibrary) {
        dao::Recordset name = context.database().OpenRecordset(
            QStringLiteral("SELECT Library FROM Libraries WHERE LibID = ?"), {libId});
        outcome.itemsLost.emplace_back(
            name.EOF_() ? QStringLiteral("a lost library (ID %1)").arg(libId.toString())
                        : name.Text(0),
            count);
    }
    outcome.libraries = rowsOf(context, "Libraries");
    outcome.items = rowsOf(context, "APIStatements");
    progress.report(14, 14, status);
    return outcome;
}
