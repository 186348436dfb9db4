#pragma once

// What the database holds, as the option lists and the library manager show
// it: the libraries, the API types and the DLLs of a library.

#include "database/Schema.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace dao {
class Database;
}

struct Library {
    qint64 id = 0;
    QString name;
};

struct ApiTypeEntry {
    ApiType type = ApiType::Declares;
    QString name;
};

class Catalog {
public:
    explicit Catalog(dao::Database& database) : db_(database) {}

    // The complete libraries, ordered by name.
    std::vector<Library> libraries() const;
    // Ordered by name; a row of a number that is no API type of the
    // program's is left out (a repair removes it).
    std::vector<ApiTypeEntry> apiTypes() const;
    // The DLLs of the library's declarations, one entry per DLL however it
    // is spelled (dllNameKey), ordered by it.
    QStringList dlls(qint64 libId) const;
    // A number that changes whenever another connection (another program,
    // or a worker of this one) has committed a change to the file: cheap to
    // ask at every activation of a window.
    qint64 changeStamp() const;

private:
    dao::Database& db_;
};
