#pragma once

// The import of a declaration file as a new library: the library row, one
// item per recognised line or block, and the removal of an unfinished
// library. The window asks for the file and the name and shows the failures.

#include "database/Catalog.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class AppContext;
class LibraryIndexer;
class Progress;
namespace dao {
class Recordset;
}

class LibraryImport {
public:
    // When the library is finished: at the end of its file, or together with
    // the other libraries of a run (finishRun), so that a run killed midway
    // leaves every one of its libraries unfinished for the next start.
    enum class Completion { AtEnd, WithRun };

    explicit LibraryImport(AppContext& context, Completion completion = Completion::AtEnd);
    ~LibraryImport();
    LibraryImport(const LibraryImport&) = delete;
    LibraryImport& operator=(const LibraryImport&) = delete;

    // Stores the library row under a new ID, the name trimmed. From here on
    // the library is unfinished until storeItems reaches the end of the file.
    // Throws AppError, storing nothing, when libraryNameProblem refuses the
    // name. replacing: a library whose name this one may share; it goes in
    // the transaction that finishes this one, if it still has that name.
    void storeLibrary(const QString& name, qint64 replacing = 0);

    // Reads the file and stores its items, reporting once per
    // AppContext::importFrameMs, also during the first pass over the file. Returns early when
    // progress is cancelled (F6, or the window closing). Throws AppError when the file is too
    // large, cannot be read, changed while it was read, or a line cannot be cut, and when the
    // database file was moved away; the library then stays unfinished for removeLibrary.
    void storeItems(const QString& path, const QString& title, Progress& progress);

    // The reference of the items (reference.tsv rows, from a C header),
    // stored with the library in the transaction that finishes it.
    void setReference(const QByteArray& reference) { reference_ = reference; }

    // Removes the unfinished library and its items; does nothing once the
    // database was closed because its file was moved away.
    void removeLibrary();

    // Finishes the libraries of a run whose files were all read to their
    // end, in one transaction: all of them enter the search index and become
    // complete, or none does.
    static void finishRun(const std::vector<LibraryImport*>& run);

    bool unfinished() const { return unfinished_; }
    // True once storeItems has stored the whole file.
    bool readToEnd() const { return readToEnd_; }
    qint64 libraryId() const { return libId_; }
    // The name as stored.
    const QString& libraryName() const { return name_; }
    qint64 itemCount() const { return items_; }
    // Lines the import could not read (a keyword broken by a stray byte, a
    // control character), and the first one's number; 0 when none.
    qint64 unreadLines() const { return unreadLines_; }
    qint64 firstUnreadLine() const { return firstUnreadLine_; }
    // What the user is told of them; empty when there were none.
    QString unreadLinesText(const QString& file) const;

private:
    // The library is no longer this import's: its numbered lock goes.
    void letGo();
    // Removes the library this one replaces, with its items.
    void removeReplaced();

    AppContext& context_;
    const Completion completion_;
    qint64 libId_ = 0;
    qint64 replacing_ = 0;
    QString name_;
    QByteArray reference_;
    // The search index's postings of the items stored, gathered meanwhile.
    std::unique_ptr<LibraryIndexer> indexer_;
    qint64 items_ = 0;
    qint64 unreadLines_ = 0;
    qint64 firstUnreadLine_ = 0;
    bool unfinished_ = false;
    bool readToEnd_ = false;
    bool locked_ = false;
};

// The largest declaration file that is imported.
constexpr qint64 kMaxImportBytes = qint64(1) << 30;

// The length of a file to import. Throws AppError(ErrNo::FileIo) naming the
// file when it is missing, no file, or larger than kMaxImportBytes.
qint64 importFileLength(const QString& path);

// The ID of a new library: 1 for an empty table, else the LibID of the last
// stored row plus 1. Leaves the table recordset on its last row.
qint64 newLibraryId(dao::Recordset& libraries);

// What the user is told when a file that is not empty gave no item: the
// library stays, empty.
QString nothingFoundText(const QString& file, const QString& library);

struct AddedLibrary {
    Library library; // ID 0 when nothing was stored
    qint64 items = 0;
};

// Stores text that reads as a declaration file as the new library name, as
// importLibraryFile stores a file (ImportFile.cpp), without reporting the
// removal of what did not finish;
// title names it in the progress. reference, when given, is the library's
// own per-argument reference. replacing: a library of the same name that
// the new one replaces as it completes (0: none). Throws AppError as the
// import does, storing nothing; a cancelled import stores nothing and
// returns ID 0.
AddedLibrary importLibraryText(AppContext& context, const QString& name, const QString& title,
                               const QByteArray& text, Progress& progress,
                               const QByteArray& reference = {}, qint64 replacing = 0);
