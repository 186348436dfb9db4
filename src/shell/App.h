#pragma once

// The program's one connection to the database and its start and end.

#include "platform/Engine.h"

#include <exception>

extern dao::Workspace* gWorkspace;
extern dao::Database gDatabase;
// Set by F6 anywhere in the main window; cleared when an import starts.
extern bool gCancelImport;

// The database file in the program's folder.
QString DatabasePath();

// Start-up: opens the database (offering a repair when it is damaged), shows
// the main window and fills its option lists. False when the program ends
// without a window.
bool Main();

// The failure's message text with the information icon and an OK button.
void ReportFailure(const std::exception& failure);
QString FailureText(const std::exception& failure);

// How a File command hands over to the common ending.
enum class FileTail {
    Full,       // reload the option lists first
    SkipReload, // go on at the cursor reset
};
