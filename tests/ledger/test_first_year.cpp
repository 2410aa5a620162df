// A company's first year in the books: the openings it brings in (cash,
// bank, a receivable and an advance per customer, stock, an asset already
// half depreciated, capital) are the balances at the start of the year in
// every report, never movements of it, and a correction or an addition made
// while working in the next year leaves them in the year they open.
#include "assets/fixed_assets.h"
#include "ledger/account_books.h"
#include "ledger/financial_statements.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "reports/financial_reports.h"
#include "support.h"

#include <QDate>

namespace {

using namespace opening_balance;
namespace fs = financial_statements;
namespace fr = financial_reports;

constexpr double M = 1000000;

class FirstYear : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 12, 31));
        const QString day = opening_date_of(2025);
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Công ty A', 'customer'), "
                 "('KH02', 'Công ty B', 'customer')");
        kh01 = db::scalar(conn, "SELECT id FROM partners WHERE code='KH01'").toLongLong();
        const qint64 kh02 = db::scalar(conn, "SELECT id FROM partners WHERE code='KH02'").toLongLong();
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES ('H01', 'Hàng H01', '156')");
        const qint64 h01 = db::last_insert_id(conn);

        set_account_opening_balance(conn, "1111", 50 * M, 0, day);
        set_account_opening_balance(conn, "1121", 200 * M, 0, day);
        set_partner_opening_balance(conn, kh01, "131", 30 * M, 0, day);
        set_partner_opening_balance(conn, kh02, "131", 0, 10 * M, day);  // an advance
        set_item_opening_balance(conn, h01, 100, 50000, day);
        set_account_opening_balance(conn, "211", 12 * M, 0, day);
        set_account_opening_balance(conn, "214", 0, 6 * M, day);
        set_account_opening_balance(conn, "4111", 0, 281 * M, day);
        // Bought 07/2024 over 12 months; six of them (6,000,000) charged
        // before the books.
        fixed_assets::register_asset(conn, "TS01", "Máy in", 12 * M, "2024-07-01", 12, {}, {6 * M, 6});

        post("PT", "PT01", "2025-02-10", kh01, {"1111", "131", 20 * M});
        post("PC", "UNC01", "2025-03-05", std::nullopt, {"6422", "1121", 5 * M});
        for (int month = 1; month <= 12; ++month) {
            const QString period = QStringLiteral("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
            fixed_assets::post_depreciation(conn, period, fixed_assets::preview_depreciation(conn, period));
        }
    }

    void post(const QString& type, const QString& no, const QString& date, std::optional<qint64> partner,
              const voucher_approval::PostingLine& line) {
        voucher_approval::submit_or_post(conn, type, no, date, QStringLiteral("Nghiệp vụ"), partner, {line},
                                         std::nullopt);
    }

    qint64 kh01 = 0;
};

