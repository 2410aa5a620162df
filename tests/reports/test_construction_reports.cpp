/*
 * Checks the construction reports against figures worked out by hand: material listings, cost by
 * project, account and source, partner positions and material budgets. One fixture sets up
 * partners, stock and four projects, and its post_march() adds the month's work through the
 * construction operations; tests that need other movements post their own. A second fixture builds
 * on the first and books receivables and payables around March. Most rows are flattened to text
 * joined by '|', so a whole table, its order included, is compared at once.
 */
#include "construction/construction.h"
#include "core/session.h"
#include "ledger/opening_balance.h"
#include "reports/construction_reports.h"
#include "stock/inventory.h"

#include "books_support.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

namespace ct = construction;
namespace cr = construction_reports;
using testing_support::book;

// The month under report, both days included. The fixtures place entries on these two days and on
// the days just outside them (02-28 and 04-01), so a bound that is off by one day changes the
// expected figures.
const QString F = QStringLiteral("2025-03-01");
const QString T = QStringLiteral("2025-03-31");

// A row's fields as one text, for tables of expected rows.
QString fields(const db::Row& r, const QStringList& names) {
    // Doubles are written with two decimals and everything else as its own text, so a NULL becomes
    // an empty field and an integer stays bare. The storage type therefore shows in the expected
    // rows: a quantity of 30 reads "30.00", but an integer zero reads "0".
    QStringList out;
    for (const QString& n : names) {
        const QVariant v = r[n];
        out << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString());
    }
    return out.join(QStringLiteral("|"));
}
QStringList all_fields(const std::vector<db::Row>& rows, const QStringList& names) {
    QStringList out;
    for (const db::Row& r : rows) out << fields(r, names);
    return out;
}

// Projects CT01 (investor KH01, contract 500,000,000), CT02 (no partner, no
// contract value), CT03 (supplier NCC01, closed at the end), CT04 (KH01 too);
// cement VT01 (kg) at 10,000 and sand VT02 (no unit) at 3,000 in stock.
// March 2025 holds issues, a return, direct costs, an allocation over CT01
// and CT02, and CT02's opening balance; February and April one issue each.
class ConstructionReports : public testing_support::DbTest {
protected:
    void SetUp() override {
        kh = partner("KH01", "Chủ đầu tư A", "customer");
        ncc = partner("NCC01", "Nhà cung cấp B", "supplier");
        vt1 = item("VT01", "Xi măng", QStringLiteral("kg"));
        vt2 = item("VT02", "Cát", std::nullopt);
        // The stock comes in on 2025-01-01, ahead of the issues in post_march(), and at one price
        // per item, so an issue of 10 VT01 is worth 100,000 whatever the order of moves.
        inventory::record_import(conn, vt1, "2025-01-01", 1000, 10000, "331", "PNK01", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt2, "2025-01-01", 500, 3000, "331", "PNK02", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        p1 = project("CT01", "Nhà A", kh, 500000000.0);
        // CT02 has neither partner nor contract value, while CT04 has a contract value of 0: the
        // reports must cope with a missing value as well as with a zero.
        p2 = project("CT02", "Đường B", std::nullopt, std::nullopt);
        p3 = project("CT03", "Kho C", ncc, 100000000.0);
        p4 = project("CT04", "Nhà D", kh, 0.0);
    }
    qint64 partner(const QString& code, const QString& name, const QString& type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, type});
        return db::last_insert_id(conn);
    }
    // A missing unit is stored as NULL, which the reports show as an empty field.
    qint64 item(const QString& code, const QString& name, const std::optional<QString>& unit) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, '152')",
                 {code, name, db::opt_value(unit)});
        return db::last_insert_id(conn);
    }
    qint64 project(const QString& code, const QString& name, std::optional<qint64> partner,
                   std::optional<double> contract) {
        ct::create_project(conn, code, name, partner, "2025-01-01", contract);
        // The id is looked up by code, so codes have to stay unique among the projects of a test.
        return db::scalar(conn, "SELECT id FROM construction_projects WHERE code=?", {code}).toLongLong();
    }
    // The month's construction work.
    void post_march() {
        // PX00 here and PX04 at the end fall one day outside March on either side. What remains in
        // March for CT01 is 100,000 issued, 20,000 returned, 1,500,000 direct and 300,000
        // allocated, 1,880,000 net; for CT02 it is 60,000 + 30,000 + 700,000 + 50,000 + 2,000,000
        // = 2,840,000.
        ct::issue_material_to_project(conn, p1, vt1, 5, "2025-02-28", "PX00", "Tháng trước");
        ct::issue_material_to_project(conn, p1, vt1, 10, "2025-03-01", "PX01", "Xuất xi măng");
        ct::issue_material_to_project(conn, p2, vt2, 20, "2025-03-05", "PX02", "Xuất cát");
        ct::issue_material_to_project(conn, p2, vt1, 3, "2025-03-06", "PX03", "Xuất xi măng");
        // The one return of the month. Some reports subtract it and others look at issues alone,
        // so this 20,000 is what tells the two kinds of figure apart.
        ct::return_material_from_project(conn, p1, vt1, 2, "2025-03-10", "NL01", "Trả xi măng");
        ct::add_other_cost(conn, p1, "2025-03-15", 1500000, "331", "CP01", "Nhân công", "direct_material",
                           testing_support::any_partner(conn));
        ct::allocate_cost(conn, {{p1, 300000.0}, {p2, 700000.0}}, "2025-03-20", "334", "PB01", "Lương", "ratio");
        // No cost type is given here; the analysis by source then finds the amount under "other".
        ct::add_other_cost(conn, p2, "2025-03-31", 50000, "111", "CP02", "Khác");
        opening_balance::set_project_opening_balance(conn, p2, 2000000, "2025-03-02");
        ct::issue_material_to_project(conn, p1, vt1, 1, "2025-04-01", "PX04", "Tháng sau");
    }

    qint64 kh = 0, ncc = 0, vt1 = 0, vt2 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
};

