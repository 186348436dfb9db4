#pragma once

// What every test program does before its tests: the user's settings and
// data folder stay untouched, since the tests' own live in a home of their
// own, gone at the end.

#include "cheader/HeaderReader.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

// Application: QApplication for the windows, QCoreApplication for the
// services. prepare runs once the application is made.
template <typename Application>
int runTestProgram(int argc, char** argv, const std::function<void()>& prepare = {}) {
    const QTemporaryDir home;
    if (!home.isValid())
        return EXIT_FAILURE;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       home.filePath(QStringLiteral("settings")));
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("Tramsel"));
    // The header reader's module stands in the program folder.
    cheader::setReaderFolder(TRAMSEL_PROGRAM_DIR);
    if (prepare)
        prepare();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
