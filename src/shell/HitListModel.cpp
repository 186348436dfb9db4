/*
 * Serves a flat table from one vector of hits and fills in their statements in place, even from
 * const methods. Tooltips, result lines and hit read the block around a row, while hits reads all
 * rows; both paths end in readUnread, which hands the reader just the hits not yet marked as read.
 * Changes to the set of rows run between the begin and end calls of Qt's model protocol, with
 * clear and large removals going through setHits as a reset. Outside data, row numbers are not
 * checked, so callers pass rows below count().
 */
#include "shell/HitListModel.h"

#include "database/Schema.h"

#include <algorithm>

namespace {
QString shownPart(const QString& part) {
    if (!part.contains(QLatin1Char('\t')))
        return part;
    return QString(part).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Up to this many rows are removed in place; for more, building the kept
// rows anew is cheaper than shifting the vector once per run.
constexpr size_t kRemoveInPlace = 64;

// Statements are read for a block of rows at a time: the rows in sight and
// those scrolled to next.
constexpr int kReadBlock = 256;
} // namespace

// Takes the statement as the hit holds it and reads nothing, so the caller has it read first, as
// data does for ResultLineRole.
QString resultLine(const Hit& hit) {
    return shownPart(hit.name) + QLatin1Char('\t') + shownPart(hit.library) + QLatin1Char('\t') +
           shownPart(hit.statement);
}

namespace {
QString apiTypeText(std::optional<ApiType> apiType) {
    if (!apiType)
        return {};
    switch (*apiType) {
    case ApiType::Declares:
        return QStringLiteral("Declare");
    case ApiType::Constants:
        return QStringLiteral("Constant");
    case ApiType::Types:
        return QStringLiteral("Type");
    case ApiType::Enums:
        return QStringLiteral("Enum");
    }
    // Reached just for a value outside the enumerators; the switch has no default.
    return {};
}
} // namespace

int HitListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : count();
}

int HitListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    // Only these two roles need the statement, so painting the cells causes no read. The read
    // comes before the switch because both cases take the statement from h.
    if (role == Qt::ToolTipRole || role == ResultLineRole)
        readBlockOf(index.row());
    const Hit& h = hits_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return shownPart(h.name);
        case DllColumn:
            return h.dll;
        case LibraryColumn:
            return h.library;
        case TypeColumn:
            return apiTypeText(h.apiType);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        // The first line of the statement: a whole Type block would cover
        // the list.
        return h.statement.section(QLatin1Char('\n'), 0, 0).trimmed();
    case Qt::AccessibleTextRole:
        if (index.column() == NameColumn)
            return h.name + QStringLiteral(", ") + h.library;
        return data(index, Qt::DisplayRole);
    case ResultLineRole:
        return resultLine(h);
    case Qt::UserRole:
        return h.id;
    default:
        return {};
    }
}

QVariant HitListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case DllColumn:
        return QStringLiteral("DLL");
    case LibraryColumn:
        return QStringLiteral("Library");
    case TypeColumn:
        return QStringLiteral("Type");
    default:
        return {};
    }
}

namespace {
// Nothing here sets statementRead: a hit the reader leaves unmarked is handed to it again at the
// next call. The pointers lead straight into the caller's vector, which must not grow or shrink
// while the reader runs.
void readUnread(const HitListModel::StatementReader& reader, Hit* first, Hit* last) {
    if (!reader)
        return;
    std::vector<Hit*> unread;
    for (Hit* hit = first; hit != last; ++hit)
        if (!hit->statementRead)
            unread.push_back(hit);
    if (!unread.empty())
        reader(unread);
}
} // namespace

void HitListModel::readBlockOf(int row) const {
    if (hits_[size_t(row)].statementRead)
        return;
    // Integer division rounds down to the block's start: row 300 gives 256, so rows 256 to 511 are
    // read, or fewer where the list ends sooner.
    const int first = row / kReadBlock * kReadBlock;
    readUnread(reader_, hits_.data() + first, hits_.data() + std::min(count(), first + kReadBlock));
}

const std::vector<Hit>& HitListModel::hits() const {
    readUnread(reader_, hits_.data(), hits_.data() + hits_.size());
    return hits_;
}

void HitListModel::renameLibraries(const QHash<QString, QString>& newNames) {
    // Each row is looked up once, by the name it had before the call, so with A to B and B to A no
    // row is renamed twice.
    for (size_t i = 0; i < hits_.size(); ++i)
        if (const auto name = newNames.constFind(hits_[i].library); name != newNames.constEnd()) {
            hits_[i].library = *name;
            const QModelIndex at = index(int(i), LibraryColumn);
            emit dataChanged(at, at);
        }
}

int HitListModel::rowNamed(const QString& name) const {
    for (size_t i = 0; i < hits_.size(); ++i)
        if (hits_[i].name.size() == name.size() &&
            hits_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// The reference points into the model's vector and holds only until the rows change.
const Hit& HitListModel::hit(int row) const {
    readBlockOf(row);
    return hits_[size_t(row)];
}

void HitListModel::readStatements(std::vector<Hit>& hits) const {
    readUnread(reader_, hits.data(), hits.data() + hits.size());
}

bool HitListModel::holdsSeveralTypes() const {
    // Comparing neighbours is enough: if no two adjacent rows differ, all are alike. An empty list
    // or a single row gives false, and a hit without a type differs from one with a type.
    return std::adjacent_find(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
               return a.apiType != b.apiType;
           }) != hits_.end();
}

std::vector<Hit> HitListModel::setHits(std::vector<Hit> hits) {
    beginResetModel();
    // After the swap the parameter holds the former rows, which are returned without copying a
    // hit.
    std::swap(hits_, hits);
    endResetModel();
    return hits;
}

void HitListModel::append(std::vector<Hit> hits) {
    if (hits.empty())
        return;
    // The last row is inclusive: with 3 rows held and 2 added, rows 3 to 4 are announced. An empty
    // list would give a last row before the first, hence the return above.
    beginInsertRows({}, count(), count() + int(hits.size()) - 1);
    hits_.insert(hits_.end(), std::make_move_iterator(hits.begin()),
                 std::make_move_iterator(hits.end()));
    endInsertRows();
}

std::vector<Hit> HitListModel::hitsAt(const std::vector<int>& rows) const {
    std::vector<Hit> result;
    result.reserve(rows.size());
    for (int row : rows)
        result.push_back(hits_[size_t(row)]);
    return result;
}

void HitListModel::removeRowsAt(const std::vector<int>& rows) {
    if (rows.empty())
        return;
    // The rebuild walks rows and hits in step, so it relies on ascending order without duplicates.
    // It ends in a model reset, which drops a view's selection and current row; removal in place
    // keeps them for the rows that stay.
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
    // For rows 2, 3 and 7, row 7 goes first, then 2 to 3 together. Working from the back keeps the
    // row numbers still to be handled valid.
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
