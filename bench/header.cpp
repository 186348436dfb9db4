// The import of a C header of 10,000 lines (which includes windows.h, as a
// vendor's does) through importHeader: within 2 s. Anchor from the same run:
// libclang's two parses of the same header alone, with the same arguments.
#include "BenchData.h"
#include "cheader/HeaderReader.h"
#include "database/AppContext.h"
#include "database/HeaderImport.h"
#include "database/Schema.h"
#include "platform/core/Progress.h"

#include <clang-c/Index.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Ten lines a round: a struct, a #define, an enum and two functions.
QByteArray header(int lines) {
    // These two lines open the text before the rounds. The include pulls in the declarations of
    // HANDLE and DWORD, and BENCH_API gives the functions below their calling convention.
    QByteArray text = "#include <windows.h>\n#define BENCH_API __stdcall\n";
    // A round runs only while ten more lines would fit, so the text never exceeds the limit. A
    // round adds nine newlines to the two above: header(10000) ends after 1,110 rounds with 9,992
    // lines.
    for (int i = 0; text.count('\n') + 10 <= lines; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The number in each name keeps the declarations distinct, so that no round redefines
        // another. The shift is i % 31, hence 0 to 30, which stays inside a 32-bit unsigned value
        // however many rounds run.
        text += "typedef struct Bench" + n +
                " { int size; HANDLE handle; char name[32]; double rate; } Bench" + n +
                ";\n#define BENCH_FLAG_" + n + " (1u << " + QByteArray::number(i % 31) +
                ")\n#define BENCH_LIMIT_" + n + " ((unsigned short)" + n +
                ")\ntypedef enum BenchMode" + n + " {\n    BENCH_IDLE_" + n +
                " = 0,\n    BENCH_RUN_" + n + " = 1\n} BenchMode" + n +
                ";\nint BENCH_API BenchOpen" + n + "(const char* port, void** device, Bench" + n +
                "* info);\nvoid* BENCH_API BenchBuffer" + n +
                "(void* device, size_t length, DWORD* read);\n";
    }
    return text;
}

// Returns milliseconds for one 64-bit and one 32-bit parse together. Creating and disposing of the
// index and the units counts too.
double parseAlone(const std::string& path) {
    QElapsedTimer timer;
    timer.start();
    CXIndex index = clang_createIndex(0, 0);
    for (const char* triple : {"x86_64-w64-mingw32", "i686-w64-mingw32"}) {
        // args keeps bare pointers into these two strings, so they must live until the parse
        // returns.
        const std::string clang = cheader::clangIncludeDir(), mingw = cheader::systemHeadersDir();
        std::vector<const char*> args{"-x",       "c",           "-std=gnu11",     "-target",
                                      triple,     "-nostdinc",   "-isystem",       clang.c_str(),
                                      "-isystem", mingw.c_str(), "-fms-extensions"};
        CXTranslationUnit tu = nullptr;
        // The preprocessing record keeps the macros in the unit, and function bodies, such as
        // those of inline functions in the system headers, are skipped.
        clang_parseTranslationUnit2(index, path.c_str(), args.data(), int(args.size()), nullptr, 0,
                                    CXTranslationUnit_DetailedPreprocessingRecord |
                                        CXTranslationUnit_SkipFunctionBodies,
                                    &tu);
        clang_disposeTranslationUnit(tu);
    }
    clang_disposeIndex(index);
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Stops before anything is measured when the import lacks something it needs, and prints what
    // that is.
    if (const QString missing = headerImportMissing(); !missing.isEmpty()) {
        std::printf("%s\n", qPrintable(missing));
        return 1;
    }
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("bench.h"));
    QFile file(path);
    const QByteArray text = header(10000);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return 1;
    file.close();
    std::printf("header of %lld lines\n", static_cast<long long>(text.count('\n')));

    bench::Samples anchor, read, imported;
    qint64 items = 0;
    // The three measurements take turns within each run, so a slow spell of the machine falls on
    // the anchor as well as on the import.
    for (int run = 0; run < 3; ++run) {
        anchor.add(parseAlone(path.toStdString()));
        cheader::HeaderOptions options;
        options.header = path.toStdString();
        options.dll = "bench.dll";
        options.systemHeaders = cheader::systemHeadersDir();
        options.clangInclude = cheader::clangIncludeDir();
        read.time([&] { cheader::readHeader(options); });
        // Each run gets a database of its own, api0.mdb to api2.mdb, so no import meets rows of an
        // earlier one. Creating and opening it stays outside the timing.
        const QString db = QDir(folder.path()).filePath(QStringLiteral("api%1.mdb").arg(run));
        createSuppliedDatabase(db);
        AppContext context(db);
        context.open();
        NoProgress quiet;
        imported.time([&] {
            items =
                importHeader(context, {path, QStringLiteral("bench.dll"), {}, {}, {}, {}}, quiet)
                    .added.items;
        });
        context.close();
    }
    // The count is that of the last run, since each import overwrites it.
    std::printf("%lld items stored\n", static_cast<long long>(items));
    bench::print("anchor: libclang's two parses alone", anchor);
    bench::print("read and written as VBA, not stored", read);
    // The budget is in milliseconds, like the samples: 2000 is the 2 s above.
    bench::printBudget("import-header, stored", imported, 2000);
    return 0;
}
