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

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <cstdio>
#include <windows.h>
#endif

template <typename Application>
int runTests(int argc, char** argv, const std::function<void()>& prepare) {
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

// Application: QApplication for the windows, QCoreApplication for the
// services. prepare runs once the application is made.
template <typename Application>
int runTestProgram(int argc, char** argv, const std::function<void()>& prepare = {}) {
    const int failed = runTests<Application>(argc, argv, prepare);
#ifdef _WIN32
    // Once the tests and their clean-up are over, the program ends without
    // the DLLs' detach: under Wine, a program whose tests ran the index
    // builder's or the start-up's threads may wait there for good, in
    // libstdc++'s, long after every other thread ended.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(failed));
#endif
    return failed;
}
