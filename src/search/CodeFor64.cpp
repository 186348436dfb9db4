/*
 * Turns VBA Declare and Type statements written for 32-bit Office into PtrSafe code with LongPtr,
 * and finds the types and constants that statements refer to. CodeText walks the statements;
 * vba7Statement picks the rewriter by statementKind, and vba7Declaration or vba7Type match the
 * text with regular expressions, gather edits by position and hand them to applied. A statement
 * these patterns cannot read as a whole comes back unchanged. For dependencies, statementsUsed
 * feeds the names from TypeNamesUsed and ConstantNamesUsed to the caller's lookup until nothing
 * new turns up. The functions share no changing state, just constant tables and patterns.
 */
#include "search/CodeFor64.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {
const QLatin1String kCrLf("\r\n");
const QLatin1String kLongPtr("LongPtr");
// VBA ignores the case of keywords and names, so patterns with this option read "declare function"
// like "Declare Function".
constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;

// Functions whose 32-bit declaration returns a handle, a pointer or an
// LRESULT in a Long; A and W forms are found by dropping the suffix.
// GetWindowLong and SetWindowLong are not here: they become calls of the
// Ptr entry points, which are.
constexpr const char* kFunctionsReturningHandles[] = {
    "BeginPaint",
    "CallNextHookEx",
    "CallWindowProc",
    "ChildWindowFromPoint",
    "CopyIcon",
    "CopyImage",
    "CoTaskMemAlloc",
    "CreateBitmap",
    "CreateCompatibleBitmap",
    "CreateCompatibleDC",
    "CreateDC",
    "CreateDialogParam",
    "CreateDIBitmap",
    "CreateDIBSection",
    "CreateEllipticRgn",
    "CreateEvent",
    "CreateFile",
    "CreateFileMapping",
    "CreateFont",
    "CreateFontIndirect",
    "CreateHatchBrush",
    "CreateIconIndirect",
    "CreateMenu",
    "CreateMutex",
    "CreateNamedPipe",
    "CreatePalette",
    "CreatePatternBrush",
    "CreatePen",
    "CreatePopupMenu",
    "CreateRectRgn",
    "CreateRoundRectRgn",
    "CreateSemaphore",
    "CreateSolidBrush",
    "CreateThread",
    "CreateToolhelp32Snapshot",
    "CreateWindowEx",
    "DefDlgProc",
    "DefWindowProc",
    "DialogBoxParam",
    "DispatchMessage",
    "ExtractAssociatedIcon",
    "ExtractIcon",
    "FindExecutable",
    "FindFirstChangeNotification",
    "FindFirstFile",
    "FindResource",
    "FindWindow",
    "FindWindowEx",
    "GetActiveWindow",
    "GetAncestor",
    "GetCapture",
    "GetClassLongPtr",
    "GetClipboardData",
    "GetConsoleWindow",
    "GetCurrentObject",
    "GetCurrentProcess",
    "GetCurrentThread",
    "GetCursor",
    "GetDC",
    "GetDCEx",
    "GetDesktopWindow",
    "GetDlgItem",
    "GetFocus",
    "GetForegroundWindow",
    "GetKeyboardLayout",
    "GetMenu",
    "GetModuleHandle",
    "GetParent",
    "GetProcAddress",
    "GetProcessHeap",
    "GetProp",
    "GetShellWindow",
    "GetStdHandle",
    "GetStockObject",
    "GetSubMenu",
    "GetSysColorBrush",
    "GetSystemMenu",
    "GetTopWindow",
    "GetWindow",
    "GetWindowDC",
    "GetWindowLongPtr",
    "GlobalAlloc",
    "GlobalFree",
    "GlobalHandle",
    "GlobalLock",
    "GlobalReAlloc",
    "HeapAlloc",
    "HeapCreate",
    "HeapReAlloc",
    "ImageList_Create",
    "ImageList_GetIcon",
    "LoadBitmap",
    "LoadCursor",
    "LoadIcon",
    "LoadImage",
    "LoadLibrary",
    "LoadLibraryEx",
    "LoadMenu",
    "LoadResource",
    "LocalAlloc",
    "LocalFree",
    "LocalLock",
    "LockResource",
    "MapViewOfFile",
    "MonitorFromPoint",
    "MonitorFromWindow",
    "OpenEvent",
    "OpenFileMapping",
    "OpenMutex",
    "OpenProcess",
    "OpenSCManager",
    "OpenService",
    "OpenThread",
    "RemoveProp",
    "SelectObject",
    "SelectPalette",
    "SendDlgItemMessage",
    "SendMessage",
    "SendMessageTimeout",
    "SetActiveWindow",
    "SetCapture",
    "SetClassLongPtr",
    "SetClipboardData",
    "SetCursor",
    "SetFocus",
    "SetParent",
    "SetTimer",
    "SetWindowLongPtr",
    "SetWindowsHookEx",
    "SHBrowseForFolder",
    "ShellExecute",
    "SHGetFileInfo",
    "VirtualAlloc",
    "WindowFromPoint",
};

