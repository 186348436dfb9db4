// Compact, repair and the removal of a library on a database of one library
// of 100,000 items (with --million 1,000,000), for each data set of
// BenchData.h, through the services the File menu and the library manager
// call. Anchors from the same run: a plain copy of the file and VACUUM INTO
// (for compact and repair), a plain DELETE of the library's rows (for the
// removal), each on a copy of the same file; and a library export. With
// --repair FILE..., the repair of those files beside VACUUM INTO alone.
#include "database/Maintenance.h"
#include "BenchData.h"
#include "database/AppContext.h"
#include "database/Libraries.h"
#include "database/Schema.h"
#include "database/SearchIndex.h"
#include "platform/core/Progress.h"
#include "platform/ui/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Counts units of 1,048,576 bytes, so 3,145,728 bytes give 3.0. Only the file itself is measured,
// not its side files; a missing file gives 0.
double megabytes(const QString& path) {
    return double(QFileInfo(path).size()) / (1 << 20);
}

// The empty suffix stands for the database itself. The side files must go with it, since SQLite
// could take a leftover -wal for that of a new database of the same name. Files that don't exist
// are passed over.
void removeWithSideFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", ".damaged"})
        QFile::remove(path + QLatin1String(suffix));
}

// A copy of the closed database at path, for one trial.
QString copyOf(const QString& path) {
    QString copy = path + QStringLiteral(".trial");
    removeWithSideFiles(copy);
    if (!QFile::copy(path, copy))
        qFatal("cannot copy %s", qPrintable(path));
    return copy;
}

// Fills one database and uses it for all the measurements in turn: the copying anchors read it,
// then compact, repair and the index rebuild work on it in place, and last the removals run on
// copies of the result. Nothing is printed about times until all samples are in, except the
// export's size.
void runData(const QString& folder, bench::Data data, int items) {
    const QString path = QDir(folder).filePath(QStringLiteral("api.mdb"));
    removeWithSideFiles(path);
    createSuppliedDatabase(path);
    {
        // This scope ends the connection before the size is read and the file copied, as both look
        // at the main file alone.
        AppContext context(path);
        context.open();
        bench::fill(context, items, 1, data);
        context.close();
    }
    std::printf("%s: database of %.0f MB with %d items in one library:\n", bench::nameOf(data),
                megabytes(path), items);
    NoProgress quiet;
    bench::Samples copy, vacuum, compact, repair, rebuild, plainDelete, removal, exportOne;
    for (int i = 0; i < 3; ++i) {
        const QString copied = path + QStringLiteral(".copy");
        // Both QFile::copy and VACUUM INTO need a target that isn't there yet, so it is removed
        // before each of them, outside the timed part.
        QFile::remove(copied);
        copy.time([&] { QFile::copy(path, copied); });
        QFile::remove(copied);
        // Opening and closing the connection count towards this anchor.
        vacuum.time([&] {
            dao::Workspace ws;
            dao::Database db = ws.OpenDatabase(path);
            db.Execute(QStringLiteral("VACUUM INTO ?"), {copied});
            db.Close();
        });
        QFile::remove(copied);
    }
    {
        AppContext context(path);
        context.open();
        // The runs follow each other on the same file: the second and third compact one that is
        // already compacted, and the repairs start from that.
        for (int i = 0; i < 3; ++i)
            compact.time([&] { compactDatabase(context, quiet); });
        for (int i = 0; i < 3; ++i)
            repair.time([&] { repairDatabase(context, quiet); });
        for (int i = 0; i < 3; ++i)
            rebuild.time([&] {
                // One transaction spans the rebuild, so its writes are committed together, and
                // that commit is part of the time.
                context.workspace().BeginTrans();
                rebuildSearchIndex(context.database(), quiet);
                context.workspace().CommitTrans();
            });
        const QString exported = QDir(folder).filePath(QStringLiteral("export.txt"));
        exportOne.time([&] { exportLibrary(context, 1, exported); });
        std::printf("  export of the library: %.1f MB\n", megabytes(exported));
        QFile::remove(exported);
        context.close();
    }
    // A removal uses up its library, so each trial gets a fresh copy, and the plain DELETE and the
    // library manager's way start from the same contents.
    for (int i = 0; i < 3; ++i) {
        const QString trial = copyOf(path);
        {
            dao::Workspace ws;
            dao::Database db = ws.OpenDatabase(trial);
            // Only the transaction with its commit is timed; opening the copy is not.
            plainDelete.time([&] {
                ws.BeginTrans();
                db.Execute(QStringLiteral("DELETE FROM APIStatements WHERE LibID = 1"));
                db.Execute(QStringLiteral("DELETE FROM Libraries WHERE LibID = 1"));
                ws.CommitTrans();
            });
            db.Close();
        }
        removeWithSideFiles(trial);
        const QString again = copyOf(path);
        {
            AppContext context(again);
            context.open();
            // The empty list saves no library, and the {1} names the one to remove, the same LibID
            // as in the DELETE above.
            removal.time([&] { saveLibraries(context, {}, {1}, quiet); });
            context.close();
        }
        removeWithSideFiles(again);
    }
    bench::print("anchor: copy of the file", copy);
    bench::print("anchor: VACUUM INTO", vacuum);
    bench::print("compact (File menu)", compact);
    bench::print("repair of the sound file (File menu)", repair);
    bench::print("of which the search index, built anew", rebuild);
    // The minimums are compared because they are least disturbed by other load. With 0.9 s against
    // 0.4 s the ratio is 2.25 and the budget is met; exactly 3 still counts as met. A missed
    // budget is only printed and leaves the exit code at 0.
    std::printf("  repair / VACUUM INTO, minimums: %.2f; budget 3: %s\n",
                repair.min() / vacuum.min(), repair.min() <= 3 * vacuum.min() ? "met" : "NOT met");
    bench::print("anchor: plain DELETE of the library's rows", plainDelete);
    bench::print("removal of the library (library manager)", removal);
    std::printf("  removal / DELETE, minimums: %.2f; budget 2: %s\n",
                removal.min() / plainDelete.min(),
                removal.min() <= 2 * plainDelete.min() ? "met" : "NOT met");
    bench::print("library export", exportOne);
    removeWithSideFiles(path);
}

