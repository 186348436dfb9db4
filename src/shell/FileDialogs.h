#pragma once

// The file dialogs' common set-up: module and text files.

#include "platform/ui/CommonDialog.h"

#include <QString>

// "BAS Modules(*.bas)|*.bas|Text (*.txt)|*.txt|All files (*)|*"
QString moduleFileFilter();

// A Save As dialog that asks before it creates or overwrites a file, raises
// an error on Cancel, and names a file typed without an extension by the
// chosen filter (.bas under All files).
void setUpSaveDialog(CommonDialog& dialog, int filterIndex, const QString& title);
