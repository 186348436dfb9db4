// Search, list fill, text view and export on 100,000 stored items in 10
// libraries, headless. Prints each figure and, for the searches, the ratio to
// the bare query (same SQL, rows read, no list) on the same database.

#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "search/SearchQuery.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {
constexpr int kLibraries = 10;
constexpr int kItemsPerLibrary = 10000;
// Every 20th name holds "Zq": 5,000 hits. Every name holds "Window".
const QString kFewHits = QStringLiteral("Zq");
const QString kAllHits = QStringLiteral("Window");

AppContext* context = nullptr;
frmAPI* form = nullptr;
QString exportPath;
std::map<std::string, double> meanMs;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void record(benchmark::State& state, const std::string& name, double totalMs) {
    if (state.iterations() > 0)
        meanMs[name] = totalMs / double(state.iterations());
}

void fillDatabase() {
    const QString dlls[] = {QStringLiteral("user32"), QStringLiteral("kernel32"),
                            QStringLiteral("gdi32"), QStringLiteral("advapi32"),
                            QStringLiteral("shell32")};
    context->workspace().BeginTrans();
    int n = 0;
    for (int lib = 1; lib <= kLibraries; ++lib) {
        context->database().Execute(
            QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
            {lib, QStringLiteral("Library %1").arg(lib)});
        for (int i = 0; i < kItemsPerLibrary; ++i, ++n) {
            const QString name =
                (n % 20 == 0 ? QStringLiteral("SetZqWindow%1") : QStringLiteral("SetWindow%1"))
                    .arg(n, 6, 10, QLatin1Char('0'));
            const QString& dll = dlls[n % 5];
            context->database().Execute(
                QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                               "APITypeID, DLL) VALUES (?, ?, ?, 1, ?)"),
                {name,
                 QStringLiteral("Declare Function %1 Lib \"%2\" Alias \"%1A\" (ByVal hWnd As "
                                "Long, ByVal nIndex As Long, ByVal dwNewLong As Long) As Long")
                     .arg(name, dll),
                 lib, dll});
        }
    }
    context->workspace().CommitTrans();
}

SearchOptions optionsFor(const QString& text) {
    SearchOptions o;
    o.column = SearchOption::ByName;
    o.match = SearchOption::AnyPart;
    o.text = text;
    o.libraryId = SearchOption::AllLibraries;
    o.apiType = ApiType::Declares;
    return o;
}

void search(const QString& text) {
    form->txtFind->setText(text);
    form->btnSearch_Click();
    DoEvents(); // the filled list painted
}

void BM_BareQuery(benchmark::State& state, const QString& text, const std::string& name) {
    const SearchQuery q = BuildSearchQuery(optionsFor(text));
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        dao::Recordset rs = context->database().OpenRecordset(q.sql, dao::dbOpenSnapshot,
                                                              dao::dbForwardOnly, q.params);
        rows = 0;
        while (!rs.EOF_()) {
            benchmark::DoNotOptimize(rs.Field(0).toLongLong());
            benchmark::DoNotOptimize(rs.Field(1).toString());
            benchmark::DoNotOptimize(rs.Field(2).toString());
            benchmark::DoNotOptimize(rs.Field(4).toString());
            ++rows;
            rs.MoveNext();
        }
        rs.Close();
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["rows"] = rows;
    record(state, name, total);
}

// A run whose lists do not hold what they should reports no figure.
bool expectCount(benchmark::State& state, const TabStopList* list, int count) {
    if (list->count() == count)
        return true;
    const std::string text = QStringLiteral("the list holds %1 entries, not %2")
                                 .arg(list->count())
                                 .arg(count)
                                 .toStdString();
    state.SkipWithError(text.c_str());
    return false;
}

void BM_Search(benchmark::State& state, const QString& text, int hits, const std::string& name) {
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        search(text);
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    if (expectCount(state, form->lstFind, hits))
        record(state, name, total);
}

// After 100,000 hits: scroll to the end and select the last entry.
void BM_ScrollAndSelect(benchmark::State& state) {
    search(kAllHits);
    double total = 0;
    for (auto _ : state) {
        form->lstFind->scrollToTop();
        DoEvents();
        const auto start = Clock::now();
        form->lstFind->verticalScrollBar()->setValue(form->lstFind->verticalScrollBar()->maximum());
        DoEvents();
        form->lstFind->setCurrentRow(form->lstFind->count() - 1);
        DoEvents();
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    record(state, "scroll and select", total);
}

void BM_AddAll(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        search(kAllHits);
        const auto start = Clock::now();
        form->BtnAddAll_Click();
        DoEvents();
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
        if (!expectCount(state, form->lstCopy, kLibraries * kItemsPerLibrary))
            return;
        form->btnClearCopy_Click();
    }
    record(state, "add all 100,000", total);
}

