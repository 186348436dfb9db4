#pragma once

// What the program holds while it runs: the database file's path, the one
// connection to it, the flag that asks a running import to stop, and the
// imports under way. Made at start-up and handed to every window and command.

#include "platform/Engine.h"

#include <QString>
#include <vector>

class LibraryImport;

class AppContext {
public:
    explicit AppContext(QString databasePath = {});
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const QString& databasePath() const { return path_; }
    void setDatabasePath(const QString& path) { path_ = path; }

    // Opens the database at databasePath(). Throws AppError: ErrNo::FileNotFound
    // for a missing file, ErrNo::NotSoundDatabase for a damaged one.
    void open();
    // Closes the database; the workspace ends its transactions.
    void close();
    bool isOpen() const { return database_.isOpen(); }

    dao::Database& database() { return database_; }
    dao::Workspace& workspace() { return workspace_; }

    // The open database's path. Fails with "Object invalid or no longer set."
    // when the connection is closed, so a command after a failed compact or
    // repair stops before it touches any file.
    QString openDatabasePath() const;

    // Set by F6; cleared when an import starts.
    bool cancelImport = false;

    // Ending the program during an import: each running import removes its
    // unfinished library and stops quietly.
    void abortRunningImports();

private:
    friend class LibraryImport;
    QString path_;
    dao::Workspace workspace_;
    dao::Database database_;
    std::vector<LibraryImport*> running_;
};
