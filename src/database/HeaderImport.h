#pragma once

// A library read from a C header: each function declared for the DLL the
// user names, by the C-type rules of the Windows API library, its structs as
// Types, its enums as Enums and its integer constants; with the reference of
// its arguments, so that its 64-bit code is exact.

#include "database/WindowsApi.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class AppContext;
class Progress;
namespace dao {
class Database;
}

// How a header is read: the DLL that exports its functions and what the
// parse needs besides the header.
struct HeaderReading {
    QString dll;
    QStringList includeDirs;
    QStringList defines;  // MACRO or MACRO=VALUE
    QStringList includes; // headers read before it, in order
};

// What a header declared, and what of it was left out.
struct HeaderCounts {
    int declarations = 0;
    int types = 0;
    int enums = 0;
    int constants = 0;
    QStringList cdecl;          // 32-bit VBA cannot call these
    QMap<QString, int> leftOut; // why -> how many
};

struct HeaderImportRequest {
    QString header;
    QString dll;
    QString library; // empty: the header's base name
    QStringList includeDirs;
    QStringList defines;  // MACRO or MACRO=VALUE
    QStringList includes; // headers read before it, in order

    HeaderReading reading() const { return {dll, includeDirs, defines, includes}; }
};

struct HeaderImportResult : HeaderCounts {
    AddedLibrary added; // ID 0 when cancelled
};

// A header read as a library's text, with the reference of its arguments.
struct HeaderLibraryText {
    QByteArray text;
    QByteArray reference;
    HeaderCounts counts;
    bool cancelled = false;
};

// What this machine lacks to read C headers, as the packages to install;
// empty when nothing is missing.
QString headerImportMissing();

// The library name for a header when the user names none: its base name.
QString headerLibraryName(const QString& header);

// Reads the header for 64- and 32-bit Windows, reporting between the
// parses. Throws AppError as importHeader does for what concerns the header.
HeaderLibraryText readHeaderLibrary(const QString& header, const HeaderReading& reading,
                                    Progress& progress);

// Reads the header and stores the library (importLibraryFile for a header). A header that uses
// Windows types without including <windows.h> is read after it, and so is every header of a DLL of
// Windows. Throws AppError, storing nothing, when the header or an include named is not there, the
// header does not parse (naming the file, the line and the compiler's message), an include is
// missing, it declares no function, the name is refused or the import fails.
HeaderImportResult importHeader(AppContext& context, const HeaderImportRequest& request,
                                Progress& progress);

// The closing message: what was stored, left out, and what 32-bit VBA cannot call.
QString headerImportText(const HeaderImportResult& result);

// The stored references of the database's header libraries, as one
// reference.tsv text (empty when there is none).
QByteArray headerReferences(dao::Database& db);
