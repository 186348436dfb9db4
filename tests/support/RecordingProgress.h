#pragma once

// A Progress that keeps every report and checks it as it comes: done lies
// within 0..total, and never goes back while the total stays (a new total
// starts a new stretch: the import's first pass, then its items). It can
// stop the operation after a given number of reports, as F6 does.

#include "platform/core/Progress.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class RecordingProgress : public Progress {
public:
    struct Report {
        qint64 done = 0;
        qint64 total = 0;
        QString text;
    };

    // Cancels from the cancelAfter-th report on; never when it is 0.
    explicit RecordingProgress(int cancelAfter = 0) : cancelAfter_(cancelAfter) {}

    void report(qint64 done, qint64 total, const QString& text) override {
        if (total <= 0 || done < 0 || done > total)
            faults_ << QStringLiteral("report %1: %2 of %3 (%4)")
                           .arg(reports_.size())
                           .arg(done)
                           .arg(total)
                           .arg(text);
        if (!reports_.empty() && reports_.back().total == total && reports_.back().done > done)
            faults_ << QStringLiteral("report %1: back from %2 to %3 of %4 (%5)")
                           .arg(reports_.size())
                           .arg(reports_.back().done)
                           .arg(done)
                           .arg(total)
                           .arg(text);
        reports_.push_back({done, total, text});
        if (onReport)
            onReport(reports_.back());
    }
    bool cancelled() override { return cancelAfter_ > 0 && int(reports_.size()) >= cancelAfter_; }

    // Called after each report is recorded.
    std::function<void(const Report&)> onReport;

    const std::vector<Report>& reports() const { return reports_; }
    int count() const { return int(reports_.size()); }
    // What broke the rules above, one line per report; empty when sound.
    const QStringList& faults() const { return faults_; }
    // True when some report of the text showed its stretch done.
    bool reachedTotal(const QString& textStart) const {
        for (const Report& r : reports_)
            if (r.text.startsWith(textStart) && r.done == r.total)
                return true;
        return false;
    }

private:
    int cancelAfter_;
    std::vector<Report> reports_;
    QStringList faults_;
};
