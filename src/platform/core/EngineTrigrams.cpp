#include "platform/core/EngineInternal.h"

#include "platform/core/Trigrams.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace dao::detail {

namespace {

// trigram_key(text): the key of three characters, folded; NULL for another
// number of characters.
void trigramKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length, since fetching may convert the value and the byte
    // count must be that of the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const quint64 key = trigrams::keyOf(QString::fromUtf8(text, sqlite3_value_bytes(argv[0])));
    if (key == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, sqlite3_int64(key));
}

// The trigrams of a query: phrases in double quotes, a quote inside one
// doubled ("a""b"), joined by anything else (" AND ").
std::vector<QString> phrasesOf(const QString& query) {
    // The query "abc" AND "x""y" gives the phrases abc and x"y; the word between them is skipped
    // because it lies outside quotes. A phrase with no closing quote runs to the end of the query.
    std::vector<QString> phrases;
    for (qsizetype i = 0; i < query.size(); ++i) {
        if (query[i] != u'"')
            continue;
        QString phrase;
        for (++i; i < query.size(); ++i) {
            if (query[i] == u'"') {
                if (i + 1 < query.size() && query[i + 1] == u'"') {
                    phrase += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            phrase += query[i];
        }
        phrases.push_back(phrase);
    }
    return phrases;
}

// The ids of one key in the table of postings, ascending.
int idsOf(sqlite3_stmt* read, quint64 key, std::vector<qint64>& ids) {
    ids.clear();
    sqlite3_reset(read);
    // The same cast as in trigramKey, so a key is the same signed SQL integer in both places, even
    // with its top bit set.
    sqlite3_bind_int64(read, 1, sqlite3_int64(key));
    int rc;
    int rows = 0;
    while ((rc = sqlite3_step(read)) == SQLITE_ROW) {
        trigrams::decode(static_cast<const char*>(sqlite3_column_blob(read, 0)),
                         size_t(sqlite3_column_bytes(read, 0)), ids);
        ++rows;
    }
    // The step's result is already in rc, so ending the read here loses no error.
    sqlite3_reset(read);
    // One row's postings are taken as ascending already, but the rows come in no set order: 5, 9
    // followed by 2, 7 must become 2, 5, 7, 9 before matchingIds can intersect them.
    if (rows > 1)
        std::sort(ids.begin(), ids.end());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The ids whose texts hold every trigram of the query, ascending, read from
// the table of postings (columns Trigram, the key, and Ids, the postings;
// one trigram may have many rows). On failure the message says why.
int matchingIds(sqlite3* db, const QString& table, const QString& query,
                std::vector<qint64>& result, QByteArray& message) {
    result.clear();
    std::vector<quint64> keys;
    // A phrase without a key is left out and does not fail the query, and a repeated key is read
    // just once.
    for (const QString& phrase : phrasesOf(query))
        if (const quint64 key = trigrams::keyOf(phrase);
            key != 0 && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    // With no key there is nothing to intersect, and an empty result would wrongly say that no
    // text matches, so this is an error.
    if (keys.empty()) {
        message = "trigram_match needs a query of trigrams";
        return SQLITE_ERROR;
    }
    // A table name cannot be a bound parameter, so it goes into the SQL as a quoted identifier;
    // only the key is bound.
    const QByteArray sql =
        QStringLiteral("SELECT Ids FROM %1 WHERE Trigram = ?").arg(quoted(table)).toUtf8();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr);
    Stmt read(raw);
    if (rc != SQLITE_OK) {
        message = sqlite3_errmsg(db);
        return rc;
    }
    std::vector<qint64> ids;
    for (size_t k = 0; k < keys.size(); ++k) {
        if ((rc = idsOf(read.get(), keys[k], ids)) != SQLITE_OK) {
            message = sqlite3_errmsg(db);
            return rc;
        }
        // The first list is the starting result and each later one narrows it: 1, 4, 7, 9 with 4,
        // 5, 9 leaves 4, 9. Both sides must be ascending for this.
        if (k == 0) {
            result.swap(ids);
        } else {
            std::vector<qint64> both;
            std::set_intersection(result.begin(), result.end(), ids.begin(), ids.end(),
                                  std::back_inserter(both));
            result.swap(both);
        }
        // Further lists can only remove ids, so the remaining keys need no reading.
        if (result.empty())
            break;
    }
    // An id repeated in every list read survives the intersection as often, and with a single key
    // nothing else removes repeats: 3, 3, 8 becomes 3, 8.
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return SQLITE_OK;
}

QString textArg(sqlite3_value* value) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                             sqlite3_value_bytes(value));
}

// trigram_ids(table, query): the ids trigram_match gives, as one blob of
// native 64-bit integers, for a caller that reads them all at once.
void trigramIds(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A C++ exception must not pass through SQLite's C code, so running out of memory is turned
    // into an SQL error here.
    try {
        std::vector<qint64> ids;
        QByteArray message;
        const int rc = matchingIds(sqlite3_context_db_handle(ctx), textArg(argv[0]),
                                   textArg(argv[1]), ids, message);
        if (rc != SQLITE_OK) {
            // The message goes first because setting it also resets the code to SQLITE_ERROR; the
            // real code then replaces that.
            sqlite3_result_error(ctx, message.constData(), int(message.size()));
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        // SQLite must take its own copy, as the vector dies on return. Three ids make a blob of 24
        // bytes.
        sqlite3_result_blob64(ctx, ids.data(), sqlite3_uint64(ids.size()) * sizeof(qint64),
                              SQLITE_TRANSIENT);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

// trigram_match(table, query): the ids whose texts hold every trigram of the
// query, in ascending order, read from the table of postings (columns
// Trigram, the key, and Ids, the postings; one trigram may have many rows).
class TrigramMatch {
public:
    // SQLite sees only the base, and the callbacks cast its address back to the whole struct, so
    // base must stay the first member here and in Cursor.
    struct Table {
        sqlite3_vtab base{};
        sqlite3* db = nullptr;
    };
    struct Cursor {
        sqlite3_vtab_cursor base{};
        std::vector<qint64> ids;
        size_t at = 0;
    };

    // SQLite keeps the pointer to the module, so it has static lifetime and is shared by all
    // connections. Callbacks not set stay null; without xUpdate the table is read-only.
    static sqlite3_module& module() {
        static sqlite3_module m = [] {
            sqlite3_module methods{};
            methods.xCreate = nullptr; // eponymous only
            methods.xConnect = connect;
            methods.xBestIndex = bestIndex;
            methods.xDisconnect = disconnect;
            methods.xOpen = open;
            methods.xClose = close;
            methods.xFilter = filter;
            methods.xNext = next;
            methods.xEof = eof;
            methods.xColumn = column;
            methods.xRowid = rowid;
            return methods;
        }();
        return m;
    }

private:
    // The order must be that of the columns declared in connect, since SQLite passes these numbers
    // to bestIndex and column.
    enum Column { Id, TableName, Query };

    static int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
        // Hidden columns take the arguments of the call: trigram_match('t', 'q') means tbl = 't'
        // AND query = 'q'.
        const int rc =
            sqlite3_declare_vtab(db, "CREATE TABLE x(id INTEGER, tbl HIDDEN, query HIDDEN)");
        if (rc != SQLITE_OK)
            return rc;
        auto* table = new (std::nothrow) Table;
        if (!table)
            return SQLITE_NOMEM;
        table->db = db;
        *out = &table->base;
        return SQLITE_OK;
    }

    static int disconnect(sqlite3_vtab* vtab) {
        delete reinterpret_cast<Table*>(vtab);
        return SQLITE_OK;
    }

    static int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
        int given[3] = {-1, -1, -1};
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (c.iColumn > Id && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
                // The value may come from a table that this join order reads later. Refusing the
                // plan makes SQLite try another order.
                if (!c.usable)
                    return SQLITE_CONSTRAINT;
                given[c.iColumn] = i;
            }
        }
        if (given[TableName] < 0 || given[Query] < 0)
            return SQLITE_CONSTRAINT;
        // The first number is the place in filter's argv, counted from 1. The second tells SQLite
        // not to test the condition again, which would fail because column gives NULL for the
        // hidden columns.
        info->aConstraintUsage[given[TableName]] = {1, 1};
        info->aConstraintUsage[given[Query]] = {2, 1};
        // Ids come out ascending, so just this one order needs no sort; SQLite still sorts for a
        // descending or longer ORDER BY.
        if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == Id && !info->aOrderBy[0].desc)
            info->orderByConsumed = 1;
        info->estimatedCost = 1000;
        info->estimatedRows = 1000;
        return SQLITE_OK;
    }

    static int open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
        auto* cursor = new (std::nothrow) Cursor;
        if (!cursor)
            return SQLITE_NOMEM;
        *out = &cursor->base;
        return SQLITE_OK;
    }

    static int close(sqlite3_vtab_cursor* cursor) {
        delete reinterpret_cast<Cursor*>(cursor);
        return SQLITE_OK;
    }

    static int fail(sqlite3_vtab* vtab, const char* message) {
        // SQLite frees this message itself, so it must come from its own allocator, and an earlier
        // one is released first.
        sqlite3_free(vtab->zErrMsg);
        vtab->zErrMsg = sqlite3_mprintf("%s", message);
        return SQLITE_ERROR;
    }

    static int filter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
        auto* cursor = reinterpret_cast<Cursor*>(base);
        auto* table = reinterpret_cast<Table*>(base->pVtab);
        // SQLite may filter one cursor many times, as for the inner table of a join, so each run
        // starts afresh.
        cursor->ids.clear();
        cursor->at = 0;
        if (argc != 2)
            return fail(base->pVtab, "trigram_match takes a table and a query");
        try {
            QByteArray message;
            const int rc =
                matchingIds(table->db, textArg(argv[0]), textArg(argv[1]), cursor->ids, message);
            // Unlike trigramIds, this passes on the message but reports every such failure as
            // SQLITE_ERROR.
            if (rc != SQLITE_OK)
                return fail(base->pVtab, message.constData());
        } catch (const std::bad_alloc&) {
            return SQLITE_NOMEM;
        }
        return SQLITE_OK;
    }

    static int next(sqlite3_vtab_cursor* base) {
        ++reinterpret_cast<Cursor*>(base)->at;
        return SQLITE_OK;
    }

    static int eof(sqlite3_vtab_cursor* base) {
        const auto* cursor = reinterpret_cast<Cursor*>(base);
        // An empty result is at its end at once; with two ids the end comes when at is 2.
        return cursor->at >= cursor->ids.size();
    }

    static int column(sqlite3_vtab_cursor* base, sqlite3_context* ctx, int col) {
        const auto* cursor = reinterpret_cast<Cursor*>(base);
        if (col == Id)
            sqlite3_result_int64(ctx, cursor->ids[cursor->at]);
        else
            sqlite3_result_null(ctx);
        return SQLITE_OK;
    }

    static int rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out) {
        const auto* cursor = reinterpret_cast<Cursor*>(base);
        *out = cursor->ids[cursor->at];
        return SQLITE_OK;
    }
};

