// The asset and tool report reads over registers and months posted through
// the registers' own operations.
#include "assets/fixed_assets.h"
#include "reports/asset_reports.h"
#include "support.h"

#include <QDate>

namespace {

using fixed_assets::Kind;

// Per kind: two items in use, 60,000,000 over 12 and 24 months from January
// 2024 (5,000,000 and 2,500,000 a month), C without department and without
// entries, D disposed of on 2024-03-31; January to April posted (D until
// March). The expense account of B is 6421, so the monthly voucher has two
// account pairs.
class AssetReportsData : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Today is pinned after the last posted month (April) and after C's start on 2024-05-01,
        // so results don't depend on the day the tests run.
        app_clock::set_today(QDate(2024, 5, 10));
        for (Kind kind : {Kind::asset, Kind::tool}) {
            add(kind, "A", 60'000'000, 12, "2024-01-10", "6422", "Văn phòng");
            add(kind, "B", 60'000'000, 24, "2024-01-31", "6421", "Kho");
            add(kind, "D", 12'000'000, 12, "2024-01-01", "6422", "Kho");
            // Months are posted one by one in calendar order while D is still in use, which gives
            // D three entries of 1,000,000 and each of these months a total of 8,500,000
            // (5,000,000 + 2,500,000 + 1,000,000).
            for (const char* month : {"2024-01", "2024-02", "2024-03"}) post(kind, month);
            // The disposal has to stand between the postings of March and April: April's voucher
            // then covers A and B alone, 7,500,000, and D stays at 3,000,000 accumulated. Moving
            // it changes the row counts and totals expected below.
            fixed_assets::dispose(conn, kind, id_of(kind, "D"), "2024-03-31", QStringLiteral("Hỏng"),
                                  kind == Kind::asset ? "TLTS001" : "TLCC001", "Thanh lý");
            add(kind, "C", 15'000'000.5, 36, "2024-05-01", "6422", "");
            // add() hands over an empty text as department, so the column is set to NULL here to
            // make the reports meet a real NULL. The register turns it into an empty text, while
            // the list of increases leaves it without a value.
            db::exec(conn,
                     QStringLiteral("UPDATE %1 SET department = NULL WHERE code = ?")
                         .arg(fixed_assets::register_table(kind)),
                     {code(kind, "C")});
            post(kind, "2024-04");  // C starts in May
        }
    }

    // The same letter is used for both kinds and the prefix keeps them apart: "A" becomes TSA
    // among the assets and CCA among the tools.
    static QString code(Kind kind, const QString& c) { return (kind == Kind::asset ? "TS" : "CC") + c; }
    qint64 id_of(Kind kind, const QString& c) {
        return db::scalar(conn,
                          QStringLiteral("SELECT id FROM %1 WHERE code = ?").arg(fixed_assets::register_table(kind)),
                          {code(kind, c)})
            .toLongLong();
    }
    // Both kinds get the same figures through their own registering operation, which is what lets
    // the tests run one set of expectations over assets and tools.
    void add(Kind kind, const QString& c, double cost, int months, const QString& start, const QString& expense,
             const QString& department) {
        if (kind == Kind::asset)
            fixed_assets::register_asset(conn, code(kind, c), "Tài sản " + c, cost, start, months,
                                         {.expense_account = expense, .department = department});
        else
            fixed_assets::register_tool(conn, code(kind, c), "Công cụ " + c, cost, start, months,
                                        {.expense_account = expense, .department = department});
    }
    // The amounts posted are the ones preview() works out for the month, not figures typed in
    // here, so the reports are checked against what the registers themselves calculate.
    void post(Kind kind, const QString& month) {
        fixed_assets::post(conn, kind, month, fixed_assets::preview(conn, kind, month));
    }
    // The report hands its rows to a callback one at a time; they are copied into a vector so that
    // a test can count, index and total them after the read.
    std::vector<asset_reports::ScheduleRow> schedule(Kind kind, const QString& from, const QString& to) {
        std::vector<asset_reports::ScheduleRow> out;
        asset_reports::schedule(conn, kind, from, to, [&](const asset_reports::ScheduleRow& r) { out.push_back(r); });
        return out;
    }
};

