/*
 * Builds the items of two small libraries from name, DLL and value, so that the statement text and
 * the separate fields of an item agree.
 */
#include "support/SearchLibraries.h"

#include "database/Schema.h"

TestItem declareItem(const QString& name, const QString& dll, const QString& args) {
    // One arg() call with all the values fills the places in a single pass, so a percent sign
    // inside a name or value is not taken for a place to fill.
    return {name, QStringLiteral("Declare Function %1 Lib \"%2\" %3 As Long").arg(name, dll, args),
            ApiType::Declares, dll};
}

TestItem constantItem(const QString& name, const QString& value) {
    return {name, QStringLiteral("Public Const %1 = %2").arg(name, value), ApiType::Constants, {}};
}

// Both constants begin with MAX, and MessageBoxA is the one declaration outside kernel32, so
// prefix and DLL searches have something to leave out.
std::vector<TestItem> kernelItems() {
    return {declareItem(QStringLiteral("GetTickCount"), QStringLiteral("kernel32")),
            declareItem(QStringLiteral("Beep"), QStringLiteral("kernel32"),
                        QStringLiteral("(ByVal dwFreq As Long, ByVal dwDuration As Long)")),
            declareItem(QStringLiteral("MessageBoxA"), QStringLiteral("user32")),
            declareItem(QStringLiteral("GetVersion"), QStringLiteral("kernel32")),
            constantItem(QStringLiteral("MAX_PATH"), QStringLiteral("260")),
            constantItem(QStringLiteral("MAXIMUM_WAIT"), QStringLiteral("64")),
            {QStringLiteral("RECT"),
             QStringLiteral("Type RECT\r\n    Left As Long\r\n    Top As Long\r\nEnd Type"),
             ApiType::Types,
             {}}};
}

// GetTickCount is here under winmm, so its name alone does not tell the two libraries apart. AXB
// fits A_B only if the underscore acts as a wildcard, and the quotes and SQL in other items must
// come through as plain text.
std::vector<TestItem> extrasItems() {
    return {declareItem(QStringLiteral("GetTickCount"), QStringLiteral("winmm")),
            constantItem(QStringLiteral("O'BRIEN"), QStringLiteral("\"It's\"")),
            constantItem(QStringLiteral("PCT100%"), QStringLiteral("100")),
            constantItem(QStringLiteral("AXB"), QStringLiteral("1")),
            constantItem(QStringLiteral("SELECT_ALL"), QStringLiteral("2 ' ; DROP TABLE x")),
            constantItem(QStringLiteral("STAR*"), QStringLiteral("3"))};
}
