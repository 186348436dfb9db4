// A 5,000-line module made 64-bit (tramsel-cli convert, the window's Convert
// Module to 64-bit...): within 1 s. Anchor from the same run: the same module
// read and written unchanged. The module: Declares of the Windows API's own
// functions in their 32-bit form, drawn in no order from the built-in library,
// a few Types, then procedures with realistic names in no order that hold
// handles in Longs, take them from the Declares and hand them on to each other.

#include "convert/CodeFor64.h"
#include "convert/ModuleConversion.h"
#include "database/WindowsApi.h"
#include "platform/core/Progress.h"
#include "platform/core/TextFile.h"

#include "BenchData.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {
// A declared function as the procedures need it: what to call and how many arguments to hand over.
struct Callable {
    QString name;
    int arguments = 0;
};

// Takes Functions only, because the generated procedures assign each call's result to a variable
// and a Sub has none. Trimming removes the carriage return that splitting at the line feed may
// leave.
QStringList declarationsOfTheLibrary() {
    QStringList declarations;
    for (const QByteArray& line : windowsApiLibraryText().split('\n'))
        if (line.startsWith("Public Declare PtrSafe Function"))
            declarations << olderStatement(QString::fromUtf8(line).trimmed());
    return declarations;
}

// Counts the commas between the first opening and the last closing parenthesis: two commas mean
// three arguments, and nothing in between means none. Going to the last one keeps the parentheses
// of an array parameter inside the list.
int argumentCount(const QString& declaration) {
    const qsizetype open = declaration.indexOf(QLatin1Char('('));
    const qsizetype close = declaration.lastIndexOf(QLatin1Char(')'));
    const QString inner = declaration.mid(open + 1, close - open - 1).trimmed();
    return inner.isEmpty() ? 0 : int(inner.count(QLatin1Char(',')) + 1);
}

QString moduleText(int lineCount) {
    const QStringList library = declarationsOfTheLibrary();
    if (library.isEmpty())
        return {};
    // Fixed seeds, here and for the procedure names, give the same module at each start.
    std::mt19937 random(5);
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(random);
    };
    static const QRegularExpression named(QStringLiteral("Function\\s+(\\w+)"));
    QStringList lines{QStringLiteral("Attribute VB_Name = \"Generated\""),
                      QStringLiteral("Option Explicit")};
    std::vector<Callable> declared;
    QSet<QString> names;
    // Draws until 300 different names are found, so the library has to hold at least that many for
    // the loop to end.
    while (declared.size() < 300) {
        const QString& declaration = library[pick(int(library.size()))];
        const QString name = named.match(declaration).captured(1);
        if (name.isEmpty() || names.contains(name))
            continue;
        names.insert(name);
        // Keeps the first line of the older form, so a declaration takes exactly one line of the
        // module.
        lines << declaration.section(QLatin1Char('\n'), 0, 0)
                     .replace(QStringLiteral("Public "), QStringLiteral("Private "));
        declared.push_back({name, argumentCount(declaration)});
    }
    // Held0 to Held3; the pick(4) in the procedures below relies on there being four. They come
    // before the first procedure, as VBA wants its declarations at the top.
    for (int t = 0; t < 4; ++t)
        lines << QStringLiteral("Private Type Held%1").arg(t) << QStringLiteral("    owner As Long")
              << QStringLiteral("    hIcon As Long") << QStringLiteral("    count As Long")
              << QStringLiteral("End Type");
    lines << QStringLiteral("Private mLast As Long");

    // Passes a zero for each parameter: three give "Name(0, 0, 0)", none gives the bare name.
    const auto callOf = [&](const Callable& callable) {
        QStringList zeros;
        for (int i = 0; i < callable.arguments; ++i)
            zeros << QStringLiteral("0");
        return callable.arguments == 0 ? callable.name
                                       : callable.name + u'(' + zeros.join(u", ") + u')';
    };
    bench::Declarations words(11);
    QString previous;
    while (lines.size() < lineCount) {
        // Cuts the name at its first capital A, which among these words occurs only in the
        // suffixes, and adds the current line count. At 323 lines "GetWindowA0" becomes
        // "GetWindow323", while "GetWindowW0" becomes "GetWindowW0323".
        const QString name =
            words.next().name.section(QLatin1Char('A'), 0, 0) + QString::number(lines.size());
        const Callable& used = declared[size_t(pick(int(declared.size())))];
        // The Declare's result goes into hdc and on to a Type's field and the function's own
        // result, and hWnd goes to a module variable. The Longs cb and i only count, so handles
        // and plain numbers stand side by side.
        lines << QStringLiteral("Private Function %1(ByVal hWnd As Long, ByVal nCount As Long) As "
                                "Long")
                     .arg(name)
              << QStringLiteral("    Dim hdc As Long, cb As Long, lpData As Long")
              << QStringLiteral("    Dim i As Long, held As Held%1").arg(pick(4))
              << QStringLiteral("    hdc = ") + callOf(used)
              << QStringLiteral("    lpData = VarPtr(cb) + 4 ' the second field")
              << QStringLiteral("    For i = 1 To nCount: cb = cb + i: Next i")
              << QStringLiteral("    held.owner = hdc: held.count = cb")
              << QStringLiteral("    If hWnd <> 0 Then mLast = hWnd")
              << QStringLiteral("    %1 = hdc").arg(name) << QStringLiteral("End Function");
        // From the second round on, a Sub calls the function made before this one. That function's
        // name also stands inside a string, where it is text and no call.
        if (!previous.isEmpty())
            lines << QStringLiteral("Public Sub Run%1()").arg(name)
                  << QStringLiteral("    Dim h As Long, n As Long")
                  << QStringLiteral("    h = %1(0, 3): n = Len(\"%1\")").arg(previous)
                  << QStringLiteral("End Sub");
        previous = name;
    }
    // Rounds add 10 lines first and 14 after that, so the loop overshoots: 323 + 10 + 334 * 14 is
    // 5,009, and the last nine are cut off. The module therefore ends inside a procedure.
    lines.resize(lineCount);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
} // namespace

