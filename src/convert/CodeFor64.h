#pragma once

// The code handed on for 64-bit Office: the rules that turn an imported
// 32-bit statement into one that compiles under VBA7, and the helpers that
// find the types and constants a statement needs. Stored items never change;
// these work on copies of their text.

#include <QString>

class WinApiReference;
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

enum class CodeFor { AsImported, Vba7, Vba7AndOlder };

// In the order they are offered.
inline constexpr std::array<CodeFor, 3> kEveryCodeFor{CodeFor::AsImported, CodeFor::Vba7,
                                                      CodeFor::Vba7AndOlder};

// "As Imported", "64-bit (VBA7)", "VBA7 and Older".
QString codeForText(CodeFor code);

enum class StatementKind { Declaration, Constant, Type, Enum, Other };

// Told by the statement's first keywords, letter case ignored.
StatementKind statementKind(const QString& statement);

// The functions whose 32-bit declarations return a handle, a pointer or an
// LRESULT in a Long, without their A/W suffix, in alphabetical order.
const QStringList& functionsReturningHandles();

// The statement as 64-bit VBA7 code. A declaration or Type the Windows API
// reference knows takes its types from there; other declarations and Types
// are typed by their argument and member names; constants, enumerations and
// whatever the rules cannot read come back unchanged.
QString vba7Statement(const QString& statement);

// The statement as code for VBA 6 (Office before 2010): the reference's
// 32-bit form, else the statement; either without PtrSafe, with LongPtr made
// Long and LongLong Currency. A constant whose value needs 64 bits is a
// comment line.
QString olderStatement(const QString& statement);

// How the declarations of a code text were typed.
struct CodeReport {
    int checked = 0;     // by the Windows API reference
    QStringList guessed; // by their argument names, each name once
};

// Each statement, written in the given code, followed by CR LF. For
// Vba7AndOlder the whole text stands once between #If VBA7 / #Else / #End If,
// and what 32- and 64-bit VBA7 must declare apart stands in #If Win64 inside.
// Codes other than AsImported declare each name once, from the statement
// that suits the code best.
// headers: the references of the libraries read from C headers, consulted
// before the Windows API's; a declaration 32-bit VBA cannot call (not
// stdcall) has a comment line before it in the 32-bit code and As Imported.
QString codeText(const QStringList& statements, CodeFor code, CodeReport* report = nullptr,
                 const WinApiReference* headers = nullptr);

// "12 declarations checked against the Windows API reference. ..."
QString codeReportText(const CodeReport& report);

// The NAMEs of "As NAME" in a declaration or a type block that are not
// VBA's own types, each once, in the order they appear.
QStringList typeNamesUsed(const QString& statement);

// The names in a constant's value, each once, in the order they appear.
QStringList constantNamesUsed(const QString& statement);

// The statement of the library's item with this name, if there is one.
using StatementLookup = std::function<std::optional<QString>(const QString& name)>;

// The types and constants the seeds use, and those they use in turn, each
// once and in the order found; the seeds themselves are not repeated.
QStringList statementsUsed(const QStringList& seeds, const StatementLookup& lookup);

// Types, then constants, then everything else, each group in the given order.
QStringList typesAndConstantsFirst(const QStringList& statements);
