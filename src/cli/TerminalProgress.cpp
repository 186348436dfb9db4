#include "cli/TerminalProgress.h"

#include <algorithm>

namespace {
// Redrawing at every item would cost more than the import itself.
constexpr qint64 kRedrawMs = 100;
// Erases the terminal's current line and returns to its start.
const QLatin1String kClearLine("\r\033[K");

// The label, the percentage and, with items, their count and rate.
QString progressLine(const QString& label, qint64 done, qint64 total,
                     const std::optional<qint64>& items, qint64 elapsedMs) {
    const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 0;
    QString line = QStringLiteral("%1  %2%").arg(label).arg(percent, 3);
    if (items) {
        const qint64 perSecond = elapsedMs > 0 ? *items * 1000 / elapsedMs : 0;
        line += QStringLiteral("  %1 items  %2 items/s").arg(*items).arg(perSecond);
    }
    return line;
}
} // namespace

TerminalProgress::TerminalProgress(QTextStream* terminal, std::function<bool()> interrupted,
                                   QString label, std::function<qint64()> itemCount)
    : terminal_(terminal), interrupted_(std::move(interrupted)), label_(std::move(label)),
      itemCount_(std::move(itemCount)) {
    started_.start();
}

TerminalProgress::~TerminalProgress() {
    if (lineShown_) {
        *terminal_ << kClearLine;
        terminal_->flush();
    }
}

void TerminalProgress::report(qint64 done, qint64 total, const QString&) {
    if (!terminal_)
        return;
    if (shown_.isValid() && shown_.elapsed() < kRedrawMs && done < total)
        return;
    shown_.start();
    std::optional<qint64> items;
    if (itemCount_)
        items = itemCount_();
    *terminal_ << kClearLine << progressLine(label_, done, total, items, started_.elapsed());
    terminal_->flush();
    lineShown_ = true;
}

bool TerminalProgress::cancelled() {
    return interrupted_ && interrupted_();
}
