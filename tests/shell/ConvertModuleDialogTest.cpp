// File > Convert Module to 64-bit...: the module picked through the file
// dialog, the copy written beside it, the report listed, a report line's
// double-click showing that line of the converted module.
#include "shell/ConvertModuleDialog.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/ModalScript.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

const QByteArray kModule("Attribute VB_Name = \"Win\"\r\n"
                         "Private Declare Function GetDC Lib \"user32\" (ByVal hwnd As Long) As "
                         "Long\r\n"
                         "Sub Paint()\r\n    Dim hdc As Long, n As Long\r\n"
                         "    hdc = GetDC(0)\r\nEnd Sub\r\n");

class ConvertModuleWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        QFile file(module());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kModule);
    }
    QString module() const { return path(QStringLiteral("Win.bas")); }
    QString copy() const { return path(QStringLiteral("Win-64.bas")); }
    static QByteArray bytesOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
    }
    static QString selectedLine(const ConvertModuleDialog& dialog) {
        return dialog.txtConverted->textCursor().selectedText();
    }
};

TEST_F(ConvertModuleWindow, ConvertsThePickedModuleAndShowsTheReportedLines) {
    const QList<QAction*> menu = form->mnMain[0]->actions();
    EXPECT_EQ(menu.indexOf(form->mnConvertModule), menu.indexOf(form->mnImportHeader) + 1);
    EXPECT_EQ(form->mnConvertModule->text(), QStringLiteral("Con&vert Module to 64-bit..."));

    bool driven = false;
    modals.onForm([&](QDialog& d) {
        auto& dialog = static_cast<ConvertModuleDialog&>(d);
        driven = true;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Convert Module to 64-bit"));
        // Nothing listed yet: said so, nothing written.
        dialog.btnConvert_Click();
        dialog.btnAdd_Click();
        ASSERT_EQ(dialog.lstModules->count(), 1);
        dialog.cboCode->setCurrentIndex(1); // VBA7 and Older
        dialog.btnConvert_Click();
        ASSERT_EQ(dialog.lstReport->count(), 3);
        EXPECT_TRUE(dialog.lstReport->item(0)->text().endsWith(
            QStringLiteral(":2: Declare GetDC: PtrSafe, hwnd As LongPtr, returns LongPtr (by the "
                           "Windows API reference)")));
        EXPECT_TRUE(
            dialog.lstReport->item(1)->text().contains(QStringLiteral(":4: hdc As LongPtr")));
        EXPECT_EQ(dialog.lstReport->item(2)->text(),
                  QStringLiteral("2 changes and 0 questions in 1 module."));

        // The Declare's 64-bit line, then the Dim line inside its #If VBA7.
        dialog.lstReport_DblClick(0);
        EXPECT_TRUE(selectedLine(dialog).startsWith(
            QStringLiteral("Private Declare PtrSafe Function GetDC")))
            << selectedLine(dialog).toStdString();
        dialog.lstReport_DblClick(1);
        EXPECT_EQ(selectedLine(dialog), QStringLiteral("    Dim hdc As LongPtr, n As Long"));
        const QTextBlock above = dialog.txtConverted->textCursor().block().previous();
        EXPECT_EQ(above.text(), QStringLiteral("#If VBA7 Then"));
        EXPECT_TRUE(dialog.lblConverted->text().endsWith(QStringLiteral("Win-64.bas")));

        // The copy exists now: replaced only when the user says so.
        dialog.cboCode->setCurrentIndex(0);
        dialog.btnConvert_Click(); // No
        EXPECT_TRUE(bytesOf(copy()).contains("#If VBA7 Then"));
        dialog.btnConvert_Click(); // Yes
        EXPECT_FALSE(bytesOf(copy()).contains("#If VBA7 Then"));
        dialog.lstReport_DblClick(1);
        EXPECT_EQ(selectedLine(dialog), QStringLiteral("    Dim hdc As LongPtr, n As Long"));
    });
    modals.answerMessage(vb::vbOK);
    modals.answerFile(module());
    modals.answerMessage(vb::vbNo);
    modals.answerMessage(vb::vbYes);
    form->mnConvertModule->trigger();
    EXPECT_TRUE(driven);
    EXPECT_EQ(modals.pending(), 0);

    const std::vector<SeenModal> messages = modals.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Add the modules to convert first."));
    EXPECT_EQ(messages[1].text,
              QDir::toNativeSeparators(copy()) + QStringLiteral(" exists already. Replace it?"));
    EXPECT_EQ(bytesOf(module()), kModule);
}

} // namespace
