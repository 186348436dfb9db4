#pragma once

// A small database engine adapter over SQLite with the operations the program
// needs: one workspace, databases opened through it, forward-only snapshot
// recordsets, a table recordset read in stored order, and maintenance of a
// closed file (compact, repair). Every failure is thrown as an AppError.

#include "platform/core/AppError.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {
class Statement;
class Transaction;
} // namespace sql

namespace dao {

// The one type and option of OpenRecordset: a read from start to end.
constexpr int dbOpenSnapshot = 4;
constexpr int dbForwardOnly = 256;

// Values bound to the statement's "?" placeholders, in order. A null
// QVariant binds NULL, integers bind as 64-bit integers, a QByteArray as a
// blob, all else as text.
using Params = std::vector<QVariant>;

class Connection;

// Told while a write waits for another program's write to end, with the
// milliseconds waited so far, and once with -1 when the wait is over.
// Returning false stops the wait: the write fails and changes nothing.
using WaitHandler = std::function<bool(qint64 waitedMs)>;

class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

    // True once no current row is left; at once for an empty result.
    bool EOF_() const;
    void MoveNext();
    // Table recordsets only: moves to the last row in stored order.
    void MoveLast();

    // Value of the current row's column at a 0-based position.
    QVariant Field(int position) const;
    // The same as text, or as a number, without a QVariant between: for
    // reading many rows. NULL gives the empty text and 0.
    QString Text(int position) const;
    qint64 Integer(int position) const;
    // The text as SQLite stores it, UTF-8, valid until the next move.
    QByteArrayView utf8(int position) const;
    // The bytes of a blob as stored, valid until the next move: unlike
    // utf8(), not copied to be ended by a NUL.
    QByteArrayView bytes(int position) const;
    // Value of a field by name.
    QVariant Value(const QString& name) const;

    void Close();
    bool isOpen() const;

private:
    friend class Database;
    struct Impl;
    // The column's stored bytes, as text (ended by a NUL) or as a blob.
    QByteArrayView stored(int position, bool asText) const;
    // The state of an open recordset; throws when it or its database is closed.
    Impl& open() const;
    std::unique_ptr<Impl> d;
};

// A statement prepared once and run many times with new values.
class Statement {
public:
    Statement();
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    // Binds params to the placeholders and runs the statement to its end;
    // outside a transaction it takes effect at once.
    void Execute(const Params& params);

    void Close();
    bool isOpen() const;

private:
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&);
    Database& operator=(const Database&);

    // The full path of the file as it was opened.
    QString Name() const;

    // Runs one INSERT, UPDATE or DELETE; outside a transaction it takes
    // effect at once.
    void Execute(const QString& sql, const Params& params = {});

    // One INSERT, UPDATE or DELETE with "?" placeholders, to be run many
    // times. It fails to run once the database is closed.
    Statement Prepare(const QString& sql);

    // A forward-only read of a SELECT, its placeholders bound to params.
    Recordset OpenRecordset(const QString& sql, const Params& params = {});
    // The same, with the type and option spelled out: dbOpenSnapshot and
    // dbForwardOnly are the only ones supported.
    Recordset OpenRecordset(const QString& sql, int type, int options, const Params& params = {});

    // A recordset over a whole table, rows in stored order.
    Recordset OpenTable(const QString& tableName);

    void Close();
    bool isOpen() const;
    // Opened for reading only: the file or its folder may not be written.
    bool isReadOnly() const;
    // The file at its path is no longer the one opened: another program
    // replaced it (a compact, a repair) or moved it away. Always false where
    // an open file cannot be replaced.
    bool isReplaced() const;

    // The raw connection, for tests and maintenance; null when closed.
    sqlite3* handle() const;
    // The rowid of the row the last successful INSERT of this connection
    // stored.
    qint64 lastInsertId() const;

    // The one call that may come from another thread, while the database
    // stays open: stops the statement running now, and every one that
    // starts or runs on until clearInterrupt; each fails with
    // ErrNo::Interrupted.
    void interrupt() const;
    void clearInterrupt() const;

private:
    friend class Workspace;
    friend class sql::Statement;
    friend class sql::Transaction;
    std::shared_ptr<Connection> conn_;
    QString name_;
};

class Workspace {
public:
    // Opens an existing file, readable and writable; read-only when the file
    // or its folder may not be written (by access or by the write bits), and
    // a write then fails with a message naming the file. A missing file fails
    // with ErrNo::FileNotFound and creates nothing; a file that is not a
    // database, or whose header or schema is damaged, fails with
    // ErrNo::NotSoundDatabase (3049). Damage elsewhere in the file fails
    // the first command that reads it with the same number.
    // SQL on the database has like(pattern, text), Jet's LIKE; for an index
    // of trigrams (Trigrams.h) trigram_key(text), the key of three
    // characters, and trigram_match(table, query), a table of the ids that
    // hold every trigram of the query ("abc" AND "d""e"), read from the
    // table's rows of Trigram (a key) and Ids (postings).
    // readOnly opens the file for reading only, whatever it allows: a
    // connection of another thread that only reads.
    Database OpenDatabase(const QString& path, bool readOnly = false);

