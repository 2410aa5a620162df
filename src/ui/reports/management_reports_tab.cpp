/*
 * Shows the management reports: cash flows, voucher listings, sales profit, production cost and
 * monthly results. The constructors pass their columns through setup_of() to build(), and load()
 * fixes the period and returns a query that writes the rows and gives back the text for under the
 * table. The figures come from financial_reports; what is worked out here is mostly differences
 * and totals. Reports of the same shape share a pair of helpers, one for the columns and one for
 * the rows, and the two of a pair must agree on the column numbers.
 */
#include "ui/reports/management_reports_tab.h"

#include "core/numtext.h"
#include "reports/financial_reports.h"

namespace ui {

namespace fr = financial_reports;

namespace {

const QString TOTAL = QStringLiteral("Tổng cộng: ");

// The sales groups of the invoices, each with its gross profit; returns the
// totals of revenue and cost.
std::pair<double, double> add_sales_groups(ReportRows& rows, const std::vector<fr::SalesGroup>& groups) {
    // The gross profit is worked out per row: revenue 900 and cost 600 give 300, and a cost above
    // the revenue gives a negative figure. It is not returned, as the caller can take it from the
    // two totals.
    double revenue = 0, cost = 0;
    for (const fr::SalesGroup& g : groups) {
        rows.text(0, g.key).number(1, g.revenue).number(2, g.cost).number(3, g.revenue - g.cost).add();
        revenue += g.revenue;
        cost += g.cost;
    }
    return {revenue, cost};
}

// Only the first header differs between the sales reports. The other three must stay in the order
// in which add_sales_groups() fills columns 1 to 3.
std::vector<ReportColumn> sales_columns(const QString& key_header) {
    return {text_column(key_header), amount_column(QStringLiteral("Doanh thu")),
            amount_column(QStringLiteral("Giá vốn")), amount_column(QStringLiteral("Lãi gộp"))};
}

// The columns of a listing of voucher lines: the date, number and
// description of the voucher, then `middle`, then the amount.
std::vector<ReportColumn> listing_columns(std::vector<ReportColumn> middle) {
    // Three columns come before `middle`, so the amount ends up at position 3 + middle.size(): 5
    // with two account columns, 4 with one partner column. listing_query() relies on these
    // numbers.
    std::vector<ReportColumn> columns{date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                                      text_column(QStringLiteral("Diễn giải"))};
    columns.insert(columns.end(), middle.begin(), middle.end());
    columns.push_back(amount_column(QStringLiteral("Số tiền")));
    return columns;
}

// The query of a listing of voucher lines: the date, number and description
// of the voucher, the two accounts of the line (`accounts`) or else the
// voucher's partner, the amount; the total under the table.
using Listing = void (*)(db::Connection&, const QString&, const QString&, const fr::VoucherLineVisitor&);
// `accounts` must fit the columns the report was built with: true needs two middle columns, false
// needs one. The returned query copies its arguments, so it does not depend on the report or on
// this call's locals.
ReportQuery listing_query(const QString& from, const QString& to, Listing listing, bool accounts) {
    return [from, to, listing, accounts](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        // The lines arrive one by one through this visitor and are written straight away, with no
        // list in between. It refers to rows and total, which are locals of the query, so a
        // listing may call it only until it returns.
        listing(conn, from, to, [&](const fr::VoucherLine& l) {
            rows.text(0, l.voucher_date).text(1, l.voucher_no).text(2, l.description);
            if (accounts) {
                rows.text(3, l.debit_account).text(4, l.credit_account);
            } else {
                rows.text(3, l.partner_name);
            }
            // The amount follows the last middle column, so its position shifts with `accounts`.
            rows.number(accounts ? 5 : 4, l.amount).add();
            total += l.amount;
        });
        return TOTAL + numtext::money(total);
    };
}

}  // namespace

// ---------------------------------------------------------------- shared

ReportFrame::Setup ManagementReport::setup_of(std::vector<ReportColumn> columns, const QString& title,
                                              const QString& stem) {
    // One stem gives both file names, so the PDF and the Excel file of a report differ only in
    // their extension. The stem is passed without one.
    Setup setup;
    setup.columns = std::move(columns);
    setup.label = Label::summary;
    setup.exports.title = title;
    setup.exports.pdf_name = stem + QStringLiteral(".pdf");
    setup.exports.xlsx_name = stem + QStringLiteral(".xlsx");
    return setup;
}

// ---------------------------------------------------------------- cash flows

CashFlowDirectReport::CashFlowDirectReport(db::Connection& conn, QWidget* parent) : ManagementReport(conn, parent) {
    build(setup_of({text_column(QStringLiteral("Chỉ tiêu")), amount_column(QStringLiteral("Tiền vào")),
                    amount_column(QStringLiteral("Tiền ra")), amount_column(QStringLiteral("Thuần"))},
                   QStringLiteral("BÁO CÁO LƯU CHUYỂN TIỀN TỆ (PHƯƠNG PHÁP TRỰC TIẾP)"),
                   QStringLiteral("luu_chuyen_tien_te_truc_tiep")));
}

std::optional<ReportQuery> CashFlowDirectReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const fr::CashFlowDirect d = fr::cash_flow_direct(conn, from, to);
        // Indexed by the numeric value of the activity, so the order here has to match the enum.
        // Another activity in ACTIVITIES would also need a label, or the index would run past the
        // array.
        const QString labels[] = {QStringLiteral("I. Hoạt động kinh doanh"), QStringLiteral("II. Hoạt động đầu tư"),
                                  QStringLiteral("III. Hoạt động tài chính")};
        double net_total = 0;
        for (const fr::Activity activity : fr::ACTIVITIES) {
            const fr::CashFlow& flow = d.of(activity);
            // Outflows are held as positive amounts and subtracted here: 80 in and 30 out give a
            // net of 50.
            const double net = flow.in - flow.out;
            net_total += net;
            rows.text(0, labels[static_cast<int>(activity)])
                .number(1, flow.in)
                .number(2, flow.out)
                .number(3, net)
                .add();
        }
        // The last three rows are balances rather than flows. They fill only the net column and
        // are not added to net_total.
        rows.text(0, QStringLiteral("Tiền và tương đương tiền đầu kỳ")).number(3, d.opening).add();
        rows.text(0, QStringLiteral("Ảnh hưởng của thay đổi tỷ giá hối đoái quy đổi ngoại tệ"))
            .number(3, d.exchange_effect)
            .add();
        rows.text(0, QStringLiteral("Tiền và tương đương tiền cuối kỳ")).number(3, d.closing).add();
        // Two figures side by side that need not be equal, because the exchange effect is outside
        // net_total. Nets of 50, -20 and 10 give 40; with an opening of 100 and a closing of 145
        // the second figure is 45, and the gap of 5 would be the exchange effect.
        return QStringLiteral("Lưu chuyển tiền thuần trong kỳ: ") + numtext::money(net_total) +
               QStringLiteral("    Chênh lệch đầu-cuối: ") + numtext::money(d.closing - d.opening);
    };
}

