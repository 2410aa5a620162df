/*
 * Runs the financial reports over small sets of books and compares their results with fixed
 * figures. The tests write through the program's own paths (posted vouchers, stock imports, sales
 * invoices, production orders), then call the monthly profit, the cash flows, the line listings,
 * the sales groupings or the production cost on the same connection. The fixture's helpers share
 * one counter for the numbers they hand out, so expected voucher numbers depend on the order of
 * the calls. Several results are also checked against a second calculation: account movements, the
 * change in cash, or the direct cash flow against the indirect one.
 */
#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"
#include "production/production.h"
#include "reports/financial_reports.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

namespace {

using financial_reports::Activity;
using financial_reports::income_statement_by_time;
using voucher_approval::PostingLine;
namespace fr = financial_reports;

// The debit account comes first and the credit account second; reading a flow's direction in the
// tests below rests on this order. The last two fields stay empty.
PostingLine line(const char* debit, const char* credit, double amount) { return {debit, credit, amount, {}, {}}; }

// Adds two sub-accounts and short posting helpers to the database fixture. GoogleTest builds a new
// object for each test, so the counter starts from 0 every time.
class FinancialReportsTest : public testing_support::DbTest {
protected:
    // The base set-up comes first because the insert below already uses conn.
    void SetUp() override {
        testing_support::DbTest::SetUp();
        db::exec(conn, QStringLiteral("INSERT INTO accounts (code, name, parent_code, account_type) "
                                      "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5), "
                                      "('3411', 'Vay dài hạn', '341', 3)"));
    }
    // Posts a voucher of any type and returns its id. Without an explicit partner, partner_for
    // chooses one from the lines, which is how "Đối tác thử" gets into the listing of unpaid
    // revenue.
    qint64 post(const QString& type, const QString& date, std::vector<PostingLine> lines,
                const std::optional<QString>& description = std::nullopt,
                std::optional<qint64> partner = std::nullopt) {
        // The counter goes up before use, so the first voucher of a test is CT1, unless partner()
        // has already taken a number.
        return voucher_approval::submit_or_post(conn, type, QStringLiteral("CT%1").arg(++count), date, description,
                                                partner ? partner : testing_support::partner_for(conn, lines), lines,
                                                std::nullopt)
            .voucher_id;
    }
    // Draws its code from the same counter as post(): one partner created first takes KH1, and the
    // next voucher is then CT2.
    qint64 partner(const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')",
                 {QStringLiteral("KH%1").arg(++count), name});
        // Must follow the insert directly, since another insert on the connection would change the
        // id it gives.
        return db::last_insert_id(conn);
    }
    // The code doubles as the name. The account is the stock account the item is kept on, such as
    // 152, 155 or 156 in the tests below.
    qint64 item(const QString& code, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, code, account});
        return db::last_insert_id(conn);
    }
    // Shared by vouchers, partners and the invoices of the sales test. An added or moved helper
    // call shifts every later number, and with it the CT numbers written out in the listing test.
    int count = 0;
};

// One expected month. Net profit here is the gross profit less the movement of 642, with no other
// income or expense in it.
struct Expected {
    const char* month;
    double revenue, cost, gross_profit, net_profit;
};

// Compares months by position, so the order of the records is checked too. A size mismatch ends
// this helper before the loop could index past the shorter vector, but the calling test goes on.
void expect_months(const std::vector<financial_reports::MonthlyProfit>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Puts the month into each failure message, since the same four checks repeat in every
        // round.
        SCOPED_TRACE(want[i].month);
        EXPECT_EQ(got[i].month, QString::fromLatin1(want[i].month));
        EXPECT_DOUBLE_EQ(got[i].revenue, want[i].revenue);
        EXPECT_DOUBLE_EQ(got[i].cost, want[i].cost);
        EXPECT_DOUBLE_EQ(got[i].gross_profit, want[i].gross_profit);
        EXPECT_DOUBLE_EQ(got[i].net_profit, want[i].net_profit);
    }
}

