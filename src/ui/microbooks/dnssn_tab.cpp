/*
 * Builds the list of revenue groups, each with a VAT and an income tax rate, the screen that
 * records revenue under a group, and book S1, which shows and prints a year's revenue and both
 * taxes by group. The entry screen writes through the dnssn functions and relists after each
 * change. Book S1 reads a report for its year, shows it and keeps it in _last_report for printing.
 * The two screens do not call each other, so S1 shows a new or deleted entry only after its own
 * next reload().
 */
#include "ui/microbooks/dnssn_tab.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "ui/microbooks/book_frame.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

using book_frame::money;
using book_frame::rate;
using book_frame::rate_box;
using book_frame::user_name;

// ---------------------------------------------------------------- groups

DnssnGroupsTab::DnssnGroupsTab(db::Connection& conn, QWidget* parent)
    : BookCatalogTab(conn,
                     {QStringLiteral("Mỗi nhóm hàng hóa, dịch vụ, ngành nghề có tỷ lệ % tính thuế GTGT và % tính thuế "
                                     "TNDN riêng theo quy định thuế khoán - gộp các hoạt động có cùng tỷ lệ vào 1 "
                                     "nhóm."),
                      {QStringLiteral("Mã nhóm"), QStringLiteral("Tên nhóm"), QStringLiteral("% Thuế GTGT"),
                       QStringLiteral("% Thuế TNDN")},
                      QStringLiteral("Mã nhóm"),
                      QStringLiteral("Tên nhóm hàng hóa, dịch vụ, ngành nghề")},
                     parent) {
    // Both boxes must exist before finish(), whose callbacks read and reset them through the
    // members.
    vat_rate_input = rate_box();
    cit_rate_input = rate_box();
    finish(
        {new QLabel(QStringLiteral("GTGT:")), vat_rate_input, new QLabel(QStringLiteral("TNDN:")), cit_rate_input},
        {[this] { return dnssn::list_groups(this->conn); },
         [](const db::Row& row) {
             // The order has to match the last two headers given to the base class, VAT first and
             // income tax second; swapped texts would put each rate under the other tax.
             return QStringList{rate(row.real(QStringLiteral("vat_rate"))), rate(row.real(QStringLiteral("cit_rate")))};
         },
         [this] {
             // Runs before either rate is read, so if it throws no group is added. The two values
             // after it must stay in the order VAT, income tax: both are plain numbers, and the
             // compiler would not notice an exchange.
             refuse_unread_entries(this);
             dnssn::add_group(this->conn, code_input->text(), name_input->text(), vat_rate_input->value(),
                              cit_rate_input->value());
         },
         [this](qint64 id) { dnssn::deactivate_group(this->conn, id); },
         [this] {
             vat_rate_input->setValue(0);
             cit_rate_input->setValue(0);
         }});
}

// The combo is returned without a parent, so the caller must put it into a widget's layout, which
// then takes it over. It is a snapshot: groups declared later do not appear in a combo already
// filled.
QComboBox* make_group_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    book_frame::fill_code_name_combo(combo, dnssn::list_groups(conn));
    return combo;
}

// ---------------------------------------------------------------- revenue entry

DnssnRevenueEntryTab::DnssnRevenueEntryTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    group_combo = make_group_combo(conn);
    // The hint is added before the entry rows and so stands at the top. The rest of the form is
    // built either way; without a group, save_entry() has nothing to record under and relies on
    // its own check.
    if (group_combo->count() == 0) {
        no_group_label = new QLabel(
            QStringLiteral("Chưa có nhóm hàng hóa, dịch vụ, ngành nghề nào. Vào 'Nhóm hàng hóa, dịch vụ, ngành nghề "
                           "(HKD/DNSSN)' để khai báo trước khi nhập doanh thu."));
        layout->addWidget(no_group_label);
    }
    entry_date = date_box(app_clock::today());
    doc_no_input = new QLineEdit;
    doc_no_input->setPlaceholderText(QStringLiteral("Số hiệu HĐ/chứng từ"));
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("Nhóm:")));
    row1->addWidget(group_combo, 1);
    row1->addWidget(new QLabel(QStringLiteral("Ngày:")));
    row1->addWidget(entry_date);
    row1->addWidget(new QLabel(QStringLiteral("Số HĐ:")));
    row1->addWidget(doc_no_input);
    layout->addLayout(row1);

    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Diễn giải"));
    amount_input = book_frame::book_amount_box();
    save_button = new QPushButton(QStringLiteral("Ghi doanh thu"));
    connect(save_button, &QPushButton::clicked, this, [this] { save_entry(); });
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("Diễn giải:")));
    row2->addWidget(description_input, 1);
    row2->addWidget(new QLabel(QStringLiteral("Số tiền:")));
    row2->addWidget(amount_input);
    row2->addWidget(save_button);
    layout->addLayout(row2);

    // The last header is empty because that column holds the delete buttons that reload() puts in
    // each row.
    table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số HĐ"), QStringLiteral("Nhóm"),
                             QStringLiteral("Diễn giải"), QStringLiteral("Số tiền"), QString()},
                            3);
    layout->addWidget(table);
    // Last, since it fills the table created just above. It is not guarded here, so a failure to
    // read the entries leaves the constructor as an exception.
    reload();
}

