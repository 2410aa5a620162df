/*
 * Defines sales, trade journal, gross profit, price change and stocktake reports, and fills the
 * materials and warehouse hosts with them and with stock reports declared elsewhere. A report's
 * constructor describes its columns and exports and passes them to build. Its load() reads the
 * chosen period and returns a query that holds copies of the values it needs, so the query does
 * not refer back to the widget. When run, the query sets cells by column number, closes a row with
 * add() and returns the summary text. Column numbers in load() must therefore follow the column
 * order in the constructor.
 */
#include "ui/reports/materials_reports_tab.h"

#include "core/numtext.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/stock/stock_card_report.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace ui {
namespace {

namespace ir = inventory_reports;
namespace mr = materials_reports;

// The six sales reports below end with this text, so their totals are worded alike. The journals
// and the gross profit reports build their own.
QString revenue_text(double total) { return QStringLiteral("Tổng doanh thu: ") + numtext::money(total); }

// The texts of a journal: its partner column, amount columns with the
// label's text before each total, title and file name.
struct JournalTexts {
    // Heads column 2, the one column of the four fixed ones whose heading depends on the journal.
    QString partner_heading;
    // The order matters: entry i heads column 4 + i and labels the total of r.amounts[i] in
    // TradeJournalReport::load(). Adding or moving an entry here requires the same change in the
    // amounts that each_journal_row delivers.
    std::vector<std::pair<QString, QString>> amounts;  // heading, label text
    // The title and the file name go together to named_exports; the name already carries its .pdf
    // ending.
    QString title, pdf_name;
};

// Called once by the constructor for the headings and again inside the query for the total labels,
// so both come from one table and cannot drift apart.
JournalTexts texts_of(mr::Journal journal) {
    // Only the purchase journal is tested for. Another value added to the enum would get the sales
    // texts until it has a branch of its own.
    if (journal == mr::Journal::purchase) {
        // Two amounts, which gives a purchase journal six columns. The second label starts with
        // four spaces because the labels are joined without a separator; the spaces keep the two
        // totals apart on the line.
        return {QStringLiteral("Nhà cung cấp"),
                {{QStringLiteral("Giá trị hàng"), QStringLiteral("Tổng giá trị hàng: ")},
                 {QStringLiteral("Thuế GTGT"), QStringLiteral("    Tổng thuế GTGT: ")}},
                QStringLiteral("NHẬT KÝ MUA HÀNG"),
                QStringLiteral("nhat_ky_mua_hang.pdf")};
    }
    // Three amounts, so seven columns: the cost of sales lands in column 6 and its total is the
    // last on the summary line.
    return {QStringLiteral("Khách hàng"),
            {{QStringLiteral("Doanh thu"), QStringLiteral("Tổng doanh thu: ")},
             {QStringLiteral("Thuế GTGT"), QStringLiteral("    Tổng thuế GTGT: ")},
             {QStringLiteral("Giá vốn"), QStringLiteral("    Tổng giá vốn: ")}},
            QStringLiteral("NHẬT KÝ BÁN HÀNG"),
            QStringLiteral("nhat_ky_ban_hang.pdf")};
}

}  // namespace

// ---------------------------------------------------------------- journals

TradeJournalReport::TradeJournalReport(db::Connection& conn, mr::Journal journal)
    : ReportFrame(conn), journal(journal) {
    // The journal kind is already stored when this body runs, since the initializer list sets it
    // before build is called.
    const JournalTexts texts = texts_of(journal);
    // Four fixed columns, 0 to 3. The query adds 4 to the amount index for this reason, so a
    // column inserted here shifts that offset too.
    std::vector<ReportColumn> columns{date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                                      text_column(texts.partner_heading), text_column(QStringLiteral("Diễn giải"))};
    for (const auto& amount : texts.amounts) columns.push_back(amount_column(amount.first));
    // The columns are moved into the setup, so the vector must not be used after this line.
    Setup setup = dated_setup(std::move(columns), named_exports(texts.title, texts.pdf_name));
    // The label kind has to be set before build takes the setup over. The other reports in these
    // sources pass the result of dated_setup straight on and keep its label kind.
    setup.label = Label::total;
    build(std::move(setup));
}

