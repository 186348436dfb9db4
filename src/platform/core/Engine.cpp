#include "platform/core/EngineInternal.h"

#include "platform/core/FileReplace.h"
#include "platform/core/JetLike.h"
#include "platform/core/Sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dao {

namespace detail {

[[noreturn]] void throwClosed() {
    throw AppError(ErrNo::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

[[noreturn]] void throwNoCurrentRecord() {
    throw AppError(ErrNo::NoCurrentRecord, QStringLiteral("No current record."));
}

AppError notSound(const QString& path) {
    return AppError(ErrNo::NotSoundDatabase,
                    QStringLiteral("The database file '%1' is damaged or is not a database file.")
                        .arg(QDir::toNativeSeparators(path)));
}

AppError notFound(const QString& path) {
    return AppError(
        ErrNo::FileNotFound,
        QStringLiteral("Could not find file '%1'.").arg(QDir::toNativeSeparators(path)));
}

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString readable(const char* message) {
    QString text = QString::fromUtf8(message).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unknown database engine failure");
    text[0] = text[0].toUpper();
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

QString quoted(const QString& identifier) {
    QString text = identifier;
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QVariant columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, i)));
    }
    default:
        return QVariant();
    }
}

// Binds one value; returns the SQLite result code.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULongLong:
        if (value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::QByteArray: {
        // Bytes stay bytes, as they are read back.
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.isNull() ? "" : bytes.constData(),
                                   sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
    }
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    // A null QByteArray's data would bind NULL rather than the empty text.
    return sqlite3_bind_text(stmt, index, text.isNull() ? "" : text.constData(),
                             static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A file beside the target that is removed, together with SQLite's side

TempFile::TempFile(const QString& target, const char* tag) {
    const QFileInfo info(target);
    QTemporaryFile file(info.absoluteDir().filePath(info.fileName() + QLatin1String(tag) +
                                                    QStringLiteral("-XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("Could not create a file in the folder '%1': %2")
                           .arg(QDir::toNativeSeparators(info.absolutePath()), file.errorString()));
    path_ = file.fileName();
    file.close();
}

TempFile::~TempFile() {
    if (path_.isEmpty())
        return;
    QFile::remove(path_);
    for (const char* suffix : kSideFileSuffixes)
        QFile::remove(path_ + QLatin1String(suffix));
}

AppError engineFailure(sqlite3* db, int rc, const QString& path) {
    if (isDamage(rc))
        return notSound(path);
    if ((rc & 0xff) == SQLITE_INTERRUPT)
        return AppError(ErrNo::Interrupted, QStringLiteral("The command was interrupted."));
    const QString text = readable(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const QString file = QDir::toNativeSeparators(path);
    switch (rc & 0xff) {
    case SQLITE_READONLY:
        return AppError(
            ErrNo::General,
            QStringLiteral("The database file '%1' is read-only, so it cannot be changed.")
                .arg(file));
    // Failures of the file rather than of a statement: the user must know
    // which file.
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOLFS:
    case SQLITE_AUTH:
        if (!path.isEmpty())
            return AppError(
                ErrNo::General,
                QStringLiteral("The database file '%1' could not be used: %2").arg(file, text));
        break;
    default:
        break;
    }
    return AppError(ErrNo::General, text);
}

[[noreturn]] void throwEngine(Connection& conn, int rc) {
    if ((rc & 0xff) == SQLITE_ERROR && !conn.patternError.isEmpty()) {
        QString text;
        std::swap(text, conn.patternError);
        throw AppError(ErrNo::InvalidPattern, text);
    }
    throw engineFailure(conn.db, rc, conn.path);
}

Connection& openConn(const std::shared_ptr<Connection>& conn) {
    if (!conn || !conn->db)
        throwClosed();
    return *conn;
}

void checkReadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw notFound(path);
    if (!info.isFile())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("'%1' is not a file.").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrNo::FileIo, QStringLiteral("Could not read the file '%1': %2")
                                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

DbHandle openRaw(const QString& path, int flags) {
    sqlite3* raw = nullptr;
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK)
        throw engineFailure(raw, rc, path);
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    return db;
}

namespace {
QString fileOf(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QString::fromUtf8(name) : QString();
}
} // namespace

void execRaw(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw engineFailure(db, rc, fileOf(db));
}

void closeRaw(DbHandle& db) {
    const int rc = sqlite3_close(db.get());
    if (rc != SQLITE_OK)
        throw engineFailure(db.get(), rc, fileOf(db.get()));
    (void)db.release(); // closed above
}

namespace {

// UTF-8 is how the values are stored: reading it needs no conversion per row.
std::string_view argUtf8(sqlite3_value* value) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    if (!text)
        return {};
    return {text, static_cast<size_t>(bytes)};
}

void deletePattern(void* p) {
    delete static_cast<JetPattern*>(p);
}

// like(pattern, text): SQLite's "text LIKE pattern" with Jet's wildcards.
void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A pattern bound compiled (sql::Statement::bind), which SQL sees as NULL.
    if (const auto* bound =
            static_cast<const JetPattern*>(sqlite3_value_pointer(argv[0], kPatternPointer))) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const std::string_view text = argUtf8(argv[1]);
        sqlite3_result_int(ctx, bound->matchesUtf8(text.data(), text.size()) ? 1 : 0);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        // The pattern is nearly always a constant: compile it once per
        // statement, not once per row.
        const auto* pattern = static_cast<const JetPattern*>(sqlite3_get_auxdata(ctx, 0));
        std::unique_ptr<JetPattern> compiled;
        if (!pattern) {
            const std::string_view source = argUtf8(argv[0]);
            compiled = std::make_unique<JetPattern>(JetPattern::compile(
                QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size()))));
            pattern = compiled.get();
        }
        const std::string_view text = argUtf8(argv[1]);
        sqlite3_result_int(ctx, pattern->matchesUtf8(text.data(), text.size()) ? 1 : 0);
        // SQLite may free the pattern at once, so it is handed over last.
        if (compiled)
            sqlite3_set_auxdata(ctx, 0, compiled.release(), deletePattern);
    } catch (const AppError& e) {
        static_cast<Connection*>(sqlite3_user_data(ctx))->patternError = e.description();
        const QByteArray text = e.description().toUtf8();
        sqlite3_result_error(ctx, text.constData(), static_cast<int>(text.size()));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

} // namespace

void bindAll(Connection& conn, sqlite3_stmt* stmt, const Params& params) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(params.size()))
        throw AppError(ErrNo::General,
                       QStringLiteral("The statement has %1 parameters but %2 values were given.")
                           .arg(expected)
                           .arg(params.size()));
    for (size_t i = 0; i < params.size(); ++i) {
        const int rc = bindValue(stmt, static_cast<int>(i) + 1, params[i]);
        if (rc != SQLITE_OK)
            throwEngine(conn, rc);
    }
}