CashFlowIndirectReport::CashFlowIndirectReport(db::Connection& conn, QWidget* parent) : ManagementReport(conn, parent) {
    build(setup_of({text_column(QStringLiteral("Chỉ tiêu")), amount_column(QStringLiteral("Số tiền"))},
                   QStringLiteral("BÁO CÁO LƯU CHUYỂN TIỀN TỆ (PHƯƠNG PHÁP GIÁN TIẾP)"),
                   QStringLiteral("luu_chuyen_tien_te_gian_tiep")));
}

std::optional<ReportQuery> CashFlowIndirectReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // Example: profit 100, depreciation 20, receivables up 30, stock up 10 and payables up 15
        // show as 100, 20, -30, -10 and 15, which makes 95. The last line is taken from the
        // query's result and not added up here. Subtracting from 0.0 turns an unchanged figure
        // into plain 0, where a minus sign in front would give a negative zero.
        const fr::CashFlowIndirect d = fr::cash_flow_indirect(conn, from, to);
        // An increase of receivables or stock holds cash back: it shows
        // negative; one of payables shows positive. The lines add up to the
        // last one.
        const std::pair<QString, double> lines[] = {
            {QStringLiteral("Lợi nhuận trước thuế"), d.loi_nhuan_truoc_thue},
            {QStringLiteral("Khấu hao TSCĐ"), d.khau_hao},
            {QStringLiteral("Tăng/giảm các khoản phải thu"), 0.0 - d.tang_phai_thu},
            {QStringLiteral("Tăng/giảm hàng tồn kho"), 0.0 - d.tang_hang_ton},
            {QStringLiteral("Tăng/giảm các khoản phải trả"), d.tang_phai_tra},
            {QStringLiteral("Lưu chuyển tiền thuần từ hoạt động kinh doanh"), d.luu_chuyen_hdkd},
        };
        for (const auto& [label, value] : lines) rows.text(0, label).number(1, value).add();
        return QStringLiteral("Lưu chuyển tiền thuần từ HĐKD: ") + numtext::money(d.luu_chuyen_hdkd);
    };
}

