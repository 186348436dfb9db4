#include "shell/HitListModel.h"

namespace {
QString shownPart(const QString& part) {
    if (!part.contains(QLatin1Char('\t')))
        return part;
    return QString(part).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Up to this many rows are removed in place; for more, building the kept
// rows anew is cheaper than shifting the vector once per run.
constexpr size_t kRemoveInPlace = 64;
} // namespace

QString ResultLine(const Hit& hit) {
    return shownPart(hit.name) + QLatin1Char('\t') + shownPart(hit.library) + QLatin1Char('\t') +
           shownPart(hit.statement);
}

int HitListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Hit& h = hit(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ResultLine(h);
    case Qt::AccessibleTextRole:
        return h.name + QStringLiteral(", ") + h.library;
    case Qt::UserRole:
        return h.id;
    default:
        return {};
    }
}

std::vector<Hit> HitListModel::setHits(std::vector<Hit> hits) {
    beginResetModel();
    std::swap(hits_, hits);
    endResetModel();
    return hits;
}

void HitListModel::append(std::vector<Hit> hits) {
    if (hits.empty())
        return;
    beginInsertRows({}, count(), count() + int(hits.size()) - 1);
    hits_.insert(hits_.end(), std::make_move_iterator(hits.begin()),
                 std::make_move_iterator(hits.end()));
    endInsertRows();
}

std::vector<Hit> HitListModel::hitsAt(const std::vector<int>& rows) const {
    std::vector<Hit> result;
    result.reserve(rows.size());
    for (int row : rows)
        result.push_back(hit(row));
    return result;
}

void HitListModel::removeRowsAt(const std::vector<int>& rows) {
    if (rows.empty())
        return;
    if (rows.size() > kRemoveInPlace) {
        std::vector<Hit> kept;
        kept.reserve(hits_.size() - rows.size());
        auto removed = rows.begin();
        for (int row = 0; row < count(); ++row) {
            if (removed != rows.end() && *removed == row)
                ++removed;
            else
                kept.push_back(std::move(hits_[size_t(row)]));
        }
        setHits(std::move(kept));
        return;
    }
    // Each run of adjacent rows goes in one step, the last run first.
    size_t end = rows.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
            --begin;
        const int first = rows[begin], last = rows[end - 1];
        beginRemoveRows({}, first, last);
        hits_.erase(hits_.begin() + first, hits_.begin() + last + 1);
        endRemoveRows();
        end = begin;
    }
}

void HitListModel::clear() {
    setHits({});
}
