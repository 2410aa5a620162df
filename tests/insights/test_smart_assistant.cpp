// The assistant's amounts, partner debts and entry suggestions on a small
// history that each test writes.
#include "core/db_voucher_delete.h"
#include "insights/smart_assistant.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <gtest/gtest.h>

namespace sa = smart_assistant;

namespace {

// One posting line in short form; post turns it into the ledger's own line type with the remaining
// fields empty.
struct Line {
    const char* debit;
    const char* credit;
    double amount;
};

// Vouchers are posted through the approval module instead of being inserted by hand, so the
// suggestions and balances read rows shaped like those of real entry.
class AssistantTest : public testing_support::DbTest {
protected:
    // A missing limit is stored as NULL and a limit of 0 as 0; the credit check treats both as
    // having no limit.
    qint64 partner(const QString& code, const QString& name, std::optional<double> credit_limit = std::nullopt) {
        db::exec(conn, "INSERT INTO partners (code, name, credit_limit) VALUES (?, ?, ?)",
                 {code, name, credit_limit ? QVariant(*credit_limit) : QVariant()});
        return db::last_insert_id(conn);
    }
    // Returns the voucher id, which tests need to leave a voucher out of a balance or to link
    // prices and stock moves to it. A number is passed only where a test depends on it; otherwise
    // type plus counter keeps numbers apart.
    qint64 post(const QString& type, const QString& date, std::optional<qint64> partner_id,
                const std::vector<Line>& lines, const QString& description = QString(),
                const QString& due_date = QString(), const QString& no = QString()) {
        std::vector<voucher_approval::PostingLine> ls;
        for (const Line& l : lines) ls.push_back({l.debit, l.credit, l.amount, {}, {}});
        voucher_approval::VoucherExtras extras;
        // The due date stays unset when none is given, which is a case of its own: the invoice
        // then counts as due on its own date.
        if (!due_date.isEmpty()) extras.due_date = due_date;
        return voucher_approval::submit_or_post(
                   conn, type, no.isEmpty() ? type + QString::number(++seq) : no, date,
                   description.isEmpty() ? std::nullopt : std::optional<QString>(description), partner_id, ls,
                   std::nullopt, extras)
            .voucher_id;
    }
    qint64 item(const QString& code) {
        db::exec(conn, "INSERT INTO items (code, name) VALUES (?, ?)", {code, code});
        return db::last_insert_id(conn);
    }
    int seq = 0;
    // The debt functions take the day as an argument, so these tests need no pinned clock.
    const QDate today{2025, 3, 20};
};

TEST(AssistantText, AmountsAreWholeDongGroupedWithTheSign) {
    // Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and 1,234,567.5 gives
    // 1,234,568. Rounding halves upwards would break the first of these.
    const std::pair<double, const char*> cases[] = {
        {12500000, "12,500,000đ"}, {0, "0đ"},       {2.5, "2đ"},          {3.5, "4đ"},
        {1234567.5, "1,234,568đ"}, {-500, "-500đ"}, {-1234.6, "-1,235đ"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(sa::_fmt(v), QString::fromUtf8(text)) << v;
}

// The walk of the balance over the newest invoices, with the worked example:
// invoices of 100,000 due in 3 days, 80,000 due 10 days ago, 60,000 due 40
// days ago.
TEST_F(AssistantTest, OpenBalanceLiesOnTheNewestInvoices) {
    const qint64 a = partner("KH01", "An");
    post("HDBH", "2025-01-25", a, {{"131", "511", 60000}}, {}, "2025-02-08");
    post("HDBH", "2025-02-20", a, {{"131", "511", 80000}}, {}, "2025-03-10");
    post("HDBH", "2025-03-15", a, {{"131", "511", 100000}}, {}, "2025-03-23");
    // 240,000 invoiced less 90,000 paid. The receipt is not matched to an invoice; only the
    // remaining balance is spread, newest invoice first.
    post("PT", "2025-03-16", a, {{"111", "131", 90000}});  // balance 150,000

    auto rows = sa::open_invoices_by_partner(conn, today, true, a);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "An");
    EXPECT_DOUBLE_EQ(rows[0].balance, 150000);
    // The newest invoice takes its full 100,000. The 50,000 left falls on the one due 10 March,
    // ten days late, and the January invoice gets nothing, so its 40 days do not show.
    EXPECT_DOUBLE_EQ(rows[0].due_soon, 100000);
    EXPECT_DOUBLE_EQ(rows[0].overdue, 50000);
    EXPECT_EQ(rows[0].oldest_overdue_days, 10);

    // Now all three invoices are filled: 100,000 due soon and 80,000 + 60,000 overdue. The last
    // 10,000 finds no invoice and is counted in the balance alone.
    post("PC", "2025-03-18", a, {{"131", "111", 100000}});  // a refund: balance 250,000, 10,000 uncovered
    rows = sa::open_invoices_by_partner(conn, today, true, a);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].due_soon, 100000);
    EXPECT_DOUBLE_EQ(rows[0].overdue, 140000);
    EXPECT_EQ(rows[0].oldest_overdue_days, 40);
}

