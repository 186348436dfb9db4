#include "platform/core/EngineInternal.h"

#include "platform/core/FileReplace.h"
#include "platform/core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace dao::DBEngine {

using namespace detail;

namespace {

constexpr qint64 belowAll = std::numeric_limits<qint64>::min();
constexpr qint64 aboveAll = std::numeric_limits<qint64>::max();
// Rows read between two progress reports.
constexpr qint64 rowsPerReport = 4096;
// Rows in a row that are not above the highest rowid reached before the scan
// jumps ahead: a damaged interior page can lead it back through pages it has
// read already, over and over.
constexpr qint64 skipsBeforeJump = 4096;
// A table's share of the progress is capped, so that the sums stay in range.
constexpr quint64 estimateCap = quint64(1) << 40;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void throwFrom(sqlite3* db) {
    throw AppError(ErrNo::General, readable(sqlite3_errmsg(db)));
}

Stmt prepareOn(sqlite3* db, const QString& sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), -1, &raw, nullptr);
    Stmt stmt(raw);
    if (rc != SQLITE_OK)
        throwFrom(db);
    return stmt;
}

void bindText(sqlite3* db, sqlite3_stmt* stmt, int index, const QString& value) {
    if (bindValue(stmt, index, value) != SQLITE_OK)
        throwFrom(db);
}

void bindInt(sqlite3* db, sqlite3_stmt* stmt, int index, qint64 value) {
    if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK)
        throwFrom(db);
}

// Failures that come from reading what the damage left: a broken page, a
// schema that no longer parses, a row out of order. Anything else (memory,
// disk, locks, misuse) is no part of the damage and ends the repair.
bool isUnreadable(int rc) {
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:
    case SQLITE_FORMAT:
        return true;
    default:
        return false;
    }
}

