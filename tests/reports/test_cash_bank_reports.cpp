// The reads of the cash and bank reports on the books of cash_bank_fixture.h
// (figures worked out there).
#include "cash_bank_fixture.h"
#include "ledger/account_books.h"
#include "ledger/voucher_approval.h"
#include "reports/cash_bank_reports.h"
#include "support.h"

namespace {

namespace cbr = cash_bank_reports;

const QString FROM = QStringLiteral("2025-02-28");
const QString TO = QStringLiteral("2025-03-31");

class CashBankReportsTest : public testing_support::DbTest {
protected:
    testing_support::CashBankBooks books{conn};

    QStringList vouchers(const QString& from, const QString& to, const std::optional<QStringList>& accounts,
                         const QString& type = QString()) {
        QStringList out;
        cbr::voucher_list(conn, from, to, accounts, type, [&](const cbr::VoucherView& v) {
            out << QString::fromUtf8(v.voucher_no.data(), v.voucher_no.size());
        });
        return out;
    }
};

TEST_F(CashBankReportsTest, AccountListsByPrefixActiveOnlyInTextOrder) {
    EXPECT_EQ(cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES),
              (QStringList{"111", "1111", "1112", "112", "1121", "1122"}));
    EXPECT_EQ(cbr::active_codes(conn, cbr::FOREIGN_CURRENCY_PREFIXES), (QStringList{"1112", "1122"}));
    db::exec(conn, "UPDATE accounts SET active = 0 WHERE code = '1112'");
    EXPECT_EQ(cbr::active_codes(conn, cbr::FOREIGN_CURRENCY_PREFIXES), (QStringList{"1122"}));
    const auto all = cbr::active_accounts(conn, {});
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().code, "000");
    EXPECT_EQ(all.size(),
              static_cast<size_t>(db::scalar(conn, "SELECT COUNT(*) FROM accounts WHERE active=1").toInt()));
}

TEST_F(CashBankReportsTest, VoucherListEachVoucherOnceByDateAndId) {
    const QStringList cash = cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES);
    // Vouchers of the years before and after on the same accounts and sides.
    for (const auto& [type, no, date, debit, credit] : {std::tuple{"PC", "PC900", "2024-03-05", "642", "111"},
                                                        std::tuple{"UNC", "UN900", "2026-03-10", "1121", "1111"},
                                                        std::tuple{"PKT", "PK900", "2024-03-15", "1121", "1121"}})
        voucher_approval::submit_or_post(conn, type, no, date, QStringLiteral("Năm khác"), std::nullopt,
                                         {{debit, credit, 1000, std::nullopt, std::nullopt}}, std::nullopt);
    EXPECT_EQ(vouchers("2024-01-01", "2024-12-31", cash), (QStringList{"PC900", "PK900"}));
    // The transfer and the line on both sides come once; the stock voucher has no cash line.
    EXPECT_EQ(vouchers(FROM, TO, cash), (QStringList{"PT001", "PC002", "UN001", "PK001", "BC001"}));
    EXPECT_EQ(vouchers(FROM, TO, std::nullopt), (QStringList{"PT001", "PC002", "UN001", "PK002", "PK001", "BC001"}));
    EXPECT_EQ(vouchers(FROM, TO, cash, "PKT"), (QStringList{"PK001"}));
    // Both bounds belong to the period; no account, no voucher.
    EXPECT_EQ(vouchers("2025-03-05", "2025-03-10", cash), (QStringList{"PT001", "PC002", "UN001"}));
    EXPECT_EQ(vouchers(FROM, TO, QStringList{}), QStringList{});
    // A voucher whose only cash line is on an account not listed.
    EXPECT_EQ(vouchers(FROM, TO, QStringList{"112"}), QStringList{});
    EXPECT_EQ(vouchers(FROM, TO, QStringList{"111"}), (QStringList{"PT001", "PC002"}));
}