// ---------------------------------------------------------------- listings

ExpenseVoucherListingReport::ExpenseVoucherListingReport(db::Connection& conn, QWidget* parent)
    : ManagementReport(conn, parent) {
    build(setup_of(listing_columns({text_column(QStringLiteral("TK Nợ")), text_column(QStringLiteral("TK Có"))}),
                   QStringLiteral("BẢNG KÊ CHỨNG TỪ GHI NHẬN CHI PHÍ HỢP LÝ"),
                   QStringLiteral("bang_ke_chung_tu_chi_phi")));
}

std::optional<ReportQuery> ExpenseVoucherListingReport::load() {
    const auto [from, to] = period();
    // True goes with the two account columns set in the constructor.
    return listing_query(from, to, &fr::expense_voucher_listing, true);
}

UnpaidRevenueListingReport::UnpaidRevenueListingReport(db::Connection& conn, QWidget* parent)
    : ManagementReport(conn, parent) {
    build(setup_of(listing_columns({text_column(QStringLiteral("Khách hàng"))}),
                   QStringLiteral("BẢNG KÊ CHỨNG TỪ GHI NHẬN DOANH THU CHƯA THU TIỀN"),
                   QStringLiteral("bang_ke_doanh_thu_chua_thu")));
}

std::optional<ReportQuery> UnpaidRevenueListingReport::load() {
    const auto [from, to] = period();
    // False goes with the single customer column: column 3 gets the partner's name, and the
    // accounts of the line are not shown.
    return listing_query(from, to, &fr::unpaid_revenue_voucher_listing, false);
}

// ---------------------------------------------------------------- sales of the invoices

ProfitByDepartmentReport::ProfitByDepartmentReport(db::Connection& conn, QWidget* parent)
    : ManagementReport(conn, parent) {
    build(setup_of(sales_columns(QStringLiteral("Bộ phận")),
                   QStringLiteral("PHÂN TÍCH HIỆU QUẢ KINH DOANH THEO BỘ PHẬN"),
                   QStringLiteral("hieu_qua_kinh_doanh_theo_bo_phan")));
}

std::optional<ReportQuery> ProfitByDepartmentReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // Kept in a variable because the count is needed after the rows are written. The totals
        // that add_sales_groups() returns are not used: this report shows how many departments
        // there are, not their sum.
        const std::vector<fr::SalesGroup> groups = fr::profitability_by_department(conn, from, to);
        add_sales_groups(rows, groups);
        return QStringLiteral("Số bộ phận: ") + QString::number(groups.size());
    };
}

