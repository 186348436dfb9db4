/*
 * Builds repeatable test data and reports how long work on it took. Two seeded generators, one for
 * short counted names and one for names put together from word tables, both end up as a vector of
 * Item, made by items(). From there the data goes to fileText as text for an import, to
 * distinctTrigrams for a count, or through store into the database and its search index; fill
 * joins the making and the storing. Samples gathers the milliseconds of the runs and the print
 * functions write them out. A generator's state moves on with every draw, so an added or reordered
 * draw changes the data that follows it.
 */
#pragma once

// What the benchmarks share: declarations that read like the Windows API's
// (a verb, a noun, a suffix; parameters), a database filled with them as the
// import leaves it, and the figures of repeated runs.

#include "database/AppContext.h"
#include "database/SearchIndex.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace bench {

// A generated declaration before it becomes an Item. The name and dll stand here on their own
// although the statement holds them too, because the database keeps them in columns of their own.
struct Declaration {
    QString name;
    QString statement;
    QString dll;
};

// Declarations in which, of every 100 names, about 5 hold "String", about 5
// start with "Query" and 0.5 hold "Cancel"; of every 100 statements about 4
// hold "hdc". The same seed gives the same declarations.
class Declarations {
public:
    // Two generators with the same seed run in step, so a benchmark can build its data again
    // instead of keeping it.
    explicit Declarations(unsigned seed = 1) : random_(seed) {}

    Declaration next() {
        // The shares promised above follow from the table sizes: "Query" is one of 20 verbs and
        // "String" one of 20 nouns, hence about 5 in 100 each. The sizes are written as plain
        // numbers in the pick calls below, so a table that grows or shrinks needs its number
        // changed as well; too large a number would read past the table's end.
        static const char* const verbs[] = {
            "Get",  "Set",  "Create", "Delete", "Query", "Enum", "Open", "Close", "Read", "Write",
            "Find", "Load", "Send",   "Post",   "Draw",  "Copy", "Move", "Init",  "Free", "Map"};
        static const char* const nouns[] = {"Window",  "File",   "Handle", "Process", "Thread",
                                            "Service", "Key",    "Value",  "Device",  "Object",
                                            "Menu",    "Dialog", "Icon",   "Cursor",  "Brush",
                                            "Font",    "Bitmap", "Region", "Timer",   "String"};
        static const char* const suffixes[] = {"", "A", "W", "Ex", "ExA", "ExW"};
        static const char* const dlls[] = {"kernel32", "user32", "gdi32", "advapi32", "shell32"};
        static const char* const params[] = {"ByVal hWnd As Long",    "ByVal lpString As String",
                                             "ByVal dwFlags As Long", "ByVal nIndex As Long",
                                             "lpRect As RECT",        "ByVal hInstance As Long",
                                             "ByVal wParam As Long",  "ByVal lParam As Long",
                                             "ByVal nCount As Long",  "ByVal lpBuffer As String"};
        // The running number ends the name and no table word holds a digit, so two names of one
        // generator can't be equal, even when verb, noun and suffix are.
        const int n = count_++;
        // One name in 200 gets "Cancel", which makes the 0.5 in 100. The verb table is drawn from
        // only in the other case, so the number of draws differs between the two.
        const QString verb = QLatin1String(pick(200) == 0 ? "Cancel" : verbs[pick(20)]);
        Declaration d;
        d.name = verb + QLatin1String(nouns[pick(20)]) + QLatin1String(suffixes[pick(6)]) +
                 QString::number(n);
        d.dll = QLatin1String(dlls[pick(5)]);
        QStringList list;
        // One to three parameters, drawn independently, so the same one can come twice in a
        // statement.
        const int width = 1 + pick(3);
        for (int i = 0; i < width; ++i)
            list << QLatin1String(params[pick(10)]);
        // One in 25 draws a device context.
        if (pick(25) == 0)
            list.insert(pick(int(list.size()) + 1), QStringLiteral("ByVal hdc As Long"));
        // The form of arg() with several strings fills the places in one pass, and %1 is used
        // twice: as the name and as the alias.
        d.statement = QStringLiteral("Declare Function %1 Lib \"%2\" Alias \"%1\" (%3) As Long")
                          .arg(d.name, d.dll, list.join(QStringLiteral(", ")));
        return d;
    }

private:
    // Gives 0 to below - 1, so below has to be at least 1. The standard leaves the distribution's
    // method to the library, so the same seed is sure to give the same numbers only with the same
    // standard library.
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
    std::mt19937 random_;
    // Goes on over the generator's whole life and is independent of the seed: the first name ends
    // in 0, the second in 1.
    int count_ = 0;
};

