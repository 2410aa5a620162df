#include "ui/microbooks/book_frame.h"

#include "core/db_company.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/guard.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ui {

QSpinBox* _year_spin(db::Connection& conn) {
    auto* box = new QSpinBox;
    box->setRange(2020, 2100);
    box->setValue(db::get_fiscal_year(conn));
    return box;
}

QString _print_header(db::Connection& conn, const QString& mau_so) {
    const db::CompanyInfo info = db::get_company_info(conn);
    return QStringLiteral(
               "\n    <table width='100%'><tr>"
               "\n        <td style='vertical-align:top; font-size:10pt'><b>%1</b><br>%2</td>"
               "\n        <td style='vertical-align:top; text-align:right; font-size:10pt'>%3<br>%4</td>"
               "\n    </tr></table>\n    ")
        .arg(book_frame::esc(info.company_name), book_frame::esc(info.address), book_frame::esc(mau_so), THONG_TU);
}

QString _print_footer() {
    return QStringLiteral(
        "\n    <table width='100%' style='margin-top:30px'><tr>"
        "\n        <td style='text-align:center; width:33%'><b>NGƯỜI LẬP BIỂU</b><br>(Ký, ghi rõ họ tên)</td>"
        "\n        <td style='text-align:center; width:33%'><b>KẾ TOÁN TRƯỞNG</b><br>(Ký, ghi rõ họ tên)</td>"
        "\n        <td style='text-align:center; width:33%'><b>NGƯỜI ĐẠI DIỆN THEO PHÁP LUẬT</b><br>"
        "(Ký, ghi rõ họ tên, đóng dấu)</td>"
        "\n    </tr></table>\n    ");
}

namespace book_frame {

QString book_page(db::Connection& conn, const QString& mau_so, const QString& title, const QString& line,
                  const QString& table_rows) {
    return _print_header(conn, mau_so) + QStringLiteral("<h2 style='text-align:center'>") + title +
           QStringLiteral("</h2><p style='text-align:center'>") + line +
           QStringLiteral("</p><table width='100%' border='1' cellspacing='0' cellpadding='4'>") + table_rows +
           QStringLiteral("</table>") + _print_footer();
}

QString figure_row(const QString& left, const QString& right, const char* tag, int left_span) {
    const QString open = tag ? QStringLiteral("<%1>").arg(QLatin1String(tag)) : QString();
    const QString close = tag ? QStringLiteral("</%1>").arg(QLatin1String(tag)) : QString();
    const QString span = left_span > 1 ? QStringLiteral(" colspan='%1'").arg(left_span) : QString();
    return QStringLiteral("<tr><td%1>%2%3%4</td><td style='text-align:right'>%2%5%4</td></tr>")
        .arg(span, open, left, close, right);
}

QString esc(const QString& text) { return text.toHtmlEscaped(); }

QString money(double value) { return numtext::money(value); }

QString rate(double value) { return numtext::g(value) + QLatin1Char('%'); }

AmountBox* book_amount_box() {
    auto* box = new AmountBox;
    box->setMaximum(1e12);
    return box;
}

QDoubleSpinBox* rate_box() {
    auto* box = new QDoubleSpinBox;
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

bool chosen(QWidget* parent, const std::optional<qint64>& id, const QString& message) {
    return guard(parent, QStringLiteral("Thiếu dữ liệu"), [&] {
        if (!id) throw RefusalError(message);
    });
}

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

void BookScreen::lock_when_read_only(const QList<QWidget*>& widgets) {
    if (!read_only) return;
    for (QWidget* widget : widgets) widget->setEnabled(false);
}

bool BookScreen::write(const QString& title, const std::function<void()>& action) {
    if (read_only) return false;
    return guard(this, title, action);
}

void BookScreen::print_page(const QString& html, const QString& file_name) {
    guard(this, QStringLiteral("Không thể xuất"), [&] { export_html_to_pdf(this, html, file_name); });
}

}  // namespace ui
