/*
 * Rewrites the text of a VBA module so that handles and pointers fit in 64 bits, and notes what it
 * changed or could not decide. The text becomes logical lines, and these become procedures, Types,
 * statements and slots, one slot for each place where a type is declared; they refer to one
 * another by index. Declarations are converted first, then LongPtr spreads through assignments,
 * calls and properties until a pass marks nothing new. Types are converted next, a last pass
 * raises the questions, and the changed lines are put back among the untouched ones.
 */
#include "convert/ModuleConversion.h"

#include "convert/TextEdits.h"
#include "convert/VbaTokens.h"
#include "convert/WinApiReference.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {
// The code rules end a converted statement with these two characters, which is why their results
// are cut by chopped(2) below.
const QLatin1String kCrLf("\r\n");
const QString kLongPtr = QStringLiteral("LongPtr");

// VBA takes names and keywords in any letter case, so words of the module are compared here and
// not with ==.
bool sameWord(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The hash counterpart of sameWord: names go into the tables and are looked up in this form. A
// lookup with the name as written would miss "hwnd" declared as "hWnd".
QString key(const QString& name) {
    return name.toUpper();
}

// A physical line and the end it had: "\r\n", "\n", "\r", "\r\r\n" or none.
struct Line {
    QString text;
    QString ending;
};

// Texts and endings put together again give the input exactly, which lets untouched lines go back
// as they were. "a\r\nb" gives "a" with CR LF and "b" with no ending. A text that ends in a line
// end gets no empty line after it, but an empty text still gives one line, so there is a first
// line to look at.
std::vector<Line> splitLines(const QString& text) {
    std::vector<Line> lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        qsizetype end = i + 1;
        if (c == QLatin1Char('\r')) {
            if (end < size && text[end] == QLatin1Char('\n'))
                ++end;
            else if (end + 1 < size && text[end] == QLatin1Char('\r') &&
                     text[end + 1] == QLatin1Char('\n'))
                end += 2; // CR CR LF, as some old files end their lines
        }
        lines.push_back({text.mid(start, i - start), text.mid(i, end - i)});
        start = end;
        // The loop adds one, so stepping back here makes it go on at the first character of the
        // next line; without it the LF of a CR LF would count as a line end of its own.
        i = end - 1;
    }
    if (start < size || lines.empty())
        lines.push_back({text.mid(start), QString()});
    return lines;
}

// The lines a statement spans, joined by "\n" where they continue.
struct Logical {
    // Index into the physical lines, from 0; the notes add 1 to it. Token positions count from the
    // start of the joined text, where each continued line adds a single "\n" whatever its real
    // ending was.
    int first = 0;
    int count = 1;
    QString text;
    std::vector<VbaToken> tokens;
    bool code = true; // not a header, Attribute or directive line
    // Set for lines inside an #If that names VBA7 or Win64. Such code has its 64-bit form already,
    // so it is read for its types but not changed.
    bool frozen = false;
};

using Edit = TextEdit;

// One place in the text where a type is declared. A slot is known by its index in slots_, which
// procedures, scopes and Types hold, so slots are appended and never removed or reordered. The
// declared type stays in the slot after it is marked, because the edit that replaces it needs its
// length.
struct Slot {
    enum class Kind { Variable, Parameter, Result, Member };
    Kind kind = Kind::Variable;
    QString name;
    QString type;  // as declared, a type character's type included; empty: Variant
    QString owner; // the procedure or Type
    bool array = false;
    bool byRef = true;
    int logical = 0;
    qsizetype typeAt = -1;   // the word after As
    qsizetype suffixAt = -1; // the type character
    qsizetype asAt = 0;      // where " As LongPtr" goes for a type character
    bool frozen = false;
    // Chosen to become LongPtr. It goes from false to true and not back, and the end of the passes
    // in run depends on that.
    bool marked = false;
    // The question about a Variant has been put. Without it each pass and each further use of the
    // variable would try to put it again.
    bool asked = false;
    QString why;

    bool isLongPtr() const { return marked || sameWord(type, QStringLiteral("LongPtr")); }
    // Still true for a marked slot, as the declared type is kept. Code that means a Long that
    // stays one must test marked as well.
    bool isLong() const { return sameWord(type, QStringLiteral("Long")); }
};

struct Parameter {
    QString name;
    bool byRef = true;
    QString type;
    // Index of the parameter's slot. It is -1 for the parameters of a Declare, which have no slot:
    // their type stands in the field above and is set by convertDeclarations instead of by marks.
    int slot = -1; // the module's own procedures'
};

struct Procedure {
    QString name;
    bool isFunction = false;
    bool isDeclare = false;
    std::vector<Parameter> parameters;
    QString returns;
    // Slot of the function's result, or -1 for a Sub, a Property Let or Set and a Declare. Callers
    // take -1 as the sign to go by the returns text.
    int result = -1;
    // Parameters and the variables declared in the body, by upper-case name, each with its slot.
    QHash<QString, int> locals;
    QString entry; // a declaration's entry point
};

struct ModuleType {
    QString name;
    QHash<QString, int> members;
    // The converted Type holds a LongPtr or LongLong. convertTypes sets it, so it has a meaning
    // only in the pass that follows.
    bool changesSize = false;
    // The reference knows a Type of this name. Its members are then frozen, and their types come
    // from the reference and not from how the module uses them.
    bool byReference = false;
};

struct Statement {
    // A statement does not hold its tokens: the range counts tokens of this logical line, and
    // procedure is -1 outside procedures. The With variable is kept by name and looked up when it
    // is needed; it is empty where the With names something longer than one word.
    int logical = 0;
    TokenRange range;
    int procedure = -1;
    QString with; // the variable of the With block it stands in, if one
};

// The matching ")" of the "(" at open, or end.
size_t closing(const std::vector<VbaToken>& t, size_t open, size_t end) {
    // An unclosed bracket gives end, not an error. Callers therefore compare the result with end,
    // or add 1 and must allow for a position one past it.
    int depth = 0;
    for (size_t i = open; i < end; ++i) {
        if (t[i].isPunct('('))
            ++depth;
        else if (t[i].isPunct(')') && --depth == 0)
            return i;
    }
    return end;
}

// The pieces between the commas of the range's own level.
std::vector<TokenRange> commaSeparated(const std::vector<VbaToken>& t, size_t begin, size_t end) {
    // "a, f(b, c), d" gives three pieces, since the inner comma stands one level deeper. An
    // argument left out, as in "a, , d", gives an empty range, which keeps the later arguments in
    // step with their parameters. Callers have to test the size before they read the first token.
    std::vector<TokenRange> items;
    int depth = 0;
    size_t start = begin;
    for (size_t i = begin; i < end; ++i) {
        if (t[i].isPunct('('))
            ++depth;
        else if (t[i].isPunct(')'))
            --depth;
        else if (depth == 0 && t[i].isPunct(',')) {
            items.push_back({start, i});
            start = i + 1;
        }
    }
    // An empty argument list gives no piece at all, and nothing is added after a trailing comma.
    if (end > start)
        items.push_back({start, end});
    return items;
}

// For a character that is no type character the result is empty, which the slots read as Variant.
QString suffixType(QChar suffix) {
    switch (suffix.unicode()) {
    case '&':
        return QStringLiteral("Long");
    case '%':
        return QStringLiteral("Integer");
    case '!':
        return QStringLiteral("Single");
    case '#':
        return QStringLiteral("Double");
    case '@':
        return QStringLiteral("Currency");
    case '$':
        return QStringLiteral("String");
    case '^':
        return QStringLiteral("LongLong");
    default:
        return {};
    }
}

// "name[&][(...)] [As [New] Type]" from begin: fills the slot's name and type.
void readTyped(const std::vector<VbaToken>& t, size_t begin, size_t end, Slot& slot) {
    // The slot's name stays empty when no word follows the modifiers, and callers that make slots
    // drop it then. byRef starts out true, VBA's default, so only a written ByVal changes it.
    size_t i = begin;
    while (i < end && (t[i].is("Optional") || t[i].is("ByVal") || t[i].is("ByRef") ||
                       t[i].is("ParamArray") || t[i].is("WithEvents"))) {
        if (t[i].is("ByVal"))
            slot.byRef = false;
        ++i;
    }
    if (i >= end || t[i].kind != VbaToken::Kind::Word)
        return;
    slot.name = t[i].text;
    if (!t[i].suffix.isNull()) {
        slot.type = suffixType(t[i].suffix);
        // The token's end counts the type character, so that is its last character. In "hWnd&" at
        // position 4 the token ends at 9 and the character to take out is at 8.
        slot.suffixAt = t[i].end() - 1;
    }
    slot.asAt = t[i].end();
    ++i;
    if (i < end && t[i].isPunct('(')) {
        slot.array = true;
        i = closing(t, i, end);
        if (i < end) {
            // An As clause must come after the brackets of an array. "hs&(3)" becomes "hs(3) As
            // LongPtr", with the character removed at one position and the clause put in at
            // another.
            slot.asAt = t[i].end();
            ++i;
        }
    }
    if (i < end && t[i].is("As")) {
        ++i;
        if (i < end && t[i].is("New"))
            ++i;
        if (i < end && t[i].kind == VbaToken::Kind::Word) {
            slot.type = t[i].text;
            slot.typeAt = t[i].at;
            // A qualified type such as "Lib.Long" keeps its qualifier, so it is equal neither to
            // "Long" nor to the name of one of the module's Types and is left alone. typeAt points
            // at the first word only.
            if (i + 2 < end && t[i + 1].isPunct('.'))
                slot.type += QLatin1Char('.') + t[i + 2].text;
        }
    }
}

