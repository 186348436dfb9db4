#pragma once

// Where the database file lives. A program folder holding a writable
// api.mdb is a portable install and keeps its database there; any other
// install keeps one in the user's data folder, made from the supplied
// database the first time.

#include <QString>

struct DatabaseLocation {
    QString path;
    // The file is there but may not be changed; it still opens for searching.
    bool readOnly = false;
};

// A file supplied with the program: beside it, or in ../share/tramsel as an
// install lays it out. Empty when neither place holds it.
QString suppliedFile(const QString& programFolder, const QString& name);

// The database to open. An explicit path wins and is taken as it is, even
// when missing, so that opening it reports the missing file. Without one,
// a writable api.mdb in a writable program folder is used; otherwise
// api.mdb in dataFolder, copied from the supplied database when missing
// and never replaced. When no supplied database exists either, the path
// beside the program is returned and opening it reports the missing file.
// Fails with AppError when the first copy cannot be made.
DatabaseLocation locateDatabase(const QString& programFolder, const QString& dataFolder,
                                const QString& explicitPath);
