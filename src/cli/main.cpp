#include "cli/Commands.h"
#include "platform/core/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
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

// A standard stream the caller closed gets a stand-in, so that no file the
// program opens takes its number and receives the output. Standard output's
// stand-in is open for reading only: writing to it fails as writing to the
// closed stream would.
void keepStandardStreamsTaken() {
#ifdef _WIN32
    // Bytes as they are: the output is the same as on other systems (BAS
    // text carries its own CR LF), and input reaches the import unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#else
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int standIn = open("/dev/null", stream == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (standIn != -1 && standIn != stream) {
            dup2(standIn, stream);
            close(standIn);
        }
    }
    // A reader that has gone ends the program quietly, as it ends other
    // tools, even when the caller ignores the signal.
    std::signal(SIGPIPE, SIG_DFL);
#endif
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
    keepStandardStreamsTaken();
    QCoreApplication app(argc, argv);
    // The window's name, so that both find the same data folder.
    QCoreApplication::setApplicationName(QStringLiteral("Tramsel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAMSEL_VERSION));

    QFile standardOutput;
    QFile standardError;
    // Written as the text stream fills, so that a failing write is seen
    // with the system's reason.
#ifdef _WIN32
    const int outputNumber = _fileno(stdout);
#else
    const int outputNumber = STDOUT_FILENO;
#endif
    standardOutput.open(outputNumber, QIODevice::WriteOnly | QIODevice::Unbuffered);
    standardError.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    QFile standardInput;
#ifdef _WIN32
    // Read through its number: the run-time library then takes a pipe whose
    // writer has gone as the end of the input, not as a failure.
    standardInput.open(_fileno(stdin), QIODevice::ReadOnly);
#else
    standardInput.open(stdin, QIODevice::ReadOnly);
#endif
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);

    CliEnvironment environment{out,
                               err,
                               programFolderPath(),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                               QStringLiteral(TRAMSEL_VERSION),
                               standardErrorIsTerminal(),
                               [] { return interruptedFlag != 0; },
                               catchInterrupts};
    environment.in = &standardInput;
    return runCommandLine(QCoreApplication::arguments(), environment);
}