TEST_F(CashBankReportsTest, SummaryListsIdleCashAccountsAndNeverDropsAnInactiveOneWithFigures) {
    struct Expect {
        const char* code;
        double opening, debit, credit, closing;
    };
    auto check = [](const std::vector<cbr::AccountSummary>& rows, const std::vector<Expect>& expected) {
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(expected[i].code);
            EXPECT_EQ(rows[i].code, expected[i].code);
            EXPECT_DOUBLE_EQ(rows[i].opening, expected[i].opening);
            EXPECT_DOUBLE_EQ(rows[i].debit_ps, expected[i].debit);
            EXPECT_DOUBLE_EQ(rows[i].credit_ps, expected[i].credit);
            EXPECT_DOUBLE_EQ(rows[i].closing, expected[i].closing);
        }
    };
    db::exec(conn, "UPDATE accounts SET active = 0 WHERE code IN ('1111', '1122', '642')");
    check(cbr::account_summary(conn, cbr::CASH_BANK_PREFIXES, FROM, TO, cbr::IdleAccounts::listed),
          {{"111", 0, 500000, 200000, 300000},
           {"1111", 10000000, 0, 3000000, 7000000},  // out of use, with figures
           {"1112", 0, 0, 0, 0},
           {"112", -2500000, 0, 0, -2500000},
           {"1121", 0, 4100000, 100000, 4000000}});  // 1122: out of use, no figures
    check(cbr::account_summary(conn, {}, FROM, TO, cbr::IdleAccounts::left_out),
          {{"000", -10000000, 0, 0, -10000000},
           {"111", 0, 500000, 200000, 300000},
           {"1111", 10000000, 0, 3000000, 7000000},
           {"112", -2500000, 0, 0, -2500000},
           {"1121", 0, 4100000, 100000, 4000000},
           {"131", 0, 0, 1500000, -1500000},
           {"156", 0, 700000, 0, 700000},
           {"331", 0, 0, 700000, -700000},
           {"642", 2500000, 200000, 0, 2700000}});
}

TEST_F(CashBankReportsTest, TurnoverByMonthAndByDayCarriesTheBalance) {
    // January and March only: no row for February.
    const cbr::Turnover months = cbr::account_turnover_by_month(conn, "1111", "2024-12-01", "2025-12-31");
    EXPECT_DOUBLE_EQ(months.opening, 0);
    ASSERT_EQ(months.spans.size(), 2u);
    EXPECT_EQ(months.spans[0].span, "2025-01");
    EXPECT_DOUBLE_EQ(months.spans[0].closing, 10000000);
    EXPECT_EQ(months.spans[1].span, "2025-03");
    EXPECT_DOUBLE_EQ(months.spans[1].credit, 3000000);
    EXPECT_DOUBLE_EQ(months.closing(), 7000000);

    // The cash fund book holds 111 with its sub-accounts: the opening cash
    // on 1111, one day with both a receipt and a payment on 111, the cash
    // taken from 1111 to the bank. The line on both sides of 1121 counts on
    // both sides and leaves the balance.
    const cbr::Turnover days = cbr::cash_fund_daily(conn, "111", FROM, TO);
    EXPECT_DOUBLE_EQ(days.opening, 10000000);
    ASSERT_EQ(days.spans.size(), 2u);
    EXPECT_EQ(days.spans[0].span, "2025-03-05");
    EXPECT_DOUBLE_EQ(days.spans[0].debit, 500000);
    EXPECT_DOUBLE_EQ(days.spans[0].credit, 200000);
    EXPECT_EQ(days.spans[1].span, "2025-03-10");
    EXPECT_DOUBLE_EQ(days.spans[1].credit, 3000000);
    EXPECT_DOUBLE_EQ(days.closing(), 7300000);
    const cbr::Turnover bank = cbr::cash_fund_daily(conn, "1121", "2025-03-15", "2025-03-15");
    ASSERT_EQ(bank.spans.size(), 1u);
    EXPECT_DOUBLE_EQ(bank.spans[0].debit, 100000);
    EXPECT_DOUBLE_EQ(bank.spans[0].credit, 100000);
    EXPECT_DOUBLE_EQ(bank.closing(), 3000000);

    // The turnover of a picked account reads its exact code: the parent sees
    // none of its sub-accounts' lines; a period without lines gives the
    // opening alone.
    EXPECT_TRUE(cbr::account_turnover_by_month(conn, "112", FROM, TO).spans.empty());
    EXPECT_DOUBLE_EQ(cbr::account_turnover_by_month(conn, "112", FROM, TO).closing(), -2500000);
    EXPECT_TRUE(cbr::account_turnover_by_month(conn, "111", "2025-03-06", "2025-03-31").spans.empty());
    EXPECT_DOUBLE_EQ(cbr::account_turnover_by_month(conn, "111", "2025-03-06", "2025-03-31").opening, 300000);
}

