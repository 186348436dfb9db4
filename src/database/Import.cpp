#include "database/Import.h"

#include "database/AppContext.h"
#include "database/Declarations.h"
#include "database/Libraries.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/FileLock.h"
#include "platform/core/LineReader.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <climits>
#include <optional>

namespace {
// Lines without an item are reported after this many characters.
constexpr qint64 kQuietChars = qint64{64} * 1024;
const QString kInsert =
    QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, "
                   "APITypeID, DLL, Line) VALUES (?, ?, ?, ?, ?, ?)");
const QString kDeleteItems = QStringLiteral(" DELETE FROM APIStatements WHERE LibID =  ?");
const QString kDeleteLibrary = QStringLiteral(" DELETE FROM Libraries WHERE LibID =  ?");
} // namespace

LibraryImport::LibraryImport(AppContext& context, Completion completion)
    : context_(context), completion_(completion) {
    context_.running_.push_back(this);
}

LibraryImport::~LibraryImport() {
    auto& running = context_.running_;
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    // A library left unfinished is the next start's to remove.
    letGo();
}

void LibraryImport::letGo() {
    if (FileLock* lock = context_.madeLock(); locked_ && lock)
        lock->unlockNumber(libId_);
    locked_ = false;
}

void LibraryImport::storeLibrary(const QString& name, qint64 replacing) {
    dao::Database& db = context_.database();
    dao::Workspace& workspace = context_.workspace();
    // The ID is chosen and taken in one write transaction, so two programs
    // never take the same one; the mark says the library is not complete.
    try {
        sql::Transaction transaction(workspace);
        // In the same transaction, so two programs never take one name.
        if (const QString problem = libraryNameProblem(db, name, replacing); !problem.isEmpty())
            throw AppError(ErrNo::General, problem);
        const QString stored = trimLibraryName(name);
        qint64 id = 0;
        {
            dao::Recordset libraries = db.OpenTable(QStringLiteral("Libraries"));
            id = newLibraryId(libraries);
        }
        // An ID that items still carry (a library row lost in a damaged
        // file) is never handed out again.
        const QString usedIds = QStringLiteral(
            "SELECT LibID FROM Libraries UNION ALL SELECT LibID FROM APIStatements UNION ALL "
            "SELECT LibID FROM UnfinishedImports UNION ALL SELECT LibID FROM HeaderReferences");
        if (sql::integerOf(db,
                           QStringLiteral("SELECT count(*) FROM (%1) WHERE LibID = ?").arg(usedIds),
                           {id}) > 0)
            id = sql::integerOf(db, QStringLiteral("SELECT max(LibID) FROM (%1)").arg(usedIds)) + 1;
        // Held while the library is this import's: a start of any program
        // removes an unfinished library only when no program holds it.
        if (!context_.lock().lockNumber(id)) {
            const QString lockFile = QDir::toNativeSeparators(context_.lock().path());
            if (!context_.lock().usable())
                throw AppError(ErrNo::FileIo,
                               QStringLiteral("The lock file '%1' cannot be opened or made (its "
                                              "folder may not be written), so no library can be "
                                              "imported. Make the folder writable, or work on a "
                                              "copy of the database in a folder you can write.")
                                   .arg(lockFile));
            throw AppError(ErrNo::FileIo,
                           QStringLiteral("Another Tramsel program holds the library ID %1 in the "
                                          "lock file '%2' for an import of its own, so this "
                                          "library was not imported. Try again when that import "
                                          "has finished.")
                               .arg(id)
                               .arg(lockFile));
        }
        locked_ = true;
        libId_ = id;
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                   {id, stored});
        db.Execute(QStringLiteral("INSERT INTO UnfinishedImports (LibID, ProcessID) VALUES (?, ?)"),
                   {id, QCoreApplication::applicationPid()});
        transaction.commit();
        name_ = stored;
        replacing_ = replacing;
        unfinished_ = true;
    } catch (...) {
        // Rolled back as the transaction left the scope.
        letGo();
        throw;
    }
}

namespace {
// The items stored since the last commit, in a transaction that commits once
// it holds enough of them or is old enough, and rolls back when left open.
class Batch {
public:
    Batch(dao::Workspace& workspace, int maxItems, int maxMs)
        : workspace_(workspace), maxItems_(maxItems), maxMs_(maxMs) {}

    void begin() {
        if (!transaction_) {
            transaction_.emplace(workspace_);
            items_ = 0;
            timer_.start();
        }
    }
    // Counts one item stored; commits when the batch is full or old enough.
    void stored() {
        if (++items_ >= maxItems_ || timer_.elapsed() >= maxMs_)
            commit();
    }
    void commit() {
        if (transaction_) {
            transaction_->commit();
            transaction_.reset();
        }
    }

private:
    dao::Workspace& workspace_;
    const int maxItems_;
    const int maxMs_;
    QElapsedTimer timer_;
    int items_ = 0;
    std::optional<sql::Transaction> transaction_;
};
} // namespace

