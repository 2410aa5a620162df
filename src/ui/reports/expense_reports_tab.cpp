/*
 * Shows the expense and off-balance-sheet tables for a date range. The constructors pass their
 * columns through dated() and on to build(); load() then copies the period and the picked value,
 * where there is a picker, and returns a query that writes rows by column number and gives back
 * the text for under the table. The query works on the connection it is handed, not on the
 * report's own, and captures no widget. The two reports with an account picker override
 * export_spec(), since their titles and file names depend on the account.
 */
#include "ui/reports/expense_reports_tab.h"

#include "core/numtext.h"
#include "core/simple_dictionaries.h"
#include "ledger/general_ledger_extras.h"
#include "reports/general_expense_reports.h"

#include <QComboBox>

namespace ui {
namespace {

namespace ger = general_expense_reports;

// Builds the Setup that the reports here start from. The Excel name is derived from the PDF name,
// so a caller gives only one. A report whose query has no text to show passes Label::none; the
// others keep the summary label.
ReportFrame::Setup dated(std::vector<ReportColumn> columns, const QString& title, const QString& pdf_name,
                         ReportFrame::Label label = ReportFrame::Label::summary) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    setup.label = label;
    setup.exports = ReportExport{title, QString(), pdf_name, xlsx_name_for(pdf_name), QString()};
    return setup;
}

QString total_text(double total) { return QStringLiteral("Tổng cộng: ") + numtext::money(total); }

}  // namespace

ExpenseSummaryReport::ExpenseSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({text_column(QStringLiteral("Số hiệu TK")), text_column(QStringLiteral("Tên tài khoản")),
                 amount_column(QStringLiteral("Dư đầu kỳ")), text_column(QStringLiteral("PS Nợ / PS Có")),
                 amount_column(QStringLiteral("Dư cuối kỳ"))},
                QStringLiteral("BẢNG TỔNG HỢP CHI PHÍ QUẢN LÝ - BÁN HÀNG - CHUNG"),
                QStringLiteral("bang_tong_hop_cp_qly_bh_chung.pdf"), Label::none));
}

// The cell numbers follow the column order given in the constructor; nothing checks that the two
// agree, so they have to be changed together. The same holds for the other reports here.
std::optional<ReportQuery> ExpenseSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        for (const ger::ExpenseRow& e : ger::expense_summary(conn, f, t)) {
            rows.text(0, e.code).text(1, e.name).number(2, e.opening);
            // Both movements share one text cell: debits of 500 and credits of 200 read "Nợ 500 /
            // Có 200", each in the format of numtext::money. The column is therefore a text
            // column, not an amount column.
            rows.text(3, QStringLiteral("Nợ ") + numtext::money(e.debit_ps) + QStringLiteral(" / Có ") +
                             numtext::money(e.credit_ps));
            rows.number(4, e.closing).add();
        }
        // Nothing goes under this table; the constructor asked for Label::none.
        return QString();
    };
}

CostItemListReport::CostItemListReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                 text_column(QStringLiteral("Khoản mục")), text_column(QStringLiteral("TK Nợ")),
                 text_column(QStringLiteral("TK Có")), amount_column(QStringLiteral("Số tiền")),
                 text_column(QStringLiteral("Ghi chú"))},
                QStringLiteral("BẢNG KÊ CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("bang_ke_cp_theo_khoan_muc.pdf")));
}

std::optional<ReportQuery> CostItemListReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        // Summed in the loop that writes the rows, so the text gives the total of exactly the
        // lines shown. A range without lines gives 0.
        double total = 0;
        for (const ger::ExpenseLine& l : ger::cost_item_listing(conn, f, t)) {
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.cost_item).text(3, l.debit_account);
            rows.text(4, l.credit_account).number(5, l.amount).text(6, l.note).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

CostItemDetailReport::CostItemDetailReport(db::Connection& conn) : ReportFrame(conn) {
    cost_item_combo = new QComboBox;
    // The name serves as both the text and the data of an item, and the query later selects by
    // that name, not by an id. The list is read once, here; a cost item added afterwards is not in
    // the combo of a report already built.
    for (const db::Row& row : simple_dictionaries::list_entries(conn, QStringLiteral("cost_items")))
        cost_item_combo->addItem(row.text(QStringLiteral("name")), row.text(QStringLiteral("name")));
    Setup setup =
        dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
               text_column(QStringLiteral("Diễn giải")), text_column(QStringLiteral("TK Nợ")),
               text_column(QStringLiteral("TK Có")), amount_column(QStringLiteral("Số tiền"))},
              QStringLiteral("CHI TIẾT CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("chi_tiet_cp_theo_khoan_muc.pdf"));
    // The combo has to exist and be handed over in the Setup before build(), which takes the Setup
    // away by move.
    setup.pickers_before = {{QStringLiteral("Khoản mục:"), cost_item_combo}};
    build(std::move(setup));
}