// The name as given is tried first, because some entries end in A or W themselves: FindWindow is
// found at once and is not cut to FindWindo. FindWindowExA misses, loses its A and is found as
// FindWindowEx.
bool returnsHandle(const QString& function) {
    const QStringList& table = functionsReturningHandles();
    if (table.contains(function, Qt::CaseInsensitive))
        return true;
    const bool ansiOrWide = function.endsWith(QLatin1Char('A'), Qt::CaseInsensitive) ||
                            function.endsWith(QLatin1Char('W'), Qt::CaseInsensitive);
    return ansiOrWide && table.contains(function.chopped(1), Qt::CaseInsensitive);
}

// hWnd, lpRect, pData, lParam, wParam and the usual lower-case handle names.
bool isHandleName(const QString& name) {
    // Case matters here: the capital or digit after the prefix tells hWnd and pData from ordinary
    // words such as height or position.
    static const QRegularExpression prefixed(QStringLiteral("^(?:h|lp|p)[A-Z0-9]"));
    // Names the prefix pattern misses, compared without regard to case. lParam needs its entry
    // because its P is a capital, so it does not start with "lp".
    static const QStringList plainNames{
        QStringLiteral("lparam"),  QStringLiteral("wparam"),   QStringLiteral("hwnd"),
        QStringLiteral("hdc"),     QStringLiteral("hinst"),    QStringLiteral("hinstance"),
        QStringLiteral("hmodule"), QStringLiteral("hmenu"),    QStringLiteral("hicon"),
        QStringLiteral("hkey"),    QStringLiteral("hfont"),    QStringLiteral("hbrush"),
        QStringLiteral("hbitmap"), QStringLiteral("hprocess"), QStringLiteral("hthread"),
        QStringLiteral("hfile")};
    return prefixed.match(name).hasMatch() || plainNames.contains(name, Qt::CaseInsensitive);
}

// Compares the whole name, so LongPtr and LongLong are not Long. The empty text of a type that was
// not captured gives false.
bool isLong(const QString& typeName) {
    return typeName.compare(QLatin1String("Long"), Qt::CaseInsensitive) == 0;
}

// One replacement in a statement. A length of 0 inserts the text, and an empty text deletes the
// length.
struct Edit {
    qsizetype at;
    qsizetype length;
    QString text;
};

// Edits give their positions in the text as it was before any of them, and must not overlap. They
// may come in any order, but two at the same position would end up in an unspecified order, since
// std::sort does not keep the order of equals.
QString applied(QString text, std::vector<Edit> edits) {
    // From the back, so that the positions before each edit stay valid.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& edit : edits)
        text.replace(edit.at, edit.length, edit.text);
    return text;
}

// The position must be that of a type already matched by isLong; the 4 is the length of the word
// Long, which is replaced whole.
Edit toLongPtr(qsizetype at) {
    return {at, 4, kLongPtr};
}

// The position of the parenthesis closing the one at open, or -1.
qsizetype closingParenthesis(const QString& text, qsizetype open) {
    // The scan starts on the opening parenthesis itself, which raises the depth to 1. In "(a() As
    // Long)" the inner pair goes to 2 and back to 1, and the last parenthesis reaches 0. Those
    // inside string literals do not count; a doubled quote flips inString twice and so changes
    // nothing.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            inString = !inString;
        else if (inString)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i;
    }
    return -1;
}

