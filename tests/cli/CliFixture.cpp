/*
 * Starts a program as a child process, feeds it its standard input and returns its exit status and
 * both outputs as a CliResult. The two cli overloads differ in what they pass on and meet in
 * onDatabase, which closes the fixture's context, has run do the work and opens the context again.
 * A test can therefore query the database through context before and after a call, but not during
 * it.
 */
#include "cli/CliFixture.h"

#include <QProcess>

CliResult CliTest::run(const QString& program, const QStringList& arguments,
                       const ProcessSetUp& setUp, const QByteArray& input) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder());
    // Called after the environment and folder are set, so it can still change them.
    if (setUp)
        setUp(process);
    process.start(program, arguments);
    CliResult result;
    const bool started = process.waitForStarted(30000);
    if (started) {
        process.write(input);
        // Without this end of input, a program reading standard input would wait until the
        // timeout.
        process.closeWriteChannel();
    }
    if (!started || !process.waitForFinished(300000)) {
        // The child is gone before the result, still -1, is returned.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash keeps -1, but its output is still collected below.
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult CliTest::cli(const QStringList& arguments, const ProcessSetUp& setUp) {
    return onDatabase(arguments, setUp, {});
}

CliResult CliTest::cli(const QStringList& arguments, const QByteArray& input) {
    return onDatabase(arguments, {}, input);
}

CliResult CliTest::onDatabase(const QStringList& arguments, const ProcessSetUp& setUp,
                              const QByteArray& input) {
    // The program runs alone on the database, as a script would.
    context.close();
    context.releaseLock();
    CliResult result =
        run(QStringLiteral(TRAMSEL_CLI),
            QStringList{QStringLiteral("--database"), databasePath()} + arguments, setUp, input);
    // A test may have left a file that does not open; it checks that itself.
    try {
        context.open();
    } catch (const std::exception&) {
    }
    return result;
}