TEST_F(ConstructionReports, MaterialListingsAndIssueSummaries) {
    // Posted by the test and not in SetUp(), because the partner and budget tests use the same
    // projects and need them free of these movements.
    post_march();
    // An ordinary purchase receipt and sales-like issue in the month stay out.
    inventory::record_import(conn, vt1, "2025-03-12", 7, 10000, "331", "PNK03", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});

    const QStringList cols = {"move_date", "voucher_no", "project_code", "item_code",
                              "quantity",  "unit_cost",  "amount"};
    EXPECT_EQ(all_fields(cr::material_vouchers(conn, F, T, "OUT"), cols),
              QStringList({"2025-03-01|PX01|CT01|VT01|10.00|10000.00|100000.00",
                           "2025-03-05|PX02|CT02|VT02|20.00|3000.00|60000.00",
                           "2025-03-06|PX03|CT02|VT01|3.00|10000.00|30000.00"}));
    // The return is listed as the stock move holds it, not negated.
    EXPECT_EQ(all_fields(cr::material_vouchers(conn, F, T, "IN"), cols),
              QStringList({"2025-03-10|NL01|CT01|VT01|2.00|10000.00|20000.00"}));
    EXPECT_TRUE(cr::material_vouchers(conn, T, F, "OUT").empty());  // first day after the last
    // One day as both start and end still finds that day's voucher, PX03.
    EXPECT_EQ(cr::material_vouchers(conn, "2025-03-06", "2025-03-06", "OUT").size(), 1u);

    // Gross issues: the return reduces neither summary; quantities add up
    // whatever their units.
    EXPECT_EQ(all_fields(cr::out_by_project(conn, F, T), {"project_code", "project_name", "quantity", "amount"}),
              QStringList({"CT01|Nhà A|10.00|100000.00", "CT02|Đường B|23.00|90000.00"}));
    const QStringList by_item = {"item_code", "unit", "quantity", "amount"};
    // VT01 adds up over both projects, 10 + 3 = 13. Passing a project, as in the next check,
    // leaves CT01's 10.
    EXPECT_EQ(all_fields(cr::out_by_material(conn, F, T), by_item),
              QStringList({"VT01|kg|13.00|130000.00", "VT02||20.00|60000.00"}));
    EXPECT_EQ(all_fields(cr::out_by_material(conn, F, T, p1), by_item), QStringList({"VT01|kg|10.00|100000.00"}));
    EXPECT_TRUE(cr::out_by_material(conn, F, T, p3).empty());
    // Only a return in the period: no issue row for the project.
    EXPECT_TRUE(cr::out_by_project(conn, "2025-03-10", "2025-03-10").empty());
}

