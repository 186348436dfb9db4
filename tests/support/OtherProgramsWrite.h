/*
 * Keeps a write transaction open on a workspace of its own, so that a test can run other code
 * against a database that is being written.
 */
#pragma once

// Another program's write to a database, held until the test ends it.

#include "platform/core/Engine.h"

class OtherProgramsWrite {
public:
    explicit OtherProgramsWrite(const QString& path) : db_(workspace_.OpenDatabase(path)) {
        workspace_.BeginTrans();
        // Sets each name to itself: a real write inside the transaction that leaves the values as
        // they were.
        db_.Execute(QStringLiteral("UPDATE APITypes SET APITypeName = APITypeName"));
    }
    void end() {
        if (open_)
            workspace_.CommitTrans();
        open_ = false;
    }
    ~OtherProgramsWrite() { end(); }
    OtherProgramsWrite(const OtherProgramsWrite&) = delete;
    OtherProgramsWrite& operator=(const OtherProgramsWrite&) = delete;

private:
    // Declared before db_, which is opened from it and has to be destroyed first.
    dao::Workspace workspace_;
    dao::Database db_;
    bool open_ = true;
};
