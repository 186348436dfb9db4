#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless also when the tests are listed at build time.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's settings and data folder stay untouched: the tests' own
    // live in a home of their own, gone at the end.
    const QTemporaryDir home;
    if (!home.isValid())
        return EXIT_FAILURE;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       home.filePath(QStringLiteral("settings")));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tramsel"));
#ifdef _WIN32
    // Settings live in the registry there, one for every test program: each
    // starts without what the one before remembered.
    QSettings(QSettings::UserScope, QStringLiteral("Tramsel")).clear();
    QSettings(QStringLiteral("Tramsel"), QStringLiteral("Tramsel")).clear();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
