/*
 * Builds what the book screens have in common: small input widgets, the rows of a printed table,
 * the signed print frame and the base class BookScreen. A screen fills a BookTable row by row and
 * hands it to print_page, which goes through print_book to the PDF export. Writes pass through
 * BookScreen::write, which stops on a read-only screen and otherwise runs the action under guard.
 * BookScreen creates its year box, summary label and print button but places none of them; the
 * derived screen has to put them into its own layout.
 */
#include "ui/microbooks/book_frame.h"

#include "core/db_company.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ui {

NumberBox* _year_spin(db::Connection& conn) {
    return whole_number_box(2020, 2100, std::clamp(db::get_fiscal_year(conn), 2020, 2100), false);
}

namespace book_frame {

PrintFrame print_frame(db::Connection& conn, bool column_header) {
    // Read again at every print, so a changed signer name appears on the next book.
    const db::CompanyInfo info = db::get_company_info(conn);
    PrintFrame frame;
    frame.regulation = {THONG_TU};
    frame.tax_code = false;
    frame.column_header = column_header;
    frame.date_line = false;
    frame.signers = {{QStringLiteral("NGƯỜI LẬP BIỂU"), QStringLiteral("(Ký, ghi rõ họ tên)"), info.accountant},
                     {QStringLiteral("KẾ TOÁN TRƯỞNG"), QStringLiteral("(Ký, ghi rõ họ tên)"), info.chief_accountant},
                     {QStringLiteral("NGƯỜI ĐẠI DIỆN THEO PHÁP LUẬT"), QStringLiteral("(Ký, ghi rõ họ tên, đóng dấu)"),
                      info.director}};
    return frame;
}

// In a four-column table, a cell spanning 2 followed by two single cells becomes text, empty,
// figure, figure.
void BookTable::row(const std::vector<Cell>& cells, Look look) {
    std::vector<export_files::ExportCell> out;
    out.reserve(static_cast<size_t>(table.column_count()));
    for (const Cell& cell : cells) {
        export_files::ExportCell c{cell.text, cell.right};
        c.span = cell.span;
        c.bold = look == bold;
        c.italic = look == italic;
        out.push_back(c);
        for (int k = 1; k < cell.span; ++k) out.emplace_back();
    }
    // Pads a short row with empty cells and cuts a long one, so the stored row has exactly as many
    // cells as there are headers.
    out.resize(static_cast<size_t>(table.column_count()));
    table.rows.push_back(std::move(out));
}

// The figure lands right after the spanned columns, so it reaches the last column when left_span
// is the column count minus one, such as 3 of 4.
void BookTable::figure_row(const QString& left, const QString& right, Look look, int left_span) {
    row({{left, false, left_span}, {right, true}}, look);
}

void BookTable::whole_row(const QString& text, Look look, bool right) {
    row({{text, right, table.column_count()}}, look);
}

void print_book(QWidget* parent, db::Connection& conn, const QString& mau_so, const QString& title, const QString& line,
                const BookTable& table, bool column_header, const QString& file_name) {
    // The frame is built inside the guard too, so a failed read of the company information is
    // reported like a failed export.
    guard(parent, QStringLiteral("Không thể xuất"), [&] {
        export_book_to_pdf(parent, table.table, title, line, file_name, conn, mau_so, print_frame(conn, column_header));
    });
}

QString money(double value) { return numtext::money(value); }

QString rate(double value) { return numtext::g(value) + QLatin1Char('%'); }

AmountBox* book_amount_box() {
    auto* box = new AmountBox;
    box->setMaximum(1e12);
    return box;
}

QDoubleSpinBox* rate_box() {
    auto* box = new NumberBox;
    box->setSuffix(QStringLiteral("%"));
    box->setRange(0, 100);
    box->setDecimals(2);
    return box;
}

QString user_name(db::Connection& conn) { return db::get_current_username(conn).value_or(QString()); }

QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

QLineEdit* line_edit(const char* placeholder) {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    return edit;
}

// The row has no parent yet; the layout or widget it is added to takes ownership of it and of its
// widgets.
QHBoxLayout* row_of(const QList<std::pair<QWidget*, int>>& widgets) {
    auto* row = new QHBoxLayout;
    for (const auto& [widget, stretch] : widgets) row->addWidget(widget, stretch);
    return row;
}

void clear_entry(QLineEdit* doc_no, QLineEdit* description, AmountBox* amount) {
    doc_no->clear();
    description->clear();
    amount->setValue(0);
}

// Throwing inside the guard shows the message the same way as other refusals. The test is for an
// empty optional, so an id of 0 would count as chosen.
bool chosen(QWidget* parent, const std::optional<qint64>& id, const QString& message) {
    return guard(parent, QStringLiteral("Thiếu dữ liệu"), [&] {
        if (!id) throw RefusalError(message);
    });
}

// Clearing and adding the first item both change the current index, so a caller with a connected
// slot blocks the combo's signals around this call. With no rows the index stays at -1.
void fill_code_name_combo(QComboBox* combo, const std::vector<db::Row>& rows) {
    combo->clear();
    for (const db::Row& row : rows)
        combo->addItem(row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
                       row.integer(QStringLiteral("id")));
}

}  // namespace book_frame

BookScreen::BookScreen(db::Connection& conn, bool read_only, const QString& print_text, QWidget* parent)
    : QWidget(parent), conn(conn), read_only(read_only) {
    year_input = _year_spin(conn);
    summary_label = new QLabel;
    summary_label->setWordWrap(true);
    print_btn = new QPushButton(print_text);
}

// Disables once, at the time of the call. Code that enables one of these controls later must test
// read_only itself.
void BookScreen::lock_when_read_only(const QList<QWidget*>& widgets) {
    if (!read_only) return;
    for (QWidget* widget : widgets) widget->setEnabled(false);
}

// False means either a read-only screen or a failed action; the caller cannot tell which.
bool BookScreen::write(const QString& title, const std::function<void()>& action) {
    if (read_only) return false;
    return guard(this, title, action);
}

void BookScreen::print_page(const QString& mau_so, const QString& title, const QString& line,
                            const book_frame::BookTable& table, bool column_header, const QString& file_name) {
    book_frame::print_book(this, conn, mau_so, title, line, table, column_header, file_name);
}

}  // namespace ui