// A salvaged row the fresh file refuses: a garbage value where the schema
// wants another type, or one too big to store.
bool isRefusedRow(int rc) {
    switch (rc & 0xff) {
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

qint64 rowCount(sqlite3* db, const QString& table, const char* schema = "main");

// Copies what can still be read of the damaged file into the main database
// of the fresh file's connection. A failed read ends the write transaction
// of the connection it happens on, so the fresh file writes only outside
// one while it reads the damaged file: a bulk copy is a statement of its
// own, and a row-by-row copy reads through a second connection.
class Salvage {
public:
    Salvage(sqlite3* fresh, const QString& damaged, bool hasLog, const RepairProgress& progress)
        : db_(fresh), progress_(progress) {
        // With no log to replay the file alone is the database: immutable
        // reads it without locks and creates no side files beside it. The
        // caller holds the file exclusively, so nothing changes it meanwhile.
        uri_ = QUrl::fromLocalFile(damaged).toString(QUrl::FullyEncoded) +
               (hasLog ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1"));
        // Counts the rows of a bulk copy and fails it when a rowid is not
        // above the one before: the table is damaged then, though every page
        // read well.
        if (sqlite3_create_function_v2(db_, "salvaged_row", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                       this, &Salvage::salvagedRow, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            throwFrom(db_);
    }

    // Attaches the damaged file as "damaged"; outside any transaction.
    void attach() {
        readDamaged(db_);
        Stmt stmt = prepareOn(db_, QStringLiteral("ATTACH DATABASE ? AS damaged"));
        bindText(db_, stmt.get(), 1, uri_);
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) {
            attached_ = true;
        } else {
            allFound_ = false;
            readFailed(db_, rc); // not a database any more: nothing to read
        }
    }

    void detach() {
        if (attached_)
            execRaw(db_, "DETACH DATABASE damaged");
        attached_ = false;
        execRaw(db_, "PRAGMA writable_schema=OFF");
    }

    void copy(const std::vector<QString>& tables) {
        const std::vector<Table> plans = planned(tables);
        for (const Table& t : plans) {
            current_ = &t;
            highest_ = belowAll;
            leftOut_ = 0;
            refused_.clear();
            const bool whole = t.selectList.isEmpty() || copyInBulk(t);
            if (!whole) {
                leftOut_ = 0;
                copyRowByRow(t);
            }
            // A scan stopped by damage may have passed over rows that still
            // read by their rowids; one that read well may still have missed
            // rows that an index lists.
            if (t.hasRowid && !t.selectList.isEmpty())
                recoverListed(t, !whole || suspect_);
            leftOutOf_.emplace_back(t.name, leftOut_);
            current_ = nullptr;
            doneBefore_ += static_cast<qint64>(t.estimate);
            report();
        }
        if (progress_)
            progress_(total_, total_);
    }

    // True when the damaged file holds the table, and the indexes on it, as
    // the fresh file makes them: the same statements.
    bool sameAsMade(const QString& table) {
        if (!attached_)
            return false;
        const auto schemaOf = [&](const char* schema) {
            std::optional<Stmt> list = prepareDamaged(
                db_, QStringLiteral("SELECT type, name, sql FROM %1.sqlite_master WHERE tbl_name = "
                                    "? AND type IN ('table', 'index') ORDER BY type, name")
                         .arg(QLatin1String(schema)));
            QStringList rows;
            if (!list)
                return rows;
            bindText(db_, list->get(), 1, table);
            int rc;
            while ((rc = sqlite3_step(list->get())) == SQLITE_ROW) {
                QStringList fields;
                for (int i = 0; i < 3; ++i)
                    fields << columnValue(list->get(), i).toString();
                rows << fields.join(QChar(0));
            }
            if (rc != SQLITE_DONE) {
                readFailed(db_, rc);
                rows << QStringLiteral("unreadable");
            }
            return rows;
        };
        const QStringList made = schemaOf("main");
        return !made.isEmpty() && made == schemaOf("damaged");
    }

    // Copies the tables whole, each in one statement that SQLite carries out
    // as a copy of the damaged file's records, its indexes' with them (as
    // VACUUM does): for a file whose check found every page and index sound
    // and that holds every table as the fresh file makes it. stopped tells
    // now and then whether to give up. False when a read failed or a row was
    // refused: the copy is of no use then.
    bool copyWhole(const std::vector<QString>& tables, const std::function<bool()>& stopped) {
        const std::vector<Table> plans = planned(tables);
        stopped_ = &stopped;
        sqlite3_progress_handler(db_, kOpsPerTick, &Salvage::copying, this);
        bool whole = true;
        for (const Table& t : plans) {
            current_ = &t;
            highest_ = belowAll;
            ticks_ = 0;
            // A record of the table and one of each index on it.
            opsPerRow_ = 4 + 3 * indexCount(t.name);
            // Rows the schema put in already (a table of fixed values) stay
            // as they are: the damaged file's rows of the same keys are left
            // out, as in a salvage.
            const qint64 seeded = rowCount(db_, t.name);
            Stmt copy = prepareOn(
                db_, QStringLiteral("INSERT OR IGNORE INTO main.%1 SELECT * FROM damaged.%1")
                         .arg(quoted(t.name)));
            const int rc = sqlite3_step(copy.get());
            if (progressFailure_) {
                sqlite3_progress_handler(db_, 0, nullptr, nullptr);
                std::rethrow_exception(std::exchange(progressFailure_, nullptr));
            }
            if (rc != SQLITE_DONE) {
                if (!isUnreadable(rc) && !isRefusedRow(rc) && (rc & 0xff) != SQLITE_INTERRUPT)
                    throwFrom(db_);
                whole = false;
                break;
            }
            const qint64 copiedRows = sqlite3_changes64(db_);
            leftOutOf_.emplace_back(t.name,
                                    seeded > 0 ? rowCount(db_, t.name, "damaged") - copiedRows : 0);
            current_ = nullptr;
            doneBefore_ += static_cast<qint64>(t.estimate);
            report();
        }
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        stopped_ = nullptr;
        current_ = nullptr;
        if (whole && progress_)
            progress_(total_, total_);
        return whole;
    }

    bool complete() const { return complete_; }
    // SQLite's check found damage: a scan that read well may still have
    // passed over rows, so every rowid of the table's range is tried.
    void setSuspect(bool suspect) { suspect_ = suspect; }
    // Every table of the fresh file was there to read in the damaged one.
    bool allFound() const { return allFound_; }
    // Per table, in the order copied: rows read that the fresh table refused.
    const std::vector<std::pair<QString, qint64>>& leftOut() const { return leftOutOf_; }
    const std::vector<RepairReport::LostRows>& lost() const { return lost_; }

private:
    struct Table {
        QString name;
        QString selectList; // the damaged table's columns the fresh one has too
        QString insertList; // the same columns as the fresh table names them
        int width = 0;
        bool hasRowid = true;
        qint64 firstRowid = 0;
        qint64 lastRowid = aboveAll;
        quint64 estimate = 0;
    };

    // Settings of a connection that reads the damaged file.
    static void readDamaged(sqlite3* db) {
        // A broken cell is damage, not garbage to read.
        execRaw(db, "PRAGMA cell_size_check=ON");
        // A file shorter than its header says is read up to its end instead
        // of refused whole, and schema entries that do not parse are passed
        // over instead of hiding every table. Nothing writes the schema.
        execRaw(db, "PRAGMA writable_schema=ON");
    }

    // Records a failed read of the damaged file, or throws a failure that
    // is not the damage's.
    void readFailed(sqlite3* on, int rc) {
        if (!isUnreadable(rc))
            throwFrom(on);
        complete_ = false;
    }

    // A statement on the damaged file; none when it cannot be read.
    std::optional<Stmt> prepareDamaged(sqlite3* on, const QString& sql) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(on, text.constData(), -1, &raw, nullptr);
        Stmt stmt(raw);
        if (rc == SQLITE_OK)
            return stmt;
        readFailed(on, rc);
        return std::nullopt;
    }

    // The column names of a table in one of the attached databases; none
    // when it has no such table.
    std::vector<QString> columnsOf(const QString& table, const char* schema) {
        Stmt info = prepareOn(db_, QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"));
        bindText(db_, info.get(), 1, table);
        bindText(db_, info.get(), 2, QString::fromLatin1(schema));
        std::vector<QString> cols;
        int rc;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW)
            cols.push_back(columnValue(info.get(), 0).toString());
        if (rc != SQLITE_DONE)
            throwFrom(db_);
        return cols;
    }

    // A table the damaged file lists but whose schema did not parse is lost.
    void checkListed(const QString& name) {
        Stmt listed = prepareOn(db_, QStringLiteral("SELECT 1 FROM damaged.sqlite_master WHERE "
                                                    "type = 'table' AND name = ? COLLATE NOCASE"));
        bindText(db_, listed.get(), 1, name);
        const int rc = sqlite3_step(listed.get());
        if (rc == SQLITE_ROW)
            complete_ = false;
        else if (rc != SQLITE_DONE)
            readFailed(db_, rc);
    }

    Table plan(const QString& name) {
        Table t;
        t.name = name;
        if (!attached_)
            return t;
        std::vector<QString> sourceCols;
        try {
            sourceCols = columnsOf(name, "damaged");
        } catch (const AppError&) {
            readFailed(db_, sqlite3_errcode(db_));
            return t; // its schema is unreadable: nothing to save
        }
        QStringList selectList;
        QStringList insertList;
        for (const QString& target : columnsOf(name, "main")) {
            const auto source = std::find_if(sourceCols.begin(), sourceCols.end(),
                                             [&](const QString& s) { return sameName(s, target); });
            if (source != sourceCols.end()) {
                selectList << quoted(*source);
                insertList << quoted(target);
            }
        }
        // A table the damaged file does not have, or with no column in
        // common, has nothing to give.
        if (selectList.isEmpty()) {
            if (sourceCols.empty())
                checkListed(name);
            allFound_ = false;
            return t;
        }
        t.selectList = selectList.join(u',');
        t.insertList = insertList.join(u',');
        t.width = static_cast<int>(selectList.size());

        // Both ends of the rowid range are single seeks. The table's schema
        // was read, so a statement that does not compile means a table
        // without rowids. Such a table, or one whose ends cannot be read,
        // shows no progress.
        const QByteArray endsSql = QStringLiteral("SELECT (SELECT min(rowid) FROM damaged.%1), "
                                                  "(SELECT max(rowid) FROM damaged.%1)")
                                       .arg(quoted(name))
                                       .toUtf8();
        sqlite3_stmt* raw = nullptr;
        const int prepared = sqlite3_prepare_v2(db_, endsSql.constData(), -1, &raw, nullptr);
        Stmt ends(raw);
        if (prepared != SQLITE_OK) {
            if ((prepared & 0xff) != SQLITE_ERROR)
                readFailed(db_, prepared);
            t.hasRowid = false;
            return t;
        }
        const int rc = sqlite3_step(ends.get());
        if (rc == SQLITE_ROW && sqlite3_column_type(ends.get(), 0) == SQLITE_INTEGER &&
            sqlite3_column_type(ends.get(), 1) == SQLITE_INTEGER) {
            t.firstRowid = sqlite3_column_int64(ends.get(), 0);
            t.lastRowid = sqlite3_column_int64(ends.get(), 1);
            if (t.lastRowid >= t.firstRowid)
                t.estimate = std::min(static_cast<quint64>(t.lastRowid) -
                                          static_cast<quint64>(t.firstRowid) + 1,
                                      estimateCap);
        } else if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            readFailed(db_, rc);
        }
        return t;
    }

    // The plans of the tables, their estimates in the total.
    std::vector<Table> planned(const std::vector<QString>& tables) {
        std::vector<Table> plans;
        plans.reserve(tables.size());
        for (const QString& name : tables)
            plans.push_back(plan(name));
        for (const Table& t : plans)
            total_ += static_cast<qint64>(t.estimate);
        report();
        return plans;
    }

    // Reports the tables done and the current one's rows up to its highest
    // rowid.
    void report() {
        if (!progress_)
            return;
        qint64 done = doneBefore_;
        if (current_ && highest_ != belowAll && highest_ >= current_->firstRowid)
            done += static_cast<qint64>(std::min(static_cast<quint64>(highest_) -
                                                     static_cast<quint64>(current_->firstRowid) + 1,
                                                 current_->estimate));
        progress_(std::min(done, total_), total_);
    }

    void rowRead() {
        if (++rowsRead_ % rowsPerReport == 0)
            report();
    }

    static void salvagedRow(sqlite3_context* ctx, int, sqlite3_value** argv) {
        auto* self = static_cast<Salvage*>(sqlite3_user_data(ctx));
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
            const qint64 rowid = sqlite3_value_int64(argv[0]);
            if (rowid <= self->highest_) {
                sqlite3_result_error(ctx, "rowids out of order", -1);
                return;
            }
            self->highest_ = rowid;
        }
        ++self->statementRows_;
        // The progress runs the caller's code, which must not throw through
        // SQLite: the failure ends the statement and is thrown after it.
        try {
            self->rowRead();
        } catch (...) {
            self->progressFailure_ = std::current_exception();
            sqlite3_result_error(ctx, "interrupted", -1);
            return;
        }
        sqlite3_result_int(ctx, 1);
    }

    // The whole table in one statement, kept only if every row read well
    // and in rowid order; a failed one stores nothing.
    bool copyInBulk(const Table& t) {
        const QString sql =
            t.hasRowid
                ? QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %3 FROM damaged.%1 "
                                 "WHERE salvaged_row(rowid) ORDER BY rowid")
                : QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %3 FROM damaged.%1 "
                                 "WHERE salvaged_row(NULL)");
        std::optional<Stmt> bulk =
            prepareDamaged(db_, sql.arg(quoted(t.name), t.insertList, t.selectList));
        if (!bulk)
            return false;
        statementRows_ = 0;
        const int rc = sqlite3_step(bulk->get());
        if (rc == SQLITE_DONE) {
            leftOut_ += statementRows_ - sqlite3_changes64(db_);
            return true;
        }
        if (progressFailure_)
            std::rethrow_exception(std::exchange(progressFailure_, nullptr));
        readFailed(db_, rc);
        highest_ = belowAll;
        return false;
    }

    // The second connection, for reading row by row.
    sqlite3* reader() {
        if (!reader_) {
            reader_ = openRaw(uri_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            readDamaged(reader_.get());
        }
        return reader_.get();
    }

    // A third connection that reads a row without checking the sizes of the
    // cells of its page: one whose page a check refuses may still decode.
    sqlite3* lenientReader() {
        if (!lenient_) {
            lenient_ = openRaw(uri_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            execRaw(lenient_.get(), "PRAGMA writable_schema=ON");
        }
        return lenient_.get();
    }

    void copyRow(sqlite3_stmt* select, sqlite3_stmt* insert) {
        const qint64 rowid = sqlite3_column_int64(select, 0);
        for (int i = 0; i < width_; ++i) {
            if (sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i + 1)) != SQLITE_OK)
                throwFrom(db_);
        }
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc == SQLITE_DONE) {
            // Ignored: a key the table holds already, or a NULL it refuses.
            if (sqlite3_changes64(db_) == 0) {
                leftOut_ += recounting_ ? 0 : 1;
                refused_.insert(rowid);
            }
            return;
        }
        if (!isRefusedRow(rc))
            throwFrom(db_);
        leftOut_ += recounting_ ? 0 : 1;
        refused_.insert(rowid);
        complete_ = false;
    }

    // True when a scan from `start` can go on: its first row lies above
    // start, or there is none.
    bool resumesAt(sqlite3_stmt* select, qint64 start) {
        sqlite3_reset(select);
        bindInt(reader_.get(), select, 1, start);
        const int rc = sqlite3_step(select);
        const bool forward =
            rc == SQLITE_DONE || (rc == SQLITE_ROW && sqlite3_column_int64(select, 0) > start);
        sqlite3_reset(select);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            readFailed(reader_.get(), rc);
        return forward;
    }

    static qint64 plus(qint64 base, quint64 gap) {
        return static_cast<qint64>(static_cast<quint64>(base) + gap);
    }

    // A start above `after` from which the scan can go on, if any up to
    // `last`: gaps double until a start works, then a bisection gives back
    // the rows the last doubling jumped over.
    std::optional<qint64> nextStart(sqlite3_stmt* select, qint64 after, qint64 last) {
        if (after >= last)
            return std::nullopt;
        const quint64 span = static_cast<quint64>(last) - static_cast<quint64>(after);
        quint64 bad = 0;
        quint64 gap = 1;
        while (!resumesAt(select, plus(after, gap))) {
            bad = gap;
            if (gap >= span)
                return std::nullopt;
            gap = gap > span / 2 ? span : gap * 2;
        }
        quint64 good = gap;
        while (good - bad > 1) {
            const quint64 mid = bad + (good - bad) / 2;
            if (resumesAt(select, plus(after, mid)))
                good = mid;
            else
                bad = mid;
        }
        return plus(after, good);
    }

    void copyRowByRow(const Table& t) {
        width_ = t.width;
        sqlite3* from = reader();
        Stmt insert =
            prepareOn(db_, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) VALUES (%3)")
                               .arg(quoted(t.name), t.insertList,
                                    QStringList(t.width, QStringLiteral("?")).join(u',')));
        execRaw(db_, "BEGIN");
        if (t.hasRowid)
            copyInRowidOrder(t, from, insert.get());
        else
            copyWithoutRowids(t, from, insert.get());
        execRaw(db_, "COMMIT");
    }

    // Reads the table in rowid order and never goes back: a row not above
    // the highest rowid reached is skipped, and after a failed read the scan
    // goes on from a start above both the last start and that rowid. Every
    // rowid range is read once, so the copy ends.
    void copyInRowidOrder(const Table& t, sqlite3* from, sqlite3_stmt* insert) {
        std::optional<Stmt> select =
            prepareDamaged(from, QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid > ? "
                                                "ORDER BY rowid")
                                     .arg(t.selectList, quoted(t.name)));
        if (!select)
            return;
        sqlite3_stmt* scan = select->get();
        qint64 start = belowAll;
        for (;;) {
            sqlite3_reset(scan);
            bindInt(from, scan, 1, start);
            qint64 skipped = 0;
            int rc;
            while ((rc = sqlite3_step(scan)) == SQLITE_ROW) {
                rowRead();
                const qint64 rowid = sqlite3_column_int64(scan, 0);
                if (rowid <= highest_) {
                    complete_ = false;
                    if (++skipped < skipsBeforeJump)
                        continue;
                    break;
                }
                skipped = 0;
                copyRow(scan, insert);
                highest_ = rowid;
            }
            sqlite3_reset(scan);
            if (rc == SQLITE_DONE)
                return;
            if (rc != SQLITE_ROW)
                readFailed(from, rc);
            const std::optional<qint64> next =
                nextStart(scan, std::max(start, highest_), t.lastRowid);
            if (!next)
                return;
            start = *next;
        }
    }

    // Without rowids there is no way past a damaged page: the rows up to it
    // are kept.
    void copyWithoutRowids(const Table& t, sqlite3* from, sqlite3_stmt* insert) {
        std::optional<Stmt> select = prepareDamaged(
            from, QStringLiteral("SELECT 0, %1 FROM main.%2").arg(t.selectList, quoted(t.name)));
        if (!select)
            return;
        int rc;
        while ((rc = sqlite3_step(select->get())) == SQLITE_ROW) {
            rowRead();
            copyRow(select->get(), insert);
        }
        if (rc != SQLITE_DONE)
            readFailed(from, rc);
    }

    sqlite3* db_;
    const RepairProgress& progress_;
    QString uri_;
    DbHandle reader_;
    DbHandle lenient_;
    bool attached_ = false;
    bool complete_ = true;
    bool allFound_ = true;
    bool suspect_ = false;
    int width_ = 0;
    // The highest rowid read so far of the current table.
    qint64 highest_ = belowAll;
    const Table* current_ = nullptr;
    qint64 rowsRead_ = 0;
    // Rows the current bulk copy has read.
    qint64 statementRows_ = 0;
    qint64 leftOut_ = 0;
    std::vector<std::pair<QString, qint64>> leftOutOf_;
    std::vector<RepairReport::LostRows> lost_;
    // The rowids of the current table's rows that were read and refused.
    std::set<qint64> refused_;
    bool recounting_ = false;
    // Rowid ranges longer than this are not read rowid by rowid.
    static constexpr quint64 kMaxProbes = quint64(1) << 22;

    // The fresh table's column that is its rowid, when it has one.
    QString rowidColumn(const QString& table) {
        Stmt info = prepareOn(
            db_, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?, 'main')"));
        bindText(db_, info.get(), 1, table);
        QString column;
        int keys = 0;
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            if (sqlite3_column_int(info.get(), 2) <= 0)
                continue;
            ++keys;
            if (columnValue(info.get(), 1)
                    .toString()
                    .compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
                column = columnValue(info.get(), 0).toString();
        }
        return keys == 1 ? column : QString();
    }

    // The rowids the fresh table holds, in order.
    std::vector<qint64> keptRowids(const Table& t) {
        Stmt rows = prepareOn(
            db_, QStringLiteral("SELECT rowid FROM main.%1 ORDER BY rowid").arg(quoted(t.name)));
        std::vector<qint64> kept;
        while (sqlite3_step(rows.get()) == SQLITE_ROW)
            kept.push_back(sqlite3_column_int64(rows.get(), 0));
        return kept;
    }

    // The damaged file's first index of the table that reads, as pairs of
    // its first column's value and the rowid; as many as could be read.
    std::pair<QString, std::vector<std::pair<QVariant, qint64>>> listed(const Table& t) {
        sqlite3* from = reader();
        std::vector<std::pair<QVariant, qint64>> entries;
        std::optional<Stmt> indexes = prepareDamaged(
            from, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'index' AND "
                                 "tbl_name = ? COLLATE NOCASE ORDER BY rowid"));
        if (!indexes)
            return {};
        bindText(from, indexes->get(), 1, t.name);
        std::vector<QString> names;
        while (sqlite3_step(indexes->get()) == SQLITE_ROW)
            names.push_back(columnValue(indexes->get(), 0).toString());
        for (const QString& index : names) {
            std::optional<Stmt> first = prepareDamaged(
                from, QStringLiteral("SELECT name FROM pragma_index_info(?) WHERE seqno = 0"));
            if (!first)
                continue;
            bindText(from, first->get(), 1, index);
            if (sqlite3_step(first->get()) != SQLITE_ROW ||
                sqlite3_column_type(first->get(), 0) != SQLITE_TEXT)
                continue;
            const QString column = columnValue(first->get(), 0).toString();
            std::optional<Stmt> scan =
                prepareDamaged(from, QStringLiteral("SELECT %1, rowid FROM main.%2 INDEXED BY %3")
                                         .arg(quoted(column), quoted(t.name), quoted(index)));
            if (!scan)
                continue;
            while (sqlite3_step(scan->get()) == SQLITE_ROW)
                entries.emplace_back(columnValue(scan->get(), 0),
                                     sqlite3_column_int64(scan->get(), 1));
            if (!entries.empty())
                return {column, entries};
        }
        return {};
    }

    // Reads, one by one, the rows a scan could not reach: the rowids an
    // index of the damaged file lists and those between the ends of the
    // table that the copy lacks. What still does not read is counted by
    // the index's first column.
    void recoverListed(const Table& t, bool scanFailed) {
        if (rowidColumn(t.name).isEmpty() || !attached_)
            return;
        std::vector<qint64> kept = keptRowids(t);
        const auto [column, entries] = listed(t);
        std::vector<qint64> wanted;
        // Rows read and refused are counted already, and would be refused
        // again.
        const auto settled = [&](qint64 rowid) {
            return std::binary_search(kept.begin(), kept.end(), rowid) || refused_.count(rowid) > 0;
        };
        for (const auto& entry : entries) {
            if (!settled(entry.second))
                wanted.push_back(entry.second);
        }
        // A scan stopped by damage may have passed over rows of pages that
        // still read: every gap of the rowids is tried, when there are few.
        qint64 low = t.firstRowid;
        qint64 high = t.lastRowid;
        if (!kept.empty()) {
            low = t.estimate > 0 ? std::min(low, kept.front()) : kept.front();
            high = t.estimate > 0 ? std::max(high, kept.back()) : kept.back();
        }
        // A garbage rowid at either end would make the range too long to
        // read rowid by rowid: the rows kept show where the table's rowids lie.
        if (high != aboveAll && high >= low &&
            static_cast<quint64>(high) - static_cast<quint64>(low) >= kMaxProbes) {
            if (!kept.empty())
                low = std::max(low, kept.front());
            high = static_cast<quint64>(high) - static_cast<quint64>(low) >= kMaxProbes
                       ? plus(low, kMaxProbes - 1)
                       : high;
        }
        if (scanFailed && high != aboveAll && high >= low) {
            for (qint64 rowid = low;; ++rowid) {
                if (!settled(rowid))
                    wanted.push_back(rowid);
                if (rowid == high)
                    break;
            }
        }
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (wanted.empty())
            return;
        sqlite3* from = reader();
        std::optional<Stmt> select =
            prepareDamaged(from, QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid = ?")
                                     .arg(t.selectList, quoted(t.name)));
        if (!select)
            return;
        Stmt insert =
            prepareOn(db_, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) VALUES (%3)")
                               .arg(quoted(t.name), t.insertList,
                                    QStringList(t.width, QStringLiteral("?")).join(u',')));
        width_ = t.width;
        // Rows a whole scan read and the fresh table refused are counted.
        recounting_ = !scanFailed;
        execRaw(db_, "BEGIN");
        const QString byRowid = QStringLiteral("SELECT rowid, %1 FROM main.%2 WHERE rowid = ?")
                                    .arg(t.selectList, quoted(t.name));
        std::optional<Stmt> lenient;
        for (qint64 rowid : wanted) {
            sqlite3_reset(select->get());
            bindInt(from, select->get(), 1, rowid);
            int rc = sqlite3_step(select->get());
            if (rc == SQLITE_ROW) {
                copyRow(select->get(), insert.get());
            } else if (rc != SQLITE_DONE) {
                readFailed(from, rc);
                if (!lenient)
                    lenient = prepareDamaged(lenientReader(), byRowid);
                if (lenient) {
                    sqlite3_reset(lenient->get());
                    bindInt(lenient_.get(), lenient->get(), 1, rowid);
                    rc = sqlite3_step(lenient->get());
                    if (rc == SQLITE_ROW)
                        copyRow(lenient->get(), insert.get());
                    sqlite3_reset(lenient->get());
                }
            }
            rowRead();
        }
        sqlite3_reset(select->get());
        execRaw(db_, "COMMIT");
        recounting_ = false;
        // What the index lists and the copy still lacks is lost.
        kept = keptRowids(t);
        RepairReport::LostRows lost{t.name, column, {}};
        for (const auto& entry : entries) {
            if (settled(entry.second))
                continue;
            const QVariant& value = entry.first;
            auto at = std::find_if(lost.byValue.begin(), lost.byValue.end(),
                                   [&value](const auto& v) { return v.first == value; });
            if (at == lost.byValue.end())
                lost.byValue.emplace_back(value, 1);
            else
                ++at->second;
        }
        if (!lost.byValue.empty()) {
            complete_ = false;
            lost_.push_back(std::move(lost));
        }
    }
    qint64 indexCount(const QString& table) {
        Stmt count = prepareOn(db_, QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE "
                                                   "type = 'index' AND tbl_name = ?"));
        bindText(db_, count.get(), 1, table);
        return sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : 0;
    }

    // A whole copy's progress: SQLite's steps, so many to a row.
    static int copying(void* data) {
        auto* self = static_cast<Salvage*>(data);
        try {
            if (*self->stopped_ && (*self->stopped_)())
                return 1;
            if (self->current_) {
                const qint64 rows = ++self->ticks_ * kOpsPerTick / self->opsPerRow_;
                self->highest_ = plus(self->current_->firstRowid, static_cast<quint64>(rows) - 1);
            }
            self->report();
        } catch (...) {
            self->progressFailure_ = std::current_exception();
            return 1;
        }
        return 0;
    }

    static constexpr int kOpsPerTick = 16384;
    const std::function<bool()>* stopped_ = nullptr;
    qint64 ticks_ = 0;
    qint64 opsPerRow_ = 4;
    qint64 doneBefore_ = 0;
    qint64 total_ = 0;
    std::exception_ptr progressFailure_;
};

