/*
 * Rewrites VBA statements (Declare, Type, Const) so that they compile in 64-bit VBA7, in 32-bit
 * VBA7 and in VBA 6, and collects the Types and constants a statement refers to. codeText merges
 * items of the same name, sends each through converted() once per wanted form, and joins the
 * results with #If blocks. A conversion parses a statement into parts that remember their
 * positions, gathers edits against the unedited text and applies them together at the end, so
 * positions must never come from text already edited. The API reference decides where it knows the
 * item and its shape fits; otherwise declarations and Types fall back to rules on argument and
 * member names. A statement the patterns cannot read passes through these rules unchanged, except
 * that VBA 6 output still loses the words of VBA7.
 */
#include "convert/CodeFor64.h"

#include "convert/TextEdits.h"
#include "convert/WinApiReference.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>
#include <vector>

namespace {
const QLatin1String kCrLf("\r\n");
const QLatin1String kLongPtr("LongPtr");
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

bool returnsHandle(const QString& function) {
    // The whole name is tried before a suffix is dropped, because some names in the table end in a
    // w of their own: FindWindow matches here, FindWindowA only after the A is cut off.
    const QStringList& table = functionsReturningHandles();
    if (table.contains(function, Qt::CaseInsensitive))
        return true;
    const bool ansiOrWide = function.endsWith(QLatin1Char('A'), Qt::CaseInsensitive) ||
                            function.endsWith(QLatin1Char('W'), Qt::CaseInsensitive);
    // An empty name never reaches chopped(1), since endsWith has already failed for it.
    return ansiOrWide && table.contains(function.chopped(1), Qt::CaseInsensitive);
}

// hWnd, lpRect, pData, lParam, wParam, the usual lower-case handle names and
// prefixes (hwndOwner, lpszName, pidl), and a handle word after a short
// prefix (lngHWnd, nHandle).
bool isHandleName(const QString& name) {
    // Case matters in this pattern: hWnd and pData match, while height and password do not, as a
    // capital or a digit has to follow the prefix.
    static const QRegularExpression prefixed(QStringLiteral("^(?:h|lp|p)[A-Z0-9]"));
    // Only the beginning is compared, so whatever follows the prefix is accepted: hwndOwner and
    // lpszName both match.
    static const QRegularExpression lowerPrefixed(
        QStringLiteral("^(?:hwnd|hdc|lpsz|lpfn|pv|pidl|hmod|lprc)"));
    // At most four lower-case letters may stand before the handle word. lngHWnd and nHandle match;
    // processHandle does not, having seven letters before its H.
    static const QRegularExpression handleWord(
        QStringLiteral("^[a-z]{1,4}(?:H(?:wnd|WND|Wnd|dc|DC|Dc|inst|Inst|mod|Mod|icon|Icon|key|Key|"
                       "menu|Menu|font|Font|brush|Brush|bitmap|Bitmap)|Handle|Ptr|Pointer)"));
    // These are compared as whole names and without case, which catches spellings such as HWND or
    // wparam that the case-sensitive patterns pass over.
    static const QStringList plainNames{
        QStringLiteral("lparam"),  QStringLiteral("wparam"),   QStringLiteral("hwnd"),
        QStringLiteral("hdc"),     QStringLiteral("hinst"),    QStringLiteral("hinstance"),
        QStringLiteral("hmodule"), QStringLiteral("hmenu"),    QStringLiteral("hicon"),
        QStringLiteral("hkey"),    QStringLiteral("hfont"),    QStringLiteral("hbrush"),
        QStringLiteral("hbitmap"), QStringLiteral("hprocess"), QStringLiteral("hthread"),
        QStringLiteral("hfile")};
    return prefixed.match(name).hasMatch() || lowerPrefixed.match(name).hasMatch() ||
           handleWord.match(name).hasMatch() || plainNames.contains(name, Qt::CaseInsensitive);
}

// phkResult, ppv: by reference, the address of a handle or a pointer.
bool isHandleAddressName(const QString& name) {
    // byNames asks this only about arguments passed by reference, where the variable itself
    // receives the handle. A name like hWnd passed by reference is not matched here and keeps its
    // type.
    static const QRegularExpression prefixed(QStringLiteral("^(?:ph|pp)"));
    return prefixed.match(name).hasMatch();
}

bool isLong(const QString& typeName) {
    return typeName.compare(QLatin1String("Long"), Qt::CaseInsensitive) == 0;
}

bool sameWord(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The types that only hold a number, which the reference may replace.
bool isNumeric(const QString& typeName) {
    // String, Any, Variant and the names of Types are absent on purpose of the callers' tests: a
    // declared type outside this list is kept as the author wrote it. An empty name is not numeric
    // either, so callers that want to fill in a missing type test for that separately.
    static const QStringList numeric{
        QStringLiteral("Long"),     QStringLiteral("Integer"),  QStringLiteral("Byte"),
        QStringLiteral("LongLong"), QStringLiteral("LongPtr"),  QStringLiteral("Single"),
        QStringLiteral("Double"),   QStringLiteral("Currency"), QStringLiteral("Boolean")};
    return numeric.contains(typeName, Qt::CaseInsensitive);
}

// The type a type-declaration character stands for.
QString suffixType(const QString& suffix) {
    // An unknown or empty suffix gives an empty string, which TypedName::written() passes on as
    // "no type written".
    static const QHash<QString, QString> types{{QStringLiteral("&"), QStringLiteral("Long")},
                                               {QStringLiteral("%"), QStringLiteral("Integer")},
                                               {QStringLiteral("!"), QStringLiteral("Single")},
                                               {QStringLiteral("#"), QStringLiteral("Double")},
                                               {QStringLiteral("@"), QStringLiteral("Currency")},
                                               {QStringLiteral("$"), QStringLiteral("String")},
                                               {QStringLiteral("^"), QStringLiteral("LongLong")}};
    return types.value(suffix);
}

// The text with string literals and comments blanked out, so that only
// code is searched; positions stay where they were.
QString codeOnly(const QString& text) {
    // Works character for character on a copy, so a match found in the result can be used as an
    // edit position in the original text. For A = "x'y" the apostrophe lies inside the string and
    // starts no comment; a doubled quote closes the string and opens it again at once, which
    // leaves the state right.
    QString code = text;
    bool inString = false;
    bool inComment = false;
    for (QChar& c : code) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Neither a string nor an apostrophe comment runs past its line. The line break itself
            // is kept, so patterns that look at whitespace still see it.
            inString = inComment = false;
            continue;
        }
        if (!inComment && c == QLatin1Char('"'))
            inString = !inString;
        else if (!inString && c == QLatin1Char('\''))
            inComment = true;
        else if (!inString && !inComment)
            continue;
        // Reached for the quotes themselves, for everything between them and for a comment from
        // its apostrophe on; plain code has left through the continue above.
        c = QLatin1Char(' ');
    }
    return code;
}

using Edit = TextEdit;