// Asks for the entries of the app clock's current year; the date chosen in entry_date has no
// influence on which year is listed.
void DnssnRevenueEntryTab::reload() {
    const std::vector<db::Row> rows = dnssn::list_entries(conn, app_clock::today().year());
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, date_item(row.text(QStringLiteral("entry_date"))));
        table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("doc_no"))));
        table->setItem(r, 2,
                       new QTableWidgetItem(row.text(QStringLiteral("group_code")) + QStringLiteral(" - ") +
                                            row.text(QStringLiteral("group_name"))));
        table->setItem(r, 3, new QTableWidgetItem(row.text(QStringLiteral("description"))));
        table->setItem(r, 4, money_item(row.real(QStringLiteral("amount"))));
        // Each reload makes new buttons; setCellWidget() hands them to the table, which disposes
        // of the ones they replace.
        auto* remove = new QPushButton(QStringLiteral("Xóa"));
        // Copied into the handler by value, because rows is gone by the time a button is clicked.
        // Using the entry's id and not its row number also keeps the button correct whatever the
        // order of the table.
        const qint64 id = row.integer(QStringLiteral("id"));
        connect(remove, &QPushButton::clicked, this, [this, id] { delete_entry(id); });
        table->setCellWidget(r, 5, remove);
    }
}

// Records one revenue entry under the chosen group. The group is checked before the guarded part,
// so without one nothing is read from the other boxes and nothing is stored.
void DnssnRevenueEntryTab::save_entry() {
    const std::optional<qint64> group_id = book_frame::current_id(group_combo);
    if (!book_frame::chosen(this, group_id,
                            QStringLiteral("Chưa có nhóm hàng hóa, dịch vụ, ngành nghề - vui lòng khai báo trước.")))
        return;
    guard(this, QStringLiteral("Không thể ghi"), [&] {
        const QString date = entry_date->date().toString(Qt::ISODate);
        // The single date on the form is passed for both date arguments, as ISO text such as
        // 2025-03-05. Document number and description lose their outer spaces, so an entry of
        // blanks counts as empty.
        dnssn::add_entry(conn, group_id, date, doc_no_input->text().trimmed(), date,
                         description_input->text().trimmed(), amount_input->amount(), user_name(conn));
        // Only after the entry is stored, so a failed attempt keeps its text. The group and date
        // stay as they are, which suits entering several documents in a row.
        book_frame::clear_entry(doc_no_input, description_input, amount_input);
        reload();
    });
}

// Deletes by id and relists within one guarded step: if the delete throws, the table is left as it
// was.
void DnssnRevenueEntryTab::delete_entry(qint64 entry_id) {
    guard(this, QStringLiteral("Không thể xóa"), [&] {
        dnssn::delete_entry(conn, entry_id);
        reload();
    });
}

// ---------------------------------------------------------------- book S1

