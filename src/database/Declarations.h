#pragma once

// How the lines of a declaration file become items: how physical lines
// continued with " _" join into one logical line, which logical lines are
// recognised, how an item's name and DLL are cut out of its line, and how a
// Type or Enum block gathers its lines. Free of the window and the database.

#include "database/Schema.h"

#include <QString>

enum class LineKind { Skipped, Constant, Declaration, Type, Enum };

// The kind of a logical line trimmed of spaces and tabs. Keywords match in
// any letter case and are followed by a space or tab: "Const" after an
// optional Public, Private or Global; "Declare" after an optional Public,
// Private, Friend or Global; "Type NAME" or "Enum NAME" after an optional
// Public or Private.
LineKind classifyLine(const QString& trimmed);

// What a line lacks when it cannot be cut into its parts.
enum class Missing { Nothing, Equals, LibClause, ClosingQuote };

// Where the parts of a line are, or what is missing.
struct Cut {
    QString name;
    QString dll;
    Missing missing = Missing::Nothing;
};

// The name an item of apiType is looked up by, from the name cut out of its
// line: a constant's ends before "As TYPE", and a type-declaration character
// (& % ! # @ $) at the end of a constant's or declaration's name is not part
// of it. Names already in that form come back unchanged.
QString itemName(ApiType apiType, const QString& cutName);

// One item as it is stored.
struct DeclarationItem {
    ApiType type = ApiType::Declares;
    QString name;
    QString statement;
    QString dll;     // declarations only
    qint64 line = 0; // the file's line it begins on, counted from 1
};

// Takes the lines of a file one by one and completes an item for every
// recognised logical line or Type or Enum block.
class DeclarationParser {
public:
    // The next line as read, without its line end. True when it completes
    // an item. Throws AppError when a recognised line cannot be cut into
    // its parts, or a logical line or block grows past the line reader's
    // limit; the text names the first line concerned and its start.
    bool feed(const QString& line);

    // Called once after the last line. Throws AppError when the file ends
    // inside a block or a continued line, naming where that began.
    void finish();

    // True while a block is open: the next line belongs to it.
    bool inBlock() const { return blockKind_ != LineKind::Skipped; }
    // The item the last feed completed.
    const DeclarationItem& item() const { return item_; }

private:
    bool takeLogicalLine(const QString& line);

    DeclarationItem item_;
    qint64 lineNumber_ = 0;
    // The logical line gathered so far and where it began.
    QString logicalLine_;
    qint64 logicalStart_ = 0;
    bool continued_ = false;
    // The open block: its kind, first line and where it began.
    LineKind blockKind_ = LineKind::Skipped;
    QString blockStart_;
    qint64 blockStartLine_ = 0;
};

// The failure text for line number lineNumber, trimmed, lacking missing.
QString cutFailureText(qint64 lineNumber, const QString& trimmed, Missing missing);
