/*
 * Answers modal questions in the user's place: the installed handler passes each request to
 * answer(), which records what was shown and then runs the oldest queued responder. The other
 * calls mostly just queue responders, so a test scripts its answers in order before running the
 * code that asks. The queue does not look at the kind of question: an answer meant for a file
 * dialog goes to whichever question comes next.
 */
#include "support/ModalScript.h"

#include "platform/ui/CommonDialog.h"

#include <QDialog>

ModalScript::ModalScript() {
    // The handler holds this object's address, so the destructor has to take it out again.
    setModalHandler([this](const ModalRequest& r) { return answer(r); });
}

ModalScript::~ModalScript() {
    setModalHandler({});
}

ModalAnswer ModalScript::answer(const ModalRequest& r) {
    SeenModal s;
    s.kind = r.kind;
    s.text = r.text;
    s.title = r.title;
    s.style = r.style;
    s.defaultText = r.defaultText;
    if (r.fileDialog) {
        s.filter = r.fileDialog->Filter;
        s.dialogTitle = r.fileDialog->DialogTitle;
        s.initDir = r.fileDialog->InitDir;
        s.fileName = r.fileDialog->FileName;
        s.filterIndex = r.fileDialog->FilterIndex;
        s.flags = r.fileDialog->Flags;
        s.cancelError = r.fileDialog->CancelError;
    }
    // Recorded before any responder runs, so seen() keeps the order of asking even when a
    // responder raises a further question.
    seen_.push_back(s);
    if (queue_.empty()) {
        ModalAnswer fallback;
        fallback.accepted = false;
        // Only the button bits of the style count: vbYesNo with an icon added still gives vbNo,
        // while every other button set gives vbOK.
        fallback.button = (r.style & vb::ButtonsMask) == vb::vbYesNo ? vb::vbNo : vb::vbOK;
        return fallback;
    }
    Responder next = std::move(queue_.front());
    // Removed before it is called, so a question raised inside the responder gets the next entry,
    // not this one again.
    queue_.pop_front();
    return next(r);
}

void ModalScript::respond(Responder responder) {
    queue_.push_back(std::move(responder));
}

void ModalScript::answerMessage(int button) {
    respond([button](const ModalRequest&) {
        ModalAnswer a;
        a.button = button;
        return a;
    });
}

void ModalScript::answerInput(const QString& text) {
    respond([text](const ModalRequest&) {
        ModalAnswer a;
        a.text = text;
        return a;
    });
}

void ModalScript::cancelInput() {
    respond([](const ModalRequest&) {
        ModalAnswer a;
        a.accepted = false;
        return a;
    });
}

void ModalScript::answerFile(const QString& path, int filterIndex) {
    respond([path, filterIndex](const ModalRequest&) {
        ModalAnswer a;
        a.text = path;
        a.filterIndex = filterIndex;
        return a;
    });
}

void ModalScript::cancelFile() {
    cancelInput();
}

void ModalScript::onForm(std::function<void(QDialog&)> drive) {
    respond([drive = std::move(drive)](const ModalRequest& r) {
        // A request without a form still uses up this entry, and drive is then not called.
        if (r.form)
            drive(*r.form);
        return ModalAnswer{};
    });
}

std::vector<SeenModal> ModalScript::messages() const {
    std::vector<SeenModal> result;
    for (const SeenModal& s : seen_)
        if (s.kind == ModalRequest::Kind::Message)
            result.push_back(s);
    return result;
}
