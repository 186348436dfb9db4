/*
 * Joins statements into the copy text and converts it for a text box or a module file.
 */
#include "search/CopyText.h"

#include "platform/Strings.h"

namespace {
const QLatin1String kCrLf("\r\n");
} // namespace

QString buildCopyText(const std::vector<Hit>& hits, const std::function<void(int, int)>& progress) {
    QString text;
    const int total = int(hits.size());
    for (int i = 0; i < total; ++i) {
        text += hits[size_t(i)].statement;
        text += kCrLf;
        // Calling an empty std::function would throw, hence the test.
        if (progress)
            progress(i + 1, total);
    }
    return text;
}

QString textBoxText(const QString& text) {
    QString result = text;
    // Pairs go first; otherwise "a\r\nb" would become "a\n\nb", with an extra empty line.
    result.replace(kCrLf, QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString moduleFileText(const QString& copyText) {
    // Copy text already ends in CR LF, so the footer's leading one yields the empty line.
    return QLatin1String("Option Explicit\r\n"
                         "'BAS Module Generater by Tramsel.\r\n"
                         "'\r\n") +
           toCrLf(copyText) +
           QLatin1String("\r\n"
                         "'\r\n"
                         "'END of Code Generater by Tramsel.\r\n");
}