TEST_F(AssistantTest, DueDateBoundariesAndPartnersWithoutInvoices) {
    // Each row is one purchase of 1,000 dated 15 March, five days before today, seen from the
    // payable side.
    struct Case {
        const char* due;  // "" for none: due on the invoice's own date
        double overdue, due_soon;
        int oldest;
    };
    const Case cases[] = {
        {"2025-03-20", 0, 1000, 0},  // today: due soon
        {"2025-03-27", 0, 1000, 0},  // today + 7: due soon
        {"2025-03-28", 0, 0, 0},     // a day later: neither
        {"2025-03-19", 1000, 0, 1},  // yesterday: one day overdue
        {"", 1000, 0, 5},            // no due date: due on 2025-03-15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        // A new partner for every row keeps the balances apart, since they are totalled by
        // partner.
        const qint64 p = partner(QStringLiteral("P%1").arg(++seq), "X");
        post("PNM", "2025-03-15", p, {{"156", "331", 1000}}, {}, QString::fromUtf8(c.due));
        // The third argument picks the side: true for what customers owe, false for what is owed
        // to suppliers.
        const auto rows = sa::open_invoices_by_partner(conn, today, false, p);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_DOUBLE_EQ(rows[0].overdue, c.overdue);
        EXPECT_DOUBLE_EQ(rows[0].due_soon, c.due_soon);
        EXPECT_EQ(rows[0].oldest_overdue_days, c.oldest);
    }

    // Half a đồng or less is no debt; one đồng is, on the newest invoice.
    const qint64 half = partner("H", "Half");
    // Invoice and receipt cancel out, so the partner must not be listed at all, not even with a
    // balance of zero.
    post("HDBH", "2025-03-01", half, {{"131", "511", 1000}});
    post("PT", "2025-03-02", half, {{"111", "131", 1000}});
    EXPECT_TRUE(sa::open_invoices_by_partner(conn, today, true, half).empty());
    const qint64 one = partner("O", "One");
    post("HDBH", "2025-03-01", one, {{"131", "511", 1000}});
    post("HDBH", "2025-03-02", one, {{"131", "511", 1000}});
    // 2,000 less 1,999 leaves 1, placed on the invoice of 2 March and so 18 days old. Placed on
    // the older invoice it would be 19.
    post("PT", "2025-03-03", one, {{"111", "131", 1999}});
    auto rows = sa::open_invoices_by_partner(conn, today, true, one);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].overdue, 1);
    EXPECT_EQ(rows[0].oldest_overdue_days, 18);

    // An opening balance alone: listed, with nothing overdue or due soon.
    const qint64 opening = partner("S", "Opening");
    // An opening balance is no invoice: it raises what is owed, but has no due date to judge it
    // by.
    post("SDDK", "2025-01-01", opening, {{"131", "000", 5000}});
    rows = sa::open_invoices_by_partner(conn, today, true, opening);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].balance, 5000);
    EXPECT_DOUBLE_EQ(rows[0].overdue + rows[0].due_soon, 0);

    // Every partner, ascending by id. An invoice whose due date cannot be
    // read takes its share as neither overdue nor due soon, and the older
    // invoices keep what is left.
    EXPECT_EQ(sa::open_invoices_by_partner(conn, today, true).size(), 2u);
    post("HDBH", "2025-03-04", one, {{"131", "511", 10}}, {}, "04/03/2025");
    rows = sa::open_invoices_by_partner(conn, today, true, one);
    ASSERT_EQ(rows.size(), 1u);
    // Of the 11 owed, 10 lie on the newest invoice with the unreadable date and 1 goes on to the
    // invoice of 2 March. Skipping the unreadable invoice would wrongly make older ones overdue by
    // more.
    EXPECT_DOUBLE_EQ(rows[0].balance, 11);
    EXPECT_DOUBLE_EQ(rows[0].due_soon, 0);
    EXPECT_DOUBLE_EQ(rows[0].overdue, 1);
    EXPECT_EQ(rows[0].oldest_overdue_days, 18);
}

