#include "cli/CliFixture.h"

#include <QProcess>

CliResult CliTest::run(const QString& program, const QStringList& arguments,
                       const ProcessSetUp& setUp) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
    process.setProcessEnvironment(environment);
    if (setUp)
        setUp(process);
    process.start(program, arguments);
    CliResult result;
    if (!process.waitForStarted(30000) || !process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

CliResult CliTest::cli(const QStringList& arguments, const ProcessSetUp& setUp) {
    // The program runs alone on the database, as a script would.
    context.close();
    context.releaseLock();
    const CliResult result =
        run(QStringLiteral(TRAMSEL_CLI),
            QStringList{QStringLiteral("--database"), databasePath()} + arguments, setUp);
    // A test may have left a file that does not open; it checks that itself.
    try {
        context.open();
    } catch (const std::exception&) {
    }
    return result;
}