// The range starts on 15 March and ends on 10 May, yet the vouchers of 2 March and 25 May must
// count: a range selects months, not days.
TEST_F(FinancialReportsTest, MonthlyProfitCoversWholeMonthsOfTheDatedOnes) {
    // March: before the range's first day, sub-accounts of 511 and 642, a
    // debit to 511 that lowers revenue, a closing voucher left out.
    post("BH", "2024-03-02", {line("131", "5111", 1000), line("632", "156", 600)});
    // Revenue is credit minus debit, so March has 1000 - 100 = 900.
    post("GG", "2024-03-20", {line("5111", "131", 100)});
    post("PC", "2024-03-21", {line("6422", "1111", 50), line("6421", "1111", 30)});
    // If this closing voucher counted, it would bring March's revenue and cost both down to 0.
    post("KC", "2024-03-31", {line("5111", "911", 900), line("911", "632", 600)});
    // Accounts outside the three groups never count: deductions, financial,
    // other and tax lines.
    post("PKT", "2024-03-22",
         {line("521", "131", 7), line("635", "1121", 8), line("1121", "515", 9), line("1111", "711", 10),
          line("811", "1111", 11), line("821", "3334", 12)});
    // April holds a closing voucher only: a record of zeros.
    post("KC", "2024-04-30", {line("511", "911", 1)});
    // May: after the range's last day too; a transfer inside 642 nets out;
    // a reversed cost lowers it.
    post("BH", "2024-05-05", {line("131", "511", 500), line("632", "156", 200)});
    // May's cost becomes 200 - 20 = 180. The 40 is on both sides of 642 and cancels, leaving 15 of
    // expense, so the net profit is 500 - 180 - 15 = 305.
    post("PKT", "2024-05-25", {line("156", "632", 20), line("6421", "6422", 40), line("642", "331", 15)});
    // June is after the range: no record, though it has figures.
    post("BH", "2024-06-01", {line("131", "511", 70)});
    // The years before and after, on the same accounts and both sides.
    for (const char* date : {"2023-03-20", "2025-05-05"})
        post("PKT", date,
             {line("632", "156", 4000), line("6421", "1111", 3000), line("5111", "131", 2000),
              line("131", "5111", 1000), line("156", "632", 500)});

    // March works out as 900 - 600 = 300 gross, less 50 + 30 on the sub-accounts of 642, which
    // gives 220 net.
    expect_months(income_statement_by_time(conn, "2024-03-15", "2024-05-10"),
                  {{"2024-03", 900, 600, 300, 220}, {"2024-04", 0, 0, 0, 0}, {"2024-05", 500, 180, 320, 305}});

    // A month without a voucher in it has no record at all, and the figures
    // agree with the movements read month by month.
    const auto spread = income_statement_by_time(conn, "2024-01-01", "2024-12-31");
    // March to June. April is among them although its only voucher is a closing one: a voucher in
    // the month is enough for a record, whatever its figures. The assertion also guards the call
    // to back() below.
    ASSERT_EQ(spread.size(), 4u);
    for (const auto& m : spread) {
        // The bound "-31" serves April and June as well, since as text it sorts after every real
        // day of those months.
        const QString lo = m.month + "-01", hi = m.month + "-31";
        EXPECT_DOUBLE_EQ(m.revenue, financial_statements::account_period_credit_minus_debit(conn, {"511"}, lo, hi));
        EXPECT_DOUBLE_EQ(m.cost, financial_statements::account_period_debit_minus_credit(conn, {"632"}, lo, hi));
        // The gap between the two profits is the movement of 642 alone, 300 - 220 = 80 in March.
        EXPECT_DOUBLE_EQ(m.gross_profit - m.net_profit,
                         financial_statements::account_period_debit_minus_credit(conn, {"642"}, lo, hi));
    }
    EXPECT_EQ(spread.back().month, "2024-06");
}

TEST_F(FinancialReportsTest, MonthlyProfitOfARangeWithoutVouchers) {
    post("BH", "2024-03-02", {line("131", "511", 1000)});
    EXPECT_TRUE(income_statement_by_time(conn, "2024-04-01", "2024-04-30").empty());
    // Both dates lie in March, which has a voucher. A reversed range must still give nothing, so
    // widening it to whole months may not hide that it is reversed.
    EXPECT_TRUE(income_statement_by_time(conn, "2024-03-31", "2024-03-01").empty());
    expect_months(income_statement_by_time(conn, "2024-03-02", "2024-03-02"), {{"2024-03", 1000, 0, 1000, 1000}});
}

