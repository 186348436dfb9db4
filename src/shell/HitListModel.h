#pragma once

// The hits behind the found list and the copy list. An entry's text is the
// result line: name, library and statement separated by tabs, which the
// list draws at its tab stops; its item data is the item's ID.

#include "search/Hit.h"

#include <QAbstractListModel>
#include <vector>

class HitListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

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
