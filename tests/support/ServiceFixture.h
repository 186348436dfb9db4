#pragma once

// A fresh api.mdb per test in a temporary folder, opened as the program's
// context: what the tests of the services stand on, with no window.

#include "database/AppContext.h"
#include "database/Schema.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <vector>

// An item to store directly, without the import.
struct TestItem {
    QString name;
    QString statement;
    ApiType type = ApiType::Declares;
    QString dll; // declarations only
};

// A fresh supplied database, opened as context.database().
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString folder() const { return dir_.path(); }
    QString path(const QString& name) const;
    QString databasePath() const;

    // Stores a library row and its items, in the search index as an import
    // leaves them; returns the library ID.
    int addLibrary(const QString& name, const std::vector<TestItem>& items = {});
    // Stores count constants BULK_00000, BULK_00001... in the library, in
    // one transaction, and puts them in the search index.
    void addBulkConstants(int libraryId, int count);
    // One value of a query over context.database() (first column of the first row).
    QVariant scalar(const QString& sql, const std::vector<QVariant>& params = {});
    // First column of every row.
    QStringList column(const QString& sql, const std::vector<QVariant>& params = {});
    // Every row of the program's tables, one line each with every value and
    // its type, in a fixed order: what a command must leave as it was. Rows
    // of the library except are left out.
    QStringList storedRows(qint64 except = 0);

    // Folds the log into the file, so the file alone holds the database.
    void checkpoint();
    // Files beside the database other than its own and SQLite's.
    QStringList strayFiles() const;

    // Writes a file beside the database; returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes);
    QByteArray readFile(const QString& path) const;

private:
    // Made first and removed last: the context's files go before their folder.
    QTemporaryDir dir_;

protected:
    AppContext context;

private:
    int nextLibId_ = 1;
};
