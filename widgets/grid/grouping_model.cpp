/*
 * Flattens the records of a table, and the groups above them, into the one list rows_ that a view
 * reads, with rowOfRecord_ as the way back. Build sorts the records by the grouping fields, opens
 * a group wherever a value changes and lets AddRows lay out the groups that aren't collapsed. A
 * change of fields or of expansion runs Rebuild, which resets the model. Only without grouping
 * fields are the table's row inserts and removals passed on one for one. Collapsed groups are
 * remembered by path, as group numbers don't outlive a Build.
 */
#include "widgets/grid/grouping_model.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <numeric>

#include "widgets/grid/grid_messages.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/table_sort.h"

namespace kestrava::shell {

namespace {

constexpr QChar kPathSeparator = QChar(0x1f);

}  // namespace

TGroupingModel::TGroupingModel(QObject* parent) : QAbstractTableModel(parent) {}

void TGroupingModel::SetTable(TMemTable* table) {
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    const bool had = !fields_.empty();
    fields_.clear();
    collapsed_.clear();
    if (table) {
        connect(table, &QAbstractItemModel::modelReset, this, &TGroupingModel::SourceReset);
        // Without grouping fields a row here is a record, so the begin call is forwarded and
        // SourceRowsChanged makes the matching end call. With fields the new rows may land
        // anywhere, so nothing is begun and SourceRowsChanged resets instead.
        connect(table, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    if (fields_.empty())
                        beginInsertRows(QModelIndex(), first, last);
                });
        connect(table, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) {
                    SourceRowsChanged(first, last, true);
                });
        connect(table, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    if (fields_.empty())
                        beginRemoveRows(QModelIndex(), first, last);
                });
        connect(table, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) {
                    SourceRowsChanged(first, last, false);
                });
        connect(table, &QAbstractItemModel::headerDataChanged, this, &TGroupingModel::Rebuild);
        connect(table, &QAbstractItemModel::dataChanged, this, &TGroupingModel::SourceDataChanged);
    }
    Rebuild();
    if (had)
        emit GroupsChanged();
}

void TGroupingModel::AddGroupField(int field, int position) {
    if (!table_ || field < 0 || field >= table_->FieldCount())
        return;
    // Removing first makes a field that is already grouped move, and position counts the list
    // without it: with fields 2, 5, 7, adding 2 at 1 leaves 5, 7 and then gives 5, 2, 7.
    fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
    if (position < 0 || position > int(fields_.size()))
        position = int(fields_.size());
    fields_.insert(fields_.begin() + position, field);
    // Paths hold values by level without naming the field, so old ones would mean other groups
    // once the fields change.
    collapsed_.clear();
    Rebuild();
    emit GroupsChanged();
}

void TGroupingModel::RemoveGroupField(int field) {
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end())
        return;
    fields_.erase(it);
    collapsed_.clear();
    Rebuild();
    emit GroupsChanged();
}

void TGroupingModel::SetTextColumn(int column) {
    if (column == textColumn_)
        return;
    textColumn_ = column;
    if (!groups_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TGroupingModel::SourceReset() {
    const size_t before = fields_.size();
    if (!table_->Active())
        fields_.clear();
    const int count = table_->FieldCount();
    // Fields past the table's new field count can't be read any more; they have to go before
    // Rebuild looks up values and names with them.
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(), [count](int f) { return f >= count; }),
        fields_.end());
    Rebuild();
    if (fields_.size() != before) {
        collapsed_.clear();
        emit GroupsChanged();
    }
}

void TGroupingModel::SourceRowsChanged(int first, int last, bool inserted) {
    if (!fields_.empty()) {
        Rebuild();
        return;
    }
    // Without levels rows are records: a long load stays linear.
    const int count = last - first + 1;
    if (inserted) {
        rows_.insert(rows_.begin() + first, size_t(count), Row{});
        rowOfRecord_.insert(rowOfRecord_.begin() + first, size_t(count), -1);
    } else {
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        rowOfRecord_.erase(rowOfRecord_.begin() + first, rowOfRecord_.begin() + last + 1);
    }
    // Records from first on have shifted; each gets its new number in both directions.
    for (int r = first; r < int(rows_.size()); ++r) {
        rows_[r].Record = r;
        rowOfRecord_[r] = r;
    }
    inserted ? endInsertRows() : endRemoveRows();
}

void TGroupingModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    const int left = topLeft.column();
    const int right = bottomRight.column();
    // A new value of a grouping field may move its record to another group.
    for (int f : fields_) {
        if (f < left || f > right)
            continue;
        // The table reports whole rows, so an edit of any field arrives here. Comparing paths
        // keeps the cheap update below unless the record's path now differs from its group's.
        for (int record = topLeft.row(); record <= bottomRight.row(); ++record) {
            const int group = record < int(groupOfRecord_.size()) ? groupOfRecord_[record] : -1;
            if (group < 0 || PathOf(record, int(fields_.size())) != groups_[group].Path) {
                Rebuild();
                return;
            }
        }
    }
    // Neighbouring records can be far apart in rows_, so each is reported alone; hidden ones have
    // row -1 and are skipped.
    for (int record = topLeft.row(); record <= bottomRight.row(); ++record) {
        const int row = RowOfRecord(record);
        if (row >= 0)
            emit dataChanged(index(row, left), index(row, right));
    }
}

// Joins the values of the first levels as text, each closed by the separator. The = sign keeps a
// real value with the text null apart from a missing one: =null against null.
QString TGroupingModel::PathOf(int record, int levels) const {
    QString path;
    for (int l = 0; l < levels; ++l) {
        const int f = fields_[l];
        const QVariant v = table_->Value(record, f);
        path +=
            (v.isValid() ? QLatin1Char('=') + table_->DisplayText(f, v) : QStringLiteral("null")) +
            kPathSeparator;
    }
    return path;
}

void TGroupingModel::Rebuild() {
    beginResetModel();
    Build();
    endResetModel();
}

