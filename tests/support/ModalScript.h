#pragma once

// Answers the program's modal questions in tests and records what they
// showed. Questions without a scripted answer are recorded and answered with
// OK or Cancel.

#include "platform/ui/Modal.h"

#include <QString>
#include <deque>
#include <functional>
#include <vector>

class QDialog;

struct SeenModal {
    ModalRequest::Kind kind;
    QString text;
    QString title;
    int style = 0;
    QString defaultText;
    // The file dialog's members when it was shown.
    QString filter, dialogTitle, initDir, fileName;
    int filterIndex = 0, flags = 0;
    bool cancelError = false;
};

class ModalScript {
public:
    using Responder = std::function<ModalAnswer(const ModalRequest&)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    void answerMessage(int button);
    void answerInput(const QString& text);
    void cancelInput();
    // The path as typed; filterIndex, when not 0, is the 1-based filter picked.
    void answerFile(const QString& path, int filterIndex = 0);
    void cancelFile();
    // Drives a modal form while it is shown; the form is hidden afterwards.
    void onForm(std::function<void(QDialog&)> drive);
    void respond(Responder responder);

    const std::vector<SeenModal>& seen() const { return seen_; }
    std::vector<SeenModal> messages() const;
    int pending() const { return int(queue_.size()); }
    void clearSeen() { seen_.clear(); }

private:
    ModalAnswer answer(const ModalRequest& request);
    std::deque<Responder> queue_;
    std::vector<SeenModal> seen_;
};