TEST_F(AssistantTest, BalancesAndTheCreditLimit) {
    // The parent code makes 1311 part of 131, so a posting on it must count in the customer's
    // balance.
    db::exec(
        conn,
        "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('1311', 'Phải thu chi tiết', '131', 1)");
    const qint64 c = partner("KH", "Khách", 100000000);
    // Both lines debit 131, so this one voucher adds 66,000,000.
    const qint64 first = post("HDBH", "2025-03-01", c, {{"131", "511", 60000000}, {"131", "3331", 6000000}});
    post("HDBH", "2025-03-02", c, {{"131", "511", 30000000}});
    post("PT", "2025-03-03", c, {{"111", "131", 6000000}, {"1311", "511", 7}});  // sub-accounts count
    post("PNM", "2025-03-03", c, {{"156", "331", 500}, {"331", "111", 200}});
    // 66,000,000 + 30,000,000 - 6,000,000 + 7. The trailing 7 shows whether the sub-account was
    // included.
    EXPECT_DOUBLE_EQ(sa::receivable_balance(conn, c), 90000007);
    // With a voucher id the balance is taken as if that voucher were not posted: 66,000,000 less.
    EXPECT_DOUBLE_EQ(sa::receivable_balance(conn, c, first), 24000007);
    // Receivable and payable of the same partner are kept apart and not netted; each is positive
    // when owed.
    EXPECT_DOUBLE_EQ(sa::payable_balance(conn, c), 300);

    // 90,000,007 + 9,999,993 meets the limit of 100,000,000 exactly, which is still allowed.
    auto r = sa::credit_limit_check(conn, c, 9999993);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->after, 100000000);
    EXPECT_FALSE(r->over);
    EXPECT_DOUBLE_EQ(r->over_amount, 0);
    r = sa::credit_limit_check(conn, c, 9999993.5);  // the limit plus half a đồng
    EXPECT_FALSE(r->over);
    // One đồng beyond the limit, and so past the tolerance of half a đồng; the excess is measured
    // from the limit itself.
    r = sa::credit_limit_check(conn, c, 9999994);
    EXPECT_TRUE(r->over);
    EXPECT_DOUBLE_EQ(r->over_amount, 1);
    // The check can leave a voucher out as well, so that an invoice already in the books is not
    // counted a second time next to its new amount.
    EXPECT_DOUBLE_EQ(sa::credit_limit_check(conn, c, 0, first)->balance, 24000007);

    // No limit to check gives no result at all, which differs from a result that is not over. A
    // zero limit, none, an unknown id and no partner are alike in this.
    EXPECT_FALSE(sa::credit_limit_check(conn, partner("Z", "Zero", 0), 5));
    EXPECT_FALSE(sa::credit_limit_check(conn, partner("N", "None"), 5));
    EXPECT_FALSE(sa::credit_limit_check(conn, 4242, 5));
    EXPECT_FALSE(sa::credit_limit_check(conn, std::nullopt, 5));
}

TEST_F(AssistantTest, DebtNoteClausesInOrder) {
    // The worked example: 12,500,000 owed, 4,000,000 of it 35 days overdue,
    // a limit of 20,000,000.
    const qint64 c = partner("KH", "Khách", 20000000);
    // Due 13 February: 15 days to the end of that month and 20 in March make the 35. The second
    // invoice is due after the seven-day window and adds nothing to the overdue part.
    post("HDBH", "2025-02-01", c, {{"131", "511", 4000000}}, {}, "2025-02-13");
    post("HDBH", "2025-03-18", c, {{"131", "511", 8500000}}, {}, "2025-04-17");
    EXPECT_EQ(sa::partner_debt_note(conn, c, today),
              "Khách đang nợ bạn 12,500,000đ (quá hạn 4,000,000đ, lâu nhất 35 ngày); "
              "Hạn mức nợ 20,000,000đ: còn được nợ thêm 7,500,000đ");

    // Owed to it as well: the payable clause comes last, without an age.
    post("PNM", "2025-03-01", c, {{"156", "331", 3000000}}, {}, "2025-03-10");
    // 20,000,000 - 12,500,000 leaves 7,500,000. The purchase of 3,000,000 does not widen that
    // room, as the limit looks at the receivable alone.
    EXPECT_EQ(sa::partner_debt_note(conn, c, today),
              "Khách đang nợ bạn 12,500,000đ (quá hạn 4,000,000đ, lâu nhất 35 ngày); "
              "Hạn mức nợ 20,000,000đ: còn được nợ thêm 7,500,000đ; "
              "Bạn đang nợ nhà cung cấp 3,000,000đ (quá hạn 3,000,000đ)");

    // With nothing owed the debt clause drops out but the limit clause stays. The wording changes
    // at the limit itself: owing exactly 10,000,000 already reads as exceeded, by 0đ.
    const struct {
        double limit, owed;
        const char* note;
    } limits[] = {
        {10000000, 0, "Hạn mức nợ 10,000,000đ: còn được nợ thêm 10,000,000đ"},
        {10000000, 10000000, "Khách đang nợ bạn 10,000,000đ; Hạn mức nợ 10,000,000đ: ĐÃ VƯỢT 0đ"},
        {10000000, 10000001, "Khách đang nợ bạn 10,000,001đ; Hạn mức nợ 10,000,000đ: ĐÃ VƯỢT 1đ"},
    };
    for (const auto& l : limits) {
        const qint64 p = partner(QStringLiteral("L%1").arg(++seq), "L", l.limit);
        // A due date well ahead keeps the overdue clause out of the expected notes.
        if (l.owed > 0) post("HDBH", "2025-03-19", p, {{"131", "511", l.owed}}, {}, "2025-04-30");
        EXPECT_EQ(sa::partner_debt_note(conn, p, today), QString::fromUtf8(l.note));
    }

    // No partner, a partner with neither debt nor limit, and an unknown id each give empty text,
    // so a caller need not tell them apart.
    EXPECT_EQ(sa::partner_debt_note(conn, std::nullopt, today), "");
    EXPECT_EQ(sa::partner_debt_note(conn, partner("Q", "Quiet"), today), "");
    EXPECT_EQ(sa::partner_debt_note(conn, 4242, today), "");
}