// ---------------------------------------------------------------- cash flows

TEST_F(FinancialReportsTest, CounterAccountsClassifyByTheirPrefix) {
    // The first three digits decide, so 2411 and 3411 follow 241 and 341. 21 is too short to
    // match, and 214 is operating although its neighbours 211 and 213 are investing. Codes outside
    // the two lists fall to operating.
    const std::pair<const char*, Activity> cases[] = {
        {"211", Activity::investing},  {"2111", Activity::investing}, {"2411", Activity::investing},
        {"228", Activity::investing},  {"213", Activity::investing},  {"411", Activity::financing},
        {"4111", Activity::financing}, {"3411", Activity::financing}, {"341", Activity::financing},
        {"418", Activity::financing},  {"21", Activity::operating},   {"214", Activity::operating},
        {"131", Activity::operating},  {"000", Activity::operating},  {"1331", Activity::operating},
        {"3331", Activity::operating},
    };
    for (const auto& [code, activity] : cases) EXPECT_EQ(fr::_classify(code), activity) << code;
}

TEST_F(FinancialReportsTest, DirectCashFlowCountsEveryCashAccountOnBothSides) {
    // Before the period (29 February of a leap year is the day before it):
    // opening cash of 40,000,000.
    post("SDDK", "2024-01-01", {line("1111", "000", 30000000)});
    post("PT", "2024-02-29", {line("1121", "4111", 10000000)});
    // The period, 1 to 31 March, its first and last day included.
    post("PT", "2024-03-01", {line("111", "131", 5000000)});
    // Cash is on the credit side, so both lines are outflows: 3,000,000 + 500,000 = 3,500,000 for
    // investing.
    post("PC", "2024-03-05", {line("211", "112", 3000000), line("2411", "1121", 500000)});
    post("PT", "2024-03-06", {line("112", "341", 7000000)});
    // One voucher, two activities: each line is classified by its own counter account, 1,000,000
    // to financing and 300,000 to operating.
    post("PC", "2024-03-07", {line("3411", "111", 1000000), line("6422", "1111", 300000)});
    // An opening-type voucher dated inside the period is an ordinary operating inflow; only its
    // date would place it in the opening balance.
    post("SDDK", "2024-03-08", {line("1111", "000", 200000)});
    post("PT", "2024-03-09", {line("1111", "511", 800000)});
    // Between cash accounts: no flow, whatever the level of the codes.
    post("PKT", "2024-03-10", {line("1121", "111", 2000000), line("111", "112", 900000), line("1112", "1111", 50000)});
    post("PT", "2024-03-31", {line("1111", "5111", 100000)});
    post("PT", "2024-04-01", {line("1111", "131", 999000)});  // after the period

    const fr::CashFlowDirect d = fr::cash_flow_direct(conn, "2024-03-01", "2024-03-31");
    // 5,000,000 + 200,000 + 800,000 + 100,000, the last of them received on the closing day of the
    // period.
    EXPECT_EQ(d.of(Activity::operating).in, 6100000);
    EXPECT_EQ(d.of(Activity::operating).out, 300000);
    EXPECT_EQ(d.of(Activity::investing).in, 0);
    EXPECT_EQ(d.of(Activity::investing).out, 3500000);
    EXPECT_EQ(d.of(Activity::financing).in, 7000000);
    EXPECT_EQ(d.of(Activity::financing).out, 1000000);
    EXPECT_EQ(d.opening, 40000000);
    EXPECT_EQ(d.closing, 48300000);
    double net = 0;
    for (const fr::CashFlow& flow : d.totals) net += flow.in - flow.out;
    // The flows must explain the whole change in cash: 5,800,000 - 3,500,000 + 6,000,000 =
    // 8,300,000. This holds without the exchange effect because nothing is revalued here.
    EXPECT_EQ(net, d.closing - d.opening);

    // A period whose only movement is a transfer between cash accounts.
    const fr::CashFlowDirect transfer = fr::cash_flow_direct(conn, "2024-03-10", "2024-03-10");
    for (const fr::CashFlow& flow : transfer.totals) EXPECT_EQ(flow.in + flow.out, 0);
    EXPECT_EQ(transfer.closing - transfer.opening, 0);

    // A period ending before it starts reads no line; the balances stand at
    // their own dates.
    const fr::CashFlowDirect reversed = fr::cash_flow_direct(conn, "2024-03-31", "2024-03-01");
    for (const fr::CashFlow& flow : reversed.totals) EXPECT_EQ(flow.in + flow.out, 0);
    // The opening stands before 31 March, so it is the closing of 48,300,000 less the 100,000
    // received on that day.
    EXPECT_EQ(reversed.opening, 48200000);

    // February 2024 has 29 days, so the 30th is refused with a message that quotes the date, not
    // moved to a neighbouring day.
    EXPECT_EQ(testing_support::refusal_message([&] { fr::cash_flow_direct(conn, "2024-02-30", "2024-03-31"); }),
              "Ngày không hợp lệ: 2024-02-30.");
}

