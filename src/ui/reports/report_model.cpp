/*
 * Packs report cells into byte blocks and serves them to Qt views. A row is gathered in pending_
 * and scratch_; add() then measures it, takes one block from the current chunk, fills it and runs
 * the loader's hook. rows_ holds bare pointers into memory that chunks_ owns, so the two must
 * travel together, while handing on batches and sorting move pointers, not cell bytes. ReportModel
 * wraps these changes in the reset, insert and layout signals that views need, and formats a cell
 * when its text is asked for.
 */
#include "ui/reports/report_model.h"

#include "core/date_utils.h"
#include "core/numtext.h"

#include <QFont>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace ui {

namespace {

// EMPTY must stay 0: Pending::kind starts at 0, so the cells of a fresh ReportRows count as empty
// until written.
enum CellKind : unsigned char { EMPTY = 0, TEXT = 1, NUMBER = 2 };
constexpr unsigned char BOLD_FLAG = 1;
// A text's length takes one byte below this, else this byte and four more.
constexpr unsigned char LONG_TEXT = 0xFF;

// Length prefix plus bytes: a text of 254 bytes takes 255, one of 255 takes 260. add() sizes
// blocks with this and cell() skips texts by it, so both depend on the same layout.
size_t text_cell_size(quint32 length) { return (length < LONG_TEXT ? 1 : 5) + length; }

}  // namespace

// ---------------------------------------------------------------- ReportRows

ReportRows::ReportRows(int column_count) : columns_(column_count), pending_(static_cast<size_t>(column_count)) {}

