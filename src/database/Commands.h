#pragma once

// The File-menu commands of the database subsystem.

#include "shell/App.h"

class frmAPI;

// Import a declaration file as a new library.
void ImportCommand(frmAPI& form);
// Removes a half-imported library when the program ends during an import.
void AbortRunningImport();

// The library manager; its save runs in a transaction flagged by InTrans.
FileTail ManageLibrariesCommand(frmAPI& form, bool& InTrans);

void RepairCommand(frmAPI& form);
void CompactCommand(frmAPI& form);