std::vector<QString> tablesOf(sqlite3* db) {
    Stmt list = prepareOn(db, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = "
                                             "'table' AND substr(name, 1, 7) <> 'sqlite_' "
                                             "ORDER BY rowid"));
    std::vector<QString> tables;
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW)
        tables.push_back(columnValue(list.get(), 0).toString());
    if (rc != SQLITE_DONE)
        throwFrom(db);
    return tables;
}

// The indexes the schema made, with the SQL that makes them; not those of
// a table's own constraints, which the copy needs.
std::vector<std::pair<QString, QString>> indexesOf(sqlite3* db) {
    Stmt list = prepareOn(db, QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE "
                                             "type = 'index' AND sql IS NOT NULL ORDER BY rowid"));
    std::vector<std::pair<QString, QString>> indexes;
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW)
        indexes.emplace_back(columnValue(list.get(), 0).toString(),
                             columnValue(list.get(), 1).toString());
    if (rc != SQLITE_DONE)
        throwFrom(db);
    return indexes;
}

qint64 rowCount(sqlite3* db, const QString& table, const char* schema) {
    Stmt count = prepareOn(
        db, QStringLiteral("SELECT count(*) FROM %1.%2").arg(QLatin1String(schema), quoted(table)));
    if (sqlite3_step(count.get()) != SQLITE_ROW)
        throwFrom(db);
    return sqlite3_column_int64(count.get(), 0);
}

