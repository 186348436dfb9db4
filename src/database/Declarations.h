#pragma once

// How the lines of a declaration file become items: which lines are
// recognised, how an item's name and DLL are cut out of its line, and how a
// type block gathers its lines. Free of the window and the database.

#include <QString>

enum class LineKind { Skipped, Constant, Declaration, Type };

// The kind of a line trimmed of spaces; letter case counts.
LineKind ClassifyLine(const QString& trimmed);

// What a line lacks when it cannot be cut into its parts.
enum class Missing { Nothing, Equals, LibClause, ClosingQuote };

// Where the parts of a line are, or what is missing.
struct Cut {
    QString name;
    QString dll;
    Missing missing = Missing::Nothing;
};

// "Public Const X As Long = 5" gives "X As Long".
Cut CutConstant(const QString& trimmed);
// Name and DLL of a Declare line; the name ends before the Lib clause.
Cut CutDeclaration(const QString& trimmed);
// "Type RECT" gives "RECT".
QString TypeName(const QString& trimmed);

// One item as it is stored.
struct DeclarationItem {
    int type = 0; // API type code
    QString name;
    QString statement;
    QString dll; // declarations only
};

// Takes the lines of a file one by one and completes an item for every
// recognised line or type block. A block that the file cuts off is dropped.
class DeclarationParser {
public:
    // The next line as read, without its line end. True when it completes
    // an item. Throws AppError when a recognised line cannot be cut into
    // its parts; the text names the line, what it lacks and its start.
    bool feed(const QString& line);

    // True while a type block is open: the next line belongs to it.
    bool inBlock() const { return inBlock_; }
    // The item the last feed completed.
    const DeclarationItem& item() const { return item_; }

private:
    DeclarationItem item_;
    qint64 lineNumber_ = 0;
    bool inBlock_ = false;
};

// The failure text for line number lineNumber, trimmed, lacking missing.
QString CutFailureText(qint64 lineNumber, const QString& trimmed, Missing missing);