TEST_F(AssetReportsData, RegistersAndSummariesHoldTheItemsInUse) {
    for (Kind kind : {Kind::asset, Kind::tool}) {
        SCOPED_TRACE(kind == Kind::asset ? "assets" : "tools");
        const auto reg = asset_reports::register_of(conn, kind);
        // A fatal check, because the lines below index the rows: with fewer than three they would
        // read past the end.
        ASSERT_EQ(reg.size(), 3u);  // D left use
        EXPECT_EQ(reg[0].code, code(kind, "A"));
        EXPECT_EQ(reg[0].department, "Văn phòng");
        EXPECT_EQ(reg[0].months, 12);
        EXPECT_DOUBLE_EQ(reg[0].accumulated, 20'000'000);
        EXPECT_DOUBLE_EQ(reg[0].remaining, 40'000'000);
        // B after four months: 4 x 2,500,000.
        EXPECT_DOUBLE_EQ(reg[1].accumulated, 10'000'000);
        // Nothing posted yet and no department: 0 and its whole cost, an empty text.
        EXPECT_EQ(reg[2].code, code(kind, "C"));
        EXPECT_DOUBLE_EQ(reg[2].accumulated, 0);
        // The odd half in C's cost shows that the amount passes through without being rounded to a
        // whole number.
        EXPECT_DOUBLE_EQ(reg[2].remaining, 15'000'000.5);
        EXPECT_EQ(reg[2].department, "");

        // Totals over A, B and C: cost 60,000,000 + 60,000,000 + 15,000,000.5, accumulated
        // 20,000,000 + 10,000,000 + 0. D's cost of 12,000,000 and its 3,000,000 of entries are in
        // neither.
        const asset_reports::Summary s = asset_reports::summary(conn, kind);
        EXPECT_EQ(s.count, 3);
        EXPECT_DOUBLE_EQ(s.original_cost, 135'000'000.5);
        EXPECT_DOUBLE_EQ(s.accumulated, 30'000'000);
        EXPECT_DOUBLE_EQ(s.remaining, 105'000'000.5);
    }
    const auto both = asset_reports::combined_summary(conn);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].label, "Tài sản cố định (TSCĐ)");
    EXPECT_EQ(both[1].label, "Công cụ, dụng cụ (CCDC)");
    EXPECT_EQ(both[1].figures.count, 3);
}

TEST_F(AssetReportsData, EmptyRegistersGiveZeros) {
    // The rows stay in the table and merely go out of use, so "empty" here means no item in use.
    // The tools are left alone, and the combined summary must still count their three beside the
    // zeros of the assets.
    db::exec(conn, "UPDATE fixed_assets SET active = 0");
    EXPECT_TRUE(asset_reports::asset_register(conn).empty());
    const auto s = asset_reports::asset_summary(conn);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.original_cost, 0);
    EXPECT_EQ(s.remaining, 0);
    const auto both = asset_reports::combined_summary(conn);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].figures.count, 0);
    EXPECT_EQ(both[1].figures.count, 3);
}