TEST_F(AssistantTest, EntryPairPartnerFirstTiesToTheLaterDateNoClearingLines) {
    const qint64 a = partner("A", "A");
    const qint64 b = partner("B", "B");
    // Type-wide: 642/331 twice (latest 2025-03-02), 642/111 twice (latest
    // 2025-03-05), 131/000 three times but never proposed.
    post("PKT", "2025-03-01", b, {{"642", "331", 1}, {"642", "331", 2}}, "Phí B");
    // Lines are counted, not vouchers: the single voucher of B already gives its pair two uses,
    // which this voucher and the next together only equal.
    post("PKT", "2025-03-05", std::nullopt, {{"642", "111", 1}});
    post("PKT", "2025-03-04", std::nullopt, {{"642", "111", 1}}, "Chi tiền");
    // Three uses would win outright, so this shows that pairs with 000 are dropped before the
    // counting decides.
    post("PKT", "2025-03-06", partner("C", "C"), {{"131", "000", 1}, {"131", "000", 1}, {"131", "000", 1}});
    // A's own vouchers are of type PC and must not influence a suggestion for PKT.
    post("PC", "2025-03-07", a, {{"6422", "111", 1}, {"6422", "111", 1}, {"6422", "111", 1}});

    auto s = sa::suggest_entry(conn, "PKT", a);  // no PKT of A: the type's pair, no description
    ASSERT_TRUE(s);
    EXPECT_EQ(s->debit, "642");
    // Both pairs have two uses, and 642/111 wins by its later date, 5 March.
    EXPECT_EQ(s->credit, "111");
    EXPECT_EQ(s->description, "");
    EXPECT_EQ(s->scope, "thường dùng nhất cho loại chứng từ này");

    s = sa::suggest_entry(conn, "PKT", b);
    // B's own habit comes before the type-wide choice, which would have been 111, and only then is
    // a description offered along with it.
    EXPECT_EQ(s->credit, "331");
    EXPECT_EQ(s->description, "Phí B");
    EXPECT_EQ(s->scope, "đối tượng này thường dùng");

    // The pair's description is that of its latest voucher, by date then id.
    post("PKT", "2025-03-01", b, {{"642", "331", 3}}, "Phí B mới");
    // Posted last but dated earliest, so ordering by id alone would pick "Phí B cũ". Of the two
    // vouchers of 1 March, the later id wins.
    post("PKT", "2025-02-01", b, {{"642", "331", 3}}, "Phí B cũ");
    EXPECT_EQ(sa::_best_pair(conn, "PKT", b)->description, "Phí B mới");

    // Without any voucher of the type there is nothing to count and no suggestion, with or without
    // a partner.
    EXPECT_FALSE(sa::suggest_entry(conn, "BN", a));
    EXPECT_FALSE(sa::suggest_entry(conn, "SDDK"));
}