// Serves both journals. The period and the journal kind are read now and copied into the query, so
// a later change of the dates does not affect a query already made.
std::optional<ReportQuery> TradeJournalReport::load() {
    const auto [f, t] = period();
    return [f, t, journal = journal](db::Connection& conn, ReportRows& rows) {
        const JournalTexts texts = texts_of(journal);
        // One running total for each amount column, two for purchases and three for sales. The
        // size of this vector also bounds the loop over r.amounts, so a row must supply at least
        // that many amounts.
        std::vector<double> totals(texts.amounts.size(), 0.0);
        // The rows arrive through a callback instead of a returned list. It captures rows and
        // totals by reference, which holds because the totals are read only after each_journal_row
        // has returned.
        mr::each_journal_row(conn, journal, f, t, [&](const mr::JournalRow& r) {
            rows.text(0, r.voucher_date).text(1, r.voucher_no).text(2, r.partner_name).text(3, r.description);
            for (size_t i = 0; i < totals.size(); ++i) {
                // For a sales row i runs from 0 to 2 and fills columns 4, 5 and 6; for a purchase
                // row it stops at column 5.
                rows.number(4 + static_cast<int>(i), r.amounts[i]);
                totals[i] += r.amounts[i];
            }
            rows.add();
        });
        QString label;
        // Joins the labels and totals in column order. With no rows in the period the totals stay
        // 0.0 and the line is still written, with zero amounts.
        for (size_t i = 0; i < totals.size(); ++i) label += texts.amounts[i].second + numtext::money(totals[i]);
        return label;
    };
}

// Differs from the sales journal only by this argument; the layout, the query and the label come
// from the base class.
PurchaseJournalReport::PurchaseJournalReport(db::Connection& conn) : TradeJournalReport(conn, mr::Journal::purchase) {}

SalesJournalReport::SalesJournalReport(db::Connection& conn) : TradeJournalReport(conn, mr::Journal::sales) {}

// ---------------------------------------------------------------- sales

SalesDetailReport::SalesDetailReport(db::Connection& conn) : ReportFrame(conn) {
    // Eight columns, numbered 0 to 7 in load(). The customer has a column of its own here, while
    // the second form below turns it into group rows.
    build(
        dated_setup({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                     text_column(QStringLiteral("Khách hàng")), text_column(QStringLiteral("Mã hàng")),
                     text_column(QStringLiteral("Tên hàng")), quantity_column(QStringLiteral("SL")),
                     amount_column(QStringLiteral("Đơn giá")), amount_column(QStringLiteral("Thành tiền"))},
                    named_exports(QStringLiteral("SỔ CHI TIẾT BÁN HÀNG"), QStringLiteral("so_chi_tiet_ban_hang.pdf"))));
}

// Writes one row for each sales line in the order sales_detail returns them, with no grouping.
std::optional<ReportQuery> SalesDetailReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::SalesLine& s : ir::sales_detail(conn, f, t)) {
            rows.text(0, s.voucher_date).text(1, s.voucher_no).text(2, s.partner_name).text(3, s.item_code);
            // A line without a sale price shows 0 in the price column. The total is not touched by
            // this, because it adds the stored revenue and not quantity times price.
            rows.text(4, s.item_name).number(5, s.quantity).number(6, s.sale_price.value_or(0));
            rows.number(7, s.revenue).add();
            total += s.revenue;
        }
        return revenue_text(total);
    };
}

// Seven columns, one fewer than the first form: without the customer column, the item code moves
// to column 2, which also carries the texts of the group rows.
SalesDetailMode2Report::SalesDetailMode2Report(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                       text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       quantity_column(QStringLiteral("SL")), amount_column(QStringLiteral("Đơn giá")),
                       amount_column(QStringLiteral("Thành tiền"))},
                      named_exports(QStringLiteral("SỔ CHI TIẾT BÁN HÀNG (MẪU 2)"),
                                    QStringLiteral("so_chi_tiet_ban_hang_mau2.pdf"))));
}

