// Runs one File command over and over on a database until it is killed:
//   tramsel-crashloop <api.mdb> compact|repair|save
// or imports one file as a library once, or holds the database open:
//   tramsel-crashloop <api.mdb> import <file> <library name>
//   tramsel-crashloop <api.mdb> hold
// It prints "ready" once the main window is up (import: "done" at the end). The save renames every
// library to the next generation and removes one; before the first save and
// after each one, libraries of the new generation are added back, each in a
// transaction of its own, up to six. Any
// message box but the report of a repair that lost nothing means a command
// failed: the program says so and exits with 3.
#include "database/AppContext.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/Worker.h"
#include "shell/frmAPI.h"
#include "shell/frmLibraries.h"
#include "support/MainWindowPage.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kItemsPerLibrary = 40;

QString nextGeneration(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^(L\\d+) g(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return name + QStringLiteral(" bad");
    return QStringLiteral("%1 g%2").arg(m.captured(1)).arg(m.captured(2).toInt() + 1);
}

// The Save of the library manager: every name to the next generation, the
// last library removed.
void driveDialog(frmLibraries& dialog) {
    QListWidget* list = LibrariesPage(dialog).libraryList();
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setText(nextGeneration(list->item(i)->text()));
    if (list->count() > 1) {
        list->setCurrentRow(list->count() - 1);
        dialog.btnRemoveLibrary_Click();
    }
    dialog.btnSave_Click();
}

QVariant scalar(AppContext& context, const QString& sql) {
    dao::Recordset rs = context.database().OpenRecordset(sql);
    return rs.EOF_() ? QVariant() : rs.Field(0);
}

// Libraries of the current generation with their items, one transaction
// each, until there are kLibraries again.
void topUp(AppContext& context) {
    constexpr int kLibraries = 6;
    while (scalar(context, QStringLiteral("SELECT count(*) FROM Libraries")).toInt() < kLibraries) {
        const int id =
            scalar(context, QStringLiteral("SELECT max(LibID) FROM Libraries")).toInt() + 1;
        const QString any =
            scalar(context, QStringLiteral("SELECT min(Library) FROM Libraries")).toString();
        const QString generation = any.mid(any.indexOf(QLatin1Char(' ')) + 1);
        context.workspace().BeginTrans();
        context.database().Execute(
            QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
            {id, QStringLiteral("L%1 %2").arg(id).arg(generation)});
        for (int n = 0; n < kItemsPerLibrary; ++n) {
            const QString name = QStringLiteral("I%1_%2").arg(id).arg(n);
            context.database().Execute(
                QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                               "APITypeID, DLL) VALUES (?, ?, ?, 1, 'k32')"),
                {name, QStringLiteral("Declare Function %1 Lib \"k32\" () As Long").arg(name), id});
        }
        context.workspace().CommitTrans();
    }
}

// The command's job runs on the worker; the loop goes on once it is over.
void waitForWork(frmAPI& form) {
    while (form.worker().busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

// Imports file as the library name through the window's own command, once.
int importOnce(frmAPI& form, const QString& file, const QString& name) {
    setModalHandler([name](const ModalRequest& r) {
        if (r.kind == ModalRequest::Kind::Input) {
            ModalAnswer answer;
            answer.text = name;
            return answer;
        }
        std::fprintf(stderr, "failure: %s\n", r.text.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(3);
    });
    MainWindowPage(form).fileDialog().FileName = file;
    MainWindowPage(form).fileDialog().FileTitle = QFileInfo(file).fileName();
    std::printf("ready\n");
    std::fflush(stdout);
    form.ImportLibraryFile(file);
    waitForWork(form);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

int main(int argc, char** argv) {
    const bool importing = argc == 5 && std::strcmp(argv[2], "import") == 0;
    if (argc != 3 && !importing) {
        std::fprintf(stderr, "usage: tramsel-crashloop <api.mdb> compact|repair|save|hold\n"
                             "       tramsel-crashloop <api.mdb> import <file> <name>\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the headless platform would only fill the test log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tramsel"));
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const char* mode = argv[2];
    const int command = std::strcmp(mode, "compact") == 0  ? 4
                        : std::strcmp(mode, "repair") == 0 ? 3
                        : std::strcmp(mode, "save") == 0   ? 1
                        : std::strcmp(mode, "import") == 0 ? 0
                        : std::strcmp(mode, "hold") == 0   ? 7
                                                           : -1;
    if (command < 0) {
        std::fprintf(stderr, "unknown command %s\n", mode);
        return 2;
    }

    setProgramFolder(QFileInfo(path).absolutePath());
    setModalHandler([](const ModalRequest& r) {
        if (r.kind == ModalRequest::Kind::Form && r.form) {
            if (auto* dialog = qobject_cast<frmLibraries*>(r.form))
                driveDialog(*dialog);
            return ModalAnswer{};
        }
        // Every repair says what it kept; one that lost nothing goes on.
        if (r.kind == ModalRequest::Kind::Message &&
            r.text.startsWith(QStringLiteral("Every row of the database could be read.")))
            return ModalAnswer{};
        std::fprintf(stderr, "failure: %s\n", r.text.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(3);
    });
    AppContext context(path);
    try {
        context.open();
        if (command == 1)
            topUp(context);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failure: %s\n", e.what());
        return 3;
    }
    frmAPI form(context);
    form.Form_Load();
    form.LoadMe();
    if (command == 0)
        return importOnce(form, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    std::printf("ready\n");
    std::fflush(stdout);

    // Never outlive a test that died without killing us.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (command == 7) {
            QThread::msleep(20);
            continue;
        }
        form.mnF_Click(command);
        waitForWork(form);
        if (command == 1) {
            try {
                topUp(context);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "failure: %s\n", e.what());
                return 3;
            }
            // The dialog lists what the drop-down holds.
            form.LoadMe();
        }
    }
    std::_Exit(0);
}