qint64 importFileLength(const QString& path) {
    const qint64 length = fileLength(path);
    if (length > kMaxImportBytes)
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The file '%1' holds %2 bytes (%3 GiB): a declaration file "
                                      "of more than 1 GiB (%4 bytes) is not imported.")
                           .arg(QDir::toNativeSeparators(path))
                           .arg(length)
                           .arg(double(length) / double(1 << 30), 0, 'f', 1)
                           .arg(kMaxImportBytes));
    return length;
}

namespace {
bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7f && u <= 0x9f);
}

// A line that cannot be read as written: a control character outside a
// comment, or one of its first words a keyword but for characters that are
// no ASCII (a stray byte of another character set).
bool isUnreadable(const QString& line) {
    static const QStringList keywords = {
        QStringLiteral("public"),  QStringLiteral("private"), QStringLiteral("global"),
        QStringLiteral("declare"), QStringLiteral("const"),   QStringLiteral("type"),
        QStringLiteral("enum"),    QStringLiteral("end"),     QStringLiteral("function"),
        QStringLiteral("sub"),     QStringLiteral("ptrsafe"), QStringLiteral("friend"),
        QStringLiteral("static"),  QStringLiteral("dim"),     QStringLiteral("lib"),
        QStringLiteral("alias")};
    const QString text = line.trimmed();
    if (text.startsWith(u'\'') || text.startsWith(QLatin1String("rem "), Qt::CaseInsensitive))
        return false;
    if (std::any_of(text.begin(), text.end(), isControl))
        return true;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 3); ++i) {
        QString ascii;
        bool stray = false;
        for (const QChar c : words[i]) {
            if (c.unicode() < 0x80)
                ascii += c;
            else
                stray = true;
        }
        if (stray && !ascii.isEmpty() && keywords.contains(ascii.toLower()))
            return true;
    }
    return false;
}
} // namespace

QString LibraryImport::unreadLinesText(const QString& file) const {
    if (unreadLines_ == 0)
        return {};
    return QStringLiteral("%1 lines of the file '%2' could not be read (a stray byte or a control "
                          "character) and were skipped; the first is line %3.")
        .arg(unreadLines_)
        .arg(QDir::toNativeSeparators(file))
        .arg(firstUnreadLine_);
}

void LibraryImport::storeItems(const QString& path, const QString& title, Progress& progress) {
    const qint64 length = importFileLength(path);
    const QString ofLength = QStringLiteral(" of %1bytes.  F6 to Cancel.").arg(length);
    // The pass that decides the character set reads the whole file as well:
    // it reports and can be stopped as the import itself.
    QElapsedTimer shown;
    LineReader::FirstPass pass;
    pass.stopAtNul = true;
    pass.going = [&](qint64 done, qint64) {
        if (shown.isValid() && shown.elapsed() < context_.importFrameMs)
            return true;
        progress.report(done, length,
                        QStringLiteral("Reading ") + title + u':' + QString::number(done) +
                            ofLength);
        shown.start();
        return !progress.cancelled();
    };
    LineReader file(path, LineReader::kDefaultMaxLineBytes, pass);
    if (file.holdsNul())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The file '%1' is not a text file: it holds NUL bytes.")
                           .arg(QDir::toNativeSeparators(path)));
    if (!file.passed())
        return;
    progress.report(1, 100, QStringLiteral("Importing ") + path);
    if (progress.cancelled())
        return;

    dao::Database& db = context_.database();
    dao::Statement insert = db.Prepare(kInsert);
    indexer_ = std::make_unique<LibraryIndexer>(libId_, context_.importPostingsBytes);
    DeclarationParser parser;
    qint64 count = 0;
    // Items are stored in batches (AppContext::importBatchItems, ...Ms): the
    // library stays marked unfinished until the end, so a kill between two
    // leaves nothing that looks complete. Reports come once per frame.
    Batch batch(context_.workspace(), context_.importBatchItems, context_.importBatchMs);
    // Characters read since the last report, and when it was.
    qint64 unreported = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    // Whether items were stored since the last report.
    bool unreportedItems = false;
    auto report = [&] {
        unreportedItems = false;
        progress.report(count, length,
                        QStringLiteral("Importing ") + title + u':' + QString::number(count) +
                            ofLength);
        unreported = 0;
        sinceReport.start();
    };
    // Characters of a UTF-16 file take two bytes each, as do the halves of
    // a surrogate pair.
    const int bytesPerUnit = file.isUtf16() ? 2 : 1;
    while (!file.atEnd()) {
        const QString line = file.readLine();
        if (isUnreadable(line) && ++unreadLines_ == 1)
            firstUnreadLine_ = file.lineNumber();
        // The further lines of a block are not counted.
        if (!parser.inBlock())
            count += line.size() * bytesPerUnit;
        unreported += line.size() + 1;
        if (!parser.feed(line)) {
            // A long run of lines without an item reports too, so that it
            // can be stopped.
            if (unreported >= kQuietChars && sinceReport.elapsed() >= context_.importFrameMs) {
                report();
                if (progress.cancelled())
                    return;
            }
            continue;
        }
        const DeclarationItem& item = parser.item();
        batch.begin();
        insert.Execute({item.name, item.statement, libId_, apiTypeId(item.type),
                        item.type == ApiType::Declares ? QVariant(item.dll) : QVariant(),
                        item.line});
        indexer_->add(db, db.lastInsertId(), item.name, item.statement);
        ++items_;
        unreportedItems = true;
        batch.stored();
        if (sinceReport.elapsed() >= context_.importFrameMs) {
            report();
            if (progress.cancelled())
                return;
        }
    }
    parser.finish();
    batch.commit();
    if (unreportedItems) {
        report();
        if (progress.cancelled())
            return;
    }
    readToEnd_ = true;
    if (completion_ == Completion::AtEnd)
        finishRun({this});
}