TEST_F(AssistantTest, CounterAccountsOfALineAndOfACashVoucher) {
    const qint64 a = partner("A", "A");
    post("PC", "2025-03-01", a, {{"331", "111", 1}}, "Trả NCC A");
    post("PC", "2025-03-02", std::nullopt, {{"642", "111", 1}}, "Chi phí");
    post("PC", "2025-03-03", std::nullopt, {{"6422", "111", 1}}, "Khác");  // same count, later date
    // Two uses against one each for the others: 000 would be proposed if the clearing account were
    // not left out.
    post("PC", "2025-03-04", std::nullopt, {{"000", "111", 1}, {"000", "111", 1}});

    // The side says where the known account stands, and the answer is the account on the opposite
    // side of the same lines.
    auto c = sa::suggest_counter_account(conn, "PC", "credit", "111", a);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->account, "331");
    EXPECT_EQ(c->scope, "đối tượng này thường dùng");
    // "có" is understood as the credit side. B has no vouchers, so the search widens to all
    // partners, where 642 and 6422 tie and the later date gives 6422.
    c = sa::suggest_counter_account(conn, "PC", "có", "111", partner("B", "B"));
    EXPECT_EQ(c->account, "6422");
    EXPECT_EQ(c->scope, "thường dùng cùng TK này");
    c = sa::suggest_counter_account(conn, "PC", "debit", "6422");
    EXPECT_EQ(c->account, "111");
    // No PC voucher debits 111, and the account is not looked up on the other side instead.
    EXPECT_FALSE(sa::suggest_counter_account(conn, "PC", "debit", "111"));
    EXPECT_FALSE(sa::suggest_counter_account(conn, "PT", "credit", "111"));

    // Here the account comes before the side, the reverse of suggest_counter_account. Both
    // arguments are text, so swapping them would still compile.
    auto o = sa::suggest_other_account(conn, "PC", "111", "credit", a);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->account, "331");
    EXPECT_EQ(o->description, "Trả NCC A");
    EXPECT_EQ(o->scope, "đối tượng này thường dùng");
    // A side of "anything" is read as credit, since it finds the credited 111; "debit" further
    // down finds nothing. The type-wide answer comes without a description.
    o = sa::suggest_other_account(conn, "PC", "111", "anything", std::nullopt);
    EXPECT_EQ(o->account, "6422");
    EXPECT_EQ(o->description, "");
    EXPECT_EQ(o->scope, "thường dùng nhất cho loại phiếu này");
    EXPECT_FALSE(sa::suggest_other_account(conn, "PC", "111", "debit"));
}

TEST_F(AssistantTest, LastPricesPreferThePartnersOwnHistory) {
    const qint64 a = partner("A", "A");
    const qint64 b = partner("B", "B");
    const qint64 sold = item("VT01");
    const qint64 never = item("VT02");
    // The numbers are fixed because the receipt posted later reuses HD002.
    const qint64 hd1 = post("HDBH", "2025-03-01", a, {{"131", "511", 1}}, {}, {}, "HD001");
    const qint64 hd2 = post("HDBH", "2025-03-02", b, {{"131", "511", 1}}, {}, {}, "HD002");
    // A mistaken invoice at 999, deleted: its price is offered no more.
    const qint64 wrong = post("HDBH", "2025-03-05", b, {{"131", "511", 1}}, {}, {}, "HD003");
    // Two rows share the date and voucher of HD002, so that only the row id can tell 120 from 125.
    for (const auto& [date, price, no, voucher] :
         std::vector<std::tuple<QString, double, QString, qint64>>{{"2025-03-01", 100, "HD001", hd1},
                                                                   {"2025-03-02", 120, "HD002", hd2},
                                                                   {"2025-03-02", 125, "HD002", hd2},
                                                                   {"2025-03-05", 999, "HD003", wrong}})
        db::exec(conn,
                 "INSERT INTO item_price_history (item_id, price_date, sale_price, voucher_no, voucher_id) "
                 "VALUES (?,?,?,?,?)",
                 {sold, date, price, no, voucher});
    // Shows that the mistaken price really was offered first; otherwise the checks after the
    // deletion would prove nothing.
    EXPECT_EQ(sa::last_sale_price(conn, sold).price, 999);
    // Deleting goes through the stock module, and the price row linked to the voucher must stop
    // counting with it.
    stock_guard::delete_voucher(conn, wrong);
    // A cash receipt of customer A numbered like B's invoice gives A none of
    // B's prices.
    post("PT", "2025-03-06", a, {{"111", "131", 1}}, {}, {}, "HD002");

    // A has one sale, at 100. Matching by voucher number would also credit A with 125, later in
    // date, so the link has to be the voucher id.
    auto p = sa::last_sale_price(conn, sold, a);
    EXPECT_EQ(p.price, 100);
    EXPECT_EQ(p.scope, "khách này");
    // C never bought the item, so the latest price of any customer is offered and the scope says
    // so.
    p = sa::last_sale_price(conn, sold, partner("C", "C"));
    EXPECT_EQ(p.price, 125);  // same date: the higher id
    EXPECT_EQ(p.scope, "chung");
    // An item without history leaves price and scope empty instead of giving a price of 0.
    EXPECT_FALSE(sa::last_sale_price(conn, never, a).price);
    EXPECT_FALSE(sa::last_sale_price(conn, never).scope);

    // Books a voucher together with its stock move; the purchase price is read from the unit cost
    // of the move, tied to supplier and type through the voucher.
    auto receipt = [&](const QString& type, const QString& date, std::optional<qint64> supplier, double cost) {
        const qint64 v = post(type, date, supplier, {{"156", "331", cost}});
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, ?, 'IN', 1, ?, ?)",
                 {sold, date, cost, v});
    };
    receipt("PNM", "2025-03-01", a, 50);
    receipt("PNM", "2025-03-03", b, 60);
    receipt("PNK", "2025-03-09", a, 99);  // not a purchase receipt
    p = sa::last_purchase_price(conn, sold, a);
    // Supplier B's 60 is newer, but the partner's own last price has precedence.
    EXPECT_EQ(p.price, 50);
    EXPECT_EQ(p.scope, "nhà cung cấp này");
    p = sa::last_purchase_price(conn, sold);
    // The PNK of 9 March at 99 is the latest move, yet only the PNM receipts count, so the answer
    // is 60.
    EXPECT_EQ(p.price, 60);
    EXPECT_EQ(p.scope, "chung");
    EXPECT_FALSE(sa::last_purchase_price(conn, never, a).price);
}

