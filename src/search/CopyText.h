#pragma once

// The texts handed on from the copy list: each entry's statement, the copy
// text for the clipboard and the text view, and the module file.

#include <QString>
#include <QStringList>
#include <functional>

// Everything after the second tab of a result line; the whole line when it
// holds fewer than two tabs.
QString StatementOf(const QString& line);
bool HasTwoTabs(const QString& line);

// Each line's statement followed by CR LF. progress, when given, is called
// after each line with the count done so far and the total.
QString CopyText(const QStringList& lines,
                 const std::function<void(int done, int total)>& progress = {});

// Text for a text box, which separates lines by "\n" alone.
QString TextBoxText(const QString& text);

// The module file: header, the copy text, an empty line, footer; CR LF line
// ends throughout.
QString ModuleFileText(const QString& copyText);
