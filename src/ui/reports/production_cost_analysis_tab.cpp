/*
 * Fills the production cost pages: the cost balance, the three unit-cost analyses, the cost
 * elements and the profit per product. Each constructor passes its columns, title and PDF name
 * through production_setup to build(). Each load() copies the two ends of the period into a query,
 * which takes its figures from production_reports and adds a row for each record by column index,
 * so those indexes must follow the constructor's column order. The query ends by returning a line
 * with a count of its records or a sum of money.
 */
#include "ui/reports/production_cost_analysis_tab.h"

#include "core/numtext.h"
#include "reports/production_reports.h"
#include "ui/reports/production_reports_tab.h"

namespace ui {
namespace {

namespace pr = production_reports;

// Both helpers take a UTF-8 prefix that brings its own colon and trailing space. A count is
// written as plain digits, while a sum goes through numtext::money.
QString count_line(const char* prefix, qint64 count) { return QString::fromUtf8(prefix) + QString::number(count); }
QString money_line(const char* prefix, double total) { return QString::fromUtf8(prefix) + numtext::money(total); }

// "code - name" of an order's product.
QString product_text(const QString& code, const QString& name) { return code + QStringLiteral(" - ") + name; }

}  // namespace

// ---------------------------------------------------------------- cost balance

CostBalanceReport::CostBalanceReport(db::Connection& conn) : ReportFrame(conn) {
    // Eight columns, filled by load() as indexes 0 to 7. Inserting one in the middle shifts the
    // indexes of those after it.
    build(production_setup(
        {text_column(QStringLiteral("Lệnh SX")), text_column(QStringLiteral("Mã SP")),
         text_column(QStringLiteral("Tên SP")), amount_column(QStringLiteral("Dư đầu (154)")),
         amount_column(QStringLiteral("CP phát sinh")), amount_column(QStringLiteral("NVL trả lại")),
         amount_column(QStringLiteral("Giá trị TP nhập kho")), amount_column(QStringLiteral("Dư cuối (154)"))},
        QStringLiteral("BẢNG CÂN ĐỐI GIÁ THÀNH SẢN PHẨM"), QStringLiteral("bang_can_doi_gia_thanh_sp.pdf")));
}

std::optional<ReportQuery> CostBalanceReport::load() {
    // The period is read here, before the query exists, and captured by value, so the query does
    // not depend on the page's pickers when it runs.
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // Kept in a named vector because its size is needed again for the closing line. The
        // closing balance is taken from the record like the other amounts; it is not worked out
        // from the columns beside it.
        const std::vector<pr::CostBalance> orders = pr::cost_balance_by_order(conn, from, to);
        for (const pr::CostBalance& o : orders)
            rows.text(0, o.order_no)
                .text(1, o.product_code)
                .text(2, o.product_name)
                .number(3, o.opening)
                .number(4, o.issued)
                .number(5, o.returned)
                .number(6, o.finished)
                .number(7, o.closing)
                .add();
        // The count is the number of rows just added, so an empty period gives 0. The cast turns
        // the unsigned size into the signed type that count_line takes.
        return count_line("Số lệnh sản xuất có phát sinh: ", static_cast<qint64>(orders.size()));
    };
}

// ---------------------------------------------------------------- unit-cost analyses
//
// Forms I and II show the order's whole collected cost, so their cost
// column says so; form III shows the net material alone.

CostAnalysisByOrderReport::CostAnalysisByOrderReport(db::Connection& conn) : ReportFrame(conn) {
    // The total cost, the quantity received and the unit cost stand side by side, so a reader can
    // check the last against the first two.
    build(production_setup(
        {text_column(QStringLiteral("Lệnh SX")), text_column(QStringLiteral("Mã SP")),
         text_column(QStringLiteral("Tên SP")), amount_column(QStringLiteral("Tổng chi phí")),
         quantity_column(QStringLiteral("SL nhập kho")), amount_column(QStringLiteral("Giá thành đơn vị"))},
        QStringLiteral("PHÂN TÍCH GIÁ THÀNH (MẪU I) - THEO LỆNH SẢN XUẤT"),
        QStringLiteral("phan_tich_gia_thanh_mau1.pdf")));
}