TEST_F(FirstYear, TheOpeningsAreTheYearsStartInEveryReport) {
    ASSERT_EQ(clearing_account_balance(conn), 0);

    // Trial balance: every opening as "Dư đầu", the year's movements alone
    // beside it, and no row for the clearing account.
    QStringList rows;
    double openings = 0;
    for (const account_books::TrialBalanceRow& r : account_books::trial_balance(conn, "2025-01-01", "2025-12-31")) {
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(r.code)
                    .arg(r.opening, 0, 'f', 0)
                    .arg(r.debit_ps, 0, 'f', 0)
                    .arg(r.credit_ps, 0, 'f', 0);
        openings += r.opening;
    }
    EXPECT_EQ(rows, (QStringList{"1111 50000000 20000000 0", "1121 200000000 0 5000000", "131 20000000 0 20000000",
                                 "156 5000000 0 0", "211 12000000 0 0", "214 -6000000 0 6000000", "4111 -281000000 0 0",
                                 "6422 0 11000000 0"}));
    EXPECT_EQ(openings, 0);

    // Direct cash flow: from the opening cash, the openings are no receipt.
    const fr::CashFlowDirect direct = fr::cash_flow_direct(conn, "2025-01-01", "2025-12-31");
    EXPECT_EQ(direct.opening, 250 * M);
    EXPECT_EQ(direct.of(fr::Activity::operating).in, 20 * M);
    EXPECT_EQ(direct.of(fr::Activity::operating).out, 5 * M);
    EXPECT_EQ(direct.of(fr::Activity::investing).in + direct.of(fr::Activity::financing).in, 0);
    EXPECT_EQ(direct.closing, 265 * M);

    // Indirect: the year's depreciation alone (six months left after the
    // six carried in), the receivables' change from their opening.
    const fr::CashFlowIndirect indirect = fr::cash_flow_indirect(conn, "2025-01-01", "2025-12-31");
    EXPECT_EQ(indirect.loi_nhuan_truoc_thue, -11 * M);
    EXPECT_EQ(indirect.khau_hao, 6 * M);
    EXPECT_EQ(indirect.tang_phai_thu, -20 * M);
    EXPECT_EQ(indirect.tang_hang_ton, 0);
    EXPECT_EQ(indirect.tang_phai_tra, 0);
    EXPECT_EQ(indirect.luu_chuyen_hdkd, 15 * M);

    // The statement of financial position at the start and at the end of
    // the year.
    struct Position {
        QString date;
        double tien, phai_thu, hang_ton_kho, tscd, tong_tai_san, no_phai_tra, von_csh;
    };
    for (const Position& p : {Position{"2024-12-31", 250 * M, 30 * M, 5 * M, 6 * M, 291 * M, 10 * M, 281 * M},
                              Position{"2025-12-31", 265 * M, 10 * M, 5 * M, 0, 280 * M, 10 * M, 270 * M}}) {
        SCOPED_TRACE(p.date.toStdString());
        const fs::BalanceSheet b = fs::compute_balance_sheet(conn, p.date);
        EXPECT_EQ(b.tien, p.tien);
        EXPECT_EQ(b.phai_thu, p.phai_thu);
        EXPECT_EQ(b.hang_ton_kho, p.hang_ton_kho);
        EXPECT_EQ(b.tscd, p.tscd);
        EXPECT_EQ(b.tong_tai_san, p.tong_tai_san);
        EXPECT_EQ(b.no_phai_tra, p.no_phai_tra);
        EXPECT_EQ(b.von_csh, p.von_csh);
        EXPECT_TRUE(b.is_balanced);
    }
    // The asset ran out with its life: nothing is charged in 2026.
    EXPECT_TRUE(fixed_assets::preview_depreciation(conn, "2026-01").empty());
}

TEST_F(FirstYear, CorrectingAnOpeningInTheNextYearLeavesItInTheYearItOpens) {
    const QString next_year = opening_date_of(2026);
    ASSERT_EQ(next_year, "2025-12-31");
    set_account_opening_balance(conn, "1111", 55 * M, 0, next_year);
    // An account forgotten in year 1, entered now with the capital it adds
    // to: it opens the same books.
    set_account_opening_balance(conn, "1112", 5 * M, 0, next_year);
    set_account_opening_balance(conn, "4111", 0, 291 * M, next_year);
    set_partner_opening_balance(conn, kh01, "131", 31 * M, 0, next_year);
    set_partner_opening_balance(conn, kh01, "131", 30 * M, 0, next_year);
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='SDDK' AND voucher_date<>?", {"2024-12-31"})
            .toInt(),
        0);
    for (const QString& date : {QStringLiteral("2024-12-31"), QStringLiteral("2025-12-31")}) {
        const fs::BalanceSheet b = fs::compute_balance_sheet(conn, date);
        EXPECT_TRUE(b.is_balanced) << date.toStdString() << " " << b.diff;
    }
    EXPECT_EQ(fs::account_balance_as_of(conn, {"1111"}, "2024-12-31"), 55 * M);
    EXPECT_EQ(fr::cash_flow_direct(conn, "2025-01-01", "2025-12-31").opening, 260 * M);
    for (const account_books::TrialBalanceRow& r : account_books::trial_balance(conn, "2025-01-01", "2025-12-31"))
        EXPECT_NE(r.code, "000");

    // A year closed is not reopened through its openings.
    db::set_locked_until(conn, "2025-12-31");
    EXPECT_EQ(testing_support::refusal_message(
                  [&] { set_account_opening_balance(conn, "1111", 60 * M, 0, opening_date_of(2027)); }),
              "Ngày 31/12/2024 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(testing_support::refusal_message(
                  [&] { set_account_opening_balance(conn, "1113", 1 * M, 0, opening_date_of(2027)); }),
              "Ngày 31/12/2024 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(fs::account_balance_as_of(conn, {"1111"}, "2024-12-31"), 55 * M);
    EXPECT_EQ(get_account_opening_balance(conn, "1113"), DebitCredit(0, 0));
}

}  // namespace