Stmt compile(Connection& conn, const QString& sql, unsigned prepareFlags) {
    if (conn.interrupted)
        throwEngine(conn, SQLITE_INTERRUPT);
    conn.patternError.clear();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(conn.db, text.constData(), static_cast<int>(text.size()),
                                prepareFlags, &raw, &tail);
    Stmt stmt(raw);
    if (rc != SQLITE_OK)
        throwEngine(conn, rc);
    if (!stmt.get())
        throw AppError(ErrNo::General, QStringLiteral("The SQL text holds no statement."));

    // What follows may only be white space, semicolons and comments.
    const char* end = text.constData() + text.size();
    while (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(conn.db, tail, static_cast<int>(end - tail), &extra, &next);
        Stmt extraStmt(extra);
        if (rc != SQLITE_OK || extra)
            throw AppError(ErrNo::General,
                           QStringLiteral("The SQL text holds more than one statement."));
        if (next == tail)
            break;
        tail = next;
    }

    return stmt;
}

Stmt prepare(Connection& conn, const QString& sql, const Params& params) {
    Stmt stmt = compile(conn, sql);
    bindAll(conn, stmt.get(), params);
    return stmt;
}

void runToEnd(Connection& conn, sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwEngine(conn, rc);
}

void exec(Connection& conn, const QString& sql, const Params& params) {
    Stmt stmt = prepare(conn, sql, params);
    runToEnd(conn, stmt.get());
}

namespace {
// Another connection's write holds the lock. A read snapshot older than the
// last commit cannot become a write at all: waiting would not help it.
bool busy(int rc) {
    return (rc & 0xff) == SQLITE_BUSY && rc != SQLITE_BUSY_SNAPSHOT;
}

int stepToEnd(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    return rc;
}
} // namespace

