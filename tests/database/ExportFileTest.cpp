// Exports never land on the database or on a file that belongs to it.
#include "database/ExportFile.h"
#include "platform/core/AppError.h"
#include "support/Fixtures.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <system_error>

namespace {

// Exports are tried onto the database and its side files under many names, and each try must end
// in an AppError that leaves those files byte for byte the same. The fixture reads the files into
// a map before and after the tries. In between, a table of targets, some reached through links,
// goes through writeExportFile and each message is checked. Last, a name that only begins like the
// database's must be written.
class ExportFile : public DatabaseTest {
protected:
    // The database's own files as they are now; a missing one reads as empty.
    std::map<QString, QByteArray> databaseFiles() {
        std::map<QString, QByteArray> files;
        for (const char* suffix : {"", "-journal", "-wal", "-shm", ".lock"}) {
            const QString file = databasePath() + QLatin1String(suffix);
            // A missing file is stored as "(none)", so a side file that an attempt creates, even
            // an empty one, makes the two maps differ.
            files[file] = QFileInfo::exists(file) ? readFile(file) : QByteArray("(none)");
        }
        return files;
    }
};

TEST_F(ExportFile, TheDatabaseAndItsOwnFilesAreRefusedUnderEveryName) {
    SKIP_ON_WINDOWS("QFile::link makes a shortcut (.lnk) on Windows, not a symbolic link");
    addLibrary(QStringLiteral("Win"), {{QStringLiteral("MAX_PATH"),
                                        QStringLiteral("Public Const MAX_PATH = 260"),
                                        ApiType::Constants,
                                        {}}});
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("sub/inner")));
    ASSERT_TRUE(QFile::link(databasePath(), path(QStringLiteral("link.mdb"))));
    // By the file system, deep/../../api.mdb goes from sub/inner up to sub, then to the test's
    // folder. Cutting out the dots as text would give ../api.mdb, one folder too high.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("sub/inner")), path(QStringLiteral("deep"))));
    ASSERT_TRUE(QFile::link(databasePath() + QStringLiteral("-journal"),
                            path(QStringLiteral("to-journal"))));
    // The link's text is relative to the folder that holds it, so sub/back leads to link.mdb and
    // from there to the database: two links in a row.
    ASSERT_TRUE(QFile::link(QStringLiteral("../link.mdb"), path(QStringLiteral("sub/back"))));
    std::error_code ec;
    // A hard link has no target to follow: it is the same file under a second name, so comparing
    // resolved paths cannot find it.
    std::filesystem::create_hard_link(databasePath().toStdString(),
                                      path(QStringLiteral("hard.mdb")).toStdString(), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::map<QString, QByteArray> before = databaseFiles();

    const struct {
        QString target;
        bool database; // else one of its own files
    } cases[] = {
        {databasePath(), true},
        {path(QStringLiteral("link.mdb")), true},
        {path(QStringLiteral("deep/../../api.mdb")), true}, // `..` after the link, not before it
        {path(QStringLiteral("sub/back")), true},
        {path(QStringLiteral("hard.mdb")), true},
        {databasePath() + QStringLiteral("-wal"), false},
        {databasePath() + QStringLiteral("-shm"), false},
        {databasePath() + QStringLiteral("-journal"), false}, // not there while nothing is written
        {path(QStringLiteral("to-journal")), false},
        {databasePath() + QStringLiteral(".lock"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        try {
            writeExportFile(context, c.target, QStringLiteral("Public Const A = 1\r\n"));
            ADD_FAILURE() << "the export was written";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Could not write the file '%1': ")
                                                       .arg(QDir::toNativeSeparators(c.target))))
                << e.description().toStdString();
            // The reason must name the database for the first five targets and must not do so for
            // its side files.
            EXPECT_EQ(e.description().contains(QLatin1String("it is the database in use")),
                      c.database)
                << e.description().toStdString();
        }
    }
    EXPECT_EQ(databaseFiles(), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM APIStatements")).toInt(), 1);

    // A file that merely shares part of the name is written.
    writeExportFile(context, databasePath() + QStringLiteral(".txt"),
                    QStringLiteral("Public Const A = 1\r\n"));
    EXPECT_EQ(readFile(databasePath() + QStringLiteral(".txt")),
              QByteArray("Public Const A = 1\r\n"));
}

} // namespace