// Works in two passes: first the sales lines are sorted into groups by customer label, then each
// group is written as a heading row, its lines and a subtotal row. Lines for A, B, A with revenues
// 100, 50 and 30 give A with 130, B with 50, and a total of 180. The table then holds seven rows:
// three lines and two extra rows for each customer.
std::optional<ReportQuery> SalesDetailMode2Report::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        // The customers in the order of their first line; customers of one
        // name are one group.
        std::vector<QString> order;
        // Iterating a QHash gives no dependable order, so the hash only finds a group by its label
        // and the separate vector decides the order of output.
        QHash<QString, std::vector<ir::SalesLine>> groups;
        // The reference is not const because the line is moved into its group at the end of the
        // loop body.
        for (ir::SalesLine& s : ir::sales_detail(conn, f, t)) {
            // Lines with no customer name are gathered under one shared label instead of forming a
            // group with a blank heading. The label is taken before the line is moved away, since
            // the name goes with it.
            const QString label = s.partner_name.isEmpty() ? QString::fromUtf8(ir::UNKNOWN_LABEL) : s.partner_name;
            auto found = groups.find(label);
            if (found == groups.end()) {
                order.push_back(label);
                // After the insertion the iterator refers to the new empty group, so the append
                // below works the same for a new and a known customer.
                found = groups.insert(label, {});
            }
            found->push_back(std::move(s));
        }
        double total = 0;
        for (const QString& label : order) {
            // The heading is an ordinary table row with just cell 2 set, so it relies on add()
            // having started a blank row after the one before.
            rows.text(2, QStringLiteral("--- Khách hàng: ") + label + QStringLiteral(" ---")).add();
            double subtotal = 0;
            // value() hands back a copy of the group, which lives until this loop ends; the hash
            // itself is not changed.
            for (const ir::SalesLine& s : groups.value(label)) {
                rows.text(0, s.voucher_date).text(1, s.voucher_no).text(2, s.item_code).text(3, s.item_name);
                rows.number(4, s.quantity).number(5, s.sale_price.value_or(0)).number(6, s.revenue).add();
                subtotal += s.revenue;
            }
            // The subtotal goes to column 6, under the revenues it sums.
            rows.text(2, QStringLiteral("Cộng ") + label + QStringLiteral(":")).number(6, subtotal).add();
            // The grand total is built from the subtotals, so the heading and subtotal rows are
            // not counted twice.
            total += subtotal;
        }
        return revenue_text(total);
    };
}

SalesByItemReport::SalesByItemReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       quantity_column(QStringLiteral("Số lượng bán")), amount_column(QStringLiteral("Doanh thu"))},
                      named_exports(QStringLiteral("BÁO CÁO BÁN HÀNG - THEO MẶT HÀNG"),
                                    QStringLiteral("bc_ban_hang_theo_mat_hang.pdf"))));
}

// The query returns sales already summed by item, so this only copies the rows. The quantities are
// shown but not totalled; the summary covers revenue alone.
std::optional<ReportQuery> SalesByItemReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::ItemSales& s : ir::sales_by_item(conn, f, t)) {
            rows.text(0, s.item_code).text(1, s.item_name).number(2, s.quantity).number(3, s.revenue).add();
            total += s.revenue;
        }
        return revenue_text(total);
    };
}

SalesByCustomerReport::SalesByCustomerReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({text_column(QStringLiteral("Mã KH")), text_column(QStringLiteral("Khách hàng")),
                       quantity_column(QStringLiteral("Số hoá đơn"), 0), amount_column(QStringLiteral("Doanh thu"))},
                      named_exports(QStringLiteral("BÁO CÁO BÁN HÀNG - THEO KHÁCH HÀNG"),
                                    QStringLiteral("bc_ban_hang_theo_khach_hang.pdf"))));
}

// Only revenue is totalled for the summary, and the invoice counts stay row by row.
std::optional<ReportQuery> SalesByCustomerReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::CustomerSales& s : ir::sales_by_customer(conn, f, t)) {
            rows.text(0, s.partner_code).text(1, s.partner_name).number(2, s.invoice_count).number(3, s.revenue);
            rows.add();
            total += s.revenue;
        }
        return revenue_text(total);
    };
}

SalesByDepartmentReport::SalesByDepartmentReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({text_column(QStringLiteral("Bộ phận")), quantity_column(QStringLiteral("Số hoá đơn"), 0),
                       amount_column(QStringLiteral("Doanh thu"))},
                      named_exports(QStringLiteral("BÁO CÁO BÁN HÀNG - THEO BỘ PHẬN"),
                                    QStringLiteral("bc_ban_hang_theo_bo_phan.pdf"))));
}

