#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "support/SanitizerOptions.h"
#include "support/TestProgram.h"

#include <QApplication>

int main(int argc, char** argv) {
    avoidRegexJitStacks();
    // Headless also when the tests are listed at build time.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runTestProgram<TramselApplication>(argc, argv, [] {
#ifdef _WIN32
        // Settings live in the registry there, one for every test program:
        // each starts without what the one before remembered.
        QSettings(QSettings::UserScope, QStringLiteral("Tramsel")).clear();
        QSettings(QStringLiteral("Tramsel"), QStringLiteral("Tramsel")).clear();
#endif
    });
}