// What the corpus-style data is made of: the words, prefixes and tails of
// the Windows API's names, put together by a seeded generator.
namespace words {
inline const char* const verbs[] = {
    "Get",       "Set",       "Create",  "Delete",   "Query",   "Enum",     "Open",
    "Close",     "Read",      "Write",   "Find",     "Load",    "Send",     "Post",
    "Draw",      "Copy",      "Move",    "Init",     "Free",    "Map",      "Unmap",
    "Register",  "Remove",    "Add",     "Insert",   "Lock",    "Unlock",   "Flush",
    "Reset",     "Start",     "Stop",    "Wait",     "Notify",  "Attach",   "Detach",
    "Convert",   "Format",    "Parse",   "Validate", "Check",   "Allocate", "Release",
    "Acquire",   "Import",    "Export",  "Install",  "Cancel",  "Update",   "Replace",
    "Select",    "Show",      "Hide",    "Enable",   "Disable", "Begin",    "End",
    "Duplicate", "Terminate", "Suspend", "Resume",   "Compare", "Search",   "Connect",
    "Disconnect"};
// A few nouns stand here twice, such as "Page" and "Status", and are drawn twice as often for it.
inline const char* const nouns[] = {
    "Window",      "File",       "Handle",    "Process",  "Thread",      "Service",
    "Key",         "Value",      "Device",    "Object",   "Menu",        "Dialog",
    "Icon",        "Cursor",     "Brush",     "Font",     "Bitmap",      "Region",
    "Timer",       "String",     "Text",      "Length",   "Class",       "Info",
    "Security",    "Token",      "Privilege", "Mixer",    "Line",        "Control",
    "Volume",      "Directory",  "Path",      "Module",   "Library",     "Resource",
    "Clipboard",   "Format",     "Palette",   "Color",    "Pen",         "Metafile",
    "Printer",     "Job",        "Port",      "Monitor",  "Display",     "Adapter",
    "Socket",      "Address",    "Host",      "Protocol", "Session",     "Credential",
    "Certificate", "Store",      "Crypt",     "Hash",     "Provider",    "Context",
    "Event",       "Mutex",      "Semaphore", "Pipe",     "Mailslot",    "Heap",
    "Memory",      "Page",       "Section",   "View",     "Registry",    "Environment",
    "Variable",    "Console",    "Buffer",    "Screen",   "Input",       "Output",
    "Keyboard",    "Mouse",      "Joystick",  "Wave",     "Midi",        "Stream",
    "Codec",       "Media",      "Volume",    "Drive",    "Partition",   "Disk",
    "Cluster",     "Acl",        "Ace",       "Sid",      "Group",       "User",
    "Account",     "Domain",     "Trust",     "Policy",   "Audit",       "Log",
    "Record",      "Task",       "Schedule",  "Fiber",    "Pool",        "Work",
    "Callback",    "Hook",       "Message",   "Queue",    "Accelerator", "Caret",
    "Scroll",      "Bar",        "Rect",      "Point",    "Size",        "Extent",
    "Origin",      "Mode",       "Flags",     "State",    "Status",      "Name",
    "Version",     "Attributes", "Time",      "Date",     "Zone",        "Locale",
    "Language",    "Code",       "Page",      "Char",     "Glyph",       "Outline",
    "Metrics",     "Kerning",    "Pair",      "Table",    "Entry",       "Item",
    "List",        "Tree",       "Node",      "Property", "Sheet",       "Wizard",
    "Toolbar",     "Status",     "Tab",       "Header",   "Column",      "Row",
    "Cell",        "Image",      "Thumbnail", "Shortcut", "Link",        "Folder",
    "Shell",       "Desktop",    "Station",   "Job",      "Object",      "Namespace"};
// Repeated entries serve as weights: 8 of the 24 are empty, so one declaration in three has no
// prefix.
inline const char* const prefixes[] = {"",    "",    "",     "",    "",    "",      "",    "",
                                       "Reg", "Nt",  "Zw",   "Rtl", "Wsa", "Crypt", "Cm",  "Setup",
                                       "Mci", "Ime", "Wnet", "Dde", "Sh",  "Path",  "Str", "Int"};
// Weighted the same way: 3 of 12 are empty, and "A" and "W" come twice, so each of these two ends
// one name in six.
inline const char* const tails[] = {"", "", "", "A", "W", "A", "W", "Ex", "ExA", "ExW", "2", "32"};
inline const char* const constantPrefixes[] = {
    "WM",      "SW",      "SWP",  "WS",      "WS_EX",   "ERROR",      "FILE",
    "GENERIC", "HKEY",    "KEY",  "REG",     "PROCESS", "TOKEN",      "SE",
    "CRYPT",   "CERT",    "MB",   "IDC",     "VK",      "MIXERLINE",  "MIXERCONTROL",
    "MCI",     "SND",     "LB",   "CB",      "EM",      "BM",         "TB",
    "TVM",     "LVM",     "HDM",  "PBS",     "DRIVE",   "MEM",        "PAGE",
    "SEC",     "CF",      "CS",   "COLOR",   "DT",      "PS",         "BS",
    "ES",      "SS",      "SM",   "SPI",     "HWND",    "GWL",        "SC",
    "MF",      "TPM",     "DM",   "DMPAPER", "DC",      "FW",         "OUT_DEFAULT",
    "LANG",    "SUBLANG", "SORT", "NORM",    "SERVICE", "SC_MANAGER", "EVENTLOG",
    "INTERNET"};
inline const char* const constantWords[] = {
    "COMPONENTTYPE", "DST",          "SRC",          "SPEAKERS",    "HEADPHONES", "LINE",
    "WAVEOUT",       "MICROPHONE",   "VOLUME",       "MUTE",        "CREATE",     "DESTROY",
    "MOVE",          "SIZE",         "ACTIVATE",     "FOCUS",       "ENABLE",     "PAINT",
    "CLOSE",         "QUERY",        "ENDSESSION",   "QUIT",        "ERASEBKGND", "SHOWWINDOW",
    "HIDE",          "NORMAL",       "MAXIMIZE",     "MINIMIZE",    "RESTORE",    "NOSIZE",
    "NOMOVE",        "NOZORDER",     "FRAMECHANGED", "ACCESS",      "DENIED",     "INVALID",
    "HANDLE",        "PARAMETER",    "NOT",          "FOUND",       "READ",       "WRITE",
    "EXECUTE",       "ALL",          "SHARE",        "DELETE",      "ATTRIBUTE",  "HIDDEN",
    "SYSTEM",        "ARCHIVE",      "CLASSES",      "ROOT",        "CURRENT",    "USER",
    "LOCAL",         "MACHINE",      "NOTIFY",       "CHANGE",      "VALUE",      "SUBKEY",
    "TERMINATE",     "SUSPEND",      "RESUME",       "ADJUST",      "PRIVILEGES", "DEFAULT",
    "OWNER",         "GROUP",        "PRIMARY",      "SECONDARY",   "CONTEXT",    "PROV",
    "RSA",           "FULL",         "VERIFY",       "SILENT",      "MACHINE",    "KEYSET",
    "ICON",          "ERROR",        "WARNING",      "INFORMATION", "QUESTION",   "OK",
    "CANCEL",        "RETRY",        "IGNORE",       "YES",         "NO",         "ARROW",
    "IBEAM",         "WAIT",         "CROSS",        "UPARROW",     "BACK",       "TAB",
    "CLEAR",         "RETURN",       "SHIFT",        "CONTROL",     "MENU",       "PAUSE",
    "CAPITAL",       "ESCAPE",       "SPACE",        "PRIOR",       "NEXT",       "HOME",
    "LEFT",          "RIGHT",        "UP",           "DOWN",        "ITEM",       "STRING",
    "TEXT",          "LENGTH",       "SELECTION",    "INDEX",       "COUNT",      "DATA",
    "STATE",         "STYLE",        "MASK",         "FLAG",        "TYPE",       "MODE",
    "REMOTE",        "FIXED",        "CDROM",        "RAMDISK",     "COMMIT",     "RESERVE",
    "RELEASE",       "NOACCESS",     "READONLY",     "READWRITE",   "GUARD",      "IMAGE",
    "BITMAP",        "METAFILEPICT", "SYLK",         "DIF",         "TIFF",       "OEMTEXT",
    "DIB",           "PALETTE",      "PENDATA",      "AUTO",        "START",      "DEMAND",
    "DISABLED",      "RUNNING",      "STOPPED",      "PAUSED",      "ENUMERATE",  "DEPENDENTS",
    "INTERROGATE",   "OPEN",         "CONNECT",      "PROXY",       "DIRECT"};
inline const char* const dlls[] = {
    "kernel32", "user32",   "gdi32",  "advapi32", "shell32", "comctl32", "comdlg32", "winmm",
    "ole32",    "oleaut32", "ws2_32", "wininet",  "crypt32", "netapi32", "version",  "winspool.drv",
    "mpr",      "setupapi", "imm32",  "shlwapi",  "ntdll",   "secur32",  "userenv",  "psapi"};
inline const char* const hungarian[] = {"h",  "lp", "lpsz", "dw", "n",   "cb", "pv",
                                        "ph", "b",  "w",    "u",  "lpw", "i",  "pdw"};
// "Long" fills 3 of the 10 places and is therefore the type of about three parameters in ten.
inline const char* const vbTypes[] = {"Long", "Long", "Long",    "String",   "Integer",
                                      "Any",  "Byte", "Boolean", "Currency", "Double"};
} // namespace words

