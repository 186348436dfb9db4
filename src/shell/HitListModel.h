#pragma once

// The hits behind the found list and the copy list: a row per hit, with
// the columns Name, DLL, Library and Type. Every cell gives the item's ID as
// its item data and the result line (name, library and statement separated
// by tabs) in ResultLineRole; a screen reader hears "name, library" first.
// Hits may come without their statements: the model has them read, through
// its reader, for the rows asked for and a block around them.

#include "search/Hit.h"

#include <QAbstractTableModel>
#include <QHash>
#include <functional>
#include <vector>

class HitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Reads the statements of the hits given (readStatements on the
    // window's connection). Without one, unread statements stay empty.
    using StatementReader = std::function<void(const std::vector<Hit*>&)>;
    void setStatementReader(StatementReader reader) { reader_ = std::move(reader); }

    enum Column { NameColumn, DllColumn, LibraryColumn, TypeColumn, ColumnCount };
    static constexpr int ResultLineRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Whether the hits are of more than one API type.
    bool holdsSeveralTypes() const;

    // Every hit, each statement read.
    const std::vector<Hit>& hits() const;
    // The hit at row, its statement read.
    const Hit& hit(int row) const;
    int count() const { return int(hits_.size()); }
    // The first row whose name is name, letter case ignored; -1 for none.
    // Reads no statement.
    int rowNamed(const QString& name) const;

    // Returns the hits it held, for the caller to free where it likes.
    std::vector<Hit> setHits(std::vector<Hit> hits);
    void append(std::vector<Hit> hits);
    // The hits at rows, which are in ascending order, as held: statements
    // not yet read stay so (readStatements reads them).
    std::vector<Hit> hitsAt(const std::vector<int>& rows) const;
    // Reads the statements of hits not yet read, in one query.
    void readStatements(std::vector<Hit>& hits) const;
    // Removes the rows given in ascending order; the others keep their order.
    void removeRowsAt(const std::vector<int>& rows);
    // The hits of each library named as a key take the name it maps to,
    // all at once (names may change places).
    void renameLibraries(const QHash<QString, QString>& newNames);
    void clear();

private:
    // Reads the unread statements of the block of rows holding row.
    void readBlockOf(int row) const;

    // Statements are read as the rows are asked for.
    mutable std::vector<Hit> hits_;
    StatementReader reader_;
};

// The result line: a tab inside a part would move the columns, so it shows
// as a space.
QString resultLine(const Hit& hit);
