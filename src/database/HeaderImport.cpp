/*
 * Turns a C header into library text through the cheader reader, and words the messages around
 * that import. readHeaderLibrary checks the tools and the inputs, fills the reader's options, runs
 * it and converts its std::string results to Qt types. importHeader does not call it directly: it
 * passes the reading settings to importLibraryFile, which stores the library, and copies the
 * counts back. headerReferences later gathers the stored argument references from the database.
 */
#include "database/HeaderImport.h"

#include "cheader/HeaderReader.h"
#include "database/AppContext.h"
#include "database/Import.h"
#include "database/ImportFile.h"
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "platform/core/Progress.h"
#include "platform/core/Sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// Paths go to the reader in the file system's 8-bit encoding, not as UTF-8, so that it can open
// names with letters outside ASCII.
std::string local(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// The reverse of local(), for reader messages, which can contain paths in that encoding.
QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}
} // namespace

QString headerImportMissing() {
#ifdef _WIN32
    return QStringLiteral("Reading C headers is not part of Tramsel for Windows: it needs "
                          "libclang, which has no MinGW-w64 build here. Use Tramsel on Linux "
                          "to import a header.");
#endif
    // Both directories are looked up before anything is reported, so one message names all the
    // packages to install.
    QStringList missing;
    if (cheader::systemHeadersDir().empty())
        missing << QStringLiteral("mingw-w64-x86-64-dev mingw-w64-i686-dev");
    if (cheader::clangIncludeDir().empty())
        missing << QStringLiteral("libclang-dev");
    if (missing.isEmpty()) {
        // Loading the reader is tried only once both directories are found; its own reason for
        // failing goes into the text.
        const std::string unavailable = cheader::readerUnavailable();
        if (unavailable.empty())
            return {};
        return QStringLiteral("The C header reader could not be loaded (%1): install the "
                              "package libclang-dev (apt-get install libclang-dev).")
            .arg(QString::fromStdString(unavailable));
    }
    // One arg() call fills both places of %1, the list and the command.
    return QStringLiteral("Reading C headers needs the MinGW-w64 headers and libclang: "
                          "install the packages %1 (apt-get install %1).")
        .arg(missing.join(u' '));
}

// Only the last suffix is cut: "net.api.h" gives "net.api".
QString headerLibraryName(const QString& header) {
    return QFileInfo(header).completeBaseName();
}

HeaderLibraryText readHeaderLibrary(const QString& header, const HeaderReading& reading,
                                    Progress& progress) {
    // Missing tools are reported ahead of problems with the header, its includes or the DLL name.
    if (const QString missing = headerImportMissing(); !missing.isEmpty())
        throw AppError(ErrNo::General, missing);
    const QFileInfo file(header);
    // The includes come first, as in the parse, so the first absent one is named even when the
    // header is absent too. A directory counts as not found.
    const QStringList headers = QStringList(reading.includes) << header;
    for (const QString& read : headers)
        if (!QFileInfo(read).isFile())
            throw AppError(ErrNo::FileIo, QStringLiteral("The header '%1' was not found.")
                                              .arg(QDir::toNativeSeparators(read)));
    // A name of spaces alone is refused as an empty one is.
    if (reading.dll.trimmed().isEmpty())
        throw AppError(ErrNo::General,
                       QStringLiteral("Name the DLL that exports the header's functions."));

    cheader::HeaderOptions options;
    options.header = local(file.absoluteFilePath());
    options.dll = reading.dll.trimmed().toStdString();
    for (const QString& dir : reading.includeDirs)
        options.includeDirs.push_back(local(dir));
    for (const QString& define : reading.defines)
        options.defines.push_back(define.toStdString());
    for (const QString& include : reading.includes)
        options.includes.push_back(local(QFileInfo(include).absoluteFilePath()));
    options.systemHeaders = cheader::systemHeadersDir();
    options.clangInclude = cheader::clangIncludeDir();
    // Between the parses: the report lets a window see F6 or Escape.
    const QString status = QStringLiteral("Reading ") + file.fileName();
    // The lambda keeps its own step count between calls, hence mutable. It holds status and
    // progress by reference, so both must outlive the readHeader call. It reports before it asks
    // for cancellation, because the report is what lets a key press be noticed.
    options.cancelled = [&progress, &status, step = 0]() mutable {
        progress.report(++step, 5, status);
        return progress.cancelled();
    };
    progress.report(0, 5, status);
    cheader::HeaderLibrary read;
    try {
        read = cheader::readHeader(options);
    } catch (const cheader::HeaderError& e) {
        // A missing include counts as a file error, a failed parse as a general one. This handler
        // stands before the std::exception one because the first match wins.
        throw AppError(e.kind == cheader::HeaderError::Kind::MissingInclude ? ErrNo::FileIo
                                                                            : ErrNo::General,
                       fromLocal(e.what()));
    } catch (const std::exception& e) {
        throw AppError(ErrNo::General, QStringLiteral("Could not read '%1': %2")
                                           .arg(QDir::toNativeSeparators(header),
                                                QString::fromStdString(e.what())));
    }
    HeaderLibraryText result;
    result.cancelled = read.cancelled;
    // A cancelled read returns with empty text and zero counts, so a caller has to look at
    // cancelled before it uses them.
    if (read.cancelled)
        return result;
    result.text = QByteArray::fromStdString(read.text);
    result.reference = QByteArray::fromStdString(read.reference);
    HeaderCounts& counts = result.counts;
    counts.declarations = read.declarations;
    counts.types = read.types;
    counts.enums = read.enums;
    counts.constants = read.constants;
    for (const std::string& n : read.cdecl)
        counts.cdecl << QString::fromStdString(n);
    for (const auto& [why, count] : read.leftOut)
        counts.leftOut.insert(QString::fromStdString(why), count);
    return result;
}

