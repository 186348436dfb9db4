#include "search/CopyText.h"

#include "platform/Strings.h"

namespace {
const QLatin1String kCrLf("\r\n");

qsizetype secondTab(const QString& line) {
    const qsizetype first = line.indexOf(QLatin1Char('\t'));
    return first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
}
} // namespace

QString StatementOf(const QString& line) {
    const qsizetype second = secondTab(line);
    return second < 0 ? line : line.mid(second + 1);
}

bool HasTwoTabs(const QString& line) {
    return secondTab(line) >= 0;
}

QString CopyText(const QStringList& lines, const std::function<void(int, int)>& progress) {
    QString text;
    const int total = int(lines.size());
    for (int i = 0; i < total; ++i) {
        text += StatementOf(lines[i]);
        text += kCrLf;
        if (progress)
            progress(i + 1, total);
    }
    return text;
}

QString TextBoxText(const QString& text) {
    QString result = text;
    result.replace(kCrLf, QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString ModuleFileText(const QString& copyText) {
    return QLatin1String("Option Explicit\r\n"
                         "'BAS Module Generater by Tramsel.\r\n"
                         "'\r\n") +
           ToCrLf(copyText) +
           QLatin1String("\r\n"
                         "'\r\n"
                         "'END of Code Generater by Tramsel.\r\n");
}
