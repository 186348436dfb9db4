#pragma once

#include <QString>

class QFileInfo;

// Flushes a file, or a folder's entries, to the disk.
void SyncToDisk(const QString& path);

// Puts a finished file in the place of target in one durable step: target
// names the old file or the new one, never no file. Throws
// AppError(ErrNo::FileIo) when the rename fails; both files then stay.
void ReplaceFileAtomically(const QString& finished, const QString& target);

// Whether a file or folder may be written. The write bits are checked as
// well as access, since access checks pass for root on anything.
bool IsWritable(const QFileInfo& info);