// Text columns: those SQLite gives text affinity by their declared type.
bool isTextColumn(QString type) {
    type = type.toUpper();
    return !type.contains(QLatin1String("INT")) &&
           (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
            type.contains(QLatin1String("TEXT")));
}

// Damage leaves bytes in text columns that are no UTF-8 text: garbage, a
// blob, bytes of another encoding. Each such value is read as a text file
// is read, so that every later reader sees text: as UTF-8 where its bytes
// are that, else as Windows-1252, which takes every byte.
class TextMender {
public:
    explicit TextMender(sqlite3* db) : db_(db) {
        for (const auto& [name, function] : {std::pair{"sound_text", &TextMender::soundText},
                                             std::pair{"mended_text", &TextMender::mendedText}}) {
            if (sqlite3_create_function_v2(db_, name, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, this,
                                           function, nullptr, nullptr, nullptr) != SQLITE_OK)
                throwFrom(db_);
        }
    }

    // Mends every text column of the table in one pass over its rows.
    void mend(const QString& table) {
        Stmt info = prepareOn(db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        bindText(db_, info.get(), 1, table);
        QStringList sets;
        QStringList unsound;
        int rc;
        while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
            if (!isTextColumn(columnValue(info.get(), 1).toString()))
                continue;
            const QString column = quoted(columnValue(info.get(), 0).toString());
            sets << QStringLiteral("%1 = mended_text(%1)").arg(column);
            unsound << QStringLiteral("NOT sound_text(%1)").arg(column);
        }
        if (rc != SQLITE_DONE)
            throwFrom(db_);
        if (sets.isEmpty())
            return;
        Stmt update = prepareOn(
            db_, QStringLiteral("UPDATE main.%1 SET %2 WHERE %3")
                     .arg(quoted(table), sets.join(u','), unsound.join(QLatin1String(" OR "))));
        if (sqlite3_step(update.get()) != SQLITE_DONE)
            throwFrom(db_);
    }