// The caller must have checked that the word at this position is Long: exactly four characters are
// replaced, whatever they are.
Edit toLongPtr(qsizetype at) {
    return {at, 4, kLongPtr};
}

// Visits the characters from begin to end outside string literals, with the
// depth of parentheses once each is read; stops at the first that visit
// takes, and gives its position, else -1.
template <typename Visit>
qsizetype scanOutsideStrings(const QString& text, qsizetype begin, qsizetype end, Visit visit) {
    // Depth is relative to begin, not to the whole text. Starting on an opening parenthesis, the
    // visitor sees depth 1 there and depth 0 on the parenthesis that closes it; starting just
    // after it, the commas of that level are at depth 0. Both callers depend on one of these.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // The depth is updated before the visit, so a closing parenthesis is reported with the
        // depth outside it.
        if (visit(i, depth))
            return i;
    }
    return -1;
}

// The position of the parenthesis closing the one at open, or -1.
qsizetype closingParenthesis(const QString& text, qsizetype open) {
    // For "(a(), b)" the inner pair goes to depth 2 and back to 1, so the scan runs on to the last
    // parenthesis, the first to reach 0. Parentheses inside a string literal, such as a default
    // value, do not count.
    return scanOutsideStrings(text, open, text.size(), [&](qsizetype i, int depth) {
        return text[i] == QLatin1Char(')') && depth == 0;
    });
}

struct Span {
    qsizetype start;
    qsizetype length;
};

// The arguments between the parentheses, split at the commas of their own level.
std::vector<Span> argumentSpans(const QString& text, qsizetype begin, qsizetype end) {
    // The result has at least one span, even for empty text, so a caller has to recognise an empty
    // argument list before it comes here.
    std::vector<Span> spans;
    qsizetype start = begin;
    scanOutsideStrings(text, begin, end, [&](qsizetype i, int depth) {
        if (text[i] == QLatin1Char(',') && depth == 0) {
            spans.push_back({start, i - start});
            // The next span begins right after the comma and keeps its leading blanks; the
            // argument pattern skips them, and the offsets stay true to the statement.
            start = i + 1;
        }
        // Returning false keeps the scan going to the end, since it is run for the spans it
        // collects and not for a position.
        return false;
    });
    // No comma follows the last argument, so it is added once the scan is over.
    spans.push_back({start, end - start});
    return spans;
}

// "hWnd&" declares a Long as "hWnd As Long" does.
const QLatin1String kLongSuffix("&");

// Where a declared type stands: the word after As, else the type
// character, else nothing; positions in the statement.
struct TypedName {
    QString name;
    qsizetype nameEnd = 0; // after the name, its type character and any "()"
    QString suffix;
    // After parsing, this holds a position even when no type character is written, because the
    // pattern then captures an empty piece after the name. Test whether suffix is empty, not
    // whether suffixAt is negative.
    qsizetype suffixAt = -1;
    QString type;
    // Stays -1 without an As clause. setType and byNames rely on that to tell "hWnd As Long" from
    // "hWnd&" and from a bare name.
    qsizetype typeAt = -1;

    QString written() const { return typeAt >= 0 ? type : suffixType(suffix); }
};

// An argument with neither keyword has byVal false, as VBA passes it by reference.
struct ArgumentParts : TypedName {
    bool byVal = false;
    bool array = false;
};

struct DeclarationParts : TypedName {
    bool isFunction = false;
    // Where " PtrSafe" is inserted when it is wanted and missing.
    qsizetype declareEnd = 0;
    Span ptrSafe{0, 0}; // length 0 when not written
    QString dll;
    // Just behind the closing quote of the Lib clause, the place where a new Alias clause goes.
    qsizetype libEnd = 0;
    QString alias;
    Span aliasClause{0, 0}; // length 0 when there is none
    // Points at the text between the quotes, so an entry point can be exchanged without touching
    // the clause around it; -1 means there is no clause.
    qsizetype aliasAt = -1;
    qsizetype open = 0;
    qsizetype close = 0;
    bool arrayReturn = false;
    std::vector<ArgumentParts> arguments;

    bool isPtrSafe() const { return ptrSafe.length > 0; }
    // What the DLL is asked for: the Alias text when there is one, else the declared name. The
    // name that calling code uses may therefore differ from it.
    QString entryPoint() const { return aliasAt >= 0 ? alias : name; }
};

