/*
 * Cuts the lines of a declaration file into items with a type, name, DLL, statement and line
 * number. Lines go to feed in file order; it joins those continued with " _" and passes the
 * logical line to takeLogicalLine, which completes a constant or declaration at once but gathers a
 * Type or Enum until its End line. True means that item_ is complete; it must be taken before the
 * next feed, which may overwrite it. After the last line, finish must be called, or a block or
 * continuation left open goes unnoticed.
 */
#include "database/Declarations.h"

#include "database/Schema.h"
#include "database/TextRules.h"
#include "platform/core/AppError.h"
#include "platform/core/LineReader.h"

#include <utility>

namespace {
const QString kBar = QStringLiteral("|");
constexpr qsizetype kShownStart = 60;
// A logical line or block may not outgrow what the reader allows one line.
constexpr qsizetype kMaxCharacters = LineReader::kDefaultMaxLineBytes;

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

qsizetype skipBlanks(QStringView text, qsizetype from) {
    while (from < text.size() && isBlank(text[from]))
        ++from;
    return from;
}

QString trimBlanks(QStringView text) {
    qsizetype end = text.size();
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    const qsizetype begin = skipBlanks(text.first(end), 0);
    return text.sliced(begin, end - begin).toString();
}

// The position just past word when text at from holds it, in any letter
// case, followed by a space or tab; -1 otherwise.
qsizetype keywordEnd(QStringView text, qsizetype from, QLatin1String word) {
    const qsizetype end = from + word.size();
    // A keyword that ends the text does not count, since a blank must follow it. The size test
    // also keeps the sliced below within the text.
    if (end >= text.size() || !isBlank(text[end]))
        return -1;
    if (text.sliced(from, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return -1;
    return end;
}

// Drops a leading word, in any letter case, and the blanks after it.
void dropKeyword(QString& text, QLatin1String word) {
    const qsizetype end = keywordEnd(text, 0, word);
    if (end >= 0)
        text.remove(0, skipBlanks(text, end));
}

// The length of the Type or Enum NAME that starts at from.
qsizetype nameLength(QStringView text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
        ++end;
    return end - from;
}

// The kind of a trimmed line and the position just past its keyword.
struct Head {
    LineKind kind = LineKind::Skipped;
    qsizetype rest = 0;
};

// Passes over one scope word at most, then looks for the keyword. For "Public Declare Sub A" start
// is 7 and the result is Declaration with rest 14.
Head readHead(QStringView trimmed) {
    const QLatin1String scopes[] = {QLatin1String("Public"), QLatin1String("Private"),
                                    QLatin1String("Global"), QLatin1String("Friend")};
    QLatin1String scope;
    qsizetype start = 0;
    for (const QLatin1String word : scopes) {
        const qsizetype end = keywordEnd(trimmed, 0, word);
        if (end >= 0) {
            scope = word;
            start = skipBlanks(trimmed, end);
            break;
        }
    }
    const bool friendScope = scope == QLatin1String("Friend");
    const bool globalScope = scope == QLatin1String("Global");

    qsizetype end = keywordEnd(trimmed, start, QLatin1String("Const"));
    if (end >= 0 && !friendScope)
        return {LineKind::Constant, end};
    end = keywordEnd(trimmed, start, QLatin1String("Declare"));
    if (end >= 0)
        return {LineKind::Declaration, end};
    // Global goes with Const and Declare, Friend with Declare alone; a Type or Enum after either
    // is skipped.
    if (friendScope || globalScope)
        return {};
    const std::pair<QLatin1String, LineKind> blocks[] = {{QLatin1String("Type"), LineKind::Type},
                                                         {QLatin1String("Enum"), LineKind::Enum}};
    for (const auto& [keyword, kind] : blocks) {
        end = keywordEnd(trimmed, start, keyword);
        // Without a name no block begins: in "Type = 3" nameLength is 0 at the "=", and taking the
        // line for a block would swallow the lines after it.
        if (end >= 0 && nameLength(trimmed, skipBlanks(trimmed, end)) > 0)
            return {kind, end};
    }
    return {};
}

QLatin1String blockKeyword(LineKind kind) {
    return kind == LineKind::Enum ? QLatin1String("Enum") : QLatin1String("Type");
}

// Whether line, less a comment, is the words "End Type" or "End Enum".
bool closesBlock(QStringView line, LineKind kind) {
    qsizetype commentStart = line.size();
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // An apostrophe inside quotes starts no comment. A doubled quote flips the flag twice and
        // so leaves it as it was.
        if (line[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (line[i] == QLatin1Char('\'') && !quoted) {
            commentStart = i;
            break;
        }
    }
    const QString words = trimBlanks(line.first(commentStart));
    const qsizetype end = keywordEnd(words, 0, QLatin1String("End"));
    if (end < 0)
        return false;
    // The rest must be the block's own keyword and nothing more: "End Type ' done" closes a Type,
    // while "End Enum" or "End Type x" does not.
    return QStringView(words)
               .sliced(skipBlanks(words, end))
               .compare(blockKeyword(kind), Qt::CaseInsensitive) == 0;
}

// Where a line continued with " _" ends once its "_" is dropped, or -1
// when the line is not continued.
qsizetype continuationCut(QStringView line) {
    qsizetype last = line.size() - 1;
    while (last >= 0 && isBlank(line[last]))
        --last;
    // The underscore needs a blank before it, so a name such as "foo_" at the end of a line, or an
    // underscore alone, continues nothing.
    if (last < 1 || line[last] != QLatin1Char('_') || !isBlank(line[last - 1]))
        return -1;
    // Only the "_" and what follows it go; the blank before it stays and separates the joined
    // parts.
    return last;
}

QString failureText(qint64 lineNumber, const QString& trimmed, const QString& reason) {
    QString start = trimmed.left(kShownStart);
    if (trimmed.size() > kShownStart)
        start += QStringLiteral("...");
    // Both texts go in with one call to arg, so that a "%1" or "%2" within the quoted line is not
    // taken for a place marker.
    return QStringLiteral("Line %1 cannot be imported: %2.\nThe line begins: %3")
        .arg(lineNumber)
        .arg(reason, start);
}

AppError lineFailure(qint64 lineNumber, const QString& trimmed, const QString& reason) {
    return AppError(ErrNo::General, failureText(lineNumber, trimmed, reason));
}
} // namespace

namespace {
Cut cutConstant(const QString& trimmed, qsizetype keywordsEnd) {
    Cut cut;
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='), keywordsEnd);
    if (equals < 0) {
        cut.missing = Missing::Equals;
        return cut;
    }
    cut.name = trimBlanks(QStringView(trimmed).sliced(keywordsEnd, equals - keywordsEnd));
    return cut;
}

Cut cutDeclaration(const QString& trimmed, qsizetype keywordsEnd) {
    Cut cut;
    // In "Declare Function Beep Lib "kernel32"" lib is 21, the opening quote is at 26 and dllStart
    // is 27. The name is cut from 7 to 21, and the DLL from 27 to the closing quote at 35.
    const qsizetype lib = trimmed.indexOf(QLatin1String(" lib "), keywordsEnd, Qt::CaseInsensitive);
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
    cut.name = trimBlanks(QStringView(trimmed).sliced(keywordsEnd, lib - keywordsEnd));
    // 64-bit declarations carry PtrSafe before Function or Sub.
    dropKeyword(cut.name, QLatin1String("PtrSafe"));
    // This finds Function only once PtrSafe is gone. The name has no blank at its end, so a
    // routine itself called Sub keeps its name: no blank follows the word.
    dropKeyword(cut.name, QLatin1String("Function"));
    dropKeyword(cut.name, QLatin1String("Sub"));
    cut.dll = trimmed.mid(dllStart, quote - dllStart);
    return cut;
}

bool isTypeCharacter(QChar c) {
    return QStringView(u"&%!#@$").contains(c);
}

QString typeName(const QString& trimmed, qsizetype keywordEnd) {
    // The name ends at the first character that is no letter, digit or underscore, which leaves
    // out a comment after it. It is not empty, as readHead asked for a name already.
    const qsizetype start = skipBlanks(trimmed, keywordEnd);
    return trimmed.mid(start, nameLength(trimmed, start));
}
} // namespace

LineKind classifyLine(const QString& trimmed) {
    return readHead(trimmed).kind;
}

// Strips what VB lets follow a name: "MAX_PATH As Long" becomes "MAX_PATH" and "Left$" becomes
// "Left". Names of Types and Enums were cut clear of such endings by typeName.
QString itemName(ApiType apiType, const QString& cutName) {
    if (apiType != ApiType::Constants && apiType != ApiType::Declares)
        return cutName;
    QStringView name(cutName);
    if (apiType == ApiType::Constants) {
        // The name ends at the first blank that comes before the word As.
        for (qsizetype i = 0; i + 3 <= name.size(); ++i) {
            if (!isBlank(name[i]))
                continue;
            const qsizetype word = skipBlanks(name, i);
            const qsizetype after = word + 2;
            if (after <= name.size() &&
                name.sliced(word, 2).compare(QLatin1String("As"), Qt::CaseInsensitive) == 0 &&
                (after == name.size() || isBlank(name[after]))) {
                // The cut is at the first blank of the run, not at the word, so "X&  As Long"
                // leaves "X&" with its type character last for the test below.
                name = name.first(i);
                break;
            }
        }
    }
    // A name of one character is kept whatever it is, so this step never empties it.
    if (name.size() > 1 && isTypeCharacter(name.back()))
        name.chop(1);
    return trimBlanks(name);
}

QString cutFailureText(qint64 lineNumber, const QString& trimmed, Missing missing) {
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
    return failureText(lineNumber, trimmed, lacks);
}

// Joins "Const A _" and "    = 5" to "Const A = 5". lineNumber_ counts the file's own lines, while
// logicalStart_ stays at the first of the joined ones, which is the line that items and failures
// name.
bool DeclarationParser::feed(const QString& line) {
    ++lineNumber_;
    QStringView part(line);
    const qsizetype cut = continuationCut(part);
    // Most lines stand alone: they are taken as they are, without a copy.
    if (cut < 0 && !continued_ && line.size() <= kMaxCharacters) {
        logicalStart_ = lineNumber_;
        return takeLogicalLine(line);
    }
    if (cut >= 0)
        part = part.first(cut);
    if (continued_) {
        // Indentation of a continuing line is dropped; the blank kept before the "_" separates the
        // parts.
        part = part.sliced(skipBlanks(part, 0));
    } else {
        logicalLine_.clear();
        logicalStart_ = lineNumber_;
    }
    continued_ = cut >= 0;
    logicalLine_ += part;
    // Tested after each part, so a long run of continued lines stops here instead of growing on. A
    // single line over the limit comes this way too.
    if (logicalLine_.size() > kMaxCharacters)
        throw lineFailure(logicalStart_, trimBlanks(logicalLine_),
                          QStringLiteral("with the lines that continue it, it is longer "
                                         "than %1 characters")
                              .arg(kMaxCharacters));
    if (continued_)
        return false;
    return takeLogicalLine(std::exchange(logicalLine_, {}));
}

bool DeclarationParser::takeLogicalLine(const QString& line) {
    // Within a block, lines are not classified: a line that looks like a Const or Declare is part
    // of the text. They keep their indentation, and the first line's name and type stay in item_.
    if (inBlock()) {
        item_.statement += QStringLiteral("\r\n");
        item_.statement += line;
        // A block whose End line is missing would otherwise gather the rest of the file.
        if (item_.statement.size() > kMaxCharacters)
            throw lineFailure(blockStartLine_, blockStart_,
                              QStringLiteral("the %1 block is longer than %2 characters")
                                  .arg(blockKeyword(blockKind_))
                                  .arg(kMaxCharacters));
        if (!closesBlock(line, blockKind_))
            return false;
        blockKind_ = LineKind::Skipped;
        // The bars go from the whole block in one pass, first line included, which was stored with
        // them.
        item_.statement = StripChars(item_.statement, kBar, {});
        return true;
    }

    const QString trimmed = trimBlanks(line);
    const Head head = readHead(trimmed);
    const LineKind kind = head.kind;
    Cut cut;
    switch (kind) {
    case LineKind::Skipped:
        return false;
    case LineKind::Constant:
        cut = cutConstant(trimmed, head.rest);
        item_.type = ApiType::Constants;
        break;
    case LineKind::Declaration:
        cut = cutDeclaration(trimmed, head.rest);
        item_.type = ApiType::Declares;
        break;
    case LineKind::Type:
        cut.name = typeName(trimmed, head.rest);
        item_.type = ApiType::Types;
        break;
    case LineKind::Enum:
        cut.name = typeName(trimmed, head.rest);
        item_.type = ApiType::Enums;
        break;
    }
    if (cut.missing != Missing::Nothing)
        throw AppError(ErrNo::General, cutFailureText(logicalStart_, trimmed, cut.missing));

    // Vertical bars never reach the stored values.
    item_.name = itemName(item_.type, StripChars(cut.name, kBar, {}));
    item_.dll = StripChars(cut.dll, kBar, {});
    item_.statement = trimmed;
    item_.line = logicalStart_;
    // The first line settles name, type and line number, but the item is complete only at the End
    // line. The block's start is kept apart for the failures that may come much later.
    if (kind == LineKind::Type || kind == LineKind::Enum) {
        blockKind_ = kind;
        blockStart_ = trimmed;
        blockStartLine_ = logicalStart_;
        return false;
    }
    item_.statement = StripChars(item_.statement, kBar, {});
    return true;
}

void DeclarationParser::finish() {
    // The block is tested first: when the file ends in a continued line inside a block, the
    // failure names the line where the block begins.
    if (inBlock())
        throw lineFailure(blockStartLine_, blockStart_,
                          QStringLiteral("the %1 block that begins there has no End %1")
                              .arg(blockKeyword(blockKind_)));
    if (continued_)
        throw lineFailure(logicalStart_, trimBlanks(logicalLine_),
                          QStringLiteral("the line is continued with \" _\" past the end of "
                                         "the file"));
}
