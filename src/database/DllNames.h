#pragma once

// One DLL is written many ways: "user32", "User32" and "user32.dll" name the
// same file, as Windows finds it. Wherever DLLs are compared or listed they
// go by one key; the stored statement keeps its spelling.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The DLL's key: without spaces around it and a ".dll" at its end, ASCII
// letters in lower case (the letter case the DLL column ignores).
QString dllNameKey(const QString& dll);

// The spellings that a DLL of this key may be stored as, for an IN condition
// on the DLL column (whose collation takes care of letter case).
QStringList dllSpellings(const QString& dll);

// One entry per DLL key, ordered by key: of the spellings given with their
// item counts, the one most items use (the first of equals).
QStringList oneSpellingPerDll(const std::vector<std::pair<QString, qint64>>& spellings);
