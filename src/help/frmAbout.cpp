/*
 * Builds the About text from a database object and shows it in a dialog of fixed size. The
 * constructor creates the picture, the label and the button, then runs Form_Load, which fills the
 * label from gDatabase. The text is therefore a snapshot: a database opened or closed later does
 * not show until Form_Load runs again.
 */
#include "help/frmAbout.h"

#include "platform/FormGeometry.h"
#include "shell/App.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStringList>

QString AboutText(const dao::Database& database, const QString& programFile) {
    QString databaseLine = QStringLiteral("Database         ");
    // A closed database that still has a name is shown by that name with " (not open)" after it;
    // only an empty name gives the wording for no database.
    if (database.isOpen())
        databaseLine += database.Name();
    else if (database.Name().isEmpty())
        databaseLine += QStringLiteral("(no database is open)");
    else
        databaseLine += database.Name() + QStringLiteral(" (not open)");

    QString dateLine = QStringLiteral("EXE built date   ");
    const QFileInfo program(programFile);
    // A folder fails this test just as a missing file does, and both get the wording below with
    // the path in native separators.
    if (program.isFile()) {
        const QDateTime changed = program.lastModified();
        const QLocale locale = QLocale::system();
        dateLine += locale.toString(changed.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                    locale.toString(changed.time(), QLocale::ShortFormat);
    } else {
        dateLine += QStringLiteral("(the program file %1 could not be found)")
                        .arg(QDir::toNativeSeparators(programFile));
    }

    const QStringList lines = {
        QStringLiteral("Tramsel version 1.0"),
        QString(),
        QStringLiteral("Copyright (c) 2026 The Tramsel developers."),
        QString(),
        QStringLiteral("All rights reserved."),
        QString(),
        QStringLiteral(
            "This program is a tool for Visual Basic programers that use API functions.  "
            "It can load any text file that contains API Declares, Types and Constants "
            "into a database and enable search."),
        QStringLiteral("Please send suggestions and observations to the Tramsel developers."),
        QString(),
        databaseLine,
        dateLine,
    };
    return lines.join(QStringLiteral("\r\n"));
}

// CustomizeWindowHint turns off the default title bar controls, so the title and the close button
// are asked for by their own flags.
frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About Tramsel"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/about.png")));
    // Measures are in twips, 1440 to the inch: at 96 dpi, 15 to the pixel, 6315 by 3840 comes to
    // 421 by 256 pixels.
    SetClientSizeInTwips(*this, 6315, 3840);

    Image1 = new QLabel(this);
    PlaceInTwips(*Image1, 150, 150, 540, 540);
    Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image1->setLineWidth(1);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/icons/tramsel.png")));
    Image1->setAccessibleName(QStringLiteral("Tramsel"));

    Label1 = new QLabel(this);
    PlaceInTwips(*Label1, 780, 180, 5385, 2970);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Keeps Qt from guessing at rich text, so a path with markup characters in it appears as it
    // is.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    PlaceInTwips(*Command1, 2595, 3255, 1065, 435);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    Command1->setFont(font);
    Command1->setAccessibleName(QStringLiteral("Ok"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // Has to come last: it writes to Label1, which must exist by then.
    Form_Load();
}

void frmAbout::Form_Load() {
    CentreOnScreen(*this);
    aboutText = AboutText(gDatabase, QCoreApplication::applicationFilePath());
    // replace changes the string it is called on, so it works on a copy and aboutText keeps its CR
    // LF line ends.
    Label1->setText(QString(aboutText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Hiding a QDialog also ends its exec loop; the object itself lives on until its owner deletes it.
void frmAbout::Command1_Click() {
    hide();
}