// The department is shown exactly as the query returns it, with no replacement text for an empty
// one.
std::optional<ReportQuery> SalesByDepartmentReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::DepartmentSales& s : ir::sales_by_department(conn, f, t)) {
            rows.text(0, s.department).number(1, s.invoice_count).number(2, s.revenue).add();
            total += s.revenue;
        }
        return revenue_text(total);
    };
}

// One class serves the combinations of two dimensions. dim1 and dim2 choose what the query groups
// by, and the two labels head columns 0 and 1, so labels and dimensions must be given in the same
// order. In the body the names dim1 and dim2 mean the parameters, already moved from; the values
// are in the members.
SalesComboReport::SalesComboReport(db::Connection& conn, QString dim1, QString dim2, const QString& dim1_label,
                                   const QString& dim2_label, const QString& title, const QString& default_name)
    : ReportFrame(conn), dim1(std::move(dim1)), dim2(std::move(dim2)) {
    build(dated_setup({text_column(dim1_label), text_column(dim2_label), amount_column(QStringLiteral("Doanh thu"))},
                      named_exports(title, default_name)));
}

std::optional<ReportQuery> SalesComboReport::load() {
    const auto [f, t] = period();
    // The init captures copy the two members into the query. Naming the members inside the body
    // without them would need a capture of this and tie the query to the widget.
    return [f, t, dim1 = dim1, dim2 = dim2](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::ComboSales& s : ir::sales_combo(conn, f, t, dim1, dim2)) {
            rows.text(0, s.dim1).text(1, s.dim2).number(2, s.revenue).add();
            total += s.revenue;
        }
        return revenue_text(total);
    };
}

// ---------------------------------------------------------------- gross profit and prices

ProfitByItemReport::ProfitByItemReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       amount_column(QStringLiteral("Doanh thu")), amount_column(QStringLiteral("Giá vốn")),
                       amount_column(QStringLiteral("Lãi gộp"))},
                      named_exports(QStringLiteral("PHÂN TÍCH HIỆU QUẢ KINH DOANH - THEO MẶT HÀNG"),
                                    QStringLiteral("phan_tich_hqkd_theo_mat_hang.pdf"))));
}

// The gross profit is taken from the query and not worked out here from revenue and cost. Losses
// reduce the total: rows of 300 and -50 give 250.
std::optional<ReportQuery> ProfitByItemReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::ItemProfit& p : ir::profitability_by_item(conn, f, t)) {
            rows.text(0, p.code).text(1, p.name).number(2, p.revenue).number(3, p.cost).number(4, p.profit).add();
            total += p.profit;
        }
        return QStringLiteral("Tổng lãi gộp: ") + numtext::money(total);
    };
}

ProfitByCustomerReport::ProfitByCustomerReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({text_column(QStringLiteral("Khách hàng")), amount_column(QStringLiteral("Doanh thu")),
                       amount_column(QStringLiteral("Giá vốn")), amount_column(QStringLiteral("Lãi gộp"))},
                      named_exports(QStringLiteral("PHÂN TÍCH HIỆU QUẢ KINH DOANH - THEO KHÁCH HÀNG"),
                                    QStringLiteral("phan_tich_hqkd_theo_khach_hang.pdf"))));
}

// The same scheme as by item, but a row carries only the customer's name, so the amounts start at
// column 1.
std::optional<ReportQuery> ProfitByCustomerReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::CustomerProfit& p : ir::profitability_by_customer(conn, f, t)) {
            rows.text(0, p.customer_name).number(1, p.revenue).number(2, p.cost).number(3, p.profit).add();
            total += p.profit;
        }
        return QStringLiteral("Tổng lãi gộp: ") + numtext::money(total);
    };
}

PriceChangeReport::PriceChangeReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
                       text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       amount_column(QStringLiteral("Giá cũ")), amount_column(QStringLiteral("Giá mới")),
                       amount_column(QStringLiteral("Chênh lệch"))},
                      named_exports(QStringLiteral("DANH SÁCH MẶT HÀNG CÓ THAY ĐỔI GIÁ"),
                                    QStringLiteral("danh_sach_thay_doi_gia.pdf"))));
}