std::optional<ReportQuery> CostAnalysisByOrderReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // The unit cost arrives ready in the record. No division is done in this page, so what an
        // order with no quantity received shows is decided by cost_analysis_by_order.
        const std::vector<pr::OrderCostAnalysis> orders = pr::cost_analysis_by_order(conn, from, to);
        for (const pr::OrderCostAnalysis& o : orders)
            rows.text(0, o.order_no)
                .text(1, o.product_code)
                .text(2, o.product_name)
                .number(3, o.cost)
                .number(4, o.quantity)
                .number(5, o.unit_cost)
                .add();
        return count_line("Số lệnh sản xuất: ", static_cast<qint64>(orders.size()));
    };
}

CostAnalysisByProductReport::CostAnalysisByProductReport(db::Connection& conn) : ReportFrame(conn) {
    // Column 2 is a text column because it holds the number of orders, a count and not an amount.
    build(production_setup(
        {text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
         text_column(QStringLiteral("Số lệnh SX")), amount_column(QStringLiteral("Tổng chi phí")),
         quantity_column(QStringLiteral("SL nhập kho")), amount_column(QStringLiteral("Giá thành đơn vị BQ"))},
        QStringLiteral("PHÂN TÍCH GIÁ THÀNH (MẪU II) - THEO SẢN PHẨM"),
        QStringLiteral("phan_tich_gia_thanh_mau2.pdf")));
}

std::optional<ReportQuery> CostAnalysisByProductReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // One record per row, each with the number of orders behind it. The average unit cost is
        // shown as the query gives it; averaging the order page's unit costs by hand would ignore
        // the different quantities. For example, 10 pieces at 100 and 30 at 200 average 175, not
        // 150.
        const std::vector<pr::ProductCostAnalysis> products = pr::cost_analysis_by_product(conn, from, to);
        for (const pr::ProductCostAnalysis& p : products)
            rows.text(0, p.product_code)
                .text(1, p.product_name)
                .text(2, QString::number(p.order_count))
                .number(3, p.cost)
                .number(4, p.quantity)
                .number(5, p.unit_cost)
                .add();
        return count_line("Số sản phẩm: ", static_cast<qint64>(products.size()));
    };
}

CostAnalysisByMonthReport::CostAnalysisByMonthReport(db::Connection& conn) : ReportFrame(conn) {
    // The cost heading here names material alone, unlike the "Tổng chi phí" of the other two
    // forms, so the amounts of this page are not to be compared directly with theirs.
    build(production_setup(
        {text_column(QStringLiteral("Tháng")), amount_column(QStringLiteral("Chi phí NVL")),
         quantity_column(QStringLiteral("SL nhập kho")), amount_column(QStringLiteral("Giá thành đơn vị BQ"))},
        QStringLiteral("PHÂN TÍCH GIÁ THÀNH (MẪU III) - THEO THÁNG"), QStringLiteral("phan_tich_gia_thanh_mau3.pdf")));
}

std::optional<ReportQuery> CostAnalysisByMonthReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // The closing line counts the months returned, which need not be the number of months in
        // the period.
        const std::vector<pr::MonthCostAnalysis> months = pr::cost_analysis_by_month(conn, from, to);
        for (const pr::MonthCostAnalysis& m : months)
            rows.text(0, m.month).number(1, m.cost).number(2, m.quantity).number(3, m.unit_cost).add();
        return count_line("Số tháng có phát sinh: ", static_cast<qint64>(months.size()));
    };
}

// ---------------------------------------------------------------- cost elements

ElementAllocationReport::ElementAllocationReport(db::Connection& conn, const QString& element, const QString& title,
                                                 const QString& default_name)
    : ReportFrame(conn), element(element) {
    // The title and file name come from the caller, so one class can serve a page for each cost
    // element; the columns are the same for them all.
    build(production_setup({date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
                            text_column(QStringLiteral("Lệnh SX")), text_column(QStringLiteral("Sản phẩm")),
                            text_column(QStringLiteral("Diễn giải")), amount_column(QStringLiteral("Số tiền"))},
                           title, default_name));
}

std::optional<ReportQuery> ElementAllocationReport::load() {
    const auto [from, to] = period();
    // The element is copied into the query under its own name. Using the member directly would
    // mean capturing this, and the query would then depend on the page still being there.
    return [from, to, element = element](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        // The element chosen at construction narrows the entries, so the total below covers that
        // element alone.
        for (const pr::ElementEntry& e : pr::order_cost_entries_by_element(conn, from, to, element)) {
            rows.text(0, e.entry_date)
                .text(1, e.voucher_no)
                .text(2, e.order_no)
                .text(3, product_text(e.product_code, e.product_name))
                .text(4, e.description)
                .number(5, e.amount)
                .add();
            total += e.amount;
        }
        return money_line("Tổng cộng: ", total);
    };
}

