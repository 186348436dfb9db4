#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace dao {
class Database;
}

// The About text: eleven lines joined by CR LF, the database's path in the
// tenth and the program file's date and time in the eleventh. Either is said
// to be missing when there is no open database or no such file.
QString AboutText(const dao::Database& database, const QString& programFile);

// The About box, shown modally by the Help menu.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Loads the form; its Load runs.
    explicit frmAbout(QWidget* owner = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;

    // The text as built, with CR LF line ends; Label1 shows it.
    QString aboutText;

    void Form_Load();
    void Command1_Click();
};