ReportRows& ReportRows::text(int column, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    return text(column, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

ReportRows& ReportRows::text(int column, std::string_view utf8) {
    Pending& cell = pending_.at(static_cast<size_t>(column));
    if (utf8.empty()) {  // an empty text shows as an empty cell
        cell.kind = EMPTY;
        return *this;
    }
    cell.kind = TEXT;
    // An offset, not a pointer, because scratch_ may move its buffer as later texts are appended.
    // Writing a cell again points it at the newer text.
    cell.text_offset = static_cast<quint32>(scratch_.size());
    cell.text_length = static_cast<quint32>(utf8.size());
    scratch_.append(utf8.data(), utf8.size());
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

unsigned char* ReportRows::allocate(size_t bytes) {
    // A block cannot span two chunks, so when the room left is too small it is given up and a new
    // chunk begins.
    if (bytes > chunk_left_) {
        // Chunks grow from 16 KB to 2 MB, so a short report stays small and a
        // long one takes its memory in large pieces: the 2 MB chunks are
        // aligned and offered to the system as huge pages, which spares the
        // first touch of each small page of a year of lines.
        constexpr size_t FIRST = 16 * 1024, LARGEST = 2 * 1024 * 1024;
        // Sizes double from 16 KB and reach 2 MB at the eighth chunk; a row larger than the next
        // step gets a chunk of its own size. After take_added the list is empty, so growth starts
        // again at 16 KB.
        const size_t grown = chunks_.empty() ? FIRST : std::min(LARGEST, 2 * chunk_size_);
        chunk_size_ = std::max(grown, bytes);
        unsigned char* chunk = nullptr;
        if (chunk_size_ == LARGEST) {
            chunk = static_cast<unsigned char*>(std::aligned_alloc(LARGEST, LARGEST));
#ifdef MADV_HUGEPAGE
            if (chunk) ::madvise(chunk, LARGEST, MADV_HUGEPAGE);
#endif
        } else {
            chunk = static_cast<unsigned char*>(std::malloc(chunk_size_));
        }
        if (!chunk) throw std::bad_alloc();
        chunks_.emplace_back(chunk);
        chunk_next_ = chunk;
        chunk_left_ = chunk_size_;
    }
    unsigned char* block = chunk_next_;
    chunk_next_ += bytes;
    chunk_left_ -= bytes;
    return block;
}

void ReportRows::add() {
    const size_t columns = static_cast<size_t>(columns_);
    Pending* cells = pending_.data();
    // One flag byte and one kind byte per column, then the contents. Four columns holding
    // "2024-03-05", "PT001", nothing and a number take 5 + 11 + 6 + 0 + 8 = 30 bytes.
    size_t bytes = 1 + columns;
    for (size_t c = 0; c < columns; ++c) {
        if (cells[c].kind == NUMBER) bytes += 8;
        if (cells[c].kind == TEXT) bytes += text_cell_size(cells[c].text_length);
    }
    unsigned char* data = allocate(bytes);
    data[0] = pending_bold_ ? BOLD_FLAG : 0;
    unsigned char* out = data + 1 + columns;
    const char* texts = scratch_.data();
    for (size_t c = 0; c < columns; ++c) {
        Pending& cell = cells[c];
        data[1 + c] = cell.kind;
        if (cell.kind == NUMBER) {
            // Copied bytewise because the texts before it can leave the number at an unaligned
            // address, offset 22 in a row like the one above.
            std::memcpy(out, &cell.number, 8);
            out += 8;
        } else if (cell.kind == TEXT) {
            const quint32 length = cell.text_length;
            if (length < LONG_TEXT) {
                *out++ = static_cast<unsigned char>(length);
            } else {
                *out++ = LONG_TEXT;
                std::memcpy(out, &length, 4);
                out += 4;
            }
            std::memcpy(out, texts + cell.text_offset, length);
            out += length;
        }
        // Resetting the kind is enough to empty the cell: its old number and text offset are read
        // only under a matching kind.
        cell.kind = EMPTY;
    }
    scratch_.clear();
    pending_bold_ = false;
    rows_.push_back(data);
    // This comes last because the hook may move the rows out through take_added or throw to stop
    // the query; by now the row is stored and the pending state reset.
    if (after_add_) after_add_();
}

void ReportRows::append(ReportRows&& more) {
    if (rows_.empty() && chunks_.empty()) {
        // Nothing held yet: take the rows over whole, their room included.
        std::function<void()> hook = std::move(after_add_);
        *this = std::move(more);
        // The assignment replaced this object's hook with that of `more`, so its own is put back
        // before it is called.
        after_add_ = std::move(hook);
        if (after_add_) after_add_();
        return;
    }
    rows_.insert(rows_.end(), more.rows_.begin(), more.rows_.end());
    // The chunk being filled stays this one's: the moved chunks only hold rows.
    chunks_.insert(chunks_.end(), std::make_move_iterator(more.chunks_.begin()),
                   std::make_move_iterator(more.chunks_.end()));
    // The chunks now belong to this object. Without the reset, a later add() on `more` would write
    // into a chunk it no longer owns.
    more.chunks_.clear();
    more.rows_.clear();
    more.chunk_left_ = 0;
    more.chunk_next_ = nullptr;
    if (after_add_) after_add_();
}

// Moving the chunks leaves the blocks where they are, so the moved row pointers stay valid. The
// batch carries no hook, and pending_ and scratch_ are untouched, so a half-written row survives.
ReportRows ReportRows::take_added() {
    ReportRows added(columns_);
    added.rows_ = std::move(rows_);
    added.chunks_ = std::move(chunks_);
    added.chunk_size_ = chunk_size_;
    rows_.clear();
    chunks_.clear();
    chunk_left_ = 0;  // the next row opens a chunk of its own
    chunk_next_ = nullptr;
    return added;
}

// Cells have no stored offsets, so this walks over the ones before `column`, and the cost grows
// with the column index. For an empty cell the result is merely where the next content starts.
const unsigned char* ReportRows::cell(int row, int column) const {
    const unsigned char* b = block(row);
    const unsigned char* p = b + 1 + columns_;
    for (int c = 0; c < column; ++c) {
        if (b[1 + c] == NUMBER) {
            p += 8;
        } else if (b[1 + c] == TEXT) {
            quint32 length = *p;
            if (length == LONG_TEXT) std::memcpy(&length, p + 1, 4);
            p += text_cell_size(length);
        }
    }
    return p;
}

bool ReportRows::is_empty_cell(int row, int column) const { return block(row)[1 + column] == EMPTY; }
bool ReportRows::is_number(int row, int column) const { return block(row)[1 + column] == NUMBER; }
bool ReportRows::is_bold(int row) const { return (block(row)[0] & BOLD_FLAG) != 0; }

double ReportRows::number_at(int row, int column) const {
    if (!is_number(row, column)) return 0;
    double v = 0;
    std::memcpy(&v, cell(row, column), 8);
    return v;
}

QString ReportRows::text_at(int row, int column) const {
    if (block(row)[1 + column] != TEXT) return QString();
    const unsigned char* p = cell(row, column);
    quint32 length = *p;
    if (length == LONG_TEXT) std::memcpy(&length, p + 1, 4);
    const unsigned char* bytes = p + (length < LONG_TEXT ? 1 : 5);
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
}

// ---------------------------------------------------------------- ReportModel

ReportModel::ReportModel(QObject* parent) : QAbstractTableModel(parent) {}

void ReportModel::set_columns(std::vector<ReportColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    // Blocks are laid out for a fixed column count, so the old rows cannot be read under new
    // columns and are dropped.
    rows_ = ReportRows(static_cast<int>(columns_.size()));
    endResetModel();
}

ReportRows ReportModel::set_rows(ReportRows rows) {
    beginResetModel();
    // After the swap `rows` holds the previous rows. ReportLoader keeps them to put back if the
    // load fails or is cancelled.
    std::swap(rows_, rows);
    endResetModel();
    return rows;
}

void ReportModel::append_rows(ReportRows rows) {
    // An empty batch would give beginInsertRows a last row before its first. With 100 rows shown,
    // a batch of 50 announces rows 100 to 149.
    if (rows.size() == 0) return;
    const int first = rows_.size();
    beginInsertRows(QModelIndex(), first, first + rows.size() - 1);
    rows_.append(std::move(rows));
    endInsertRows();
}

int ReportModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QString ReportModel::text(int row, int column) const {
    if (rows_.is_number(row, column)) {
        const ReportColumn& kind = columns_[static_cast<size_t>(column)];
        // A number in any column other than a quantity one, even a text or date column, is shown
        // as money.
        if (kind.kind != ColumnKind::quantity) return numtext::money(rows_.number_at(row, column));
        QString shown = numtext::qty(rows_.number_at(row, column), kind.decimals);
        // The check for a point protects whole numbers: without it "100" would shrink to "1".
        // "26.0" loses its zero and then its point, giving "26".
        if (kind.trim_zeros && shown.contains(QChar('.'))) {
            while (shown.endsWith(QChar('0'))) shown.chop(1);
            if (shown.endsWith(QChar('.'))) shown.chop(1);
        }
        return shown;
    }
    const QString stored = rows_.text_at(row, column);
    // Returns early so that the date and month formatters are not called for empty cells.
    if (stored.isEmpty()) return stored;
    switch (columns_[static_cast<size_t>(column)].kind) {
        case ColumnKind::date:
            return date_utils::format_date_vn(stored);
        case ColumnKind::month:
            return date_utils::format_month_vn(stored);
        default:
            return stored;
    }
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
                // Only the weight is set; the view's standard delegate takes the rest from its own
                // font.
                QFont bold;
                bold.setBold(true);
                return bold;
            }
        // The raw value for callers that compute: a double, the stored text, or an invalid
        // QVariant for an empty cell, which keeps it distinct from 0.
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
    // Row headers come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Numbers by value (cells without a number first), texts (and stored dates
// and months, "yyyy-MM-dd", "yyyy-MM") by their stored text. Equal rows keep their order.
void ReportModel::sort(int column, Qt::SortOrder order) {
    // Qt passes -1 for "no sort column"; the rows then keep their present order.
    if (column < 0 || column >= rows_.column_count()) return;
    emit layoutAboutToBeChanged();
    const ReportRows& rows = rows_;
    const bool descending = order == Qt::DescendingOrder;
    auto less = [&](int a, int b) {
        const bool na = rows.is_number(a, column), nb = rows.is_number(b, column);
        // When just one cell is a number, the other sorts first; descending order puts such cells
        // last.
        if (na != nb) return nb;
        if (na) return rows.number_at(a, column) < rows.number_at(b, column);
        return rows.text_at(a, column) < rows.text_at(b, column);
    };
    // Descending swaps the arguments instead of reversing the result, which would also reverse
    // equal rows. Bold total rows are sorted like the others.
    rows_.sort_rows([&](int a, int b) { return descending ? less(b, a) : less(a, b); });
    emit layoutChanged();
}

}  // namespace ui
