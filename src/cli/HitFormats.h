#pragma once

// The found items as standard output carries them: lines end in LF, and the
// line breaks inside a statement (a Type block's) are LF too.

#include "search/HitStream.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTextStream>
#include <array>
#include <string>

// Writes hits as they come, through a buffer of its own, in one of three
// formats:
// - text: each hit's statement on lines of its own;
// - tsv: one line per hit: name, library, DLL and statement, tab-separated,
//   each field escaped as escapeTsvField does;
// - json: an array of {id, name, library, type, dll, alias, line, statement},
//   laid out as QJsonDocument's indented form; dll and alias (the entry
//   point an Alias clause names) are null but for declarations, alias also
//   when the declaration has none; line, where the item begins in its file,
//   is null when not stored; type is the API type's word as --type takes it,
//   null for a stored number that is no API type.
// A DLL is given by its key (dllNameKey), one spelling however the
// statement writes it.
class HitWriter {
public:
    enum class Format { Text, Tsv, Json };

    HitWriter(QTextStream& out, Format format);
    ~HitWriter();
    HitWriter(const HitWriter&) = delete;
    HitWriter& operator=(const HitWriter&) = delete;

    void write(const StreamedHit& hit);
    // Ends the output (the JSON array) and writes what is buffered.
    void finish();

private:
    void writeJson(const StreamedHit& hit);
    const std::string& dllKey(std::string_view dll);
    std::string_view typeWord(ApiType apiType);
    void flush();

    QTextStream& out_;
    Format format_;
    std::string buffer_;
    std::string lines_; // a statement's lines, before they are escaped
    qint64 written_ = 0;
    bool finished_ = false;
    QHash<QByteArray, std::string> dllKeys_;
    std::array<std::string, 8> typeWords_; // by apiTypeId
};

// A field on one line: backslash, tab and line breaks as \\, \t and \n.
QString escapeTsvField(const QString& field);

// Text for a terminal: control characters other than the line feed and the
// tab (ESC, BEL, CR, DEL and those of C1), which a terminal would obey, as
// C writes them: \a, \b, \r, \x1b.
QString terminalSafe(const QString& text);

// The --type words, by API type: "declares", "constants", "types", "enums".
QString apiTypeWord(ApiType apiType);
