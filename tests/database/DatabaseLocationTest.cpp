/*
 * Checks where locateDatabase finds api.mdb and when it makes a copy for the user, and where
 * suppliedFile finds a file that comes with the program. The fixture builds a small install tree
 * under a temporary root: write() makes files with their folders, restrict() takes write
 * permission away, and locate() runs the lookup on bin and data. A test then compares the returned
 * path and, where it matters, the readOnly flag and the bytes on disk. Paths changed by restrict()
 * stay in a list, so that unrestrict() can give owner write back before the tree is removed.
 */
#include "database/DatabaseLocation.h"
#include "platform/core/AppError.h"
#include "platform/core/Engine.h"
#include "support/OnWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <utility>

namespace {

constexpr auto readOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// A folder needs its execute bits as well: without them a user other than root could not reach the
// files inside.
constexpr auto readOnlyFolder =
    readOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
constexpr auto writeBits =
    QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;

// The two contents differ so that a test can tell a fresh copy from a file the user has already
// changed.
const QByteArray supplied = "supplied database";
const QByteArray usersOwn = "the user's libraries";

// A temporary tree: bin/ is the program folder, data/ the user's data folder
// (missing until something creates it), share/tramsel/ the installed data.
// The tests run as root too, where only the permission bits keep a file from
// being written.
class DatabaseLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Only bin/ is made here. A test that finds data/ afterwards therefore knows that the
        // lookup or its own write() created it.
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("bin")));
    }
    // Runs while root still exists; its destructor, which deletes the tree, comes later.
    void TearDown() override { unrestrict(); }

    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QString programFolder() const { return path(QStringLiteral("bin")); }
    QString dataFolder() const { return path(QStringLiteral("data")); }
    QString ownDatabase() const { return path(QStringLiteral("data/api.mdb")); }

    // Makes missing parent folders and replaces the content of an existing file. The checks are
    // EXPECT_ because ASSERT_ needs a function that returns void. The file is closed on return, so
    // the caller can read or restrict it at once.
    QString write(const QString& relative, const QByteArray& bytes) {
        QString file = path(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    void restrict(const QString& file, QFileDevice::Permissions permissions) {
        ASSERT_TRUE(QFile::setPermissions(file, permissions));
        // The newest entry goes first, so unrestrict() reopens the program folder before the file
        // in it.
        restricted.prepend(file);
    }
    // Lets the temporary folder be changed and removed by a user other than root.
    void unrestrict() {
        for (const QString& file : std::as_const(restricted))
            QFile::setPermissions(file, QFileInfo(file).permissions() | QFileDevice::WriteOwner);
        restricted.clear();
    }
    // A file that cannot be opened reads as empty, which differs from both sample contents and so
    // fails a comparison with them.
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Looks at the permission bits instead of asking whether this process may write, since root
    // may write whatever the bits say.
    static bool writableByBits(const QString& file) {
        return QFileInfo(file).permissions() & writeBits;
    }

    DatabaseLocation locate(const QString& explicitPath = {}) const {
        return locateDatabase(programFolder(), dataFolder(), explicitPath);
    }

    QTemporaryDir root;
    QStringList restricted;
};

TEST_F(DatabaseLocationTest, WritableProgramFolderKeepsItsDatabase) {
    const QString beside = write(QStringLiteral("bin/api.mdb"), usersOwn);

    const DatabaseLocation found = locate();

    EXPECT_EQ(found.path, beside);
    EXPECT_FALSE(found.readOnly);
    // No copy was needed, so not even the empty data folder may appear.
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
}

// A program folder that may not be written is a shared install: each user
// works on a copy in the data folder, and the supplied file stays as it was.
TEST_F(DatabaseLocationTest, ReadOnlyProgramFolderCopiesToTheDataFolder) {
    SKIP_ON_WINDOWS("a folder's write permission is in its access list on Windows, which the test "
                    "cannot take away from itself");
    struct Case {
        const char* name;
        QFileDevice::Permissions file;
        QFileDevice::Permissions folder;
    };
    // Either restriction alone must lead to a copy: first a 0444 file in a 0755 folder, then a
    // 0644 file in a 0555 folder.
    const Case cases[] = {
        {"read-only file", readOnlyFile, readOnlyFolder | QFileDevice::WriteOwner},
        {"read-only folder", readOnlyFile | QFileDevice::WriteOwner, readOnlyFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left bin/ or its file read-only, and write() below could not replace
        // the file for a user other than root.
        unrestrict();
        // Without this the second case would find the copy made by the first and would not test a
        // first use.
        QDir(dataFolder()).removeRecursively();
        const QString beside = write(QStringLiteral("bin/api.mdb"), supplied);
        restrict(beside, c.file);
        restrict(programFolder(), c.folder);

        const DatabaseLocation found = locate();

        EXPECT_EQ(found.path, ownDatabase());
        EXPECT_FALSE(found.readOnly);
        EXPECT_EQ(read(ownDatabase()), supplied);
        // In the first case the source has no write bit at all, so a copy that kept the source's
        // permissions would fail here.
        EXPECT_TRUE(writableByBits(ownDatabase())) << "the copy must take changes";
        EXPECT_EQ(read(beside), supplied);
    }
}

// bin/ holds no database here. The lookup is given only the program and data folders, so it has to
// reach share/tramsel/ from the program folder.
TEST_F(DatabaseLocationTest, InstalledLayoutCopiesTheSharedDatabaseOnFirstUse) {
    const QString shared = write(QStringLiteral("share/tramsel/api.mdb"), supplied);
    restrict(shared, readOnlyFile);

    const DatabaseLocation found = locate();

    EXPECT_EQ(found.path, ownDatabase());
    EXPECT_FALSE(found.readOnly);
    EXPECT_EQ(read(ownDatabase()), supplied);
    EXPECT_TRUE(writableByBits(ownDatabase()));
}

TEST_F(DatabaseLocationTest, LaterUsesNeverOverwriteTheUsersCopy) {
    write(QStringLiteral("share/tramsel/api.mdb"), supplied);
    const QString first = locate().path;
    // Stands for the user's edits: the copy made by the first call now differs from the supplied
    // file, so copying again would show.
    write(QStringLiteral("data/api.mdb"), usersOwn);

    const DatabaseLocation again = locate();

    EXPECT_EQ(again.path, first);
    EXPECT_EQ(read(ownDatabase()), usersOwn);
}

TEST_F(DatabaseLocationTest, ReadOnlyCopyIsStillReturnedForSearching) {
    write(QStringLiteral("share/tramsel/api.mdb"), supplied);
    // The user's copy exists but has lost its write bits. It must be reported as read-only,
    // neither replaced by the supplied file nor passed over for it.
    restrict(write(QStringLiteral("data/api.mdb"), usersOwn), readOnlyFile);

    const DatabaseLocation found = locate();

    EXPECT_EQ(found.path, ownDatabase());
    EXPECT_TRUE(found.readOnly);
    EXPECT_EQ(read(ownDatabase()), usersOwn);
}

TEST_F(DatabaseLocationTest, ExplicitPathWinsAndTellsReadOnly) {
    // A usable database beside the program, which would be the answer if no path were given.
    write(QStringLiteral("bin/api.mdb"), supplied);
    const QString chosen = write(QStringLiteral("elsewhere/mine.mdb"), usersOwn);
    EXPECT_EQ(locate(chosen).path, chosen);
    EXPECT_FALSE(locate(chosen).readOnly);

    // Same path, new permissions: the flag has to follow the file's state at the time of each
    // call.
    restrict(chosen, readOnlyFile);
    EXPECT_TRUE(locate(chosen).readOnly);
}

TEST_F(DatabaseLocationTest, MissingExplicitPathIsNeverCreated) {
    write(QStringLiteral("share/tramsel/api.mdb"), supplied);
    // path() only joins names, so neither the file nor its folder exists.
    const QString missing = path(QStringLiteral("elsewhere/mine.mdb"));

    const DatabaseLocation found = locate(missing);

    EXPECT_EQ(found.path, missing);
    EXPECT_FALSE(QFileInfo::exists(missing));
    // The shared database is there to be copied, yet a given path that is missing must not fall
    // back to that copy.
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
    try {
        // Opening is what reports the missing file. Only AppError is caught, so any other
        // exception fails the test.
        dao::Workspace().OpenDatabase(found.path);
        ADD_FAILURE() << "a missing database opened";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileNotFound);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Could not find file")));
    }
}

// Nothing to copy: the path beside the program, so that opening reports
// the missing file where it belongs.
TEST_F(DatabaseLocationTest, NoSuppliedDatabaseCreatesNothing) {
    const DatabaseLocation found = locate();

    EXPECT_EQ(found.path, path(QStringLiteral("bin/api.mdb")));
    EXPECT_FALSE(QFileInfo::exists(found.path));
    EXPECT_FALSE(QFileInfo::exists(dataFolder()));
}

TEST_F(DatabaseLocationTest, FailedFirstCopyNamesTheDatabase) {
    write(QStringLiteral("share/tramsel/api.mdb"), supplied);
    // A file where the data folder's parent should be stops even root.
    write(QStringLiteral("blocked"), "");
    const QString target = path(QStringLiteral("blocked/data/api.mdb"));

    try {
        // Calls locateDatabase directly because locate() passes the ordinary data folder. Here
        // "blocked" is a file, so no folder can be made below it.
        locateDatabase(programFolder(), path(QStringLiteral("blocked/data")), {});
        ADD_FAILURE() << "the copy into an impossible folder succeeded";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileIo);
        // The message must name the intended target, written with the platform's separators.
        EXPECT_TRUE(e.description().contains(QDir::toNativeSeparators(target)))
            << e.description().toStdString();
    }
}

