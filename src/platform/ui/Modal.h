#pragma once

// Message boxes, the input box, file dialogs and modal forms all pass through
// one seam: with a handler installed, the handler answers instead of a real
// dialog, and sees the text, title, icon and buttons that would have shown.

#include <QString>
#include <functional>

class QDialog;
class CommonDialog;

namespace vb {
// Message box style: buttons plus icon.
constexpr int vbOKOnly = 0;
constexpr int vbYesNo = 4;
constexpr int vbInformation = 64;
constexpr int ButtonsMask = 0x0f;
constexpr int IconMask = 0xf0;
// Message box answers.
constexpr int vbOK = 1;
constexpr int vbYes = 6;
constexpr int vbNo = 7;
} // namespace vb

struct ModalRequest {
    enum class Kind { Message, Input, OpenFile, SaveFile, Form };
    Kind kind = Kind::Message;
    QString text;        // message text or input prompt
    QString title;       // window title as it would show
    int style = 0;       // message box: buttons + icon
    QString defaultText; // input box default text
    const CommonDialog* fileDialog = nullptr;
    QDialog* form = nullptr; // shown (not modal) while the handler runs
};

struct ModalAnswer {
    int button = vb::vbOK; // message box answer
    bool accepted = true;  // input box and file dialogs: false is Cancel
    QString text;          // input text, or the chosen file's full path
    int filterIndex = 0;   // file dialogs: the 1-based filter chosen; 0 keeps the one offered
};

using ModalHandler = std::function<ModalAnswer(const ModalRequest&)>;

// Installs the handler that answers every modal question; an empty handler
// brings the real dialogs back.
void setModalHandler(ModalHandler handler);
bool hasModalHandler();

// The application's title, shown by message boxes that have none of their own.
QString AppTitle();

int MsgBox(const QString& prompt, int style = vb::vbOKOnly, const QString& title = {});

// The answer, or the empty text when the user cancels.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText);

// Shows a form modally until it is hidden or closed.
void ShowModal(QDialog& form);

// Used by CommonDialog: asks the seam, or returns false to show a real dialog.
bool answerFileDialogBySeam(const CommonDialog& dialog, bool save, ModalAnswer& answer);