// A stretch of a longer text, kept as positions so that an edit found inside it can be placed in
// the whole statement.
struct Span {
    qsizetype start;
    qsizetype length;
};

// The arguments between the parentheses, split at the commas of their own level.
std::vector<Span> argumentSpans(const QString& text, qsizetype begin, qsizetype end) {
    std::vector<Span> spans;
    // Commas inside nested parentheses or string literals, as in a default value, do not split an
    // argument.
    int depth = 0;
    bool inString = false;
    qsizetype start = begin;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            inString = !inString;
        else if (inString)
            continue;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            spans.push_back({start, i - start});
            start = i + 1;
        }
    }
    // The last argument has no comma after it. An empty range therefore gives one empty span, not
    // none.
    spans.push_back({start, end - start});
    return spans;
}

// "hWnd&" declares a Long as "hWnd As Long" does.
const QLatin1String kLongSuffix("&");

// Adds PtrSafe and widens to LongPtr what is taken for a handle or pointer: ByVal Long arguments
// by their names, the result by the function's name. For example, Declare Function GetDC& Lib
// "user32" (ByVal hWnd&) becomes Declare PtrSafe Function GetDC Lib "user32" (ByVal hWnd As
// LongPtr) As LongPtr.
QString vba7Declaration(const QString& statement) {
    // A declaration spread over several lines is not ours to rejoin.
    if (statement.contains(QLatin1Char('\r')) || statement.contains(QLatin1Char('\n')))
        return statement;

    static const QRegularExpression head(
        QStringLiteral(
            "^\\s*(?:(?:Public|Private)\\s+)?(?<declare>Declare)(?<ptrSafe>\\s+PtrSafe)?"
            "\\s+(?<kind>Function|Sub)\\s+(?<name>[A-Za-z]\\w*)(?<suffix>[%&!#@$^]?)"
            "\\s+(?<lib>Lib\\s+\"[^\"]*\")(?:\\s+Alias\\s+\"(?<alias>[^\"]*)\")?\\s*\\("),
        kNoCase);
    // A declaration that already has PtrSafe is taken as converted and keeps its types.
    const QRegularExpressionMatch declaration = head.match(statement);
    if (!declaration.hasMatch() || declaration.hasCaptured(u"ptrSafe"))
        return statement;
    const bool isFunction =
        declaration.captured(u"kind").compare(QLatin1String("Function"), Qt::CaseInsensitive) == 0;
    const QString name = declaration.captured(u"name");
    const QString suffix = declaration.captured(u"suffix");
    const bool hasAlias = declaration.hasCaptured(u"alias");

    // The head pattern ends with the opening parenthesis, so its last character is where the
    // argument list starts.
    const qsizetype open = declaration.capturedEnd() - 1;
    const qsizetype close = closingParenthesis(statement, open);
    if (close < 0)
        return statement;

    // What may follow the argument list: a return type, a comment, both or nothing.
    static const QRegularExpression tail(
        QStringLiteral("^\\s*(?:As\\s+(?<type>[A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?))?\\s*(?:'.*)?$"),
        kNoCase);
    const QRegularExpressionMatch returnClause = tail.match(statement.mid(close + 1));
    const bool returnTyped = returnClause.hasCaptured(u"type");
    // Anything else after the list leaves the statement alone, as do a Sub with a type or type
    // suffix and a Function typed twice, by suffix and by As.
    if (!returnClause.hasMatch() || (returnTyped && (!isFunction || !suffix.isEmpty())) ||
        (!isFunction && !suffix.isEmpty()))
        return statement;

    // Edits are just gathered until the end, so that each early return below still gives back the
    // whole statement unchanged, not a half-converted one.
    std::vector<Edit> edits;
    edits.push_back({declaration.capturedEnd(u"declare"), 0, QStringLiteral(" PtrSafe")});

    // GetWindowLong and SetWindowLong hold a Long; their Ptr forms hold a LongPtr.
    static const QRegularExpression windowLong(
        QStringLiteral("^[GS]etWindowLong(?<ptr>Ptr)?[AW]?$"), kNoCase);
    // GetWindowLong and SetWindowLong both have 13 letters, so one offset serves both:
    // GetWindowLongA becomes GetWindowLongPtrA, with the suffix after Ptr.
    const qsizetype baseLength = QLatin1String("GetWindowLong").size();
    // The alias, where there is one, names the function in the DLL; otherwise the VBA name does.
    QString entryPoint = hasAlias ? declaration.captured(u"alias") : name;
    const QRegularExpressionMatch windowLongCall = windowLong.match(entryPoint);
    const bool isWindowLong = windowLongCall.hasMatch();
    // The VBA name stays as it is, so that calls in the user's code still find it. Ptr goes into
    // the alias, or a new Alias clause is put right after the Lib clause. entryPoint changes too,
    // because the return type is looked up by it further down.
    if (isWindowLong && !windowLongCall.hasCaptured(u"ptr")) {
        entryPoint.insert(baseLength, QLatin1String("Ptr"));
        if (hasAlias)
            edits.push_back(
                {declaration.capturedStart(u"alias") + baseLength, 0, QStringLiteral("Ptr")});
        else
            edits.push_back({declaration.capturedEnd(u"lib"), 0,
                             QStringLiteral(" Alias \"") + entryPoint + QLatin1Char('"')});
    }

    static const QRegularExpression argument(
        QStringLiteral(
            "^\\s*(?:Optional\\s+)?(?:(?<passing>ByVal|ByRef)\\s+)?(?:ParamArray\\s+)?"
            "(?<name>[A-Za-z]\\w*)(?<suffix>[%&!#@$^]?)(?<array>\\s*\\(\\s*\\))?"
            "(?:\\s+As\\s+(?<type>[A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?)(?:\\s*\\*\\s*\\w+)?)?"
            "(?:\\s*=\\s*\\S.*)?\\s*$"),
        kNoCase);
    const QString inner = statement.mid(open + 1, close - open - 1);
    // An empty list would still yield one empty span, which the argument pattern does not match,
    // and a declaration without arguments would be given back unconverted.
    if (!inner.trimmed().isEmpty()) {
        // The spans are cut from the statement itself, not from inner, so span.start plus an
        // offset in the match is a position that an edit can use.
        for (const Span& span : argumentSpans(statement, open + 1, close)) {
            const QRegularExpressionMatch arg =
                argument.match(statement.mid(span.start, span.length));
            // A name with both a type suffix and an As clause, like an argument the pattern cannot
            // read, stops the conversion of the whole declaration.
            const bool typedTwice = !arg.captured(u"suffix").isEmpty() && arg.hasCaptured(u"type");
            if (!arg.hasMatch() || typedTwice)
                return statement;
            // VBA passes ByRef when neither word is given, so just an explicit ByVal counts here.
            const bool byVal =
                arg.captured(u"passing").compare(QLatin1String("ByVal"), Qt::CaseInsensitive) == 0;
            const QString argName = arg.captured(u"name");
            // dwNewLong does not look like a handle name, but it carries the value that
            // SetWindowLongPtr stores, so it is widened in these calls alone.
            const bool holdsAddress = isHandleName(argName) ||
                                      (isWindowLong && argName.compare(QLatin1String("dwNewLong"),
                                                                       Qt::CaseInsensitive) == 0);
            if (!byVal || arg.hasCaptured(u"array") || !holdsAddress)
                continue;
            // Both spellings of a Long are handled: in "hWnd As Long" the type word is replaced,
            // in "hWnd&" the suffix gives way to " As LongPtr". Arguments of other types, or with
            // no type, keep their text.
            if (isLong(arg.captured(u"type")))
                edits.push_back(toLongPtr(span.start + arg.capturedStart(u"type")));
            else if (arg.captured(u"suffix") == kLongSuffix)
                edits.push_back(
                    {span.start + arg.capturedStart(u"suffix"), 1, QStringLiteral(" As LongPtr")});
        }
    }

    // Either name may be the known one. A function named freely with Alias "FindWindowA" is found
    // by its entry point, and so is GetWindowLongA, through the GetWindowLongPtrA made above.
    if (isFunction && (returnsHandle(name) || returnsHandle(entryPoint))) {
        if (isLong(returnClause.captured(u"type"))) {
            // The return clause was matched in the text after the closing parenthesis, so its
            // offsets count from close + 1.
            edits.push_back(toLongPtr(close + 1 + returnClause.capturedStart(u"type")));
        } else if (suffix == kLongSuffix) {
            // LongPtr has no suffix character that fits both 32 and 64 bits, so the & after the
            // name is removed and an As clause is put behind the argument list.
            edits.push_back({declaration.capturedStart(u"suffix"), 1, QString()});
            edits.push_back({close + 1, 0, QStringLiteral(" As LongPtr")});
        }
    }
    return applied(statement, std::move(edits));
}