// The parts of a one-line declaration, or nothing when the rules cannot
// read it: then it is handed on as it stands.
std::optional<DeclarationParts> declarationParts(const QString& statement) {
    // A declaration spread over several lines is not ours to rejoin.
    if (statement.contains(QLatin1Char('\r')) || statement.contains(QLatin1Char('\n')))
        return std::nullopt;

    // The ptrSafe and aliasClause groups take in the blanks before them, so removing either span
    // leaves no double space. A declaration without an opening parenthesis does not match.
    static const QRegularExpression head(
        QStringLiteral("^\\s*(?:(?:Public|Private)\\s+)?(?<declare>Declare)(?<ptrSafe>\\s+PtrSafe)?"
                       "\\s+(?<kind>Function|Sub)\\s+(?<name>[A-Za-z]\\w*)(?<suffix>[%&!#@$^]?)"
                       "\\s+(?<lib>Lib\\s+\"(?<dll>[^\"]*)\")(?<aliasClause>\\s+Alias\\s+\"(?<"
                       "alias>[^\"]*)\")?"
                       "\\s*\\("),
        kNoCase);
    const QRegularExpressionMatch declaration = head.match(statement);
    if (!declaration.hasMatch())
        return std::nullopt;
    DeclarationParts parts;
    parts.isFunction = sameWord(declaration.captured(u"kind"), QStringLiteral("Function"));
    parts.declareEnd = declaration.capturedEnd(u"declare");
    if (declaration.hasCaptured(u"ptrSafe"))
        parts.ptrSafe = {declaration.capturedStart(u"ptrSafe"),
                         declaration.capturedLength(u"ptrSafe")};
    parts.name = declaration.captured(u"name");
    parts.suffix = declaration.captured(u"suffix");
    parts.suffixAt = declaration.capturedStart(u"suffix");
    parts.dll = declaration.captured(u"dll");
    parts.libEnd = declaration.capturedEnd(u"lib");
    if (declaration.hasCaptured(u"aliasClause")) {
        parts.alias = declaration.captured(u"alias");
        parts.aliasAt = declaration.capturedStart(u"alias");
        parts.aliasClause = {declaration.capturedStart(u"aliasClause"),
                             declaration.capturedLength(u"aliasClause")};
    }

    // The last thing the pattern matches is the opening parenthesis, so it stands one before the
    // end of the match.
    parts.open = declaration.capturedEnd() - 1;
    parts.close = closingParenthesis(statement, parts.open);
    if (parts.close < 0)
        return std::nullopt;

    // Covers everything after the argument list: an As clause, perhaps with "()", and an
    // apostrophe comment. Anything else there makes the whole declaration unreadable to these
    // rules.
    static const QRegularExpression tail(
        QStringLiteral("^\\s*(?:As\\s+(?<type>[A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?)"
                       "(?<array>\\s*\\(\\s*\\))?)?\\s*(?:'.*)?$"),
        kNoCase);
    const QRegularExpressionMatch returnClause = tail.match(statement.mid(parts.close + 1));
    const bool returnTyped = returnClause.hasCaptured(u"type");
    // Refuses a return type on a Sub, a type character on a Sub, and a function typed twice, as in
    // "GetDC& ... As Long". With these gone, later code may assume that a declaration has at most
    // one written return type.
    if (!returnClause.hasMatch() ||
        (returnTyped && (!parts.isFunction || !parts.suffix.isEmpty())) ||
        (!parts.isFunction && !parts.suffix.isEmpty()))
        return std::nullopt;
    if (returnTyped) {
        parts.type = returnClause.captured(u"type");
        // The tail was matched on a substring that begins after the closing parenthesis, so its
        // offsets need that start added back to become positions in the statement.
        parts.typeAt = parts.close + 1 + returnClause.capturedStart(u"type");
    }
    parts.arrayReturn = returnClause.hasCaptured(u"array");
    parts.nameEnd = parts.suffixAt + parts.suffix.size();

    static const QRegularExpression argument(
        QStringLiteral(
            "^\\s*(?:Optional\\s+)?(?:(?<passing>ByVal|ByRef)\\s+)?(?:ParamArray\\s+)?"
            "(?<name>[A-Za-z]\\w*)(?<suffix>[%&!#@$^]?)(?<array>\\s*\\(\\s*\\))?"
            "(?:\\s+As\\s+(?<type>[A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?)(?:\\s*\\*\\s*\\w+)?)?"
            "(?:\\s*=\\s*\\S.*)?\\s*$"),
        kNoCase);
    const QString inner = statement.mid(parts.open + 1, parts.close - parts.open - 1);
    // "()" is a declaration without arguments. It has to be settled here, because splitting it
    // would give one blank span, which the argument pattern refuses.
    if (inner.trimmed().isEmpty())
        return parts;
    for (const Span& span : argumentSpans(statement, parts.open + 1, parts.close)) {
        const QRegularExpressionMatch arg = argument.match(statement.mid(span.start, span.length));
        // A single argument that cannot be read, or one typed twice as in "x& As Long", rejects
        // the whole declaration. Skipping it would leave a wrong argument count for the comparison
        // with the reference.
        if (!arg.hasMatch() || (!arg.captured(u"suffix").isEmpty() && arg.hasCaptured(u"type")))
            return std::nullopt;
        ArgumentParts a;
        a.byVal = sameWord(arg.captured(u"passing"), QStringLiteral("ByVal"));
        a.name = arg.captured(u"name");
        a.suffix = arg.captured(u"suffix");
        a.suffixAt = span.start + arg.capturedStart(u"suffix");
        a.array = arg.hasCaptured(u"array");
        // The end of the suffix group is a valid position even when the suffix is empty. With "()"
        // written, the end lies after it, so that an inserted As clause follows the parentheses.
        a.nameEnd = span.start + (a.array ? arg.capturedEnd(u"array") : arg.capturedEnd(u"suffix"));
        if (arg.hasCaptured(u"type")) {
            a.type = arg.captured(u"type");
            a.typeAt = span.start + arg.capturedStart(u"type");
        }
        parts.arguments.push_back(std::move(a));
    }
    return parts;
}

// Gives a declared name the type, in the way it is written: the word after
// As, a type character, or a new As clause at at.
void setType(const TypedName& typed, const QString& type, qsizetype at, std::vector<Edit>& edits) {
    // An existing As clause takes the new word in place, and an equal type in another case gives
    // no edit, so the author's spelling stays.
    if (typed.typeAt >= 0) {
        if (!sameWord(typed.type, type))
            edits.push_back({typed.typeAt, typed.type.size(), type});
    } else if (!typed.suffix.isEmpty()) {
        // "hWnd&" given LongPtr becomes "hWnd As LongPtr": the character goes and a clause is
        // added. For a function the two places lie apart, the character after the name and the
        // clause behind the argument list, which is why the caller passes the second one.
        if (!sameWord(suffixType(typed.suffix), type)) {
            edits.push_back({typed.suffixAt, typed.suffix.size(), QString()});
            edits.push_back({at, 0, QStringLiteral(" As ") + type});
        }
    } else {
        // Nothing is written yet, so there is no type to compare with or remove.
        edits.push_back({at, 0, QStringLiteral(" As ") + type});
    }
}

// The type an argument takes from the reference, or empty to keep the
// author's: String, Any, a Type and arrays fit what the C type passes.
QString referenceType(const ArgumentParts& argument, const RefArgument& reference, bool vba6) {
    // An argument without a type is not left alone: written is empty then, and the reference may
    // supply the type.
    const QString written = argument.written();
    if (argument.array || (!written.isEmpty() && !isNumeric(written)))
        return {};
    if (argument.byVal) {
        // Both sides pass a number by value, so the reference's type is taken as it is. The other
        // by-value case is, for example, "ByVal lpRect As Long" where the reference passes a
        // structure by reference: the number is an address and must be pointer-sized.
        if (!reference.byRef && isNumeric(reference.vba))
            return reference.vba;
        // An address passed as a number.
        return vba6 ? QStringLiteral("Long") : QString(kLongPtr);
    }
    if (reference.byRef && isNumeric(reference.vba))
        return reference.vba;
    // By reference where C takes a pointer by value: the author's variable
    // is what it points to.
    return {};
}

// Entry 0 of the reference's list describes the return value, so the arguments begin at 1. A list
// holding just that entry gives an empty string.
QString renderedArguments(const std::vector<RefArgument>& arguments) {
    QStringList rendered;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const RefArgument& argument = arguments[i];
        rendered << (argument.byRef ? QStringLiteral("ByRef ") : QStringLiteral("ByVal ")) +
                        argument.name + QStringLiteral(" As ") + argument.vba;
    }
    return rendered.join(QStringLiteral(", "));
}

enum class Form {
    Vba7,     // 64-bit Office
    Vba7On32, // 32-bit Office 2010 and later
    Vba6,     // Office before 2010
};

// Both 32-bit forms share one set of entry points and layouts; what separates them, PtrSafe and
// LongPtr, is handled elsewhere.
Target targetOf(Form form) {
    return form == Form::Vba7 ? Target::Win64 : Target::Win32;
}

Target otherTarget(Target target) {
    return target == Target::Win64 ? Target::Win32 : Target::Win64;
}