std::optional<ReportQuery> CostItemDetailReport::load() {
    // Qt selects the first item as soon as one is added, so the index is negative when there are
    // no cost items to choose from. No query is returned then, rather than one for an empty name.
    if (cost_item_combo->currentIndex() < 0) return std::nullopt;
    // Copied out now, so that the query keeps the item chosen at this moment even if the combo
    // changes before it runs.
    const QString cost_item = cost_item_combo->currentData().toString();
    const auto [f, t] = period();
    return [cost_item, f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::ExpenseLine& l : ger::cost_item_detail(conn, cost_item, f, t)) {
            // The same line type as in the listing of all cost items, but column 2 holds the
            // description: the cost item would be the same on each row.
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.description).text(3, l.debit_account);
            rows.text(4, l.credit_account).number(5, l.amount).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

CostItemSummaryReport::CostItemSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({text_column(QStringLiteral("Khoản mục")), text_column(QStringLiteral("Số lượt phát sinh")),
                 amount_column(QStringLiteral("Tổng số tiền"))},
                QStringLiteral("TỔNG HỢP CHI PHÍ THEO KHOẢN MỤC"), QStringLiteral("tong_hop_cp_theo_khoan_muc.pdf")));
}

std::optional<ReportQuery> CostItemSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::CostItemTotal& c : ger::cost_item_summary(conn, f, t)) {
            // The count goes in as text because its column is a text column. Only the amounts are
            // added up; the counts get no total.
            rows.text(0, c.cost_item).text(1, QString::number(c.entry_count)).number(2, c.amount).add();
            total += c.amount;
        }
        return total_text(total);
    };
}

ExpenseAllocationByDeptReport::ExpenseAllocationByDeptReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                 text_column(QStringLiteral("Bộ phận")), text_column(QStringLiteral("TK Nợ")),
                 text_column(QStringLiteral("TK Có")), text_column(QStringLiteral("Khoản mục")),
                 amount_column(QStringLiteral("Số tiền"))},
                QStringLiteral("BẢNG PHÂN BỔ CHI PHÍ BẰNG TIỀN (THEO BỘ PHẬN)"),
                QStringLiteral("bang_phan_bo_cp_bang_tien.pdf")));
}

std::optional<ReportQuery> ExpenseAllocationByDeptReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ger::ExpenseLine& l : ger::expense_allocation_by_department(conn, f, t)) {
            // The cost item takes column 5 here, which moves the amount to column 6; in the two
            // listings above the amount is in column 5.
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.department).text(3, l.debit_account);
            rows.text(4, l.credit_account).text(5, l.cost_item).number(6, l.amount).add();
            total += l.amount;
        }
        return total_text(total);
    };
}

// ---------------------------------------------------------------- off-balance-sheet accounts

namespace gle = general_ledger_extras;

// The table holds UTF-8 bytes, so code and name are converted one by one. load() and export_spec()
// read the item data and not the visible text, so the wording can change without touching them.
// The combo is returned without a parent, and each report makes its own.
QComboBox* make_off_balance_combo() {
    auto* combo = new QComboBox;
    for (const auto& [code, name] : gle::OFF_BALANCE_ACCOUNTS)
        combo->addItem(QString::fromUtf8(code) + QStringLiteral(" - ") + QString::fromUtf8(name),
                       QString::fromUtf8(code));
    return combo;
}

OffBalanceDetailReport::OffBalanceDetailReport(db::Connection& conn) : ReportFrame(conn) {
    account_combo = make_off_balance_combo();
    // No fixed title or file name is set here: both contain the account code and come from
    // export_spec().
    Setup setup = dated({date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
                         text_column(QStringLiteral("Diễn giải")), amount_column(QStringLiteral("Nợ")),
                         amount_column(QStringLiteral("Có"))},
                        QString(), QString());
    setup.pickers_before = {{QStringLiteral("Tài khoản:"), account_combo}};
    build(std::move(setup));
}

// Reads the combo at the time of the call and puts the code into the title and both file names:
// 002 gives so_ct_ngoai_bang_002.pdf and so_ct_ngoai_bang_002.xlsx. Both names are spelled out
// here, so a new stem has to be entered twice.
ReportExport OffBalanceDetailReport::export_spec() const {
    const QString code = account_combo->currentData().toString();
    return ReportExport{QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN NGOÀI BẢNG ") + code, QString(),
                        QStringLiteral("so_ct_ngoai_bang_%1.pdf").arg(code),
                        QStringLiteral("so_ct_ngoai_bang_%1.xlsx").arg(code), QString()};
}