struct Header {
    // Set when the name and both brackets were read. Other fields may be filled even when it is
    // false, so callers test it before they use open and close, which are token indexes.
    bool found = false;
    bool isFunction = false;
    bool isDeclare = false;
    QString name;
    QChar suffix;
    qsizetype suffixAt = -1;
    size_t open = 0, close = 0;
    QString returns;
    qsizetype returnsAt = -1;
    QString setter; // "LET" or "SET" for a Property Let or Set
};

// A procedure's or declaration's first line.
Header readHeader(const std::vector<VbaToken>& t, TokenRange range) {
    // Reading goes strictly from left to right: modifiers, an optional Declare with PtrSafe, the
    // kind, the name, then the brackets. Whatever does not fit returns early with found still
    // false, so any statement can be handed in to learn whether it is a header.
    Header header;
    size_t i = range.begin;
    while (i < range.end &&
           (t[i].is("Public") || t[i].is("Private") || t[i].is("Friend") || t[i].is("Static")))
        ++i;
    if (i < range.end && t[i].is("Declare")) {
        header.isDeclare = true;
        ++i;
        if (i < range.end && t[i].is("PtrSafe"))
            ++i;
    }
    if (i >= range.end)
        return header;
    if (t[i].is("Function")) {
        header.isFunction = true;
    } else if (t[i].is("Property")) {
        ++i;
        if (i >= range.end)
            return header;
        // A Property Get gives a value back and is treated as a function. For the other two the
        // word itself is kept, since Let, Set and Get of one property share a name and have to be
        // told apart.
        header.isFunction = t[i].is("Get");
        if (!header.isFunction)
            header.setter = t[i].text.toUpper();
    } else if (!t[i].is("Sub")) {
        return header;
    }
    ++i;
    if (i >= range.end || t[i].kind != VbaToken::Kind::Word)
        return header;
    header.name = t[i].text;
    header.suffix = t[i].suffix;
    if (!header.suffix.isNull())
        header.suffixAt = t[i].end() - 1;
    ++i;
    // Passes over what a Declare has between its name and its arguments, such as Lib and Alias
    // with their strings.
    while (i < range.end && !t[i].isPunct('('))
        ++i;
    if (i >= range.end)
        return header;
    header.open = i;
    header.close = closing(t, i, range.end);
    if (header.close >= range.end)
        return header;
    header.found = true;
    if (!header.suffix.isNull())
        header.returns = suffixType(header.suffix);
    // A written As type takes the place of what the type character said. Without either, returns
    // stays empty and returnsAt is -1, which stands for a Variant result.
    if (header.close + 2 < range.end && t[header.close + 1].is("As")) {
        header.returns = t[header.close + 2].text;
        header.returnsAt = t[header.close + 2].at;
    }
    return header;
}

QString aliasOf(const QString& text) {
    // Read from the text, quotes included. The result is empty when there is no Alias, so callers
    // cannot tell a missing one from an empty one.
    static const QRegularExpression alias(QStringLiteral("\\bAlias\\s+\"([^\"]*)\""),
                                          QRegularExpression::CaseInsensitiveOption);
    return alias.match(text).captured(1);
}

