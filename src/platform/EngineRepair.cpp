/*
 * Rebuilds a damaged SQLite database: a temporary file gets the given schema, its tables are
 * filled with the rows that can still be read, and it then takes the damaged file's place.
 * RepairDatabase drives the steps, and Salvage copies one table at a time through a select on the
 * source and an insert on the destination that its methods share. A read failure in the source
 * costs rows, while a failed write to the new file throws before anything is replaced. The closing
 * steps depend on their order: commit, close, check for a log, remove old side files, replace.
 */
#include "platform/EngineInternal.h"

#include "platform/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <optional>
#include <vector>

namespace dao::DBEngine {

using namespace detail;

namespace {

// Copies what can still be read from a damaged file into a fresh one.
class Salvage {
public:
    Salvage(sqlite3* from, sqlite3* to) : src_(from), dst_(to) {}

    // Copies the columns that both files have. A column only in the new schema gets its default,
    // and one only in the damaged file is dropped. A table the damaged file lacks yields no
    // columns and is skipped.
    void copyTable(const QString& table) {
        const std::vector<QString> dstCols = columnsOf(dst_, table);
        std::vector<QString> srcCols;
        try {
            srcCols = columnsOf(src_, table);
        } catch (const AppError&) {
            return; // its schema is unreadable: nothing to save
        }
        QStringList selectList;
        QStringList insertList;
        QStringList marks;
        for (const QString& d : dstCols) {
            for (const QString& s : srcCols) {
                if (sameName(d, s)) {
                    selectList << quoted(s);
                    insertList << quoted(d);
                    marks << QStringLiteral("?");
                    break;
                }
            }
        }
        if (selectList.isEmpty())
            return;

        // OR IGNORE skips a row that breaks a UNIQUE, NOT NULL or CHECK constraint, so one bad row
        // does not end the repair.
        insert_ = prepareOn(dst_, QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                      .arg(quoted(table), insertList.join(u','), marks.join(u',')));
        width_ = static_cast<int>(selectList.size());
        const QString from = quoted(table);
        sqlite3_stmt* raw = nullptr;
        const QByteArray byRowid = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? "
                                                  "ORDER BY rowid")
                                       .arg(selectList.join(u','), from)
                                       .toUtf8();
        // This prepare fails for a WITHOUT ROWID table, for instance, and the plain scan below
        // takes over.
        if (sqlite3_prepare_v2(src_, byRowid.constData(), -1, &raw, nullptr) == SQLITE_OK) {
            select_ = Stmt(raw);
            copyByRowid(from);
        } else {
            Stmt dropped(raw);
            // The constant 0 stands where the rowid would be, so copyRow finds the data columns at
            // the same places in both selects.
            const QByteArray plain =
                QStringLiteral("SELECT 0, %1 FROM %2").arg(selectList.join(u','), from).toUtf8();
            raw = nullptr;
            if (sqlite3_prepare_v2(src_, plain.constData(), -1, &raw, nullptr) != SQLITE_OK) {
                sqlite3_finalize(raw);
                return;
            }
            select_ = Stmt(raw);
            // Without rowids there is no way past a damaged page.
            while (sqlite3_step(select_.get()) == SQLITE_ROW)
                copyRow();
        }
        select_ = Stmt();
        insert_ = Stmt();
    }

private:
    static Stmt prepareOn(sqlite3* db, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(db, text.constData(), -1, &raw, nullptr);
        Stmt stmt(raw);
        if (rc != SQLITE_OK)
            throw AppError(ErrNo::General, readable(sqlite3_errmsg(db)));
        return stmt;
    }

