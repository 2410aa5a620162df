/*
 * Builds the VAT group list and the book screens S2a and S2b, and carries figures between their
 * widgets and the dnssn6 functions. In both books reload() reads the stored period figures into
 * the boxes, fetches the year's report, fills the table and summary line from it and keeps it in
 * _last_report, which print_report() prints. Saving the period or recording an entry runs inside
 * write() and ends in reload(), so the screen is refilled from stored data. Each constructor must
 * create its widgets before its first reload(), which writes to them without checking.
 */
#include "ui/microbooks/dnssn6_tab.h"

#include "core/app_clock.h"
#include "core/errors.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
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

#include <algorithm>

namespace ui {

using book_frame::label;
using book_frame::line_edit;
using book_frame::money;
using book_frame::rate;
using book_frame::row_of;

// ---------------------------------------------------------------- VAT groups

Dnssn6VatGroupsTab::Dnssn6VatGroupsTab(db::Connection& conn, QWidget* parent)
    : BookCatalogTab(conn,
                     {QString(),
                      {QStringLiteral("Mã nhóm"), QStringLiteral("Tên nhóm"), QStringLiteral("% Thuế GTGT")},
                      QStringLiteral("Mã nhóm"),
                      QStringLiteral("Tên nhóm hàng hóa, dịch vụ, ngành nghề")},
                     parent) {
    // Created before finish() because the callbacks below read and reset it through the member.
    // They write this->conn since the plain name would mean the constructor's parameter, which the
    // lambdas do not capture. The row callback returns one text, for the one header that follows
    // code and name; a further column needs both a header and a text.
    vat_rate_input = book_frame::rate_box();
    finish(
        {label("% GTGT:"), vat_rate_input},
        {[this] { return dnssn6::list_vat_groups(this->conn); },
         [](const db::Row& row) { return QStringList{rate(row.real(QStringLiteral("vat_rate")))}; },
         [this] {
             // Comes ahead of add_vat_group() so that, if it throws, no group is added with a rate
             // other than the one typed.
             refuse_unread_entries(this);
             dnssn6::add_vat_group(this->conn, code_input->text(), name_input->text(), vat_rate_input->value());
         },
         [this](qint64 id) { dnssn6::deactivate_vat_group(this->conn, id); }, [this] { vat_rate_input->setValue(0); }});
}

namespace {

// The two entry rows of a revenue or income book: `lead` (what the entry is
// recorded under), the date and document number; the description, the
// amount and the button.
void add_entry_rows(QVBoxLayout* layout, QList<std::pair<QWidget*, int>> lead, QDateEdit* date, QLineEdit* doc_no,
                    QLineEdit* description, AmountBox* amount, QPushButton* button) {
    // The list is taken by value, so appending here leaves the caller's own list alone. S2a leads
    // with its group label and combo, S2b with its type and category combos; what follows is the
    // same in both books.
    lead << std::pair<QWidget*, int>{label("Ngày:"), 0} << std::pair<QWidget*, int>{date, 0}
         << std::pair<QWidget*, int>{label("Số HĐ:"), 0} << std::pair<QWidget*, int>{doc_no, 0};
    layout->addLayout(row_of(lead));
    layout->addLayout(
        row_of({{label("Diễn giải:"), 0}, {description, 1}, {label("Số tiền:"), 0}, {amount, 0}, {button, 0}}));
}

}  // namespace

// ---------------------------------------------------------------- book S2a

Dnssn6S2aTab::Dnssn6S2aTab(db::Connection& conn, bool read_only, QWidget* parent)
    : BookScreen(conn, read_only, QStringLiteral("Xuất PDF Sổ S2a-DNSN"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* top_row = row_of({{label("Năm:"), 0}, {year_input, 0}});
    top_row->addStretch();
    layout->addLayout(top_row);

    opening_input = book_frame::book_amount_box();
    paid_input = book_frame::book_amount_box();
    save_period_btn = new QPushButton(QStringLiteral("Lưu số dư đầu kỳ/đã nộp"));
    layout->addLayout(row_of({{label("Thuế GTGT còn phải nộp đầu kỳ:"), 0},
                              {opening_input, 0},
                              {label("Đã nộp trong kỳ:"), 0},
                              {paid_input, 0},
                              {save_period_btn, 0}}));

    group_combo = new QComboBox;
    entry_date = date_box(app_clock::today());
    doc_no_input = line_edit("Số hiệu HĐ/chứng từ");
    description_input = line_edit("Diễn giải");
    amount_input = book_frame::book_amount_box();
    add_btn = new QPushButton(QStringLiteral("Ghi doanh thu"));
    add_entry_rows(layout, {{label("Nhóm:"), 0}, {group_combo, 1}}, entry_date, doc_no_input, description_input,
                   amount_input, add_btn);

    table = make_list_table({QStringLiteral("Nhóm"), QStringLiteral("Doanh thu"), QStringLiteral("Thuế GTGT (%)"),
                             QStringLiteral("Thuế GTGT phát sinh")},
                            0);
    layout->addWidget(table);
    layout->addWidget(summary_label);
    layout->addWidget(print_btn);

    // Connected only after the table and boxes exist, since the handler fills them. The guard
    // belongs to the signal path; the constructor's own reload() below runs without it, so an
    // exception there leaves the constructor.
    connect(year_input, &NumberBox::valueChanged, this,
            [this] { guard(this, book_frame::VIEW_FAILED, [this] { reload(); }); });
    connect(save_period_btn, &QPushButton::clicked, this, [this] { save_period(); });
    connect(add_btn, &QPushButton::clicked, this, [this] { add_entry(); });
    connect(print_btn, &QPushButton::clicked, this, [this] { print_report(); });
    lock_when_read_only({opening_input, paid_input, save_period_btn, group_combo, entry_date, doc_no_input,
                         description_input, amount_input, add_btn});
    reload_groups();
    reload();
}

// reload() does not call this: it refreshes figures, not choices. After the VAT groups change,
// this must be called for the combo to offer the new list.
void Dnssn6S2aTab::reload_groups() { book_frame::fill_code_name_combo(group_combo, dnssn6::list_vat_groups(conn)); }

// Refills the whole screen for the year in the box. The opening and paid boxes are set from the
// stored period, so figures typed there but not saved are replaced when the year changes.
void Dnssn6S2aTab::reload() {
    const int year = year_input->whole();
    const dnssn6::VatPeriod period = dnssn6::get_vat_period(conn, year);
    opening_input->setValue(period.opening_payable);
    paid_input->setValue(period.paid_in_period);
    dnssn6::S2aReport report = dnssn6::s2a_report(conn, year);
    // setRowCount() drops rows beyond the new count, and setItem() gives each new item to the
    // table, which deletes the one it replaces, so repeated reloads do not pile up items. A year
    // without groups in its report leaves an empty table.
    table->setRowCount(static_cast<int>(report.groups.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const book_rows::RevenueGroup& group = report.groups[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(group.code + QStringLiteral(" - ") + group.name));
        table->setItem(r, 1, money_item(group.total));
        table->setItem(r, 2, new QTableWidgetItem(rate(group.vat_rate)));
        table->setItem(r, 3, money_item(group.vat_amount));
    }
    summary_label->setText(QStringLiteral("Tổng doanh thu: ") + money(report.total_revenue) +
                           QStringLiteral("    Thuế GTGT phát sinh trong kỳ: ") + money(report.total_vat_in_period) +
                           QStringLiteral("    Thuế GTGT còn phải nộp cuối kỳ: ") + money(report.closing_payable));
    // Moved last, because the table and summary above still read from report. If an earlier call
    // throws, the previous report stays in place for printing.
    _last_report = std::move(report);
}

// Stores both figures for the year in the box. The reload() is inside the same write() step, so it
// runs only if storing did not throw, and the summary is then built from the saved figures.
void Dnssn6S2aTab::save_period() {
    write(QStringLiteral("Không thể lưu"), [this] {
        dnssn6::set_vat_period(conn, year_input->whole(), opening_input->amount(), paid_input->amount());
        reload();
    });
}

void Dnssn6S2aTab::add_entry() {
    // Tested here and not left to write(), because the group check below comes first and would
    // otherwise run on a read-only screen too.
    if (read_only) return;
    const std::optional<qint64> group_id = book_frame::current_id(group_combo);
    if (!book_frame::chosen(
            this, group_id,
            QStringLiteral("Chưa có nhóm % GTGT - vào 'Nhóm hàng hóa, dịch vụ theo % GTGT' để khai báo trước.")))
        return;
    // The lambda holds the local group_id by reference, so it has to run before write() returns;
    // it must not be kept for later.
    write(QStringLiteral("Không thể ghi"), [&] {
        // One date on the screen serves both date arguments of the call. ISO text puts the year
        // first and pads with zeros: 5 March 2025 becomes 2025-03-05.
        const QString date = entry_date->date().toString(Qt::ISODate);
        dnssn6::add_revenue_entry(conn, group_id, date, doc_no_input->text().trimmed(), date,
                                  description_input->text().trimmed(), amount_input->amount(),
                                  book_frame::user_name(conn));
        // Reached only when the entry was stored; after a failure the typed text stays for
        // correction. Group and date are not passed, so they remain set for the next entry of the
        // same kind.
        book_frame::clear_entry(doc_no_input, description_input, amount_input);
        reload();
    });
}

void Dnssn6S2aTab::print_report() {
    using book_frame::BookTable;
    // Prints the report behind the table on screen, and asks for a new one only when none has been
    // kept. The copy keeps its own year, used in the heading and file name, so the page agrees
    // with its figures even if the year box moved on and the reload failed.
    const dnssn6::S2aReport report = _last_report ? *_last_report : dnssn6::s2a_report(conn, year_input->whole());
    BookTable t({QStringLiteral("Nhóm hàng hóa, dịch vụ, ngành nghề"), QStringLiteral("Doanh thu"),
                 QStringLiteral("% GTGT"), QStringLiteral("Thuế GTGT")});
    for (const book_rows::RevenueGroup& group : report.groups)
        t.row({{group.code + QStringLiteral(" - ") + group.name},
               {money(group.total), true},
               {rate(group.vat_rate), true},
               {money(group.vat_amount), true}});
    // The four closing lines follow the group rows in the order opening, due in the year, paid,
    // closing. The 3 given to each is one less than the four headers above, so check it if a
    // column is added.
    t.figure_row(QStringLiteral("Số thuế GTGT còn phải nộp đầu kỳ"), money(report.opening_payable), BookTable::plain,
                 3);
    t.figure_row(QStringLiteral("Tổng số thuế GTGT phải nộp trong kỳ"), money(report.total_vat_in_period),
                 BookTable::plain, 3);
    t.figure_row(QStringLiteral("Số thuế GTGT đã nộp trong kỳ"), money(report.paid_in_period), BookTable::plain, 3);
    t.figure_row(QStringLiteral("Số thuế GTGT còn phải nộp cuối kỳ"), money(report.closing_payable), BookTable::bold,
                 3);
    // The true goes with the named headers of this table; S2b builds its table with empty headers
    // and passes false.
    print_page(QStringLiteral("Mẫu số S2a-DNSN"), QStringLiteral("SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ"),
               QStringLiteral("Năm: ") + QString::number(report.year), t, true,
               QStringLiteral("so_S2a_DNSN_%1.pdf").arg(report.year));
}

// ---------------------------------------------------------------- book S2b

Dnssn6S2bTab::Dnssn6S2bTab(db::Connection& conn, bool read_only, QWidget* parent)
    : BookScreen(conn, read_only, QStringLiteral("Xuất PDF Sổ S2b-DNSN"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* top_row = row_of({{label("Năm:"), 0}, {year_input, 0}});
    top_row->addStretch();
    layout->addLayout(top_row);

    opening_input = book_frame::book_amount_box();
    paid_input = book_frame::book_amount_box();
    rate_input = book_frame::rate_box();
    // Only a starting value: the reload() at the end of the constructor replaces it with the rate
    // of the year's period.
    rate_input->setValue(20);
    save_period_btn = new QPushButton(QStringLiteral("Lưu"));
    layout->addLayout(row_of({{label("TNDN còn phải nộp đầu kỳ:"), 0},
                              {opening_input, 0},
                              {label("Đã nộp trong kỳ:"), 0},
                              {paid_input, 0},
                              {label("Thuế suất TNDN:"), 0},
                              {rate_input, 0},
                              {save_period_btn, 0}}));

    // The item data, not the visible text, is what toggle_category() and add_entry() compare and
    // store, so the labels can be reworded freely. The first item becomes current, so the form
    // starts on revenue.
    type_combo = new QComboBox;
    type_combo->addItem(QStringLiteral("Doanh thu, thu nhập"), dnssn6::REVENUE);
    type_combo->addItem(QStringLiteral("Chi phí"), dnssn6::EXPENSE);
    category_combo = new QComboBox;
    for (const auto& [key, text] : dnssn6::EXPENSE_CATEGORIES) category_combo->addItem(text, key);
    entry_date = date_box(app_clock::today());
    doc_no_input = line_edit("Số hiệu HĐ/chứng từ");
    description_input = line_edit("Diễn giải");
    amount_input = book_frame::book_amount_box();
    add_btn = new QPushButton(QStringLiteral("Ghi"));
    add_entry_rows(layout, {{type_combo, 0}, {category_combo, 1}}, entry_date, doc_no_input, description_input,
                   amount_input, add_btn);

    table = make_list_table(
        {QStringLiteral("Loại"), QStringLiteral("Ngày"), QStringLiteral("Diễn giải"), QStringLiteral("Số tiền")}, 2);
    layout->addWidget(table);
    layout->addWidget(summary_label);
    layout->addWidget(print_btn);

    connect(year_input, &NumberBox::valueChanged, this,
            [this] { guard(this, book_frame::VIEW_FAILED, [this] { reload(); }); });
    connect(save_period_btn, &QPushButton::clicked, this, [this] { save_period(); });
    // Connected after the items were added, so the change of index caused by the first addItem()
    // did not reach it. That is why toggle_category() is called once by hand below.
    connect(type_combo, &QComboBox::currentIndexChanged, this, [this] { toggle_category(); });
    connect(add_btn, &QPushButton::clicked, this, [this] { add_entry(); });
    connect(print_btn, &QPushButton::clicked, this, [this] { print_report(); });
    toggle_category();
    lock_when_read_only({opening_input, paid_input, rate_input, save_period_btn, type_combo, category_combo, entry_date,
                         doc_no_input, description_input, amount_input, add_btn});
    reload();
}

// A category belongs to expenses only. The read_only test is needed because this sets the enabled
// state outright and could otherwise switch the combo back on after lock_when_read_only() had
// disabled it.
void Dnssn6S2bTab::toggle_category() {
    category_combo->setEnabled(!read_only && type_combo->currentData().toString() == dnssn6::EXPENSE);
}

// Besides the opening and paid figures this also sets the rate box from the stored period, then
// lists revenue and expense lines together in date order.
void Dnssn6S2bTab::reload() {
    const int year = year_input->whole();
    const dnssn6::CitPeriod period = dnssn6::get_cit_period(conn, year);
    opening_input->setValue(period.opening_payable);
    paid_input->setValue(period.paid_in_period);
    rate_input->setValue(period.cit_rate);
    dnssn6::S2bReport report = dnssn6::s2b_report(conn, year);
    // Revenue first, then the expenses category by category; a stable sort by
    // date keeps that order within a day.
    std::vector<const db::Row*> rows;
    // rows holds pointers into report, which avoids copying each row; report must therefore stay
    // unchanged until the table is filled. That is one reason it is moved into _last_report only
    // at the end.
    for (const db::Row& row : report.revenue_entries) rows.push_back(&row);
    for (const auto& [key, entries] : report.expense_by_category)
        for (const db::Row& row : entries) rows.push_back(&row);
    // Comparing the dates as text gives calendar order because they are written as ISO dates. With
    // revenue on 2025-03-05 and expenses on 2025-03-02 and 2025-03-05, the result is the expense
    // of the 2nd, the revenue, then the expense of the 5th.
    std::stable_sort(rows.begin(), rows.end(), [](const db::Row* a, const db::Row* b) {
        return a->text(QStringLiteral("entry_date")) < b->text(QStringLiteral("entry_date"));
    });
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = *rows[static_cast<size_t>(r)];
        // An expense shows its category's label instead of the word for expense; a category
        // without a known label falls back to the general word, so the cell is never left without
        // a value.
        const QString type = row.text(QStringLiteral("entry_type")) == dnssn6::REVENUE
                                 ? QStringLiteral("Doanh thu")
                                 : dnssn6::expense_category_label(row.text(QStringLiteral("expense_category")))
                                       .value_or(QStringLiteral("Chi phí"));
        table->setItem(r, 0, new QTableWidgetItem(type));
        table->setItem(r, 1, date_item(row.text(QStringLiteral("entry_date"))));
        table->setItem(r, 2, new QTableWidgetItem(row.text(QStringLiteral("description"))));
        table->setItem(r, 3, money_item(row.real(QStringLiteral("amount"))));
    }
    summary_label->setText(QStringLiteral("Doanh thu: ") + money(report.total_revenue) +
                           QStringLiteral("    Chi phí: ") + money(report.total_expense) +
                           QStringLiteral("    Thu nhập tính thuế: ") + money(report.taxable_income) +
                           QStringLiteral("    Thuế TNDN phát sinh: ") + money(report.cit_in_period) +
                           QStringLiteral("    Còn phải nộp cuối kỳ: ") + money(report.closing_payable));
    _last_report = std::move(report);
}

void Dnssn6S2bTab::save_period() {
    write(QStringLiteral("Không thể lưu"), [this] {
        // The rate is read with value() below, so this check has to come first: if it throws,
        // neither the store nor the reload takes place and the boxes keep what was typed.
        refuse_unread_entries(this);
        dnssn6::set_cit_period(conn, year_input->whole(), opening_input->amount(), paid_input->amount(),
                               rate_input->value());
        reload();
    });
}

void Dnssn6S2bTab::add_entry() {
    write(QStringLiteral("Không thể ghi"), [this] {
        const QString type = type_combo->currentData().toString();
        // The disabled category combo still has a current item, so revenue is given nullopt
        // explicitly; otherwise it would be stored with whichever category was last selected.
        const std::optional<QString> category =
            type == dnssn6::EXPENSE ? std::optional<QString>(category_combo->currentData().toString()) : std::nullopt;
        const QString date = entry_date->date().toString(Qt::ISODate);
        dnssn6::add_income_entry(conn, date, doc_no_input->text().trimmed(), date, type, category,
                                 description_input->text().trimmed(), amount_input->amount(),
                                 book_frame::user_name(conn));
        book_frame::clear_entry(doc_no_input, description_input, amount_input);
        reload();
    });
}

void Dnssn6S2bTab::print_report() {
    using book_frame::BookTable;
    // Same choice as in S2a: the report shown on screen, with a fresh one only when none is kept.
    const dnssn6::S2bReport report = _last_report ? *_last_report : dnssn6::s2b_report(conn, year_input->whole());
    BookTable t({QString(), QString()});  // two columns, no header row
    t.whole_row(QStringLiteral("Số thuế TNDN còn phải nộp đầu kỳ"));
    t.whole_row(money(report.opening_payable), BookTable::plain, true);
    t.figure_row(QStringLiteral("1. Doanh thu và thu nhập"), money(report.total_revenue), BookTable::bold);
    t.figure_row(QStringLiteral("2. Chi phí"), money(report.total_expense), BookTable::bold);
    // Splits the expense total above into its categories, leaving out those without entries. Each
    // sum is added up here from the entries: amounts of 1,200,000 and 300,000 print as one line of
    // 1,500,000. The total itself comes from the report.
    for (const auto& [key, entries] : report.expense_by_category) {
        if (entries.empty()) continue;
        double sum = 0;
        for (const db::Row& entry : entries) sum += entry.real(QStringLiteral("amount"));
        t.figure_row(dnssn6::expense_category_label(key).value_or(QStringLiteral("Chi phí")), money(sum));
    }
    t.figure_row(QStringLiteral("Thu nhập tính thuế"), money(report.taxable_income));
    t.figure_row(QStringLiteral("Thuế suất TNDN áp dụng"), rate(report.cit_rate));
    t.figure_row(QStringLiteral("Tổng số thuế TNDN phải nộp trong kỳ"), money(report.cit_in_period), BookTable::bold);
    t.figure_row(QStringLiteral("Số thuế TNDN đã nộp trong kỳ"), money(report.paid_in_period));
    t.figure_row(QStringLiteral("Số thuế TNDN còn phải nộp cuối kỳ"), money(report.closing_payable), BookTable::bold);
    print_page(QStringLiteral("Mẫu số S2b-DNSN"), QStringLiteral("SỔ CHI TIẾT DOANH THU, CHI PHÍ"),
               QStringLiteral("Năm: ") + QString::number(report.year), t, false,
               QStringLiteral("so_S2b_DNSN_%1.pdf").arg(report.year));
}

}  // namespace ui