int main(int argc, char** argv) {
    // Removes the folder with the source and the target when main returns; only a module kept with
    // --module stays.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Generated.bas"));
    const QString target = dir.filePath(QStringLiteral("Generated-64.bas"));
    const QString text = moduleText(5000);
    if (text.isEmpty()) {
        std::printf("no declarations in the built-in library\n");
        return 1;
    }
    writeFileAtomically(source, encodeText(text));
    // --module FILE: the generated module, to look at.
    if (const QString kept = bench::optionValue(argc, argv, "--module"); !kept.isEmpty())
        writeFileAtomically(kept, encodeText(text));

    ModuleConversionRequest request;
    request.files = {source};
    request.output = target;
    request.force = true;
    NoProgress progress;
    // An untimed run that supplies the counts to print; work done only at first use falls here and
    // not into the samples.
    const ModuleConversionResult first = convertModules(request, progress);
    std::printf("5,000 lines: %d changes, %d questions\n", first.changes(), first.questions());

    for (const CodeFor code : {CodeFor::Vba7, CodeFor::Vba7AndOlder}) {
        request.code = code;
        bench::Samples converted, unchanged;
        for (int run = 0; run < 15; ++run) {
            // The two kinds of run take turns, so a change in the machine's load meets both alike.
            // Both write to the same target, and the anchor decodes and encodes as well, which
            // leaves the conversion itself as the main difference.
            unchanged.time([&] {
                QFile file(source);
                if (!file.open(QIODevice::ReadOnly))
                    return;
                const ModuleText read = decodeModule(file.readAll());
                writeFileAtomically(target, encodeModule(read, read.text));
            });
            converted.time([&] { convertModules(request, progress); });
        }
        std::printf("a 5,000-line module, %s:\n", codeForText(code).toUtf8().constData());
        bench::print("anchor: read and written unchanged", unchanged);
        // The budget is in milliseconds, so 1000 is the one second named at the top.
        bench::printBudget("converted", converted, 1000);
    }
    return 0;
}