TEST_F(ConstructionReports, CostDetailShowsEachLineUnderItsOwnProject) {
    post_march();
    const QStringList cols = {"voucher_date", "voucher_no", "project_code", "credit_account", "amount", "note"};
    // Rows come by date, with an allocation split into one line per project. The return NL01 is
    // not listed, so CT01's lines add up to 1,900,000, which is 20,000 more than its net cost in
    // the summaries.
    const QStringList all = all_fields(cr::cost_detail_by_account(conn, F, T), cols);
    EXPECT_EQ(
        all,
        QStringList({"2025-03-01|PX01|CT01|152|100000.00|",
                     "2025-03-02|SDDK-CT-CT02|CT02|000|2000000.00|Số dư đầu kỳ công trình",
                     "2025-03-05|PX02|CT02|152|60000.00|", "2025-03-06|PX03|CT02|152|30000.00|",
                     "2025-03-15|CP01|CT01|331|1500000.00|Nhân công", "2025-03-20|PB01|CT01|334|300000.00|Lương - CT01",
                     "2025-03-20|PB01|CT02|334|700000.00|Lương - CT02", "2025-03-31|CP02|CT02|111|50000.00|Khác"}))
        << all.join("\n").toStdString();
    // One project: only the lines charged to it, the allocation's share of
    // the other project left out.
    const auto second = cr::cost_detail_by_account(conn, F, T, p2);
    // filter() keeps the texts containing "PB01", so a line for CT01's share of 300,000 would show
    // up as a second element.
    EXPECT_EQ(all_fields(second, {"voucher_no", "project_code", "amount"}).filter("PB01"),
              QStringList({"PB01|CT02|700000.00"}));
    double total = 0;
    for (const db::Row& r : second) total += r.real("amount");
    // CT02 has no return, so its detail adds up to 2,840,000, the same as its cost in the
    // summaries.
    EXPECT_DOUBLE_EQ(total, 2000000 + 60000 + 30000 + 700000 + 50000);
    EXPECT_TRUE(cr::cost_detail_by_account(conn, F, T, p3).empty());
}