// Splits at CR LF, CR or LF, with the breaks left out of the spans. CR LF comes first in the
// pattern, or it would count as two breaks with an empty line between. There is at least one span,
// even for an empty text.
std::vector<Span> lineSpans(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    std::vector<Span> spans;
    qsizetype start = 0;
    for (auto it = lineBreak.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch lineEnd = it.next();
        spans.push_back({start, lineEnd.capturedStart() - start});
        start = lineEnd.capturedEnd();
    }
    spans.push_back({start, text.size() - start});
    return spans;
}

// Widens the members that are declared As Long and have a handle name: in a Type with cbSize As
// Long and hIcon As Long, just hIcon becomes LongPtr.
QString vba7Type(const QString& statement) {
    static const QRegularExpression head(
        QStringLiteral("^\\s*(?:(?:Public|Private)\\s+)?Type\\s+[A-Za-z]\\w*\\s*(?:'.*)?$"),
        kNoCase);
    static const QRegularExpression end(QStringLiteral("^\\s*End\\s+Type\\s*$"), kNoCase);
    static const QRegularExpression blankOrComment(QStringLiteral("^\\s*(?:(?:'|Rem\\b).*)?$"),
                                                   kNoCase);
    // Group 1 is the member's name and group 2 its type. Array bounds after the name and a fixed
    // string length such as "* 260" are allowed but not captured.
    static const QRegularExpression member(
        QStringLiteral("^\\s*([A-Za-z]\\w*)(?:\\s*\\([^()\"']*\\))?\\s+As\\s+"
                       "([A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?)(?:\\s*\\*\\s*\\w+)?\\s*(?:'.*)?$"),
        kNoCase);

    const std::vector<Span> lines = lineSpans(statement);
    const auto lineText = [&](const Span& line) {
        return statement.mid(line.start, line.length);
    };
    // The count is tested first: with a single line the loop below would start past its own end.
    // The last line must be End Type, so a statement with a line break after it is left unchanged.
    if (lines.size() < 2 || !head.match(lineText(lines.front())).hasMatch() ||
        !end.match(lineText(lines.back())).hasMatch())
        return statement;

    std::vector<Edit> edits;
    for (auto line = lines.begin() + 1; line != lines.end() - 1; ++line) {
        const QString text = lineText(*line);
        if (blankOrComment.match(text).hasMatch())
            continue;
        const QRegularExpressionMatch field = member.match(text);
        // One line that is no readable member leaves the whole Type as it came, rather than
        // converted in part.
        if (!field.hasMatch())
            return statement;
        if (isLong(field.captured(2)) && isHandleName(field.captured(1)))
            edits.push_back(toLongPtr(line->start + field.capturedStart(2)));
    }
    return applied(statement, std::move(edits));
}

