#pragma once

// Runs tramsel-cli as a process on the fixture's database.

#include "support/Fixtures.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CliResult {
    int status = -1; // -1: the program crashed or did not end
    QString out;
    QString err;

    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

class CliTest : public DatabaseTest {
protected:
    // Runs the program with --database naming the fixture's file. The
    // fixture's own connection is closed meanwhile, as another program's
    // would be, and opened again afterwards.
    // input, when given, is its standard input.
    CliResult cli(const QStringList& arguments, const QByteArray& input = {});
    // Runs a program as it is given, in the fixture's folder; the user's
    // data folder lies there too.
    CliResult run(const QString& program, const QStringList& arguments,
                  const QByteArray& input = {});

    QString dataFolder() const { return path(QStringLiteral("data")); }
};

// A failure says so in one line and nothing else.
#define EXPECT_FAILS_WITH(result, text)                                                            \
    do {                                                                                           \
        EXPECT_EQ((result).status, 1) << (result).err.toStdString();                               \
        EXPECT_EQ((result).errLines().size(), 1) << (result).err.toStdString();                    \
        EXPECT_TRUE((result).err.contains(text)) << (result).err.toStdString();                    \
        EXPECT_TRUE((result).out.isEmpty()) << (result).out.toStdString();                         \
    } while (false)
