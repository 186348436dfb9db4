#pragma once

// Files that are not regular files, for the tests of writes onto them.

#include <QByteArray>
#include <QString>

// What kind of file the path itself is, links not followed.
enum class FileKind { Missing, Regular, Folder, Link, Fifo, CharacterDevice, Other };
FileKind kindOf(const QString& path);

// A pipe at path, with its reading end open: a writer's open and small
// writes then succeed at once, without a second thread. Closed on
// destruction.
class FifoReader {
public:
    explicit FifoReader(const QString& path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // What the writers have written so far.
    QByteArray readAvailable();

private:
    int fd_ = -1;
};

// A character device that takes every write and keeps nothing: a node of
// the null device made in folder (root may make one), else /dev/null when
// this user cannot replace it. Empty, with the reason in whyNot, when
// neither is safe: a write that replaced the node would replace the
// system's /dev/null.
QString discardingDevice(const QString& folder, QString& whyNot);
