// From start to the shown main window with its filled lists (Main), on a
// database of 100,000 items (with --million 1,000,000) of each data set of
// BenchData.h, warm and with the file dropped from the system's cache. Anchors from the same run:
// opening the file alone, and the integrity check that every start used to run.

#include "BenchData.h"
#include "database/AppContext.h"
#include "database/Schema.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Modal.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Asks the system to forget the file's pages, as after a reboot.
void dropFromCache(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray name = (path + QLatin1String(suffix)).toLocal8Bit();
        const int fd = ::open(name.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

double startToWindow(const QString& path) {
    AppContext context(path);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<frmAPI> form = Main(context);
    DoEvents();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!form)
        qFatal("no window");
    form.reset();
    context.close();
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    const int items = bench::hasOption(argc, argv, "--million") ? 1000000 : 100000;
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    SetEndProgramHandler([] {});
    setModalHandler([](const ModalRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return ModalAnswer{};
    });
    const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    for (const bench::Data data : bench::kAllData) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        createSuppliedDatabase(path);
        {
            AppContext context(path);
            context.open();
            bench::fill(context, items, 10, data);
            context.close();
        }
        std::printf("%s: database of %.0f MB with %d items in 10 libraries:\n", bench::nameOf(data),
                    double(QFileInfo(path).size()) / (1 << 20), items);

        bench::Samples open, check, warm, cold;
        startToWindow(path); // the first one fills the caches
        for (int i = 0; i < 10; ++i) {
            dao::Workspace ws;
            open.time([&] { ws.OpenDatabase(path).Close(); });
            dao::Database db = ws.OpenDatabase(path);
            check.time([&] { db.OpenRecordset(QStringLiteral("PRAGMA quick_check")).Field(0); });
            db.Close();
            warm.add(startToWindow(path));
        }
        for (int i = 0; i < 5; ++i) {
            dropFromCache(path);
            cold.add(startToWindow(path));
        }
        bench::print("anchor: OpenDatabase alone", open);
        bench::print("anchor: PRAGMA quick_check (no longer run)", check);
        bench::printBudget("start to window, warm", warm, 60);
        bench::print("start to window, file dropped from the cache", cold);
    }

    setModalHandler({});
    SetEndProgramHandler({});
    setProgramFolder({});
    return 0;
}