// Words that must not be taken for a procedure of another module, in the upper case that key
// gives. Keywords are among them because "While (p)" has the shape of a call. A name missing here
// can lead to a needless question, not to a wrong change, as the list is consulted only for names
// the module does not declare as procedures.
const QSet<QString>& builtIns() {
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : {"ABS",          "ARRAY",        "ASC",
                                 "ASCW",         "ATN",          "CBOOL",
                                 "CBYTE",        "CCUR",         "CDATE",
                                 "CDBL",         "CDEC",         "CHR",
                                 "CHRW",         "CHR$",         "CINT",
                                 "CLNG",         "CLNGLNG",      "CLNGPTR",
                                 "CSNG",         "CSTR",         "CVAR",
                                 "CVERR",        "COS",          "CALLBYNAME",
                                 "CREATEOBJECT", "CURDIR",       "DATE",
                                 "DATEADD",      "DATEDIFF",     "DATEPART",
                                 "DATESERIAL",   "DATEVALUE",    "DAY",
                                 "DEBUG",        "DIR",          "DOEVENTS",
                                 "ENVIRON",      "EOF",          "ERROR",
                                 "EXP",          "FILEDATETIME", "FILELEN",
                                 "FIX",          "FORMAT",       "FREEFILE",
                                 "GETOBJECT",    "GETSETTING",   "HEX",
                                 "HOUR",         "IIF",          "INPUTBOX",
                                 "INSTR",        "INSTRB",       "INSTRREV",
                                 "INT",          "ISARRAY",      "ISDATE",
                                 "ISEMPTY",      "ISERROR",      "ISMISSING",
                                 "ISNULL",       "ISNUMERIC",    "ISOBJECT",
                                 "JOIN",         "LBOUND",       "LCASE",
                                 "LEFT",         "LEFTB",        "LEN",
                                 "LENB",         "LOC",          "LOF",
                                 "LOG",          "LTRIM",        "MID",
                                 "MIDB",         "MINUTE",       "MONTH",
                                 "MONTHNAME",    "MSGBOX",       "NOW",
                                 "OCT",          "OBJPTR",       "REPLACE",
                                 "RGB",          "RIGHT",        "RIGHTB",
                                 "RND",          "ROUND",        "RTRIM",
                                 "SECOND",       "SGN",          "SHELL",
                                 "SIN",          "SPACE",        "SPLIT",
                                 "SQR",          "STR",          "STRCOMP",
                                 "STRCONV",      "STRING",       "STRPTR",
                                 "STRREVERSE",   "TAB",          "TAN",
                                 "TIME",         "TIMER",        "TIMESERIAL",
                                 "TIMEVALUE",    "TRIM",         "TYPENAME",
                                 "UBOUND",       "UCASE",        "VAL",
                                 "VARPTR",       "VARTYPE",      "WEEKDAY",
                                 "WEEKDAYNAME",  "YEAR",         "ERASE",
                                 "REDIM",        "CALL",         "IF",
                                 "ELSEIF",       "WHILE",        "UNTIL",
                                 "FOR",          "SELECT",       "CASE",
                                 "RETURN",       "AND",          "OR",
                                 "NOT",          "PRINT",        "SET",
                                 "LET",          "WITH",         "DO",
                                 "LOOP",         "NEXT",         "WEND",
                                 "EXIT",         "END",          "GOTO",
                                 "GOSUB",        "ON",           "RESUME",
                                 "ELSE",         "THEN",         "TO",
                                 "STEP",         "OPEN",         "CLOSE",
                                 "GET",          "PUT",          "INPUT",
                                 "LINE",         "WRITE",        "SEEK",
                                 "KILL",         "MKDIR",        "RMDIR",
                                 "CHDIR",        "FILECOPY",     "NAME",
                                 "RAISEEVENT",   "STOP",         "BEEP",
                                 "RANDOMIZE",    "SAVESETTING",  "DELETESETTING",
                                 "SENDKEYS",     "APPACTIVATE",  "LSET",
                                 "RSET",         "EACH",         "IN",
                                 "IS",           "NEW",          "NOTHING",
                                 "TRUE",         "FALSE",        "EMPTY",
                                 "NULL",         "ME",           "XOR",
                                 "MOD",          "LIKE",         "EQV",
                                 "IMP",          "ADDRESSOF",    "TYPEOF",
                                 "BYVAL",        "BYREF",        "MIDB$",
                                 "ERR",          "LOAD",         "UNLOAD",
                                 "FORMAT$",      "LEFT$",        "RIGHT$",
                                 "MID$",         "TRIM$",        "SPACE$",
                                 "STRING$",      "UCASE$",       "LCASE$",
                                 "APPLICATION"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

// What these words give is not followed as a pointer: "p And 7" is a masked number, and "Is" and
// "Like" give a truth value.
bool isOperatorWord(const VbaToken& token) {
    return token.is("And") || token.is("Or") || token.is("Not") || token.is("Xor") ||
           token.is("Mod") || token.is("Eqv") || token.is("Imp") || token.is("Like") ||
           token.is("Is");
}

// Good for one run, as the tables are filled once and the notes are moved out at the end. A
// logical line's index is what ties slots, statements, replaced text and notes together, so the
// list of logical lines must not change once the structure is read.
class Converter {
public:
    Converter(const QString& text, CodeFor code, const WinApiReference* headers)
        : code_(code), reference_(headers), headers_(headers) {
        // The lines come before the ending, which is counted from them.
        lines_ = splitLines(text);
        dominantEnding_ = dominantEnding();
    }

    ConvertedModule run();

private:
    QString dominantEnding() const;
    void readLogicalLines();
    void readStructure();
    void readDeclaration(int logical);
    void readTypeMember(int logical, int type);
    void readVariables(int logical, TokenRange range, int procedure);
    void readProcedure(int logical, TokenRange range, int& procedure);
    void evaluate(const Statement& statement, bool last);
    void evaluateCall(const Statement& s, const QString& callee, size_t at, TokenRange args,
                      bool last);
    // source, when given, is told where the pointer comes from.
    bool carriesPointer(const Statement& s, size_t begin, size_t end,
                        QString* source = nullptr) const;
    bool chainCarriesPointer(const Statement& s, size_t begin, size_t end, QString* source) const;
    int resolve(const QString& name, int procedure) const;
    int target(const Statement& s, size_t begin, size_t end) const;
    int memberSlot(const Statement& s, size_t begin, size_t end) const;
    const Procedure* callable(const QString& name) const;
    void mark(int slot, const QString& why);
    // A Property Let's or Set's value and its Get's result have one type.
    void matchProperties();
    void ask(int logical, const QString& what, const QString& why);
    QString lineRef(int logical) const;
    void convertDeclarations();
    void convertTypes();
    std::vector<Line> replacement(int logical, const QString& text) const;
    ConvertedModule assemble();

    CodeFor code_;
    References reference_;
    const WinApiReference* headers_;
    std::vector<Line> lines_;
    QString dominantEnding_;
    // From here on "logical" in a method or field means an index into this list, while the line
    // numbers in notes are physical and count from 1.
    std::vector<Logical> logicals_;
    std::vector<Slot> slots_;
    std::vector<Procedure> procedures_;
    // Plain names lead to subs, functions, property Gets and declarations; a setter stands under
    // "LET:NAME" or "SET:NAME". No VBA name has a colon, so a lookup by name cannot reach a setter
    // by mistake.
    QHash<QString, int> procedureByName_;
    QHash<QString, int> moduleVariables_;
    std::vector<ModuleType> types_;
    QHash<QString, int> typeByName_;
    // Runs in step with typeOfBlock_: entry n of both belongs to the same block. The second number
    // equals the first until End Type is read.
    std::vector<std::pair<int, int>> typeBlocks_; // first and last logical line
    std::vector<int> typeOfBlock_;
    // Only declarations that may be changed. A frozen one is left out here but is still among the
    // procedures, so that calls to it count.
    std::vector<int> declarations_; // logical lines
    std::vector<Statement> statements_;
    // Set by mark and cleared by run before each pass; it tells whether one more pass is needed.
    bool changed_ = false;
    // A null string has a meaning of its own: the line belongs to a Type block whose whole text
    // stands at the block's first line, so nothing is written for it.
    QHash<int, QString> replaced_; // logical line: its new text, lines joined by "\n"
    QHash<int, int> spanEnd_;      // a Type block's first logical line: its last
    std::vector<ModuleNote> notes_;
    QSet<QString> asked_;
    // True where the new text begins with a directive line of its own, which moves the converted
    // line down by one.
    QHash<int, bool> wrapped_;
};

QString Converter::dominantEnding() const {
    // Counts the endings in use, so that lines added to a module look like the rest of it. CR LF
    // stands when the text has no line end at all.
    QHash<QString, int> counts;
    for (const Line& line : lines_)
        if (!line.ending.isEmpty())
            ++counts[line.ending];
    QString best = kCrLf;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

void Converter::readLogicalLines() {
    // The header of a .cls or .frm (VERSION, then BEGIN ... END or Begin ... End)
    // is the designer's, not code.
    size_t i = 0;
    static const QRegularExpression version(QStringLiteral("^VERSION\\s"));
    static const QRegularExpression begin(QStringLiteral("^\\s*Begin(?:\\s|$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("^\\s*End\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<bool> header(lines_.size(), false);
    if (!lines_.empty() && version.match(lines_[0].text).hasMatch()) {
        // The header ends with the End that closes its first Begin. With a Begin inside a Begin
        // the depth goes 1, 2, 1, 0, and the line that brings it to 0 is still header. Before the
        // first Begin an End cannot finish it, which is what opened is for.
        int depth = 0;
        bool opened = false;
        for (i = 0; i < lines_.size(); ++i) {
            header[i] = true;
            if (begin.match(lines_[i].text).hasMatch()) {
                ++depth;
                opened = true;
            } else if (end.match(lines_[i].text).hasMatch() && --depth <= 0 && opened) {
                break;
            }
        }
    }
    static const QRegularExpression attribute(QStringLiteral("^\\s*Attribute\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (size_t l = 0; l < lines_.size();) {
        Logical logical;
        logical.first = int(l);
        logical.text = lines_[l].text;
        // These lines become logical lines without tokens, so later steps skip them while their
        // text is still copied to the result.
        if (header[l] || attribute.match(lines_[l].text).hasMatch()) {
            logical.code = false;
            logicals_.push_back(std::move(logical));
            ++l;
            continue;
        }
        // A line continued with "_" is one statement to VBA, so its pieces are tokenized together.
        // The join stops at the last line of the text and before a header line.
        while (continuesLine(lines_[l].text) && l + 1 < lines_.size() && !header[l + 1]) {
            ++l;
            logical.text += QLatin1Char('\n') + lines_[l].text;
        }
        logical.count = int(l) - logical.first + 1;
        logical.tokens = vbaTokens(logical.text);
        logicals_.push_back(std::move(logical));
        ++l;
    }
}

void Converter::readDeclaration(int logical) {
    const Logical& line = logicals_[size_t(logical)];
    const Header header = readHeader(line.tokens, {0, line.tokens.size()});
    // The first declaration of a name holds. In a module with #If VBA7, then PtrSafe, then #Else
    // and the old form, that is the VBA7 one, so its LongPtr parameters are what the calls are
    // measured by.
    if (!header.found || procedureByName_.contains(key(header.name)))
        return;
    Procedure declared;
    declared.name = header.name;
    declared.isDeclare = true;
    declared.isFunction = header.isFunction;
    declared.returns = header.returns;
    const QString alias = aliasOf(line.text);
    declared.entry = alias.isEmpty() ? header.name : alias;
    for (const TokenRange& item : commaSeparated(line.tokens, header.open + 1, header.close)) {
        Slot typed;
        readTyped(line.tokens, item.begin, item.end, typed);
        declared.parameters.push_back({typed.name, typed.byRef, typed.type, -1});
    }
    procedureByName_.insert(key(header.name), int(procedures_.size()));
    procedures_.push_back(std::move(declared));
}

void Converter::readTypeMember(int logical, int type) {
    const Logical& line = logicals_[size_t(logical)];
    if (line.tokens.empty() || line.tokens[0].kind != VbaToken::Kind::Word)
        return;
    Slot member;
    member.kind = Slot::Kind::Member;
    readTyped(line.tokens, 0, line.tokens.size(), member);
    if (member.name.isEmpty() || types_[size_t(type)].members.contains(key(member.name)))
        return;
    member.owner = types_[size_t(type)].name;
    member.logical = logical;
    // A frozen member cannot be marked, so how the module uses it does not alter the layout that
    // the reference or an #If gives.
    member.frozen = line.frozen || types_[size_t(type)].byReference;
    types_[size_t(type)].members.insert(key(member.name), int(slots_.size()));
    slots_.push_back(std::move(member));
}

// Takes a statement only if it begins with at least one declaring word. Constants and events are
// left out, since neither is a variable that could take a pointer.
void Converter::readVariables(int logical, TokenRange range, int procedure) {
    const Logical& line = logicals_[size_t(logical)];
    const auto& t = line.tokens;
    size_t i = range.begin;
    bool declares = false;
    while (i < range.end && (t[i].is("Dim") || t[i].is("Static") || t[i].is("Public") ||
                             t[i].is("Private") || t[i].is("Global"))) {
        declares = true;
        ++i;
    }
    if (!declares || i >= range.end || t[i].is("Const") || t[i].is("Event"))
        return;
    // Within a procedure names go to its own table, otherwise to the module's. This refers into
    // procedures_, so no procedure may be added while it is in use.
    QHash<QString, int>& scope =
        procedure >= 0 ? procedures_[size_t(procedure)].locals : moduleVariables_;
    for (const TokenRange& item : commaSeparated(t, i, range.end)) {
        Slot variable;
        readTyped(t, item.begin, item.end, variable);
        // When a name is declared again in the same scope, as in two branches of an #If, the first
        // declaration keeps its slot and the other gets none.
        if (variable.name.isEmpty() || scope.contains(key(variable.name)))
            continue;
        variable.logical = logical;
        variable.frozen = line.frozen;
        variable.owner = procedure >= 0 ? procedures_[size_t(procedure)].name : QString();
        scope.insert(key(variable.name), int(slots_.size()));
        slots_.push_back(std::move(variable));
    }
}

void Converter::readProcedure(int logical, TokenRange range, int& procedure) {
    const Logical& line = logicals_[size_t(logical)];
    const auto& t = line.tokens;
    const Header header = readHeader(t, range);
    if (!header.found)
        return;
    // A Property Let or Set beside its Get is a procedure of its own; calls
    // by the name go to the Get.
    const QString named =
        header.setter.isEmpty() ? key(header.name) : header.setter + u':' + key(header.name);
    // The same header again in another branch of an #If: the first one holds.
    if (const auto found = procedureByName_.constFind(named);
        found != procedureByName_.constEnd()) {
        // The body that follows is read as belonging to the procedure already known, so its names
        // are found in that procedure's tables and no second set of parameters arises.
        procedure = *found;
        return;
    }
    Procedure own;
    own.name = header.name;
    own.isFunction = header.isFunction;
    for (const TokenRange& item : commaSeparated(t, header.open + 1, header.close)) {
        Slot parameter;
        parameter.kind = Slot::Kind::Parameter;
        readTyped(t, item.begin, item.end, parameter);
        if (parameter.name.isEmpty())
            continue;
        parameter.logical = logical;
        parameter.frozen = line.frozen;
        // The notes name the owner, and a setter has the same name as its Get, so "Property Let"
        // or "Property Set" is put before it.
        parameter.owner = header.setter.isEmpty() ? own.name
                                                  : QStringLiteral("Property %1 %2")
                                                        .arg(header.setter == QLatin1String("LET")
                                                                 ? QStringLiteral("Let")
                                                                 : QStringLiteral("Set"),
                                                             own.name);
        // The index is taken before the slot is appended, so the size at this moment is the place
        // it will get. Moving the push_back up would make the parameter point at its neighbour.
        own.parameters.push_back(
            {parameter.name, parameter.byRef, parameter.type, int(slots_.size())});
        own.locals.insert(key(parameter.name), int(slots_.size()));
        slots_.push_back(std::move(parameter));
    }
    if (own.isFunction) {
        // The result gets a slot like a variable because VBA returns a value by assigning to the
        // function's name. An assignment in the body can then mark it, and callers see the new
        // type. The As clause, if there is none, goes after the closing bracket.
        Slot result;
        result.kind = Slot::Kind::Result;
        result.name = own.name;
        result.owner = own.name;
        result.type = header.returns;
        result.typeAt = header.returnsAt;
        result.suffixAt = header.suffixAt;
        result.asAt = t[header.close].end();
        result.logical = logical;
        result.frozen = line.frozen;
        own.result = int(slots_.size());
        own.returns = header.returns;
        slots_.push_back(std::move(result));
    }
    // Handed back to readStructure, which assigns the statements that follow to this procedure
    // until it reads an End.
    procedure = int(procedures_.size());
    procedureByName_.insert(named, procedure);
    procedures_.push_back(std::move(own));
}

// Goes through the logical lines once and keeps what is open at each point: the #If levels, the
// With blocks, the procedure and the Type or Enum block. Declarations, Types and variables go to
// their tables, and the remaining statements are kept in order for evaluate. Calls may name
// procedures further down, so nothing is evaluated here.
void Converter::readStructure() {
    std::vector<bool> frozenStack;
    QStringList withStack;
    int procedure = -1;
    int type = -1;
    bool inEnum = false;
    for (size_t l = 0; l < logicals_.size(); ++l) {
        Logical& line = logicals_[l];
        const auto& t = line.tokens;
        if (!line.code || t.empty())
            continue;
        if (t[0].isPunct('#')) {
            line.code = false;
            if (t.size() > 1 && t[1].is("If")) {
                bool bits = false;
                for (const VbaToken& token : t)
                    bits = bits || token.is("VBA7") || token.is("Win64");
                // One entry for each open #If, inherited from the level around it. #Else and
                // #ElseIf do not touch the stack, so all branches of an #If VBA7 are frozen, the
                // old form in its #Else included.
                frozenStack.push_back(bits || (!frozenStack.empty() && frozenStack.back()));
            } else if (t.size() > 1 && t[1].is("End") && !frozenStack.empty()) {
                frozenStack.pop_back();
            }
            continue;
        }
        line.frozen = !frozenStack.empty() && frozenStack.back();
        if (type >= 0) {
            if (t[0].is("End") && t.size() > 1 && t[1].is("Type")) {
                typeBlocks_.back().second = int(l);
                type = -1;
            } else {
                readTypeMember(int(l), type);
            }
            continue;
        }
        // Members of an Enum have values but no declared types, so the block is passed over up to
        // its End Enum.
        if (inEnum) {
            inEnum = !(t[0].is("End") && t.size() > 1 && t[1].is("Enum"));
            continue;
        }
        size_t head = 0;
        while (head < t.size() && (t[head].is("Public") || t[head].is("Private")))
            ++head;
        if (head < t.size() && t[head].is("Type") && head + 1 < t.size() &&
            t[head + 1].kind == VbaToken::Kind::Word) {
            ModuleType declared;
            declared.name = t[head + 1].text;
            // Asked once, here, before the members are read, because each member takes its frozen
            // state from the answer.
            declared.byReference = reference_.type(declared.name) != nullptr;
            type = int(types_.size());
            // Of two Types with one name, as in two branches of an #If, the later takes the name,
            // while both blocks stay in the list that convertTypes goes through.
            typeByName_.insert(key(declared.name), type);
            types_.push_back(std::move(declared));
            typeBlocks_.push_back({int(l), int(l)});
            typeOfBlock_.push_back(type);
            continue;
        }
        if (head < t.size() && t[head].is("Enum")) {
            inEnum = true;
            continue;
        }
        if (head < t.size() && t[head].is("Declare")) {
            readDeclaration(int(l));
            if (!line.frozen)
                declarations_.push_back(int(l));
            continue;
        }
        // One line can hold several statements, and each gets its own range. The procedure may
        // change between them, so it is stored with each statement.
        for (const TokenRange& range : vbaStatements(t)) {
            const VbaToken& first = t[range.begin];
            if (first.is("End") && range.size() > 1 &&
                (t[range.begin + 1].is("Sub") || t[range.begin + 1].is("Function") ||
                 t[range.begin + 1].is("Property"))) {
                procedure = -1;
                withStack.clear();
                continue;
            }
            if (first.is("With"))
                withStack << (range.size() == 2 ? t[range.begin + 1].text : QString());
            else if (first.is("End") && range.size() > 1 && t[range.begin + 1].is("With") &&
                     !withStack.isEmpty())
                withStack.removeLast();
            const Header header = readHeader(t, range);
            if (header.found && !header.isDeclare) {
                readProcedure(int(l), range, procedure);
                continue;
            }
            // A declaring statement is also kept for evaluate.
            readVariables(int(l), range, procedure);
            statements_.push_back(
                {int(l), range, procedure, withStack.isEmpty() ? QString() : withStack.last()});
        }
    }
}

int Converter::resolve(const QString& name, int procedure) const {
    // A local name hides a module variable of the same name, as in VBA. The result is a slot
    // index, or -1 for a name that is no known variable, which callers use to tell an array
    // element from a call.
    if (procedure >= 0) {
        const Procedure& own = procedures_[size_t(procedure)];
        if (const auto found = own.locals.constFind(key(name)); found != own.locals.constEnd())
            return *found;
    }
    return moduleVariables_.value(key(name), -1);
}

const Procedure* Converter::callable(const QString& name) const {
    // Finds no setters, as their keys carry a prefix. The pointer leads into procedures_, which
    // must not grow while it is held; after readStructure it no longer does.
    const auto found = procedureByName_.constFind(key(name));
    return found == procedureByName_.constEnd() ? nullptr : &procedures_[size_t(*found)];
}

// "v.member" of a variable of one of the module's Types.
int Converter::memberSlot(const Statement& s, size_t begin, size_t end) const {
    // Accepts exactly one member after the variable, with or without an index: "r.hWnd" and
    // "rs(i).hWnd". A longer chain such as "r.a.b" gives -1, as does a variable whose type is not
    // one of the module's Types.
    const auto& t = logicals_[size_t(s.logical)].tokens;
    size_t i = begin;
    if (i >= end || t[i].kind != VbaToken::Kind::Word)
        return -1;
    const int variable = resolve(t[i].text, s.procedure);
    if (variable < 0)
        return -1;
    ++i;
    // An unclosed bracket puts i one past end, and the test that follows turns that away before
    // any token is read.
    if (i < end && t[i].isPunct('('))
        i = closing(t, i, end) + 1;
    if (i + 1 >= end || !t[i].isPunct('.') || i + 2 != end)
        return -1;
    const auto type = typeByName_.constFind(key(slots_[size_t(variable)].type));
    if (type == typeByName_.constEnd())
        return -1;
    return types_[size_t(*type)].members.value(key(t[i + 1].text), -1);
}

// The variable a bare reference names: "h", "hs(i)", "r.hWnd", the
// function's result inside it.
int Converter::target(const Statement& s, size_t begin, size_t end) const {
    // The slot that an assignment would write to or that a ByRef argument would hand over, or -1
    // if the tokens are more than a plain reference. "h + 1" gives -1, so a computed value does
    // not cause a variable to be marked.
    const auto& t = logicals_[size_t(s.logical)].tokens;
    if (begin + 2 == end && t[begin].isPunct('.') && t[begin + 1].kind == VbaToken::Kind::Word &&
        !s.with.isEmpty()) {
        // ".member" in a With block of a variable of the module's Type.
        const int variable = resolve(s.with, s.procedure);
        const auto type = variable < 0 ? typeByName_.constEnd()
                                       : typeByName_.constFind(key(slots_[size_t(variable)].type));
        return type == typeByName_.constEnd()
                   ? -1
                   : types_[size_t(*type)].members.value(key(t[begin + 1].text), -1);
    }
    if (begin >= end || t[begin].kind != VbaToken::Kind::Word)
        return -1;
    if (end - begin > 1 && !t[begin + 1].isPunct('('))
        return memberSlot(s, begin, end);
    // The bracket closes before the end, so something follows it, as in "rs(i).hWnd".
    if (end - begin > 1 && closing(t, begin + 1, end) + 1 != end)
        return memberSlot(s, begin, end);
    const int found = resolve(t[begin].text, s.procedure);
    if (found >= 0) {
        // Brackets after a variable that is not declared as an array do not index the variable
        // itself, for example with a Variant or a Collection, so its own type says nothing about
        // the element.
        if (end - begin > 1 && !slots_[size_t(found)].array)
            return -1;
        return found;
    }
    // Inside a function its bare name is the result. With brackets, "Foo(1)" inside Foo is a call,
    // so only a single token counts here.
    if (s.procedure >= 0 && end - begin == 1) {
        const Procedure& own = procedures_[size_t(s.procedure)];
        if (own.result >= 0 && sameWord(own.name, t[begin].text))
            return own.result;
    }
    return -1;
}

bool Converter::chainCarriesPointer(const Statement& s, size_t begin, size_t end,
                                    QString* source) const {
    const auto& t = logicals_[size_t(s.logical)].tokens;
    const VbaToken& word = t[begin];
    // Keeps the first source found and ignores later ones, so a note names one origin: for
    // "VarPtr(a) + p" that is VarPtr. Returning true lets it close a branch.
    const auto told = [&](const QString& text) {
        if (source && source->isEmpty())
            *source = text;
        return true;
    };
    // These are pointers whatever their argument is. The test comes first because the words are
    // neither variables nor procedures of the module.
    if (word.is("VarPtr") || word.is("StrPtr") || word.is("ObjPtr") || word.is("CLngPtr"))
        return told(word.text);
    const int slot = target(s, begin, end);
    if (slot >= 0) {
        const Slot& variable = slots_[size_t(slot)];
        if (!variable.isLongPtr())
            return false;
        return told(variable.kind == Slot::Kind::Result
                        ? QStringLiteral("%1's LongPtr result").arg(variable.name)
                    : variable.kind == Slot::Kind::Member
                        ? QStringLiteral("%1.%2, a LongPtr,").arg(word.text, variable.name)
                        : QStringLiteral("%1, a LongPtr,").arg(variable.name));
    }
    // The word is a variable, but the chain as a whole is no known slot, such as an index into a
    // Variant. Nothing is known of its type, and it must not be looked up as a procedure either.
    if (const int variable = resolve(word.text, s.procedure); variable >= 0)
        return false;
    if (end - begin > 1 && !t[begin + 1].isPunct('('))
        return false;
    if (const Procedure* called = callable(word.text)) {
        if (!called->isFunction)
            return false;
        // A function of the module is judged by its result slot, so a mark made in an earlier pass
        // counts at once. A declaration has no slot and is judged by its return type, which
        // convertDeclarations has set to the 64-bit one before the first pass.
        const bool pointer = called->result >= 0 ? slots_[size_t(called->result)].isLongPtr()
                                                 : sameWord(called->returns, kLongPtr);
        return pointer && told(QStringLiteral("%1's LongPtr result").arg(called->name));
    }
    return false;
}

// A value that holds a pointer: a LongPtr, or one plus or minus numbers.
bool Converter::carriesPointer(const Statement& s, size_t begin, size_t end,
                               QString* source) const {
    // Goes through the value piece by piece. Names with their brackets and members count as one
    // piece, and only plus and minus may stand between pieces: "VarPtr(b(0)) + 4" holds a pointer.
    // In "p * 2" or "p <> 0" the operator ends the search with false, even though p was seen
    // first. A comma does the same, so the range must be a single argument.
    const auto& t = logicals_[size_t(s.logical)].tokens;
    bool pointer = false;
    for (size_t i = begin; i < end;) {
        const VbaToken& token = t[i];
        if (token.isPunct('(')) {
            const size_t close = closing(t, i, end);
            // The call stands before the ||, so the brackets are searched even if a pointer was
            // found already.
            pointer = carriesPointer(s, i + 1, close, source) || pointer;
            i = close + 1;
            // Signs and ByVal are passed over before other punctuation ends the value.
            // NOLINTNEXTLINE(bugprone-branch-clone)
        } else if (token.isPunct('+') || token.isPunct('-') || token.is("ByVal")) {
            ++i;
        } else if (token.isPunct('.') && i + 1 < end && !s.with.isEmpty()) {
            const int member = target(s, i, i + 2);
            if (member >= 0 && slots_[size_t(member)].isLongPtr()) {
                pointer = true;
                if (source && source->isEmpty())
                    *source = QStringLiteral("%1.%2, a LongPtr,").arg(s.with, t[i + 1].text);
            }
            i += 2;
        } else if (token.kind == VbaToken::Kind::Punct || isOperatorWord(token)) {
            // Drops a pointer found earlier on purpose, as the value is now a comparison, a
            // product or a masked number.
            return false;
        } else if (token.is("AddressOf")) {
            if (source && source->isEmpty() && i + 1 < end)
                *source = QStringLiteral("AddressOf ") + t[i + 1].text;
            pointer = true;
            // Passes over the procedure's name, then over ".Name" for one given with its module,
            // so that the name is not read as a value.
            i += 2;
            while (i + 1 < end && t[i].isPunct('.'))
                i += 2;
        } else if (token.kind == VbaToken::Kind::Word) {
            size_t next = i + 1;
            while (next < end) {
                if (t[next].isPunct('('))
                    next = closing(t, next, end) + 1;
                else if (t[next].isPunct('.') && next + 1 < end)
                    next += 2;
                else
                    break;
            }
            // An unclosed bracket can lead past the end, and the piece must stay inside the range.
            next = std::min(next, end);
            pointer = chainCarriesPointer(s, i, next, source) || pointer;
            i = next;
        } else {
            ++i;
        }
    }
    return pointer;
}

QString Converter::lineRef(int logical) const {
    // Physical line as first read, counted from 1, as the notes show it. For a continued statement
    // it is the line where the statement begins.
    return QString::number(logicals_[size_t(logical)].first + 1);
}

void Converter::mark(int slot, const QString& why) {
    // Nothing happens to a slot that is LongPtr already, so the reason in the notes is the first
    // one found. A Long that may be changed is marked and calls for another pass. A Variant can
    // hold a pointer as it stands, so it only raises a question. Other types, and a frozen Long,
    // stay as they are.
    Slot& variable = slots_[size_t(slot)];
    if (variable.isLongPtr())
        return;
    if (variable.isLong() && !variable.frozen) {
        variable.marked = true;
        variable.why = why;
        changed_ = true;
        return;
    }
    if ((variable.type.isEmpty() || sameWord(variable.type, QStringLiteral("Variant"))) &&
        !variable.asked) {
        variable.asked = true;
        ask(variable.logical,
            QStringLiteral("%1 is a Variant that holds a handle or pointer").arg(variable.name),
            why + QStringLiteral("; declare it LongPtr if it holds nothing else"));
    }
}

void Converter::matchProperties() {
    // Looks only at keys with a colon, the setters, and finds the Get by the part after it. A
    // property with no Get, or whose Get is not in this module, is passed over.
    for (auto it = procedureByName_.constBegin(); it != procedureByName_.constEnd(); ++it) {
        const qsizetype colon = it.key().indexOf(u':');
        if (colon < 0)
            continue;
        const Procedure& setter = procedures_[size_t(it.value())];
        const Procedure* getter = callable(it.key().mid(colon + 1));
        if (!getter || getter->result < 0 || setter.parameters.empty())
            continue;
        // The value is the last parameter of a setter; those before it are the property's indexes,
        // which need not share the type of the result.
        const int value = setter.parameters.back().slot;
        // If either side is LongPtr the other follows. A mark made here sets changed_, so the
        // statements are gone through again with the new type.
        if (slots_[size_t(getter->result)].isLongPtr())
            mark(value, QStringLiteral("as Property Get %1 returns").arg(getter->name));
        else if (slots_[size_t(value)].isLongPtr())
            mark(getter->result,
                 QStringLiteral("as Property %1 %2 takes")
                     .arg(it.key().left(colon) == QLatin1String("LET") ? QStringLiteral("Let")
                                                                       : QStringLiteral("Set"),
                          setter.name));
    }
}

void Converter::ask(int logical, const QString& what, const QString& why) {
    // The line and the wording make up the identity of a question. Statements are evaluated many
    // times, and two calls on one line may raise the same point, yet it is noted once with the
    // reason given first.
    const QString id = QString::number(logical) + u'|' + what;
    if (asked_.contains(id))
        return;
    asked_.insert(id);
    // The second number is the line in the converted text, which is not known before assemble
    // fills it in.
    notes_.push_back({logicals_[size_t(logical)].first + 1, 0, what, why, true});
}

void Converter::evaluateCall(const Statement& s, const QString& callee, size_t at, TokenRange args,
                             bool last) {
    // Compares each argument with the parameter it goes to, and types may flow both ways: a ByRef
    // LongPtr parameter marks the variable passed, and a pointer passed marks the module's own
    // parameter. Questions are put only when last is set, as types may still change before then.
    // at is the token of the callee's name, used to look at what stands before it.
    const auto& t = logicals_[size_t(s.logical)].tokens;
    const std::vector<TokenRange> items = commaSeparated(t, args.begin, args.end);
    const Procedure* called = callable(callee);
    if (!called) {
        // The module has no such procedure, so no type can flow and at most a question remains.
        // Built-in words and variables with an index have the same shape as a call and are dropped
        // here.
        if (!last || builtIns().contains(key(callee)) || resolve(callee, s.procedure) >= 0)
            return;
        // Module.Procedure: another module's, unless the qualifier is an
        // object of this module or of the host.
        QString named = callee;
        if (at > 0 && t[at - 1].isPunct('.')) {
            // Only "Module2.Foo" passes, with a single unknown word before the dot. "Debug.Print
            // p" stops at the built-in Debug, "list.Foo p" at the known variable, and "a.b.Foo p"
            // at the second dot.
            if (at < 2 || t[at - 2].kind != VbaToken::Kind::Word ||
                builtIns().contains(key(t[at - 2].text)) ||
                resolve(t[at - 2].text, s.procedure) >= 0 || (at > 2 && t[at - 3].isPunct('.')))
                return;
            named = t[at - 2].text + u'.' + callee;
        }
        for (const TokenRange& item : items)
            if (item.size() > 0 && carriesPointer(s, item.begin, item.end)) {
                ask(s.logical,
                    QStringLiteral("%1 is handed a LongPtr but is not in this module").arg(named),
                    QStringLiteral("a procedure of another module: its parameter may need "
                                   "LongPtr"));
                break;
            }
        return;
    }
    for (size_t k = 0; k < items.size(); ++k) {
        TokenRange item = items[k];
        const Parameter* parameter = nullptr;
        // "Foo hWnd:=h" names its parameter, so its place in the list means nothing. The name and
        // the sign are then cut off, leaving the value, and the size test makes sure there is one.
        if (item.size() > 2 && t[item.begin + 1].text == QLatin1String(":=")) {
            for (const Parameter& p : called->parameters)
                if (sameWord(p.name, t[item.begin].text))
                    parameter = &p;
            item.begin += 2;
        } else if (k < called->parameters.size()) {
            parameter = &called->parameters[k];
        }
        // Arguments beyond the declared parameters, as a ParamArray takes, unknown names and
        // arguments left out have nothing to be compared with.
        if (!parameter || item.size() == 0)
            continue;
        // The module's own parameters are asked for their present state, since a mark from this
        // very pass counts already. A declaration's parameter has its converted type.
        const QString type = parameter->slot >= 0 ? (slots_[size_t(parameter->slot)].isLongPtr()
                                                         ? kLongPtr
                                                         : slots_[size_t(parameter->slot)].type)
                                                  : parameter->type;
        // ByVal written at the call passes a value, so the variable keeps its type.
        const bool byVal = t[item.begin].is("ByVal");
        const int passed = byVal ? -1 : target(s, item.begin, item.end);
        // VBA wants a ByRef argument to have exactly the parameter's type. If "Foo h" with a
        // LongPtr h marks Foo's parameter p, another call "Foo x" with a Long x would no longer
        // compile, so x is marked too, now or in the next pass.
        if (sameWord(type, kLongPtr) && parameter->byRef && passed >= 0)
            mark(passed, QStringLiteral("passed ByRef to %1's LongPtr parameter %2 at line %3")
                             .arg(called->name, parameter->name, lineRef(s.logical)));
        QString source;
        if (parameter->slot >= 0 && carriesPointer(s, item.begin, item.end, &source))
            mark(parameter->slot, QStringLiteral("takes %1 from the call at line %2")
                                      .arg(source, lineRef(s.logical)));
        if (!last || !called->isDeclare)
            continue;
        // As Any takes over the size of what is passed, so a Long or a plain number hands over 4
        // bytes where a pointer would have 8. Only the code can tell whether that is meant, hence
        // a question. A Long that was marked is a LongPtr by now and needs none.
        if (sameWord(type, QStringLiteral("Any"))) {
            const size_t valueAt = byVal ? item.begin + 1 : item.begin;
            const bool number =
                valueAt < item.end && (t[valueAt].kind == VbaToken::Kind::Number ||
                                       (passed >= 0 && slots_[size_t(passed)].isLong() &&
                                        !slots_[size_t(passed)].marked));
            if (number)
                ask(s.logical,
                    QStringLiteral("a Long passed to %1's As Any parameter %2")
                        .arg(called->name, parameter->name),
                    QStringLiteral("the function may read a pointer-sized value there"));
        }
        // A length taken from a Type that is laid out otherwise on 64 bits.
        for (size_t i = item.begin; i + 3 < item.end; ++i) {
            if (!(t[i].is("Len") || t[i].is("LenB")) || !t[i + 1].isPunct('('))
                continue;
            const int measured = resolve(t[i + 2].text, s.procedure);
            if (measured < 0)
                continue;
            const QString typeName = slots_[size_t(measured)].type;
            const auto own = typeByName_.constFind(key(typeName));
            // A Type of the module hides one of the same name in the reference. Its changesSize
            // was set by convertTypes, so this must not run before that. Otherwise the reference
            // decides, by a layout marked as different or by a LongPtr among the 64-bit members.
            bool changes = own != typeByName_.constEnd() && types_[size_t(*own)].changesSize;
            if (own == typeByName_.constEnd())
                if (const RefType* known = reference_.type(typeName))
                    changes = known->layoutDiffers ||
                              std::any_of(known->win64.begin(), known->win64.end(),
                                          [](const RefMember& m) {
                                              return sameWord(m.vba, QStringLiteral("LongPtr"));
                                          });
            if (changes)
                ask(s.logical,
                    QStringLiteral("%1 of %2 is passed to %3")
                        .arg(t[i].text, t[i + 2].text, called->name),
                    QStringLiteral("%1 is larger on 64 bits: check that the length counts what "
                                   "is copied")
                        .arg(typeName));
        }
    }
}

void Converter::evaluate(const Statement& s, bool last) {
    // Sorts a statement by its shape: If, assignment, call without brackets, or something else. An
    // assignment moves a pointer to its target, and a call is handed to evaluateCall. Calls inside
    // the remaining part are looked up at the end, from valueAt on.
    const auto& t = logicals_[size_t(s.logical)].tokens;
    size_t begin = s.range.begin;
    const size_t end = s.range.end;
    if (t[begin].is("Let") || t[begin].is("Call"))
        ++begin;
    // Set assigns an object reference, which VBA keeps at the right size itself.
    if (begin >= end || t[begin].is("Set"))
        return;
    // The calls inside a value.
    const auto callsIn = [&](size_t from, size_t to) {
        // Moves on by one token and not by a whole call, so in "f(g(h))" first f and then g is
        // evaluated. A variable before the bracket is an array element and is left out.
        for (size_t i = from; i + 1 < to; ++i)
            if (t[i].kind == VbaToken::Kind::Word && t[i + 1].isPunct('(') &&
                resolve(t[i].text, s.procedure) < 0 && !t[i].is("AddressOf"))
                evaluateCall(s, t[i].text, i, {i + 2, closing(t, i + 1, to)}, last);
    };
    // Each branch is evaluated as a statement of its own with the same procedure and With
    // variable, so a nested one-line If works too. In a block If nothing follows Then, the ranges
    // are empty and only the condition is searched.
    if (t[begin].is("If") || t[begin].is("ElseIf")) {
        // "If c Then a = b Else d = e" on one line: what follows Then and Else.
        size_t then = begin;
        while (then < end && !t[then].is("Then"))
            ++then;
        callsIn(begin + 1, then);
        size_t otherwise = then + 1;
        while (otherwise < end && !t[otherwise].is("Else"))
            ++otherwise;
        if (then + 1 < otherwise)
            evaluate({s.logical, {then + 1, otherwise}, s.procedure, s.with}, last);
        if (otherwise + 1 < end)
            evaluate({s.logical, {otherwise + 1, end}, s.procedure, s.with}, last);
        return;
    }
    // An assignment: the value's pointer goes to its target.
    size_t equals = begin;
    for (int depth = 0; equals < end; ++equals) {
        if (t[equals].isPunct('('))
            ++depth;
        else if (t[equals].isPunct(')'))
            --depth;
        else if (depth == 0 && (t[equals].isPunct('=') || t[equals].kind != VbaToken::Kind::Word))
            if (!t[equals].isPunct('.'))
                break;
    }
    size_t valueAt = begin;
    // "For i = a To b" has the same sign but is no plain assignment, so it goes on to the search
    // for calls.
    if (equals < end && t[equals].isPunct('=') && !t[begin].is("For")) {
        const int assigned = target(s, begin, equals);
        QString source;
        if (assigned >= 0 && carriesPointer(s, equals + 1, end, &source))
            mark(assigned,
                 QStringLiteral("assigned %1 at line %2").arg(source, lineRef(s.logical)));
        valueAt = equals + 1;
    } else if (t[begin].kind == VbaToken::Kind::Word && callable(t[begin].text) &&
               resolve(t[begin].text, s.procedure) < 0) {
        // A call without parentheses: "Foo a, b" or "Call Foo(a, b)".
        TokenRange args{begin + 1, end};
        // The brackets of "Call Foo(a, b)" enclose the whole list and are taken off. In "Foo (a),
        // b" they belong to the first argument, close before the end and stay.
        if (args.size() > 0 && t[args.begin].isPunct('(') && closing(t, args.begin, end) + 1 == end)
            args = {args.begin + 1, end - 1};
        evaluateCall(s, t[begin].text, begin, args, last);
        valueAt = end;
    } else if (last && begin + 2 < end && t[begin + 1].isPunct('.') &&
               (t[begin + 2].is("Add") || t[begin + 2].is("Item"))) {
        // Arguments begin after the three tokens of "list.Add". This comes before the branch for
        // "Module.Procedure", which has the same shape and would otherwise take the statement.
        for (const TokenRange& item : commaSeparated(t, begin + 3, end))
            if (item.size() > 0 && carriesPointer(s, item.begin, item.end))
                ask(s.logical,
                    QStringLiteral("a handle or pointer stored in %1").arg(t[begin].text),
                    QStringLiteral("a Collection or Dictionary keeps it as a Variant"));
    } else if (last && begin + 3 < end && t[begin + 1].isPunct('.') &&
               t[begin + 2].kind == VbaToken::Kind::Word && !t[begin + 3].isPunct('.') &&
               !t[begin + 3].isPunct('(')) {
        // "Module.Procedure a, b"
        evaluateCall(s, t[begin + 2].text, begin + 2, {begin + 3, end}, last);
        valueAt = end;
    } else if (last && t[begin].kind == VbaToken::Kind::Word && end - begin > 1 &&
               !t[begin + 1].isPunct('(') && !t[begin + 1].isPunct('.') &&
               !builtIns().contains(key(t[begin].text)) &&
               resolve(t[begin].text, s.procedure) < 0 && !t[begin].is("Dim") &&
               !t[begin].is("Static") && !t[begin].is("Private") && !t[begin].is("Public") &&
               !t[begin].is("Global") && !t[begin].is("Const") && !t[begin].is("Option")) {
        evaluateCall(s, t[begin].text, begin, {begin + 1, end}, last);
        valueAt = end;
    }
    callsIn(valueAt, end);
}

// A changed line as its lines for the file: the ends as they were where
// the count of lines stays, the module's own for lines added.
std::vector<Line> Converter::replacement(int logical, const QString& text) const {
    const Logical& line = logicals_[size_t(logical)];
    // For a Type block the text replaces all lines from its first to its End Type, otherwise only
    // the lines of the one statement.
    const int count = spanEnd_.contains(logical)
                          ? logicals_[size_t(spanEnd_[logical])].first +
                                logicals_[size_t(spanEnd_[logical])].count - line.first
                          : line.count;
    QStringList parts = text.split(QLatin1Char('\n'));
    std::vector<Line> result;
    // The last new line takes this one, so a module that ended without a line end still does. If
    // its single last line grows to five with #If, #Else and #End If, the first four get the
    // module's usual ending and the fifth gets none.
    const QString& lastEnding = lines_[size_t(line.first + count - 1)].ending;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString ending;
        if (parts.size() == count)
            ending = lines_[size_t(line.first + i)].ending;
        else if (i + 1 == parts.size())
            ending = lastEnding;
        else
            ending = lines_[size_t(line.first)].ending.isEmpty()
                         ? dominantEnding_
                         : lines_[size_t(line.first)].ending;
        result.push_back({parts[i], ending});
    }
    return result;
}

// "\r\n" of the code rules as the joins of lines; continuations restored.
QString joined(QString text, const QStringList& continuations) {
    // convertDeclarations puts a form feed where a statement was continued, and here each becomes
    // the "_" and line break it stood for. The count goes round because the older form repeats the
    // declaration: with two continuations, four form feeds take 0, 1, 0, 1.
    text.replace(kCrLf, QStringLiteral("\n"));
    QString out;
    qsizetype k = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('\f'))
            out += continuations.isEmpty() ? QStringLiteral("_\n")
                                           : continuations[k++ % continuations.size()];
        else
            out += c;
    }
    return out;
}

struct Signature {
    bool ptrSafe = false;
    QString entry;
    // Entry 0 of names is empty, so that names and types have the same index: parameter 1 stands
    // at 1 in both.
    QStringList types; // the return first
    QStringList names;
};

Signature signatureOf(const QString& statement) {
    // Read anew from the text, so the old and the converted form of a declaration can be compared
    // by the same rules. If the header cannot be read, types still has its first entry, and
    // callers may use types[0] without a test.
    Signature signature;
    const std::vector<VbaToken> t = vbaTokens(statement);
    const Header header = readHeader(t, {0, t.size()});
    for (const VbaToken& token : t)
        signature.ptrSafe = signature.ptrSafe || token.is("PtrSafe");
    signature.entry = aliasOf(statement);
    signature.types << header.returns;
    signature.names << QString();
    if (header.found)
        for (const TokenRange& item : commaSeparated(t, header.open + 1, header.close)) {
            Slot typed;
            readTyped(t, item.begin, item.end, typed);
            signature.types << typed.type;
            signature.names << typed.name;
        }
    return signature;
}

// What the code rules changed in a declaration: "PtrSafe, hWnd As LongPtr, returns LongPtr".
QString declarationChanges(const QString& before, const QString& after) {
    const Signature was = signatureOf(before);
    const Signature is = signatureOf(after);
    QStringList changes;
    if (is.ptrSafe && !was.ptrSafe)
        changes << QStringLiteral("PtrSafe");
    if (!sameWord(is.entry, was.entry) && !is.entry.isEmpty())
        changes << QStringLiteral("Alias \"%1\"").arg(is.entry);
    // Parameters are compared by position, which makes sense only with equal counts. Otherwise the
    // reference has replaced the whole list, and single names would mislead.
    if (is.types.size() == was.types.size()) {
        for (qsizetype i = 1; i < is.types.size(); ++i)
            if (!sameWord(is.types[i], was.types[i]))
                changes << QStringLiteral("%1 As %2").arg(is.names[i], is.types[i]);
    } else {
        changes << QStringLiteral("its arguments as the reference has them");
    }
    if (!sameWord(is.types[0], was.types[0]) && !is.types[0].isEmpty())
        changes << QStringLiteral("returns %1").arg(is.types[0]);
    return changes.join(QStringLiteral(", "));
}

// Runs before the passes over the statements, because their LongPtr starts largely from the types
// set here. The 64-bit form is always made, even if the older one is wanted too: it decides
// whether anything changes, feeds the procedure table and gives the wording of the note.
void Converter::convertDeclarations() {
    static const QRegularExpression continuation(QStringLiteral("_[ \\t]*\\n"));
    for (const int logical : declarations_) {
        const Logical& line = logicals_[size_t(logical)];
        QStringList continuations;
        QString statement = line.text;
        for (auto it = continuation.globalMatch(line.text); it.hasNext();)
            continuations << it.next().captured();
        // Makes one line of the statement for the code rules, with a mark where each break was.
        // The breaks were collected first, including blanks after the "_", so they come back as
        // written.
        statement.replace(continuation, QStringLiteral("\f"));
        CodeReport checks;
        const QString vba7 = codeText({statement}, CodeFor::Vba7, &checks, headers_).chopped(2);
        // Nothing to do for 64 bits means the line stays as it is, also when older code is asked
        // for; it gets neither an #If nor a note.
        if (vba7 == statement)
            continue;
        const QString text = code_ == CodeFor::Vba7
                                 ? vba7
                                 : codeText({statement}, code_, nullptr, headers_).chopped(2);
        // The 64-bit declaration is what the module's calls go by.
        const Header header = readHeader(line.tokens, {0, line.tokens.size()});
        if (header.found)
            if (const auto found = procedureByName_.constFind(key(header.name));
                found != procedureByName_.constEnd()) {
                const Signature converted = signatureOf(vba7);
                Procedure& declared = procedures_[size_t(*found)];
                declared.returns = converted.types[0];
                // With a different count the old parameters do not match the new ones by position,
                // so their types are left alone.
                if (converted.types.size() - 1 == qsizetype(declared.parameters.size()))
                    for (size_t i = 0; i < declared.parameters.size(); ++i)
                        declared.parameters[i].type = converted.types[qsizetype(i) + 1];
            }
        replaced_.insert(logical, joined(text, continuations));
        wrapped_.insert(logical, code_ != CodeFor::Vba7);
        notes_.push_back(
            {line.first + 1, 0,
             QStringLiteral("Declare %1: %2").arg(header.name, declarationChanges(statement, vba7)),
             checks.checked > 0 ? QStringLiteral("by the Windows API reference")
                                : QStringLiteral("typed by its argument names; "
                                                 "check by hand"),
             false});
    }
}

void Converter::convertTypes() {
    // Reads a member's name and its type after As, passing over array bounds. Lines such as
    // directives do not match and are ignored when the changes are listed.
    static const QRegularExpression memberLine(
        QStringLiteral("^\\s*([A-Za-z]\\w*)(?:\\s*\\([^)]*\\))?\\s+As\\s+([A-Za-z]\\w*)"),
        QRegularExpression::CaseInsensitiveOption);
    for (size_t b = 0; b < typeBlocks_.size(); ++b) {
        const auto [first, last] = typeBlocks_[b];
        ModuleType& type = types_[size_t(typeOfBlock_[b])];
        if (logicals_[size_t(first)].frozen)
            continue;
        QStringList lines;
        bool continued = false;
        for (int l = first; l <= last; ++l) {
            const Logical& line = logicals_[size_t(l)];
            continued = continued || line.count > 1;
            QString text = line.text;
            std::vector<Edit> edits;
            // Writes the marks into the member lines before the code rules see the block. The
            // rules judge by names alone and could not know that a member with a plain name is
            // given a handle elsewhere.
            for (const int slot : std::as_const(type.members)) {
                const Slot& member = slots_[size_t(slot)];
                if (member.logical != l || !member.marked)
                    continue;
                if (member.typeAt >= 0)
                    edits.push_back({member.typeAt, member.type.size(), kLongPtr});
                else
                    edits.push_back({member.suffixAt, 1, QStringLiteral(" As LongPtr")});
            }
            lines << applied(text, edits);
        }
        if (continued)
            continue;
        QString original;
        // The block as it was, without the marks. The comparison below uses it, so a change made
        // only by a mark still counts as one.
        for (int l = first; l <= last; ++l)
            original += (l == first ? QString() : QString(kCrLf)) + logicals_[size_t(l)].text;
        // A comment after End Type, which the code rules do not read, goes
        // back after each End Type they write.
        QString endComment;
        const Logical& endLine = logicals_[size_t(last)];
        if (!endLine.tokens.empty() && endLine.tokens.back().kind == VbaToken::Kind::Comment) {
            qsizetype cut = endLine.tokens.back().at;
            while (cut > 0 && endLine.text[cut - 1].isSpace())
                --cut;
            endComment = endLine.text.mid(cut);
            // The comment and the blanks before it are cut from both texts, the one to convert and
            // the one to compare with, or an unchanged Type would look changed.
            lines.last().chop(endComment.size());
            original.chop(endComment.size());
        }
        const QString block = lines.join(kCrLf);
        const QString vba7 = codeText({block}, CodeFor::Vba7, nullptr, headers_).chopped(2);
        // Set before the test for changes, so that a Type which had a LongPtr from the start also
        // counts for the questions about Len.
        type.changesSize = vba7.contains(kLongPtr, Qt::CaseInsensitive) ||
                           vba7.contains(QStringLiteral("LongLong"), Qt::CaseInsensitive);
        if (vba7 == original)
            continue;
        QString text =
            code_ == CodeFor::Vba7 ? vba7 : codeText({block}, code_, nullptr, headers_).chopped(2);
        if (!endComment.isEmpty()) {
            static const QRegularExpression endType(
                QStringLiteral("^([ \\t]*End[ \\t]+Type)[ \\t]*(?=\\r?$)"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
            // The text may hold the Type several times, one for each #If branch, and the comment
            // goes after each End Type. Backslashes in it are doubled because the replacement
            // would read "\1" in a comment as a captured group.
            text.replace(
                endType,
                QStringLiteral("\\1") +
                    QString(endComment).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
        }
        // What each member became.
        QHash<QString, QString> before;
        for (const QString& line : original.split(kCrLf)) {
            const QRegularExpressionMatch m = memberLine.match(line);
            if (m.hasMatch())
                before.insert(key(m.captured(1)), m.captured(2));
        }
        QStringList changes;
        bool byNames = false;
        for (const QString& line : vba7.split(kCrLf)) {
            const QRegularExpressionMatch m = memberLine.match(line);
            if (!m.hasMatch() || sameWord(before.value(key(m.captured(1))), m.captured(2)))
                continue;
            const int slot = type.members.value(key(m.captured(1)), -1);
            // This member changed without being marked, so the code rules did it by its name; the
            // reason in the note must then say so.
            if (slot < 0 || !slots_[size_t(slot)].marked)
                byNames = true;
            changes << QStringLiteral("%1 As %2").arg(m.captured(1), m.captured(2));
        }
        spanEnd_.insert(first, last);
        replaced_.insert(first, joined(text, {}));
        wrapped_.insert(first, code_ != CodeFor::Vba7);
        // The remaining lines of the block get the null string and are written as nothing, since
        // the first line now stands for all of them.
        for (int l = first + 1; l <= last; ++l)
            replaced_.insert(l, QString());
        const QString why = type.byReference ? QStringLiteral("by the Windows API reference")
                            : byNames ? QStringLiteral("members named as handles, or that take "
                                                       "one in this module")
                                      : QStringLiteral("members that take a handle or pointer in "
                                                       "this module");
        notes_.push_back(
            {logicals_[size_t(first)].first + 1, 0,
             QStringLiteral("Type %1: %2")
                 .arg(type.name, changes.isEmpty() ? QStringLiteral("laid out anew")
                                                   : changes.join(QStringLiteral(", "))),
             why, false});
    }
}

ConvertedModule Converter::assemble() {
    // Each changed variable, parameter or result on its line.
    QHash<int, std::vector<Edit>> edits;
    for (const Slot& slot : slots_) {
        if (!slot.marked || slot.kind == Slot::Kind::Member)
            continue;
        std::vector<Edit>& line = edits[slot.logical];
        if (slot.typeAt >= 0) {
            line.push_back({slot.typeAt, slot.type.size(), kLongPtr});
        } else {
            // The type character goes, and the clause is put in after the name or its brackets:
            // "h&" becomes "h As LongPtr".
            line.push_back({slot.suffixAt, 1, QString()});
            line.push_back({slot.asAt, 0, QStringLiteral(" As LongPtr")});
        }
        const QString what =
            slot.kind == Slot::Kind::Parameter
                ? QStringLiteral("%1's parameter %2 As LongPtr").arg(slot.owner, slot.name)
            : slot.kind == Slot::Kind::Result ? QStringLiteral("%1 returns LongPtr").arg(slot.name)
                                              : QStringLiteral("%1 As LongPtr").arg(slot.name);
        notes_.push_back({logicals_[size_t(slot.logical)].first + 1, 0, what, slot.why, false});
    }
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        const QString& text = logicals_[size_t(it.key())].text;
        const QString vba7 = applied(text, it.value());
        // For older code both forms are kept, the new one for VBA7 and the line as it was under
        // #Else. The first line is then the directive, which wrapped_ records.
        replaced_.insert(it.key(), code_ == CodeFor::Vba7 ? vba7
                                                          : QStringLiteral("#If VBA7 Then\n") +
                                                                vba7 + QStringLiteral("\n#Else\n") +
                                                                text + QStringLiteral("\n#End If"));
        wrapped_.insert(it.key(), code_ != CodeFor::Vba7);
    }

    ConvertedModule module;
    QHash<int, int> convertedLine; // first physical line as read: as converted
    int out = 0;
    for (size_t l = 0; l < logicals_.size(); ++l) {
        const Logical& line = logicals_[l];
        const auto found = replaced_.constFind(int(l));
        convertedLine.insert(line.first + 1, out + 1 + (wrapped_.value(int(l)) ? 1 : 0));
        if (found == replaced_.constEnd()) {
            for (int p = line.first; p < line.first + line.count; ++p) {
                module.text += lines_[size_t(p)].text + lines_[size_t(p)].ending;
                ++out;
            }
            continue;
        }
        // This must be tested before replacement is called, which would turn the null string into
        // an empty line.
        if (found->isNull()) // a Type block's line, written with its first
            continue;
        for (const Line& piece : replacement(int(l), *found)) {
            module.text += piece.text + piece.ending;
            ++out;
        }
    }
    for (ModuleNote& note : notes_)
        note.convertedLine = convertedLine.value(note.line, note.line);
    // Notes arise step by step, declarations first, and are put in the order of the module here.
    // Being stable, the sort leaves notes on one line in the order they arose.
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const ModuleNote& a, const ModuleNote& b) { return a.line < b.line; });
    module.notes = std::move(notes_);
    return module;
}

ConvertedModule Converter::run() {
    readLogicalLines();
    readStructure();
    // The declarations first: their 64-bit types are what the calls go by.
    convertDeclarations();
    // Until nothing changes: each pass that goes on has made a Long a
    // LongPtr, which never goes back, so the passes are at most one more
    // than the variables.
    do {
        // A pointer can need several passes. With "a = b" standing before "b = VarPtr(x)", the
        // first pass marks b, the second a, and the third finds nothing more.
        changed_ = false;
        for (const Statement& statement : statements_)
            evaluate(statement, false);
        matchProperties();
    } while (changed_);
    // The Types before the questions, which ask which of them change size.
    convertTypes();
    // Meets the same types as the last pass of the loop, so it marks nothing new and the Types
    // just converted stay valid. It only adds the questions.
    for (const Statement& statement : statements_)
        evaluate(statement, true);
    return assemble();
}
} // namespace

int ConvertedModule::changes() const {
    // Each note is either a change or a question, so questions can be counted as the rest.
    return int(std::count_if(notes.begin(), notes.end(),
                             [](const ModuleNote& note) { return !note.question; }));
}

int ConvertedModule::questions() const {
    return int(notes.size()) - changes();
}

ConvertedModule convertModule(const QString& text, CodeFor code, const WinApiReference* headers) {
    // Nothing is read in this case: the text comes back as given, with no notes.
    if (code == CodeFor::AsImported)
        return {text, {}};
    return Converter(text, code, headers).run();
}