TEST_F(ConstructionReports, CostSummariesAndAnalyses) {
    post_march();
    // Closed after the period: the status shown is the project's present one and not that of the
    // end of March, while the closing voucher, dated 04-30, leaves March's cost untouched.
    ct::close_project(conn, p1, "2025-04-30", "KC01", "Bàn giao");

    // Only the projects with cost in the period appear here; the breakdown that follows lists all
    // four, with zeros for CT03 and CT04.
    EXPECT_EQ(all_fields(cr::cost_summary_by_project(conn, F, T), {"project_code", "total_cost"}),
              QStringList({"CT01|1880000.00", "CT02|2840000.00"}));

    const auto projects = cr::cost_breakdown_by_project(conn, F, T);
    ASSERT_EQ(projects.size(), 4u);
    struct Expected {
        const char* code;
        double contract, cost, profit;
        const char* status;
    };
    // Profit is the contract value less the cost of the period: 500,000,000 - 1,880,000 =
    // 498,120,000 for CT01. CT02's missing contract counts as 0, so its profit is the cost with a
    // minus sign.
    const Expected expected[] = {
        {"CT01", 500000000, 1880000, 498120000, "Đã nghiệm thu"},
        {"CT02", 0, 2840000, -2840000, "Đang thi công"},
        {"CT03", 100000000, 0, 100000000, "Đang thi công"},
        {"CT04", 0, 0, 0, "Đang thi công"},
    };
    for (size_t i = 0; i < projects.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(projects[i].code, expected[i].code);
        EXPECT_DOUBLE_EQ(projects[i].contract_value, expected[i].contract);
        EXPECT_DOUBLE_EQ(projects[i].total_cost, expected[i].cost);
        EXPECT_DOUBLE_EQ(projects[i].estimated_profit, expected[i].profit);
        EXPECT_EQ(projects[i].status, QString::fromUtf8(expected[i].status));
    }

    // Whole maps are compared, so a source without cost must have no key, not a zero. "material"
    // is net of returns: 100,000 - 20,000 = 80,000 for CT01. Each map adds up to the project's
    // cost in the summary.
    const auto sources = cr::cost_breakdown_by_source(conn, F, T);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].code, "CT01");
    EXPECT_EQ(sources[0].by_source,
              (std::map<QString, double>{{"material", 80000}, {"direct_material", 1500000}, {"ratio", 300000}}));
    EXPECT_EQ(
        sources[1].by_source,
        (std::map<QString, double>{{"material", 90000}, {"ratio", 700000}, {"other", 50000}, {"opening", 2000000}}));
    // Only the return in the period: a negative material sum.
    const auto returned = cr::cost_breakdown_by_source(conn, "2025-03-10", "2025-03-10");
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0].by_source, (std::map<QString, double>{{"material", -20000}}));
    EXPECT_TRUE(cr::cost_breakdown_by_source(conn, "2024-01-01", "2024-12-31").empty());
}

// Partner lines of KH01 on 131 and of NCC01 on 331 around March, lines of
// other partners and without one, and a sub-account.
class PartnerPositions : public ConstructionReports {
protected:
    void SetUp() override {
        // The base fixture goes first: the bookings below need the partner ids and projects it
        // creates, and 1311 must be in the chart before PK02 uses it.
        ConstructionReports::SetUp();
        testing_support::add_account(conn, "1311", "131");
        book(conn, "HDBH", "BH01", "2025-02-28", {{"131", "511", 10000000}}, kh, "Bán tháng 2");
        book(conn, "PT01", "PT01", "2025-03-01", {{"111", "131", 4000000}}, kh, "Thu tiền");
        book(conn, "HDBH", "BH02", "2025-03-31", {{"131", "511", 2500000}, {"131", "3331", 250000}}, kh, "Bán");
        // Debit and credit on the same account: it raises both turnovers by 999 and leaves the
        // balance as it was.
        book(conn, "PKT", "PK01", "2025-03-15", {{"131", "131", 999}}, kh, "Điều chỉnh");
        book(conn, "PKT", "PK02", "2025-03-16", {{"1311", "511", 777}}, kh, "Tiểu khoản");  // counts as 131
        // Without a partner, these 555 must not reach KH01's figures.
        book(conn, "HDBH", "BH03", "2025-03-20", {{"131", "511", 555}}, std::nullopt, "Không đối tượng");
        book(conn, "HDBH", "BH04", "2025-04-01", {{"131", "511", 333}}, kh, "Tháng sau");
        book(conn, "PNK", "MH01", "2025-02-10", {{"152", "331", 5000000}}, ncc, "Mua");
        book(conn, "PC01", "PC01", "2025-03-05", {{"331", "111", 1000000}}, ncc, "Trả");
    }
};

