// The import of generated declaration files through the real
// ImportLibraryFile, headless, with its progress and yields; compared with a
// bare loop of the same prepared INSERTs on the same database.

#include "database/AppContext.h"
#include "database/Declarations.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Writes a file of items declarations, constants and type blocks (with
// comments between), streamed so the generator holds no file in memory.
void generate(const QString& path, int items) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        switch (i % 5) {
        case 0:
        case 3:
            chunk += "Declare Function Api" + n + " Lib \"kernel32\" Alias \"Api" + n +
                     "A\" (ByVal hWnd As Long, ByVal lpString As String) As Long\r\n";
            break;
        case 1:
        case 2:
            chunk += "Public Const CONST_" + n + " = &H" + QByteArray::number(i, 16) +
                     "   ' a constant\r\n";
            break;
        default:
            chunk += "Type STRUCT_" + n +
                     "\r\n    cbSize As Long\r\n    hWnd As Long\r\n    szName As String * "
                     "32\r\nEnd Type\r\n' comment\r\n\r\n";
            break;
        }
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

long peakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int itemCount(AppContext& context) {
    return context.database()
        .OpenRecordset(QStringLiteral("SELECT count(*) FROM APIStatements"))
        .Field(0)
        .toInt();
}

// Seconds for one import through the window.
double timeImport(frmAPI& form, const QString& path) {
    form.CDlg.FileName = path;
    form.CDlg.FileTitle = QFileInfo(path).fileName();
    QElapsedTimer timer;
    timer.start();
    form.ImportLibraryFile(path);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds for the same INSERTs in a bare loop.
double timeBareLoop(AppContext& context, const std::vector<DeclarationItem>& items, int libId) {
    QElapsedTimer timer;
    timer.start();
    dao::Statement insert = context.database().Prepare(
        QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, APITypeID, "
                       "DLL) VALUES (?, ?, ?, ?, ?)"));
    for (const DeclarationItem& item : items)
        insert.Execute({item.name, item.statement, libId, item.type,
                        item.type == ApiType::Declares ? QVariant(item.dll) : QVariant()});
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --quick: the large file has 100,000 items instead of 1,000,000.
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString dbPath = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    CreateSuppliedDatabase(dbPath);
    AppContext context(dbPath);
    context.open();
    setModalHandler([](const ModalRequest& r) {
        if (r.kind == ModalRequest::Kind::Message)
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        ModalAnswer answer;
        answer.text = QStringLiteral("Bench");
        return answer;
    });

    frmAPI form(context);
    form.Form_Load();
    // BENCH_HIDDEN=1 leaves the window hidden, to show what painting costs.
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        form.show();
    DoEvents();
    form.LoadMe();

    constexpr int kItems = 10000;
    const QString small = QDir(dir.path()).filePath(QStringLiteral("decl10k.txt"));
    generate(small, kItems);
    std::vector<DeclarationItem> items;
    {
        QFile file(small);
        file.open(QIODevice::ReadOnly);
        DeclarationParser parser;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (parser.feed(QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line)))
                items.push_back(parser.item());
    }

    std::vector<double> imports, loops;
    const int runs = 5;
    for (int run = 0; run < runs; ++run) {
        const int before = itemCount(context);
        imports.push_back(timeImport(form, small));
        if (itemCount(context) - before != kItems)
            qFatal("the import stored %d items, not %d", itemCount(context) - before, kItems);
        loops.push_back(timeBareLoop(context, items, 1000 + run));
    }
    const double importSeconds = median(imports), loopSeconds = median(loops);
    std::printf("10,000 items (%lld bytes), median of %d runs:\n", QFileInfo(small).size(), runs);
    std::printf("  import through ImportLibraryFile: %.3f s, %.0f items/s\n", importSeconds,
                kItems / importSeconds);
    std::printf("  bare loop of the prepared INSERT: %.3f s, %.0f items/s\n", loopSeconds,
                kItems / loopSeconds);
    std::printf("  ratio import / bare loop:         %.2f\n", importSeconds / loopSeconds);

    const int kLarge = quick ? 100000 : 1000000;
    const QString large = QDir(dir.path()).filePath(QStringLiteral("decl1m.txt"));
    generate(large, kLarge);
    const long peakBefore = peakKb();
    const int before = itemCount(context);
    const double largeSeconds = timeImport(form, large);
    const long peakAfter = peakKb();
    std::printf("%d items (%lld bytes): %.1f s, %.0f items/s, %d stored\n", kLarge,
                QFileInfo(large).size(), largeSeconds, kLarge / largeSeconds,
                itemCount(context) - before);
    std::printf("  peak memory (VmHWM) before %ld KiB, after %ld KiB\n", peakBefore, peakAfter);

    setModalHandler({});
    context.database().Close();
    return 0;
}
