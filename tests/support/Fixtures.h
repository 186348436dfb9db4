#pragma once

// A fresh api.mdb per test in a temporary program folder, and the main
// window on it.

#include "database/AppContext.h"
#include "support/ModalScript.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class frmAPI;

// An item to store directly, without the import.
struct TestItem {
    QString name;
    QString statement;
    int type = 1;
    QString dll; // declarations only
};

// Program folder with a fresh supplied database, opened as context.database().
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return dir_.path(); }
    QString path(const QString& name) const;
    QString databasePath() const;

    // Stores a library row and its items, in the search index as an import
    // leaves them; returns the library ID.
    int addLibrary(const QString& name, const std::vector<TestItem>& items = {});
    // One value of a query over context.database() (first column of the first row).
    QVariant scalar(const QString& sql, const std::vector<QVariant>& params = {});
    // First column of every row.
    QStringList column(const QString& sql, const std::vector<QVariant>& params = {});

    // Writes a file beside the database; returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes);
    QByteArray readFile(const QString& path) const;

    ModalScript modals;
    AppContext context;

private:
    QTemporaryDir dir_;
    // Each test starts from no settings and leaves none behind.
    QTemporaryDir settingsDir_;
    int nextLibId_ = 1;
};

// Spins the event loop until the window's worker has no job and the File
// command whose job it was has ended.
void waitForWork(frmAPI& form);

// The main window, loaded and shown on the fixture's database. Ending the
// program is recorded instead of done.
class MainWindowTest : public DatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rebuilds the option lists after the fixture stored data.
    void reload();
    // Spins the event loop until the worker's job (a File command's) and
    // its ending are over.
    void waitForWork();
    // The entries of a drop-down, as shown.
    static QStringList entries(const class QComboBox* list);
    static QStringList entries(const class QListWidget* list);
    static QStringList entries(const class TabStopList* list);

    frmAPI* form = nullptr;
    int programEnded = 0;
};