// The text with string literals and comments blanked out, so that only
// code is searched; positions stay where they were.
QString codeOnly(const QString& text) {
    QString code = text;
    bool inString = false;
    bool inComment = false;
    for (QChar& c : code) {
        // A line break ends a comment, and a VBA string cannot run past it, so an unclosed quote
        // does not hide the lines that follow. The break itself is kept.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            inString = inComment = false;
            continue;
        }
        // A quote within a comment opens no string, and an apostrophe within a string opens no
        // comment. The delimiters are blanked as well.
        if (!inComment && c == QLatin1Char('"'))
            inString = !inString;
        else if (!inString && c == QLatin1Char('\''))
            inComment = true;
        else if (!inString && !inComment)
            continue;
        c = QLatin1Char(' ');
    }
    return code;
}

// VBA treats names that differ in case as one, so the first spelling met is the one kept.
void appendOnce(QStringList& names, const QString& name) {
    if (!names.contains(name, Qt::CaseInsensitive))
        names.append(name);
}
} // namespace

QString codeForText(CodeFor code) {
    switch (code) {
    case CodeFor::AsImported:
        return QStringLiteral("As Imported");
    case CodeFor::Vba7:
        return QStringLiteral("64-bit (VBA7)");
    case CodeFor::Vba7AndOlder:
        return QStringLiteral("VBA7 and Older");
    }
    // Reached by a value that none of the cases names; the text is then null.
    return {};
}