// Gives no edit when the declaration is already as wanted, so converting a converted statement
// does not add a second PtrSafe.
void setPtrSafe(const DeclarationParts& parts, bool wanted, std::vector<Edit>& edits) {
    if (wanted && !parts.isPtrSafe())
        edits.push_back({parts.declareEnd, 0, QStringLiteral(" PtrSafe")});
    else if (!wanted && parts.isPtrSafe())
        edits.push_back({parts.ptrSafe.start, parts.ptrSafe.length, QString()});
}

// Changes the Alias clause and never the declared name, so code that calls the function goes on
// compiling.
void setEntryPoint(const DeclarationParts& parts, const QString& entry, std::vector<Edit>& edits) {
    if (sameWord(parts.entryPoint(), entry))
        return;
    // The declared name already is the entry point, so an Alias naming something else is taken out
    // instead of rewritten.
    if (entry == parts.name) {
        if (parts.aliasAt >= 0)
            edits.push_back({parts.aliasClause.start, parts.aliasClause.length, QString()});
    } else if (parts.aliasAt >= 0) {
        // For SetWindowLong with Alias "SetWindowLongA", the entry SetWindowLongPtrA replaces only
        // the text inside the quotes.
        edits.push_back({parts.aliasAt, parts.alias.size(), entry});
    } else {
        edits.push_back({parts.libEnd, 0, QStringLiteral(" Alias \"") + entry + QLatin1Char('"')});
    }
}

// How far a conversion can be relied on. noteChecks counts ByReference as checked and lists a
// declaration with either of the other two values for checking by hand.
enum class Checked { Not, ByReference, ByNames };

struct Converted {
    // Empty text is a signal, not a result: byReference leaves it so when the target Windows has
    // no such entry point, and inForm puts a note in its place.
    QString text;
    Checked checked = Checked::Not;
    // 32- and 64-bit VBA7 need code of their own: other entry points, other
    // arguments or a LongLong, which 32-bit VBA7 does not know.
    bool splits = false;
    // Not stdcall on 32-bit Windows (cdecl): 32-bit VBA cannot call it.
    bool notStdcall = false;
};

// A function that 32-bit Windows does not export has an empty entry32 and is not counted here, so
// it gets the note about the missing export and not the one about cdecl.
bool isNotStdcall(const RefFunction& function) {
    return function.bytes32 < 0 && !function.entry32.isEmpty();
}

// Looks at the return value too, as it is the first entry of the list.
bool usesLongLong(const std::vector<RefArgument>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const RefArgument& argument) {
        return sameWord(argument.vba, QStringLiteral("LongLong"));
    });
}

// The declaration in the form, by the reference; nothing when the
// reference does not know it or its arguments do not match.
std::optional<Converted> byReference(const QString& statement, const DeclarationParts& parts,
                                     Form form, const References& reference) {
    const RefFunction* function =
        reference.function(parts.dll, parts.entryPoint(), parts.isPtrSafe());
    if (!function)
        return std::nullopt;
    const Target target = targetOf(form);
    const int count = int(parts.arguments.size());
    // The argument count decides whether the reference may be used. Suppose a function takes two
    // arguments on 32-bit Windows and one on 64-bit: a declaration with two, converted for 64
    // bits, has the other shape and is accepted; one with three fits neither, and the caller falls
    // back to the name rules.
    const bool sameShape = count == function->argumentCount(target);
    const bool otherShape =
        function->shapeDiffers && count == function->argumentCount(otherTarget(target));
    if (!sameShape && !otherShape)
        return std::nullopt;

    Converted converted;
    converted.checked = Checked::ByReference;
    converted.notStdcall = isNotStdcall(*function);
    // Computed before the early return below, so that codeText learns of the split even when this
    // form has no text.
    converted.splits = function->shapeDiffers || function->entry32 != function->entry64 ||
                       usesLongLong(function->win64) || converted.notStdcall;
    const QString& entry = function->entry(target);
    if (entry.isEmpty())
        return converted; // no text: this Windows does not export it

    const std::vector<RefArgument>& arguments = function->on(target);
    std::vector<Edit> edits;
    setPtrSafe(parts, form != Form::Vba6, edits);
    setEntryPoint(parts, entry, edits);
    // With the same shape, arguments are paired by position and the author's names, passing
    // keywords and defaults stay.
    if (sameShape) {
        for (int i = 0; i < count; ++i) {
            const ArgumentParts& argument = parts.arguments[size_t(i)];
            const QString type =
                referenceType(argument, arguments[size_t(i) + 1], form == Form::Vba6);
            if (!type.isEmpty())
                setType(argument, type, argument.nameEnd, edits);
        }
    } else {
        // With the other shape there is no pairing, so the list between the parentheses is
        // replaced whole and takes the reference's names and passing.
        edits.push_back(
            {parts.open + 1, parts.close - parts.open - 1, renderedArguments(arguments)});
    }
    const QString& returned = arguments.front().vba;
    const QString written = parts.written();
    // A function returning a String or a Type keeps it, and so does one returning an array. Only a
    // missing or numeric return type gives way to the reference.
    if (parts.isFunction && !returned.isEmpty() && !parts.arrayReturn &&
        (written.isEmpty() || isNumeric(written)))
        setType(parts, returned, parts.close + 1, edits);
    converted.text = applied(statement, std::move(edits));
    return converted;
}

// The 64-bit declaration told by argument names alone.
QString byNames(const QString& statement, const DeclarationParts& parts) {
    std::vector<Edit> edits;
    setPtrSafe(parts, true, edits);

    // GetWindowLong and SetWindowLong hold a Long; their Ptr forms hold a LongPtr.
    static const QRegularExpression windowLong(
        QStringLiteral("^[GS]etWindowLong(?<ptr>Ptr)?[AW]?$"), kNoCase);
    // Get and Set names are equally long, so one offset serves both: Ptr inserted at 13 turns
    // SetWindowLongA into SetWindowLongPtrA.
    const qsizetype baseLength = QLatin1String("GetWindowLong").size();
    QString entryPoint = parts.entryPoint();
    const QRegularExpressionMatch windowLongCall = windowLong.match(entryPoint);
    const bool isWindowLong = windowLongCall.hasMatch();
    // An entry point that already is the Ptr form is left as it is, but isWindowLong remains true,
    // so its dwNewLong argument is still widened below.
    if (isWindowLong && !windowLongCall.hasCaptured(u"ptr")) {
        entryPoint.insert(baseLength, QLatin1String("Ptr"));
        setEntryPoint(parts, entryPoint, edits);
    }

    for (const ArgumentParts& argument : parts.arguments) {
        if (argument.array)
            continue;
        // By value, the argument itself is the handle or address. By reference, its address is
        // passed in any case, and the variable needs widening only when it holds a handle, which
        // the ph and pp prefixes tell.
        const bool holdsAddress =
            argument.byVal
                ? isHandleName(argument.name) ||
                      (isWindowLong && sameWord(argument.name, QStringLiteral("dwNewLong")))
                : isHandleAddressName(argument.name);
        if (!holdsAddress)
            continue;
        // Only Long is widened, as a word or as the & character. An argument with no type, or with
        // another one, is left as written.
        if (isLong(argument.type))
            edits.push_back(toLongPtr(argument.typeAt));
        else if (argument.typeAt < 0 && argument.suffix == kLongSuffix)
            setType(argument, kLongPtr, argument.nameEnd, edits);
    }

    // Both names are tried, since the declared name may be the author's own while the Alias has
    // the real one. entryPoint may have become a Ptr form above, and that is how GetWindowLong,
    // missing from the table itself, gets its LongPtr result; the insertion must therefore come
    // first.
    if (parts.isFunction && !parts.arrayReturn &&
        (returnsHandle(parts.name) || returnsHandle(entryPoint)) && isLong(parts.written()))
        setType(parts, kLongPtr, parts.close + 1, edits);
    return applied(statement, std::move(edits));
}

