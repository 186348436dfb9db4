// Search, list fill, text view and export, headless, through the main
// window: from the click on Search to the painted list. On 100,000 stored
// declarations in 10 libraries, and on 1,000,000. Each search prints its
// anchors from the same run: the same query read in full without the index
// (like() on every row), the indexed query alone, and for the million items
// `grep -ic` over the names as a text file, the whole process.

#include "search/Search.h"
#include "BenchData.h"
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

using bench::Samples;

struct Case {
    const char* label;
    SearchColumn column;
    SearchMatch match;
    QString text;
    double budgetMs;
};

SearchOptions optionsOf(const Case& c) {
    SearchOptions o;
    o.column = c.column;
    o.match = c.match;
    o.text = c.text;
    o.apiType = ApiType::Declares;
    return o;
}

// The database, its context and its window.
struct Setup {
    explicit Setup(const QString& folder, int items) {
        path = QDir(folder).filePath(QStringLiteral("api%1.mdb").arg(items));
        CreateSuppliedDatabase(path);
        context = std::make_unique<AppContext>(path);
        context->open();
        QElapsedTimer timer;
        timer.start();
        bench::fill(*context, items, 10);
        std::printf("%d items stored and indexed in %.1f s; file %.0f MB\n", items,
                    double(timer.elapsed()) / 1000, double(QFileInfo(path).size()) / (1 << 20));
        form = std::make_unique<frmAPI>(*context);
        form->Form_Load();
        form->show();
        DoEvents();
        form->LoadMe();
        pick(form->cboTypes, apiTypeId(ApiType::Declares));
    }
    ~Setup() {
        form.reset();
        context.reset();
    }

    void pick(QComboBox* list, int data) { form->setListIndex(list, list->findData(data)); }