// A statement outside a transaction takes the write lock itself, and when it
// is refused nothing of it took effect: it can be run again.
void execWaiting(Connection& conn, sqlite3_stmt* stmt) {
    const int rc =
        !sqlite3_get_autocommit(conn.db) ? stepToEnd(stmt) : waitForWriters(conn, [stmt] {
            sqlite3_reset(stmt);
            return stepToEnd(stmt);
        });
    // Reset at once, so a finished statement holds no lock.
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        throwEngine(conn, rc);
}

int waitForWriters(Connection& conn, const std::function<int()>& attempt) {
    QElapsedTimer waited;
    waited.start();
    // Short slices, so that the handler shows the wait and can stop it.
    sqlite3_busy_timeout(conn.db, waitSliceMs);
    int rc = attempt();
    if (!busy(rc)) {
        sqlite3_busy_timeout(conn.db, busyTimeoutMs);
        return rc;
    }
    WaitHandler* tell = conn.wait && *conn.wait ? conn.wait.get() : nullptr;
    try {
        do {
            if (tell && !(*tell)(waited.elapsed()))
                throw AppError(ErrNo::General,
                               QStringLiteral("The database file '%1' is in use by another "
                                              "program; the command was stopped while it waited, "
                                              "and nothing was changed.")
                                   .arg(QDir::toNativeSeparators(conn.path)));
            // The handler may yield to commands that close the database.
            if (!conn.db)
                throwClosed();
            rc = attempt();
        } while (busy(rc));
    } catch (...) {
        if (conn.db)
            sqlite3_busy_timeout(conn.db, busyTimeoutMs);
        if (tell)
            (*tell)(-1);
        throw;
    }
    if (conn.db)
        sqlite3_busy_timeout(conn.db, busyTimeoutMs);
    if (tell)
        (*tell)(-1);
    return rc;
}