// One item as the import stores it.
struct Item {
    // CorpusItems gives 1 to a declaration, 2 to a constant and 3 to a type. store() writes the
    // number as it is and looks at it to decide whether the row gets a DLL.
    int type = 1; // API type code
    QString name;
    QString statement;
    QString dll; // declarations only
};

// Items as a corpus of declaration files holds them: of 100 about 70
// declarations, 25 constants and 5 types, with names built from the words
// above ("GetWindowTextLengthW", "RegQueryValueExA",
// "MIXERLINE_COMPONENTTYPE_DST_SPEAKERS"), each name once, in no order. The
// same seed gives the same items.
class CorpusItems {
public:
    explicit CorpusItems(unsigned seed = 1) : random_(seed) {}

    Item next() {
        // Of the values 0 to 99, 0 to 69 make a declaration, 70 to 94 a constant and 95 to 99 a
        // type, which is the 70, 25 and 5 in 100. The helpers fill the item in place; dll stays
        // null for the last two kinds.
        const int kind = pick(100);
        Item item;
        if (kind < 70)
            declaration(item);
        else if (kind < 95)
            constant(item);
        else
            type(item);
        return item;
    }

private:
    // Takes the table's length from its type, so the word tables can grow without a number to
    // change here. A longer table still changes which items a seed gives.
    template <size_t N> const char* any(const char* const (&list)[N]) { return list[pick(int(N))]; }
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

