#pragma once
// What the screens of the micro-enterprise books share: the year box, the
// printed book (company heading with the circular line, title, year line,
// the book's table through the table printer, the signature blocks), the
// amount boxes, the choosers of catalogue rows, and the base of the book
// screens of the income-tax regime.
//
// The printed cells are plain text: "A < B & C" prints as typed.

#include "core/db.h"
#include "core/export_files.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/table_printer.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace ui {

class AmountBox;

// The circular line under the form code of every printed book.
inline const QString THONG_TU =
    QStringLiteral("Ban hành theo Thông tư số 58/2026/TT-BTC ngày 25/5/2026 của Bộ Tài chính");

// A year box: 2020 to 2100, at the working fiscal year (held at the nearer
// bound); no signal connected.
NumberBox* _year_spin(db::Connection& conn);

namespace book_frame {

// The frame of every printed book: the company name over its address (no
// tax code), the form code over THONG_TU, no date line, and the signature
// blocks "NGƯỜI LẬP BIỂU", "KẾ TOÁN TRƯỞNG", "NGƯỜI ĐẠI DIỆN THEO PHÁP
// LUẬT", each over its hint, with the names of the company information
// (preparer, chief accountant, director) under the signature space. The
// column header is printed when `column_header`.
PrintFrame print_frame(db::Connection& conn, bool column_header);

// The table of a printed book being built: `headers` name its columns (the
// texts are printed only when the frame prints the column header).
struct BookTable {
    explicit BookTable(const QStringList& headers) { table.headers = headers; }
    export_files::ExportTable table;

    // Emphasis of a row's cells.
    enum Look { plain, bold, italic };
    // A row of `cells`, each spanning `span` columns (the row is filled out
    // with the covered cells, left empty).
    struct Cell {
        QString text;
        bool right = false;
        int span = 1;
    };
    void row(const std::vector<Cell>& cells, Look look = plain);
    // `left` spanning `left_span` columns, `right` right-aligned in the last.
    void figure_row(const QString& left, const QString& right, Look look = plain, int left_span = 1);
    // One cell across the whole row.
    void whole_row(const QString& text, Look look = plain, bool right = false);
};

// Prints the book to PDF through the table printer, proposing `file_name`;
// a failure is shown under "Không thể xuất".
void print_book(QWidget* parent, db::Connection& conn, const QString& mau_so, const QString& title, const QString& line,
                const BookTable& table, bool column_header, const QString& file_name);

// A money figure of the books ("1,234,568", "-2,000").
QString money(double value);
// A rate in the shortest general form followed by "%" ("1.5%", "20%").
QString rate(double value);

// An amount box of the books: whole đồng, up to 10^12.
AmountBox* book_amount_box();
// A rate box: 0 to 100 % with two decimals, at 0.
QDoubleSpinBox* rate_box();
// The logged-in user's name recorded with an entry; empty when none.
QString user_name(db::Connection& conn);
// The title of a failed reading of a book.
inline const QString VIEW_FAILED = QStringLiteral("Không thể xem sổ");

// A label, a line edit with its placeholder, a row of widgets with their
// stretch factors.
QLabel* label(const char* text);
QLineEdit* line_edit(const char* placeholder);
QHBoxLayout* row_of(const QList<std::pair<QWidget*, int>>& widgets);

// After a recorded entry: the document number and description emptied, the
// amount back at 0.
void clear_entry(QLineEdit* doc_no, QLineEdit* description, AmountBox* amount);
// Refuses `message` under "Thiếu dữ liệu" when nothing is chosen; true when
// something is.
bool chosen(QWidget* parent, const std::optional<qint64>& id, const QString& message);

// Fills `combo` with "code - name" items carrying the row's id, the first
// current; no blank item.
void fill_code_name_combo(QComboBox* combo, const std::vector<db::Row>& rows);
using ui::current_id;

}  // namespace book_frame

// The base of the four book screens of the income-tax regime: the year box,
// the line under the table and the print button, and the read-only mode of a
// viewer (the entry and period controls disabled, nothing stored).
class BookScreen : public QWidget {
public:
    db::Connection& conn;
    const bool read_only;
    NumberBox* year_input;
    QLabel* summary_label;
    QPushButton* print_btn;

protected:
    BookScreen(db::Connection& conn, bool read_only, const QString& print_text, QWidget* parent);
    // Disables the writing controls of a read-only screen.
    void lock_when_read_only(const QList<QWidget*>& widgets);
    // Runs a write under the slot guard titled `title`; nothing on a
    // read-only screen. True when it ran to its end.
    bool write(const QString& title, const std::function<void()>& action);
    // Prints the book through the PDF export, proposing `file_name`.
    void print_page(const QString& mau_so, const QString& title, const QString& line,
                    const book_frame::BookTable& table, bool column_header, const QString& file_name);
};

}  // namespace ui
