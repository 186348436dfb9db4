#include "database/Commands.h"

void ImportCommand(frmAPI& /*form*/) {}

void AbortRunningImport() {}