DnssnS1ReportTab::DnssnS1ReportTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    // No handler here reacts to a change of this box, unlike in books S2a and S2b. The table keeps
    // showing the earlier year until the view button or set_fiscal_year() reloads it.
    year_input = _year_spin(conn);
    view_button = new QPushButton(QStringLiteral("Xem sổ"));
    pdf_button = new QPushButton(QStringLiteral("Xuất PDF"));
    connect(view_button, &QPushButton::clicked, this,
            [this] { guard(this, book_frame::VIEW_FAILED, [this] { reload(); }); });
    connect(pdf_button, &QPushButton::clicked, this, [this] { print_report(); });
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Năm:")));
    top->addWidget(year_input);
    top->addWidget(view_button);
    top->addWidget(pdf_button);
    top->addStretch();
    layout->addLayout(top);
    table = make_list_table({QStringLiteral("Nhóm hàng hóa, dịch vụ, ngành nghề"), QStringLiteral("Doanh thu"),
                             QStringLiteral("Thuế GTGT"), QStringLiteral("Thuế TNDN")},
                            0);
    layout->addWidget(table);
    total_label = new QLabel;
    layout->addWidget(total_label);
    reload();
}

// Setting the box does not load anything by itself in this class, hence the explicit reload(). It
// is not guarded, so an exception reaches the caller.
void DnssnS1ReportTab::set_fiscal_year(int year) {
    year_input->setValue(year);
    reload();
}

// Fills the table from one report and takes the totals from that same report, so rows and totals
// belong to the same reading of the data.
void DnssnS1ReportTab::reload() {
    dnssn::S1Report report = dnssn::s1_report(conn, year_input->whole());
    table->setRowCount(static_cast<int>(report.groups.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const book_rows::RevenueGroup& group = report.groups[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(group.code + QStringLiteral(" - ") + group.name));
        table->setItem(r, 1, money_item(group.total));
        table->setItem(r, 2, money_item(group.vat_amount));
        table->setItem(r, 3, money_item(group.cit_amount));
    }
    total_label->setText(QStringLiteral("Tổng doanh thu: ") + money(report.total_revenue) +
                         QStringLiteral("    Tổng thuế GTGT phải nộp: ") + money(report.total_vat) +
                         QStringLiteral("    Tổng thuế TNDN phải nộp: ") + money(report.total_cit));
    // Kept for print_report(), and moved only once the table and totals no longer need it. A
    // reload that throws earlier leaves the previous report available.
    _last_report = std::move(report);
}

// Lays out each group as a block: a bold heading, its entries, the group total and the two taxes
// with their rates; the two grand totals close the page. It works from the report passed in and
// touches neither widgets nor database. A report without groups yields just the two grand totals.
book_frame::BookTable DnssnS1ReportTab::print_table(const dnssn::S1Report& report) {
    using book_frame::BookTable;
    BookTable t({QString(), QString()});  // two columns, no header row
    for (const book_rows::RevenueGroup& group : report.groups) {
        t.whole_row(group.code + QStringLiteral(" - ") + group.name, BookTable::bold);
        // The description and its amount wrap together, left-aligned.
        for (const db::Row& entry : group.entries)
            t.row({{entry.text(QStringLiteral("doc_no")) + QStringLiteral(" - ") +
                    date_utils::format_date_vn(entry.text(QStringLiteral("entry_date")))},
                   {entry.text(QStringLiteral("description")) + QStringLiteral(" — ") +
                    money(entry.real(QStringLiteral("amount")))}});
        t.figure_row(QStringLiteral("Tổng cộng nhóm ") + group.code, money(group.total), BookTable::italic);
        t.figure_row(QStringLiteral("Thuế GTGT (") + rate(group.vat_rate) + QStringLiteral(")"),
                     money(group.vat_amount));
        t.figure_row(QStringLiteral("Thuế TNDN (") + rate(group.cit_rate) + QStringLiteral(")"),
                     money(group.cit_amount));
    }
    // Taken from the report as they stand, not added up from the lines printed above.
    t.figure_row(QStringLiteral("Tổng số thuế GTGT phải nộp"), money(report.total_vat), BookTable::bold);
    t.figure_row(QStringLiteral("Tổng số thuế TNDN phải nộp"), money(report.total_cit), BookTable::bold);
    return t;
}

void DnssnS1ReportTab::print_report() {
    // The book last shown on screen; before any load, the year in the box.
    const dnssn::S1Report report = _last_report ? *_last_report : dnssn::s1_report(conn, year_input->whole());
    book_frame::print_book(this, conn, MAU_SO_S1, QStringLiteral("SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ"),
                           QStringLiteral("Năm: ") + QString::number(report.year), print_table(report), false,
                           QStringLiteral("so_doanh_thu_S1_DNSN_%1.pdf").arg(year_input->whole()));
}

}  // namespace ui