TEST_F(AssistantTest, RecentDescriptionsOncePerTextNewestFirst) {
    post("PC", "2025-03-01", std::nullopt, {{"642", "111", 1}}, "Tiền điện");
    post("PC", "2025-03-05", std::nullopt, {{"642", "111", 1}}, "Tiền nước");
    post("PC", "2025-03-09", std::nullopt, {{"642", "111", 1}}, "Tiền điện");
    post("PC", "2025-03-10", std::nullopt, {{"642", "111", 1}}, "   ");
    post("PC", "2025-03-11", std::nullopt, {{"642", "111", 1}}, "Chi mua (dữ liệu mẫu)");
    post("PT", "2025-03-12", std::nullopt, {{"111", "511", 1}}, "Thu bán lẻ");

    // "Tiền điện" is placed by its latest use, 9 March, and listed once. The blank text and the
    // one marked as sample data are newer but left out.
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}), QStringList({"Tiền điện", "Tiền nước"}));
    // The limit applies after the types are merged, not to each type: PT gives the first text and
    // PC the second.
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC", "PT"}, 2), QStringList({"Thu bán lẻ", "Tiền điện"}));
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}, 1), QStringList({"Tiền điện"}));
    // An empty list of types means no types, not all of them.
    EXPECT_TRUE(sa::recent_descriptions(conn, {}).isEmpty());

    // Texts whose latest date ties at the limit come greatest text first,
    // whatever their posting order.
    post("PC", "2025-03-05", std::nullopt, {{"642", "111", 1}}, "Bảo vệ");
    post("PC", "2025-03-01", std::nullopt, {{"642", "111", 1}}, "Ăn trưa");
    // "Bảo vệ" and "Tiền nước" are both dated 5 March. The limit leaves room for one of them, and
    // the greater text gets it although it was posted earlier.
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}, 2), QStringList({"Tiền điện", "Tiền nước"}));
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}, 3), QStringList({"Tiền điện", "Tiền nước", "Bảo vệ"}));
    // A limit of -1 returns every text.
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}, -1), QStringList({"Tiền điện", "Tiền nước", "Bảo vệ", "Ăn trưa"}));
}

// A few texts repeated over several years are answered by the distinct
// texts, many texts by the newest vouchers: both give the same list.
TEST_F(AssistantTest, RecentDescriptionsAreTheSameOverFewAndManyTexts) {
    // This text is old in PC and new in PT, so its place depends on the types asked: third for PC
    // alone, first when PT is included.
    post("PC", "2023-06-01", std::nullopt, {{"642", "111", 1}}, "Tạm ứng");
    post("PT", "2025-01-02", std::nullopt, {{"111", "141", 1}}, "Tạm ứng");
    post("PC", "2024-12-31", std::nullopt, {{"642", "111", 1}}, "Tiền điện");
    post("PC", "2023-02-01", std::nullopt, {{"642", "111", 1}}, "Tiền điện");
    post("PC", "2024-12-31", std::nullopt, {{"642", "111", 1}}, "Tiền nước");
    post("PC", "2025-01-03", std::nullopt, {{"642", "111", 1}}, "");
    // The marker is written with a capital here and the voucher still has to be left out.
    post("PC", "2025-01-04", std::nullopt, {{"642", "111", 1}}, "Chi (Dữ liệu mẫu)");
    post("PC", "2022-05-05", std::nullopt, {{"642", "111", 1}}, "Ăn trưa");
    struct Case {
        QStringList types;
        int limit;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{"PC"}, 300, {"Tiền điện", "Tiền nước", "Tạm ứng", "Ăn trưa"}},
        {{"PC"}, 2, {"Tiền điện", "Tiền nước"}},
        {{"PC", "PT"}, 2, {"Tạm ứng", "Tiền điện"}},
        {{"PT", "PC"}, 3, {"Tạm ứng", "Tiền điện", "Tiền nước"}},
        {{"BN"}, 300, {}},
    };
    // The same expectations are run over two sizes of the books. With only_full, a case is kept
    // only if its list fills the limit, because added older texts would lengthen a shorter list
    // but cannot displace a full one.
    const auto check = [&](const char* books, bool only_full) {
        for (const Case& c : cases) {
            if (only_full && c.expected.size() != c.limit) continue;
            EXPECT_EQ(sa::recent_descriptions(conn, c.types, c.limit), c.expected)
                << books << " " << c.types.join(',').toStdString() << " " << c.limit;
        }
    };
    check("few texts", false);
    EXPECT_EQ(sa::recent_descriptions(conn, {"PC"}, -1), cases.front().expected);
    // Many more texts, all older than those of the full lists.
    for (int i = 0; i < 40; ++i)
        post("PC", "2021-03-01", std::nullopt, {{"642", "111", 1}}, QStringLiteral("Chi cũ %1").arg(i));
    // Gives PT a second text, so the last check shows that the forty texts of PC do not leak into
    // a list for PT.
    post("PT", "2021-03-01", std::nullopt, {{"111", "511", 1}}, "Thu cũ");
    // Of the five cases, the three with limits of 2, 2 and 3 remain; those with a limit of 300 are
    // skipped.
    check("many texts", true);
    EXPECT_EQ(sa::recent_descriptions(conn, {"PT"}, 300), QStringList({"Tạm ứng", "Thu cũ"}));
}

}  // namespace