HeaderImportResult importHeader(AppContext& context, const HeaderImportRequest& request,
                                Progress& progress) {
    ImportRequest file;
    file.path = request.header;
    file.name = request.library;
    file.header = request.reading();
    const ImportResult imported = importLibraryFile(context, file, progress);
    HeaderImportResult result;
    // Assigning through the base reference copies just the counts and leaves the added member
    // alone, which the next line fills.
    static_cast<HeaderCounts&>(result) = imported.header;
    result.added = {imported.library, imported.items};
    return result;
}

QString headerImportText(const HeaderImportResult& result) {
    QString text = QStringLiteral("Library '%1' stored: %2 declarations, %3 Types, %4 Enums, "
                                  "%5 constants.")
                       .arg(result.added.library.name)
                       .arg(result.declarations)
                       .arg(result.types)
                       .arg(result.enums)
                       .arg(result.constants);
    // The count goes before its reason, and QMap yields the reasons in sorted order: {"a": 2, "b":
    // 1} gives " Left out: 2 a, 1 b."
    if (!result.leftOut.isEmpty()) {
        QStringList parts;
        for (auto it = result.leftOut.constBegin(); it != result.leftOut.constEnd(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        text += QStringLiteral(" Left out: %1.").arg(parts.join(QStringLiteral(", ")));
    }
    // A C library's functions are mostly cdecl: a long list is cut short.
    constexpr qsizetype kNamed = 12;
    // With 15 names, the first 12 are listed, followed by " and 3 more"; with 12 or fewer, all are
    // listed and nothing is appended.
    if (!result.cdecl.isEmpty())
        text += QStringLiteral(" Not stdcall, so 32-bit VBA cannot call them: %1%2.")
                    .arg(result.cdecl.mid(0, kNamed).join(QStringLiteral(", ")),
                         result.cdecl.size() > kNamed
                             ? QStringLiteral(" and %1 more").arg(result.cdecl.size() - kNamed)
                             : QString());
    return text;
}

QByteArray headerReferences(dao::Database& db) {
    QByteArray text;
    // A file of an older version opened read-only has not gained the table.
    if (sql::integerOf(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                          "'table' AND name = 'HeaderReferences'")) == 0)
        return text;
    // The join drops a reference whose library row is gone, and the order by LibID keeps the text
    // the same from call to call.
    sql::Statement st(db, QStringLiteral("SELECT r.Reference FROM HeaderReferences r JOIN "
                                         "Libraries l ON l.LibID = r.LibID ORDER BY r.LibID"));
    // Each text opens with its comment line, which the parse skips.
    while (st.step())
        text += st.text(0).toUtf8();
    return text;
}