    static std::vector<QString> columnsOf(sqlite3* db, const QString& table) {
        // The table-valued form lets the table name be bound as a parameter. It leaves out
        // generated columns, which an INSERT could not set.
        Stmt stmt = prepareOn(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(stmt.get(), 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        std::vector<QString> cols;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            cols.push_back(columnValue(stmt.get(), 0).toString());
        // An error midway would otherwise pass for a shorter column list. For the damaged file
        // copyTable catches this and skips the table; for the new file it ends the repair.
        if (rc != SQLITE_DONE)
            throw AppError(ErrNo::General, readable(sqlite3_errmsg(db)));
        return cols;
    }

    void copyRow() {
        // Both indexes are i + 1 for different reasons: parameters count from 1, and result column
        // 0 holds the rowid. Values are bound as SQLite holds them, so their storage classes reach
        // the insert unchanged.
        for (int i = 0; i < width_; ++i)
            sqlite3_bind_value(insert_.get(), i + 1, sqlite3_column_value(select_.get(), i + 1));
        const int rc = sqlite3_step(insert_.get());
        sqlite3_reset(insert_.get());
        if (rc != SQLITE_DONE)
            throw AppError(ErrNo::General, readable(sqlite3_errmsg(dst_)));
    }

    // True when reading the rows after `after` does not fail at once.
    bool readableAfter(qint64 after) {
        sqlite3_reset(select_.get());
        sqlite3_bind_int64(select_.get(), 1, after);
        const int rc = sqlite3_step(select_.get());
        sqlite3_reset(select_.get());
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    // Adds in unsigned arithmetic because a gap can exceed the largest qint64: the lowest and
    // highest rowids lie 2^64 - 1 apart.
    static qint64 plus(qint64 base, quint64 gap) {
        return static_cast<qint64>(static_cast<quint64>(base) + gap);
    }

    // The smallest start past `after` from which rows can be read again, if
    // any: gaps double until a read succeeds, then a bisection gives back
    // the rows the last doubling jumped over.
    std::optional<qint64> skipDamage(qint64 after, qint64 maxRowid) {
        if (after >= maxRowid)
            return std::nullopt;
        const quint64 span = static_cast<quint64>(maxRowid) - static_cast<quint64>(after);
        quint64 bad = 0;
        quint64 gap = 1;
        for (;;) {
            if (readableAfter(plus(after, gap)))
                break;
            bad = gap;
            if (gap >= span)
                return std::nullopt;
            // Capping the gap at span avoids overflow and makes maxRowid itself the last start
            // tried.
            gap = gap > span / 2 ? span : gap * 2;
        }
        quint64 good = gap;
        // Reading fails from bad and works from good. With after 10 and reads working from 17 on,
        // gaps 1, 2 and 4 fail and 8 works; then 6 fails, 7 works, and the result is 17.
        while (good - bad > 1) {
            const quint64 mid = bad + (good - bad) / 2;
            if (readableAfter(plus(after, mid)))
                good = mid;
            else
                bad = mid;
        }
        return plus(after, good);
    }

    void copyByRowid(const QString& from) {
        // This limit stays when the maximum cannot be read or is NULL, so the search for readable
        // rows then spans the whole rowid range.
        qint64 maxRowid = std::numeric_limits<qint64>::max();
        {
            const QByteArray sql = QStringLiteral("SELECT max(rowid) FROM %1").arg(from).toUtf8();
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(src_, sql.constData(), -1, &raw, nullptr);
            Stmt stmt(raw);
            if (stmt.get() && sqlite3_step(stmt.get()) == SQLITE_ROW &&
                sqlite3_column_type(stmt.get(), 0) == SQLITE_INTEGER)
                maxRowid = sqlite3_column_int64(stmt.get(), 0);
        }

        qint64 after = std::numeric_limits<qint64>::min();
        for (;;) {
            // skipDamage uses the same statement, and SQLite refuses to bind to one that is still
            // being stepped.
            sqlite3_reset(select_.get());
            sqlite3_bind_int64(select_.get(), 1, after);
            int rc;
            while ((rc = sqlite3_step(select_.get())) == SQLITE_ROW) {
                copyRow();
                // Moves on only after the row is copied, so a read error resumes behind the last
                // saved row and does not read earlier ones again.
                after = sqlite3_column_int64(select_.get(), 0);
            }
            if (rc == SQLITE_DONE)
                return;
            const std::optional<qint64> next = skipDamage(after, maxRowid);
            if (!next)
                return;
            // The new start is at least one higher than the old, so the loop makes progress even
            // when the next read fails at once.
            after = *next;
        }
    }

    // Both connections are borrowed and must stay open as long as this object is in use.
    sqlite3* src_;
    sqlite3* dst_;
    Stmt select_;
    Stmt insert_;
    // Number of copied columns, without the leading rowid or 0.
    int width_ = 0;
};

} // namespace

void RepairDatabase(const QString& path, const QString& schemaSql) {
    checkReadable(path);

    TempFile temp(path, ".repair");
    {
        DbHandle fresh = openRaw(temp.path(), SQLITE_OPEN_READWRITE);
        // A failure throws the file away, so nothing is synced until the end.
        execRaw(fresh.get(), "PRAGMA synchronous=OFF");
        execRaw(fresh.get(), schemaSql.toUtf8().constData());
        // The schema text may leave a transaction of its own open, and a second BEGIN would fail.
        // Either way the COMMIT below ends the one transaction that holds the copied rows.
        if (sqlite3_get_autocommit(fresh.get()))
            execRaw(fresh.get(), "BEGIN");

        // The names come from the new file, whose schema is intact, so a table found only in the
        // damaged file is not copied.
        std::vector<QString> tables;
        {
            Stmt list;
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v2(fresh.get(),
                               "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                               "substr(name, 1, 7) <> 'sqlite_' ORDER BY rowid",
                               -1, &raw, nullptr);
            list = Stmt(raw);
            // Starts as an error so that a failed prepare throws instead of passing for a database
            // without tables.
            int rc = SQLITE_ERROR;
            while (list.get() && (rc = sqlite3_step(list.get())) == SQLITE_ROW)
                tables.push_back(columnValue(list.get(), 0).toString());
            if (rc != SQLITE_DONE)
                throw AppError(ErrNo::General, readable(sqlite3_errmsg(fresh.get())));
        }

        {
            DbHandle damaged = openRaw(path, SQLITE_OPEN_READONLY);
            // Catch a broken cell as damage instead of reading garbage.
            sqlite3_exec(damaged.get(), "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
            Salvage salvage(damaged.get(), fresh.get());
            for (const QString& table : tables)
                salvage.copyTable(table);
        }

        // Must come before the journal mode changes, since SQLite cannot switch to WAL inside a
        // transaction.
        execRaw(fresh.get(), "COMMIT");
        // The same journal mode as every file the program opens.
        execRaw(fresh.get(), "PRAGMA journal_mode=WAL");
        closeRaw(fresh);
    }
    // A clean close folds the log back into the file and removes it; one left
    // behind would hold data.
    if (QFileInfo::exists(temp.path() + QStringLiteral("-wal")))
        throw AppError(ErrNo::General, QStringLiteral("Could not finish writing the repaired "
                                                      "database beside '%1'.")
                                           .arg(QDir::toNativeSeparators(path)));
    // The rename carries the temporary file's own permissions along, so it takes over the old
    // file's first.
    QFile::setPermissions(temp.path(), QFileInfo(path).permissions());

    // The damaged file's side files would be replayed onto the new file.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            throw AppError(ErrNo::FileIo, QStringLiteral("Could not remove the file '%1'.")
                                              .arg(QDir::toNativeSeparators(side)));
    }

    // On Unix this syncs the file before renaming it, which makes up for synchronous=OFF above.
    ReplaceFileAtomically(temp.path(), path);
    temp.keep();
}

} // namespace dao::DBEngine
