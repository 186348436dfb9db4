// Search, list fill, text view and export, headless, through the main
// window: from the click on Search to the painted list. On 100,000 stored
// items in 10 libraries of each data set of BenchData.h, and with --million
// on 1,000,000. Each search prints its anchors from the same run: the same
// query read in full without the index (like() on every row), the indexed
// query alone, and `grep -i` printing the same lines of the names or the
// statements as a text file, the whole process.

#include "search/Search.h"
#include "BenchData.h"
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "support/MainWindowPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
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
// With a folder to keep them in, the databases outlive the run, and a later
// run searches them without filling them again.
struct Setup {
    Setup(const QString& folder, int items, bench::Data data, bool keepFile = false)
        : keep(keepFile) {
        path = QDir(folder).filePath(QStringLiteral("api%1-%2.mdb").arg(items).arg(int(data)));
        const bool stored = keep && QFileInfo::exists(path);
        if (!stored)
            createSuppliedDatabase(path);
        context = std::make_unique<AppContext>(path);
        context->open();
        QElapsedTimer timer;
        timer.start();
        if (!stored)
            bench::fill(*context, items, 10, data);
        std::printf("%s: %d items %s in %.1f s; file %.0f MB\n", bench::nameOf(data), items,
                    stored ? "kept from an earlier run" : "stored and indexed",
                    double(timer.elapsed()) / 1000, double(QFileInfo(path).size()) / (1 << 20));
        form = std::make_unique<frmAPI>(*context);
        form->Form_Load();
        form->show();
        DoEvents();
        form->LoadMe();
        pick(page().typeBox(), apiTypeId(ApiType::Declares));
    }
    ~Setup() {
        form.reset();
        context.reset();
        if (keep)
            return;
        for (const char* suffix : {"", "-wal", "-shm", ".names.txt", ".statements.txt"})
            QFile::remove(path + QLatin1String(suffix));
    }

    void pick(QComboBox* list, int data) { form->setListIndex(list, list->findData(data)); }

