/*
 * Puts each question to the installed handler if there is one, and otherwise to a real Qt dialog.
 * MsgBox, InputBox, ShowModal and answerFileDialogBySeam each pack their arguments into a
 * ModalRequest and read back the part of the ModalAnswer that concerns them. Message and input
 * boxes have a third way, for platforms without a screen: the text goes to the error output and a
 * fixed answer comes back. The handler is one shared value, looked up anew for each question.
 */
#include "platform/ui/Modal.h"

#include "platform/ui/FormGeometry.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <cstdio>

namespace {
ModalHandler& handler() {
    static ModalHandler h;
    return h;
}

ModalAnswer ask(const ModalRequest& request) {
    // Callers check hasModalHandler first: calling an empty std::function throws
    // std::bad_function_call.
    return handler()(request);
}

// The window a question belongs to: the one in front, else the program's
// window on the screen (a question at start-up may come before it is active).
QWidget* owner() {
    // A modal widget comes first because it blocks the other windows: a question owned by one of
    // those could end up behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowType() == Qt::Window)
            return window;
    }
    return nullptr;
}

// Without a screen nobody can answer a dialog, which would wait for ever:
// the question goes to the error output and is answered as Escape would.
bool noScreen() {
    const QString platform = QGuiApplication::platformName();
    // These are Qt platform plugins that draw to no display.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void tellWithoutScreen(const QString& title, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}
} // namespace

void setModalHandler(ModalHandler h) {
    handler() = std::move(h);
}
bool hasModalHandler() {
    return static_cast<bool>(handler());
}

QString AppTitle() {
    return QCoreApplication::applicationName();
}

int MsgBox(const QString& prompt, int style, const QString& title) {
    const QString shownTitle = title.isEmpty() ? AppTitle() : title;
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Message;
        r.text = prompt;
        r.title = shownTitle;
        r.style = style;
        // The button is passed on unchecked. A default ModalAnswer says vbOK even to a yes/no
        // question, so a handler has to set vbYes or vbNo itself.
        return ask(r).button;
    }
    if (noScreen()) {
        tellWithoutScreen(shownTitle, prompt);
        // The masks split the style: 68 is vbYesNo + vbInformation, where 68 & 0x0f gives 4 for
        // the buttons and 68 & 0xf0 gives 64 for the icon.
        return (style & vb::ButtonsMask) == vb::vbYesNo ? vb::vbNo : vb::vbOK;
    }
    QMessageBox box(owner());
    box.setWindowTitle(shownTitle);
    box.setText(prompt);
    box.setIcon((style & vb::IconMask) == vb::vbInformation ? QMessageBox::Information
                                                            : QMessageBox::NoIcon);
    if ((style & vb::ButtonsMask) == vb::vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Centred after text and buttons are set, since they decide the size.
        centreOverOwner(box);
        // Whatever is not Yes counts as No, closing the box included.
        return box.exec() == QMessageBox::Yes ? vb::vbYes : vb::vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    centreOverOwner(box);
    box.exec();
    return vb::vbOK;
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Input;
        r.text = prompt;
        r.title = title;
        r.defaultText = defaultText;
        const ModalAnswer a = ask(r);
        // Cancel and an accepted empty text both give an empty string, so a caller testing
        // isEmpty() treats them alike.
        return a.accepted ? a.text : QString();
    }
    if (noScreen()) {
        tellWithoutScreen(title, prompt);
        return {};
    }
    QInputDialog dialog(owner());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    centreOverOwner(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void ShowModal(QDialog& form) {
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Form;
        r.title = form.windowTitle();
        r.form = &form;
        // Modal as exec() makes it: the owner takes no input meanwhile.
        if (form.windowModality() == Qt::NonModal)
            form.setWindowModality(Qt::ApplicationModal);
        // show() returns at once, unlike exec(), so the handler runs while the form is visible and
        // can work its controls. The answer is ignored: what the user chose has to be read from
        // the form itself.
        form.show();
        ask(r);
        form.hide();
        return;
    }
    form.exec();
}

bool answerFileDialogBySeam(const CommonDialog& dialog, bool save, ModalAnswer& answer) {
    if (!hasModalHandler())
        return false;
    ModalRequest r;
    r.kind = save ? ModalRequest::Kind::SaveFile : ModalRequest::Kind::OpenFile;
    // The request only points at the caller's dialog, so a handler must not keep the pointer after
    // it returns.
    r.fileDialog = &dialog;
    // Written only when the result is true; on false the caller's answer is untouched.
    answer = ask(r);
    return true;
}
