#pragma once

#include <QString>

class QFileInfo;

// Flushes a file, or a folder's entries, to the disk. Throws
// AppError(ErrNo::FileIo) when it cannot.
void syncToDisk(const QString& path);

// Puts a finished file in the place of target in one durable step: target
// names the old file or the new one, never no file. When target is a
// symbolic link, the file it names is replaced and the link stays. Throws
// AppError(ErrNo::FileIo) when the replace fails; both files then stay.
void replaceFileAtomically(const QString& finished, const QString& target);

// Where a write to a path lands once every symbolic link is followed.
struct WriteTarget {
    enum class Kind {
        File,       // a regular file, or nothing yet: replaced only by a complete file
        Special,    // a pipe, a device or a socket: written into
        Descriptor, // a file this program has open (/dev/stdout, /dev/fd/N): written into
    };
    Kind kind = Kind::File;
    // Links followed in the folders and the last part, each `..` taken after
    // the link before it, as the system takes them.
    QString path;
    int descriptor = -1; // Kind::Descriptor only
};

// Follows path to the file a write reaches; a missing last part, or a link
// to nothing, names the file the write would make. Throws
// AppError(ErrNo::FileIo) naming path when its links go round in a loop.
WriteTarget resolveWriteTarget(const QString& path);

// Whether a write to target lands on the file at path: the same name once
// links are followed, or the same file under another name (a hard link).
bool writesOnto(const WriteTarget& target, const QString& path);

// Whether a file or folder may be written. The write bits are checked as
// well as access, since access checks pass for root on anything.
bool isWritable(const QFileInfo& info);