// A revaluation moves no money: its difference on the cash accounts is the
// effect of exchange rates, on no activity's line, and the statement still
// goes from the opening to the closing cash.
TEST_F(FinancialReportsTest, RevaluationDifferencesAreTheExchangeRateEffectAlone) {
    post("PT", "2024-03-01", {line("1122", "131", 23000000)});
    post("DGTG", "2024-03-31", {line("1122", "413", 400000)});  // a gain
    // Cash is credited, as in a payment, but the amount must show as an effect of -150,000 and not
    // as an outflow.
    post("DGTG", "2024-04-30", {line("413", "1122", 150000)});  // a loss
    post("PKT", "2024-04-30", {line("413", "515", 250000)});    // closed to income: no cash
    // The third period spans both months, so gain and loss net to 400,000 - 150,000 = 250,000.
    const struct {
        const char* from;
        const char* to;
        double operating_in, effect;
    } periods[] = {{"2024-03-01", "2024-03-31", 23000000, 400000},
                   {"2024-04-01", "2024-04-30", 0, -150000},
                   {"2024-03-01", "2024-04-30", 23000000, 250000}};
    for (const auto& p : periods) {
        SCOPED_TRACE(p.from);
        const fr::CashFlowDirect d = fr::cash_flow_direct(conn, p.from, p.to);
        EXPECT_EQ(d.of(Activity::operating).in, p.operating_in);
        for (const Activity a : fr::ACTIVITIES) EXPECT_EQ(d.of(a).out, 0);
        EXPECT_EQ(d.of(Activity::investing).in + d.of(Activity::financing).in, 0);
        EXPECT_EQ(d.exchange_effect, p.effect);
        // For April alone: 23,400,000 + 0 - 150,000 = 23,250,000. Leaving the effect out would
        // break the link between opening and closing.
        EXPECT_EQ(d.opening + p.operating_in + d.exchange_effect, d.closing);
    }
}

TEST_F(FinancialReportsTest, CashFlowsOfEmptyBooksAreZero) {
    const fr::CashFlowDirect d = fr::cash_flow_direct(conn, "2024-01-01", "2024-12-31");
    for (const fr::CashFlow& flow : d.totals) EXPECT_EQ(flow.in + flow.out, 0);
    EXPECT_EQ(d.opening, 0);
    EXPECT_EQ(d.closing, 0);
    const fr::CashFlowIndirect i = fr::cash_flow_indirect(conn, "2024-01-01", "2024-12-31");
    for (double v :
         {i.loi_nhuan_truoc_thue, i.khau_hao, i.tang_phai_thu, i.tang_hang_ton, i.tang_phai_tra, i.luu_chuyen_hdkd})
        EXPECT_EQ(v, 0);
}

