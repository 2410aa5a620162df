#include "ui/reports/report_model.h"

#include "core/date_utils.h"
#include "core/numtext.h"

#include <QFont>

#include <algorithm>
#include <cstring>

namespace ui {

namespace {

enum CellKind : unsigned char { EMPTY = 0, TEXT = 1, NUMBER = 2 };
constexpr unsigned char BOLD_FLAG = 1;

// Block layout: [flags][kind per column] padded to 8, then 8 bytes per
// column (the number, or the offset and length of the text), then the texts.
size_t slots_offset(int columns) { return (static_cast<size_t>(columns) + 1 + 7) & ~size_t(7); }
size_t texts_offset(int columns) { return slots_offset(columns) + 8 * static_cast<size_t>(columns); }

}  // namespace

// ---------------------------------------------------------------- ReportRows

ReportRows::ReportRows(int column_count) : columns_(column_count), pending_(static_cast<size_t>(column_count)) {}

ReportRows& ReportRows::text(int column, const QString& value) {
    return text(column, std::string_view(value.toUtf8().toStdString()));
}

ReportRows& ReportRows::text(int column, std::string_view utf8) {
    Pending& cell = pending_.at(static_cast<size_t>(column));
    if (utf8.empty()) {  // an empty text shows as an empty cell
        cell.kind = EMPTY;
        cell.text.clear();
        return *this;
    }
    cell.kind = TEXT;
    cell.text.assign(utf8.data(), utf8.size());
    return *this;
}

ReportRows& ReportRows::number(int column, double value) {
    Pending& cell = pending_.at(static_cast<size_t>(column));
    cell.kind = NUMBER;
    cell.number = value;
    return *this;
}

ReportRows& ReportRows::bold(bool on) {
    pending_bold_ = on;
    return *this;
}

void ReportRows::add() {
    size_t text_bytes = 0;
    for (const Pending& cell : pending_)
        if (cell.kind == TEXT) text_bytes += cell.text.size();
    const size_t total = texts_offset(columns_) + text_bytes;
    auto data = std::make_unique<unsigned char[]>(total);  // zeroed
    data[0] = pending_bold_ ? BOLD_FLAG : 0;
    unsigned char* cell_slots = data.get() + slots_offset(columns_);
    unsigned char* texts = data.get() + texts_offset(columns_);
    quint32 offset = 0;
    for (int c = 0; c < columns_; ++c) {
        Pending& cell = pending_[static_cast<size_t>(c)];
        data[1 + static_cast<size_t>(c)] = cell.kind;
        unsigned char* slot = cell_slots + 8 * static_cast<size_t>(c);
        if (cell.kind == NUMBER) {
            std::memcpy(slot, &cell.number, 8);
        } else if (cell.kind == TEXT) {
            const quint32 length = static_cast<quint32>(cell.text.size());
            std::memcpy(slot, &offset, 4);
            std::memcpy(slot + 4, &length, 4);
            std::memcpy(texts + offset, cell.text.data(), length);
            offset += length;
        }
        cell.kind = EMPTY;
        cell.text.clear();
    }
    pending_bold_ = false;
    rows_.push_back(std::move(data));
}

bool ReportRows::is_empty_cell(int row, int column) const { return block(row)[1 + column] == EMPTY; }
bool ReportRows::is_number(int row, int column) const { return block(row)[1 + column] == NUMBER; }
bool ReportRows::is_bold(int row) const { return (block(row)[0] & BOLD_FLAG) != 0; }

double ReportRows::number_at(int row, int column) const {
    const unsigned char* b = block(row);
    if (b[1 + column] != NUMBER) return 0;
    double v = 0;
    std::memcpy(&v, b + slots_offset(columns_) + 8 * static_cast<size_t>(column), 8);
    return v;
}

QString ReportRows::text_at(int row, int column) const {
    const unsigned char* b = block(row);
    if (b[1 + column] != TEXT) return QString();
    quint32 offset = 0, length = 0;
    const unsigned char* slot = b + slots_offset(columns_) + 8 * static_cast<size_t>(column);
    std::memcpy(&offset, slot, 4);
    std::memcpy(&length, slot + 4, 4);
    return QString::fromUtf8(reinterpret_cast<const char*>(b + texts_offset(columns_) + offset),
                             static_cast<qsizetype>(length));
}

// ---------------------------------------------------------------- ReportModel

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportModel::set_columns(std::vector<ReportColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_ = ReportRows(static_cast<int>(columns_.size()));
    endResetModel();
}

void ReportModel::set_rows(ReportRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString ReportModel::text(int row, int column) const {
    if (rows_.is_number(row, column)) {
        const ColumnKind kind = columns_[static_cast<size_t>(column)].kind;
        return kind == ColumnKind::quantity ? numtext::qty(rows_.number_at(row, column))
                                            : numtext::money(rows_.number_at(row, column));
    }
    const QString stored = rows_.text_at(row, column);
    if (columns_[static_cast<size_t>(column)].kind == ColumnKind::date && !stored.isEmpty())
        return date_utils::format_date_vn(stored);
    return stored;
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= rows_.column_count()) return {};
    const int r = index.row(), c = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return text(r, c);
        case Qt::TextAlignmentRole:
            if (!rows_.is_number(r, c)) return {};
            if (columns_[static_cast<size_t>(c)].kind == ColumnKind::quantity) return int(Qt::AlignCenter);
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::FontRole:
            if (!rows_.is_bold(r)) return {};
            {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        case Qt::UserRole:
            if (rows_.is_number(r, c)) return rows_.number_at(r, c);
            if (rows_.is_empty_cell(r, c)) return {};
            return rows_.text_at(r, c);
        default:
            return {};
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(columns_.size()))
        return columns_[static_cast<size_t>(section)].header;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Numbers by value (cells without a number first), texts (and stored dates,
// "yyyy-MM-dd") by their stored text. Equal rows keep their order.
void ReportModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= rows_.column_count()) return;
    emit layoutAboutToBeChanged();
    const ReportRows& rows = rows_;
    const bool descending = order == Qt::DescendingOrder;
    auto less = [&](int a, int b) {
        const bool na = rows.is_number(a, column), nb = rows.is_number(b, column);
        if (na != nb) return nb;
        if (na) return rows.number_at(a, column) < rows.number_at(b, column);
        return rows.text_at(a, column) < rows.text_at(b, column);
    };
    rows_.sort_rows([&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    emit layoutChanged();
}

}  // namespace ui