// The repair of a kept database (bench_search --keep), on a copy of it,
// beside VACUUM INTO of the same copy, in turns; the copy is compacted
// first, so that every repair starts from the file a repair leaves.
void repairOnly(const QString& folder, const QString& database, int rounds) {
    const QString path = QDir(folder).filePath(QStringLiteral("api.mdb"));
    removeWithSideFiles(path);
    if (!QFile::copy(database, path))
        qFatal("cannot copy %s", qPrintable(database));
    std::printf("%s: %.0f MB\n", qPrintable(QFileInfo(database).fileName()), megabytes(path));
    NoProgress quiet;
    bench::Samples vacuum, repair;
    AppContext context(path);
    context.open();
    compactDatabase(context, quiet);
    const QString copied = path + QStringLiteral(".copy");
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(copied);
        vacuum.time([&] { context.database().Execute(QStringLiteral("VACUUM INTO ?"), {copied}); });
        QFile::remove(copied);
        RepairOutcome outcome;
        repair.time([&] { outcome = repairDatabase(context, quiet); });
        if (!outcome.sound)
            std::printf("  the repair found the file not sound: %s\n",
                        qPrintable(outcome.summary()));
    }
    context.close();
    bench::print("anchor: VACUUM INTO", vacuum);
    bench::print("repair of the sound file (File menu)", repair);
    std::printf("  repair / VACUUM INTO: minimums %.2f, medians %.2f; budget 3: %s\n",
                repair.min() / vacuum.min(), repair.median() / vacuum.median(),
                repair.min() <= 3 * vacuum.min() ? "met" : "NOT met");
    removeWithSideFiles(path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int items = bench::hasOption(argc, argv, "--million") ? 1000000 : 100000;
    QTemporaryDir dir;
    setProgramFolder(dir.path());
    // --repair FILE...: the repair of those files alone, --rounds N times.
    if (bench::hasOption(argc, argv, "--repair")) {
        const int rounds = std::max(1, bench::optionValue(argc, argv, "--rounds").toInt());
        bool files = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--repair")
                files = true;
            else if (arg == "--rounds")
                ++i;
            else if (files)
                repairOnly(dir.path(), QString::fromLocal8Bit(argv[i]), rounds);
        }
        setProgramFolder({});
        return 0;
    }
    for (const bench::Data data : bench::kAllData)
        runData(dir.path(), data, items);
    setProgramFolder({});
    return 0;
}
