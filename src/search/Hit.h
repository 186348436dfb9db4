#pragma once

#include <QString>

// One found item, as the found list and the copy list hold it.
struct Hit {
    qint64 id = 0;
    QString name;
    QString library;
    QString statement;
    QString dll{};   // declarations only
    int apiType = 0; // an ApiType; 0 when not known
};
