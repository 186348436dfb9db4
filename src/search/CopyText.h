#pragma once

// The texts handed on from the copy list: the copy text for the clipboard
// and the text view, and the module file.

#include "search/Hit.h"

#include <QString>
#include <functional>
#include <vector>

// Each hit's statement followed by CR LF. progress, when given, is called
// after each hit with the count done so far and the total.
QString buildCopyText(const std::vector<Hit>& hits,
                      const std::function<void(int done, int total)>& progress = {});

// Text for a text box, which separates lines by "\n" alone.
QString textBoxText(const QString& text);

// The module file: header, the copy text, an empty line, footer; CR LF line
// ends throughout.
QString moduleFileText(const QString& copyText);
