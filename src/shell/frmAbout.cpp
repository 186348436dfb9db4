/*
 * Builds the About box from twip positions and fills its label with a text on the database and the
 * program file. The constructor makes the picture, the label and the button, then runs Form_Load,
 * which writes into the label and so has to come last. Ok hides the dialog, and aboutText stays
 * readable afterwards.
 */
#include "shell/frmAbout.h"

#include "database/AppContext.h"
#include "help/AboutText.h"
#include "platform/ui/FormGeometry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

frmAbout::frmAbout(AppContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      context_(context) {
    setWindowTitle(QStringLiteral("About Tramsel"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/about.png")));
    setClientSizeInTwips(*this, 6315, 3840);

    Image1 = new QLabel(this);
    placeInTwips(*Image1, 150, 150, 540, 540);
    Image1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image1->setLineWidth(1);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/icons/tramsel.png")));
    Image1->setAccessibleName(QStringLiteral("Tramsel"));

    Label1 = new QLabel(this);
    placeInTwips(*Label1, 780, 180, 5385, 2970);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps a path containing < or & from being read as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Command1 = new QPushButton(QStringLiteral("&Ok"), this);
    placeInTwips(*Command1, 2595, 3255, 1065, 435);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    Command1->setFont(font);
    Command1->setAccessibleName(QStringLiteral("Ok"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // The design's names, by which tests find the controls.
    Image1->setObjectName(QStringLiteral("Image1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Command1->setObjectName(QStringLiteral("Command1"));

    Form_Load();
}

void frmAbout::Form_Load() {
    centreOverOwner(*this);
    const dao::Database& db = context_.database();
    // Name() is asked only of an open database; otherwise the context's path is used, and the flag
    // tells aboutBoxText which case it has.
    aboutText = aboutBoxText(db.isOpen() ? db.Name() : context_.databasePath(), db.isOpen(),
                             QCoreApplication::applicationFilePath());
    // The replacement works on a copy, since replace() changes its string in place and aboutText
    // keeps its CR LF pairs.
    Label1->setText(QString(aboutText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void frmAbout::Command1_Click() {
    hide();
}
