// Compact, repair, the library manager's save and a library export on a
// database of 1,000,000 items in 10 libraries, through the File menu. Anchor
// from the same run: a plain copy of the database file.
#include "BenchData.h"
#include "BenchWindow.h"
#include "database/AppContext.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "platform/Progress.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

double megabytes(const QString& path) {
    return double(QFileInfo(path).size()) / (1 << 20);
}

int rows(AppContext& context, const char* table) {
    return context.database()
        .OpenRecordset(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
        .Field(0)
        .toInt();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    // --quick: 100,000 items.
    const int items = argc > 1 && QByteArray(argv[1]) == "--quick" ? 100000 : 1000000;
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    CreateSuppliedDatabase(path);

    AppContext context(path);
    context.open();
    bench::fill(context, items, 10);
    std::function<void(frmLibraries&)> drive;
    setModalHandler([&drive, &dir](const ModalRequest& r) {
        ModalAnswer answer;
        if (r.kind == ModalRequest::Kind::Form && drive)
            drive(*qobject_cast<frmLibraries*>(r.form));
        else if (r.kind == ModalRequest::Kind::Message)
            std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        answer.text = QDir(dir.path()).filePath(QStringLiteral("export.txt"));
        return answer;
    });
    frmAPI form(context);
    form.Form_Load();
    form.LoadMe();
    std::printf("database of %.0f MB with %d items in 10 libraries:\n", megabytes(path), items);

    bench::Samples copy, compact, repair, rebuild, exportOne;
    const QString copied = path + QStringLiteral(".copy");
    for (int i = 0; i < 3; ++i) {
        QFile::remove(copied);
        copy.time([&] { QFile::copy(path, copied); });
    }
    QFile::remove(copied);
    bench::print("anchor: copy of the file", copy);

    for (int i = 0; i < 3; ++i)
        compact.time([&form] {
            form.mnF_Click(4);
            bench::waitForWork(form);
        });
    bench::printBudget("compact", compact, 2000);

    for (int i = 0; i < 3; ++i)
        repair.time([&form] {
            form.mnF_Click(3);
            bench::waitForWork(form);
        });
    std::printf("  after the repairs: %d items, %d in the search index\n",
                rows(context, "APIStatements"), rows(context, "IndexedItems"));
    bench::printBudget("repair of the sound file", repair, 2000);
    NoProgress quiet;
    for (int i = 0; i < 3; ++i)
        rebuild.time([&] { rebuildSearchIndex(context.database(), quiet); });
    bench::print("of which the search index, built anew", rebuild);

    drive = [&exportOne](frmLibraries& d) {
        d.lstLibraries->setCurrentRow(0);
        exportOne.time([&d] { d.btnExport_Click(); });
        d.btnClose_Click();
    };
    for (int i = 0; i < 3; ++i) {
        form.mnF_Click(1);
        bench::waitForWork(form);
    }
    std::printf("  export of one library, %d items (%.1f MB):\n", items / 10,
                megabytes(QDir(dir.path()).filePath(QStringLiteral("export.txt"))));
    bench::print("library export", exportOne);

    // Every library renamed, one removed with its items.
    drive = [](frmLibraries& d) {
        for (int i = 0; i < d.lstLibraries->count(); ++i)
            d.lstLibraries->item(i)->setText(d.lstLibraries->item(i)->text() +
                                             QStringLiteral(" renamed"));
        d.lstLibraries->setCurrentRow(0);
        d.btnRemoveLibrary_Click();
        d.btnSave_Click();
    };
    bench::Samples save;
    save.time([&form] {
        form.mnF_Click(1);
        bench::waitForWork(form);
    });
    std::printf("  save: 9 renames and the removal of %d items:\n", items / 10);
    bench::print("library manager's save", save);

    setModalHandler({});
    context.close();
    SetProgramFolder({});
    return 0;
}