SalesByTimeReport::SalesByTimeReport(db::Connection& conn, QWidget* parent) : ManagementReport(conn, parent) {
    build(setup_of(sales_columns(QStringLiteral("Tháng")), QStringLiteral("BÁO CÁO BÁN HÀNG THEO THỜI GIAN"),
                   QStringLiteral("bao_cao_ban_hang_theo_thoi_gian")));
}

std::optional<ReportQuery> SalesByTimeReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // The pair comes back as revenue first, then cost; swapping the names would turn the sign
        // of the gross profit below. That total is the difference of the two sums, which equals
        // the sum of the rows' gross profits apart from rounding.
        const auto [revenue, cost] = add_sales_groups(rows, fr::sales_by_time(conn, from, to));
        return QStringLiteral("Tổng doanh thu: ") + numtext::money(revenue) + QStringLiteral("    Tổng giá vốn: ") +
               numtext::money(cost) + QStringLiteral("    Tổng lãi gộp: ") + numtext::money(revenue - cost);
    };
}

// ---------------------------------------------------------------- production cost by month

CostByTimeReport::CostByTimeReport(db::Connection& conn, QWidget* parent) : ManagementReport(conn, parent) {
    build(setup_of({text_column(QStringLiteral("Tháng")), quantity_column(QStringLiteral("Số lệnh hoàn thành"), 0),
                    amount_column(QStringLiteral("Tổng chi phí")), quantity_column(QStringLiteral("Tổng SL nhập kho")),
                    amount_column(QStringLiteral("Giá thành BQ"))},
                   QStringLiteral("PHÂN TÍCH GIÁ THÀNH THEO THỜI GIAN"), QStringLiteral("gia_thanh_theo_thoi_gian")));
}

std::optional<ReportQuery> CostByTimeReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const std::vector<fr::ProductionMonth> months = fr::cost_by_time(conn, from, to);
        // The cells follow the constructor's columns: month, orders, cost, quantity, average. The
        // average comes from ProductionMonth itself, so a change to how it is worked out belongs
        // there and not in this loop.
        for (const fr::ProductionMonth& m : months)
            rows.text(0, m.month)
                .number(1, m.orders)
                .number(2, m.cost)
                .number(3, m.quantity)
                .number(4, m.average())
                .add();
        // Counts the rows shown, one per month returned by the query, so an empty result gives 0.
        return QStringLiteral("Số tháng có lệnh hoàn thành: ") + QString::number(months.size());
    };
}

// ---------------------------------------------------------------- profit by month

IncomeStatementByTimeReport::IncomeStatementByTimeReport(db::Connection& conn, QWidget* parent)
    : ManagementReport(conn, parent) {
    build(setup_of({text_column(QStringLiteral("Tháng")), amount_column(QStringLiteral("Doanh thu")),
                    amount_column(QStringLiteral("Giá vốn")), amount_column(QStringLiteral("Lãi gộp")),
                    amount_column(QStringLiteral("CP QLKD")), amount_column(QStringLiteral("Lãi thuần"))},
                   QStringLiteral("BÁO CÁO KẾT QUẢ HOẠT ĐỘNG KINH DOANH THEO THỜI GIAN"),
                   QStringLiteral("kqkd_theo_thoi_gian")));
}

std::optional<ReportQuery> IncomeStatementByTimeReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const std::vector<fr::MonthlyProfit> months = fr::income_statement_by_time(conn, from, to);
        // The cost in column 4 is not read from the query but derived as the gap between the two
        // profits: a gross profit of 300 and a net profit of 120 give 180. The row therefore
        // agrees with itself, gross profit less this cost being the net profit, and whatever else
        // separates the two profits would land in this column as well.
        for (const fr::MonthlyProfit& m : months)
            rows.text(0, m.month)
                .number(1, m.revenue)
                .number(2, m.cost)
                .number(3, m.gross_profit)
                .number(4, m.gross_profit - m.net_profit)
                .number(5, m.net_profit)
                .add();
        // Only the number of months goes under the table; the amounts are not totalled.
        return QStringLiteral("Số tháng: ") + QString::number(months.size());
    };
}

}  // namespace ui
