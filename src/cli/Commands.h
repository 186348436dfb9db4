#pragma once

// The commands of tramsel-cli. Everything the process owns (its streams,
// its folders, Ctrl+C) is handed in, so a test can run a command in-process.

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

struct CliEnvironment {
    QTextStream& out;
    QTextStream& err;
    // Where the supplied database is looked for, and the user's data folder.
    QString programFolder;
    QString dataFolder;
    QString version;
    // Standard error is a terminal, so it shows progress.
    bool progressOnTerminal = false;
    // True once the user asked the running import to stop.
    std::function<bool()> interrupted;
    // Catches Ctrl+C (true, clearing the flag) while an import runs, and
    // lets it end the program again (false).
    std::function<void(bool)> catchInterrupts;
    // What "import -" reads; none: standard input cannot be read.
    QIODevice* in = nullptr;
};

namespace ExitStatus {
constexpr int Success = 0;
constexpr int Failure = 1; // also: a search that found nothing
constexpr int Usage = 2;
} // namespace ExitStatus

// Runs the command line; arguments[0] is the program. Returns the exit status.
int runCommandLine(const QStringList& arguments, CliEnvironment& environment);