// Code for 32-bit VBA: LongLong made Currency, and the ^ of a name declared
// LongLong the @ of a Currency (in a constant's value a ^ may be a power).
// Each word keeps its length.
QString asCurrency(const QString& statement) {
    // Currency takes the same eight bytes as a LongLong but is scaled by 10,000, so calling code
    // that receives a raw 10000 reads it as 1. Both words have eight letters.
    static const QRegularExpression longLongWord(QStringLiteral("\\bLongLong\\b"), kNoCase);
    // The look-behind keeps the digits of a hexadecimal literal from passing for a name: in &HFF^
    // the H follows an ampersand and the F's follow a letter, so nothing matches.
    static const QRegularExpression declaredLongLong(QStringLiteral("(?<![&\\w])[A-Za-z]\\w*\\^"));
    static const QRegularExpression constantLongLong(
        QStringLiteral("^\\s*(?:(?:Public|Private|Global)\\s+)?Const\\s+[A-Za-z]\\w*\\^"), kNoCase);
    // The search runs on the blanked copy and the edits go to the original; this works because
    // codeOnly moves nothing.
    const QString code = codeOnly(statement);
    std::vector<Edit> edits;
    for (auto it = longLongWord.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch word = it.next();
        edits.push_back({word.capturedStart(), word.capturedLength(), QStringLiteral("Currency")});
    }
    const StatementKind kind = statementKind(statement);
    // In a declaration any name may carry a ^, in a constant only the name after Const. For other
    // kinds the character is not touched.
    const QRegularExpression* typeCharacter = kind == StatementKind::Declaration ? &declaredLongLong
                                              : kind == StatementKind::Constant  ? &constantLongLong
                                                                                 : nullptr;
    if (typeCharacter)
        for (auto it = typeCharacter->globalMatch(code); it.hasNext();)
            edits.push_back({it.next().capturedEnd() - 1, 1, QStringLiteral("@")});
    return applied(statement, std::move(edits));
}

// Code for 32-bit VBA 6: no PtrSafe, no LongPtr, no LongLong.
QString withoutVba7Words(const QString& statement) {
    // PtrSafe is matched together with the blanks after it, so its removal leaves a single space
    // between Declare and the next word.
    static const QRegularExpression vba7Word(QStringLiteral("\\bPtrSafe\\s+|\\bLongPtr\\b"),
                                             kNoCase);
    // The LongLong words go first, and the blanked copy is then made from that result, so that the
    // positions found below belong to the text they are applied to.
    const QString text = asCurrency(statement);
    const QString code = codeOnly(text);
    std::vector<Edit> edits;
    for (auto it = vba7Word.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch word = it.next();
        // The pattern has two alternatives, and the first letter tells them apart: PtrSafe is
        // deleted, LongPtr becomes Long.
        const bool ptrSafe = word.captured().startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
        edits.push_back({word.capturedStart(), word.capturedLength(),
                         ptrSafe ? QString() : QStringLiteral("Long")});
    }
    return applied(text, std::move(edits));
}

// The order is the order of trust: the reference, then the author's own VBA7 code, then the names.
// Text marked ByNames may therefore be unchanged.
Converted convertedDeclaration(const QString& statement, Form form, const References& reference) {
    const std::optional<DeclarationParts> parts = declarationParts(statement);
    if (!parts)
        return {statement, Checked::Not, false};
    if (std::optional<Converted> converted = byReference(statement, *parts, form, reference))
        return *converted;
    // Returned as it stands, since the Long of old code already suits VBA 6; converted() takes out
    // any VBA7 words afterwards.
    if (form == Form::Vba6)
        return {statement, Checked::ByNames, false};
    // Code already written for VBA7 is the author's.
    return {parts->isPtrSafe() ? statement : byNames(statement, *parts), Checked::ByNames, false};
}

std::vector<Span> lineSpans(const QString& text) {
    // The CR LF pair is the first alternative, so it counts as one break and not as two with an
    // empty line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    std::vector<Span> spans;
    qsizetype start = 0;
    for (auto it = lineBreak.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch lineEnd = it.next();
        spans.push_back({start, lineEnd.capturedStart() - start});
        start = lineEnd.capturedEnd();
    }
    // Whatever follows the last break is a line too, even if empty, so the result is never empty
    // and front() and back() may be used on it.
    spans.push_back({start, text.size() - start});
    return spans;
}

struct MemberLine {
    Span line;
    qsizetype notesStart = 0; // the comment lines before it begin here
    QString name;
    bool array = false;
    QString type;
    qsizetype typeAt = 0;
};

// The lines include the opening Type line and the closing End Type; the members are those in
// between that declare a field.
struct TypeParts {
    QString name;
    std::vector<Span> lines;
    std::vector<MemberLine> members;
};

std::optional<TypeParts> typeParts(const QString& statement) {
    static const QRegularExpression head(
        QStringLiteral(
            "^\\s*(?:(?:Public|Private)\\s+)?Type\\s+(?<name>[A-Za-z]\\w*)\\s*(?:'.*)?$"),
        kNoCase);
    static const QRegularExpression end(QStringLiteral("^\\s*End\\s+Type\\s*$"), kNoCase);
    static const QRegularExpression blankOrComment(QStringLiteral("^\\s*(?:(?:'|Rem\\b).*)?$"),
                                                   kNoCase);
    // Accepts bounds after the name and a fixed length after the type, as in "buffer(0 To 9) As
    // Byte" and "name As String * 32". Only the type word is recorded for editing, so bounds and
    // length survive a change of type.
    static const QRegularExpression member(
        QStringLiteral("^\\s*([A-Za-z]\\w*)(\\s*\\([^()\"']*\\))?\\s+As\\s+"
                       "([A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)?)(?:\\s*\\*\\s*\\w+)?\\s*(?:'.*)?$"),
        kNoCase);

    TypeParts parts;
    parts.lines = lineSpans(statement);
    const auto lineText = [&](const Span& line) {
        return statement.mid(line.start, line.length);
    };
    const QRegularExpressionMatch named = head.match(lineText(parts.lines.front()));
    // A Type needs its first and its last line, and the last one must be End Type and nothing
    // more; otherwise no position in it is used.
    if (parts.lines.size() < 2 || !named.hasMatch() ||
        !end.match(lineText(parts.lines.back())).hasMatch())
        return std::nullopt;
    parts.name = named.captured(u"name");
    for (auto line = parts.lines.begin() + 1; line != parts.lines.end() - 1; ++line) {
        const QString text = lineText(*line);
        if (blankOrComment.match(text).hasMatch())
            continue;
        const QRegularExpressionMatch field = member.match(text);
        // One line that is neither a member, a comment nor blank gives up the Type, as a missed
        // member would shift the pairing with the reference.
        if (!field.hasMatch())
            return std::nullopt;
        // Comment and blank lines are given to the member after them: the first member's notes
        // begin right below the Type line, a later one's behind the member before it.
        const qsizetype notesStart =
            parts.members.empty()
                ? parts.lines[1].start
                : parts.members.back().line.start + parts.members.back().line.length + kCrLf.size();
        parts.members.push_back({*line, notesStart, field.captured(1), field.hasCaptured(2),
                                 field.captured(3), line->start + field.capturedStart(3)});
    }
    return parts;
}

