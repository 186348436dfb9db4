#pragma once

// The file dialogs' common set-up: module and text files.

#include "platform/CommonDialog.h"

#include <QString>

// "BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt"
QString ModuleFileFilter();

// A Save As dialog that asks before it creates or overwrites a file and
// raises an error on Cancel.
void SetUpSaveDialog(CommonDialog& dialog, int filterIndex, const QString& title);