void collectFewHits() {
    form->btnClearCopy_Click();
    form->setListIndex(form->cboView, 0);
    search(kFewHits);
    form->BtnAddAll_Click();
}

void BM_TextView(benchmark::State& state) {
    collectFewHits();
    double total = 0;
    for (auto _ : state) {
        form->setListIndex(form->cboView, 0);
        DoEvents();
        const auto start = Clock::now();
        form->setListIndex(form->cboView, 1);
        DoEvents();
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    if (expectCount(state, form->lstCopy, 5000))
        record(state, "text view 5,000", total);
}

void BM_Export(benchmark::State& state) {
    collectFewHits();
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        form->btnExport_Click();
        const double ms = msSince(start);
        total += ms;
        state.SetIterationTime(ms / 1000);
    }
    if (expectCount(state, form->lstCopy, 5000))
        record(state, "export 5,000", total);
}

void printSummary() {
    auto ms = [](const char* name) {
        return meanMs.count(name) ? meanMs[name] : 0.0;
    };
    std::printf("\nFigures (mean per run):\n");
    const struct {
        const char* search;
        const char* bare;
        const char* label;
        double budget;
    } searches[] = {{"search 5,000", "bare query 5,000", "search, 5,000 hits", 100},
                    {"search 100,000", "bare query 100,000", "search, 100,000 hits", 1000}};
    for (const auto& s : searches) {
        const double bare = ms(s.bare);
        std::printf("  %-28s %8.1f ms (budget %4.0f ms); bare query %7.1f ms; ratio %.2f\n",
                    s.label, ms(s.search), s.budget, bare, bare > 0 ? ms(s.search) / bare : 0.0);
    }
    std::printf("  %-28s %8.1f ms\n", "scroll to end and select", ms("scroll and select"));
    std::printf("  %-28s %8.1f ms\n", "add all, 100,000 entries", ms("add all 100,000"));
    std::printf("  %-28s %8.1f ms (budget  100 ms)\n", "text view, 5,000 entries",
                ms("text view 5,000"));
    std::printf("  %-28s %8.1f ms (budget  100 ms)\n", "export, 5,000 entries", ms("export 5,000"));
}
} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    SetProgramFolder(dir.path());
    exportPath = QDir(dir.path()).filePath(QStringLiteral("module.bas"));
    setModalHandler([](const ModalRequest& r) {
        ModalAnswer a;
        if (r.kind == ModalRequest::Kind::SaveFile)
            a.text = exportPath;
        else if (r.text != QLatin1String("File export successfull."))
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return a;
    });
    try {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
        CreateSuppliedDatabase(path);
        context = new AppContext(path);
        context->open();
        fillDatabase();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        return 1;
    }

    form = new frmAPI(*context);
    form->Form_Load();
    form->show();
    DoEvents();
    form->LoadMe();
    form->setListIndex(form->cboTypes, form->cboTypes->findData(ApiType::Declares));

    auto add = [](const char* name, auto fn) {
        return benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(
            benchmark::kMillisecond);
    };
    add("bare query, 5,000 rows", [](benchmark::State& s) {
        BM_BareQuery(s, kFewHits, "bare query 5,000");
    })->Iterations(20);
    add("search, 5,000 hits", [](benchmark::State& s) {
        BM_Search(s, kFewHits, 5000, "search 5,000");
    })->Iterations(20);
    add("bare query, 100,000 rows", [](benchmark::State& s) {
        BM_BareQuery(s, kAllHits, "bare query 100,000");
    })->Iterations(5);
    add("search, 100,000 hits", [](benchmark::State& s) {
        BM_Search(s, kAllHits, 100000, "search 100,000");
    })->Iterations(5);
    add("scroll to end and select after 100,000 hits", BM_ScrollAndSelect)->Iterations(10);
    add("add all, 100,000 entries", BM_AddAll)->Iterations(3);
    add("text view, 5,000 entries", BM_TextView)->Iterations(20);
    add("export, 5,000 entries", BM_Export)->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();

    delete form;
    setModalHandler({});
    delete context;
    SetProgramFolder({});
    return 0;
}
