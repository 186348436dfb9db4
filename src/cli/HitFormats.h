#pragma once

// The found items as standard output carries them: lines end in LF, and the
// line breaks inside a statement (a Type block's) are LF too.

#include "search/Hit.h"
#include "search/ItemDetails.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Each hit's statement on lines of its own.
QString hitsAsText(const std::vector<Hit>& hits);

// One line per hit: name, library, DLL and statement, tab-separated, each
// field escaped by escapeTsvField. details holds one entry per hit. A DLL is
// given by its key (dllNameKey), one spelling however the statement writes it;
// so in JSON.
QString hitsAsTsv(const std::vector<Hit>& hits, const std::vector<ItemDetails>& details);

// An array of {id, name, library, type, dll, alias, line, statement}; dll and
// alias (the entry point an Alias clause names) are null but for
// declarations, alias also when the declaration has none; line, where the
// item begins in its file, is null when not stored; type is the API type's
// word as --type takes it, null for a stored number that is no API type.
QByteArray hitsAsJson(const std::vector<Hit>& hits, const std::vector<ItemDetails>& details);

// A field on one line: backslash, tab and line breaks as \\, \t and \n.
QString escapeTsvField(const QString& field);

// Text for a terminal: control characters other than the line feed and the
// tab (ESC, BEL, CR, DEL and those of C1), which a terminal would obey, as
// C writes them: \a, \b, \r, \x1b.
QString terminalSafe(const QString& text);

// The --type words, by API type: "declares", "constants", "types", "enums".
QString apiTypeWord(ApiType apiType);