    qint64 mended() const { return mended_; }

private:
    static bool isSound(sqlite3_value* value) {
        switch (sqlite3_value_type(value)) {
        case SQLITE_BLOB:
            return false;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return isValidUtf8(QByteArray::fromRawData(text, sqlite3_value_bytes(value)));
        }
        default:
            return true;
        }
    }

    static void soundText(sqlite3_context* ctx, int, sqlite3_value** argv) {
        sqlite3_result_int(ctx, isSound(argv[0]) ? 1 : 0);
    }

    static void mendedText(sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (isSound(argv[0])) {
            sqlite3_result_value(ctx, argv[0]);
            return;
        }
        const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
        const auto* data = static_cast<const char*>(blob ? sqlite3_value_blob(argv[0])
                                                         : sqlite3_value_text(argv[0]));
        const QByteArray bytes = QByteArray::fromRawData(data, sqlite3_value_bytes(argv[0]));
        QByteArray text;
        if (isValidUtf8(bytes)) {
            text = bytes;
        } else {
            QString decoded(bytes.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i)
                decoded[i] = cp1252::decode(static_cast<unsigned char>(bytes[i]));
            text = decoded.toUtf8();
        }
        sqlite3_result_text64(ctx, text.isNull() ? "" : text.constData(),
                              static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
        ++static_cast<TextMender*>(sqlite3_user_data(ctx))->mended_;
    }

    sqlite3* db_;
    qint64 mended_ = 0;
};