    // Transactions over every database open in this workspace. BeginTrans
    // waits while another program writes (see setWaitHandler); TryBeginTrans
    // does not: false, with nothing begun, when another program writes now.
    void BeginTrans();
    bool TryBeginTrans();
    void CommitTrans();
    void Rollback();

    void Close();

    // Told while a write of this workspace's databases waits for another
    // program's write; without one, the write waits as long as it takes.
    void setWaitHandler(WaitHandler handler);

private:
    friend class sql::Transaction;
    std::vector<std::weak_ptr<Connection>> open_;
    std::shared_ptr<WaitHandler> wait_ = std::make_shared<WaitHandler>();
};

// The files SQLite keeps beside a database: its log, its shared memory and
// its rollback journal.
inline constexpr const char* kSideFileSuffixes[] = {"-wal", "-shm", "-journal"};

// Removes the side files of the database at path; throws AppError when one
// stays. Only for a file that no connection has open.
void removeSideFiles(const QString& path);

namespace DBEngine {
// Creates a new database file at path from schemaSql, a script of CREATE
// and INSERT statements. Fails when a file is there or cannot be written;
// nothing is left behind then.
void createDatabase(const QString& path, const QString& schemaSql);

// Writes a compacted copy of the closed database at source to destination.
void compactDatabaseFile(const QString& source, const QString& destination);

// What a repair kept of the damaged file.
struct RepairReport {
    // False when some part of the damaged file could not be read: rows may
    // have been lost.
    bool complete = true;
    // Every table of the repaired file with the rows it holds, in the order
    // the schema creates them.
    std::vector<std::pair<QString, qint64>> rowsKept;
    // The same tables with the rows that were read but that the fresh table
    // refused: a value it does not take (a NULL where it wants one, a
    // garbage type) or a key it holds already.
    std::vector<std::pair<QString, qint64>> rowsLeftOut;
    // Rows that no read could give back but that an index of the damaged
    // file still lists, per table, by the value of that index's first
    // column (a NULL where the index could not give it); the column's name
    // with them. Only of tables whose rowid is a column of their own.
    struct LostRows {
        QString table;
        QString column;
        std::vector<std::pair<QVariant, qint64>> byValue;
    };
    std::vector<LostRows> rowsLost;
    // Values of text columns that were not valid UTF-8 text, each read as
    // a text file is read: as UTF-8 where its bytes are that, else as
    // Windows-1252.
    qint64 textsMended = 0;
    // Every page of the file as it was read well (SQLite's integrity
    // check), every table was there, and nothing was lost.
    bool sound = false;
    // The damaged file as it was, kept beside it under its name followed by
    // ".damaged", or ".damaged-2" and on where an earlier repair's copy
    // lies; its log or journal, if it had one, lies beside the copy with
    // "-wal" or "-journal" added, where SQLite reads it with the copy. Empty
    // when the file was sound and the finish dropped nothing: nothing of it
    // is lost then.
    QString damagedCopy;
};

// Run on the rebuilt file, closed, before it replaces the damaged one, with
// the report so far: true when rows were lost (left out by the salvage or
// taken out by the finish), so that the file as it was must be kept.
// Without one, any row left out keeps it.
using RepairFinish = std::function<bool(const QString& rebuilt, const RepairReport& report)>;

// Told now and then how far a repair is: rows done of the rows the damaged
// file's tables are estimated to hold.
using RepairProgress = std::function<void(qint64 done, qint64 total)>;

// Fails with an AppError naming the file, and changes nothing, when the file
// at path holds something other than an SQLite database: one that begins
// with SQLite's header, or whose header has been zeroed, is a database, if
// damaged; so is an empty file.
void requireDatabaseFile(const QString& path);

// Rebuilds the closed file at path: a fresh file is made from schemaSql (a
// script of CREATE and INSERT statements), every row that can still be read
// from the damaged file's tables of the same names is copied into it, the
// damaged file is kept beside it, and the fresh file replaces it atomically.
// A symbolic link at path stays; the file it names is repaired. The caller
// makes sure that no other connection has the file open. Every text column
// of the fresh file holds valid UTF-8 text afterwards. Fails, leaving the
// file as it was, when the file cannot be read at all (missing, no
// permission) or is no database (requireDatabaseFile).
// Refuses before it changes anything when the folder lacks the room a
// repair needs (twice the file with its log); when the room runs out
// midway, the file stays as it was and the failure says how much is needed.
// A file that SQLite's check finds sound and that holds the schema's tables
// as the script makes them is copied as VACUUM copies it, table by table
// with their indexes. The tables of derivedSql (made from the others'
// rows) are copied then too, where the file holds them as that script
// makes them; otherwise the fresh file lacks them, for the caller to build.
RepairReport repairDatabaseFile(const QString& path, const QString& schemaSql,
                                const RepairProgress& progress = {},
                                const RepairFinish& finish = {}, const QString& derivedSql = {});

// The bytes a repair of the file at path needs free beside it.
qint64 repairRoomNeeded(const QString& path);
} // namespace DBEngine

} // namespace dao