void TGroupingModel::Build() {
    groups_.clear();
    top_.clear();
    rows_.clear();
    rowOfRecord_.clear();
    groupOfRecord_.clear();
    const int records = table_ && table_->Active() ? table_->RecordCount() : 0;
    rowOfRecord_.assign(size_t(records), -1);
    std::vector<int> order(static_cast<size_t>(records));
    std::iota(order.begin(), order.end(), 0);
    const int levels = int(fields_.size());
    if (levels == 0) {
        for (int r : order) {
            rowOfRecord_[r] = int(rows_.size());
            rows_.push_back({-1, r});
        }
        return;
    }
    groupOfRecord_.assign(static_cast<size_t>(records), -1);
    std::vector<TRecordValues> values(static_cast<size_t>(records));
    // Values works out calculated fields on each call, so the records are read once here rather
    // than in every comparison.
    for (int r = 0; r < records; ++r)
        values[r] = table_->Values(r);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (int f : fields_) {
            const int c = CompareFieldValues(values[a][f], values[b][f]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::vector<int> open(size_t(levels), -1);  // the group of each level the walk is in
    int previous = -1;
    for (int r : order) {
        // With two levels, going from (A, 1) to (A, 2) gives from = 1: group A stays open and only
        // a new inner group starts. Equal records give from = levels and open none; the first
        // record has no previous one and opens every level.
        int from = 0;  // the first level whose value differs from the previous record's
        if (previous >= 0) {
            while (from < levels && CompareFieldValues(values[r][fields_[from]],
                                                       values[previous][fields_[from]]) == 0)
                ++from;
        }
        for (int l = from; l < levels; ++l) {
            Group g;
            g.Level = l;
            g.Path = PathOf(r, l + 1);
            const int f = fields_[l];
            g.Text = table_->DisplayText(f, values[r][f]);
            const int id = int(groups_.size());
            groups_.push_back(std::move(g));
            (l == 0 ? top_ : groups_[open[l - 1]].Children).push_back(id);
            open[l] = id;
        }
        for (int l = 0; l < levels; ++l)
            ++groups_[open[l]].Count;
        groups_[open[levels - 1]].Records.push_back(r);
        groupOfRecord_[r] = open[levels - 1];
        previous = r;
    }
    // The counts are final only after the walk, so the row text is put together here. The
    // three-argument arg fills all places at once, so a percent sign followed by a digit in a
    // value isn't taken for another place.
    for (Group& g : groups_) {
        const int f = fields_[g.Level];
        g.Text = QString::fromUtf8(messages::kGroupRow)
                     .arg(table_->DisplayName(f), g.Text, QString::number(g.Count));
    }
    for (int g : top_)
        AddRows(g);
}

// Adds the group's row, then its child groups or, at the innermost level, its records. A collapsed
// group stops after its own row, which leaves its records at -1 in rowOfRecord_ and keeps any
// collapsed paths below it for when it is opened again.
void TGroupingModel::AddRows(int group) {
    rows_.push_back({group, -1});
    const Group& g = groups_[group];
    if (collapsed_.count(g.Path))
        return;
    for (int child : g.Children)
        AddRows(child);
    for (int r : g.Records) {
        rowOfRecord_[r] = int(rows_.size());
        rows_.push_back({-1, r});
    }
}

bool TGroupingModel::IsGroupRow(int row) const {
    return row >= 0 && row < int(rows_.size()) && rows_[row].Group >= 0;
}

int TGroupingModel::RecordOfRow(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[row].Record : -1;
}

int TGroupingModel::RowOfRecord(int record) const {
    return record >= 0 && record < int(rowOfRecord_.size()) ? rowOfRecord_[record] : -1;
}

int TGroupingModel::GroupLevel(int row) const {
    return IsGroupRow(row) ? groups_[rows_[row].Group].Level : -1;
}

bool TGroupingModel::IsExpanded(int row) const {
    return IsGroupRow(row) && !collapsed_.count(groups_[rows_[row].Group].Path);
}

void TGroupingModel::SetExpanded(int row, bool expanded) {
    if (!IsGroupRow(row) || IsExpanded(row) == expanded)
        return;
    // A reference into groups_, which Rebuild clears, so it must not be used after that call.
    const QString& path = groups_[rows_[row].Group].Path;
    if (expanded)
        collapsed_.erase(path);
    else
        collapsed_.insert(path);
    Rebuild();
}

void TGroupingModel::Reveal(int record) {
    if (record < 0 || record >= int(rowOfRecord_.size()) || rowOfRecord_[record] >= 0)
        return;
    bool changed = false;
    // Erase stands before || so that it runs for every level; the other way round the loop would
    // stop erasing after the first collapsed group.
    for (int l = 1; l <= int(fields_.size()); ++l)
        changed = collapsed_.erase(PathOf(record, l)) > 0 || changed;
    if (changed)
        Rebuild();
}

int TGroupingModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TGroupingModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_ ? 0 : table_->FieldCount();
}

QVariant TGroupingModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return QVariant();
    const Row& row = rows_[index.row()];
    if (row.Record >= 0)
        return table_->data(table_->index(row.Record, index.column()), role);
    const Group& g = groups_[row.Group];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() != textColumn_)
                return QVariant();
            // Four spaces per level: a level 2 row starts with eight, then the arrow for collapsed
            // or expanded.
            return QString(g.Level * 4, QLatin1Char(' ')) +
                   (collapsed_.count(g.Path) ? QStringLiteral("\u25B8 ")
                                             : QStringLiteral("\u25BE ")) +
                   g.Text;
        case Qt::FontRole: {
            QFont font;
            font.setBold(true);
            return font;
        }
        case Qt::BackgroundRole:
            return QGuiApplication::palette().color(QPalette::AlternateBase);
        default:
            return QVariant();
    }
}

QVariant TGroupingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !table_)
        return QVariant();
    return table_->headerData(section, orientation, role);
}

Qt::ItemFlags TGroupingModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return Qt::NoItemFlags;
    const Row& row = rows_[index.row()];
    // Group rows are enabled but neither selectable nor editable.
    if (row.Record < 0)
        return Qt::ItemIsEnabled;
    return table_->flags(table_->index(row.Record, index.column()));
}

bool TGroupingModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int record = index.isValid() ? RecordOfRow(index.row()) : -1;
    // No dataChanged is emitted here: the table's own signal comes back through SourceDataChanged.
    // A group row has record -1 and is refused.
    return record >= 0 && table_->setData(table_->index(record, index.column()), value, role);
}

}  // namespace kestrava::shell
