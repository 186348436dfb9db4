// The import of declaration files through the real ImportLibraryFile,
// headless, to the end of its job on the worker, on each data set of
// BenchData.h.
// Anchor from the same run: the same rows stored by prepared INSERTs in one
// transaction into a fresh database (the floor), and the search index of
// them built alone. The import commits as the program does, every 100,000
// items or 2 s (importBatchItems, importBatchMs); a run that commits every
// 16 ms, as it did while it ran on the window's thread, shows what the
// commits cost. 10,000 and 100,000 items; with --million 1,000,000 as well.

#include "BenchData.h"
#include "BenchWindow.h"
#include "database/AppContext.h"
#include "database/Declarations.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/Progress.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "support/MainWindowPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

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

// A fresh database in the folder, opened; the previous one is removed.
class Fresh {
public:
    explicit Fresh(const QString& folder)
        : path_(QDir(folder).filePath(QStringLiteral("api.mdb"))) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path_ + QLatin1String(suffix));
        createSuppliedDatabase(path_);
        context = std::make_unique<AppContext>(path_);
        context->open();
    }
    ~Fresh() { context->close(); }
    std::unique_ptr<AppContext> context;

private:
    QString path_;
};

// Seconds for one import through the window, on a fresh database; batchMs
// 0 commits as the program does.
double timeImport(const QString& folder, const QString& path, int batchMs, int expected) {
    Fresh fresh(folder);
    if (batchMs > 0)
        fresh.context->importBatchMs = batchMs;
    frmAPI form(*fresh.context);
    form.Form_Load();
    // BENCH_HIDDEN=1 leaves the window hidden, to show what painting costs.
    if (!qEnvironmentVariableIsSet("BENCH_HIDDEN"))
        form.show();
    DoEvents();
    form.LoadMe();
    MainWindowPage(form).fileDialog().FileName = path;
    MainWindowPage(form).fileDialog().FileTitle = QFileInfo(path).fileName();
    QElapsedTimer timer;
    timer.start();
    form.ImportLibraryFile(path);
    bench::waitForWork(form);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (itemCount(*fresh.context) != expected)
        qFatal("the import stored %d items, not %d", itemCount(*fresh.context), expected);
    return seconds;
}

// Seconds for the same INSERTs in one transaction on a fresh database (the
// floor of an import), and for the search index of those rows.
std::pair<double, double> timeFloor(const QString& folder,
                                    const std::vector<DeclarationItem>& items) {
    Fresh fresh(folder);
    AppContext& context = *fresh.context;
    QElapsedTimer timer;
    timer.start();
    context.workspace().BeginTrans();
    context.database().Execute(
        QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (1, 'Floor')"));
    dao::Statement insert = context.database().Prepare(
        QStringLiteral(" INSERT INTO APIStatements (DisplayName , Statement, LibID, APITypeID, "
                       "DLL, Line) VALUES (?, ?, 1, ?, ?, ?)"));
    for (const DeclarationItem& item : items)
        insert.Execute({item.name, item.statement, apiTypeId(item.type),
                        item.type == ApiType::Declares ? QVariant(item.dll) : QVariant(),
                        item.line});
    insert.Close();
    context.workspace().CommitTrans();
    const double floor = double(timer.nsecsElapsed()) / 1e9;
    timer.start();
    context.workspace().BeginTrans();
    indexLibrary(context.database(), 1);
    context.workspace().CommitTrans();
    return {floor, double(timer.nsecsElapsed()) / 1e9};
}

std::vector<DeclarationItem> parse(const QByteArray& text) {
    std::vector<DeclarationItem> items;
    DeclarationParser parser;
    for (const QByteArray& line : text.split('\n'))
        if (parser.feed(QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line)))
            items.push_back(parser.item());
    return items;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool million = bench::hasOption(argc, argv, "--million");

    QTemporaryDir dir;
    setProgramFolder(dir.path());
    setModalHandler([](const ModalRequest& r) {
        if (r.kind == ModalRequest::Kind::Message)
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        ModalAnswer answer;
        answer.text = QStringLiteral("Bench");
        return answer;
    });

    std::vector<int> sizes{10000, 100000};
    if (million)
        sizes.push_back(1000000);
    for (const int size : sizes) {
        for (const bench::Data data : bench::kAllData) {
            const std::vector<bench::Item> all = bench::items(data, size);
            const QByteArray text = bench::fileText(all);
            const QString file = QDir(dir.path()).filePath(QStringLiteral("decl.txt"));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
                qFatal("cannot write %s", qPrintable(file));
            out.close();
            const std::vector<DeclarationItem> items = parse(text);
            std::printf("%d items, %s (%lld bytes, %zu distinct trigrams):\n", size,
                        bench::nameOf(data), qint64(text.size()), bench::distinctTrigrams(all));
            // The largest runs once per data set but for the corpus in no order.
            const int runs = size >= 1000000  ? (data == bench::Data::Corpus ? 3 : 1)
                             : size >= 100000 ? 3
                                              : 5;
            bench::Samples frames, batches, floors, indexes;
            const long peakBefore = peakKb();
            for (int run = 0; run < runs; ++run) {
                batches.add(timeImport(dir.path(), file, 0, int(items.size())) * 1000);
                frames.add(timeImport(dir.path(), file, 16, int(items.size())) * 1000);
                const auto [floor, index] = timeFloor(dir.path(), items);
                floors.add(floor * 1000);
                indexes.add(index * 1000);
            }
            const long peakAfter = peakKb();
            bench::print("import, a commit per 100,000 items or 2 s", batches);
            bench::print("import, a commit per 16 ms", frames);
            bench::print("anchor: the same INSERTs in one transaction", floors);
            bench::print("the search index of those rows, alone", indexes);
            std::printf("  ratio to the anchor, minimums: %.2f (batches), %.2f (16 ms); "
                        "budget 2: %s\n",
                        batches.min() / floors.min(), frames.min() / floors.min(),
                        batches.min() <= 2 * floors.min() ? "met" : "NOT met");
            std::printf("  peak memory (VmHWM) before %ld KiB, after %ld KiB\n", peakBefore,
                        peakAfter);
            QFile::remove(file);
        }
    }
    setModalHandler({});
    return 0;
}
