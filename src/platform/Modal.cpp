/*
 * Routes message boxes, input boxes, forms and file dialogs to one process-wide handler when it is
 * set, and otherwise leaves them to Qt's dialogs. Each function tests hasModalHandler(), packs its
 * arguments into a ModalRequest and turns the ModalAnswer into its own result.
 */
#include "platform/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
ModalHandler& handler() {
    static ModalHandler h;
    return h;
}

// Calls the handler without a test, so callers check hasModalHandler() first.
ModalAnswer ask(const ModalRequest& request) {
    return handler()(request);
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

// The handler's button is returned as it is, without a check against the buttons that style asks
// for.
int MsgBox(const QString& prompt, int style, const QString& title) {
    const QString shownTitle = title.isEmpty() ? AppTitle() : title;
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Message;
        r.text = prompt;
        r.title = shownTitle;
        r.style = style;
        return ask(r).button;
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(shownTitle);
    box.setText(prompt);
    box.setIcon((style & vb::IconMask) == vb::vbInformation ? QMessageBox::Information
                                                            : QMessageBox::NoIcon);
    if ((style & vb::ButtonsMask) == vb::vbYesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as No.
        return box.exec() == QMessageBox::Yes ? vb::vbYes : vb::vbNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return vb::vbOK;
}

// A cancelled input gives a null string on both paths. Unlike MsgBox(), an empty title is not
// replaced.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Input;
        r.text = prompt;
        r.title = title;
        r.defaultText = defaultText;
        const ModalAnswer a = ask(r);
        return a.accepted ? a.text : QString();
    }
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

void ShowModal(QDialog& form) {
    if (hasModalHandler()) {
        ModalRequest r;
        r.kind = ModalRequest::Kind::Form;
        r.title = form.windowTitle();
        r.form = &form;
        // show() returns at once, unlike exec(), so the handler runs while the form is visible.
        form.show();
        ask(r);
        form.hide();
        return;
    }
    form.exec();
}

// False means that no handler is set and answer is untouched, so the caller has to show the dialog
// itself.
bool AnswerFileDialogBySeam(const CommonDialog& dialog, bool save, ModalAnswer& answer) {
    if (!hasModalHandler())
        return false;
    ModalRequest r;
    r.kind = save ? ModalRequest::Kind::SaveFile : ModalRequest::Kind::OpenFile;
    r.fileDialog = &dialog;
    answer = ask(r);
    return true;
}
