// Typing a six-letter name into Find This, letter by letter, headless,
// through the main window: each key's search and repaint, from the key to
// the painted list, and the window's own time from the search's start to
// the painted list (the pause of typing left out). On 100,000 corpus-style
// items in 10 libraries, and with --million on 1,000,000. The anchor of each
// keystroke, from the same run: the same search run directly through the
// service (findHits on the window's connection).

#include "BenchData.h"
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "search/Search.h"
#include "shell/frmAPI.h"
#include "support/MainWindowPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

using bench::Samples;

const QString kName = QStringLiteral("Socket");

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void pressKey(QWidget* widget, QChar c) {
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
}

struct Letter {
    // To the paint of the first hits shown (a long walk of names shows its
    // first screen first), and to the paint of the whole result.
    Samples keyToFirstPainted, keyToPainted, searchToPainted, anchor;
    int hits = 0;
};

void typingCase(int items, int runs) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    createSuppliedDatabase(path);
    AppContext context(path);
    context.open();
    bench::fill(context, items, 10, bench::Data::Corpus);
    frmAPI form(context);
    form.Form_Load();
    form.show();
    DoEvents();
    form.LoadMe();
    form.setListIndex(MainWindowPage(form).typeBox(),
                      MainWindowPage(form).typeBox()->findData(apiTypeId(ApiType::Declares)));
    form.activateWindow();
    MainWindowPage(form).findBox()->setFocus();
    DoEvents();
    PaintCounter painted(MainWindowPage(form).foundList()->viewport());
    // The paints counted when the list took its latest hits.
    int paintsAtHits = -1;
    QObject::connect(&MainWindowPage(form).foundHits(), &QAbstractItemModel::modelReset,
                     [&] { paintsAtHits = painted.paints; });

    std::vector<Letter> letters(size_t(kName.size()));
    Samples every, everyFirst;
    for (int run = 0; run < runs; ++run) {
        // Text set by code searches nothing; the last search stays the
        // window's measure of the next key's.
        MainWindowPage(form).findBox()->setText(QString());
        DoEvents();
        for (qsizetype i = 0; i < kName.size(); ++i) {
            Letter& letter = letters[size_t(i)];
            double firstMs = -1;
            QElapsedTimer sincePress;
            const double ms = letter.keyToPainted.time([&] {
                paintsAtHits = -1;
                sincePress.start();
                pressKey(MainWindowPage(form).findBox(), kName[i]);
                // Until the list's paint after its hits came.
                while (form.searching() || paintsAtHits < 0 || painted.paints == paintsAtHits) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    if (firstMs < 0 && paintsAtHits >= 0 && painted.paints > paintsAtHits)
                        firstMs = double(sincePress.nsecsElapsed()) / 1e6;
                }
            });
            letter.keyToFirstPainted.add(firstMs < 0 ? ms : firstMs);
            everyFirst.add(firstMs < 0 ? ms : firstMs);
            every.add(ms);
            // The window's time ends with a timer once the paint is over.
            DoEvents();
            letter.searchToPainted.add(double(form.lastSearchMs()));
            letter.hits = MainWindowPage(form).foundList()->count();
        }
    }
    for (int run = 0; run < runs; ++run)
        for (qsizetype i = 0; i < kName.size(); ++i) {
            SearchOptions o;
            o.column = SearchColumn::Name;
            o.match = SearchMatch::AnyPart;
            o.apiType = ApiType::Declares;
            o.text = kName.left(i + 1);
            letters[size_t(i)].anchor.time([&] { findHits(context.database(), o); });
        }

    std::printf("%d corpus-style items, typing \"%s\" into Find This (names, any part, "
                "declarations of every library):\n",
                items, qPrintable(kName));
    for (size_t i = 0; i < letters.size(); ++i) {
        const Letter& l = letters[i];
        std::printf("  %-6s %7d hits: key to first hits painted min %8.1f ms, median %8.1f ms; "
                    "key to painted list min %8.1f ms, median %8.1f ms; "
                    "search start to painted min %8.1f, median %8.1f; anchor findHits min "
                    "%8.1f, median %8.1f\n",
                    qPrintable(kName.left(qsizetype(i) + 1)), l.hits, l.keyToFirstPainted.min(),
                    l.keyToFirstPainted.median(), l.keyToPainted.min(), l.keyToPainted.median(),
                    l.searchToPainted.min(), l.searchToPainted.median(), l.anchor.min(),
                    l.anchor.median());
    }
    bench::printBudget("every keystroke, key to first hits painted", everyFirst,
                       items >= 1000000 ? 50 : 16);
    bench::printBudget("every keystroke, key to painted list", every, items >= 1000000 ? 50 : 16);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    setProgramFolder(dir.path());
    setModalHandler([](const ModalRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return ModalAnswer{};
    });
    typingCase(100000, 9);
    if (bench::hasOption(argc, argv, "--million"))
        typingCase(1000000, 3);
    setModalHandler({});
    setProgramFolder({});
    return 0;
}