TEST_F(AssistantTest, TypicalPaymentDaysIsTheMedianOfPositiveTerms) {
    struct Case {
        std::vector<int> terms;
        std::optional<int> expected;
    };
    // An even count takes the mean of the middle two, halves going to the even number: 12.5 and
    // 11.5 both give 12. Terms of zero or less are dropped first, so {0, 30} gives 30 and {0, -5}
    // gives nothing.
    const Case cases[] = {
        {{10, 15}, 12}, {{10, 13}, 12}, {{30, 45, 60}, 45}, {{0, 30}, 30}, {{0, -5}, std::nullopt}, {{}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // Each row gets its own supplier, as the terms of one partner are pooled.
        const qint64 p = partner(QStringLiteral("NCC%1").arg(n), QStringLiteral("N%1").arg(n));
        for (int days : c.terms)
            post("PNM", "2025-01-10", p, {{"156", "331", 100}}, {},
                 QDate(2025, 1, 10).addDays(days).toString(Qt::ISODate));
        post("HDBH", "2025-01-10", p, {{"131", "511", 100}}, {}, "2025-03-10");  // another type: not counted
        EXPECT_EQ(sa::typical_payment_days(conn, p, {"PNM"}), c.expected) << n;
    }
    const qint64 p = partner("NCCX", "X");
    post("PNM", "2025-01-10", p, {{"156", "331", 100}}, {}, "2025-01-20");
    EXPECT_EQ(sa::typical_payment_days(conn, p, {"PNM"}), 10);
    // No types and no partner each give no answer, even though this supplier has a term of 10 days
    // on file.
    EXPECT_FALSE(sa::typical_payment_days(conn, p, {}));
    EXPECT_FALSE(sa::typical_payment_days(conn, std::nullopt, {"PNM"}));
    // Only the ten latest vouchers with a due date count.
    for (int i = 0; i < 10; ++i) post("PNM", "2025-02-01", p, {{"156", "331", 100}}, {}, "2025-02-04");
    // The ten vouchers of February, each with a term of three days, are later than the one of
    // January with ten.
    EXPECT_EQ(sa::typical_payment_days(conn, p, {"PNM"}), 3);
}

// Prices risen (purchases) or fallen (sales) beyond the thresholds, strictly,
// against the partner's own last price; then the invoice size.
TEST_F(AssistantTest, AnomalyWarningsFlagPricesAndInvoiceSize) {
    const qint64 a = partner("NCC1", "An");
    const qint64 b = partner("NCC2", "Bình");
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('G', 'Gạo tẻ')");
    const qint64 rice = db::last_insert_id(conn);
    // The voucher amount feeds the average invoice size and the unit cost feeds the price check,
    // so the two can be tested apart.
    auto receipt = [&](const QString& date, qint64 supplier, double cost) {
        const qint64 v = post("PNM", date, supplier, {{"156", "331", 1000000}});
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, ?, 'IN', 1, ?, ?)",
                 {rice, date, cost, v});
    };
    receipt("2025-03-01", a, 10000);
    receipt("2025-03-02", a, 10000);
    receipt("2025-03-03", a, 10000);
    receipt("2025-03-04", b, 50000);  // more recent, another supplier

    // Against 10,000 a rise of exactly 15% passes and one đồng more is flagged, though it too
    // prints as 15%. A fall to 6,000 is no warning on a purchase. Compared with B's 50,000, none
    // of these would be a rise.
    const std::pair<double, QStringList> purchase_cases[] = {
        {11500, {}},
        {11501, {"Gạo tẻ: giá nhập 11,501đ TĂNG 15% so với lần trước (10,000đ)."}},
        {12000, {"Gạo tẻ: giá nhập 12,000đ TĂNG 20% so với lần trước (10,000đ)."}},
        {6000, {}},
        {0, {}},
    };
    // An invoice total of 0 keeps the size check out of these cases.
    for (const auto& [price, expected] : purchase_cases)
        EXPECT_EQ(sa::anomaly_warnings(conn, "purchase", a, {{rice, price}}, 0), expected) << price;
    const qint64 fresh = item("NEW");
    // With no earlier price there is nothing to compare with, however high the new one is.
    EXPECT_TRUE(sa::anomaly_warnings(conn, "purchase", a, {{fresh, 99999}}, 0).isEmpty());

    const qint64 invoice = post("HDBH", "2025-03-01", std::nullopt, {{"111", "511", 10000}});
    db::exec(conn,
             "INSERT INTO item_price_history (item_id, price_date, sale_price, voucher_id) "
             "VALUES (?, '2025-03-01', 10000, ?)",
             {rice, invoice});
    // Sales are watched in the other direction: exactly 20% down passes, 7,999 is flagged, and a
    // rise to 14,000 is ignored.
    const std::pair<double, QStringList> sale_cases[] = {
        {8000, {}},
        {7999, {"Gạo tẻ: giá bán 7,999đ GIẢM 20% so với lần trước (10,000đ)."}},
        {14000, {}},
    };
    for (const auto& [price, expected] : sale_cases)
        EXPECT_EQ(sa::anomaly_warnings(conn, "sale", std::nullopt, {{rice, price}}, 0), expected) << price;

    // Three receipts of 1,000,000 (the fourth supplier's is not a's).
    const QString size = "Giá trị hóa đơn 5,000,001đ gấp 5.0 lần mức trung bình của đối tượng này (1,000,000đ).";
    // Five times the average of 1,000,000 is still accepted; the warning starts above it, which is
    // why one đồng more prints as 5.0 times.
    EXPECT_TRUE(sa::anomaly_warnings(conn, "purchase", a, {}, 5000000).isEmpty());
    EXPECT_EQ(sa::anomaly_warnings(conn, "purchase", a, {}, 5000001), QStringList{size});
    // Price warnings come before the one about size, in the same list.
    EXPECT_EQ(sa::anomaly_warnings(conn, "purchase", a, {{rice, 12000}}, 5000001),
              (QStringList{"Gạo tẻ: giá nhập 12,000đ TĂNG 20% so với lần trước (10,000đ).", size}));
    // Without a partner there is no average to measure against.
    EXPECT_TRUE(sa::anomaly_warnings(conn, "purchase", std::nullopt, {}, 5000001).isEmpty());
    EXPECT_TRUE(sa::anomaly_warnings(conn, "purchase", b, {}, 99000000).isEmpty());  // one earlier receipt only
}

