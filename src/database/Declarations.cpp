#include "database/Declarations.h"

#include "database/Schema.h"
#include "database/TextRules.h"
#include "platform/AppError.h"
#include "platform/Strings.h"

namespace {
const QString kEndType = QStringLiteral("End Type");
const QString kBar = QStringLiteral("|");
constexpr qsizetype kShownStart = 60;

// Drops prefix from text when text begins with it.
void dropPrefix(QString& text, QLatin1String prefix) {
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
}
} // namespace

LineKind ClassifyLine(const QString& trimmed) {
    if (trimmed.startsWith(QLatin1String("Public Const")) ||
        trimmed.startsWith(QLatin1String("Global Const")))
        return LineKind::Constant;
    if (trimmed.startsWith(QLatin1String("Declare")))
        return LineKind::Declaration;
    if (trimmed.startsWith(QLatin1String("Type")))
        return LineKind::Type;
    return LineKind::Skipped;
}

Cut CutConstant(const QString& trimmed) {
    constexpr qsizetype keywords = 12; // "Public Const", "Global Const"
    Cut cut;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < keywords) {
        cut.missing = Missing::Equals;
        return cut;
    }
    cut.name = TrimSpaces(trimmed.mid(keywords, equals - keywords));
    return cut;
}

Cut CutDeclaration(const QString& trimmed) {
    constexpr qsizetype keyword = 7; // "Declare"
    Cut cut;
    const qsizetype lib = trimmed.indexOf(QLatin1String(" lib "), 0, Qt::CaseInsensitive);
    if (lib < 0) {
        cut.missing = Missing::LibClause;
        return cut;
    }
    // The character after the Lib clause is the opening quote, whatever it is.
    const qsizetype dllStart = lib + 6;
    const qsizetype quote = trimmed.indexOf(QLatin1Char('"'), dllStart);
    if (quote < 0) {
        cut.missing = Missing::ClosingQuote;
        return cut;
    }
    cut.name = TrimSpaces(trimmed.mid(keyword, lib - keyword));
    // 64-bit declarations carry PtrSafe before Function or Sub.
    dropPrefix(cut.name, QLatin1String("PtrSafe "));
    dropPrefix(cut.name, QLatin1String("Function "));
    dropPrefix(cut.name, QLatin1String("Sub "));
    cut.dll = trimmed.mid(dllStart, quote - dllStart);
    return cut;
}

QString TypeName(const QString& trimmed) {
    return TrimSpaces(trimmed.mid(4));
}

QString CutFailureText(qint64 lineNumber, const QString& trimmed, Missing missing) {
    QString lacks;
    switch (missing) {
    case Missing::Equals:
        lacks = QStringLiteral("the constant has no \"=\"");
        break;
    case Missing::LibClause:
        lacks = QStringLiteral("the declaration has no Lib clause");
        break;
    case Missing::ClosingQuote:
        lacks = QStringLiteral("the DLL name has no closing double quote");
        break;
    case Missing::Nothing:
        break;
    }
    QString start = trimmed.left(kShownStart);
    if (trimmed.size() > kShownStart)
        start += QStringLiteral("...");
    return QStringLiteral("Line %1 cannot be imported: %2.\nThe line begins: %3")
        .arg(lineNumber)
        .arg(lacks, start);
}

bool DeclarationParser::feed(const QString& line) {
    ++lineNumber_;
    if (inBlock_) {
        item_.statement += QStringLiteral("\r\n");
        item_.statement += line;
        if (TrimSpaces(line) != kEndType)
            return false;
        inBlock_ = false;
        item_.statement = StripChars(item_.statement, kBar, {});
        return true;
    }

    const QString trimmed = TrimSpaces(line);
    const LineKind kind = ClassifyLine(trimmed);
    if (kind == LineKind::Skipped)
        return false;
    Cut cut;
    switch (kind) {
    case LineKind::Constant:
        cut = CutConstant(trimmed);
        item_.type = ApiType::Constants;
        break;
    case LineKind::Declaration:
        cut = CutDeclaration(trimmed);
        item_.type = ApiType::Declares;
        break;
    default:
        cut.name = TypeName(trimmed);
        item_.type = ApiType::Types;
        break;
    }
    if (cut.missing != Missing::Nothing)
        throw AppError(ErrNo::General, CutFailureText(lineNumber_, trimmed, cut.missing));

    // Vertical bars never reach the stored values.
    item_.name = StripChars(cut.name, kBar, {});
    item_.dll = StripChars(cut.dll, kBar, {});
    item_.statement = trimmed;
    if (kind == LineKind::Type) {
        inBlock_ = true;
        return false;
    }
    item_.statement = StripChars(item_.statement, kBar, {});
    return true;
}