TEST_F(DatabaseLocationTest, SuppliedFileBesideTheProgramOrInstalled) {
    const QString help = QStringLiteral("tramsel-help.html");
    const QString installed = QStringLiteral("share/tramsel/tramsel-help.html");
    struct Case {
        const char* name;
        QStringList present;
        QString expected; // relative to the tree; empty when not found
    };
    const Case cases[] = {
        {"beside the program",
         {QStringLiteral("bin/tramsel-help.html")},
         QStringLiteral("bin/tramsel-help.html")},
        {"installed", {installed}, installed},
        {"beside wins",
         {installed, QStringLiteral("bin/tramsel-help.html")},
         QStringLiteral("bin/tramsel-help.html")},
        {"a folder of that name", {QStringLiteral("bin/tramsel-help.html/x")}, QString()},
        {"nowhere", {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty bin/ and no share/, or files of an earlier case would be
        // found.
        QDir(path(QStringLiteral("bin"))).removeRecursively();
        QDir(path(QStringLiteral("share"))).removeRecursively();
        QDir(root.path()).mkdir(QStringLiteral("bin"));
        for (const QString& file : c.present)
            write(file, "help");

        // The empty case is handled apart because path() of an empty name gives the root folder,
        // not an empty string.
        EXPECT_EQ(suppliedFile(programFolder(), help),
                  c.expected.isEmpty() ? QString() : path(c.expected));
    }
}

} // namespace
