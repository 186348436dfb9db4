#pragma once

#include <QString>

// How a long operation tells how far it has come, and learns whether to stop.
// A window shows the reports and yields to its event loop inside them.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void report(qint64 done, qint64 total, const QString& text) = 0;
    // Asked after a report: true when the user asked to stop.
    virtual bool cancelled() { return false; }
};

// Shows nothing and never stops.
class NoProgress : public Progress {
public:
    void report(qint64, qint64, const QString&) override {}
};