std::optional<ReportQuery> OffBalanceDetailReport::load() {
    const QString code = account_combo->currentData().toString();
    const auto [f, t] = period();
    return [code, f, t](db::Connection& conn, ReportRows& rows) {
        // The closing below adds the range's entries to this balance, so it is right only as long
        // as the balance leaves out the entries that off_balance_detail() returns for the same
        // start date.
        const double opening = gle::off_balance_balance(conn, code, f);
        rows.text(2, QStringLiteral("Số dư đầu kỳ"));
        // The sign picks the side: 150 goes under "Nợ", while -150 goes under "Có" as 150. A zero
        // balance shows under "Nợ".
        if (opening >= 0)
            rows.number(3, opening);
        else
            rows.number(4, 0.0 - opening);
        rows.add();
        // Start at zero, without the opening row, so that the two sums are the movements of the
        // range alone.
        double debit = 0, credit = 0;
        for (const gle::OffBalanceDetailRow& e : gle::off_balance_detail(conn, code, f, t)) {
            rows.text(0, e.entry_date).text(1, e.voucher_no.value_or(QString()));
            rows.text(2, e.description.value_or(QString()));
            // Any direction other than "debit" is taken as a credit. An entry fills just one of
            // the two amount cells, and the other stays blank.
            if (e.direction == QLatin1String("debit")) {
                rows.number(3, e.amount);
                debit += e.amount;
            } else {
                rows.number(4, e.amount);
                credit += e.amount;
            }
            rows.add();
        }
        // An opening of 100 with debits of 50 and credits of 30 closes at 100 + 50 - 30 = 120. The
        // opening keeps its sign here, unlike in the table row, where the side shows it.
        return QStringLiteral("Dư đầu kỳ: %1    Phát sinh Nợ: %2    Phát sinh Có: %3    Dư cuối kỳ: %4")
            .arg(numtext::money(opening), numtext::money(debit), numtext::money(credit),
                 numtext::money(opening + debit - credit));
    };
}

OffBalanceSummaryReport::OffBalanceSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated({text_column(QStringLiteral("Số hiệu TK")), text_column(QStringLiteral("Tên tài khoản")),
                 amount_column(QStringLiteral("Tồn đầu")), text_column(QStringLiteral("Nhập / Xuất")),
                 amount_column(QStringLiteral("Tồn cuối"))},
                QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN NGOÀI BẢNG"), QStringLiteral("tong_hop_nxt_ngoai_bang.pdf"),
                Label::none));
}

std::optional<ReportQuery> OffBalanceSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        for (const gle::OffBalanceSummaryRow& a : gle::off_balance_summary(conn, f, t)) {
            rows.text(0, a.code).text(1, a.name).number(2, a.opening);
            // Increases and decreases share one text cell, as in the expense summary, so this
            // table has no separate amount columns for them.
            rows.text(3, QStringLiteral("Nhập ") + numtext::money(a.nhap) + QStringLiteral(" / Xuất ") +
                             numtext::money(a.xuat));
            rows.number(4, a.closing).add();
        }
        return QString();
    };
}

OffBalanceMonthlyReport::OffBalanceMonthlyReport(db::Connection& conn) : ReportFrame(conn) {
    account_combo = make_off_balance_combo();
    Setup setup = dated({text_column(QStringLiteral("Tháng")), amount_column(QStringLiteral("Nhập (Nợ)")),
                         amount_column(QStringLiteral("Xuất (Có)")), amount_column(QStringLiteral("Tồn cuối tháng"))},
                        QString(), QString());
    // Same picker as in the detail book, but a separate combo: a choice made in one report does
    // not change the other.
    setup.pickers_before = {{QStringLiteral("Tài khoản:"), account_combo}};
    build(std::move(setup));
}

// Follows the detail book's pattern with its own title and stem, so exports of the two reports for
// one account do not take the same file name.
ReportExport OffBalanceMonthlyReport::export_spec() const {
    const QString code = account_combo->currentData().toString();
    return ReportExport{QStringLiteral("TỔNG HỢP N-X-T NGOÀI BẢNG THEO THÁNG - TK ") + code, QString(),
                        QStringLiteral("tong_hop_nxt_ngoai_bang_thang_%1.pdf").arg(code),
                        QStringLiteral("tong_hop_nxt_ngoai_bang_thang_%1.xlsx").arg(code), QString()};
}

std::optional<ReportQuery> OffBalanceMonthlyReport::load() {
    const QString code = account_combo->currentData().toString();
    const auto [f, t] = period();
    return [code, f, t](db::Connection& conn, ReportRows& rows) {
        // One call gives the opening and the months together. The opening is not a table row; it
        // appears only in the text under the table, which is returned even if there are no months.
        const auto [opening, months] = gle::off_balance_monthly(conn, code, f, t);
        for (const gle::OffBalanceMonthRow& m : months)
            rows.text(0, m.month).number(1, m.nhap).number(2, m.xuat).number(3, m.closing).add();
        return QStringLiteral("Tồn đầu kỳ: ") + numtext::money(opening);
    };
}

}  // namespace ui