void LibraryImport::finishRun(const std::vector<LibraryImport*>& run) {
    if (run.empty())
        return;
    // A library enters the search index in the transaction that marks it
    // finished: a kill before the commit leaves it unfinished, and the rows
    // of postings a large one wrote meanwhile go with it.
    AppContext& context = run.front()->context_;
    {
        sql::Transaction transaction(context.workspace());
        for (LibraryImport* import : run) {
            if (import->replacing_ != 0)
                import->removeReplaced();
            if (import->indexer_)
                import->indexer_->finish(context.database());
            else
                indexLibrary(context.database(), import->libId_);
            if (!import->reference_.isEmpty())
                context.database().Execute(QStringLiteral("INSERT OR REPLACE INTO HeaderReferences "
                                                          "(LibID, Reference) VALUES (?, ?)"),
                                           {import->libId_, QString::fromUtf8(import->reference_)});
            context.database().Execute(
                QStringLiteral("DELETE FROM UnfinishedImports WHERE LibID = ?"), {import->libId_});
        }
        transaction.commit();
    }
    for (LibraryImport* import : run) {
        import->indexer_.reset();
        import->unfinished_ = false;
        import->letGo();
    }
}

void LibraryImport::removeReplaced() {
    dao::Database& db = context_.database();
    sql::Statement old(db, QStringLiteral("SELECT Library FROM Libraries WHERE LibID = ?"));
    old.bind(1, replacing_);
    // Renamed or removed meanwhile by another program: no longer in the way.
    if (!old.step() || !sameLibraryName(old.text(0), name_))
        return;
    old.reset();
    unindexLibrary(db, replacing_);
    db.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = ?"), {replacing_});
    db.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = ?"), {replacing_});
}

void LibraryImport::removeLibrary() {
    indexer_.reset();
    // A database moved away under the import was closed: its file keeps the
    // library marked unfinished, and the next program to open it removes it.
    if (!context_.isOpen()) {
        unfinished_ = false;
        return;
    }
    dao::Database& db = context_.database();
    sql::Transaction transaction(context_.workspace());
    // The postings a large library wrote while it was stored.
    unindexLibrary(db, libId_);
    db.Execute(kDeleteItems, {libId_});
    db.Execute(kDeleteLibrary, {libId_});
    db.Execute(QStringLiteral("DELETE FROM UnfinishedImports WHERE LibID = ?"), {libId_});
    transaction.commit();

    unfinished_ = false;
    letGo();
}

qint64 newLibraryId(dao::Recordset& libraries) {
    if (libraries.EOF_())
        return 1;
    libraries.MoveLast();
    const qlonglong last = libraries.Value(QStringLiteral("LibID")).toLongLong();
    if (last >= INT_MAX || last < INT_MIN)
        throw AppError(ErrNo::General,
                       QStringLiteral("No library ID follows the last one, %1.").arg(last));
    return last + 1;
}

QString nothingFoundText(const QString& file, const QString& library) {
    return QStringLiteral("No declarations, constants, types or enums were found in the file "
                          "'%1'. The library '%2' is empty.")
        .arg(QDir::toNativeSeparators(file), library);
}