bool hasContent(const QString& file) {
    const QFileInfo info(file);
    return info.exists() && info.size() > 0;
}

// Gives the bytes of source a second name: a hard link where the file
// system has them, else a copy. Written under a temporary name and moved
// into place, so that copy is whole or the one before.
void keepAs(const QString& source, const QString& copy) {
    namespace fs = std::filesystem;
    TempFile temp(copy, ".keep");
    const fs::path from(source.toStdU16String());
    const fs::path to(temp.path().toStdU16String());
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    if (ec)
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not keep the damaged file as '%1': %2")
                           .arg(native(copy), QString::fromLocal8Bit(ec.message().c_str())));
    replaceFileAtomically(temp.path(), copy);
    temp.keep();
}

bool isFree(const QString& name) {
    if (QFileInfo::exists(name))
        return false;
    for (const char* suffix : kSideFileSuffixes) {
        if (QFileInfo::exists(name + QLatin1String(suffix)))
            return false;
    }
    return true;
}

// Keeps the damaged file beside itself as `file`.damaged, or under the first
// free name of `file`.damaged-2, -3 and on: the copy of an earlier repair
// may hold rows this one lost. Its log and journal go with it under that
// name, so that SQLite reads the copy as it would have read the file.
QString keepDamagedCopy(const QString& file) {
    QString copy = file + QStringLiteral(".damaged");
    for (int n = 2; !isFree(copy); ++n)
        copy = file + QStringLiteral(".damaged-%1").arg(n);
    keepAs(file, copy);
    for (const char* suffix : {"-wal", "-journal"}) {
        if (hasContent(file + QLatin1String(suffix)))
            keepAs(file + QLatin1String(suffix), copy + QLatin1String(suffix));
    }
    return copy;
}

} // namespace

