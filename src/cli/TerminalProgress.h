#pragma once

// Progress on standard error while it is a terminal: one line redrawn in
// place, cleared again when the work ends. It asks the interrupt flag
// whether to stop.

#include "platform/core/Progress.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>
#include <functional>
#include <optional>

class TerminalProgress : public Progress {
public:
    // terminal is null when standard error is no terminal: nothing is shown.
    // itemCount, when given, adds the items done and their rate to the line.
    TerminalProgress(QTextStream* terminal, std::function<bool()> interrupted, QString label,
                     std::function<qint64()> itemCount = {});
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void report(qint64 done, qint64 total, const QString& text) override;
    bool cancelled() override;

private:
    QTextStream* terminal_;
    std::function<bool()> interrupted_;
    QString label_;
    std::function<qint64()> itemCount_;
    QElapsedTimer started_;
    QElapsedTimer shown_;
    bool lineShown_ = false;
};
