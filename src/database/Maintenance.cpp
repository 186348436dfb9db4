#include "database/Commands.h"

void RepairCommand(frmAPI& /*form*/) {}

void CompactCommand(frmAPI& /*form*/) {}