// Judged by the first words alone, after blank space and an optional scope word. The word boundary
// keeps a line starting with TypeName from passing as a Type. A statement that opens with a
// comment is Other.
StatementKind statementKind(const QString& statement) {
    static const QRegularExpression declaration(
        QStringLiteral("^\\s*(?:(?:Public|Private)\\s+)?Declare\\b"), kNoCase);
    static const QRegularExpression constant(
        QStringLiteral("^\\s*(?:(?:Public|Private|Global)\\s+)?Const\\b"), kNoCase);
    static const QRegularExpression type(QStringLiteral("^\\s*(?:(?:Public|Private)\\s+)?Type\\b"),
                                         kNoCase);
    static const QRegularExpression enumeration(
        QStringLiteral("^\\s*(?:(?:Public|Private)\\s+)?Enum\\b"), kNoCase);
    if (declaration.match(statement).hasMatch())
        return StatementKind::Declaration;
    if (constant.match(statement).hasMatch())
        return StatementKind::Constant;
    if (type.match(statement).hasMatch())
        return StatementKind::Type;
    if (enumeration.match(statement).hasMatch())
        return StatementKind::Enum;
    return StatementKind::Other;
}

const QStringList& functionsReturningHandles() {
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // reference. returnsHandle searches it from end to end and does not depend on the sorting.
    static const QStringList table = [] {
        QStringList names;
        for (const char* name : kFunctionsReturningHandles)
            names.append(QString::fromLatin1(name));
        names.sort(Qt::CaseInsensitive);
        return names;
    }();
    return table;
}

// Constants, enums and anything else need no change and pass through as they are.
QString vba7Statement(const QString& statement) {
    switch (statementKind(statement)) {
    case StatementKind::Declaration:
        return vba7Declaration(statement);
    case StatementKind::Type:
        return vba7Type(statement);
    default:
        return statement;
    }
}

QString CodeText(const QStringList& statements, CodeFor code) {
    // Both versions go into one conditional block, of which VBA compiles the branch that fits. The
    // inner calls use the two plain codes, so the recursion goes one level deep. No statements
    // give an empty text, not an empty #If block.
    if (code == CodeFor::Vba7AndOlder) {
        if (statements.isEmpty())
            return {};
        return QStringLiteral("#If VBA7 Then\r\n") + CodeText(statements, CodeFor::Vba7) +
               QStringLiteral("#Else\r\n") + CodeText(statements, CodeFor::AsImported) +
               QStringLiteral("#End If\r\n");
    }
    QString text;
    for (const QString& statement : statements) {
        text += code == CodeFor::Vba7 ? vba7Statement(statement) : statement;
        text += kCrLf;
    }
    return text;
}

