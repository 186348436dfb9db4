#pragma once

// SQLite itself, past every connection of the engine: to make files as
// another program would and to read what a file really holds.

#include <QByteArray>
#include <QString>

// Runs a script on a file, creating the file if needed.
void sqlOnFile(const QString& file, const QString& script);

// One value read from a file opened read-only; the name may be a URI
// ("file:...?mode=ro"). "<error>" when it cannot be read.
QString scalarOnFile(const QString& file, const char* sql);

QByteArray readAll(const QString& file);

// Bytes that no database holds, the same for the same seed: what damage
// writes over a page.
QByteArray garbage(int size, unsigned seed);

// SQLite's header string followed by garbage: a database file of which
// nothing is left to read.
QByteArray garbageDatabase(int size, unsigned seed);
