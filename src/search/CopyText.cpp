/*
 * Builds the texts that a copy hands on and the message that reports it. copyText is the main
 * path: it adds the used items if asked, collects the statements, puts types and constants first
 * and has codeText write them, with the header references stored in the database if there are
 * some. The other functions work on finished text: textBoxText and moduleFileText adapt it to
 * where it goes, and copiedText puts the item count and the report into words.
 */
#include "search/CopyText.h"

#include "convert/UsedItems.h"
#include "convert/WinApiReference.h"
#include "database/HeaderImport.h"
#include "platform/core/Strings.h"

namespace {
const QLatin1String kCrLf("\r\n");
} // namespace

QString buildCopyText(const std::vector<Hit>& hits, const std::function<void(int, int)>& progress) {
    QString text;
    const int total = int(hits.size());
    for (int i = 0; i < total; ++i) {
        text += hits[size_t(i)].statement;
        text += kCrLf;
        // Calling an empty std::function throws, so progress is tested first.
        if (progress)
            progress(i + 1, total);
    }
    return text;
}

QString textBoxText(const QString& text) {
    QString result = text;
    // CR LF has to go first: if lone CRs were replaced before it, "a\r\nb" would become "a\n\nb",
    // with an extra empty line.
    result.replace(kCrLf, QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// A copy text that ends in CR LF gets its empty line from the break that opens the footer.
QString moduleFileText(const QString& copyText) {
    return QLatin1String("Option Explicit\r\n"
                         "'BAS Module Generater by Tramsel.\r\n"
                         "'\r\n") +
           toCrLf(copyText) +
           QLatin1String("\r\n"
                         "'\r\n"
                         "'END of Code Generater by Tramsel.\r\n");
}

QString codeForDescription(CodeFor code) {
    switch (code) {
    case CodeFor::AsImported:
        return QStringLiteral("Each statement as it is stored: the Windows API library's is "
                              "PtrSafe code for Office 2010 and later, an imported file's is "
                              "that file's own code.");
    case CodeFor::Vba7:
        return QStringLiteral("PtrSafe code for Office 2010 and later, 32- and 64-bit.");
    case CodeFor::Vba7AndOlder:
        return QStringLiteral("PtrSafe code for Office 2010 and later, and under #Else code for "
                              "Office 2007 and older and Visual Basic 6.");
    }
    return {};
}

QString copiedText(int items, CodeFor code, const CodeReport& report) {
    QString text = (items == 1 ? QStringLiteral("1 item copied")
                               : QStringLiteral("%1 items copied").arg(items)) +
                   (code == CodeFor::AsImported ? QStringLiteral(" as imported")
                                                : QStringLiteral(" for ") + codeForText(code));
    // Code handed on as imported is not retyped, so the report is left out.
    if (code == CodeFor::AsImported)
        return text;
    if (report.checked > 0)
        text +=
            QStringLiteral("; %1 checked against the Windows API reference").arg(report.checked);
    // With one item for VBA7, none checked and GetProp guessed, the text reads "1 item copied for
    // 64-bit (VBA7); typed by their argument names, to check by hand: GetProp".
    if (!report.guessed.isEmpty())
        text += QStringLiteral("; typed by their argument names, to check by hand: %1")
                    .arg(report.guessed.join(QStringLiteral(", ")));
    return text;
}

// hits is taken by value, so the used items are added to this function's own list and the caller's
// stays as it was.
CopiedText copyText(dao::Database* database, std::vector<Hit> hits, CodeFor code, WithUsed withUsed,
                    const std::function<void(int, int)>& progress) {
    // Without a database nothing can be looked up, and Added then does the same as AsHeld.
    if (withUsed == WithUsed::Added && database) {
        for (Hit& used : itemsUsedBy(*database, hits))
            hits.push_back(std::move(used));
    }
    QStringList statements;
    statements.reserve(qsizetype(hits.size()));
    // Counted after the used items are added, so they are part of both the progress total and the
    // number of items reported.
    const int total = int(hits.size());
    for (int i = 0; i < total; ++i) {
        statements << hits[size_t(i)].statement;
        if (progress)
            progress(i + 1, total);
    }
    if (withUsed != WithUsed::No)
        statements = typesAndConstantsFirst(statements);
    CopiedText copied;
    copied.items = total;
    const QByteArray stored = database ? headerReferences(*database) : QByteArray();
    // With no database or no stored references, codeText gets no headers to type the declarations
    // by.
    if (stored.isEmpty()) {
        copied.text = codeText(statements, code, &copied.report);
    } else {
        const WinApiReference headers = WinApiReference::parse(stored);
        copied.text = codeText(statements, code, &copied.report, &headers);
    }
    return copied;
}