void requireDatabaseFile(const QString& path) {
    checkReadable(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not read the file '%1': %2")
                                          .arg(native(path), file.errorString()));
    const QByteArray header = file.read(100);
    if (file.error() != QFileDevice::NoError)
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not read the file '%1': %2")
                                          .arg(native(path), file.errorString()));
    // SQLite takes an empty file as an empty database.
    if (header.isEmpty())
        return;
    if (header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return;
    // The header lost as a whole, or its first bytes only: the payload
    // fractions at 21 to 23 are the same in every database.
    if (header.count('\0') == header.size())
        return;
    if (header.size() == 100 && header.mid(21, 3) == QByteArrayView("\x40\x20\x20", 3))
        return;
    throw AppError(ErrNo::General,
                   QStringLiteral("The file '%1' is not a database file, so it was not repaired. "
                                  "Nothing was changed.")
                       .arg(native(path)));
}

qint64 repairRoomNeeded(const QString& path) {
    const QFileInfo info(path);
    const QString file = info.isSymLink() ? info.canonicalFilePath() : path;
    const qint64 size = QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
    // The rebuilt file, and as much again for its search index and journal
    // while it is finished; the copy of the damaged file is a second name
    // for its bytes where the file system allows.
    constexpr qint64 slack = qint64(1) << 20;
    return 2 * size + slack;
}

namespace {

QString megabytes(qint64 bytes) {
    constexpr qint64 mib = qint64(1) << 20;
    return QString::number((bytes + mib - 1) / mib);
}

// Refuses a repair, before anything is written, where the folder lacks the
// room it needs, or where this program may not write a file as big as the
// rebuilt one.
void requireRoom(const QString& file) {
    const qint64 needed = repairRoomNeeded(file);
    const QStorageInfo storage(QFileInfo(file).absolutePath());
    qint64 room = storage.isValid() ? storage.bytesAvailable() : -1;
#ifndef _WIN32
    rlimit limit{};
    const qint64 size = QFileInfo(file).size();
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<qint64>(limit.rlim_cur) < size)
        room = std::min<qint64>(room < 0 ? needed : room, static_cast<qint64>(limit.rlim_cur));
#endif
    if (room >= 0 && room < needed)
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("There is not enough free space beside '%1' to repair it: a "
                                      "repair needs about %2 MB, and %3 MB are free. Nothing was "
                                      "changed.")
                           .arg(native(file), megabytes(needed), megabytes(room)));
}

