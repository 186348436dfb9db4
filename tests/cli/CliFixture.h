#pragma once

// Runs tramsel-cli as a process on the fixture's database.

#include "support/Fixtures.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

struct CliResult {
    int status = -1; // -1: the program crashed or did not end
    QString out;
    QString err;

    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

// Readies the process before it starts: where its output goes, or what its
// child does before the program runs.
using ProcessSetUp = std::function<void(QProcess&)>;

class CliTest : public DatabaseTest {
protected:
    // Runs the program with --database naming the fixture's file. The
    // fixture's own connection is closed meanwhile, as another program's
    // would be, and opened again afterwards.
    CliResult cli(const QStringList& arguments, const ProcessSetUp& setUp = {});
    // The same, with input as its standard input.
    CliResult cli(const QStringList& arguments, const QByteArray& input);
    // Runs a program as it is given, in the fixture's folder; the user's
    // data folder lies there too. input is its standard input.
    CliResult run(const QString& program, const QStringList& arguments,
                  const ProcessSetUp& setUp = {}, const QByteArray& input = {});

    QString dataFolder() const { return path(QStringLiteral("data")); }

private:
    CliResult onDatabase(const QStringList& arguments, const ProcessSetUp& setUp,
                         const QByteArray& input);
};

// A failure says so in one line and nothing else. The command runs once,
// however many checks read its result.
#define EXPECT_FAILS_WITH(result, text)                                                            \
    do {                                                                                           \
        const CliResult& cliFailure = (result);                                                    \
        EXPECT_EQ(cliFailure.status, 1) << cliFailure.err.toStdString();                           \
        EXPECT_EQ(cliFailure.errLines().size(), 1) << cliFailure.err.toStdString();                \
        EXPECT_TRUE(cliFailure.err.contains(text)) << cliFailure.err.toStdString();                \
        EXPECT_TRUE(cliFailure.out.isEmpty()) << cliFailure.out.toStdString();                     \
    } while (false)