TEST_F(AssetReportsData, SchedulesSelectByTheVoucherDate) {
    // An entry without a voucher: on the card and in the accumulated amount,
    // never in a schedule.
    db::exec(conn,
             "INSERT INTO depreciation_entries (asset_id, period, amount, voucher_id) VALUES (?, '2024-01', 7, NULL)",
             {id_of(Kind::asset, "C")});
    // Expected row count and total for a range, the same for both kinds. The whole year gives 3 x
    // 3 rows for January to March plus 2 for April, that is 3 x 8,500,000 + 7,500,000 =
    // 33,000,000. C's entry of 7 would show up as a twelfth row if it were let in.
    struct Case {
        const char* from;
        const char* to;
        int rows;
        double total;
    } cases[] = {
        {"2024-01-01", "2024-01-30", 0, 0},                      // the voucher is dated the 31st
        {"2024-01-01", "2024-01-31", 3, 8'500'000},              // A, B and D (disposed since)
        {"2024-03-31", "2024-04-30", 5, 8'500'000 + 7'500'000},  // both bounds included
        {"2024-01-01", "2024-12-31", 11, 33'000'000},
        {"2024-02-01", "2024-01-31", 0, 0},  // a start after the end
    };
    for (Kind kind : {Kind::asset, Kind::tool})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.from) + " " + c.to);
            const auto rows = schedule(kind, c.from, c.to);
            double total = 0;
            for (const auto& r : rows) total += r.amount;
            EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
            EXPECT_DOUBLE_EQ(total, c.total);
        }
    const auto january = schedule(Kind::asset, "2024-01-01", "2024-01-31");
    ASSERT_EQ(january.size(), 3u);
    EXPECT_EQ(january[0].code, "TSA");  // by date, then code
    EXPECT_EQ(january[0].period, "2024-01");
    EXPECT_EQ(january[0].voucher_date, "2024-01-31");
    EXPECT_EQ(january[2].code, "TSD");
    EXPECT_DOUBLE_EQ(january[2].amount, 1'000'000);
    EXPECT_FALSE(january[0].voucher_no.isEmpty());

    // By pair of accounts: one row a pair, the monthly vouchers of the range only.
    for (Kind kind : {Kind::asset, Kind::tool}) {
        // January and February together: 6421 takes B's 2 x 2,500,000 = 5,000,000, and 6422 takes
        // A and D, 2 x (5,000,000 + 1,000,000) = 12,000,000. The pairs come in order of the debit
        // account.
        const auto pairs = asset_reports::detail_by_account(conn, kind, "2024-01-01", "2024-02-29");
        const QString credit = kind == Kind::asset ? "214" : "242";
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_EQ(pairs[0].debit_account, "6421");
        EXPECT_EQ(pairs[0].credit_account, credit);
        EXPECT_DOUBLE_EQ(pairs[0].amount, 5'000'000);
        EXPECT_EQ(pairs[1].debit_account, "6422");
        EXPECT_DOUBLE_EQ(pairs[1].amount, 12'000'000);
        EXPECT_TRUE(asset_reports::detail_by_account(conn, kind, "2024-05-01", "2024-05-31").empty());
    }

    // The card reads the entries rather than the vouchers, so the entry of 7 is listed with no
    // voucher number and makes up the whole accumulated amount.
    const auto card = asset_reports::asset_card(conn, id_of(Kind::asset, "C"));
    ASSERT_TRUE(card);
    ASSERT_EQ(card->entries.size(), 1u);
    EXPECT_FALSE(card->entries[0].voucher_no.has_value());
    EXPECT_DOUBLE_EQ(card->accumulated, 7);
}

TEST_F(AssetReportsData, IncreasesDecreasesAndCards) {
    for (Kind kind : {Kind::asset, Kind::tool}) {
        SCOPED_TRACE(kind == Kind::asset ? "assets" : "tools");
        // Started and disposed of within the range: both lists.
        const auto up = asset_reports::increases(conn, kind, "2024-01-01", "2024-05-01");
        // Ordered by start date, not by code: D (01-01), A (01-10), B (01-31), C (05-01). That is
        // why B, with its department "Kho", is at index 2.
        ASSERT_EQ(up.size(), 4u);
        EXPECT_EQ(up[0].code, code(kind, "D"));
        EXPECT_EQ(up[3].code, code(kind, "C"));  // started on the range's last day
        EXPECT_FALSE(up[3].department.has_value());
        EXPECT_EQ(up[2].department, QString("Kho"));
        // A range of one day, the day of the disposal, which holds only if both bounds are
        // included.
        const auto down = asset_reports::decreases(conn, kind, "2024-03-31", "2024-03-31");
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].code, code(kind, "D"));
        EXPECT_EQ(down[0].disposal_date, "2024-03-31");
        EXPECT_EQ(down[0].disposal_reason, QString("Hỏng"));
        EXPECT_DOUBLE_EQ(down[0].original_cost, 12'000'000);
        EXPECT_TRUE(asset_reports::decreases(conn, kind, "2024-04-01", "2024-03-01").empty());

        // A disposed item keeps its card; its entries by month.
        const auto card = asset_reports::card(conn, kind, id_of(kind, "D"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->item.text("code"), code(kind, "D"));
        ASSERT_EQ(card->entries.size(), 3u);
        EXPECT_EQ(card->entries[2].period, "2024-03");
        EXPECT_TRUE(card->entries[2].voucher_no.has_value());
        // Three months of 1,000,000 out of a cost of 12,000,000; the disposal itself neither
        // writes off the remaining 9,000,000 on the card nor adds an entry.
        EXPECT_DOUBLE_EQ(card->accumulated, 3'000'000);
        EXPECT_DOUBLE_EQ(card->remaining, 9'000'000);
        // An id that is not in the register gives no card at all instead of an empty one.
        EXPECT_FALSE(asset_reports::card(conn, kind, 999999));
    }
}

}  // namespace
