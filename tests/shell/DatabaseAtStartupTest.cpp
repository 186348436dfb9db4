/*
 * Runs Main() against small install trees built in a temporary folder and checks which database
 * the returned window works on, whether a copy was made for the user, and what a database without
 * write permission still allows. The fixture holds the tree, the context and the window; each case
 * lays out its files, takes write permission away where needed, names a database or none through
 * the context, and then starts the program. The window must go before the context is closed, and
 * both before the files are cleared. Dialogs and messages are read back from the modal script.
 */
#include "database/AppContext.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/Remembered.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"
#include "support/Fixtures.h"
#include "support/ModalScript.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr auto readOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// On a folder the execute bits allow reaching the files inside. Without them the database could
// not even be read, which is a different case from one that merely may not be written.
constexpr auto readOnlyFolder =
    readOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
#ifdef _WIN32
// A folder's read-only attribute keeps nobody from writing in it there.
constexpr bool kFoldersCanBeReadOnly = false;
#else
constexpr bool kFoldersCanBeReadOnly = true;
#endif

// A temporary install: bin/ is the program folder, share/tramsel/ the
// installed data; the user's data folder is the tests' own. The tests run as
// root too, where only the permission bits keep a file from being written.
class DatabaseAtStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(root.isValid());
        setProgramFolder(programFolder());
        SetEndProgramHandler([] {});
        forgetRemembered();
        clear();
    }
    void TearDown() override {
        // The window works on the context's database, so it goes first. The database is closed
        // before clear() because an open file cannot be removed on every platform.
        form.reset();
        context.close();
        clear();
        SetEndProgramHandler({});
        setProgramFolder({});
        // A case that failed half way could leave the wait cursor set for the next test.
        SetHourglass(false);
    }

    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QString programFolder() const { return path(QStringLiteral("bin")); }
    // Lies outside root, so the removal of the temporary folder does not reach it and clear() has
    // to empty it by name.
    static QString dataFolder() {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    static QString ownDatabase() { return QDir(dataFolder()).filePath(QStringLiteral("api.mdb")); }

    // Everything of an earlier case gone: the program folder is empty again.
    void clear() {
        // Write permission comes back before anything is removed: a folder without it does not let
        // its entries be deleted, and the next case would start with old files.
        for (const QString& file : std::as_const(restricted))
            QFile::setPermissions(file, QFileInfo(file).permissions() | QFileDevice::WriteOwner);
        restricted.clear();
        // A folder that does not exist counts as removed, so cases need not create all four. Only
        // the program folder is made again; the others appear when database() needs them.
        for (const QString& folder : {programFolder(), path(QStringLiteral("share")),
                                      path(QStringLiteral("elsewhere")), dataFolder()})
            QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programFolder()));
    }
    // A sound database holding one library of that name.
    QString database(const QString& file, const QString& library) {
        // EXPECT and not ASSERT, as the fatal form needs a function returning void and this one
        // returns the path.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        createSuppliedDatabase(file);
        dao::Workspace workspace;
        dao::Database db = workspace.OpenDatabase(file);
        // The LibID is fixed at 1 and the statement below refers to it. The library's name is what
        // later tells one database from another.
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, ?)"),
                   {library});
        db.Execute(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                  "APITypeID) VALUES ('MAX_PATH', 'Public Const MAX_PATH = 260', "
                                  "1, 2)"));
        // As an import leaves it: in the search index.
        indexLibrary(db, 1);
        // Closed before the path is handed back, so callers can restrict the file or read its
        // bytes without a connection of the fixture's still open.
        db.Close();
        return file;
    }
    void restrict(const QString& file, QFileDevice::Permissions permissions) {
        ASSERT_TRUE(QFile::setPermissions(file, permissions));
        // Recorded only once the change succeeded, and at the front, so clear() undoes the latest
        // restriction first.
        restricted.prepend(file);
    }
    static QByteArray bytes(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QStringList libraries() const {
        QStringList names;
        for (int i = 0; i < form->cboLibrary->count(); ++i)
            names << form->cboLibrary->itemText(i);
        return names;
    }

    // Members are destroyed in reverse order: the window before the context, and the folder last
    // of all.
    QTemporaryDir root;
    QStringList restricted;
    ModalScript modals;
    AppContext context;
    std::unique_ptr<frmAPI> form;
};

