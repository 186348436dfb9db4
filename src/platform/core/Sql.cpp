/*
 * Wraps SQLite statements and transactions so that leaving a scope gives back what they hold. A
 * Statement enters its handle in the connection's held set and tracks whether it is running and
 * has a row: binds and reset() start it over, step() moves it, and the column reads demand a
 * current row. A Transaction begins a real transaction or, inside an open one, a savepoint, and
 * its destructor undoes what commit() did not finish.
 */
#include "platform/core/Sql.h"

#include "platform/core/EngineInternal.h"
#include "platform/core/JetLike.h"

namespace sql {

using namespace dao::detail;

// Ties a statement to its connection: the shared pointer keeps the Connection object alive, even
// closed, for as long as the statement exists.
struct Statement::Impl {
    Impl(std::shared_ptr<dao::Connection> c, Stmt s) : conn(std::move(c)), stmt(std::move(s)) {
        conn->held.insert(stmt.get());
    }
    // A closed connection has finalized the statement already.
    ~Impl() {
        // The handle leaves held before stmt finalizes it. After a close, release() gives it up so
        // that it is not finalized a second time.
        if (conn->db)
            conn->held.erase(stmt.get());
        else
            stmt.release();
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    int check(int rc) const {
        if (rc != SQLITE_OK)
            throwEngine(*conn, rc);
        return rc;
    }
    // Binds start the statement over, as SQLite requires.
    sqlite3_stmt* forBind() {
        // SQLite refuses a bind on a statement that has been stepped and not reset. The reset
        // keeps the earlier binds, but the current row can no longer be read.
        if (running) {
            sqlite3_reset(stmt.get());
            running = false;
            hasRow = false;
        }
        return stmt.get();
    }

    std::shared_ptr<dao::Connection> conn;
    Stmt stmt;
    bool running = false;
    bool hasRow = false;
};

Statement::Statement(dao::Database& db, const QString& sql, Reuse reuse) {
    dao::Connection& conn = openConn(db.conn_);
    d = std::make_unique<Impl>(
        db.conn_, compile(conn, sql, reuse == Reuse::Often ? SQLITE_PREPARE_PERSISTENT : 0));
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

Statement::Impl& Statement::open() const {
    // A moved-from statement has no Impl, and a closed connection has no db.
    if (!d || !d->conn->db)
        throwClosed();
    return *d;
}

Statement& Statement::bindInteger(int index, qint64 value) {
    Impl& s = open();
    s.check(sqlite3_bind_int64(s.forBind(), index, value));
    return *this;
}

Statement& Statement::bind(int index, const QString& text) {
    return bind(index, QVariant(text));
}

Statement& Statement::bind(int index, const QByteArray& bytes) {
    return bind(index, QVariant(bytes));
}

Statement& Statement::bind(int index, std::nullptr_t) {
    Impl& s = open();
    s.check(sqlite3_bind_null(s.forBind(), index));
    return *this;
}

Statement& Statement::bind(int index, const QVariant& value) {
    Impl& s = open();
    s.check(bindValue(s.forBind(), index, value));
    return *this;
}

Statement& Statement::bind(int index, const JetPattern& pattern) {
    Impl& s = open();
    // SQLite gets no destructor and so does not own the pattern. The type name has to match the
    // one the reading function asks for, or that function sees NULL.
    s.check(sqlite3_bind_pointer(s.forBind(), index, const_cast<JetPattern*>(&pattern),
                                 kPatternPointer, nullptr));
    return *this;
}

Statement& Statement::bindAll(const dao::Params& values) {
    Impl& s = open();
    dao::detail::bindAll(*s.conn, s.forBind(), values);
    return *this;
}

bool Statement::step() {
    Impl& s = open();
    dao::Connection& conn = *s.conn;
    if (!s.running) {
        // A statement kept for many runs may start after an interrupt.
        if (conn.interrupted)
            throwEngine(conn, SQLITE_INTERRUPT);
        conn.patternError.clear();
        s.running = true;
    }
    const int rc = sqlite3_step(s.stmt.get());
    if (rc == SQLITE_ROW) {
        s.hasRow = true;
        return true;
    }
    // Both flags are cleared before a possible throw, so the statement can be run again after a
    // failure. The error comes from rc, not from the reset.
    s.hasRow = false;
    s.running = false;
    // Ends the read at once, so a statement left open holds back no commit
    // or checkpoint.
    sqlite3_reset(s.stmt.get());
    if (rc != SQLITE_DONE)
        throwEngine(conn, rc);
    return false;
}

void Statement::execute() {
    Impl& s = open();
    dao::Connection& conn = *s.conn;
    sqlite3_stmt* stmt = s.stmt.get();
    // Only a write outside a transaction commits by itself, so checkUnmoved() runs here; in a
    // transaction over one database commit() calls it instead.
    if (sqlite3_get_autocommit(conn.db) && !sqlite3_stmt_readonly(stmt))
        checkUnmoved(conn);
    s.forBind();
    if (conn.interrupted)
        throwEngine(conn, SQLITE_INTERRUPT);
    conn.patternError.clear();
    execWaiting(conn, stmt);
}

void Statement::reset() {
    open().forBind();
}

int Statement::columnCount() const {
    return sqlite3_column_count(open().stmt.get());
}

QString Statement::columnName(int column) const {
    const char* name = sqlite3_column_name(open().stmt.get(), column);
    return name ? QString::fromUtf8(name) : QString();
}

void Statement::requireRow(int column) const {
    const Impl& s = open();
    // SQLite leaves column reads undefined without a row or beyond the last column, so both are
    // refused. As open() has run too, the readers may then use d directly.
    if (!s.hasRow)
        throwNoCurrentRecord();
    if (column < 0 || column >= sqlite3_column_count(s.stmt.get()))
        throw AppError(ErrNo::General,
                       QStringLiteral("Item %1 not found in this collection.").arg(column));
}

bool Statement::isNull(int column) const {
    requireRow(column);
    return sqlite3_column_type(d->stmt.get(), column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const {
    requireRow(column);
    return sqlite3_column_int64(d->stmt.get(), column);
}

QString Statement::text(int column) const {
    const QByteArrayView stored = utf8(column);
    return QString::fromUtf8(stored.data(), stored.size());
}

QByteArrayView Statement::utf8(int column) const {
    requireRow(column);
    sqlite3_stmt* stmt = d->stmt.get();
    // A blob read as text is copied to end it with a NUL.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // The byte count has to be asked after the text, since fetching the text may convert the
    // value: the integer 123 becomes "123" and counts 3 bytes.
    return {text, sqlite3_column_bytes(stmt, column)};
}

QByteArrayView Statement::bytes(int column) const {
    requireRow(column);
    sqlite3_stmt* stmt = d->stmt.get();
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return {data, sqlite3_column_bytes(stmt, column)};
}

QVariant Statement::value(int column) const {
    requireRow(column);
    return columnValue(d->stmt.get(), column);
}

sqlite3_stmt* Statement::handle() const {
    return open().stmt.get();
}

// ---------------------------------------------------------------------------

namespace {
// One name serves every depth: SQLite releases and rolls back to the
// innermost savepoint of a name.
const QString kSavepoint = QStringLiteral("Guarded");

// One open transaction is enough for the whole set to count as inside one.
bool inTransaction(const std::vector<dao::Connection*>& connections) {
    for (const dao::Connection* c : connections) {
        if (!sqlite3_get_autocommit(c->db))
            return true;
    }
    return false;
}

void onEach(const std::vector<dao::Connection*>& connections, const QString& sql) {
    for (dao::Connection* c : connections) {
        // In autocommit, SAVEPOINT would begin a transaction of its own, while RELEASE and
        // ROLLBACK TO would fail, for instance after SQLite itself rolled back on an error.
        if (c->db && !sqlite3_get_autocommit(c->db))
            exec(*c, sql);
    }
}

// Undoes the savepoint's work and ends it; the outer transaction goes on.
void undoSavepoint(const std::vector<dao::Connection*>& connections) {
    // ROLLBACK TO leaves the savepoint standing, so RELEASE has to follow.
    onEach(connections, QStringLiteral("ROLLBACK TO ") + kSavepoint);
    onEach(connections, QStringLiteral("RELEASE ") + kSavepoint);
}
} // namespace

Transaction::Transaction(dao::Workspace& workspace, Begun) : workspace_(&workspace), open_(true) {}

Transaction::Transaction(dao::Workspace& workspace) : workspace_(&workspace) {
    const std::vector<dao::Connection*> connections = openOf(workspace.open_);
    nested_ = inTransaction(connections);
    if (nested_)
        onEach(connections, QStringLiteral("SAVEPOINT ") + kSavepoint);
    else
        beginAll(workspace.open_, true);
    open_ = true;
}

Transaction::Transaction(dao::Database& db) : db_(&db) {
    dao::Connection& conn = openConn(db.conn_);
    nested_ = !sqlite3_get_autocommit(conn.db);
    if (nested_)
        exec(conn, QStringLiteral("SAVEPOINT ") + kSavepoint);
    else
        beginAll({db.conn_}, true);
    open_ = true;
}

std::optional<Transaction> Transaction::tryBegin(dao::Workspace& workspace) {
    // Inside an open transaction the waiting constructor only sets a savepoint.
    if (inTransaction(openOf(workspace.open_)))
        return std::optional<Transaction>(std::in_place, workspace);
    if (!beginAll(workspace.open_, false))
        return std::nullopt;
    // The temporary is moved from, which clears its open_, so its destructor rolls nothing back.
    return std::optional<Transaction>(Transaction(workspace, Begun{}));
}

Transaction::Transaction(Transaction&& other) noexcept
    : workspace_(other.workspace_), db_(other.db_), nested_(other.nested_), open_(other.open_) {
    other.open_ = false;
}

Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        rollback();
    } catch (...) {
        // The failure that left the scope is the one to tell.
    }
}

void Transaction::commit() {
    if (!open_)
        return;
    // A commit that fails leaves the rollback to the destructor.
    if (nested_) {
        const std::vector<dao::Connection*> connections =
            workspace_ ? openOf(workspace_->open_) : openOf({db_->conn_});
        onEach(connections, QStringLiteral("RELEASE ") + kSavepoint);
    } else if (workspace_) {
        workspace_->CommitTrans();
    } else {
        dao::Connection& conn = openConn(db_->conn_);
        checkUnmoved(conn);
        exec(conn, QStringLiteral("COMMIT"));
    }
    open_ = false;
}

void Transaction::rollback() {
    if (!open_)
        return;
    // Cleared first, unlike in commit(), so a rollback that throws is not tried again by the
    // destructor.
    open_ = false;
    if (nested_) {
        undoSavepoint(workspace_ ? openOf(workspace_->open_) : openOf({db_->conn_}));
    } else if (workspace_) {
        workspace_->Rollback();
    } else if (db_->conn_ && db_->conn_->db && !sqlite3_get_autocommit(db_->conn_->db)) {
        // Not reached when the connection is closed or SQLite has already ended the transaction,
        // where ROLLBACK would fail.
        exec(*db_->conn_, QStringLiteral("ROLLBACK"));
    }
}

} // namespace sql

namespace sql {
qint64 integerOf(dao::Database& db, const QString& sql, const dao::Params& params) {
    // A NULL in the first column gives 0 as well, so 0 does not tell whether a row was found.
    // Leaving the function finalizes st, so a query with more rows holds no read open.
    Statement st(db, sql);
    st.bindAll(params);
    return st.step() ? st.integer(0) : 0;
}
} // namespace sql