TEST_F(PartnerPositions, LedgerFollowsThePartnerOnItsAccount) {
    // The account follows from the kind of partner: 131 for the customer KH01, 331 for the
    // supplier NCC01. BH02 yields two rows, one for each of its lines, and the February invoice
    // appears only as the opening of 10,000,000.
    const cr::PartnerLedger customer = cr::project_partner_ledger(conn, p1, F, T);
    ASSERT_TRUE(customer.account);
    EXPECT_EQ(*customer.account, "131");
    EXPECT_DOUBLE_EQ(customer.opening, 10000000);
    EXPECT_EQ(all_fields(customer.rows, {"voucher_date", "voucher_no", "debit_account", "credit_account", "amount"}),
              QStringList({"2025-03-01|PT01|111|131|4000000.00", "2025-03-15|PK01|131|131|999.00",
                           "2025-03-16|PK02|1311|511|777.00", "2025-03-31|BH02|131|511|2500000.00",
                           "2025-03-31|BH02|131|3331|250000.00"}));
    // The same partner's other project shows the same ledger.
    EXPECT_EQ(cr::project_partner_ledger(conn, p4, F, T).rows.size(), 5u);

    const cr::PartnerLedger supplier = cr::project_partner_ledger(conn, p3, F, T);
    EXPECT_EQ(*supplier.account, "331");
    // Balances are debit less credit, so what is owed to a supplier is negative.
    EXPECT_DOUBLE_EQ(supplier.opening, -5000000);

    // Neither a project without a partner nor an unknown project id is an error: the ledger comes
    // back with no account.
    EXPECT_FALSE(cr::project_partner_ledger(conn, p2, F, T).account);    // no partner
    EXPECT_FALSE(cr::project_partner_ledger(conn, 9999, F, T).account);  // no project
    // The line on both sides nets out of the next opening: the closing of
    // March (debits counted on both sides) is April's opening.
    const double closing = 10000000 + (999 + 777 + 2500000 + 250000) - (4000000 + 999);
    // 10,000,000 + 2,751,776 - 4,000,999 = 8,750,777. BH04, dated on the first day of April,
    // belongs to that month's movements and not to its opening.
    EXPECT_DOUBLE_EQ(cr::project_partner_ledger(conn, p1, "2025-04-01", "2025-04-30").opening, closing);
}

TEST_F(PartnerPositions, SummariesCountEachPositionOnce) {
    // A second partner of the same name, a supplier, with one project.
    const qint64 twin = partner("KH02", "Chủ đầu tư A", "supplier");
    // The namesake needs a project of its own, since the summaries start from projects: CT05
    // brings in its 800,000 owed on 331.
    project("CT05", "Xưởng E", twin, std::nullopt);
    book(conn, "PNK", "MH02", "2025-03-07", {{"152", "331", 800000}}, twin, "Mua");
    // The supplier also buys from the company: its receivable is listed too,
    // after the row of its own account; so would a customer's payable.
    book(conn, "HDBH", "BH09", "2025-03-20", {{"131", "511", 600000}}, ncc, "Bán phế liệu");

    // One row per project and account with figures. CT01 and CT04 share KH01 and so repeat the
    // same position, which means these rows cannot simply be added up. CT02, without a partner,
    // has none.
    const auto rows = cr::project_ap_ar_summary(conn, F, T);
    QStringList got;
    for (const auto& r : rows)
        got << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(r.project_code, r.partner_name, r.account)
                   .arg(r.opening, 0, 'f', 0)
                   .arg(r.debit, 0, 'f', 0)
                   .arg(r.credit, 0, 'f', 0)
                   .arg(r.closing, 0, 'f', 0);
    EXPECT_EQ(got, QStringList({"CT01|Chủ đầu tư A|131|10000000|2751776|4000999|8750777",
                                "CT03|Nhà cung cấp B|331|-5000000|1000000|0|-4000000",
                                "CT03|Nhà cung cấp B|131|0|600000|0|600000",
                                "CT04|Chủ đầu tư A|131|10000000|2751776|4000999|8750777",
                                "CT05|Chủ đầu tư A|331|0|0|800000|-800000"}));

    // Here KH01's position comes once, with 2 as its number of projects, instead of once per
    // project. Rows are in order of partner name and then account, so NCC01's 131 now precedes its
    // 331.
    const auto groups = cr::ap_ar_by_partner(conn, F, T);
    got.clear();
    for (const auto& g : groups)
        got << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                   .arg(g.partner_name, g.account)
                   .arg(g.project_count)
                   .arg(g.opening, 0, 'f', 0)
                   .arg(g.debit, 0, 'f', 0)
                   .arg(g.credit, 0, 'f', 0)
                   .arg(g.closing, 0, 'f', 0);
    EXPECT_EQ(got, QStringList({"Chủ đầu tư A|131|2|10000000|2751776|4000999|8750777",
                                "Chủ đầu tư A|331|1|0|0|800000|-800000", "Nhà cung cấp B|131|1|0|600000|0|600000",
                                "Nhà cung cấp B|331|1|-5000000|1000000|0|-4000000"}));

    // A period that ends before it begins: no movement, closing = opening.
    for (const auto& r : cr::project_ap_ar_summary(conn, T, F)) {
        EXPECT_EQ(r.debit, 0);
        EXPECT_EQ(r.credit, 0);
        EXPECT_EQ(r.closing, r.opening);
    }
}

