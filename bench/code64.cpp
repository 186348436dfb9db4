// The text view of 1,000 copied declarations in 64-bit code, each looked up
// in the Windows API reference: within one frame. Anchor from the same run:
// the same list as imported (the text joined, nothing converted). The
// declarations are the Windows API's own in their 32-bit form, in no order,
// with one in five a vendor's that the reference does not know.

#include "convert/CodeFor64.h"
#include "convert/WinApiReference.h"
#include "database/WindowsApi.h"

#include "BenchData.h"

#include <QElapsedTimer>
#include <QStringList>

int main() {
    QElapsedTimer timer;
    timer.start();
    const WinApiReference& reference = WinApiReference::builtIn();
    std::printf("reference read at first use: %.1f ms (%zu procedures, %zu types)\n",
                double(timer.nsecsElapsed()) / 1e6, reference.functions().size(),
                reference.types().size());

    QStringList declarations;
    for (const QByteArray& line : windowsApiLibraryText().split('\n'))
        if (line.startsWith("Public Declare"))
            declarations << olderStatement(QString::fromUtf8(line));
    if (declarations.isEmpty()) {
        std::printf("no declarations in the built-in library\n");
        return 1;
    }
    // The vendor's declarations of today's generated data, or of the
    // corpus-style data.
    bench::Declarations generated(7);
    bench::CorpusItems corpus(7);
    const auto vendorDeclaration = [&](bench::Data data) {
        if (data == bench::Data::Generated)
            return generated.next().statement;
        for (;;) {
            const bench::Item item = corpus.next();
            if (item.type == 1)
                return item.statement;
        }
    };
    for (const bench::Data data : {bench::Data::Generated, bench::Data::Corpus}) {
        std::mt19937 random(3);
        QStringList copied;
        for (int i = 0; i < 1000; ++i) {
            if (i % 5 == 4)
                copied << vendorDeclaration(data);
            else
                copied << declarations[std::uniform_int_distribution<int>(
                    0, int(declarations.size()) - 1)(random)];
        }
        std::printf("vendor declarations: %s\n", bench::nameOf(data));
        for (CodeFor code : {CodeFor::Vba7, CodeFor::Vba7AndOlder}) {
            bench::Samples converted, imported;
            for (int run = 0; run < 15; ++run) {
                imported.time([&] { codeText(copied, CodeFor::AsImported); });
                converted.time([&] { codeText(copied, code); });
            }
            std::printf("1,000 declarations, %s:\n", codeForText(code).toUtf8().constData());
            bench::print("anchor: as imported", imported);
            bench::printBudget("with the reference", converted, 16);
        }
    }
    return 0;
}
