#include "cli/Commands.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
volatile std::sig_atomic_t interruptedFlag = 0;

extern "C" void onInterrupt(int) {
    interruptedFlag = 1;
}

// Ctrl+C, and the requests to end that a terminal or a service manager
// sends, stop the command the same way.
void catchInterrupts(bool on) {
    if (on)
        interruptedFlag = 0;
    for (int signal : {SIGINT, SIGTERM,
#ifdef SIGHUP
                       SIGHUP
#endif
         })
        std::signal(signal, on ? onInterrupt : SIG_DFL);
}

bool standardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The window's name, so that both find the same data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Tramsel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAMSEL_VERSION));

    QFile standardOutput;
    QFile standardError;
    standardOutput.open(stdout, QIODevice::WriteOnly);
    standardError.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);

    CliEnvironment environment{out,
                               err,
                               ProgramFolder(),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                               QStringLiteral(TRAMSEL_VERSION),
                               standardErrorIsTerminal(),
                               [] { return interruptedFlag != 0; },
                               catchInterrupts};
    return runCommandLine(QCoreApplication::arguments(), environment);
}