// Sales under the weighted-average cost of the invoice date, half a đồng
// tolerated; a gift (price 0) and an item without stock are never flagged.
TEST_F(AssistantTest, BelowCostLinesUseTheCostOfTheInvoiceDate) {
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('G', 'Gạo tẻ')");
    const qint64 rice = db::last_insert_id(conn);
    // Has no stock moves, so there is no cost to compare its price with.
    const qint64 empty = item("NONE");
    auto move = [&](const QString& date, double qty, double cost) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                 "VALUES (?, ?, 'IN', ?, ?)",
                 {rice, date, qty, cost});
    };
    move("2025-03-01", 10, 100000);
    // From this day on the average is (10 x 100,000 + 10 x 300,000) / 20 = 200,000.
    move("2025-03-10", 10, 300000);  // later: raises the average to 200,000 from the 10th on

    // On 5 March the cost is 100,000. 99,999.6 is only 0.4 below and passes, while 99,400 and
    // 50,000 are flagged. Lines of the same item are judged one by one, and the result keeps their
    // order.
    const auto flagged = sa::below_cost_lines(
        conn, {{rice, 99400}, {rice, 99999.6}, {rice, 0}, {empty, 1}, {rice, 50000}}, "2025-03-05");
    ASSERT_EQ(flagged.size(), 2u);
    EXPECT_EQ(flagged[0].item_id, rice);
    EXPECT_EQ(flagged[0].name, "Gạo tẻ");
    EXPECT_DOUBLE_EQ(flagged[0].price, 99400);
    EXPECT_DOUBLE_EQ(flagged[0].cost, 100000);
    EXPECT_DOUBLE_EQ(flagged[1].price, 50000);

    // Moves of the invoice date itself count: with the earlier average of 100,000, a price of
    // 150,000 would not be flagged.
    const auto later = sa::below_cost_lines(conn, {{rice, 150000}}, "2025-03-10");
    ASSERT_EQ(later.size(), 1u);
    EXPECT_DOUBLE_EQ(later[0].cost, 200000);
}
