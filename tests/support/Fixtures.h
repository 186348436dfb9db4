#pragma once

// A fresh api.mdb per test in a temporary program folder, and the main
// window on it.

#include "database/Schema.h"
#include "support/MainWindowPage.h"
#include "support/ModalScript.h"
#include "support/ServiceFixture.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class frmAPI;

// The service fixture with the settings and dialogs of the windows: each
// test starts from no settings and leaves none behind; modal questions are
// answered by modals.
class DatabaseTest : public ServiceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ModalScript modals;

private:
    QTemporaryDir settingsDir_;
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
    // Picks the API type in cboTypes, raising its Click.
    void pickType(ApiType type);
    // Presses Search and waits until its hits are in the found list.
    void clickSearch();
    // Waits until the search that runs has ended.
    void waitForSearch();
    // The entries of a drop-down, as shown.
    static QStringList entries(const class QComboBox* list);
    static QStringList entries(const class QListWidget* list);
    // The result lines of a list of hits: name, library and statement.
    static QStringList entries(const class ItemTable* list);

    frmAPI* form = nullptr;
    // The window's controls and the steps on them.
    std::unique_ptr<MainWindowPage> page;
    int programEnded = 0;
};
