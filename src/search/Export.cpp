#include "shell/frmAPI.h"

void frmAPI::btnCopy_Click() {}

void frmAPI::btnExport_Click() {}
