#include "shell/frmAPI.h"

void frmAPI::btnSearch_Click() {}

void frmAPI::lstFind_Click() {}

void frmAPI::lstFind_DblClick() {}

void frmAPI::btnClearFind_Click() {}
