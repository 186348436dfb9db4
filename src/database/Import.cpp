#include "database/Import.h"

#include "database/AppContext.h"
#include "database/Declarations.h"
#include "database/Schema.h"
#include "platform/LineReader.h"
#include "platform/Progress.h"

#include <QDir>
#include <algorithm>
#include <climits>

namespace {
const QString kInsert =
    QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, "
                   "APITypeID, DLL) VALUES (?, ?, ?, ?, ?)");
const QString kDeleteItems = QStringLiteral(" DELETE FROM APIStatements WHERE LibID =  ?");
const QString kDeleteLibrary = QStringLiteral(" DELETE FROM Libraries WHERE LibID =  ?");
} // namespace

LibraryImport::LibraryImport(AppContext& context) : context_(context) {
    context_.running_.push_back(this);
}

LibraryImport::~LibraryImport() {
    auto& running = context_.running_;
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
}

void LibraryImport::storeLibrary(const QString& name) {
    dao::Recordset libraries = context_.database().OpenTable(QStringLiteral("Libraries"));
    const qint64 id = NewLibraryId(libraries);
    libraries.AddNew();
    libraries.SetValue(QStringLiteral("LibID"), id);
    libraries.SetValue(QStringLiteral("Library"), name);
    libraries.Update();
    libId_ = id;
    unfinished_ = true;
    libraries.Close();
}

void LibraryImport::storeItems(const QString& path, const QString& title, Progress& progress) {
    const qint64 length = FileLength(path);
    LineReader file(path);
    if (file.holdsNul())
        throw AppError(ErrNo::FileIo,
                       QStringLiteral("The file '%1' is not a text file: it holds NUL bytes.")
                           .arg(QDir::toNativeSeparators(path)));
    progress.report(1, 100, QStringLiteral("Importing ") + path);
    if (ended_ || progress.cancelled())
        return;

    dao::Statement insert = context_.database().Prepare(kInsert);
    DeclarationParser parser;
    const QString ofLength = QStringLiteral(" of %1bytes.  F6 to Cancel.").arg(length);
    qint64 count = 0;
    while (!file.atEnd()) {
        const QString line = file.readLine();
        // The further lines of a block are not counted.
        if (!parser.inBlock())
            count += line.size();
        if (!parser.feed(line))
            continue;
        const DeclarationItem& item = parser.item();
        insert.Execute({item.name, item.statement, libId_, item.type,
                        item.type == ApiType::Declares ? QVariant(item.dll) : QVariant()});
        ++items_;
        progress.report(count, length,
                        QStringLiteral("Importing ") + title + u':' + QString::number(count) +
                            ofLength);
        if (ended_ || progress.cancelled())
            return;
    }
    parser.finish();
    unfinished_ = false;
}

void LibraryImport::removeLibrary() {
    dao::Database& db = context_.database();
    db.Execute(kDeleteItems, {libId_});
    db.Execute(kDeleteLibrary, {libId_});
    unfinished_ = false;
}

void LibraryImport::abort() {
    ended_ = true;
    if (!unfinished_)
        return;
    try {
        removeLibrary();
    } catch (const std::exception&) {
    }
    unfinished_ = false;
}

qint64 NewLibraryId(dao::Recordset& libraries) {
    if (libraries.EOF_())
        return 1;
    libraries.MoveLast();
    const qlonglong last = libraries.Value(QStringLiteral("LibID")).toLongLong();
    if (last >= INT_MAX || last < INT_MIN)
        throw AppError(ErrNo::General,
                       QStringLiteral("No library ID follows the last one, %1.").arg(last));
    return last + 1;
}
