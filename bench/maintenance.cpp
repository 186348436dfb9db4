// Compact, repair, the library manager's save and a library export on a
// database of 100,000 items in 10 libraries, through the File menu.
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/Environment.h"
#include "platform/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

double millisecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void fill(const QString& path) {
    dao::Workspace ws;
    dao::Database db = ws.OpenDatabase(path);
    db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) WITH RECURSIVE n(i) AS "
                              "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                              "SELECT i, 'Library ' || i FROM n"));
    db.Execute(QStringLiteral(
        "INSERT INTO APIStatements (DisplayName, Statement, LibID, APITypeID, DLL) "
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "SELECT 'Function' || i, 'Declare Function Function' || i || ' Lib \"kernel32\" "
        "(ByVal hWnd As Long, ByVal wMsg As Long) As Long', 1 + i % 10, 1, 'kernel32' FROM n"));
    db.Close();
    ws.Close();
}

double megabytes(const QString& path) {
    return double(QFileInfo(path).size()) / (1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    CreateSuppliedDatabase(path);
    fill(path);

    AppContext context(path);
    context.open();
    std::function<void(frmLibraries&)> drive;
    setModalHandler([&drive, &dir](const ModalRequest& r) {
        ModalAnswer answer;
        if (r.kind == ModalRequest::Kind::Form && drive)
            drive(*qobject_cast<frmLibraries*>(r.form));
        answer.text = QDir(dir.path()).filePath(QStringLiteral("export.txt"));
        return answer;
    });
    frmAPI form(context);
    form.Form_Load();
    form.LoadMe();

    double exportMs = 0;
    drive = [&exportMs](frmLibraries& d) {
        d.lstLibraries->setCurrentRow(0);
        exportMs = millisecondsOf([&d] { d.btnExport_Click(); });
        d.btnClose_Click();
    };
    form.mnF_Click(1);
    std::printf("library export of 10000 items (%.2f MB): %.1f ms\n",
                megabytes(QDir(dir.path()).filePath(QStringLiteral("export.txt"))), exportMs);

    // Every library renamed, one of them removed with its 10,000 items.
    drive = [](frmLibraries& d) {
        for (int i = 0; i < d.lstLibraries->count(); ++i)
            d.lstLibraries->item(i)->setText(d.lstLibraries->item(i)->text() + " renamed");
        d.lstLibraries->setCurrentRow(0);
        d.btnRemoveLibrary_Click();
        d.btnSave_Click();
    };
    const double saveMs = millisecondsOf([&form] { form.mnF_Click(1); });
    std::printf("save: 9 renames and 1 removal of 10000 items: %.1f ms\n", saveMs);

    const double before = megabytes(path);
    const double compactMs = millisecondsOf([&form] { form.mnF_Click(4); });
    std::printf("compact of %.1f MB to %.1f MB: %.1f ms\n", before, megabytes(path), compactMs);

    const double compacted = megabytes(path);
    const double repairMs = millisecondsOf([&form] { form.mnF_Click(3); });
    std::printf("repair of %.1f MB with 90000 items: %.1f ms\n", compacted, repairMs);

    setModalHandler({});
    context.close();
    return 0;
}