TEST_F(CashBankReportsTest, RevaluationsOfTheWholeMonthsOfThePeriod) {
    const auto rows = cbr::fx_revaluation_summary(conn, "2024-03-15", "2024-05-02");
    ASSERT_EQ(rows.size(), 4u);
    QStringList keys;
    for (const auto& r : rows) keys << r.period + " " + r.account_code;
    EXPECT_EQ(keys, (QStringList{"2024-03 1122", "2024-04 1112", "2024-04 1122", "2024-05 1123"}));
    EXPECT_DOUBLE_EQ(rows[0].foreign_amount, 12500.5);
    EXPECT_DOUBLE_EQ(rows[1].gain_loss, -1250000);
    EXPECT_EQ(rows[1].account_name, "Ngoại tệ");
    EXPECT_EQ(rows[3].account_name, "");  // not in the chart
}

TEST_F(CashBankReportsTest, JournalsListEachLineOnItsSide) {
    const QStringList cash = cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES);
    auto journal = [&](cbr::JournalSide side) {
        QStringList out;
        double total = 0;
        cbr::journal_kind(conn, FROM, TO, cash, side, [&](const cbr::JournalLine& l) {
            out << l.voucher_no + " " + l.cash_account + "/" + l.other_account;
            total += l.amount;
        });
        return std::make_pair(out, total);
    };
    // The transfer is in both, each with the other account as counter account.
    const auto [receipts, received] = journal(cbr::JournalSide::receipts);
    EXPECT_EQ(receipts, (QStringList{"PT001 111/131", "UN001 1121/1111", "PK001 1121/1121", "BC001 1121/131"}));
    EXPECT_DOUBLE_EQ(received, 4600000);
    const auto [payments, paid] = journal(cbr::JournalSide::payments);
    EXPECT_EQ(payments, (QStringList{"PC002 111/642", "UN001 1111/1121", "PK001 1121/1121"}));
    EXPECT_DOUBLE_EQ(paid, 3300000);
    int none = 0;
    cbr::journal_kind(conn, FROM, TO, {}, cbr::JournalSide::receipts, [&](const cbr::JournalLine&) { ++none; });
    EXPECT_EQ(none, 0);
}

// Several accounts' pages read at once: one grouped read of the openings and
// one ordered read of the lines, a line naming two of the accounts visited
// for each.
TEST_F(CashBankReportsTest, SeveralAccountsPagesAtOnce) {
    const QStringList codes{"1121", "111", "1111", "1122"};
    const std::vector<double> openings = account_books::ledger_openings(conn, codes, FROM);
    EXPECT_EQ(openings, (std::vector<double>{0, 0, 10000000, 0}));
    for (const QString& code : codes)
        EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, code, "2025-03-11"),
                         account_books::ledger_openings(conn, {code}, "2025-03-11")[0])
            << code.toStdString();

    QStringList seen;
    account_books::accounts_lines(conn, codes, FROM, TO, [&](int account, const account_books::LineView& line) {
        seen << codes[account] + ":" + QString::fromUtf8(line.voucher_no.data(), line.voucher_no.size());
    });
    // In the order of the days; the transfer under both its accounts, the
    // line on both sides of 1121 once.
    EXPECT_EQ(seen, (QStringList{"111:PT001", "111:PC002", "1121:UN001", "1111:UN001", "1121:PK001", "1121:BC001"}));
    EXPECT_EQ(account_books::accounts_lines(conn, {}, FROM, TO, [](int, const account_books::LineView&) {}), 0);
    EXPECT_TRUE(account_books::ledger_openings(conn, {}, FROM).empty());
}

}  // namespace