    // A name not given before: built again with one word more until it is new.
    template <typename Build> QString distinct(Build build) {
        // The first try asks for no extra words, the second for one, and so on, so the growing
        // length ends the loop even when short names run out. Each try builds the name afresh with
        // new draws. Names are compared with their case folded, so "GETWINDOW" counts as taken
        // once "GetWindow" was given.
        for (int words = 0;; ++words) {
            QString name = build(words);
            if (!taken_.contains(name.toCaseFolded())) {
                taken_.insert(name.toCaseFolded());
                return name;
            }
        }
    }

    // A noun of the Windows API, or of a vendor's: one in three made of
    // syllables ("Vortal", "Kesimo"), as product and chip names are.
    QString noun() {
        // The vendor words are made once, at the first call, from the same random numbers as
        // everything else. That call uses up many thousands of draws, so moving it would change
        // the items that come after.
        if (vendorNouns_.empty()) {
            static const char* const onsets[] = {"b", "c", "d",  "f",  "g",  "h",  "j",  "k", "l",
                                                 "m", "n", "p",  "qu", "r",  "s",  "t",  "v", "w",
                                                 "x", "z", "ch", "sh", "th", "st", "tr", "br"};
            static const char* const vowels[] = {"a", "e", "i", "o", "u", "y", "ea", "io", "ou"};
            static const char* const codas[] = {"", "", "", "n", "r", "s", "x", "l", "m", "t"};
            for (int i = 0; i < 20000; ++i) {
                QString word;
                // Two or three syllables of onset, vowel and coda; the empty codas leave 3
                // syllables in 10 open. "v", "o", "r" and "t", "a", "l" give "Vortal".
                for (int k = 2 + pick(2); k > 0; --k)
                    word += QLatin1String(any(onsets)) + QLatin1String(any(vowels)) +
                            QLatin1String(any(codas));
                // The word can't be empty here, because it has at least two syllables and neither
                // the onsets nor the vowels hold an empty entry.
                word[0] = word[0].toUpper();
                // One word in three ends in a number from 0 to 999, as in "Vortal512". Repeated
                // words are kept, since distinct() looks after the finished names.
                if (pick(3) == 0)
                    word += QString::number(pick(1000));
                vendorNouns_.push_back(word);
            }
        }
        if (pick(3) == 0)
            return vendorNouns_[size_t(pick(int(vendorNouns_.size())))];
        return QLatin1String(any(words::nouns));
    }