    // From the click to the painted list, the hits come from the search's
    // thread; returns the hits.
    int search(const Case& c) {
        pick(form->cboSearch, int(c.column));
        pick(form->cboMatch, int(c.match));
        form->txtFind->setText(c.text);
        form->btnSearch_Click();
        while (form->searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        DoEvents();
        return form->lstFind->count();
    }

    QString path;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<frmAPI> form;
};

// Reads every row of the query, as the search reads them.
int readAll(dao::Database& db, const SearchQuery& q) {
    dao::Recordset rs = db.OpenRecordset(q.sql, dao::dbOpenSnapshot, dao::dbForwardOnly, q.params);
    int rows = 0;
    for (; !rs.EOF_(); rs.MoveNext()) {
        rs.Field(0).toLongLong();
        rs.Field(1).toString();
        rs.Field(2).toString();
        rs.Field(4).toString();
        ++rows;
    }
    return rows;
}

void searchCase(Setup& s, const Case& c, int runs) {
    const SearchOptions o = optionsOf(c);
    const SearchPrefilter plan = PlanSearch(s.context->database(), o);
    const char* path = !plan.trigramQuery.isEmpty() ? "trigram index"
                       : !plan.nameRanges.empty()   ? "range of the names index"
                                                    : "read of every row";
    Samples scan, indexed, reopened, window;
    int hits = 0;
    for (int i = 0; i < runs; ++i) {
        scan.time([&] { readAll(s.context->database(), BuildSearchQuery(o)); });
        indexed.time([&] { findHits(s.context->database(), o); });
        window.time([&] { hits = s.search(c); });
    }
    // What a search would cost that opened its connection each time; apart,
    // as its page cache, filled and dropped each time, would weigh on the
    // others.
    for (int i = 0; i < runs; ++i)
        reopened.time([&] {
            dao::Workspace workspace;
            dao::Database database = workspace.OpenDatabase(s.path, true);
            findHits(database, o);
        });
    std::printf("%s: %d hits, by %s\n", c.label, hits, path);
    bench::print("anchor: every row with like(), no index", scan);
    bench::print("the search alone (findHits)", indexed);
    bench::print("the same on a connection opened for it", reopened);
    if (c.budgetMs > 0)
        bench::printBudget("click to painted list", window, c.budgetMs);
    else
        bench::print("click to painted list", window);
}

// `grep -ic` over the names, one per line, as a process of its own.
Samples grepNames(Setup& s, const QString& word, int runs) {
    const QString names = s.path + QStringLiteral(".names.txt");
    {
        QFile f(names);
        f.open(QIODevice::WriteOnly);
        dao::Recordset rs = s.context->database().OpenRecordset(
            QStringLiteral("SELECT DisplayName FROM APIStatements"));
        for (; !rs.EOF_(); rs.MoveNext())
            f.write(rs.Field(0).toString().toUtf8() + '\n');
    }
    Samples grep;
    QByteArray count;
    for (int i = 0; i < runs; ++i) {
        grep.time([&] {
            QProcess p;
            p.start(QStringLiteral("grep"), {QStringLiteral("-ic"), word, names});
            p.waitForFinished(-1);
            count = p.readAllStandardOutput().trimmed();
        });
    }
    std::printf("  grep -ic %s over the names: %s lines\n", qPrintable(word), count.constData());
    return grep;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --quick: no million items.
    const bool quick = argc > 1 && QByteArray(argv[1]) == "--quick";
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    SetProgramFolder(dir.path());
    const QString exportPath = QDir(dir.path()).filePath(QStringLiteral("module.bas"));
    setModalHandler([&exportPath](const ModalRequest& r) {
        ModalAnswer a;
        if (r.kind == ModalRequest::Kind::SaveFile)
            a.text = exportPath;
        else if (r.text != QLatin1String("File export successfull."))
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return a;
    });

    constexpr SearchColumn Name = SearchColumn::Name, Statement = SearchColumn::Statement;
    constexpr SearchMatch Any = SearchMatch::AnyPart, Start = SearchMatch::StartOfWord;
    {
        Setup s(dir.path(), 100000);
        const Case cases[] = {
            {"100,000 items, names *str*", Name, Any, QStringLiteral("str"), 20},
            {"100,000 items, statements *hdc*", Statement, Any, QStringLiteral("hdc"), 20},
            {"100,000 items, names Query* (Start of Word)", Name, Start, QStringLiteral("Query"),
             20},
            {"100,000 items, names *w*, 1 letter", Name, Any, QStringLiteral("w"), 0},
            {"100,000 items, every name (100,000 hits)", Name, Any, QStringLiteral("*"), 100},
        };
        for (const Case& c : cases)
            searchCase(s, c, 15);

        frmAPI& form = *s.form;
        Samples scroll, addAll, textView, exportFive;
        s.search(cases[4]);
        for (int i = 0; i < 10; ++i) {
            form.lstFind->scrollToTop();
            DoEvents();
            scroll.time([&] {
                form.lstFind->verticalScrollBar()->setValue(
                    form.lstFind->verticalScrollBar()->maximum());
                DoEvents();
                form.lstFind->setCurrentRow(form.lstFind->count() - 1);
                DoEvents();
            });
        }
        int added = 0;
        for (int i = 0; i < 5; ++i) {
            // Add All moves the entries: the found list is filled again.
            form.btnClearCopy_Click();
            s.search(cases[4]);
            addAll.time([&] {
                form.BtnAddAll_Click();
                DoEvents();
            });
            added = form.lstCopy->count();
        }
        std::printf("The lists:\n");
        std::printf("  copy list after Add All: %d entries\n", added);
        bench::print("scroll to the end of 100,000 and select", scroll);
        bench::printBudget("Add All of 100,000 entries", addAll, 20);

        form.btnClearCopy_Click();
        form.setListIndex(form.cboView, 0);
        s.search(cases[0]);
        form.BtnAddAll_Click();
        DoEvents();
        for (int i = 0; i < 15; ++i) {
            form.setListIndex(form.cboView, 0);
            DoEvents();
            textView.time([&] {
                form.setListIndex(form.cboView, 1);
                DoEvents();
            });
        }
        for (int i = 0; i < 15; ++i)
            exportFive.time([&] { form.btnExport_Click(); });
        std::printf("  copy list for the text view and export: %d entries\n",
                    form.lstCopy->count());
        bench::printBudget("text view of those entries", textView, 20);
        bench::printBudget("export of those entries", exportFive, 20);
    }
    if (!quick) {
        Setup s(dir.path(), 1000000);
        const Case cancel{"1,000,000 items, names *cancel*", Name, Any, QStringLiteral("cancel"),
                          0};
        const Samples grep = grepNames(s, QStringLiteral("cancel"), 10);
        bench::print("anchor: grep -ic, the whole process", grep);
        Samples window;
        int hits = 0;
        for (int i = 0; i < 10; ++i)
            window.time([&] { hits = s.search(cancel); });
        std::printf("%s: %d hits\n", cancel.label, hits);
        bench::printBudget("click to painted list (budget: grep)", window, grep.median());
        searchCase(
            s, {"1,000,000 items, statements *hdc*", Statement, Any, QStringLiteral("hdc"), 1000},
            5);
    }
    setModalHandler({});
    SetProgramFolder({});
    return 0;
}
