// The import of generated declaration files through the real
// ImportLibraryFile, headless, to the end of its job on the worker; compared with
// its floor, the same prepared INSERTs in one transaction on the same
// database. Then 100,000 and 1,000,000 items, with the peak memory.

#include "BenchData.h"
#include "BenchWindow.h"
#include "database/AppContext.h"
#include "database/Declarations.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Progress.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    bench::waitForWork(form);
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds for the same INSERTs in one transaction: the floor of an import.
double timeFloor(AppContext& context, const std::vector<DeclarationItem>& items, int libId) {
    QElapsedTimer timer;
    timer.start();
    context.workspace().BeginTrans();
    dao::Statement insert = context.database().Prepare(
        QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, APITypeID, "
                       "DLL) VALUES (?, ?, ?, ?, ?)"));
    for (const DeclarationItem& item : items)
        insert.Execute({item.name, item.statement, libId, item.type,
                        item.type == ApiType::Declares ? QVariant(item.dll) : QVariant()});
    insert.Close();
    context.workspace().CommitTrans();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds to put the library's items in the search index.
double timeIndex(AppContext& context, int libId) {
    QElapsedTimer timer;
    timer.start();
    context.workspace().BeginTrans();
    indexLibrary(context.database(), libId);
    context.workspace().CommitTrans();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --quick: no million items.
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";

    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString dbPath = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    CreateSuppliedDatabase(dbPath);
    AppContext context(dbPath);
    context.open();
    // Each import under a name of its own: two libraries never share one.
    setModalHandler([imported = 0](const ModalRequest& r) mutable {
        if (r.kind == ModalRequest::Kind::Message) {
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
            std::exit(3);
        }
        ModalAnswer answer;
        answer.text = QStringLiteral("Bench %1").arg(++imported);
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

    bench::Samples imports, floors, indexes;
    const int runs = 7;
    for (int run = 0; run < runs; ++run) {
        const int before = itemCount(context);
        imports.add(timeImport(form, small) * 1000);
        if (itemCount(context) - before != kItems)
            qFatal("the import stored %d items, not %d", itemCount(context) - before, kItems);
        floors.add(timeFloor(context, items, 1000 + run) * 1000);
        indexes.add(timeIndex(context, 1000 + run) * 1000);
    }
    std::printf("%d items (%lld bytes):\n", kItems, QFileInfo(small).size());
    bench::print("import through ImportLibraryFile", imports);
    bench::print("anchor: the same INSERTs in one transaction", floors);
    bench::print("of which the search index would take", indexes);
    std::printf("  ratio import / floor, medians: %.2f; budget 2: %s\n",
                imports.median() / floors.median(),
                imports.median() <= 2 * floors.median() ? "met" : "NOT met");
    std::printf("  ratio import / (floor + index), medians: %.2f\n",
                imports.median() / (floors.median() + indexes.median()));

    for (const int large : quick ? std::vector<int>{100000} : std::vector<int>{100000, 1000000}) {
        const QString file = QDir(dir.path()).filePath(QStringLiteral("decl%1.txt").arg(large));
        generate(file, large);
        const long peakBefore = peakKb();
        const int before = itemCount(context);
        const double seconds = timeImport(form, file);
        const long peakAfter = peakKb();
        std::printf("%d items (%lld bytes): %.1f s, %.0f items/s, %d stored\n", large,
                    QFileInfo(file).size(), seconds, large / seconds, itemCount(context) - before);
        std::printf("  peak memory (VmHWM) before %ld KiB, after %ld KiB\n", peakBefore, peakAfter);
        if (large == 1000000) {
            std::printf("  budget 10 s: %s\n", seconds <= 10 ? "met" : "NOT met");
            // The index of every item built anew shows its share.
            NoProgress quiet;
            QElapsedTimer timer;
            timer.start();
            rebuildSearchIndex(context.database(), quiet);
            std::printf("  the search index of all %d items built anew: %.1f s\n",
                        itemCount(context), double(timer.elapsed()) / 1000);
        }
        QFile::remove(file);
    }

    setModalHandler({});
    context.database().Close();
    return 0;
}
