#pragma once

// Edits of a text at positions found in it before any edit was made.

#include <QString>
#include <algorithm>
#include <vector>

struct TextEdit {
    qsizetype at;
    qsizetype length;
    QString text;
};

// The text with every edit made; the edits do not overlap.
inline QString applied(QString text, std::vector<TextEdit> edits) {
    // From the back, so that the positions before each edit stay valid.
    std::sort(edits.begin(), edits.end(),
              [](const TextEdit& a, const TextEdit& b) { return a.at > b.at; });
    for (const TextEdit& edit : edits)
        text.replace(edit.at, edit.length, edit.text);
    return text;
}
