#pragma once

#include "database/Schema.h"

#include <QString>
#include <optional>

// One found item, as the found list and the copy list hold it.
struct Hit {
    qint64 id = 0;
    QString name;
    QString library;
    QString statement;
    QString dll{};                    // declarations only
    std::optional<ApiType> apiType{}; // none when not known
    // A search for the lists leaves the statement to be read when a row
    // is shown or copied (readStatements); until then it is empty.
    bool statementRead = true;
};