// The cases together give the order of choice: the named database, then the one beside the program
// if it can be written, then the user's copy, made from the supplied database when there is none
// yet.
TEST_F(DatabaseAtStartup, OpensTheDatabaseOfTheInstallOrTheOneNamed) {
    const QString beside = QStringLiteral("bin/api.mdb");
    const QString installed = QStringLiteral("share/tramsel/api.mdb");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString option;  // --database, relative to the tree
        QString opened;  // relative to the tree; empty: the user's own copy
        QString library; // the library the window lists
        bool copied;     // a copy was made in the data folder
        // Left out of a case it stays false. The lambdas below are outside this struct, so there
        // the same name means the permission constant.
        bool readOnlyFolder = false;
    };
    const Case cases[] = {
        {"a writable program folder keeps its database",
         [&] { database(path(beside), QStringLiteral("Portable")); },
         {},
         beside,
         QStringLiteral("Portable"),
         false},
        {"a read-only program folder: the data folder's copy",
         [&] {
             database(path(beside), QStringLiteral("Supplied"));
             // Restricted after the database is made, since no file could be created in the folder
             // afterwards. The file itself keeps its write permission.
             restrict(programFolder(), readOnlyFolder);
         },
         {},
         {},
         QStringLiteral("Supplied"),
         true,
         true},
        {"a read-only supplied file: the data folder's copy",
         [&] { restrict(database(path(beside), QStringLiteral("Supplied")), readOnlyFile); },
         {},
         {},
         QStringLiteral("Supplied"),
         true},
        {"an install: the first use copies the installed database",
         [&] { database(path(installed), QStringLiteral("Supplied")); },
         {},
         {},
         QStringLiteral("Supplied"),
         true},
        {"a later use never overwrites the user's copy",
         [&] {
             database(path(installed), QStringLiteral("Supplied"));
             // Both databases exist, with different libraries, so the listed name shows which one
             // was opened.
             database(ownDatabase(), QStringLiteral("Mine"));
         },
         {},
         {},
         QStringLiteral("Mine"),
         false},
        {"--database wins and copies nothing",
         [&] {
             database(path(installed), QStringLiteral("Supplied"));
             database(path(QStringLiteral("elsewhere/mine.mdb")), QStringLiteral("Named"));
         },
         QStringLiteral("elsewhere/mine.mdb"), QStringLiteral("elsewhere/mine.mdb"),
         QStringLiteral("Named"), false},
    };
    for (const Case& c : cases) {
        if (c.readOnlyFolder && !kFoldersCanBeReadOnly)
            continue;
        SCOPED_TRACE(c.name);
        form.reset();
        context.close();
        clear();
        c.arrange();
        // Taken after the case's files are laid out and before Main(), so only a copy made by the
        // start itself counts. With "Mine" already there, the check below gives true && !true,
        // hence copied is false.
        const bool hadOwnCopy = QFileInfo::exists(ownDatabase());
        modals.clearSeen();
        context.setDatabasePath(c.option.isEmpty() ? QString() : path(c.option));

        form = Main(context);

        ASSERT_TRUE(form);
        EXPECT_TRUE(modals.seen().empty());
        EXPECT_EQ(context.database().Name(), c.opened.isEmpty() ? ownDatabase() : path(c.opened));
        // For the read-only supplied file this also shows that the copy does not inherit the
        // missing write permission.
        EXPECT_FALSE(context.database().isReadOnly());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tramsel"));
        EXPECT_TRUE(libraries().contains(c.library)) << libraries().join(u',').toStdString();
        EXPECT_EQ(QFileInfo::exists(ownDatabase()) && !hadOwnCopy, c.copied);
    }
}