CostDetailByElementReport::CostDetailByElementReport(db::Connection& conn) : ReportFrame(conn) {
    // Unlike the page for a single element, this one lists the entries of different elements
    // together, so it has a column for the element and one for the opposite account.
    build(production_setup({date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
                            text_column(QStringLiteral("Yếu tố")), text_column(QStringLiteral("Lệnh SX")),
                            text_column(QStringLiteral("Sản phẩm")), text_column(QStringLiteral("TK đối ứng")),
                            amount_column(QStringLiteral("Số tiền"))},
                           QStringLiteral("CHI TIẾT PHÁT SINH YẾU TỐ CHI PHÍ THEO TÀI KHOẢN"),
                           QStringLiteral("chi_tiet_yeu_to_cp_theo_tk.pdf")));
}

std::optional<ReportQuery> CostDetailByElementReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const pr::ElementCostLine& l : pr::cost_detail_by_element_account(conn, from, to)) {
            // The record's element goes through element_label to get the text shown in column 2.
            // The order's product is joined into one cell as "code - name".
            rows.text(0, l.voucher_date)
                .text(1, l.voucher_no)
                .text(2, pr::element_label(l.element))
                .text(3, l.order_no)
                .text(4, product_text(l.product_code, l.product_name))
                .text(5, l.credit_account)
                .number(6, l.amount)
                .add();
            total += l.amount;
        }
        return money_line("Tổng chi phí: ", total);
    };
}

CostByElementReport::CostByElementReport(db::Connection& conn) : ReportFrame(conn) {
    // The share is a text column, since its cells carry a percent sign.
    build(production_setup({text_column(QStringLiteral("Yếu tố chi phí")), amount_column(QStringLiteral("Số tiền")),
                            text_column(QStringLiteral("Tỷ trọng"))},
                           QStringLiteral("TỔNG HỢP PHÁT SINH CHI PHÍ THEO YẾU TỐ"),
                           QStringLiteral("tong_hop_cp_theo_yeu_to.pdf")));
}

std::optional<ReportQuery> CostByElementReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // Kept in a vector because it is gone through twice: the first pass finds the total, and
        // the second needs that total for each row's share.
        const std::vector<pr::ElementAmount> elements = pr::cost_by_element(conn, from, to);
        double total = 0;
        for (const pr::ElementAmount& e : elements) total += e.amount;
        for (const pr::ElementAmount& e : elements) {
            // With amounts of 30 and 90 the total is 120 and the shares are 25 and 75. A total of
            // zero, as when the amounts are all zero or cancel out, gives a share of 0 instead of
            // a division by zero.
            const double share = total != 0 ? e.amount / total * 100 : 0.0;
            rows.text(0, e.label).number(1, e.amount).text(2, numtext::money(share, 1) + QStringLiteral("%")).add();
        }
        return money_line("Tổng cộng: ", total);
    };
}

// ---------------------------------------------------------------- profitability

ProfitabilityByProductReport::ProfitabilityByProductReport(db::Connection& conn) : ReportFrame(conn) {
    // The last column, gross profit, has no field of its own in the record; load() works it out.
    build(
        production_setup({text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
                          quantity_column(QStringLiteral("SL bán")), amount_column(QStringLiteral("Doanh thu")),
                          amount_column(QStringLiteral("Giá vốn sản xuất")), amount_column(QStringLiteral("Lãi gộp"))},
                         QStringLiteral("PHÂN TÍCH HIỆU QUẢ KINH DOANH CHO TỪNG SẢN PHẨM"),
                         QStringLiteral("phan_tich_hqkd_tung_sp.pdf")));
}

std::optional<ReportQuery> ProfitabilityByProductReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const pr::ProductProfit& p : pr::profitability_by_product(conn, from, to)) {
            // Revenue less cost, negative for a product sold at a loss: 80 of revenue against a
            // cost of 100 gives -20.
            const double profit = p.revenue - p.cost;
            rows.text(0, p.code)
                .text(1, p.name)
                .number(2, p.qty_sold)
                .number(3, p.revenue)
                .number(4, p.cost)
                .number(5, profit)
                .add();
            // Losses are added with their sign and lower the total: profits of 50 and -20 give 30,
            // the same as total revenue less total cost.
            total += profit;
        }
        return money_line("Tổng lãi gộp: ", total);
    };
}

}  // namespace ui
