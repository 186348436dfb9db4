#pragma once

// The texts handed on from the copy list: the copy text for the clipboard
// and the text view, and the module file.

#include "convert/CodeFor64.h"
#include "search/Hit.h"

#include <QString>
#include <functional>
#include <vector>

namespace dao {
class Database;
}

// What a copy does with the items the hits use.
enum class WithUsed {
    No, // the hits alone, in their order
    // The hits hold what they use, as the copy list gathers it while items
    // come: types first, then constants, then the rest.
    AsHeld,
    // What the hits use and do not hold is looked up, each in its hit's own
    // library, and added after them; then as AsHeld.
    Added,
};

// The text a copy hands on and what it holds.
struct CopiedText {
    QString text;      // CR LF line ends
    int items = 0;     // the items it holds
    CodeReport report; // how its declarations were typed
};

// The one text of a copy: the clipboard, the text view, a BAS module's body
// (moduleFileText). Each statement in the code given, the C types of the
// libraries read from headers making their code exact. database: null when
// no file is open, so nothing is looked up. progress, when given, is called
// after each hit with the count done so far and the total.
CopiedText copyText(dao::Database* database, std::vector<Hit> hits, CodeFor code, WithUsed withUsed,
                    const std::function<void(int done, int total)>& progress = {});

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