// A database that may not be written is still searched; every command that
// would change it says so, naming it, and changes nothing.
TEST_F(DatabaseAtStartup, ReadOnlyDatabaseOpensForSearchingAndRefusesWrites) {
    const struct {
        const char* name;
        // In the folder case the file keeps its write permission, yet the database is still
        // expected to open read-only.
        bool folder; // the folder is read-only, not the file
    } kinds[] = {{"read-only file", false}, {"read-only folder", true}};
    for (const auto& kind : kinds) {
        if (kind.folder && !kFoldersCanBeReadOnly)
            continue;
        SCOPED_TRACE(kind.name);
        form.reset();
        context.close();
        clear();
        const QString declarations = path(QStringLiteral("decl.txt"));
        {
            // The block ends the file's life, which flushes and closes it before the import reads
            // it. Opening for writing truncates, so the second round starts afresh.
            QFile file(declarations);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("Public Const MAX_DEPTH = 7\r\n");
        }
        // An installed database is present too, so the name checked below shows that the user's
        // copy stays the choice even when it cannot be written.
        database(path(QStringLiteral("share/tramsel/api.mdb")), QStringLiteral("Supplied"));
        database(ownDatabase(), QStringLiteral("Mine"));
        restrict(kind.folder ? dataFolder() : ownDatabase(),
                 kind.folder ? readOnlyFolder : readOnlyFile);
        // Read before the start, so a change made by merely opening or searching would be noticed
        // as well.
        const QByteArray before = bytes(ownDatabase());
        modals.clearSeen();
        context.setDatabasePath({});

        form = Main(context);
        ASSERT_TRUE(form);
        EXPECT_TRUE(modals.seen().empty());
        EXPECT_EQ(context.database().Name(), ownDatabase());
        EXPECT_TRUE(context.database().isReadOnly());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Tramsel (read-only)"));
        form->txtFind->setText(QStringLiteral("MAX"));
        form->btnSearch->click();
        // The search goes on after the click returns; the wait handles events until it ends.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->searching(); }));
        EXPECT_EQ(form->lstFind->count(), 1);

        constexpr int Manage = 1, Repair = 3, Compact = 4;
        const struct {
            const char* name;
            std::function<void()> run;
        } commands[] = {
            {"import",
             [&] {
                 form->importFile(declarations);
                 waitForWork(*form);
             }},
            {"manage libraries",
             [&] {
                 // Set before the click, so that Save is pressed from inside if the dialog comes
                 // up. The cast holds only while that dialog is a frmLibraries.
                 modals.onForm([](QDialog& d) { static_cast<frmLibraries&>(d).btnSave_Click(); });
                 form->mnF_Click(Manage);
                 waitForWork(*form);
             }},
            {"repair",
             [&] {
                 form->mnF_Click(Repair);
                 waitForWork(*form);
             }},
            {"compact",
             [&] {
                 form->mnF_Click(Compact);
                 waitForWork(*form);
             }},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(command.name);
            modals.clearSeen();
            command.run();
            // The list was cleared just before the command, so this is one message per command; it
            // also guards the index below.
            ASSERT_EQ(modals.messages().size(), 1u);
            const QString text = modals.messages()[0].text;
            EXPECT_TRUE(text.contains(QStringLiteral("read-only"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(ownDatabase())))
                << text.toStdString();
            // Looks at every modal, not only messages: the refusal has to come before a name is
            // asked for.
            for (const SeenModal& seen : modals.seen())
                EXPECT_NE(seen.kind, ModalRequest::Kind::Input) << "the name was asked in vain";
            // Compared after each command, so the trace names the one that changed the file.
            EXPECT_EQ(bytes(ownDatabase()), before);
            // A refused repair or compact must not leave the database closed.
            EXPECT_TRUE(context.isOpen());
        }
    }
}

TEST_F(DatabaseAtStartup, WindowComesBackWhereItWasLeft) {
    database(path(QStringLiteral("bin/api.mdb")), QStringLiteral("Portable"));
    form = Main(context);
    ASSERT_TRUE(form);
    // SetUp called forgetRemembered(), so no geometry from an earlier test is mixed in.
    const QRect designed = form->geometry();
    // Position and size both change, so a window that brings back only one of them fails.
    const QRect left(designed.topLeft() + QPoint(40, 30), designed.size() + QSize(120, 80));
    form->setGeometry(left);
    form->close();
    form.reset();
    // The context is closed too, so the second Main() starts anew with the same database beside
    // the program.
    context.close();

    form = Main(context);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->geometry(), left);
}

} // namespace