// The Type by the reference, when it knows a Type of this name with as
// many members; Strings, arrays' bounds and other Types stay as written.
std::optional<Converted> typeByReference(const QString& statement, const TypeParts& parts,
                                         Form form, const References& reference) {
    const RefType* type = reference.type(parts.name);
    if (!type)
        return std::nullopt;
    const Target target = targetOf(form);
    const std::vector<RefMember>& members = type->on(target);
    // Reports a split as well, so that codeText writes both branches and the note stands only in
    // the branch of the Windows that lacks the Type.
    if (members.empty() && !type->on(otherTarget(target)).empty())
        // Declared for the other Windows only (RUNTIME_FUNCTION for 64 bits).
        return Converted{QStringLiteral("' %1: not declared for %2-bit Windows")
                             .arg(parts.name, target == Target::Win64 ? QStringLiteral("64")
                                                                      : QStringLiteral("32")),
                         Checked::ByReference, true};
    const size_t count = parts.members.size();
    // A Type laid out otherwise on the other Windows takes this one's layout whole.
    const bool relaid =
        type->layoutDiffers && (count == type->win32.size() || count == type->win64.size());
    if (!relaid && count != members.size())
        return std::nullopt;

    Converted converted;
    converted.checked = Checked::ByReference;
    converted.splits =
        type->layoutDiffers ||
        std::any_of(type->win64.begin(), type->win64.end(), [](const RefMember& member) {
            return sameWord(member.vba, QStringLiteral("LongLong"));
        });
    std::vector<Edit> edits;
    if (!relaid) {
        // Members are paired by position, not by name, so the author may have named them
        // differently.
        for (size_t i = 0; i < count; ++i) {
            const MemberLine& line = parts.members[i];
            // A member the reference splits in pieces (a packed struct's) is
            // no single value of the piece's type.
            if (isNumeric(line.type) && isNumeric(members[i].vba) &&
                !sameWord(line.type, members[i].vba) && (line.array || members[i].dims.isEmpty()))
                edits.push_back({line.typeAt, line.type.size(), members[i].vba});
        }
    } else {
        // The reference's members in its order; the comment lines before a
        // member of the author's travel with it.
        QString body;
        // Here pairing is by name without case, because positions differ between the layouts. The
        // body is built from the reference's members alone: one the author lacks is added without
        // notes, and one the reference lacks is left out.
        for (const RefMember& member : members) {
            const auto written = std::find_if(
                parts.members.begin(), parts.members.end(),
                [&](const MemberLine& line) { return sameWord(line.name, member.name); });
            if (written != parts.members.end())
                body +=
                    statement.mid(written->notesStart, written->line.start - written->notesStart);
            body += QStringLiteral("    ") + member.name + member.dims + QStringLiteral(" As ") +
                    member.vba + kCrLf;
        }
        // Comment lines after the last member stay.
        const qsizetype end =
            parts.members.empty()
                ? parts.lines[1].start
                : parts.members.back().line.start + parts.members.back().line.length + kCrLf.size();
        // A single edit covers all lines from below the Type line to the last member, which leaves
        // the opening line, closing comments and End Type in place.
        edits.push_back({parts.lines[1].start, end - parts.lines[1].start, body});
    }
    converted.text = applied(statement, std::move(edits));
    return converted;
}

// Only members declared Long are widened, and only by the rule for handle names; the rule for
// by-reference names has no use inside a Type.
QString typeByNames(const QString& statement, const TypeParts& parts) {
    std::vector<Edit> edits;
    for (const MemberLine& member : parts.members)
        if (isLong(member.type) && isHandleName(member.name))
            edits.push_back(toLongPtr(member.typeAt));
    return applied(statement, std::move(edits));
}

Converted convertedType(const QString& statement, Form form, const References& reference) {
    const std::optional<TypeParts> parts = typeParts(statement);
    if (parts) {
        if (std::optional<Converted> converted =
                typeByReference(statement, *parts, form, reference))
            return *converted;
    }
    // VBA 6 has no LongPtr to give a handle member, so the name rules are not applied for it.
    if (form == Form::Vba6)
        return {statement, Checked::Not, false};
    // A Type that could not be parsed is returned unchanged.
    return {parts ? typeByNames(statement, *parts) : statement, Checked::Not, false};
}

// A decimal literal of a pointer-sized constant beyond a Long: 32-bit VBA
// refuses it (overflow), 64-bit VBA takes it as a LongLong.
bool beyondLong(const QString& code) {
    static const QRegularExpression longPtr(QStringLiteral("\\bAs\\s+LongPtr\\b"), kNoCase);
    // The look-around leaves out digits that belong to a name, to a &H literal or to a number with
    // a decimal point, so what remains are whole decimal integers.
    static const QRegularExpression decimal(QStringLiteral("(-\\s*)?(?<![\\w.&])(\\d+)(?![\\w.])"));
    if (!longPtr.match(code).hasMatch())
        return false;
    const qsizetype equals = code.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    // Starts behind the equals sign, so digits in the constant's name are not weighed.
    for (auto it = decimal.globalMatch(code, equals + 1); it.hasNext();) {
        const QRegularExpressionMatch number = it.next();
        const QString digits = number.captured(2);
        // A Long reaches one further below zero than above: -2147483648 passes, 2147483648 does
        // not.
        const qulonglong limit = number.hasCaptured(1) ? 2147483648ULL : 2147483647ULL;
        bool fits = false;
        // Ten digits hold the largest Long and stay far below the limit of a 64-bit integer, so
        // longer literals need no conversion to be judged. 4294967295 has ten digits as well, but
        // fails the comparison.
        if (digits.size() <= 10 && digits.toULongLong(&fits) <= limit && fits)
            continue;
        return true;
    }
    return false;
}