// Files of earlier versions hold FTS5 tables made with the tokenizer
// "likefold_trigram"; FTS5 needs one of that name to drop them. It gives no
// trigrams: nothing reads or writes those tables.
struct FormerTokenizer {
    static int create(void*, const char**, int, Fts5Tokenizer** out) {
        // FTS5 gets the address of this variable as a handle; there is no state behind it, so
        // destroy has nothing to free.
        static int instance = 0;
        *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
        return SQLITE_OK;
    }
    static void destroy(Fts5Tokenizer*) {}
    static int tokenize(Fts5Tokenizer*, void*, int, const char*, int,
                        int (*)(void*, int, const char*, int, int, int)) {
        return SQLITE_OK;
    }
};

void registerFormerTokenizer(Connection& conn) {
    fts5_api* api = nullptr;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(conn.db, "SELECT fts5(?1)", -1, &raw, nullptr);
    Stmt stmt(raw);
    // FTS5 hands out its API by writing through a pointer bound under this type name. If any step
    // fails, api stays null, and that is what is tested below.
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_pointer(raw, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    if (rc == SQLITE_OK)
        sqlite3_step(raw);
    // Without FTS5 no file can hold such tables.
    if (!api)
        return;
    static fts5_tokenizer methods = {FormerTokenizer::create, FormerTokenizer::destroy,
                                     FormerTokenizer::tokenize};
    rc = api->xCreateTokenizer(api, "likefold_trigram", nullptr, &methods, nullptr);
    if (rc != SQLITE_OK)
        throwEngine(conn, rc);
}

} // namespace

void registerTrigramFunctions(Connection& conn) {
    // Only trigram_key is marked deterministic: its result depends on its argument alone, while
    // trigram_ids reads a table that can change.
    int rc =
        sqlite3_create_function_v2(conn.db, "trigram_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, trigramKey, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(conn.db, "trigram_ids", 2, SQLITE_UTF8, nullptr, trigramIds,
                                        nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_module_v2(conn.db, "trigram_match", &TrigramMatch::module(), nullptr,
                                      nullptr);
    if (rc != SQLITE_OK)
        throwEngine(conn, rc);
    registerFormerTokenizer(conn);
}

} // namespace dao::detail
