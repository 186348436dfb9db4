// One store for what the program remembers; a second window beside the
// first; the library list of a window after another program changed it.

#include "database/AppContext.h"
#include "platform/ui/Environment.h"
#include "shell/Layout.h"
#include "shell/Remembered.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/OnWindows.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
QStringList filesUnder(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}
} // namespace

class Settings : public MainWindowTest {};

TEST_F(Settings, EverythingRememberedIsInOneFile) {
    SKIP_ON_WINDOWS("the settings are in the registry there, not in a file");
    // The fixture's user scope: the folder above the store's own.
    const QString scope = QFileInfo(settingsLocation()).absoluteDir().absolutePath();
    rememberFolder(FolderUse::Import, path(QStringLiteral("x.txt")));
    rememberFolder(FolderUse::Export, path(QStringLiteral("y.bas")));
    form->setListIndex(page->codeBox(), 2);
    form->close(); // remembers the window and its splitter
    const QStringList files = filesUnder(QFileInfo(scope).absolutePath());
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    EXPECT_EQ(files[0], settingsLocation());
    EXPECT_TRUE(settingsLocation().endsWith(QStringLiteral("Tramsel/Tramsel.conf")));
    const QSettings file(settingsLocation(), QSettings::NativeFormat);
    for (const char* key :
         {"window/geometry", "window/splitter", "folders/import", "folders/export", "Copy/CodeFor"})
        EXPECT_TRUE(file.contains(QLatin1String(key))) << key;
    EXPECT_EQ(remembered(Setting::CodeFor).toInt(), 2);
    EXPECT_EQ(rememberedFolder(FolderUse::Import), folder());

    forgetRemembered();
    EXPECT_TRUE(rememberedWindowGeometry().isEmpty());
    // The default: 64-bit (VBA7).
    EXPECT_EQ(remembered(Setting::CodeFor).toInt(), 1);
}

// The file of earlier versions is read once, into the store, and goes.
TEST_F(Settings, TheOlderFileMovesIntoTheStoreOnce) {
    SKIP_ON_WINDOWS("the settings are in the registry there, not in files");
    QTemporaryDir fresh;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fresh.path());
    const QString older = QDir(fresh.path()).filePath(QStringLiteral("Tramsel.conf"));
    {
        QSettings file(older, QSettings::NativeFormat);
        file.setValue(QStringLiteral("folders/import"), folder());
        file.setValue(QStringLiteral("window/geometry"), QByteArray("old"));
    }
    {
        // The store's own value wins over the older file's.
        QSettings store(QDir(fresh.path()).filePath(QStringLiteral("Tramsel/Tramsel.conf")),
                        QSettings::NativeFormat);
        store.setValue(QStringLiteral("window/geometry"), QByteArray("new"));
    }
    EXPECT_EQ(rememberedFolder(FolderUse::Import), folder());
    EXPECT_EQ(rememberedWindowGeometry(), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(older));
    EXPECT_EQ(filesUnder(fresh.path()), QStringList{settingsLocation()});
}

TEST_F(Settings, ASecondWindowOpensOffsetFromTheFirst) {
    frmAPI second(context);
    second.show();
    DoEvents();
    const QPoint step = second.pos() - form->pos();
    EXPECT_FALSE(step.isNull());
    EXPECT_TRUE(form->screen()->availableGeometry().contains(second.frameGeometry().topLeft()));
}

// Another program adds a library: the window lists it when it is activated
// again, and keeps the user's other choices.
TEST_F(Settings, ActivationRefreshesTheLibrariesAnotherProgramChanged) {
    addLibrary(QStringLiteral("Kernel"));
    addLibrary(QStringLiteral("User"));
    reload();
    form->setListIndex(page->libraryBox(), page->libraryBox()->findText(QStringLiteral("User")));
    form->setListIndex(page->typeBox(), 2);
    AppContext other(databasePath());
    other.open();
    other.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (99, 'Added')"));
    other.close();
    // Another window of the program takes the activation, then this one again.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(entries(page->libraryBox()),
              (QStringList{QStringLiteral("All Libaries"), QStringLiteral("Added"),
                           QStringLiteral("Kernel"), QStringLiteral("User")}));
    EXPECT_EQ(page->libraryBox()->currentText(), QStringLiteral("User"));
    EXPECT_EQ(page->typeBox()->currentIndex(), 2);
}
