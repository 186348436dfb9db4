#pragma once

// The hits behind the found list and the copy list: a row per hit, with
// the columns Name, DLL, Library and Type. Every cell gives the item's ID as
// its item data and the result line (name, library and statement separated
// by tabs) in ResultLineRole; a screen reader hears "name, library" first.

#include "search/Hit.h"

#include <QAbstractTableModel>
#include <vector>

class HitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { NameColumn, DllColumn, LibraryColumn, TypeColumn, ColumnCount };
    static constexpr int ResultLineRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Whether the hits are of more than one API type.
    bool holdsSeveralTypes() const;

    const std::vector<Hit>& hits() const { return hits_; }
    const Hit& hit(int row) const { return hits_[size_t(row)]; }
    int count() const { return int(hits_.size()); }

    // Returns the hits it held, for the caller to free where it likes.
    std::vector<Hit> setHits(std::vector<Hit> hits);
    void append(std::vector<Hit> hits);
    // The hits at rows, which are in ascending order.
    std::vector<Hit> hitsAt(const std::vector<int>& rows) const;
    // Removes the rows given in ascending order; the others keep their order.
    void removeRowsAt(const std::vector<int>& rows);
    void clear();

private:
    std::vector<Hit> hits_;
};

// The result line: a tab inside a part would move the columns, so it shows
// as a space.
QString ResultLine(const Hit& hit);