// A LongLong, or a value written with the ^ of a LongLong, is 64-bit VBA's
// alone; a LongPtr is a Long to 32-bit VBA, unless its value needs 64 bits.
Converted convertedConstant(const QString& statement, Form form) {
    static const QRegularExpression longLong(
        QStringLiteral("\\bLongLong\\b|(?:&H[0-9A-F]+|\\b\\d+)\\^|\\bConst\\s+[A-Za-z]\\w*\\^"),
        kNoCase);
    static const QRegularExpression literal(QStringLiteral("(?:&H[0-9A-F]+|\\b\\d+)\\^"), kNoCase);
    const QString code = codeOnly(statement);
    // Two degrees are told apart. "Const X^ = 5" is typed LongLong but has a value 32-bit VBA can
    // write, so it splits and becomes "Const X@ = 5" there; a literal such as 5^ or one beyond a
    // Long has no 32-bit spelling and sets only64.
    const bool only64 = literal.match(code).hasMatch() || beyondLong(code);
    Converted converted{statement, Checked::Not, only64 || longLong.match(code).hasMatch()};
    if (form == Form::Vba7)
        return converted;
    if (only64) {
        static const QRegularExpression named(QStringLiteral("\\bConst\\s+([A-Za-z]\\w*)"),
                                              kNoCase);
        // The constant is replaced by a VBA comment, so 32-bit code that uses the name finds no
        // constant instead of a wrong value.
        converted.text = QStringLiteral("' %1: a value only 64-bit VBA holds")
                             .arg(named.match(statement).captured(1));
    } else if (form == Form::Vba7On32 && converted.splits) {
        converted.text = asCurrency(statement);
    }
    return converted;
}

// Enums and statements of no known kind pass unchanged and never ask for a split.
Converted convertedByKind(const QString& statement, Form form, const References& reference) {
    switch (statementKind(statement)) {
    case StatementKind::Declaration:
        return convertedDeclaration(statement, form, reference);
    case StatementKind::Type:
        return convertedType(statement, form, reference);
    case StatementKind::Constant:
        return convertedConstant(statement, form);
    default:
        return {statement, Checked::Not, false};
    }
}

Converted converted(const QString& statement, Form form, const References& reference) {
    // Other code should come in through here and not through convertedByKind, which can still
    // return PtrSafe or LongPtr for VBA 6.
    Converted result = convertedByKind(statement, form, reference);
    // VBA 6 knows none of VBA7's words, whatever the reference or the author wrote.
    if (form == Form::Vba6)
        result.text = withoutVba7Words(result.text);
    return result;
}

// The spelling met first is the one kept.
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
    return {};
}

// Judged by the leading words alone, so a statement that starts with a comment line is Other. The
// order of the tests has no effect, as the patterns ask for different keywords at the same place.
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
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The list is sorted without regard to case; returnsHandle searches it from end
    // to end and does not depend on the order.
    static const QStringList table = [] {
        QStringList names;
        for (const char* name : kFunctionsReturningHandles)
            names.append(QString::fromLatin1(name));
        names.sort(Qt::CaseInsensitive);
        return names;
    }();
    return table;
}

// No headers are passed in, and the caller gets only the text, without the marks for a split or a
// check.
QString vba7Statement(const QString& statement) {
    return converted(statement, Form::Vba7, References()).text;
}

namespace {
// The #Else half of a 64-bit-only item.
QString notOn32Bits(const QString& statement) {
    static const QRegularExpression declared(
        QStringLiteral("Declare\\s+(?:PtrSafe\\s+)?(?:Function|Sub)\\s+([A-Za-z]\\w*)"), kNoCase);
    return QStringLiteral("' %1: not exported by 32-bit Windows")
        .arg(declared.match(statement).captured(1));
}

QString declaredName(const QString& statement) {
    static const QRegularExpression declared(
        QStringLiteral("Declare\\s+(?:PtrSafe\\s+)?(?:Function|Sub)\\s+([A-Za-z]\\w*)"), kNoCase);
    return declared.match(statement).captured(1);
}

// Ends in a line break because it stands on a line of its own above the declaration.
QString notStdcallNote(const QString& statement) {
    return QStringLiteral("' %1: not stdcall (cdecl), so 32-bit VBA cannot call it\r\n")
        .arg(declaredName(statement));
}

QString inForm(const QString& statement, Form form, const References& reference) {
    const Converted result = converted(statement, form, reference);
    // Called for the 32-bit forms alone, so empty text means that 32-bit Windows lacks the entry
    // point. Such a function has no entry32 and cannot carry the cdecl mark as well.
    if (result.text.isEmpty())
        return notOn32Bits(statement);
    return result.notStdcall ? notStdcallNote(statement) + result.text : result.text;
}

// As imported, with the note before a declaration 32-bit VBA cannot call.
QString asImported(const QString& statement, const References& reference) {
    // Without headers there is nothing to tell the calling convention from, and kinds other than
    // declarations have none.
    if (!reference.headers() || statementKind(statement) != StatementKind::Declaration)
        return statement;
    const std::optional<DeclarationParts> parts = declarationParts(statement);
    if (!parts)
        return statement;
    const RefFunction* function =
        reference.function(parts->dll, parts->entryPoint(), parts->isPtrSafe());
    return function && isNotStdcall(*function) ? notStdcallNote(statement) + statement : statement;
}

// Items of one kind and name are one item to VBA: a module's #If VBA7
// branches imported side by side give several.
struct NamedItem {
    QString for64; // the statement that suits 64-bit code best
    QString for32;
};

// The kind is part of the key, so a Type and a constant of one name remain two items; upper case
// makes getdc and GetDC one, as VBA ignores case. A statement in which no name is found gives an
// empty key.
QString itemKey(const QString& statement) {
    static const QRegularExpression named(
        QStringLiteral("^\\s*(?:(?:Public|Private|Global|Friend)\\s+)?"
                       "(?:Declare\\s+(?:PtrSafe\\s+)?(?:Function|Sub)|Const|Type|Enum)\\s+"
                       "([A-Za-z]\\w*)"),
        kNoCase);
    const QRegularExpressionMatch match = named.match(statement);
    if (!match.hasMatch())
        return {};
    return QString::number(int(statementKind(statement))) + QLatin1Char(' ') +
           match.captured(1).toUpper();
}

// Words in strings and comments do not count, so a remark that mentions LongPtr does not make old
// code look like VBA7 code.
bool writtenFor64(const QString& statement) {
    static const QRegularExpression vba7Word(QStringLiteral("\\b(?:PtrSafe|LongPtr|LongLong)\\b"),
                                             kNoCase);
    return vba7Word.match(codeOnly(statement)).hasMatch();
}

std::vector<NamedItem> oneOfEachName(const QStringList& statements) {
    std::vector<NamedItem> items;
    QHash<QString, size_t> byKey;
    for (const QString& statement : statements) {
        const QString key = itemKey(statement);
        // Statements without a key are never merged, as nothing shows that they are the same item.
        const auto found = key.isEmpty() ? byKey.constEnd() : byKey.constFind(key);
        if (found == byKey.constEnd()) {
            if (!key.isEmpty())
                byKey.insert(key, items.size());
            items.push_back({statement, statement});
            continue;
        }
        // For a plain GetDC and one with PtrSafe, in either order, for64 ends as the PtrSafe one
        // and for32 as the plain one. Among statements of the same sort the first wins, and the
        // item keeps the place where its name first appeared.
        NamedItem& item = items[*found];
        if (writtenFor64(statement) && !writtenFor64(item.for64))
            item.for64 = statement;
        if (!writtenFor64(statement) && writtenFor64(item.for32))
            item.for32 = statement;
    }
    return items;
}

void noteChecks(const QString& statement, const Converted& result, CodeReport& report) {
    if (statementKind(statement) != StatementKind::Declaration)
        return;
    // Anything else counts as guessed, including a declaration that could not be parsed and was
    // handed on unchanged.
    if (result.checked == Checked::ByReference) {
        ++report.checked;
        return;
    }
    static const QRegularExpression declared(
        QStringLiteral("Declare\\s+(?:PtrSafe\\s+)?(?:Function|Sub)\\s+([A-Za-z]\\w*)"), kNoCase);
    const QString name = declared.match(statement).captured(1);
    if (!report.guessed.contains(name))
        report.guessed << name;
}
} // namespace