// The names after As that are not built in, each once, in order of appearance. A declaration with
// lpPoint As POINTAPI and x As Long gives POINTAPI.
QStringList TypeNamesUsed(const QString& statement) {
    const StatementKind kind = statementKind(statement);
    if (kind != StatementKind::Declaration && kind != StatementKind::Type)
        return {};
    static const QStringList vbaTypes{
        QStringLiteral("Long"),    QStringLiteral("Integer"),  QStringLiteral("String"),
        QStringLiteral("Byte"),    QStringLiteral("Boolean"),  QStringLiteral("Single"),
        QStringLiteral("Double"),  QStringLiteral("Currency"), QStringLiteral("Date"),
        QStringLiteral("Variant"), QStringLiteral("Object"),   QStringLiteral("Any"),
        QStringLiteral("LongPtr"), QStringLiteral("LongLong"), QStringLiteral("Decimal")};
    // A qualified name belongs to another library, never to this one.
    static const QRegularExpression asName(
        QStringLiteral("\\bAs\\s+(?:New\\s+)?([A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)*)"), kNoCase);
    QStringList names;
    for (auto it = asName.globalMatch(codeOnly(statement)); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!name.contains(QLatin1Char('.')) && !vbaTypes.contains(name, Qt::CaseInsensitive))
            appendOnce(names, name);
    }
    return names;
}

// The names in a constant's value, each once. Const A = (WM_USER + &H1F) gives WM_USER: the
// hexadecimal number is matched as a whole and yields no name.
QStringList ConstantNamesUsed(const QString& statement) {
    if (statementKind(statement) != StatementKind::Constant)
        return {};
    const QString code = codeOnly(statement);
    // The search starts behind the equals sign, which leaves out the constant's own name and its
    // type.
    const qsizetype equals = code.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
    // Words that can stand in a value without being the name of a constant.
    static const QStringList operators{
        QStringLiteral("And"),   QStringLiteral("Or"),    QStringLiteral("Not"),
        QStringLiteral("Xor"),   QStringLiteral("Mod"),   QStringLiteral("Eqv"),
        QStringLiteral("Imp"),   QStringLiteral("Like"),  QStringLiteral("Is"),
        QStringLiteral("True"),  QStringLiteral("False"), QStringLiteral("Nothing"),
        QStringLiteral("Empty"), QStringLiteral("Null")};
    // Number literals first, so that the letters of &H1F or 1E5 are no names.
    static const QRegularExpression token(
        QStringLiteral("&H[0-9A-F]*&?|&O?[0-7]*&?|(?:\\d+\\.?\\d*|\\.\\d+)(?:E[+-]?\\d+)?[%&!#@^]?"
                       "|([A-Z_]\\w*)[%&!#@$^]?|#[^#]*#"),
        kNoCase);
    QStringList names;
    for (auto it = token.globalMatch(code, equals + 1); it.hasNext();) {
        // Group 1 is filled by names alone; number and date literals match without it and give an
        // empty text here.
        const QString name = it.next().captured(1);
        if (!name.isEmpty() && !operators.contains(name, Qt::CaseInsensitive))
            appendOnce(names, name);
    }
    return names;
}

// Returns what the seeds need, directly or through other statements, in the order found and
// without the seeds themselves. If a declaration uses a Type that has a member of a second Type,
// both are returned.
QStringList statementsUsed(const QStringList& seeds, const StatementLookup& lookup) {
    QStringList found;
    // Statements are told apart by their text. This keeps seeds out of the result and ends the
    // search when two types refer to each other.
    QSet<QString> known(seeds.begin(), seeds.end());
    QSet<QString> namesAsked;
    QStringList pending = seeds;
    // pending grows inside the loop, so it is walked by index and its size is read anew each time.
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // A copy, not a reference, because appending to pending may move its elements.
        const QString statement = pending[i];
        for (const QString& name : TypeNamesUsed(statement) + ConstantNamesUsed(statement)) {
            const QString key = name.toUpper();
            if (namesAsked.contains(key))
                continue;
            // Noted before the lookup, so that a name without a result is not looked up again
            // either.
            namesAsked.insert(key);
            const std::optional<QString> used = lookup(name);
            if (!used || known.contains(*used))
                continue;
            known.insert(*used);
            found.append(*used);
            pending.append(*used);
        }
    }
    return found;
}

// The order within each group stays as given. Enums and declarations are both among the rest.
QStringList typesAndConstantsFirst(const QStringList& statements) {
    QStringList types, constants, rest;
    for (const QString& statement : statements) {
        switch (statementKind(statement)) {
        case StatementKind::Type:
            types.append(statement);
            break;
        case StatementKind::Constant:
            constants.append(statement);
            break;
        default:
            rest.append(statement);
        }
    }
    return types + constants + rest;
}
