#include "database/AppContext.h"
#include "platform/ui/Environment.h"
#include "shell/App.h"
#include "shell/frmAPI.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

struct Options {
    QString database;  // empty: the usual place
    QStringList files; // imported one after another once the window is up
};

[[noreturn]] void failUsage(const QString& message) {
    std::fprintf(stderr, "%s\nTry 'tramsel --help' for more information.\n", qPrintable(message));
    std::exit(2);
}

// Answers --help and --version on the standard output and ends the program
// there; ends it with status 2 on a wrong use.
Options readOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Imports the Declare, Const, Type and Enum statements of Visual Basic "
                       "declaration files into a database of libraries and searches them."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Opens the database file at PATH instead of your own."),
        QStringLiteral("PATH"));
    parser.addOption(database);
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Declaration files to import, one after another, "
                                                "once the window is up."),
                                 QStringLiteral("[files...]"));
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    if (!parsed)
        failUsage(parser.errorText());
    // An empty path would quietly stand for the usual database.
    if (parser.values(database).contains(QString()))
        failUsage(QStringLiteral("--database needs a PATH: it cannot be empty."));
    if (parser.values(database).size() > 1)
        failUsage(QStringLiteral("--database is given more than once."));
    return {parser.value(database), parser.positionalArguments()};
}

// Whether the arguments ask only for a text on the terminal, which needs no
// display.
bool asksForText(const QStringList& arguments) {
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        for (const char* option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (argument == QLatin1String(option))
                return true;
        }
    }
    return false;
}

// Fusion's colours turned dark: light text on dark bases.
QPalette darkPalette() {
    QPalette dark;
    const QColor window(45, 45, 48), base(30, 30, 30), text(220, 220, 220);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(38, 38, 40));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Highlight, QColor(42, 110, 190));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    dark.setColor(QPalette::Mid, QColor(70, 70, 74));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return dark;
}

} // namespace

int main(int argc, char** argv) {
    avoidRegexJitStacks();
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    QCoreApplication::setApplicationName(QStringLiteral("Tramsel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TRAMSEL_VERSION));
    if (asksForText(given)) {
        const QCoreApplication app(argc, argv);
        readOptions(QCoreApplication::arguments());
        return 0; // not reached: the text ends the program
    }

    TramselApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tramsel.Tramsel"));
    // Qt has taken its own options (-style, -platform, ...) out by now.
    const Options options = readOptions(QCoreApplication::arguments());
    if (!styleChosenByUser(given, qEnvironmentVariable("QT_STYLE_OVERRIDE")))
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // For a look at the colours on a dark theme where the desktop offers
    // none (CONTRIBUTING.md).
    if (qEnvironmentVariableIntValue("TRAMSEL_DARK_PALETTE") == 1)
        QApplication::setPalette(darkPalette());
    // The form design is laid out for a small dialog font.
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    QApplication::setFont(font);

    AppContext context(options.database);
    const std::unique_ptr<frmAPI> window = Main(context);
    if (!window)
        return 1;
    // Each import asks for its library's name in turn: a file manager's
    // "Open with" hands over every file chosen.
    if (!options.files.isEmpty())
        QTimer::singleShot(0, window.get(), [form = window.get(), files = options.files] {
            for (const QString& file : files)
                form->importFile(file);
        });
    return QApplication::exec();
}
