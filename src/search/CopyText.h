#pragma once

// The texts handed on from the copy list: the copy text for the clipboard
// and the text view, and the module file.

#include "convert/CodeFor64.h"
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

// For which Office each code is, for the code's entry and the help.
QString codeForDescription(CodeFor code);

// What a copy handed on: "3 items copied for 64-bit (VBA7); 2 checked against
// the Windows API reference".
QString copiedText(int items, CodeFor code, const CodeReport& report);
