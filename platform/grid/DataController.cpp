#include "DataController.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>
#include <thread>

namespace Grid {

namespace {
thread_local DataController* t_currentProvider = nullptr;

// Marks the provider on whose behalf this thread calls into its source.
class ProviderScope final {
public:
    explicit ProviderScope(DataController* p) : m_previous(t_currentProvider) {
        t_currentProvider = p;
    }
    ~ProviderScope() { t_currentProvider = m_previous; }

private:
    DataController* m_previous;
};
constexpr int kThreadedGroupingRecords = 200000;

bool IsNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

bool IsNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Order of group values: Null first, numbers by value, then what QVariant can order, else the
// text.
int CompareValues(const QVariant& a, const QVariant& b) {
    const bool na = IsNull(a), nb = IsNull(b);
    if (na || nb)
        return int(nb) - int(na);
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        // By the wall clock each shows, as a timestamp without time zone is stored and ordered:
        // a time that summer time skips (kept with its offset) is not the hour after it.
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        if (x.date() != y.date())
            return x.date() < y.date() ? -1 : 1;
        if (x.time() != y.time())
            return x.time() < y.time() ? -1 : 1;
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (IsNumber(a) && IsNumber(b)) {
        if (a.typeId() != QMetaType::Double && a.typeId() != QMetaType::Float &&
            b.typeId() != QMetaType::Double && b.typeId() != QMetaType::Float) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == b.typeId()) {
        const QPartialOrdering o = QVariant::compare(a, b);
        if (o == QPartialOrdering::Less)
            return -1;
        if (o == QPartialOrdering::Greater)
            return 1;
        if (o == QPartialOrdering::Equivalent)
            return 0;
    }
    return a.toString().compare(b.toString());
}

// A column has one type for every row: where some of its cells are numbers, a text that reads as
// a number (a week's key on its information row) stands for that number, so that the column
// orders by value and an equal key falls into one group whatever row it came from.
void UnifyNumbers(std::vector<std::vector<QVariant>>& values, size_t column) {
    if (std::none_of(values.begin(), values.end(),
                     [&](const std::vector<QVariant>& row) { return IsNumber(row[column]); }))
        return;
    for (std::vector<QVariant>& row : values) {
        QVariant& v = row[column];
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString text = v.toString().trimmed();
        bool ok = false;
        if (const qlonglong i = text.toLongLong(&ok); ok)
            v = i;
        else if (const double d = text.toDouble(&ok); ok)
            v = d;
    }
}

// A group's value as the grid keeps it, one type for the column whichever path read it: integral
// numbers as qlonglong, other numbers as double, and in a numeric column a text that reads as a
// number (a week's key on its extra row) as that number.
QVariant GroupValue(QVariant v, bool numeric) {
    if (IsNull(v))
        return {};
    if (numeric && v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        bool ok = false;
        if (const qlonglong i = text.toLongLong(&ok); ok)
            return i;
        if (const double d = text.toDouble(&ok); ok)
            return d;
        return v;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::ULongLong:
        return v; // may lie past qlonglong
    default:
        return IsNumber(v) ? QVariant(v.toLongLong()) : v;
    }
}

// A group's step in the path that names it over reloads: the value's type and text.
QString PathStep(const QVariant& v) {
    return QChar(0x1e) + QString::number(v.typeId()) + QChar(0x1f) + v.toString();
}

} // namespace

DataController* CustomDataSource::CurrentProvider() {
    return t_currentProvider;
}

DataController::DataController(QObject* parent) : QObject(parent) {}

DataController::~DataController() {
    if (m_source) {
        auto& list = m_source->m_providers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void DataController::SetCustomDataSource(Grid::CustomDataSource* source) {
    if (source == m_source)
        return;
    if (m_source) {
        auto& list = m_source->m_providers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    m_source = source;
    if (m_source)
        m_source->m_providers.push_back(this);
    DataChanged();
}

GridItemDataBinding& DataController::AddItem(std::unique_ptr<GridItemDataBinding> binding) {
    binding->m_controller = this;
    binding->m_index = int(m_items.size());
    m_items.push_back(std::move(binding));
    m_itemHandles.push_back(nullptr);
    return *m_items.back();
}

GridItemDataBinding* DataController::Item(int index) const {
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
}

void DataController::LoadRecordHandles() {
    if (!m_source) {
        m_records.clear();
        std::fill(m_itemHandles.begin(), m_itemHandles.end(), nullptr);
    } else {
        ProviderScope scope(this);
        m_source->LoadRecordHandles();
    }
    // Outside the source's own loading: the group values are read on several threads, which
    // must not wait for a lock that loading holds.
    buildGroups();
}

void DataController::LoadRecords() {
    m_records.clear();
    m_itemHandles.assign(m_items.size(), nullptr);
    if (!m_source)
        return;
    ProviderScope scope(this);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_itemHandles[i] = m_source->GetItemHandle(int(i));
    const int n = std::max(0, m_source->GetRecordCount());
    m_records.reserve(size_t(n));
    for (int r = 0; r < n; ++r)
        m_records.push_back(m_source->GetRecordHandle(r));
}

RecordHandle DataController::GetRecordHandle(int row) const {
    return row >= 0 && row < int(m_records.size()) ? m_records[size_t(row)] : kNoRecord;
}

ItemHandle DataController::GetItemHandle(int item) const {
    return item >= 0 && item < int(m_itemHandles.size()) ? m_itemHandles[size_t(item)] : nullptr;
}

QVariant DataController::GetValue(int row, int item) const {
    if (!m_source || row < 0 || row >= RecordCount())
        return {};
    ProviderScope scope(const_cast<DataController*>(this));
    return m_source->GetValue(GetRecordHandle(row), GetItemHandle(item));
}

QString DataController::GetDisplayText(int row, int item) const {
    if (!m_source || row < 0 || row >= RecordCount())
        return {};
    ProviderScope scope(const_cast<DataController*>(this));
    return m_source->GetDisplayText(GetRecordHandle(row), GetItemHandle(item));
}

void DataController::SetValue(int row, int item, const QVariant& value) {
    if (!m_source)
        return;
    ProviderScope scope(this);
    m_source->SetValue(GetRecordHandle(row), GetItemHandle(item), value);
}

std::vector<std::vector<QVariant>> DataController::FetchValues(const std::vector<int>& items,
                                                               int maxThreads) const {
    const int rows = RecordCount();
    std::vector<std::vector<QVariant>> out(size_t(rows), std::vector<QVariant>(items.size()));
    if (!m_source || rows == 0)
        return out;
    std::vector<ItemHandle> handles;
    for (int i : items)
        handles.push_back(GetItemHandle(i));
    auto fetch = [&](int from, int to) {
        ProviderScope scope(const_cast<DataController*>(this));
        for (int r = from; r < to; ++r)
            for (size_t k = 0; k < handles.size(); ++k)
                out[size_t(r)][k] = m_source->GetValue(m_records[size_t(r)], handles[k]);
    };
    int threads = maxThreads > 0 ? maxThreads : QThread::idealThreadCount();
    if (!m_source->IsMultiThreadingSupported() || threads < 2 || rows < 2 * threads) {
        fetch(0, rows);
        return out;
    }
    // Plain threads, started and joined here: what they share is handed over visibly, so a race
    // checker sees every hand-over (a pool's queue hides it inside the library).
    std::mutex errorMutex;
    std::exception_ptr error;
    const int chunk = (rows + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (int from = 0; from < rows; from += chunk) {
        const int to = std::min(rows, from + chunk);
        workers.emplace_back([&, from, to] {
            try {
                fetch(from, to);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error)
                    error = std::current_exception();
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    if (error)
        std::rethrow_exception(error);
    return out;
}

std::unique_ptr<ColumnCells> DataController::FetchCells(int item) const {
    if (!m_source)
        return nullptr;
    std::unique_ptr<ColumnCells> cells = m_source->CreateCells();
    ProviderScope scope(const_cast<DataController*>(this));
    if (!cells ||
        !m_source->ReadCells(m_records.data(), m_records.size(), GetItemHandle(item), *cells))
        return nullptr;
    return cells;
}

void DataController::BeginUpdate() {
    ++m_lockCount;
}

void DataController::EndUpdate() {
    if (m_lockCount == 0)
        return;
    if (--m_lockCount == 0 && m_changePending)
        DataChanged();
}

void DataController::DataChanged() {
    if (m_lockCount > 0) {
        m_changePending = true;
        return;
    }
    m_changePending = false;
    emit DataAboutToReset();
    try {
        LoadRecordHandles();
    } catch (...) {
        // A view never shows records it could not load.
        m_records.clear();
        clearGroups();
        emit DataReset();
        throw;
    }
    emit DataReset();
}

// ---- grouping -----------------------------------------------------------------------------------

void DataController::SetGroupingItems(const std::vector<int>& items) {
    if (items == m_groupItems)
        return;
    emit DataAboutToReset();
    m_groupItems = items;
    m_expandedPaths.clear();
    try {
        buildGroups();
    } catch (...) {
        m_groupItems.clear();
        clearGroups();
        emit DataReset();
        throw;
    }
    emit DataReset();
}

void DataController::clearGroups() {
    m_groups.clear();
    m_groupedRecords.clear();
    m_rows.clear();
    m_groupRow.clear();
}

void DataController::buildGroups() {
    clearGroups();
    if (m_groupItems.empty())
        return;
    const size_t levels = m_groupItems.size();
    // One read of the grouping items for all records, then one sort: the index stands until the
    // next load, whatever is painted or expanded meanwhile. Typed when the source reads every
    // grouping item so; a group's value is then read once, from its first record.
    std::vector<std::unique_ptr<ColumnCells>> cells;
    for (int item : m_groupItems) {
        cells.push_back(FetchCells(item));
        if (!cells.back()) {
            cells.clear();
            break;
        }
    }
    if (!cells.empty()) {
        groupRecords(
            [&](int a, int b) {
                for (size_t k = 0; k < levels; ++k)
                    if (const int c = cells[k]->Compare(size_t(a), size_t(b)); c != 0)
                        return c < 0;
                return false;
            },
            [&](int a, int b, int level) {
                return cells[size_t(level)]->Compare(size_t(a), size_t(b)) == 0;
            },
            [&](int record, int level) {
                const ColumnCells& c = *cells[size_t(level)];
                return GroupValue(GetValue(record, m_groupItems[size_t(level)]),
                                  c.Kind != ColumnCells::ckText && !c.Temporal);
            });
        return;
    }
    // Threads pay only for many records: 10,000 planning rows read in 6 ms on one thread and in
    // 28 ms on eight.
    const int n = RecordCount();
    std::vector<std::vector<QVariant>> values =
        FetchValues(m_groupItems, n < kThreadedGroupingRecords ? 1 : 0);
    for (size_t k = 0; k < levels; ++k)
        UnifyNumbers(values, k);
    groupRecords(
        [&](int a, int b) {
            for (size_t k = 0; k < levels; ++k)
                if (const int c = CompareValues(values[size_t(a)][k], values[size_t(b)][k]); c != 0)
                    return c < 0;
            return false;
        },
        [&](int a, int b, int level) {
            return CompareValues(values[size_t(a)][size_t(level)],
                                 values[size_t(b)][size_t(level)]) == 0;
        },
        [&](int record, int level) {
            return GroupValue(values[size_t(record)][size_t(level)], false);
        });
}

template <class Less, class Same, class Value>
void DataController::groupRecords(const Less& less, const Same& same, const Value& value) {
    const int n = RecordCount();
    const int levels = int(m_groupItems.size());
    m_groupedRecords.resize(size_t(n));
    std::iota(m_groupedRecords.begin(), m_groupedRecords.end(), 0);
    std::stable_sort(m_groupedRecords.begin(), m_groupedRecords.end(), less);
    // Depth first: each group is followed by its children.
    auto split = [&](auto& self, int from, int to, int level, int parent,
                     const QString& parentPath) -> int {
        int children = 0;
        for (int i = from; i < to;) {
            const int first = m_groupedRecords[size_t(i)];
            int j = i + 1;
            while (j < to && same(m_groupedRecords[size_t(j)], first, level))
                ++j;
            const int g = int(m_groups.size());
            DataGroup group;
            group.Level = level;
            group.Parent = parent;
            group.Value = value(first, level);
            group.FirstRecord = i;
            group.RecordCount = j - i;
            const QString path = parentPath + PathStep(group.Value);
            group.Expanded = m_expandedPaths.count(path) > 0;
            m_groups.push_back(std::move(group));
            if (level + 1 < levels)
                m_groups[size_t(g)].ChildCount = self(self, i, j, level + 1, g, path);
            m_groups[size_t(g)].SubtreeEnd = int(m_groups.size());
            ++children;
            i = j;
        }
        return children;
    };
    split(split, 0, n, 0, -1, QString());
    indexRows();
}

QString DataController::groupPath(int group) const {
    QString path;
    for (int g = group; g >= 0; g = m_groups[size_t(g)].Parent)
        path.prepend(PathStep(m_groups[size_t(g)].Value));
    return path;
}

void DataController::appendRows(int group, std::vector<int>& rows) const {
    const DataGroup& g = m_groups[size_t(group)];
    rows.push_back(~group);
    if (!g.Expanded)
        return;
    if (g.ChildCount > 0) {
        for (int c = group + 1; c < g.SubtreeEnd; c = m_groups[size_t(c)].SubtreeEnd)
            appendRows(c, rows);
        return;
    }
    const auto first = m_groupedRecords.begin() + g.FirstRecord;
    rows.insert(rows.end(), first, first + g.RecordCount);
}

void DataController::indexRows() {
    m_rows.clear();
    for (int g = 0; g < int(m_groups.size()); g = m_groups[size_t(g)].SubtreeEnd)
        appendRows(g, m_rows);
    m_groupRow.assign(m_groups.size(), -1);
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r] < 0)
            m_groupRow[size_t(~m_rows[r])] = int(r);
}

int DataController::RowRecord(int row) const {
    if (!IsGrouped())
        return row >= 0 && row < RecordCount() ? row : -1;
    const int at = rowAt(row);
    return at >= 0 && at != INT32_MAX ? at : -1;
}

int DataController::RowGroup(int row) const {
    const int at = IsGrouped() ? rowAt(row) : 0;
    return at < 0 ? ~at : -1;
}

int DataController::RowLevel(int row) const {
    const int g = RowGroup(row);
    return g >= 0 ? m_groups[size_t(g)].Level : int(m_groupItems.size());
}

int DataController::GroupRow(int group) const {
    return group >= 0 && group < int(m_groupRow.size()) ? m_groupRow[size_t(group)] : -1;
}

bool DataController::SetRowExpanded(int row, bool expanded) {
    const int g = RowGroup(row);
    if (g < 0 || m_groups[size_t(g)].Expanded == expanded)
        return false;
    const QString path = groupPath(g);
    // The rows below the group as they are shown while it is expanded.
    std::vector<int> below;
    m_groups[size_t(g)].Expanded = true;
    appendRows(g, below);
    const int count = int(below.size()) - 1;
    if (expanded) {
        emit RowsAboutToBeInserted(row + 1, count);
        m_expandedPaths.insert(path);
        indexRows();
        emit RowsInserted(row + 1, count);
    } else {
        emit RowsAboutToBeRemoved(row + 1, count);
        m_groups[size_t(g)].Expanded = false;
        m_expandedPaths.erase(path);
        indexRows();
        emit RowsRemoved(row + 1, count);
    }
    return true;
}

void DataController::FullExpand(bool expanded) {
    if (!IsGrouped())
        return;
    emit DataAboutToReset();
    m_expandedPaths.clear();
    for (int g = 0; g < int(m_groups.size()); ++g) {
        m_groups[size_t(g)].Expanded = expanded;
        if (expanded)
            m_expandedPaths.insert(groupPath(g));
    }
    indexRows();
    emit DataReset();
}

} // namespace Grid