    // From the click to the painted list, the hits come from the search's
    // thread; returns the hits.
    int search(const Case& c) {
        pick(page().findInBox(), int(c.column));
        pick(page().matchBox(), int(c.match));
        page().findBox()->setText(c.text);
        form->btnSearch_Click();
        while (form->searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        DoEvents();
        return page().foundList()->count();
    }

    bool keep = false;
    QString path;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<frmAPI> form;
    // The window's controls and the steps on them.
    MainWindowPage page() const { return MainWindowPage(*form); }
};

// Reads every row of the query, as the search reads them.
int readAll(dao::Database& db, const SearchQuery& q) {
    dao::Recordset rs = db.OpenRecordset(q.sql, q.params);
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
    const SearchPrefilter plan = planSearch(s.context->database(), o);
    const char* path = !plan.trigramQuery.isEmpty() ? "trigram index"
                       : !plan.nameRanges.empty()   ? "range of the names index"
                                                    : "read of every row";
    Samples scan, indexed, reopened, window;
    int hits = 0;
    for (int i = 0; i < runs; ++i) {
        scan.time([&] { readAll(s.context->database(), buildSearchQuery(o)); });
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

// `grep -i` printing the lines of the names or the statements (one per
// line) that hold the word (start with it, for a start), as a process of its
// own; the lines it printed.
Samples grepLines(Setup& s, bool statements, bool start, const QString& word, int runs,
                  qint64* lines) {
    const QString file =
        s.path + (statements ? QStringLiteral(".statements.txt") : QStringLiteral(".names.txt"));
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        dao::Recordset rs = s.context->database().OpenRecordset(
            statements
                ? QStringLiteral("SELECT Statement FROM APIStatements WHERE APITypeID = 1")
                : QStringLiteral("SELECT DisplayName FROM APIStatements WHERE APITypeID = 1"));
        for (; !rs.EOF_(); rs.MoveNext())
            f.write(rs.Field(0).toString().toUtf8() + '\n');
    }
    Samples grep;
    QByteArray out;
    for (int i = 0; i < runs; ++i) {
        grep.time([&] {
            QProcess p;
            p.start(QStringLiteral("grep"),
                    start ? QStringList{QStringLiteral("-i"), u'^' + word, file}
                          : QStringList{QStringLiteral("-iF"), word, file});
            p.waitForFinished(-1);
            out = p.readAllStandardOutput();
        });
    }
    *lines = out.count('\n');
    return grep;
}

// A search of the million items, against grep printing the same lines.
void grepCase(Setup& s, const Case& c, const QString& word, int runs) {
    qint64 lines = 0;
    const Samples grep = grepLines(s, c.column == SearchColumn::Statement,
                                   c.match == SearchMatch::StartOfWord, word, runs, &lines);
    Samples window, alone;
    int hits = 0;
    for (int i = 0; i < runs; ++i) {
        alone.time([&] { findHits(s.context->database(), optionsOf(c)); });
        window.time([&] { hits = s.search(c); });
    }
    std::printf("%s: %d hits (grep printed %lld lines)\n", c.label, hits, lines);
    bench::print("anchor: grep -i printing the lines", grep);
    bench::print("the search alone (findHits)", alone);
    bench::printBudget("click to painted list", window, c.budgetMs > 0 ? c.budgetMs : grep.min());
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --million-only leaves out the 100,000 items.
    const bool millionOnly = bench::hasOption(argc, argv, "--million-only");
    const bool million = millionOnly || bench::hasOption(argc, argv, "--million");
    // The corpus in no order only.
    const bool corpusOnly = bench::hasOption(argc, argv, "--corpus");
    // --keep FOLDER: the million items' databases are kept there and reused.
    const QString keptIn = bench::optionValue(argc, argv, "--keep");
    // --only WORD: the million items' search of that word alone; --times N:
    // each of their searches N times as often.
    const QString only = bench::optionValue(argc, argv, "--only");
    const int runsTimes = std::max(1, bench::optionValue(argc, argv, "--times").toInt());
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    setProgramFolder(dir.path());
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
    for (const bench::Data data : bench::kAllData) {
        if (millionOnly || (corpusOnly && data != bench::Data::Corpus))
            continue;
        Setup s(dir.path(), 100000, data);
        const bool generated = data == bench::Data::Generated;
        const Case cases[] = {
            {"100,000 items, names *str*", Name, Any, QStringLiteral("str"),
             generated ? 20.0 : 0.0},
            generated
                ? Case{"100,000 items, statements *hdc*", Statement, Any, QStringLiteral("hdc"), 20}
                : Case{"100,000 items, statements *kerning*", Statement, Any,
                       QStringLiteral("kerning"), 16},
            {"100,000 items, names Query* (Start of Word)", Name, Start, QStringLiteral("Query"),
             20},
            generated
                ? Case{"100,000 items, names *cancel*", Name, Any, QStringLiteral("cancel"), 16}
                : Case{"100,000 items, names *mailslot*", Name, Any, QStringLiteral("mailslot"),
                       16},
            {"100,000 items, names *w*, 1 letter", Name, Any, QStringLiteral("w"), 0},
            {"100,000 items, every name", Name, Any, QStringLiteral("*"), 100},
        };
        for (const Case& c : cases)
            searchCase(s, c, 15);
        if (data != bench::Data::Corpus)
            continue;

        frmAPI& form = *s.form;
        Samples scroll, addAll, textView, exportFive;
        s.search(cases[5]);
        for (int i = 0; i < 10; ++i) {
            MainWindowPage(form).foundList()->scrollToTop();
            DoEvents();
            scroll.time([&] {
                MainWindowPage(form).foundList()->verticalScrollBar()->setValue(
                    MainWindowPage(form).foundList()->verticalScrollBar()->maximum());
                DoEvents();
                MainWindowPage(form).foundList()->setCurrentRow(
                    MainWindowPage(form).foundList()->count() - 1);
                DoEvents();
            });
        }
        int added = 0;
        for (int i = 0; i < 5; ++i) {
            // Add All moves the entries: the found list is filled again.
            form.btnClearCopy_Click();
            s.search(cases[5]);
            addAll.time([&] {
                form.BtnAddAll_Click();
                DoEvents();
            });
            added = MainWindowPage(form).copyList()->count();
        }
        std::printf("The lists:\n");
        std::printf("  copy list after Add All: %d entries\n", added);
        bench::print("scroll to the end of the list and select", scroll);
        bench::printBudget("Add All of the list", addAll, 20);

        form.btnClearCopy_Click();
        form.setListIndex(MainWindowPage(form).viewBox(), 0);
        s.search(cases[3]);
        form.BtnAddAll_Click();
        DoEvents();
        for (int i = 0; i < 15; ++i) {
            form.setListIndex(MainWindowPage(form).viewBox(), 0);
            DoEvents();
            textView.time([&] {
                form.setListIndex(MainWindowPage(form).viewBox(), 1);
                DoEvents();
            });
        }
        for (int i = 0; i < 15; ++i)
            exportFive.time([&] { form.btnExport_Click(); });
        std::printf("  copy list for the text view and export: %d entries\n",
                    MainWindowPage(form).copyList()->count());
        bench::printBudget("text view of those entries", textView, 20);
        bench::printBudget("export of those entries", exportFive, 20);
    }
    if (million) {
        for (const bench::Data data : bench::kAllData) {
            if (corpusOnly && data != bench::Data::Corpus)
                continue;
            Setup s(keptIn.isEmpty() ? dir.path() : keptIn, 1000000, data, !keptIn.isEmpty());
            const bool generated = data == bench::Data::Generated;
            const auto measure = [&](const Case& c, int runs) {
                if (only.isEmpty() || only == c.text)
                    grepCase(s, c, c.text, runs * runsTimes);
            };
            measure(generated ? Case{"1,000,000 items, names *cancel*", Name, Any,
                                     QStringLiteral("cancel"), 16}
                              : Case{"1,000,000 items, names *mailslot*", Name, Any,
                                     QStringLiteral("mailslot"), 16},
                    10);
            measure(generated ? Case{"1,000,000 items, statements *hdc*", Statement, Any,
                                     QStringLiteral("hdc"), 0}
                              : Case{"1,000,000 items, statements *kerning*", Statement, Any,
                                     QStringLiteral("kerning"), 16},
                    10);
            measure({"1,000,000 items, names *str*", Name, Any, QStringLiteral("str"), 0}, 5);
            measure({"1,000,000 items, names Query* (Start of Word)", Name, Start,
                     QStringLiteral("Query"), 0},
                    5);
        }
    }
    setModalHandler({});
    setProgramFolder({});
    return 0;
}
