#pragma once

// Typed access to the engine's databases, under the recordsets: a statement
// that finalizes itself, with binds and reads of the types the program
// stores, and a transaction that rolls back unless it is committed. Every
// failure is thrown as an AppError with SQLite's own message.
//
//     sql::Statement st(db, QStringLiteral("SELECT id, Name FROM Items WHERE Kind = ?"));
//     st.bind(1, kind);
//     while (st.step())
//         use(st.integer(0), st.text(1));

#include "platform/core/Engine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>

class JetPattern;

namespace sql {

// Once: run a few times and dropped. Often: kept for many runs, which SQLite
// then keeps out of the cache it shares with the statements of one run.
enum class Reuse { Once, Often };

class Statement {
public:
    // Prepares exactly one statement of sql; throws for none or more.
    Statement(dao::Database& db, const QString& sql, Reuse reuse = Reuse::Once);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the placeholder at the 1-based index. A bind starts the
    // statement over if it had run.
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    Statement& bind(int index, Integer value) {
        return bindInteger(index, static_cast<qint64>(value));
    }
    Statement& bind(int index, const QString& text);
    // Bytes bind as a blob, as they are read back.
    Statement& bind(int index, const QByteArray& bytes);
    Statement& bind(int index, std::nullptr_t);
    // A null QVariant binds NULL, integers bind as integers, a QByteArray as
    // a blob, all else as text.
    Statement& bind(int index, const QVariant& value);
    // The compiled pattern itself, for like(): it is not compiled again from
    // the text for this statement. It must outlive the statement's runs.
    Statement& bind(int index, const JetPattern& pattern);
    // Binds values to every placeholder in order; throws when their numbers
    // differ.
    Statement& bindAll(const dao::Params& values);

    // Moves to the next row: false at the end, where the statement's read
    // ends (the binds stay, and the next step runs it again).
    bool step();
    // Runs an INSERT, UPDATE or DELETE to its end; outside a transaction it
    // takes effect at once, waiting while another program writes.
    void execute();
    // Starts the statement over with its binds.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;

    // The current row's column at a 0-based position. NULL reads as 0 and
    // the empty text.
    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    // The text as stored (UTF-8), valid until the next step.
    QByteArrayView utf8(int column) const;
    // A blob's bytes as stored, valid until the next step.
    QByteArrayView bytes(int column) const;
    // The value as its stored type: an integer, a double, a text, a blob or
    // a null QVariant.
    QVariant value(int column) const;

    // The engine's own statement, for the recordsets over it.
    sqlite3_stmt* handle() const;

private:
    struct Impl;
    Statement& bindInteger(int index, qint64 value);
    Impl& open() const;
    // Throws unless a row is current and column is one of its columns.
    void requireRow(int column) const;
    std::unique_ptr<Impl> d;
};

// Holds a write transaction: commit() makes it last, and leaving the scope
// without it rolls it back. Begun inside a transaction that is open already,
// it is a savepoint of that one: commit() keeps its work for the outer
// transaction to commit, and a rollback undoes its work only.
class Transaction {
public:
    // Over every database open in the workspace, as Workspace::BeginTrans,
    // waiting while another program writes.
    explicit Transaction(dao::Workspace& workspace);
    // Over the one database.
    explicit Transaction(dao::Database& db);
    // Over the workspace's databases when no other program writes now;
    // none, with nothing begun, when one does.
    static std::optional<Transaction> tryBegin(dao::Workspace& workspace);

    ~Transaction();
    Transaction(Transaction&&) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // Undoes the work now; the guard then has nothing left to do.
    void rollback();
    // A savepoint inside an outer transaction.
    bool nested() const { return nested_; }

private:
    struct Begun {};
    Transaction(dao::Workspace& workspace, Begun);
    dao::Workspace* workspace_ = nullptr;
    dao::Database* db_ = nullptr;
    bool nested_ = false;
    bool open_ = false;
};

} // namespace sql

namespace sql {
// The first column of the query's first row as an integer, 0 without a row;
// the read is over when it returns.
qint64 integerOf(dao::Database& db, const QString& sql, const dao::Params& params = {});
} // namespace sql