TEST_F(FinancialReportsTest, IndirectCashFlowReconcilesProfitWithOperatingCash) {
    // Before the period: a receivable, stock and a payable, which the
    // increases take as their starting balances.
    post("BH", "2024-02-10", {line("131", "511", 2000000), line("156", "331", 9000000)});
    // The period: a sale on credit and its cost, depreciation, a purchase on
    // credit, a collection in cash and the closing of revenue to 911.
    post("BH", "2024-03-02", {line("131", "511", 10000000), line("632", "156", 6000000)});
    // Lowers profit without touching cash, so the indirect method has to add the 1,000,000 back.
    post("KH", "2024-03-31", {line("642", "214", 1000000)});
    post("MH", "2024-03-10", {line("156", "331", 4000000)});
    post("PT", "2024-03-20", {line("1111", "131", 3000000)});
    // Were this closing entry counted, it would cancel the period's revenue of 10,000,000.
    post("KC", "2024-03-31", {line("511", "911", 10000000)});

    const fr::CashFlowIndirect i = fr::cash_flow_indirect(conn, "2024-03-01", "2024-03-31");
    // 10,000,000 of revenue less 6,000,000 of cost and 1,000,000 of depreciation.
    EXPECT_EQ(i.loi_nhuan_truoc_thue, 3000000);
    EXPECT_EQ(i.khau_hao, 1000000);
    EXPECT_EQ(i.tang_phai_thu, 7000000);
    // Purchases of 4,000,000 less 6,000,000 issued; a fall in stock is a negative increase.
    EXPECT_EQ(i.tang_hang_ton, -2000000);
    EXPECT_EQ(i.tang_phai_tra, 4000000);
    // Increases in receivables and stock are subtracted, an increase in payables is added:
    // 3,000,000 + 1,000,000 - 7,000,000 + 2,000,000 + 4,000,000 = 3,000,000.
    EXPECT_EQ(i.luu_chuyen_hdkd, 3000000);
    // The operating cash the direct method finds.
    const fr::CashFlowDirect d = fr::cash_flow_direct(conn, "2024-03-01", "2024-03-31");
    // The period's only cash line is the collection of 3,000,000 from 131, so both methods must
    // meet there.
    EXPECT_EQ(d.of(Activity::operating).in - d.of(Activity::operating).out, i.luu_chuyen_hdkd);
}

// ---------------------------------------------------------------- listings

QStringList listed(const std::function<void(const fr::VoucherLineVisitor&)>& listing) {
    // Turns each visited line into one text, in visiting order, so a single comparison covers
    // content and sequence. An empty field shows as two bars side by side.
    QStringList out;
    listing([&](const fr::VoucherLine& l) {
        out << QStringList{l.voucher_date,
                           l.voucher_no,
                           l.description,
                           l.debit_account,
                           l.credit_account,
                           l.partner_name,
                           QString::number(l.amount, 'f', 0)}
                   .join('|');
    });
    return out;
}

TEST_F(FinancialReportsTest, ListingsOfExpenseAndUnpaidRevenueLines) {
    const qint64 an = partner(QStringLiteral("Công ty An Phát"));
    // The 1331 line is no expense and stays out of the listing, although its voucher has another
    // line that is in it.
    post("PC", "2024-03-05", {line("6422", "1111", 100), line("1331", "1111", 10)}, QStringLiteral("Văn phòng phẩm"));
    // Each listing picks its own line of this voucher: 632 as expense, 131 against 511 as unpaid
    // revenue. The 3331 line is in neither.
    post("BH", "2024-03-04", {line("131", "511", 1000), line("131", "3331", 100), line("632", "156", 600)},
         QStringLiteral("Bán hàng"), an);
    post("PKT", "2024-03-06", {line("154", "152", 40), line("811", "111", 5), line("635", "112", 7)});
    // A closing voucher is listed here because 642 is on its debit side, unlike in the monthly
    // profit, which leaves such vouchers out.
    post("KC", "2024-03-31", {line("642", "911", 3)});
    post("BH", "2024-03-07", {line("131", "511", 500), line("131", "5111", 70)});
    post("PC", "2024-02-29", {line("642", "1111", 9)});  // before the range

    // Ordered by date, so CT3 comes before CT2; the three lines of CT4 keep the order they were
    // posted in. The partner field is empty even for CT3, whose voucher has a partner.
    EXPECT_EQ(listed([&](auto visit) { fr::expense_voucher_listing(conn, "2024-03-01", "2024-03-31", visit); }),
              (QStringList{"2024-03-04|CT3|Bán hàng|632|156||600", "2024-03-05|CT2|Văn phòng phẩm|6422|1111||100",
                           "2024-03-06|CT4||154|152||40", "2024-03-06|CT4||811|111||5", "2024-03-06|CT4||635|112||7",
                           "2024-03-31|CT5||642|911||3"}));
    EXPECT_EQ(listed([&](auto visit) { fr::unpaid_revenue_voucher_listing(conn, "2024-03-01", "2024-03-31", visit); }),
              (QStringList{"2024-03-04|CT3|Bán hàng|131|511|Công ty An Phát|1000",
                           "2024-03-07|CT6||131|511|Đối tác thử|500", "2024-03-07|CT6||131|5111|Đối tác thử|70"}));
    // The first range holds no voucher, the second is reversed.
    for (const auto& [from, to] : {std::pair{"2024-04-01", "2024-04-30"}, std::pair{"2024-03-31", "2024-03-01"}}) {
        EXPECT_TRUE(listed([&](auto visit) { fr::expense_voucher_listing(conn, from, to, visit); }).isEmpty());
        EXPECT_TRUE(listed([&](auto visit) { fr::unpaid_revenue_voucher_listing(conn, from, to, visit); }).isEmpty());
    }
}

