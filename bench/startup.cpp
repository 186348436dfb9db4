// Opening the database at start-up, with its soundness check, for a database
// of 100,000 items.
#include "database/Schema.h"
#include "platform/Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("api.mdb"));
    CreateSuppliedDatabase(path);
    dao::Workspace ws;
    {
        dao::Database db = ws.OpenDatabase(path);
        ws.BeginTrans();
        for (int lib = 1; lib <= 10; ++lib)
            db.Execute(QStringLiteral("INSERT INTO Libraries (LibID, Library) VALUES (?, ?)"),
                       {lib, QStringLiteral("Library %1").arg(lib)});
        for (int i = 0; i < 100000; ++i)
            db.Execute(QStringLiteral("INSERT INTO APIStatements (DisplayName, Statement, LibID, "
                                      "APITypeID, DLL) VALUES (?, ?, ?, 1, 'kernel32')"),
                       {QStringLiteral("Function%1").arg(i),
                        QStringLiteral("Declare Function Function%1 Lib \"kernel32\" (ByVal "
                                       "hWnd As Long, ByVal wMsg As Long) As Long")
                            .arg(i),
                        1 + i % 10});
        ws.CommitTrans();
        db.Close();
    }
    constexpr int runs = 10;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        dao::Database db = ws.OpenDatabase(path);
        db.Close();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        runs;
    std::printf("database of %.1f MB with 100000 items: OpenDatabase %.1f ms\n",
                double(QFileInfo(path).size()) / (1 << 20), ms);
    return 0;
}
