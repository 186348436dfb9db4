#pragma once

#include <QString>

class QFileInfo;

// Flushes a file, or a folder's entries, to the disk. Throws
// AppError(ErrNo::FileIo) when it cannot.
void SyncToDisk(const QString& path);

// Puts a finished file in the place of target in one durable step: target
// names the old file or the new one, never no file. When target is a
// symbolic link, the file it names is replaced and the link stays. Throws
// AppError(ErrNo::FileIo) when the replace fails; both files then stay.
void ReplaceFileAtomically(const QString& finished, const QString& target);

// Whether a file or folder may be written. The write bits are checked as
// well as access, since access checks pass for root on anything.
bool IsWritable(const QFileInfo& info);