    QString parameter() {
        // One or two nouns behind a short type prefix: "lpsz", "Window" and "Text" make
        // "lpszWindowText".
        QString name = QLatin1String(any(words::hungarian)) + noun();
        if (pick(3) == 0)
            name += noun();
        const QString type = QLatin1String(any(words::vbTypes));
        // A String is passed ByVal without a further draw; another type is in three cases of four.
        // The rest have no keyword at all, as in "dwFlags As Long".
        return (type == QLatin1String("String") || pick(4) != 0 ? QStringLiteral("ByVal ")
                                                                : QString()) +
               name + QStringLiteral(" As ") + type;
    }

    void declaration(Item& item) {
        item.type = 1;
        // Drawn outside the builder, so it stays the same over the tries and extra nouns go in
        // front of it: "GetWindow" with the tail "W" can grow to "GetWindowTextW", not to
        // "GetWindowWText".
        const QString tail = QLatin1String(any(words::tails));
        item.name = distinct([&](int more) {
            QString name =
                QLatin1String(any(words::prefixes)) + QLatin1String(any(words::verbs)) + noun();
            // Both counters go down together, so the loop runs as often as the larger one says,
            // not their sum. With i = 1 and more = 0 it adds one noun, with i = 0 and more = 2
            // two, with i = 1 and more = 2 also two.
            for (int i = pick(3) == 0 ? 1 : 0; i > 0 || more > 0; --i, --more)
                name += noun();
            return name + tail;
        });
        item.dll = QLatin1String(any(words::dlls));
        QStringList parameters;
        // None to five parameters; with none the statement has an empty pair of parentheses.
        for (int i = pick(6); i > 0; --i)
            parameters << parameter();
        const bool sub = pick(8) == 0;
        // The alias is the name with a tail drawn anew, so it can equal the name or be longer:
        // "RegOpenKey" may stand for "RegOpenKeyA". One statement in eight is a Sub and then ends
        // after the parentheses, without a return type.
        item.statement =
            QStringLiteral("Declare %1 %2 Lib \"%3\" Alias \"%4\" (%5)%6")
                .arg(sub ? QStringLiteral("Sub") : QStringLiteral("Function"), item.name, item.dll,
                     item.name + QLatin1String(any(words::tails)),
                     parameters.join(QStringLiteral(", ")),
                     sub ? QString() : QStringLiteral(" As ") + QLatin1String(any(words::vbTypes)));
    }

    void constant(Item& item) {
        item.type = 2;
        item.name = distinct([&](int more) {
            QString name = QLatin1String(any(words::constantPrefixes));
            // One to three words after the prefix, and one more for each failed try. One word in
            // five comes from noun() and is put in capitals, which brings vendor words into the
            // constants too.
            for (int i = 1 + pick(3) + more; i > 0; --i)
                name += u'_' + (pick(5) == 0 ? noun().toUpper()
                                             : QString(QLatin1String(any(words::constantWords))));
            return name;
        });
        // Shifting a random 32-bit number right by 0 to 31 places spreads the values over all
        // magnitudes: 0xffffffff shifted by 24 is 255, shifted by 31 it is 1. Without the shift
        // nearly all values would have eight hexadecimal digits or close to it. The shift has to
        // stay below 32, the width of the type.
        const quint32 value = std::uniform_int_distribution<quint32>()(random_) >> pick(32);
        // Half are written in hexadecimal, so 255 reads &Hff, and half in decimal with a type. The
        // name goes in before the value, which works because a name holds no percent sign that the
        // second arg() could take for a place.
        item.statement =
            pick(2) == 0 ? QStringLiteral("Public Const %1 = &H%2").arg(item.name).arg(value, 0, 16)
                         : QStringLiteral("Public Const %1 As Long = %2").arg(item.name).arg(value);
    }