// Shows each price change with its old and new price. The difference is new minus old: from 100 to
// 120 gives 20, and a price cut gives a negative number.
std::optional<ReportQuery> PriceChangeReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        // The list is kept in a variable because its size is needed after the loop.
        const auto changes = ir::price_changes(conn, f, t);
        for (const ir::PriceChange& c : changes) {
            rows.text(0, c.price_date).text(1, c.voucher_no).text(2, c.code).text(3, c.name);
            rows.number(4, c.old_price).number(5, c.new_price).number(6, c.new_price - c.old_price).add();
        }
        // Counts changes, not items: an item whose price changed three times in the period adds
        // three.
        return QStringLiteral("Số lượt thay đổi giá: ") + QString::number(changes.size());
    };
}

// ---------------------------------------------------------------- stocktakes

StocktakeComparisonReport::StocktakeComparisonReport(db::Connection& conn) : ReportFrame(conn) {
    build(dated_setup({date_column(QStringLiteral("Ngày kiểm kê")), text_column(QStringLiteral("Kho")),
                       text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       quantity_column(QStringLiteral("SL sổ sách")), quantity_column(QStringLiteral("SL thực tế")),
                       quantity_column(QStringLiteral("Chênh lệch"))},
                      named_exports(QStringLiteral("BẢNG SO SÁNH TỒN KHO SỔ SÁCH VÀ TỒN KHO THỰC TẾ"),
                                    QStringLiteral("bang_so_sanh_ton_kho.pdf"))));
}

// Compares the book quantity with the counted one, row by row, and sums up how many rows differ.
// Rows with variances 0, 0.5 and -2 are reported as three counts, two of them differing.
std::optional<ReportQuery> StocktakeComparisonReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        // A difference within a millionth of a unit is a match.
        constexpr double TOLERANCE = 1e-6;
        int counts = 0, differing = 0;
        // Rows are read here by column name, so the names below must match the columns that
        // stocktake_comparison selects. The variance is one of them and is not recomputed from the
        // two quantities.
        for (const db::Row& r : inventory::stocktake_comparison(conn, f, t)) {
            // An empty warehouse code is shown as a count over the whole stock instead of a blank
            // cell.
            const QString warehouse = r.text("warehouse_code");
            const double variance = r.real("variance");
            rows.text(0, r.text("count_date"))
                .text(1, warehouse.isEmpty() ? QStringLiteral("(Toàn bộ kho)") : warehouse)
                .text(2, r.text("code"))
                .text(3, r.text("name"));
            rows.number(4, r.real("book_qty")).number(5, r.real("actual_qty")).number(6, variance).add();
            ++counts;
            // The absolute value makes shortages and surpluses count alike. A variance of
            // 0.0000005, such as rounding in floating-point sums can leave, is not counted, though
            // the row is still listed.
            if (std::fabs(variance) > TOLERANCE) ++differing;
        }
        return QStringLiteral("Số lượt kiểm kê: %1    Số lượt có chênh lệch: %2").arg(counts).arg(differing);
    };
}

// ---------------------------------------------------------------- hosts

namespace {

// The voucher types of the lists.
const QStringList RECEIPT_TYPES{QStringLiteral("PNK"), QStringLiteral("PNM"), QStringLiteral("PNNB")};
// Kept apart from the receipt types so that a page can list either group or, by adding the two,
// both with the receipt types first.
const QStringList ISSUE_TYPES{QStringLiteral("PXK"), QStringLiteral("PXDC"), QStringLiteral("XTL")};

}  // namespace

