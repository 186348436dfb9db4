#pragma once

// The open database's file, as the commands that change it need it.

#include <QString>

// The path of the open database. Fails with "Object invalid or no longer
// set." when the connection is closed, so a command after a failed compact
// or repair stops before it touches any file.
QString OpenDatabasePath();

// Fails with one clear message when the file is read-only. The write bits
// are checked as well as access, so a file marked read-only is refused for
// every user, root included.
void RequireWritableFile(const QString& path);