TEST_F(ConstructionReports, MaterialBudgetAgainstIssues) {
    // The fixture's stock only arrives in 2025, so the issue of 60 in June 2024 needs this earlier
    // receipt to draw on.
    inventory::record_import(conn, vt1, "2024-01-01", 100, 10000, "331", "PNK00", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    ct::issue_material_to_project(conn, p1, vt1, 60, "2024-06-01", "PX10", "Năm trước");
    ct::issue_material_to_project(conn, p1, vt1, 50, "2025-03-01", "PX11", "");
    ct::return_material_from_project(conn, p1, vt1, 20, "2025-03-02", "NL10", "");
    ct::issue_material_to_project(conn, p2, vt1, 7, "2025-03-01", "PX12", "");  // another project
    ct::issue_material_to_project(conn, p1, vt2, 5, "2025-03-01", "PX13", "");  // never budgeted

    // Setting a budget again overwrites the quantity and does not add to it; the count of 2
    // further down, one row for VT01 and one for VT00, confirms that no extra rows are left.
    cr::set_material_budget(conn, p1, vt1, 100);
    cr::set_material_budget(conn, p1, vt1, 120);  // replaces
    cr::set_material_budget(conn, p1, vt1, 100);
    const qint64 unused = item("VT00", "Đá", std::nullopt);
    cr::set_material_budget(conn, p1, unused, 30);
    // Taken out of use after its budget is set, so the comparison has to list a budgeted item
    // whether or not it is still active.
    db::exec(conn, "UPDATE items SET active = 0 WHERE id = ?", {unused});  // still compared

    // Actual use covers all years and is gross: 60 + 50 = 110, with the 20 returned not taken off,
    // so the variance is 100 - 110 = -10. CT02's 7 and the unbudgeted VT02 are left out. VT00 was
    // never issued, hence the bare integer 0.
    EXPECT_EQ(
        all_fields(cr::material_budget_vs_actual(conn, p1), {"code", "unit", "budgeted_qty", "actual_qty", "variance"}),
        QStringList({"VT00||30.00|0|30.00", "VT01|kg|100.00|110.00|-10.00"}));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM project_material_budget").toInt(), 2);

    // A viewer is refused and nothing changes.
    tmp.login_as_role("viewer");
    EXPECT_EQ(testing_support::refusal_message([&] { cr::set_material_budget(conn, p1, vt1, 5); }),
              session::NO_RIGHT_MESSAGE);
    // Looking up by item alone is enough, as CT01 is the only project with a budget for VT01. It
    // still holds 100 and not the refused 5.
    EXPECT_EQ(db::scalar(conn, "SELECT budgeted_qty FROM project_material_budget WHERE item_id=?", {vt1}).toDouble(),
              100);
}

}  // namespace
