#pragma once
// The table model of the report frame: the loaded rows of a report, held
// compactly so that a year of journal lines fits on screen.
//
// Each row is one block of memory: its cells' kinds, then the cells one after
// the other (a number as its 8 bytes, a text as its length and its UTF-8
// bytes, an empty cell as nothing). The blocks are laid one after the other
// in large chunks, so a load of a million rows
// makes a few hundred allocations, not a million. Numbers stay numbers until
// they are shown. The model gives every report the shared
// cell looks:
//   - amount columns: right-aligned, "," between thousands, no decimals;
//   - quantity columns: centred, two decimals;
//   - date columns: the stored "yyyy-MM-dd" shown dd/MM/yyyy, the stored text
//     under Qt::UserRole; month columns: the stored "yyyy-MM" shown MM/yyyy;
//   - a row marked bold (a total row) is shown in bold;
//   - sorting orders amounts by value and dates and months by day and month,
//     not by the shown text.

#include "core/db.h"

#include <QAbstractTableModel>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class ColumnKind { text, date, month, amount, quantity };

struct ReportColumn {
    QString header;
    ColumnKind kind = ColumnKind::text;
    int decimals = 2;  // a quantity column's
    // A quantity column's figures without their trailing zeros ("26",
    // "21.5"), as the entry screens show days worked.
    bool trim_zeros = false;
};

// Amount, quantity and date columns, for short column lists.
inline ReportColumn text_column(const QString& header) { return {header, ColumnKind::text}; }
inline ReportColumn date_column(const QString& header) { return {header, ColumnKind::date}; }
inline ReportColumn month_column(const QString& header) { return {header, ColumnKind::month}; }
inline ReportColumn amount_column(const QString& header) { return {header, ColumnKind::amount}; }
inline ReportColumn quantity_column(const QString& header, int decimals = 2) {
    return {header, ColumnKind::quantity, decimals};
}
// Days worked: up to one decimal, "26" and "21.5" as the payroll screen
// shows them.
inline ReportColumn days_column(const QString& header) { return {header, ColumnKind::quantity, 1, true}; }

// The rows of one load. A loader writes a row's cells, then add() appends it:
//
//   ui::ReportRows rows(4);
//   rows.text(0, "2024-03-05").text(1, "PT001").number(3, 1500000).add();
//   rows.text(1, "Cộng").number(3, 1500000).bold().add();
//
// A cell left unwritten is empty. A text in a date column is the stored
// "yyyy-MM-dd"; a number in any column is shown by the column's kind.
class ReportRows {
public:
    explicit ReportRows(int column_count = 0);
    ReportRows(ReportRows&&) noexcept = default;
    ReportRows& operator=(ReportRows&&) noexcept = default;

    ReportRows& text(int column, const QString& value);
    ReportRows& text(int column, std::string_view utf8);
    ReportRows& text(int column, const char* utf8) { return text(column, std::string_view(utf8)); }
    ReportRows& number(int column, double value);
    ReportRows& bold(bool on = true);
    // Appends the row written so far and starts an empty one.
    void add();

    int column_count() const { return columns_; }
    int size() const { return static_cast<int>(rows_.size()); }
    // Room for `rows` rows, when the loader knows how many will come.
    void reserve(size_t rows) { rows_.reserve(rows); }
    // Moves the rows of `more` (same columns) after these, as add() would
    // one by one; their memory comes along, nothing is copied.
    void append(ReportRows&& more);

    bool is_empty_cell(int row, int column) const;
    bool is_number(int row, int column) const;
    double number_at(int row, int column) const;  // 0 unless a number
    QString text_at(int row, int column) const;   // the stored text; empty unless a text
    bool is_bold(int row) const;

    // Reorders the rows; `less` compares row indexes.
    template <class Less>
    void sort_rows(Less less);

private:
    // A load hands the rows on in batches while its query still writes them.
    friend class ReportLoader;
    friend void read_in_parts(db::Connection&, ReportRows&, int,
                              const std::function<void(db::Connection&, int, ReportRows&)>&);
    // The rows added so far, moved out; the row being written stays, and the
    // next ones go to fresh memory.
    ReportRows take_added();
    // Called after each add() (set by the loader).
    std::function<void()> after_add_;

    struct Pending {
        unsigned char kind = 0;
        double number = 0;
        quint32 text_offset = 0;  // in scratch_
        quint32 text_length = 0;
    };
    const unsigned char* block(int row) const { return rows_[static_cast<size_t>(row)]; }
    // Where the cell's bytes start in its row's block.
    const unsigned char* cell(int row, int column) const;
    unsigned char* allocate(size_t bytes);

    int columns_ = 0;
    struct FreeChunk {
        void operator()(unsigned char* chunk) const { std::free(chunk); }
    };
    std::vector<std::unique_ptr<unsigned char, FreeChunk>> chunks_;
    size_t chunk_size_ = 0;
    size_t chunk_left_ = 0;
    unsigned char* chunk_next_ = nullptr;
    std::vector<const unsigned char*> rows_;
    std::vector<Pending> pending_;
    std::string scratch_;  // the texts of the row being written
    bool pending_bold_ = false;
};

template <class Less>
void ReportRows::sort_rows(Less less) {
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<const unsigned char*> sorted;
    sorted.reserve(rows_.size());
    for (int i : order) sorted.push_back(rows_[static_cast<size_t>(i)]);
    rows_ = std::move(sorted);
}

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ReportModel(QObject* parent = nullptr);

    void set_columns(std::vector<ReportColumn> columns);
    const std::vector<ReportColumn>& columns() const { return columns_; }
    // Replaces every row at once (a model reset); gives back the rows it held.
    ReportRows set_rows(ReportRows rows);
    // Appends rows (the next batch of a load) after those shown.
    void append_rows(ReportRows rows);
    const ReportRows& rows() const { return rows_; }

    // The text a cell shows, as the view draws it.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<ReportColumn> columns_;
    ReportRows rows_;
};

}  // namespace ui