namespace {

// Opens conn.path and proves it a sound database. The result code of the
// first failing step; SQLITE_OK when the file opened and is sound.
int openChecked(Connection& conn, bool readOnly, bool immutable) {
    QByteArray name = conn.path.toUtf8();
    // A connection serves one thread: SQLite need not lock it at every call.
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    if (immutable) {
        name = QUrl::fromLocalFile(QFileInfo(conn.path).absoluteFilePath())
                   .toString(QUrl::FullyEncoded)
                   .toUtf8() +
               "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.constData(), &conn.db, flags, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_extended_result_codes(conn.db, 1);
    sqlite3_busy_timeout(conn.db, busyTimeoutMs);

    // Reading the schema reads the header and every page of the schema
    // table: a file that is no database, is cut short or has a damaged
    // schema fails here. Reading the whole file would take as long as the
    // file is big; damage deeper in it fails the first command that reads
    // it, with the same error number.
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(conn.db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr);
    Stmt check(raw);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(check.get());
    if (isDamage(rc))
        throw notSound(conn.path);
    if (rc != SQLITE_ROW)
        return rc;
    return SQLITE_OK;
}

Connection::FileId fileId(const QString& path) {
#ifdef _WIN32
    // A file SQLite has open cannot be moved or deleted there.
    Q_UNUSED(path);
    return {};
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
#endif
}

// SQLite compares the file it has open with the one at the name it resolved;
// the path as given may also be a link that now names another file.
bool hasMoved(Connection& conn) {
    int moved = 0;
    if (sqlite3_file_control(conn.db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return true;
    return !(fileId(QFileInfo(conn.path).absoluteFilePath()) == conn.file);
}

void rememberSideFiles(Connection& conn) {
    if (!conn.log.known)
        conn.log = fileId(conn.sidePath + QLatin1String("-wal"));
    if (!conn.shm.known)
        conn.shm = fileId(conn.sidePath + QLatin1String("-shm"));
}

// The connection's own side files only: another program may already have
// made new ones for a file now at the path.
void removeIfSame(const QString& path, const Connection::FileId& id) {
    if (id.known && fileId(path) == id)
        QFile::remove(path);
}

// Ends a connection whose file is no longer at its path. SQLite keeps the
// log of such a file at the path when it closes, where the next file there
// would take it for its own; so the log is first written into the file the
// connection has open, then removed with the shared memory.
void retire(Connection& conn) {
    if (!sqlite3_get_autocommit(conn.db))
        sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
    // As much as can be written without waiting for another program.
    sqlite3_busy_timeout(conn.db, 0);
    sqlite3_wal_checkpoint_v2(conn.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    const QString side = conn.sidePath;
    const Connection::FileId log = conn.log;
    const Connection::FileId shm = conn.shm;
    conn.closeHandle();
    removeIfSame(side + QLatin1String("-wal"), log);
    removeIfSame(side + QLatin1String("-shm"), shm);
}

} // namespace

namespace {

// The files this process has open for writing, by SQLite's name of them, each
// with its number of connections.
QMutex& countedMutex() {
    static QMutex mutex;
    return mutex;
}
std::map<QString, int>& countedFiles() {
    static std::map<QString, int> files;
    return files;
}

bool countedHere(const QString& name) {
    const QMutexLocker hold(&countedMutex());
    const auto found = countedFiles().find(name);
    return found != countedFiles().end() && found->second > 0;
}

void count(Connection& conn, const QString& name) {
    const QMutexLocker hold(&countedMutex());
    ++countedFiles()[name];
    conn.counted = name;
}

void uncount(Connection& conn) {
    if (conn.counted.isEmpty())
        return;
    const QMutexLocker hold(&countedMutex());
    auto found = countedFiles().find(conn.counted);
    if (found != countedFiles().end() && --found->second <= 0)
        countedFiles().erase(found);
    conn.counted.clear();
}

// Whether a connection of another program uses the log: each holds a shared
// lock on one byte of the shared memory while it is open (SQLite's "DMS"
// lock, past the eight locks at 120). Where that cannot be asked, a log of no
// connection of this process counts as no one's.
bool logInUseElsewhere(const QString& side) {
#ifdef _WIN32
    Q_UNUSED(side);
    return false;
#else
    constexpr off_t kDmsByte = 128;
    const QByteArray shm = QFile::encodeName(side + QStringLiteral("-shm"));
    const int fd = ::open(shm.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock request = {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = kDmsByte;
    request.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &request) == 0 && request.l_type != F_UNLCK;
    ::close(fd);
    return held;
#endif
}

// A page size (or other number) of a database or log header, big endian in
// two or four bytes; 0 when the file is shorter.
int pageSizeAt(const QString& file, qint64 offset, bool twoBytes) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return 0;
    const QByteArray bytes = f.read(4);
    if (bytes.size() < 4)
        return 0;
    const auto byte = [&](int i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    if (twoBytes) {
        const int size = byte(0) << 8 | byte(1);
        return size == 1 ? 65536 : size;
    }
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// SQLite's quick check of the file as a reader opened by uri sees it.
bool readsWell(const QString& uri) {
    sqlite3* raw = nullptr;
    const QByteArray name = uri.toUtf8();
    DbHandle db;
    const int rc =
        sqlite3_open_v2(name.constData(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    db.reset(raw);
    if (rc != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(raw, busyTimeoutMs);
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK)
        return false;
    Stmt held(check);
    return sqlite3_step(check) == SQLITE_ROW &&
           qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok") == 0;
}

} // namespace

void requireOwnLog(const QString& path) {
    const QFileInfo info(path);
    // SQLite names the side files after the file a link leads to.
    const QString file = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QString log = file + QStringLiteral("-wal");
    // A log shorter than its header holds nothing to replay.
    constexpr qint64 kLogHeader = 32;
    if (QFileInfo(log).size() <= kLogHeader || countedHere(file) || logInUseElsewhere(file))
        return;
    // SQLite passes over a log without its magic number, as it does over
    // frames whose salts or checksums do not follow from its header.
    const quint32 magic = static_cast<quint32>(pageSizeAt(log, 0, false));
    if (magic != 0x377f0682u && magic != 0x377f0683u)
        return;
    const int filePage = pageSizeAt(file, 16, true);
    const int logPage = pageSizeAt(log, 8, false);
    bool stray = filePage > 0 && logPage > 0 && filePage != logPage;
    if (!stray) {
        const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
        // The reader makes the shared memory if there is none; it then goes.
        const bool hadShm = QFileInfo::exists(file + QStringLiteral("-shm"));
        const bool withLog = readsWell(uri + QStringLiteral("?mode=ro"));
        if (!hadShm && !logInUseElsewhere(file))
            QFile::remove(file + QStringLiteral("-shm"));
        stray = !withLog && readsWell(uri + QStringLiteral("?immutable=1"));
    }
    if (stray)
        throw AppError(ErrNo::General,
                       QStringLiteral("The file '%1' beside the database '%2' is not its log: it "
                                      "is left from another database, and using it would write "
                                      "that database's pages over this one. Nothing was read or "
                                      "changed. Move '%1' away, or delete it if you do not need "
                                      "it, and try again.")
                           .arg(QDir::toNativeSeparators(log), QDir::toNativeSeparators(path)));
}

void checkUnmoved(Connection& conn) {
    if (!conn.db || !conn.file.known)
        return;
    if (!hasMoved(conn)) {
        rememberSideFiles(conn);
        return;
    }
    const QString path = conn.path;
    retire(conn);
    throw AppError(ErrNo::DatabaseMoved,
                   QStringLiteral("The database file '%1' was moved, replaced or deleted while it "
                                  "was open: the change was not saved, and nothing more is "
                                  "written to it.")
                       .arg(QDir::toNativeSeparators(path)));
}

namespace {
std::shared_ptr<Connection> openOnce(const QString& path, bool readOnly) {
    const QFileInfo info(path);
    if (!info.exists())
        throw notFound(path);
    if (!info.isFile())
        throw AppError(
            ErrNo::FileNotFound,
            QStringLiteral("'%1' is not a database file.").arg(QDir::toNativeSeparators(path)));
    // SQLite would take an empty file as an empty database; Jet does not.
    if (info.size() == 0)
        throw notSound(path);

    auto conn = std::make_shared<Connection>(path);
    // A file that may not be changed still opens for reading; writes then
    // fail with a message that names it. Without write access to the folder
    // no journal can be made, so the file is read-only as well.
    const bool unwritable = !isWritable(info) || !isWritable(QFileInfo(info.absolutePath()));
    // A connection that may write replays a log that no one uses into the
    // file, at the latest when it closes.
    if (!readOnly && !unwritable)
        requireOwnLog(path);
    int rc = openChecked(*conn, readOnly || unwritable, false);
    // A database in WAL mode is read through a shared-memory file beside
    // it; where none can be made, a file nobody may change is read as it is.
    if (unwritable && ((rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY)) {
        conn->close();
        rc = openChecked(*conn, true, true);
    }
    if (rc != SQLITE_OK) {
        if (!QFileInfo::exists(path))
            throw notFound(path);
        throwEngine(*conn, rc);
    }

    // WAL may be refused (a read-only folder); the database still works in
    // its own journal mode then.
    if (!readOnly)
        sqlite3_exec(conn->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    exec(*conn, QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Also statements that start after an interrupt stop, as long as it
    // holds: sqlite3_interrupt alone reaches only those running.
    sqlite3_progress_handler(
        conn->db, kInterruptCheckSteps,
        [](void* c) { return static_cast<Connection*>(c)->interrupted.load() ? 1 : 0; },
        conn.get());
    // Reads go through a map of the file, with room for it to grow to twice
    // its size, instead of a read call per page; the cache, which keeps the
    // pages a write changes, grows with the file up to a bound.
    constexpr qint64 mib = qint64(1) << 20;
    const qint64 size = info.size();
    exec(*conn, QStringLiteral("PRAGMA mmap_size=%1")
                    .arg(std::clamp(2 * size, 256 * mib, qint64(4096) * mib)));
    exec(*conn, QStringLiteral("PRAGMA cache_size=-%1")
                    .arg(std::clamp(size / 4, 32 * mib, 256 * mib) / 1024));

    rc = sqlite3_create_function_v2(conn->db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                    conn.get(), likeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(*conn, rc);
    registerTrigramFunctions(*conn);

    conn->opened = fileId(info.absoluteFilePath());
    if (sqlite3_db_readonly(conn->db, "main") == 0) {
        conn->file = conn->opened;
        conn->sidePath = QString::fromUtf8(sqlite3_db_filename(conn->db, "main"));
        count(*conn, QFileInfo(info.absoluteFilePath()).canonicalFilePath());
        // A read makes the log and the shared memory of a file in WAL mode.
        exec(*conn, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        rememberSideFiles(*conn);
    }
    return conn;
}

// Whether the file SQLite has open is still the one at its path: told after
// the file at the path was, so that both are the same file when it is.
bool stillAtPath(Connection& conn) {
    int moved = 0;
    return sqlite3_file_control(conn.db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
           !moved;
}
} // namespace

std::shared_ptr<Connection> openConnection(const QString& path, bool readOnly) {
    // Another program's compact or repair may put a new file at the path
    // while this one opens: the connection to the old one goes without a
    // checkpoint (its log at the path may be the new file's by now), and
    // the new file is opened.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        std::shared_ptr<Connection> conn = openOnce(path, readOnly);
        if (attempt == kAttempts || stillAtPath(*conn))
            return conn;
        sqlite3_db_config(conn->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        conn->closeHandle();
    }
}

} // namespace detail

using namespace detail;

void Connection::close() {
    if (!db)
        return;
    if (file.known && hasMoved(*this))
        retire(*this);
    else
        closeHandle();
}

void Connection::closeHandle() {
    if (!db)
        return;
    for (sqlite3_stmt* stmt : held)
        sqlite3_finalize(stmt);
    held.clear();
    sqlite3_close_v2(db);
    db = nullptr;
    uncount(*this);
}

void removeSideFiles(const QString& path) {
    for (const char* suffix : kSideFileSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            throw AppError(ErrNo::FileIo, QStringLiteral("Could not remove the file '%1'.")
                                              .arg(QDir::toNativeSeparators(side)));
    }
}

// ---------------------------------------------------------------------------

struct Recordset::Impl {
    enum Kind { Snapshot, Table };

    Impl(std::shared_ptr<Connection> c, Kind k) : conn(std::move(c)), kind(k) {}
    ~Impl() { dropStatement(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void dropStatement() {
        query.reset();
        stmt = nullptr;
    }

    Connection& check() {
        if (closed || !conn->db) {
            dropStatement();
            throwClosed();
        }
        return *conn;
    }

    int column(const QString& name) const {
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            if (sameName(columns[static_cast<size_t>(i)], name))
                return i;
        }
        throw AppError(ErrNo::General,
                       QStringLiteral("Item '%1' not found in this collection.").arg(name));
    }

    void checkPosition(int position) const {
        if (position < 0 || position >= static_cast<int>(columns.size()))
            throw AppError(ErrNo::General,
                           QStringLiteral("Item %1 not found in this collection.").arg(position));
    }

    void step() {
        hasRow = false;
        hasRow = query->step();
    }

    bool atEnd() const { return kind == Snapshot ? !hasRow : pos >= rows.size(); }

    QVariant value(int col) const {
        if (atEnd())
            throwNoCurrentRecord();
        if (kind == Snapshot)
            return columnValue(stmt, col);
        return rows[pos][static_cast<size_t>(col)];
    }

    std::shared_ptr<Connection> conn;
    Kind kind;
    bool closed = false;
    std::vector<QString> columns;

    // Snapshot: the statement, stepped as the reader moves, and its handle.
    std::optional<sql::Statement> query;
    sqlite3_stmt* stmt = nullptr;
    bool hasRow = false;

    // Table: every row, in stored order.
    std::vector<std::vector<QVariant>> rows;
    size_t pos = 0;
};

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

Recordset::Impl& Recordset::open() const {
    if (!d)
        throwClosed();
    d->check();
    return *d;
}

bool Recordset::EOF_() const {
    open();
    return d->atEnd();
}

void Recordset::MoveNext() {
    open();
    if (d->atEnd())
        throwNoCurrentRecord();
    if (d->kind == Impl::Snapshot)
        d->step();
    else
        ++d->pos;
}

void Recordset::MoveLast() {
    open();
    if (d->kind != Impl::Table)
        throw AppError(ErrNo::General,
                       QStringLiteral("Operation is not supported for this type of object."));
    if (d->rows.empty())
        throwNoCurrentRecord();
    d->pos = d->rows.size() - 1;
}

QVariant Recordset::Field(int position) const {
    open();
    d->checkPosition(position);
    return d->value(position);
}

QString Recordset::Text(int position) const {
    open();
    d->checkPosition(position);
    if (d->kind != Impl::Snapshot)
        return d->value(position).toString();
    if (d->atEnd())
        throwNoCurrentRecord();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(d->stmt, position));
    return QString::fromUtf8(text, sqlite3_column_bytes(d->stmt, position));
}

QByteArrayView Recordset::utf8(int position) const {
    return stored(position, true);
}

QByteArrayView Recordset::bytes(int position) const {
    return stored(position, false);
}

QByteArrayView Recordset::stored(int position, bool asText) const {
    open();
    d->checkPosition(position);
    if (d->kind != Impl::Snapshot)
        throw AppError(ErrNo::General,
                       QStringLiteral("Operation is not supported for this type of object."));
    if (d->atEnd())
        throwNoCurrentRecord();
    // A blob read as text is copied to end it with a NUL.
    const void* data = asText ? static_cast<const void*>(sqlite3_column_text(d->stmt, position))
                              : sqlite3_column_blob(d->stmt, position);
    return {static_cast<const char*>(data), sqlite3_column_bytes(d->stmt, position)};
}

qint64 Recordset::Integer(int position) const {
    open();
    d->checkPosition(position);
    if (d->kind != Impl::Snapshot)
        return d->value(position).toLongLong();
    if (d->atEnd())
        throwNoCurrentRecord();
    return sqlite3_column_int64(d->stmt, position);
}

QVariant Recordset::Value(const QString& name) const {
    open();
    return d->value(d->column(name));
}

void Recordset::Close() {
    open();
    d->dropStatement();
    d->rows.clear();
    d->closed = true;
}

bool Recordset::isOpen() const {
    return d && !d->closed && d->conn->db;
}

// ---------------------------------------------------------------------------

Database::Database() = default;
Database::~Database() = default;
Database::Database(const Database&) = default;
Database& Database::operator=(const Database&) = default;

QString Database::Name() const {
    return name_;
}

void Database::Execute(const QString& sql, const Params& params) {
    Connection& conn = openConn(conn_);
    if (sqlite3_get_autocommit(conn.db))
        checkUnmoved(conn);
    Stmt stmt = prepare(conn, sql, params);
    execWaiting(conn, stmt.get());
}

Recordset Database::OpenRecordset(const QString& sql, int type, int options, const Params& params) {
    openConn(conn_);
    if (type != dbOpenSnapshot || options != dbForwardOnly)
        throw AppError(ErrNo::General,
                       QStringLiteral("Only forward-only snapshot recordsets are supported."));
    return OpenRecordset(sql, params);
}

Recordset Database::OpenRecordset(const QString& sql, const Params& params) {
    sql::Statement query(*this, sql);
    query.bindAll(params);
    const int count = query.columnCount();
    if (count == 0)
        throw AppError(ErrNo::General,
                       QStringLiteral("The statement does not return rows; use Execute."));

    Recordset rs;
    rs.d = std::make_unique<Recordset::Impl>(conn_, Recordset::Impl::Snapshot);
    for (int i = 0; i < count; ++i)
        rs.d->columns.push_back(query.columnName(i));
    rs.d->stmt = query.handle();
    rs.d->query.emplace(std::move(query));
    rs.d->step();
    return rs;
}

Recordset Database::OpenTable(const QString& tableName) {
    Connection& conn = openConn(conn_);
    QString stored;
    {
        Stmt find = prepare(conn,
                            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name = ? COLLATE NOCASE"),
                            {tableName});
        const int rc = sqlite3_step(find.get());
        if (rc == SQLITE_ROW)
            stored = columnValue(find.get(), 0).toString();
        else if (rc != SQLITE_DONE)
            throwEngine(conn, rc);
    }
    if (stored.isEmpty())
        throw AppError(
            ErrNo::General,
            QStringLiteral("The database engine cannot find the table '%1'.").arg(tableName));

    Recordset rs;
    rs.d = std::make_unique<Recordset::Impl>(conn_, Recordset::Impl::Table);

    const QString target = quoted(stored);
    Stmt stmt;
    try {
        stmt = prepare(conn, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(target), {});
    } catch (const AppError&) {
        // A table without rowid has no stored order of its own.
        stmt = prepare(conn, QStringLiteral("SELECT * FROM %1").arg(target), {});
    }
    const int count = sqlite3_column_count(stmt.get());
    for (int i = 0; i < count; ++i)
        rs.d->columns.push_back(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)));
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<QVariant> row;
        row.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            row.push_back(columnValue(stmt.get(), i));
        rs.d->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throwEngine(conn, rc);
    return rs;
}

void Database::Close() {
    openConn(conn_).close();
}

bool Database::isOpen() const {
    return conn_ && conn_->db;
}

bool Database::isReadOnly() const {
    return conn_ && conn_->db && sqlite3_db_readonly(conn_->db, "main") == 1;
}

bool Database::isReplaced() const {
    if (!conn_ || !conn_->db || !conn_->opened.known)
        return false;
    return !(fileId(QFileInfo(conn_->path).absoluteFilePath()) == conn_->opened);
}

sqlite3* Database::handle() const {
    return conn_ ? conn_->db : nullptr;
}

qint64 Database::lastInsertId() const {
    return qint64(sqlite3_last_insert_rowid(openConn(conn_).db));
}

void Database::interrupt() const {
    if (!isOpen())
        return;
    conn_->interrupted = true;
    sqlite3_interrupt(conn_->db);
}

void Database::clearInterrupt() const {
    if (conn_)
        conn_->interrupted = false;
}

// ---------------------------------------------------------------------------

struct Statement::Impl {
    Impl(std::shared_ptr<Connection> c, sql::Statement q)
        : conn(std::move(c)), query(std::move(q)) {}
    std::shared_ptr<Connection> conn;
    sql::Statement query;
};

Statement::Statement() = default;
Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

void Statement::Execute(const Params& params) {
    if (!isOpen())
        throwClosed();
    d->query.bindAll(params).execute();
}

void Statement::Close() {
    d.reset();
}

bool Statement::isOpen() const {
    return d && d->conn->db;
}

Statement Database::Prepare(const QString& sql) {
    Statement statement;
    statement.d =
        std::make_unique<Statement::Impl>(conn_, sql::Statement(*this, sql, sql::Reuse::Often));
    return statement;
}

// ---------------------------------------------------------------------------

Database Workspace::OpenDatabase(const QString& path, bool readOnly) {
    Database db;
    db.conn_ = openConnection(path, readOnly);
    db.name_ = path;
    open_.erase(std::remove_if(open_.begin(), open_.end(),
                               [](const std::weak_ptr<Connection>& w) {
                                   auto c = w.lock();
                                   return !c || !c->db;
                               }),
                open_.end());
    db.conn_->wait = wait_;
    open_.push_back(db.conn_);
    return db;
}

namespace detail {

std::vector<Connection*> openOf(const std::vector<std::weak_ptr<Connection>>& open) {
    std::vector<Connection*> result;
    for (const auto& w : open) {
        if (auto c = w.lock(); c && c->db)
            result.push_back(c.get());
    }
    return result;
}

namespace {
int beginImmediate(Connection& c) {
    return sqlite3_exec(c.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
}
} // namespace

bool beginAll(const std::vector<std::weak_ptr<Connection>>& open, bool wait) {
    std::vector<Connection*> begun;
    try {
        for (Connection* c : openOf(open)) {
            int rc;
            if (wait) {
                rc = waitForWriters(*c, [c] { return beginImmediate(*c); });
            } else {
                sqlite3_busy_timeout(c->db, waitSliceMs);
                rc = beginImmediate(*c);
                sqlite3_busy_timeout(c->db, busyTimeoutMs);
                if (busy(rc)) {
                    for (Connection* b : begun)
                        sqlite3_exec(b->db, "ROLLBACK", nullptr, nullptr, nullptr);
                    return false;
                }
            }
            if (rc != SQLITE_OK)
                throwEngine(*c, rc);
            begun.push_back(c);
        }
    } catch (...) {
        // All or none: undo the ones already begun.
        for (Connection* c : begun)
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return true;
}

} // namespace detail

void Workspace::BeginTrans() {
    beginAll(open_, true);
}

bool Workspace::TryBeginTrans() {
    return beginAll(open_, false);
}

void Workspace::setWaitHandler(WaitHandler handler) {
    *wait_ = std::move(handler);
}

void Workspace::CommitTrans() {
    // A file moved away takes no commit; the others are left to the caller's
    // rollback.
    for (Connection* c : openOf(open_)) {
        if (!sqlite3_get_autocommit(c->db))
            checkUnmoved(*c);
    }
    for (Connection* c : openOf(open_))
        exec(*c, QStringLiteral("COMMIT"));
}

void Workspace::Rollback() {
    for (Connection* c : openOf(open_)) {
        if (!sqlite3_get_autocommit(c->db))
            exec(*c, QStringLiteral("ROLLBACK"));
    }
}

void Workspace::Close() {
    for (Connection* c : openOf(open_))
        c->close();
    open_.clear();
}

// ---------------------------------------------------------------------------

} // namespace dao