    void type(Item& item) {
        item.type = 3;
        item.name = distinct([&](int more) {
            // At least two nouns, then one more for each failed try.
            QString name = noun() + noun();
            for (; more > 0; --more)
                name += noun();
            return name.toUpper();
        });
        QString text = QStringLiteral("Type ") + item.name;
        // Two to seven fields, made like parameters. A field can't be ByVal in a Type, so the
        // keyword and its space, six characters, are cut off.
        for (int i = 2 + pick(6); i > 0; --i) {
            QString field = parameter();
            if (field.startsWith(QLatin1String("ByVal ")))
                field = field.mid(6);
            // The line breaks are part of the statement, so a type is one item but covers four to
            // nine lines in a file.
            text += QStringLiteral("\r\n    ") + field;
        }
        item.statement = text + QStringLiteral("\r\nEnd Type");
    }

    std::mt19937 random_;
    // Case-folded names of the items given so far, of the three kinds together: a constant can't
    // repeat a declaration's name either.
    QSet<QString> taken_;
    // Empty until noun() is first called, then unchanged.
    std::vector<QString> vendorNouns_;
};

// Which data a benchmark runs on.
enum class Data {
    Generated, // Declarations: counted names, nearly in order
    Corpus,    // CorpusItems, in no order
    // The same items that Corpus gives for the same count and seed, sorted by name. The two
    // therefore differ in order alone, and a difference in time between them comes from the order.
    CorpusInNameOrder,
};

