#pragma once

// Text files as the program reads and writes them: lines end in CR LF, and
// the bytes are Windows-1252 when every character fits, UTF-8 otherwise.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class QFile;

namespace cp1252 {
// The character a Windows-1252 byte stands for (undefined bytes map to the
// C1 control of the same value, so nothing is lost).
QChar decode(unsigned char byte);
// The byte for a character, or nothing when it has none.
std::optional<unsigned char> encode(QChar c);
} // namespace cp1252

// Windows-1252 when every character fits, UTF-8 otherwise.
QByteArray encodeText(const QString& text);

// True when bytes are valid UTF-8 (a BOM is allowed).
bool isValidUtf8(const QByteArray& bytes);

// Writes text (whose line ends are already CR LF) to path, links followed.
// A regular file is written through a temporary file that replaces it only
// when complete; a pipe, a device or /dev/stdout is written into, never
// replaced. Throws AppError(ErrNo::FileIo) with a clear text on failure (a
// loop of links is named as one); an existing regular file is then left as
// it was.
void writeTextFileAtomically(const QString& path, const QString& text);
// The same for bytes written as they are.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Opens a pipe or device named by path for reading. A pipe with no writer
// yet is waited for: waiting is told the milliseconds waited, now and then,
// and stops the wait by returning false; then the open fails. False when
// the file cannot be opened (file.errorString() says why) or the wait was
// stopped.
bool openStreamWaiting(QFile& file, const std::function<bool(qint64 waitedMs)>& waiting);
