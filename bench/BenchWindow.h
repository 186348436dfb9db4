#pragma once

// The main window's File commands, timed to their end.

#include "shell/Worker.h"
#include "shell/frmAPI.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace bench {
// A File command's job runs on the window's worker: the benchmark spins the
// event loop until it is over.
inline void waitForWork(frmAPI& form) {
    while (form.worker().busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
} // namespace bench