inline const char* nameOf(Data data) {
    switch (data) {
    case Data::Generated:
        return "generated names";
    case Data::Corpus:
        return "corpus-style names, no order";
    case Data::CorpusInNameOrder:
        return "corpus-style names, in name order";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new one lacks its case.
    return "?";
}

// count items of the data, in the order it stores them.
inline std::vector<Item> items(Data data, int count, unsigned seed = 1) {
    std::vector<Item> all;
    all.reserve(size_t(count));
    if (data == Data::Generated) {
        Declarations declarations(seed);
        for (int i = 0; i < count; ++i) {
            Declaration d = declarations.next();
            all.push_back({1, d.name, d.statement, d.dll});
        }
        return all;
    }
    CorpusItems corpus(seed);
    for (int i = 0; i < count; ++i)
        all.push_back(corpus.next());
    // Corpus names differ even with case ignored, so no two items compare equal and the unstable
    // std::sort still gives one fixed order.
    if (data == Data::CorpusInNameOrder)
        std::sort(all.begin(), all.end(), [](const Item& a, const Item& b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
    return all;
}

// The distinct runs of three characters, letter case ignored, of the
// items' names and statements.
inline size_t distinctTrigrams(const std::vector<Item>& all) {
    // A run is packed into one number, 16 bits for each UTF-16 unit: "abc" becomes 0x006100620063.
    // Different runs thus give different keys and no strings need storing.
    std::unordered_set<quint64> seen;
    for (const Item& item : all)
        for (const QString* text : {&item.name, &item.statement}) {
            const QString folded = text->toCaseFolded();
            // A text of fewer than three characters adds nothing, as the size is signed and the
            // sum stays on the left. Name and statement are gone through separately, so no run
            // reaches from one into the other.
            for (qsizetype i = 0; i + 3 <= folded.size(); ++i)
                seen.insert(quint64(folded[i].unicode()) << 32 |
                            quint64(folded[i + 1].unicode()) << 16 | folded[i + 2].unicode());
        }
    return seen.size();
}

// The items as a declaration file: a type's block spans its lines.
inline QByteArray fileText(const std::vector<Item>& all) {
    // CRLF follows each statement, the last one included, and matches the breaks inside a type's
    // block.
    QByteArray text;
    for (const Item& item : all)
        text += item.statement.toUtf8() + "\r\n";
    return text;
}

// Stores the items in libraries of equal size, in one transaction, and puts
// each library in the search index as its import would.
inline void store(AppContext& context, const std::vector<Item>& all, int libraries) {
    // One transaction spares a commit for each row, which would dominate the time taken to fill a
    // large database. The insert is prepared once and run with new values for each item.
    dao::Database& db = context.database();
    context.workspace().BeginTrans();
    dao::Statement insert =
        db.Prepare(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                  "APITypeID, DLL) VALUES (?, ?, ?, ?, ?)"));
    // Whole-number division, so libraries must be at least 1 and what is left over is not stored:
    // 1,000 items in 3 libraries give 333 each and 999 rows. Choose a count that the number of
    // libraries divides.
    const size_t perLibrary = all.size() / size_t(libraries);
    for (int lib = 1; lib <= libraries; ++lib) {
        db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                   {lib, QStringLiteral("Library %1").arg(lib)});
        // Library numbers begin at 1 but positions at 0: with 100 items each, library 2 takes the
        // items 100 to 199.
        for (size_t i = perLibrary * size_t(lib - 1); i < perLibrary * size_t(lib); ++i) {
            const Item& d = all[i];
            // Constants and types get a null DLL rather than an empty text.
            insert.Execute(
                {d.name, d.statement, lib, d.type, d.type == 1 ? QVariant(d.dll) : QVariant()});
        }
        // Is told only the library's number, so it comes after that library's rows are in the
        // table.
        indexLibrary(db, lib);
    }
    insert.Close();
    context.workspace().CommitTrans();
    // Moves the write-ahead log into the database file and cuts the log to nothing, so a benchmark
    // doesn't start with the fill's log still to be read. SQLite can't do this inside a write
    // transaction, hence its place after the commit.
    db.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The items are made in full and held in memory before the transaction begins.
inline void fill(AppContext& context, int count, int libraries, Data data = Data::Generated,
                 unsigned seed = 1) {
    store(context, items(data, count, seed), libraries);
}

// The data sets every benchmark reports on, today's generated names first.
inline constexpr Data kAllData[] = {Data::Generated, Data::Corpus, Data::CorpusInNameOrder};

// True when the program was started with the option.
inline bool hasOption(int argc, char** argv, const char* option) {
    // Starts at 1 to pass over the program's name. The whole argument has to match, letter case
    // included.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == option)
            return true;
    return false;
}

// The argument after the option; empty without one.
inline QString optionValue(int argc, char** argv, const char* option) {
    // Stops one short of the end, so an option in last place counts as having no value. The
    // argument that follows is taken as it is, even if it looks like an option itself.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == option)
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

// Milliseconds of repeated runs.
class Samples {
public:
    void add(double ms) { ms_.push_back(ms); }
    // Measures one call by elapsed time, not processor time, so waiting inside run counts too. The
    // nanoseconds divided by a million give milliseconds with their fraction, which matters for
    // runs shorter than one.
    template <typename F> double time(F run) {
        QElapsedTimer timer;
        timer.start();
        run();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        add(ms);
        return ms;
    }
    bool empty() const { return ms_.empty(); }
    double min() const { return ms_.empty() ? 0 : *std::min_element(ms_.begin(), ms_.end()); }
    double median() const {
        if (ms_.empty())
            return 0;
        // Sorts a copy, so the samples keep the order in which they were run.
        std::vector<double> sorted = ms_;
        std::sort(sorted.begin(), sorted.end());
        // With 15 runs this is index 7, the eighth value. For an even number it is the upper of
        // the two middle ones, not their mean: with 4 runs index 2, the third.
        return sorted[sorted.size() / 2];
    }
    size_t size() const { return ms_.size(); }

private:
    std::vector<double> ms_;
};

// "label: min x ms, median y ms (n runs)"
inline void print(const char* label, const Samples& s) {
    std::printf("  %-44s min %9.1f ms, median %9.1f ms (%zu runs)\n", label, s.min(), s.median(),
                s.size());
}

// "label: ... budget b ms: met / not met"
inline void printBudget(const char* label, const Samples& s, double budgetMs) {
    // The median decides, so a single slow run doesn't fail the budget and a single fast one
    // doesn't save it. A median equal to the budget counts as met.
    std::printf("  %-44s min %9.1f ms, median %9.1f ms (%zu runs); budget %.0f ms: %s\n", label,
                s.min(), s.median(), s.size(), budgetMs,
                s.median() <= budgetMs ? "met" : "NOT met");
}

} // namespace bench
