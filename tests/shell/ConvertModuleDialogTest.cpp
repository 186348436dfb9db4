// File > Convert Module to 64-bit...: the module picked through the file
// dialog, the copy written beside it, the report listed, a report line's
// double-click showing that line of the converted module.
#include "shell/ConvertModuleDialog.h"
#include "shell/frmAPI.h"
#include "support/Fixtures.h"
#include "support/MainWindowPage.h"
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
    // The file object closes at the end of SetUp, so the module is fully on disk before a test
    // opens the dialog.
    void SetUp() override {
        MainWindowTest::SetUp();
        QFile file(module());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kModule);
    }
    QString module() const { return path(QStringLiteral("Win.bas")); }
    QString copy() const { return path(QStringLiteral("Win-64.bas")); }
    // A file that can't be opened reads as "(none)", which keeps a missing copy apart from an
    // empty one.
    static QByteArray bytesOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
    }
    static QString selectedLine(const ConvertModulePage& dialog) {
        return dialog.convertedView()->textCursor().selectedText();
    }
};

TEST_F(ConvertModuleWindow, ConvertsThePickedModuleAndShowsTheReportedLines) {
    const QList<QAction*> menu = page->fileMenu()->actions();
    // indexOf gives -1 for an action that is not in the menu, and the right side is at least 0, so
    // this also proves that the command is there.
    EXPECT_EQ(menu.indexOf(page->convertModuleCommand()),
              menu.indexOf(page->importHeaderCommand()) + 1);
    EXPECT_EQ(page->convertModuleCommand()->text(), QStringLiteral("Con&vert Module to 64-bit..."));

    bool driven = false;
    // The steps are only registered here and run once trigger() below opens the dialog. An ASSERT
    // that fails inside leaves just the lambda, so the checks after trigger() still run.
    modals.onForm([&](QDialog& d) {
        auto& convert = static_cast<ConvertModuleDialog&>(d);
        const ConvertModulePage dialog(convert);
        driven = true;
        EXPECT_EQ(convert.windowTitle(), QStringLiteral("Convert Module to 64-bit"));
        // Nothing listed yet: said so, nothing written.
        convert.btnConvert_Click();
        convert.btnAdd_Click();
        ASSERT_EQ(dialog.moduleList()->count(), 1);
        dialog.codeBox()->setCurrentIndex(1); // VBA7 and Older
        convert.btnConvert_Click();
        // Two changes and the summary: the Declare's three alterations share one row, and n gets
        // none.
        ASSERT_EQ(dialog.reportList()->count(), 3);
        EXPECT_TRUE(dialog.reportList()->item(0)->text().endsWith(
            QStringLiteral(":2: Declare GetDC: PtrSafe, hwnd As LongPtr, returns LongPtr (by the "
                           "Windows API reference)")));
        EXPECT_TRUE(
            dialog.reportList()->item(1)->text().contains(QStringLiteral(":4: hdc As LongPtr")));
        EXPECT_EQ(dialog.reportList()->item(2)->text(),
                  QStringLiteral("2 changes and 0 questions in 1 module."));

        // The Declare's 64-bit line, then the Dim line inside its #If VBA7.
        convert.lstReport_DblClick(0);
        EXPECT_TRUE(selectedLine(dialog).startsWith(
            QStringLiteral("Private Declare PtrSafe Function GetDC")))
            << selectedLine(dialog).toStdString();
        convert.lstReport_DblClick(1);
        EXPECT_EQ(selectedLine(dialog), QStringLiteral("    Dim hdc As LongPtr, n As Long"));
        const QTextBlock above = dialog.convertedView()->textCursor().block().previous();
        EXPECT_EQ(above.text(), QStringLiteral("#If VBA7 Then"));
        EXPECT_TRUE(dialog.convertedLabel()->text().endsWith(QStringLiteral("Win-64.bas")));

        // The copy exists now: replaced only when the user says so.
        dialog.codeBox()->setCurrentIndex(0);
        convert.btnConvert_Click(); // No
        EXPECT_TRUE(bytesOf(copy()).contains("#If VBA7 Then"));
        convert.btnConvert_Click(); // Yes
        EXPECT_FALSE(bytesOf(copy()).contains("#If VBA7 Then"));
        // Without the #If block the Dim stands at another line than before; the same row must
        // still find it.
        convert.lstReport_DblClick(1);
        EXPECT_EQ(selectedLine(dialog), QStringLiteral("    Dim hdc As LongPtr, n As Long"));
    });
    // Answers are queued in the order the steps use them: OK for the empty list, the picked file,
    // No, then Yes.
    modals.answerMessage(vb::vbOK);
    modals.answerFile(module());
    modals.answerMessage(vb::vbNo);
    modals.answerMessage(vb::vbYes);
    page->convertModuleCommand()->trigger();
    EXPECT_TRUE(driven);
    // Nothing pending means that no expected message or file dialog failed to appear.
    EXPECT_EQ(modals.pending(), 0);

    const std::vector<SeenModal> messages = modals.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Add the modules to convert first."));
    EXPECT_EQ(messages[1].text,
              QDir::toNativeSeparators(copy()) + QStringLiteral(" exists already. Replace it?"));
    // Converting leaves the source module as it was, byte for byte.
    EXPECT_EQ(bytesOf(module()), kModule);
}

} // namespace
