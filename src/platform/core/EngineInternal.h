#pragma once

// What the engine's source files share: the connection, statements that
// finalize themselves, and the helpers that turn SQLite's results into
// AppErrors. Only the engine includes this.

#include "platform/core/Engine.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <sqlite3.h>

namespace dao::detail {

// How long SQLite itself retries a lock before it says the database is
// busy; a write then waits on in waitForWriters, in slices this long.
constexpr int busyTimeoutMs = 5000;
constexpr int waitSliceMs = 100;
// Steps of SQLite's machine between two looks at Database::interrupt.
constexpr int kInterruptCheckSteps = 1000;

// SQLite's failure rc on db as an AppError; failures of the file name it.
AppError engineFailure(sqlite3* db, int rc, const QString& path);
[[noreturn]] void throwClosed();
[[noreturn]] void throwNoCurrentRecord();
AppError notSound(const QString& path);
AppError notFound(const QString& path);
bool isDamage(int rc);
// SQLite's lower-case fragment as a sentence for a message box.
QString readable(const char* message);
QString quoted(const QString& identifier);
bool sameName(const QString& a, const QString& b);

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// One prepared statement, finalized when it goes out of scope.
class Stmt {
public:
    Stmt() = default;
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() { sqlite3_finalize(s_); }
    Stmt(Stmt&& other) noexcept : s_(other.release()) {}
    Stmt& operator=(Stmt&& other) noexcept {
        if (this != &other) {
            sqlite3_finalize(s_);
            s_ = other.release();
        }
        return *this;
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return s_; }
    sqlite3_stmt* release() {
        sqlite3_stmt* s = s_;
        s_ = nullptr;
        return s;
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

QVariant columnValue(sqlite3_stmt* stmt, int i);
// Binds one value; returns the SQLite result code.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);

} // namespace dao::detail

namespace dao {

class Connection {
public:
    explicit Connection(QString filePath) : path(std::move(filePath)) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Finalizes the statements that recordsets and prepared statements still
    // hold (they see the closed connection and never touch them again), then
    // closes. Statements of SQLite's own modules are theirs to finalize.
    // A file that was moved away keeps what was written to it, and its side
    // files do not stay behind at the path.
    void close();
    // The same without a look at the file.
    void closeHandle();

    // A file as the system knows it, to tell it from another at the same path.
    struct FileId {
        bool known = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId& o) const {
            return known && o.known && device == o.device && inode == o.inode;
        }
    };

    sqlite3* db = nullptr;
    QString path;
    // The database file when it was opened for writing (unknown when read
    // only), and its log and shared memory once they exist. sidePath is the
    // name SQLite gives them, a link resolved, before "-wal" and "-shm".
    FileId file;
    // The file at the path when it was opened, also when read only.
    FileId opened;
    FileId log;
    FileId shm;
    QString sidePath;
    // Statements that outlive one call: open recordsets, prepared statements.
    std::set<sqlite3_stmt*> held;
    // Set by the like function when its pattern is malformed, so that the
    // failing statement reports the pattern's own error number.
    QString patternError;
    // The workspace's, told while a write waits for another program's.
    std::shared_ptr<WaitHandler> wait;
    // Set by Database::interrupt from another thread: a statement running
    // then stops at its next progress check, and none starts.
    std::atomic<bool> interrupted{false};
    // The name under which this process counts the connection among those
    // it has open for writing; empty when it is not counted.
    QString counted;
};

namespace detail {
// Runs attempt (one try of a write that returns SQLite's result code), and
// again for as long as another connection's write holds the database,
// telling conn's wait handler; the last result code. Throws when the
// handler stops the wait.
int waitForWriters(Connection& conn, const std::function<int()>& attempt);
} // namespace detail

} // namespace dao

namespace dao::detail {

// A file beside the target that is removed, together with SQLite's side
// files, unless it is kept.
class TempFile {
public:
    TempFile(const QString& target, const char* tag);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const QString& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    QString path_;
};

[[noreturn]] void throwEngine(Connection& conn, int rc);
Connection& openConn(const std::shared_ptr<Connection>& conn);
// Binds params to the statement's placeholders, all of them.
void bindAll(Connection& conn, sqlite3_stmt* stmt, const Params& params);
// Prepares exactly one statement, with SQLite's SQLITE_PREPARE_* flags.
Stmt compile(Connection& conn, const QString& sql, unsigned prepareFlags = 0);
// Prepares exactly one statement and binds params to its placeholders.
Stmt prepare(Connection& conn, const QString& sql, const Params& params);
void runToEnd(Connection& conn, sqlite3_stmt* stmt);
// Runs a write to its end and resets it; outside a transaction it waits
// while another program writes.
void execWaiting(Connection& conn, sqlite3_stmt* stmt);
// The name like() knows a compiled pattern by, bound as a pointer.
inline constexpr const char* kPatternPointer = "JetPattern";
// Begins a write transaction on every open connection of the list, or on
// none: true when begun; false, when waiting is not asked for, as another
// program writes.
bool beginAll(const std::vector<std::weak_ptr<Connection>>& open, bool wait);
// The connections of the list that are open.
std::vector<Connection*> openOf(const std::vector<std::weak_ptr<Connection>>& open);
void exec(Connection& conn, const QString& sql, const Params& params = {});
// Adds trigram_key(text) and the table-valued trigram_match(table, query)
// of the trigram index to the connection (Trigrams.h), and the tokenizer
// that earlier versions' FTS5 tables name.
void registerTrigramFunctions(Connection& conn);
// Opens an existing file and proves it is a sound database; for reading
// only when readOnly, or when the file may not be written.
std::shared_ptr<Connection> openConnection(const QString& path, bool readOnly = false);
// Before a write is committed: throws ErrNo::DatabaseMoved, naming the path,
// when the file opened is no longer the one at its path (moved, replaced or
// deleted). The connection is then rolled back and closed first, what it
// committed stays in the file it had open, and its side files are gone from
// the path.
void checkUnmoved(Connection& conn);

// Throws, naming the log, when the file's log is not the file's own: a log
// that no connection uses, which SQLite would replay onto the file, and
// with which the file reads as damaged while alone it reads well, or whose
// pages are of another size. Reads only: the file and the log stay as they
// are.
void requireOwnLog(const QString& path);

// Raw handles for maintenance, outside any Database.
DbHandle openRaw(const QString& path, int flags);
void execRaw(sqlite3* db, const char* sql);
void closeRaw(DbHandle& db);
void checkReadable(const QString& path);

} // namespace dao::detail