QString olderStatement(const QString& statement) {
    return inForm(statement, Form::Vba6, References());
}

QString codeText(const QStringList& statements, CodeFor code, CodeReport* report,
                 const WinApiReference* headers) {
    const References reference(headers);
    QString text;
    // Imported text is not merged, and duplicates stay. The report is not written on this path, so
    // a caller should not read counts from it.
    if (code == CodeFor::AsImported) {
        for (const QString& statement : statements)
            text += asImported(statement, reference) + kCrLf;
        return text;
    }
    // Without this, empty input would produce an #If VBA7 block with nothing in it.
    if (statements.isEmpty())
        return {};
    CodeReport checks;
    QString older;
    for (const NamedItem& item : oneOfEachName(statements)) {
        // The 64-bit text is made first, because its splits mark decides whether a Win64 branch is
        // needed. Both VBA7 branches come from for64; only the VBA 6 half uses for32.
        const Converted vba7 = converted(item.for64, Form::Vba7, reference);
        noteChecks(item.for64, vba7, checks);
        if (code == CodeFor::Vba7AndOlder && vba7.splits)
            text +=
                QStringLiteral("#If Win64 Then\r\n") + vba7.text + QStringLiteral("\r\n#Else\r\n") +
                inForm(item.for64, Form::Vba7On32, reference) + QStringLiteral("\r\n#End If\r\n");
        else
            text += vba7.text + kCrLf;
        // The VBA 6 half is gathered in step with the other, so both list the items in the same
        // order.
        if (code == CodeFor::Vba7AndOlder)
            older += inForm(item.for32, Form::Vba6, reference) + kCrLf;
    }
    if (report)
        *report = checks;
    // Text for VBA7 alone has no conditional lines, not even for items that would split.
    if (code == CodeFor::Vba7)
        return text;
    return QStringLiteral("#If VBA7 Then\r\n") + text + QStringLiteral("#Else\r\n") + older +
           QStringLiteral("#End If\r\n");
}

QString codeReportText(const CodeReport& report) {
    QString text =
        (report.checked == 1 ? QStringLiteral("1 declaration checked")
                             : QStringLiteral("%1 declarations checked").arg(report.checked)) +
        QStringLiteral(" against the Windows API reference.");
    if (!report.guessed.isEmpty())
        text += QStringLiteral(" Typed by their argument names, to check by hand: %1.")
                    .arg(report.guessed.join(QStringLiteral(", ")));
    return text;
}

QStringList typeNamesUsed(const QString& statement) {
    const StatementKind kind = statementKind(statement);
    if (kind != StatementKind::Declaration && kind != StatementKind::Type)
        return {};
    // Compared without case, since VBA does not care how its own type names are written.
    static const QStringList vbaTypes{
        QStringLiteral("Long"),    QStringLiteral("Integer"),  QStringLiteral("String"),
        QStringLiteral("Byte"),    QStringLiteral("Boolean"),  QStringLiteral("Single"),
        QStringLiteral("Double"),  QStringLiteral("Currency"), QStringLiteral("Date"),
        QStringLiteral("Variant"), QStringLiteral("Object"),   QStringLiteral("Any"),
        QStringLiteral("LongPtr"), QStringLiteral("LongLong"), QStringLiteral("Decimal")};
    // A qualified name belongs to another library, never to this one.
    static const QRegularExpression asName(
        QStringLiteral("\\bAs\\s+(?:New\\s+)?([A-Za-z]\\w*(?:\\.[A-Za-z]\\w*)*)"), kNoCase);
    // For "hdc As LongPtr, r As RECT" the result is RECT. The pattern takes a dotted name whole,
    // so the test below can drop it instead of mistaking its first part for a Type.
    QStringList names;
    for (auto it = asName.globalMatch(codeOnly(statement)); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!name.contains(QLatin1Char('.')) && !vbaTypes.contains(name, Qt::CaseInsensitive))
            appendOnce(names, name);
    }
    return names;
}

QStringList constantNamesUsed(const QString& statement) {
    if (statementKind(statement) != StatementKind::Constant)
        return {};
    const QString code = codeOnly(statement);
    // Names are looked for behind the equals sign only, which keeps out the constant's own name
    // and its As type.
    const qsizetype equals = code.indexOf(QLatin1Char('='));
    if (equals < 0)
        return {};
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
        const QString name = it.next().captured(1);
        if (!name.isEmpty() && !operators.contains(name, Qt::CaseInsensitive))
            appendOnce(names, name);
    }
    return names;
}

QStringList statementsUsed(const QStringList& seeds, const StatementLookup& lookup) {
    QStringList found;
    // Seeds count as known from the start, so they are not returned even when one of them refers
    // to another.
    QSet<QString> known(seeds.begin(), seeds.end());
    QSet<QString> namesAsked;
    QStringList pending = seeds;
    // The list grows while it is walked, so the loop goes by index and takes a copy of the
    // statement: appending may move the elements. A Type found for a declaration is itself
    // searched for the Types and constants it uses.
    for (qsizetype i = 0; i < pending.size(); ++i) {
        const QString statement = pending[i];
        for (const QString& name : typeNamesUsed(statement) + constantNamesUsed(statement)) {
            const QString key = name.toUpper();
            if (namesAsked.contains(key))
                continue;
            // Remembered before the lookup and whether or not it succeeds, so a name is asked for
            // once. Together with known, this ends the walk for Types that refer to each other.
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

// Within each group the given order is kept; Enums and declarations share the last one.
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
