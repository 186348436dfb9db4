#pragma once

// Items as the import stores them, and the two small libraries the search
// tests share.

#include "support/ServiceFixture.h"

#include <vector>

// A declaration of the DLL, "Declare Function NAME Lib "DLL" ARGS As Long".
TestItem declareItem(const QString& name, const QString& dll,
                     const QString& args = QStringLiteral("()"));
// "Public Const NAME = VALUE".
TestItem constantItem(const QString& name, const QString& value);

// "Kernel": declarations of kernel32 and user32, constants, a type.
std::vector<TestItem> kernelItems();
// "Extras": a declaration whose name Kernel has too, and constants whose
// names and values hold quotes, SQL and wildcards.
std::vector<TestItem> extrasItems();