// Hands one report after another to add_report, each with its page name and a factory that creates
// it. The three helpers below cover the families whose pages differ only in their arguments. The
// page name is separate from the title used for the exports, so changing one does not change the
// other.
MaterialsReportsTab::MaterialsReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    // The inner factory refers to the parameters of this call, including the type list, which may
    // be a temporary such as the sum of the two lists. It is therefore valid only until the helper
    // returns, and add_report has to run it before then. The same holds for the other two helpers.
    const auto voucher_list = [&](const char* page, const QStringList& types, const char* title, const char* pdf_name) {
        add_report(QString::fromUtf8(page), [&] {
            return new VoucherSummaryReport(conn, types, QString::fromUtf8(title), QString::fromUtf8(pdf_name));
        });
    };
    // The argument order is both dimensions, then both labels. As all are plain strings, the
    // compiler does not notice a swap.
    const auto combo = [&](const char* page, const char* dim1, const char* dim2, const char* label1, const char* label2,
                           const char* title, const char* pdf_name) {
        add_report(QString::fromUtf8(page), [&] {
            return new SalesComboReport(conn, QString::fromUtf8(dim1), QString::fromUtf8(dim2),
                                        QString::fromUtf8(label1), QString::fromUtf8(label2), QString::fromUtf8(title),
                                        QString::fromUtf8(pdf_name));
        });
    };
    const auto moves = [&](const char* page, bool detail, const char* move_type, const char* title,
                           const char* pdf_name) {
        // The return type is spelled out because the two branches create different classes, from
        // which a lambda could not deduce a common pointer type.
        add_report(QString::fromUtf8(page), [&]() -> ReportFrame* {
            const QString type = QString::fromUtf8(move_type);
            if (detail) return new MoveDetailReport(conn, type, QString::fromUtf8(title), QString::fromUtf8(pdf_name));
            return new MoveSummaryReport(conn, type, QString::fromUtf8(title), QString::fromUtf8(pdf_name));
        });
    };

    add_report(QStringLiteral("Nhật ký mua hàng"), [&] { return new PurchaseJournalReport(conn); });
    add_report(QStringLiteral("Nhật ký bán hàng"), [&] { return new SalesJournalReport(conn); });
    voucher_list("Bảng kê phiếu nhập", RECEIPT_TYPES, "BẢNG KÊ PHIẾU NHẬP", "bang_ke_phieu_nhap.pdf");
    voucher_list("Bảng kê phiếu xuất", ISSUE_TYPES, "BẢNG KÊ PHIẾU XUẤT", "bang_ke_phieu_xuat.pdf");
    // The same report class as the two pages before it, given all six types at once.
    voucher_list("Bảng kê phiếu nhập - xuất", RECEIPT_TYPES + ISSUE_TYPES, "BẢNG KÊ PHIẾU NHẬP - XUẤT",
                 "bang_ke_phieu_nhap_xuat.pdf");
    // A single voucher type still has to be passed as a list, hence the braces.
    voucher_list("Bảng kê hoá đơn bán hàng", {QStringLiteral("HDBH")}, "BẢNG KÊ HOÁ ĐƠN BÁN HÀNG",
                 "bang_ke_hoa_don_ban_hang.pdf");
    voucher_list("Bảng kê hàng bán bị trả lại", {QStringLiteral("HBTL")}, "BẢNG KÊ HÀNG BÁN BỊ TRẢ LẠI",
                 "bang_ke_hang_ban_bi_tra_lai.pdf");
    add_report(QStringLiteral("Sổ chi tiết bán hàng"), [&] { return new SalesDetailReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết bán hàng (mẫu 2)"), [&] { return new SalesDetailMode2Report(conn); });
    add_report(QStringLiteral("Báo cáo bán hàng - theo mặt hàng"), [&] { return new SalesByItemReport(conn); });
    add_report(QStringLiteral("Báo cáo bán hàng - theo khách hàng"), [&] { return new SalesByCustomerReport(conn); });
    add_report(QStringLiteral("Báo cáo bán hàng - theo bộ phận"), [&] { return new SalesByDepartmentReport(conn); });
    combo("Báo cáo bán hàng (Bộ phận - Mặt hàng)", "department", "item", "Bộ phận", "Mặt hàng",
          "BÁO CÁO BÁN HÀNG (BỘ PHẬN - MẶT HÀNG)", "bc_ban_hang_bp_mh.pdf");
    // This page and the next show the same two dimensions the other way round, with the
    // dimensions, labels, title and file name all swapped together.
    combo("Báo cáo bán hàng (Khách hàng - Mặt hàng)", "customer", "item", "Khách hàng", "Mặt hàng",
          "BÁO CÁO BÁN HÀNG (KHÁCH HÀNG - MẶT HÀNG)", "bc_ban_hang_kh_mh.pdf");
    combo("Báo cáo bán hàng (Mặt hàng - Khách hàng)", "item", "customer", "Mặt hàng", "Khách hàng",
          "BÁO CÁO BÁN HÀNG (MẶT HÀNG - KHÁCH HÀNG)", "bc_ban_hang_mh_kh.pdf");
    add_report(QStringLiteral("Phân tích hiệu quả kinh doanh - theo mặt hàng"),
               [&] { return new ProfitByItemReport(conn); });
    add_report(QStringLiteral("Phân tích hiệu quả kinh doanh - theo khách hàng"),
               [&] { return new ProfitByCustomerReport(conn); });
    // The four pages of stock moves come from two choices: true gives the detailed listing and
    // false the summary, while "IN" or "OUT" selects the direction.
    moves("Sổ chi tiết nhập kho", true, "IN", "SỔ CHI TIẾT NHẬP KHO", "so_chi_tiet_nhap_kho.pdf");
    moves("Tổng hợp nhập kho", false, "IN", "TỔNG HỢP NHẬP KHO", "tong_hop_nhap_kho.pdf");
    moves("Sổ chi tiết xuất kho", true, "OUT", "SỔ CHI TIẾT XUẤT KHO", "so_chi_tiet_xuat_kho.pdf");
    moves("Tổng hợp xuất kho", false, "OUT", "TỔNG HỢP XUẤT KHO", "tong_hop_xuat_kho.pdf");
    add_report(QStringLiteral("Sổ chi tiết vật liệu, dụng cụ (SP, hàng hóa)"),
               [&] { return new StockCardReport(conn); });
    add_report(QStringLiteral("Thẻ kho - Lên 1 kho"), [&] { return new StockCardByWarehouseReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn"), [&] { return new StockInOutBalanceReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn (chỉ có số lượng)"),
               [&] { return new StockInOutBalanceQtyOnlyReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn (chi tiết theo kho)"),
               [&] { return new StockInOutBalanceByWarehouseReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn (2 đơn vị tính)"),
               [&] { return new StockTwoUnitsReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn (theo lô hàng)"), [&] { return new StockByLotReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn theo lô hàng"), [&] { return new StockRemainingByLotReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn kho theo hạn dùng"), [&] { return new StockByExpiryReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn kho"), [&] { return new CurrentStockReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn kho theo kho"), [&] { return new CurrentStockByWarehouseReport(conn); });
    add_report(QStringLiteral("Tồn kho dưới tối thiểu và trên tối đa"),
               [&] { return new StockOutOfRangeReport(conn); });
    add_report(QStringLiteral("In mã vạch danh mục vật tư"), [&] { return new BarcodePrintReport(conn); });
    add_report(QStringLiteral("Danh sách mặt hàng có thay đổi giá"), [&] { return new PriceChangeReport(conn); });
}

// A smaller set for the warehouse side. It creates its own report objects, so those that appear in
// both hosts are separate instances, each with its own period.
WarehouseReportsTab::WarehouseReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    // This factory refers only to the connection and to constants of this source, so the
    // voucher_list helper is not needed for the single page.
    add_report(QStringLiteral("Bảng kê phiếu nhập xuất kho"), [&] {
        return new VoucherSummaryReport(conn, RECEIPT_TYPES + ISSUE_TYPES,
                                        QStringLiteral("BẢNG KÊ PHIẾU NHẬP XUẤT KHO"),
                                        QStringLiteral("bang_ke_phieu_nhap_xuat_kho.pdf"));
    });
    // The same StockCardReport that the materials host lists under a longer name; only the page
    // name differs.
    add_report(QStringLiteral("Thẻ kho"), [&] { return new StockCardReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn"), [&] { return new StockInOutBalanceReport(conn); });
    add_report(QStringLiteral("Tổng hợp Nhập - Xuất - Tồn (2 đơn vị tính)"),
               [&] { return new StockTwoUnitsReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn kho"), [&] { return new CurrentStockReport(conn); });
    add_report(QStringLiteral("Báo cáo tồn kho theo kho"), [&] { return new CurrentStockByWarehouseReport(conn); });
    // Of the two hosts, only this one offers the stocktake comparison.
    add_report(QStringLiteral("Bảng so sánh tồn kho sổ sách và tồn kho thực tế"),
               [&] { return new StocktakeComparisonReport(conn); });
}

}  // namespace ui
