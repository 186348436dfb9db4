#pragma once

// A whole VBA module made 64-bit: its declarations and Types as the code for
// 64-bit Office writes them, each where it stands, and the variables,
// parameters, results and Type members that carry handles or pointers
// declared LongPtr. What the rules cannot decide is told, not guessed.

#include "convert/CodeFor64.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class Progress;
class WinApiReference;

// One change or question, on a line of the module as read.
struct ModuleNote {
    int line = 0;          // 1-based, in the module as read
    int convertedLine = 0; // 1-based, in the converted module
    QString what;
    QString why;
    bool question = false;
};

struct ConvertedModule {
    QString text; // the whole module, its line ends as read
    std::vector<ModuleNote> notes;

    int changes() const;
    int questions() const;
};

// The module's text, lines with their ends as read (CR LF, LF, CR or
// CR CR LF), converted for code Vba7 or Vba7AndOlder (the declarations that
// change between #If VBA7 Then / #Else / #End If). A .cls or .frm header,
// Attribute lines and code already under #If VBA7 or #If Win64 stay as they
// are, so a second conversion changes nothing. headers: the references of
// the libraries read from C headers, asked before the Windows API's.
ConvertedModule convertModule(const QString& text, CodeFor code,
                              const WinApiReference* headers = nullptr);

// The bytes of a module file as text, and back in the same character set:
// UTF-8 (with its BOM when it had one) when the bytes are valid UTF-8,
// Windows-1252 otherwise.
struct ModuleText {
    QString text;
    bool utf8 = false;
    bool bom = false;
};
ModuleText decodeModule(const QByteArray& bytes);
QByteArray encodeModule(const ModuleText& original, const QString& text);

// Converting module files: each FILE a .bas, .cls or .frm, or a folder
// whose modules are all converted.
struct ModuleConversionRequest {
    QStringList files;
    // A file (one module), a folder (made when missing), "-" for the caller
    // to write (one module; nothing is written), or empty: beside each
    // module as NAME-64.EXT.
    QString output;
    CodeFor code = CodeFor::Vba7;
    bool force = false; // replace existing targets
    const WinApiReference* headers = nullptr;
};

struct ConvertedFile {
    QString source;
    QString target; // empty for "-"
    ConvertedModule module;
    QByteArray bytes; // what was written, in the source's character set
};

struct ModuleConversionResult {
    std::vector<ConvertedFile> files;

    int changes() const;
    int questions() const;
};

// The copy of a module written beside it: NAME-64.EXT.
QString besideCopy(const QString& module);

// Reads every module, converts it and writes the copies; the originals are
// never written. Throws AppError before anything is written when a module
// cannot be read, a target is an original or exists without force.
ModuleConversionResult convertModules(const ModuleConversionRequest& request, Progress& progress);

// "FILE:LINE: what (why)" per note, then the counts.
QStringList moduleReportLines(const ModuleConversionResult& result);
QString moduleReportLine(const QString& file, const ModuleNote& note);
QString moduleCountsText(const ModuleConversionResult& result);
