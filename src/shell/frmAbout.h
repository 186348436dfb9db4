#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class AppContext;

// The About box, shown modally by the Help menu.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Loads the form; its Load runs.
    frmAbout(AppContext& context, QWidget* owner = nullptr);

    // The text as built, with CR LF line ends; Label1 shows it.
    QString aboutText;

    void Form_Load();
    void Command1_Click();

private:
    AppContext& context_;
    // Controls, named as in the form design.
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;
};