// ---------------------------------------------------------------- sales of the invoices

QStringList groups_of(const std::vector<fr::SalesGroup>& groups) {
    QStringList out;
    // The numbers are filled in before the key is joined on, so a percent sign in a key could not
    // be taken for a placeholder. An empty key leaves a text that starts with a space.
    for (const fr::SalesGroup& g : groups)
        out << g.key + QStringLiteral(" %1 %2").arg(g.revenue, 0, 'f', 0).arg(g.cost, 0, 'f', 0);
    return out;
}

TEST_F(FinancialReportsTest, SalesInvoicesByDepartmentAndByMonth) {
    const qint64 goods = item("HH01", "156");
    // 100 pieces at 10,000, so each piece sold below costs 10,000.
    inventory::record_import(conn, goods, "2024-01-02", 100, 10000, "331", "PN1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    // Revenue is quantity times price, for example 2 x 30,000 = 60,000 for the first sale.
    auto sell = [&](const char* date, double qty, double price, std::optional<QString> department) {
        trading_vouchers::sales_invoice(conn, goods, qty, price, 10, testing_support::any_partner(conn), date,
                                        QStringLiteral("HD%1").arg(++count), std::nullopt, "131", department);
    };
    sell("2024-03-15", 2, 30000, QStringLiteral("Bán lẻ"));
    sell("2024-03-20", 1, 30000, std::nullopt);
    sell("2024-04-02", 3, 25000, QStringLiteral("Bán sỉ"));
    // An empty text is a department of its own, kept apart from the missing one, which is grouped
    // under "(Chưa xác định)".
    sell("2024-04-03", 1, 8000, QString(""));
    sell("2024-05-10", 1, 20000, std::nullopt);
    sell("2024-05-11", 1, 20000, QStringLiteral("Bán lẻ"));  // after the range
    sell("2024-03-14", 1, 20000, QStringLiteral("Bán lẻ"));  // before it
    // A journal voucher crediting 511 is no sales invoice.
    post("PKT", "2024-04-05", {line("131", "511", 1000000)});
    // An invoice kept on sub-accounts of 511 and 632 counts as the income
    // statement counts it.
    db::exec(conn, "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('6321', 'Giá vốn', '632', 6)");
    // Posted directly and without a department, it joins that group: 30,000 + 20,000 + 5,000 =
    // 55,000 of revenue and 20,100 of cost.
    post("HDBH", "2024-05-10", {line("131", "5111", 5000), line("6321", "156", 100)});

    // Groups come with the highest revenue first. The sales of 14 March and 11 May are missing, so
    // this range is taken by the day, not by whole months.
    EXPECT_EQ(groups_of(fr::profitability_by_department(conn, "2024-03-15", "2024-05-10")),
              (QStringList{"Bán sỉ 75000 30000", "Bán lẻ 60000 20000", "(Chưa xác định) 55000 20100", " 8000 10000"}));
    EXPECT_EQ(groups_of(fr::sales_by_time(conn, "2024-03-15", "2024-05-10")),
              (QStringList{"2024-03 90000 30000", "2024-04 83000 40000", "2024-05 25000 10100"}));
    EXPECT_TRUE(fr::profitability_by_department(conn, "2024-06-01", "2024-06-30").empty());
    EXPECT_TRUE(fr::sales_by_time(conn, "2024-05-10", "2024-03-15").empty());
}

// ---------------------------------------------------------------- production cost by month

TEST_F(FinancialReportsTest, ProductionCostOfTheOrdersFinishedEachMonth) {
    namespace pr = production;
    const qint64 steel = item("VT01", "152");
    const qint64 table = item("TP01", "155");
    const qint64 chair = item("TP02", "155");
    inventory::record_import(conn, steel, "2025-01-01", 1000, 10000, "331", "PN1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    // Reads the id back by the order number, so each number may be used only once within the test.
    auto order = [&](const char* no) {
        pr::create_order(conn, no, table, 10, "2025-01-02");
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    };
    // January: one order of 1,300,000 for 10 tables.
    const qint64 a = order("LSX01");
    // 100 x 10,000 = 1,000,000 of steel; with the labour of 300,000 the order comes to 1,300,000.
    pr::issue_material(conn, a, steel, 100, "2025-01-05", "PX1", "Xuất");
    pr::add_order_cost(conn, a, "2025-01-06", 300000, "334", "CP1", "Lương", "labor");
    pr::receive_finished_goods(conn, a, 10, "2025-01-20", "NTP1", "Nhập");
    // February: an order of two products (3 and 7.5) and one of 5 tables;
    // an order returning material and still open counts nowhere.
    const qint64 b = order("LSX02");
    pr::add_order_cost(conn, b, "2025-02-01", 123456, "334", "CP2", "Lương", "labor");
    // Quantities of different products are simply added up: 3 + 7.5 here, plus the 5 tables of the
    // next order, make 15.5 for February.
    pr::receive_finished_goods_multi(conn, b, {{table, 3, 1}, {chair, 7.5, 1}}, "2025-02-10", "NTP2", "Nhập");
    const qint64 c = order("LSX03");
    pr::issue_material(conn, c, steel, 20, "2025-02-03", "PX2", "Xuất");
    pr::receive_finished_goods(conn, c, 5, "2025-02-28", "NTP3", "Nhập");
    const qint64 d = order("LSX04");
    pr::issue_material(conn, d, steel, 10, "2025-02-03", "PX3", "Xuất");
    // Material was issued and returned in February, but nothing was finished, so neither the order
    // nor its remaining cost may show up in that month.
    pr::return_material(conn, d, steel, 4, "2025-02-04", "NL1", "Trả");
    // Finished goods received without an order are no production.
    inventory::record_import(conn, table, "2025-02-05", 8, 50000, "154", "PN2", "Nhập");

    const auto months = fr::cost_by_time(conn, "2025-01-01", "2025-03-31");
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].month, "2025-01");
    EXPECT_EQ(months[0].orders, 1);
    // The report must agree with the order's own total, besides matching the fixed figure below.
    EXPECT_EQ(months[0].cost, pr::order_total_cost(conn, a));
    EXPECT_EQ(months[0].cost, 1300000);
    EXPECT_EQ(months[0].quantity, 10);
    EXPECT_EQ(months[0].average(), 130000);
    EXPECT_EQ(months[1].month, "2025-02");
    EXPECT_EQ(months[1].orders, 2);
    EXPECT_EQ(months[1].cost, 123456 + 200000);
    EXPECT_EQ(months[1].quantity, 15.5);
    // The average is total cost over total quantity, not the mean of the two orders' unit costs.
    EXPECT_DOUBLE_EQ(months[1].average(), 323456 / 15.5);

    // The order finished on 28 February drops out, so the range cuts by day within the month.
    EXPECT_EQ(fr::cost_by_time(conn, "2025-02-01", "2025-02-27").at(0).orders, 1);
    EXPECT_TRUE(fr::cost_by_time(conn, "2025-03-01", "2025-03-31").empty());
    EXPECT_TRUE(fr::cost_by_time(conn, "2025-03-31", "2025-01-01").empty());
    // With no quantity the average is defined as 0, which avoids a division by zero.
    EXPECT_EQ(fr::ProductionMonth{}.average(), 0);
}

}  // namespace
