#include "database/AppContext.h"

#include "database/Import.h"
#include "platform/AppError.h"

AppContext::AppContext(QString databasePath) : path_(std::move(databasePath)) {}

AppContext::~AppContext() {
    try {
        close();
    } catch (...) {
    }
}

void AppContext::open() {
    database_ = workspace_.OpenDatabase(path_);
}

void AppContext::close() {
    if (database_.isOpen())
        database_.Close();
    workspace_.Close();
}

QString AppContext::openDatabasePath() const {
    if (!database_.isOpen())
        throw AppError(ErrNo::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return database_.Name();
}

void AppContext::abortRunningImports() {
    // Newest first: an import started from another's yield ends first.
    for (auto it = running_.rbegin(); it != running_.rend(); ++it)
        (*it)->abort();
}