// Whether SQLite's own check finds every page and index of the file sound.
bool checksSound(const QString& uri) {
    try {
        DbHandle db = openRaw(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        // Read through a map of the file and a cache of its own: the check
        // visits every page, those of the indexes many times.
        execRaw(db.get(), "PRAGMA mmap_size=4294967296");
        execRaw(db.get(), "PRAGMA cache_size=-65536");
        Stmt check = prepareOn(db.get(), QStringLiteral("PRAGMA integrity_check(1)"));
        return sqlite3_step(check.get()) == SQLITE_ROW &&
               columnValue(check.get(), 0).toString() == QLatin1String("ok");
    } catch (const AppError&) {
        return false;
    }
}

// A write that failed for want of room: the disk, or the largest file this
// program may write.
bool outOfRoom(const AppError& e) {
    const QString& text = e.description();
    return text.contains(QLatin1String("disk is full"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("I/O error"), Qt::CaseInsensitive);
}

// What SQLite's check of the file says, from the thread it runs on.
struct SoundCheck {
    enum : int { Running, Damaged, Sound };
    std::atomic<int> state{Running};
    std::future<void> done;

    explicit SoundCheck(const QString& uri) {
        done = std::async(std::launch::async,
                          [this, uri] { state = checksSound(uri) ? Sound : Damaged; });
    }
    bool damagedYet() const { return state.load() == Damaged; }
    bool sound() {
        if (done.valid())
            done.get();
        return state.load() == Sound;
    }
};

// Fills the fresh file at freshPath with what can be read of the damaged
// file. With whole, the file is taken to be sound and to hold the tables as
// the schema makes them: each is copied as SQLite copies a table in one
// statement, its indexes with it, and so are the tables of derivedSql that
// the damaged file holds as made; false when that could not be done (the
// check found damage, a table differs, a read failed), and the fresh file
// is of no use. Without whole, every row that reads is saved, and the
// schema's indexes are made once the rows are in.
bool salvageInto(const QString& freshPath, const QString& file, bool hasLog,
                 const QString& schemaSql, const QString& derivedSql,
                 const RepairProgress& progress, SoundCheck& check, bool whole,
                 RepairReport& report) {
    DbHandle fresh = openRaw(freshPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI);
    // A failure throws the file away, so nothing is synced until the end.
    execRaw(fresh.get(), "PRAGMA synchronous=OFF");
    execRaw(fresh.get(), "PRAGMA cache_size=-65536");
    Salvage salvage(fresh.get(), file, hasLog, progress);
    // Attached first: no database can be attached inside a transaction,
    // and the schema may open one.
    salvage.attach();
    execRaw(fresh.get(), schemaSql.toUtf8().constData());
    if (!sqlite3_get_autocommit(fresh.get()))
        execRaw(fresh.get(), "COMMIT");
    const std::vector<QString> tables = tablesOf(fresh.get());
    const std::vector<std::pair<QString, QString>> indexes = indexesOf(fresh.get());
    if (whole) {
        for (const QString& table : tables) {
            if (!salvage.sameAsMade(table))
                return false;
        }
        std::vector<QString> copied = tables;
        if (!derivedSql.isEmpty()) {
            execRaw(fresh.get(), derivedSql.toUtf8().constData());
            if (!sqlite3_get_autocommit(fresh.get()))
                execRaw(fresh.get(), "COMMIT");
            // What the damaged file does not hold as made is left to the
            // caller to build.
            for (const QString& table : tablesOf(fresh.get())) {
                if (std::find(tables.begin(), tables.end(), table) != tables.end())
                    continue;
                if (salvage.sameAsMade(table))
                    copied.push_back(table);
                else
                    execRaw(fresh.get(), QStringLiteral("DROP TABLE main.%1")
                                             .arg(quoted(table))
                                             .toUtf8()
                                             .constData());
            }
        }
        const std::function<bool()> damaged = [&check] {
            return check.damagedYet();
        };
        if (!salvage.copyWhole(copied, damaged))
            return false;
        salvage.detach();
    } else {
        // The schema's own indexes are made once the rows are in, each in
        // one sorted pass instead of an insert per row.
        for (const auto& [name, sql] : indexes)
            execRaw(fresh.get(),
                    QStringLiteral("DROP INDEX main.%1").arg(quoted(name)).toUtf8().constData());
        salvage.setSuspect(!check.sound());
        salvage.copy(tables);
        salvage.detach();
    }
    TextMender texts(fresh.get());
    execRaw(fresh.get(), "BEGIN");
    for (const QString& table : tables)
        texts.mend(table);
    if (!whole) {
        for (const auto& [name, sql] : indexes)
            execRaw(fresh.get(), sql.toUtf8().constData());
    }
    execRaw(fresh.get(), "COMMIT");
    // The texts are mended meanwhile; a copy of a damaged file is no use.
    if (whole && !check.sound())
        return false;
    report.textsMended = texts.mended();
    for (const QString& table : tables)
        report.rowsKept.emplace_back(table, rowCount(fresh.get(), table));
    report.rowsLeftOut = salvage.leftOut();
    report.rowsLost = salvage.lost();
    report.sound = check.sound() && salvage.allFound() && report.rowsLost.empty();
    report.complete = salvage.complete();

    // The same journal mode as every file the program opens.
    execRaw(fresh.get(), "PRAGMA journal_mode=WAL");
    closeRaw(fresh);
    // A clean close folds the log back into the file and removes it; one
    // left behind would hold data.
    if (QFileInfo::exists(freshPath + QStringLiteral("-wal")))
        throw AppError(ErrNo::General,
                       QStringLiteral("Could not finish writing the repaired database beside '%1'.")
                           .arg(native(file)));
    return true;
}

} // namespace

RepairReport repairDatabaseFile(const QString& path, const QString& schemaSql,
                                const RepairProgress& progress, const RepairFinish& finish,
                                const QString& derivedSql) {
    requireDatabaseFile(path);
    // A link stays a link: the file it names is rebuilt, beside itself, so
    // that the last rename stays on one file system.
    const QFileInfo info(path);
    const QString file = info.isSymLink() ? info.canonicalFilePath() : path;
    requireRoom(file);
    requireOwnLog(file);
    // A rollback journal cannot be replayed by a reader; the copy keeps it.
    const bool hasLog = hasContent(file + QStringLiteral("-wal"));

    RepairReport report;
    TempFile temp(file, ".repair");
    bool dropped = false;
    try {
        // The check reads the whole file, on a thread of its own while the
        // file is copied as if it were sound; if it finds damage, the copy
        // goes and the rows are saved one table after another.
        SoundCheck check(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                         (hasLog ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1")));
        // The second pass reports on from where the first one came, whose
        // total held the tables it copied beside.
        double shown = 0;
        qint64 lastDone = 0, lastTotal = -1;
        const RepairProgress onward = [&](qint64 done, qint64 total) {
            if (total > 0)
                shown = std::max(shown, double(done) / double(total));
            done = std::max(done, std::min(total, qint64(std::ceil(shown * double(total)))));
            if (total == lastTotal)
                done = std::max(done, lastDone);
            lastDone = done;
            lastTotal = total;
            progress(done, total);
        };
        const RepairProgress& told = progress ? onward : progress;
        if (!salvageInto(temp.path(), file, hasLog, schemaSql, derivedSql, told, check, true,
                         report)) {
            report = RepairReport();
            for (const char* suffix : kSideFileSuffixes)
                QFile::remove(temp.path() + QLatin1String(suffix));
            if (!QFile::resize(temp.path(), 0))
                throw AppError(
                    ErrNo::FileIo,
                    QStringLiteral("Could not empty the file '%1'.").arg(native(temp.path())));
            salvageInto(temp.path(), file, hasLog, schemaSql, derivedSql, told, check, false,
                        report);
        }
        report.sound = report.sound && report.complete && report.textsMended == 0;
        dropped = finish ? finish(temp.path(), report)
                         : std::any_of(report.rowsLeftOut.begin(), report.rowsLeftOut.end(),
                                       [](const auto& table) { return table.second > 0; });
    } catch (const AppError& e) {
        // Nothing of the file was touched yet: the rebuilt one goes.
        if (!outOfRoom(e))
            throw;
        throw AppError(e.number(),
                       e.description() +
                           QStringLiteral(" The database file '%1' was not changed; a repair "
                                          "needs about %2 MB free beside it.")
                               .arg(native(file), megabytes(repairRoomNeeded(file))));
    }
    report.sound = report.sound && !dropped;
    if (!QFile::setPermissions(temp.path(), QFileInfo(file).permissions()))
        throw AppError(
            ErrNo::FileIo,
            QStringLiteral("Could not set the permissions of '%1'.").arg(native(temp.path())));

    if (!report.sound)
        report.damagedCopy = keepDamagedCopy(file);

    // The damaged file's side files would be replayed onto the new file.
    // Their content is kept with the damaged copy now, and no other
    // connection has them open: the caller holds the file exclusively, so
    // they are leftovers of a crash or of the salvage's own reading.
    removeSideFiles(file);

    replaceFileAtomically(temp.path(), file);
    temp.keep();
    return report;
}

} // namespace dao::DBEngine
