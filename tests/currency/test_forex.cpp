// Currencies, rates per day and the period-end revaluation of 1112 / 1122.
#include "admin/data_check.h"
#include "core/db_voucher_delete.h"
#include "currency/forex.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Exercises the currency code against the database connection of the base fixture: daily rates,
// the month-end revaluation of 1112 and 1122, and the guards that protect a month once it is
// revalued. Tests post vouchers through `post`, revalue through `revalue`, then compare journal
// lines, fx_revaluations rows and account balances with figures worked out by hand. Refusals are
// caught by `refusal` and compared word for word. Order matters within a test, since a revaluation
// measures the balance left by the postings before it and then blocks later changes to that
// account up to its date.
class Forex : public testing_support::DbTest {
protected:
    // Turns a RefusalError into its message so that a test can compare the text. Any other
    // exception passes through and fails the test, so a database error cannot pass for a refusal.
    QString refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const RefusalError& e) {
            return e.message();
        }
        // A marker rather than an empty string, so a missing refusal shows up plainly in the
        // failed comparison.
        return QStringLiteral("(no refusal)");
    }
    // Posts a voucher of one line and returns its id. Tests use the id to delete, un-approve or
    // replace the voucher later.
    qint64 post(const QString& debit, const QString& credit, double amount, const QString& date) {
        return voucher_approval::submit_or_post(conn, "PKT", QString("PKT%1").arg(++seq), date, QStringLiteral("x"),
                                                std::nullopt, {{debit, credit, amount, {}, {}}}, std::nullopt)
            .voucher_id;
    }
    // Revalues in USD and returns the voucher's id with the signed difference, negative for a
    // loss. The argument `foreign` is the balance in USD, `rate` the đồng for one USD.
    std::pair<qint64, double> revalue(const QString& account, const QString& period, double foreign, double rate,
                                      const QString& date) {
        return forex::revalue_account(conn, account, "USD", period, foreign, rate, date, QString("DGTG%1").arg(++seq),
                                      QStringLiteral("Đánh giá lại"));
    }
    // Shared by `post` and `revalue`, and raised even when the call is refused, so two calls in a
    // test never offer the same number. It restarts with each test, which makes the first voucher
    // posted PKT1.
    int seq = 0;
};

TEST_F(Forex, CurrenciesAndRatesPerDay) {
    QStringList codes;
    for (const auto& c : forex::list_currencies(conn)) codes << c.code;
    EXPECT_EQ(codes, QStringList({"CNY", "EUR", "JPY", "USD"}));
    // The code is trimmed and put in upper case before the check for duplicates, so " usd " meets
    // the existing USD.
    EXPECT_EQ(refusal([&] { forex::register_currency(conn, " usd ", "x"); }), "Mã ngoại tệ 'USD' đã tồn tại.");
    forex::register_currency(conn, " gbp ", QStringLiteral("Bảng Anh"));
    EXPECT_EQ(refusal([&] { forex::register_currency(conn, "Gbp", "x"); }), "Mã ngoại tệ 'GBP' đã tồn tại.");
    // The list is sorted by code, not by time of entry: GBP lands between EUR and JPY, at index 2.
    EXPECT_EQ(forex::list_currencies(conn)[2].code, "GBP");

    EXPECT_EQ(refusal([&] { forex::set_exchange_rate(conn, "USD", "2026-01-10", 0); }), "Tỷ giá phải lớn hơn 0.");
    EXPECT_THROW(forex::set_exchange_rate(conn, "XXX", "2026-01-10", 1), std::exception);  // no such currency
    forex::set_exchange_rate(conn, "USD", "2026-01-10", 25300);
    // A second rate for the same day replaces the first: the count below finds two USD rows after
    // three calls, and 10/01 reads 25,350.
    forex::set_exchange_rate(conn, "USD", "2026-01-10", 25350);
    forex::set_exchange_rate(conn, "USD", "2026-01-20", 25500);
    // A rate below 1 is accepted, as the rule is only that it be above 0.
    forex::set_exchange_rate(conn, "EUR", "2026-01-15", 0.01);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM exchange_rates WHERE currency_code='USD'").toInt(), 2);
    // A lookup takes the latest rate on or before the day. Nothing precedes 10/01, so 09/01 has no
    // rate, while 19/01 still reads the one of 10/01.
    EXPECT_FALSE(forex::get_exchange_rate(conn, "USD", "2026-01-09"));
    EXPECT_EQ(forex::get_exchange_rate(conn, "USD", "2026-01-10"), 25350);
    EXPECT_EQ(forex::get_exchange_rate(conn, "USD", "2026-01-19"), 25350);
    EXPECT_EQ(forex::get_exchange_rate(conn, "USD", "2026-12-31"), 25500);

    // Sixty daily rates, from 01/03 to 29/04, to overrun the list's default limit of 50. Newest
    // first, the fiftieth is day 10 counted from 0, which is 11/03.
    for (int d = 0; d < 60; ++d)
        forex::set_exchange_rate(conn, "JPY", QDate(2026, 3, 1).addDays(d).toString("yyyy-MM-dd"), 170 + d);
    const auto recent = forex::list_exchange_rates(conn, "JPY");
    ASSERT_EQ(recent.size(), 50u);
    EXPECT_EQ(recent.front().rate_date, "2026-04-29");
    EXPECT_EQ(recent.back().rate_date, "2026-03-11");
    EXPECT_EQ(forex::list_exchange_rates(conn, "JPY", 3).size(), 3u);
}

// The balance in đồng at the date is set against foreign amount × rate, and the difference is
// posted between the account and 413.
TEST_F(Forex, RevaluationPostsTheDifferenceOncePerAccountAndMonth) {
    post("1112", "111", 230000000, "2026-06-30");
    // Inserted directly as a child of 1112, so that the 7,000,000 posted to it would show in the
    // preview if sub-accounts were added to their parent.
    db::exec(conn, "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('11121', 'USD', '1112', 1)");
    post("11121", "111", 7000000, "2026-06-10");  // a sub-account: not counted
    post("1112", "111", 9000000, "2026-07-01");   // after the date: not counted
    post("1122", "112", 250000000, "2026-06-01");

    // 10,000 × 24,500 = 245,000,000 against 230,000,000 in the books gives a gain of 15,000,000.
    // The posting below must reach the same figure.
    const auto preview = forex::preview_revaluation(conn, "1112", "USD", 10000, 24500, "2026-06-30");
    EXPECT_DOUBLE_EQ(preview.current_vnd_balance, 230000000);
    EXPECT_DOUBLE_EQ(preview.revalued_vnd, 245000000);
    EXPECT_DOUBLE_EQ(preview.gain_loss, 15000000);

    const auto [gain_voucher, gain] = revalue("1112", "2026-06", 10000, 24500, "2026-06-30");
    EXPECT_DOUBLE_EQ(gain, 15000000);
    auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {gain_voucher});
    // Asserted, not expected, because the next lines index the first row.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text("debit_account"), "1112");
    EXPECT_EQ(lines[0].text("credit_account"), "413");
    EXPECT_DOUBLE_EQ(lines[0].real("amount"), 15000000);
    EXPECT_EQ(lines[0].text("note"), "Đánh giá lại tỷ giá cuối kỳ 2026-06");
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {gain_voucher}).toString(), "DGTG");

    // Here the books hold 250,000,000 against 245,000,000, a loss of 5,000,000. The sides swap,
    // with 413 debited and 1122 credited, while fx_revaluations keeps the minus sign.
    const auto [loss_voucher, loss] = revalue("1122", "2026-06", 10000, 24500, "2026-06-30");
    EXPECT_DOUBLE_EQ(loss, -5000000);
    lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {loss_voucher});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text("debit_account") + "/" + lines[0].text("credit_account"), "413/1122");
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT gain_loss FROM fx_revaluations WHERE account_code='1122'").toDouble(),
                     -5000000);

    // Refusals, in order, writing nothing.
    const int vouchers = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt();
    // The amount and rate of 1 are valid, so it is the earlier revaluation of the same account and
    // month that refuses this call.
    EXPECT_EQ(refusal([&] { revalue("1112", "2026-06", 1, 1, "2026-06-30"); }),
              "TK 1112 đã được đánh giá lại trong kỳ 06/2026 rồi.");
    // July has not been revalued, which leaves the figures as the reason for refusal. A negative
    // balance is refused; a balance of 0 is accepted and is tested further down.
    EXPECT_EQ(refusal([&] { revalue("1112", "2026-07", -1, 24500, "2026-07-31"); }),
              "Số dư ngoại tệ và tỷ giá phải lớn hơn 0.");
    EXPECT_EQ(refusal([&] { revalue("1112", "2026-07", 1, 0, "2026-07-31"); }),
              "Số dư ngoại tệ và tỷ giá phải lớn hơn 0.");
    db::set_locked_until(conn, "2026-06-30");
    // June is both locked and already revalued here. The message is the lock's, so the lock is
    // checked before the duplicate.
    EXPECT_EQ(refusal([&] { revalue("1112", "2026-06", 1, 1, "2026-06-30"); }),
              "Ngày 30/06/2026 nằm trong kỳ đã khóa sổ.");
    db::set_locked_until(conn, "");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), vouchers);

    // Deleting the voucher frees the month.
    stock_guard::delete_voucher(conn, gain_voucher);
    // The revaluation's row goes along with its voucher. If it stayed behind, June would still
    // count as revalued and the next call would be refused.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM fx_revaluations WHERE account_code='1112'").toInt(), 0);
    EXPECT_DOUBLE_EQ(revalue("1112", "2026-06", 10000, 24500, "2026-06-30").second, 15000000);
    // The next month starts from the revalued balance (245,000,000 + 9,000,000).
    EXPECT_DOUBLE_EQ(forex::preview_revaluation(conn, "1112", "USD", 0, 1, "2026-07-31").current_vnd_balance,
                     254000000);
}

// 1,000 USD into 1122 on 10/06 at 25,000, June revalued at 25,500: a gain
// of 500,000 on 413 for money the revaluation counted. Deleting the receipt
// would leave 500,000 đồng on 1122 of no currency and that gain on money
// that never was; any removal, edit or posting under the revaluation is
// refused naming it, and the way round (the revaluation deleted first) goes.
TEST_F(Forex, AForeignVoucherUnderARevaluationOfItsMonthIsRefusedNamingIt) {
    // 1,000 USD at 25,000. As the first voucher of this test it is numbered PKT1, the number that
    // the edit below gives again.
    const qint64 receipt = post("1122", "411", 25000000, "2025-06-10");
    const qint64 fee = post("6422", "1122", 250000, "2025-06-20");
    // Un-approving takes the fee out of the ledger, so 1122 stands at 25,000,000 when June is
    // revalued: 25,500,000 less that is the gain of 500,000. The returned id is the one
    // `approve_pending` takes.
    const qint64 waiting = voucher_approval::unapprove_voucher(conn, fee);  // back in the queue
    const qint64 cash = post("1111", "411", 1000000, "2025-06-15");         // no foreign account
    const auto [june, gain] = revalue("1122", "2025-06", 1000, 25500, "2025-06-30");
    ASSERT_DOUBLE_EQ(gain, 500000);
    const QString june_no = db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {june}).toString();
    // Sums up the books as one string: number of journal lines, their total and the number of
    // waiting vouchers. Comparing it before and after shows that a refused action wrote nothing
    // and left the queue's size alone.
    const auto books = [&] {
        return db::scalar(conn,
                          "SELECT COUNT(*) || '|' || TOTAL(amount) || '|' || (SELECT COUNT(*) FROM pending_vouchers) "
                          "FROM journal_lines")
            .toString();
    };
    const QString before = books();

    const QString removal =
        QString(
            "Chứng từ này ghi vào TK 1122, đã được đánh giá lại tỷ giá kỳ 06/2025 (chứng từ %1): "
            "xóa, sửa, bỏ duyệt hay hủy chứng từ sẽ làm số dư ngoại tệ mà lần đánh giá lại đó đã "
            "tính không còn đúng. Hãy xóa chứng từ đánh giá lại %1 (và các lần đánh giá lại TK "
            "1122 của các kỳ sau, nếu có) trước (Đa tiền tệ > Đánh giá lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm "
            "\"Xóa đánh giá lại kỳ này\"), sửa chứng từ rồi đánh giá lại tỷ giá.")
            .arg(june_no);
    // The text for adding to the account, as against changing what is there. It names the day of
    // the attempted posting and the voucher of the revaluation that blocks it.
    const auto posting = [&](const QString& day) {
        return QString(
                   "Ngày %1 nằm trong kỳ đã đánh giá lại tỷ giá TK 1122 (kỳ 06/2025, chứng từ %2): ghi thêm vào TK "
                   "1122 đến ngày đó sẽ làm số dư ngoại tệ mà lần đánh giá lại đã tính không còn đúng. Hãy xóa "
                   "chứng từ đánh giá lại %2 (và các lần đánh giá lại TK 1122 của các kỳ sau, nếu có) trước (Đa tiền "
                   "tệ > Đánh giá lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ này\"), ghi "
                   "chứng từ rồi đánh giá lại tỷ giá.")
            .arg(day, june_no);
    };
    // The corrected receipt, 1,000 USD at 25,100. It is refused while the revaluation stands and
    // saved unchanged once that is deleted, so the same request proves both.
    voucher_entry::SaveRequest edit{.voucher_type = "PKT",
                                    .voucher_no = "PKT1",
                                    .voucher_date = "2025-06-10",
                                    .description = "Góp vốn",
                                    .lines = {{"1122", "411", 25100000, {}, {}}},
                                    .replaces = receipt};
    // The guard reaches back without limit of month: an opening at the end of 2024 and a May
    // revaluation are refused too, because both would alter the balance June started from. The day
    // of the revaluation itself is included.
    const struct {
        const char* name;
        std::function<void()> act;
        QString message;
    } refused[] = {
        {"deletion", [&] { stock_guard::delete_voucher(conn, receipt); }, removal},
        {"the deletion's check", [&] { stock_guard::check_voucher_deletion(conn, receipt); }, removal},
        {"un-approval", [&] { voucher_approval::unapprove_voucher(conn, receipt); }, removal},
        {"void", [&] { general_ledger_extras::void_voucher(conn, receipt, "2025-07-05", "HDH01", "Sai"); }, removal},
        {"edit", [&] { voucher_entry::save_voucher(conn, edit); }, removal},
        {"a posting back-dated", [&] { post("1122", "411", 1000000, "2025-06-20"); }, posting("20/06/2025")},
        {"a posting on the revaluation's day", [&] { post("1122", "411", 1000000, "2025-06-30"); },
         posting("30/06/2025")},
        {"the approval of a waiting voucher", [&] { voucher_approval::approve_pending(conn, waiting); },
         posting("20/06/2025")},
        {"an opening", [&] { opening_balance::set_account_opening_balance(conn, "1122", 1000000, 0, "2024-12-31"); },
         posting("31/12/2024")},
        {"an earlier month revalued", [&] { revalue("1122", "2025-05", 1000, 25000, "2025-05-31"); },
         posting("31/05/2025")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(refusal(r.act), r.message);
        EXPECT_EQ(books(), before);
    }
    // What moves no revalued account, and a month after, go.
    {
        // The transaction is never committed, so its destructor undoes both actions and the books
        // compare equal below. The posting of 01/07 is the first day outside the guard.
        db::Tx attempt(conn);  // rolled back
        stock_guard::delete_voucher(conn, cash);
        post("1122", "411", 1000000, "2025-07-01");
    }
    EXPECT_EQ(books(), before);

    // The way round: the revaluation first, then the correction (the
    // receipt was at 25,100), then June again: 400,000 on 413 and 1122 at
    // the 1,000 USD it holds.
    EXPECT_EQ(refusal([&] { forex::delete_revaluation(conn, "1122", "2025-05"); }),
              "TK 1122 chưa được đánh giá lại kỳ 05/2025.");
    // The check names the voucher that a deletion would remove and leaves the books as they were.
    EXPECT_EQ(forex::check_revaluation_deletion(conn, "1122", "2025-06").voucher_no, june_no);
    EXPECT_EQ(books(), before);
    // Returns the record it removed, here with June's first gain. Only after this can the edit be
    // saved.
    EXPECT_DOUBLE_EQ(forex::delete_revaluation(conn, "1122", "2025-06").gain_loss, 500000);
    const qint64 corrected = voucher_entry::save_voucher(conn, edit).voucher_id;
    EXPECT_DOUBLE_EQ(forex::_account_vnd_balance(conn, "1122", "2025-06-30"), 25100000);
    const auto [again, difference] = revalue("1122", "2025-06", 1000, 25500, "2025-06-30");
    EXPECT_DOUBLE_EQ(difference, 400000);
    EXPECT_DOUBLE_EQ(forex::_account_vnd_balance(conn, "1122", "2025-06-30"), 25500000);
    // Balances here are debit less credit, so a gain credited to 413 reads as -400,000.
    EXPECT_DOUBLE_EQ(financial_statements::account_balance_as_of(conn, {"413"}, "2025-06-30"), -400000);
    EXPECT_TRUE(data_check::check_revaluations(conn).empty());
    // A deletion of the corrected receipt is refused as before, naming June's new revaluation.
    const QString again_no = db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {again}).toString();
    EXPECT_TRUE(refusal([&] { stock_guard::delete_voucher(conn, corrected); }).contains(again_no));
    // Taken out whole: the revaluation, the receipt, then June on nothing.
    forex::delete_revaluation(conn, "1122", "2025-06");
    // Possible again because the revaluation was deleted first; two lines up the same deletion was
    // refused.
    stock_guard::delete_voucher(conn, corrected);
    // With no balance in either currency the difference is 0, and the call still succeeds.
    EXPECT_DOUBLE_EQ(revalue("1122", "2025-06", 0, 25500, "2025-06-30").second, 0);
    EXPECT_DOUBLE_EQ(forex::_account_vnd_balance(conn, "1122", "2025-06-30"), 0);
}

// The journal line is rounded to whole đồng, while the revaluation's record keeps the exact
// difference.
TEST_F(Forex, DifferencesUnderOneDongAndFractions) {
    struct Case {
        const char* account;
        double balance, foreign, rate;
        int lines;
        double stored_line, gain_loss;
    };
    // 1,000.4 - 1,000 = 0.4 rounds to 0, so no line is written. 2,234.6 - 1,000 = 1,234.6 is
    // stored as a line of 1,235.
    const Case cases[] = {
        {"1112", 1000, 1, 1000.4, 0, 0, 0.4},
        {"1122", 1000, 1, 2234.6, 1, 1235, 1234.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        post(c.account, "111", c.balance, "2026-05-31");
        const auto [voucher, gain_loss] = revalue(c.account, "2026-05", c.foreign, c.rate, "2026-05-31");
        EXPECT_NEAR(gain_loss, c.gain_loss, 1e-6);
        const auto lines = db::query(conn, "SELECT amount FROM journal_lines WHERE voucher_id=?", {voucher});
        ASSERT_EQ(static_cast<int>(lines.size()), c.lines);
        if (c.lines) {
            EXPECT_DOUBLE_EQ(lines[0].real("amount"), c.stored_line);
        }
        // The record is found by voucher id even in the case without journal lines, so the voucher
        // and its fraction are kept. A tolerance is used because 1000.4 has no exact binary form.
        EXPECT_NEAR(db::scalar(conn, "SELECT gain_loss FROM fx_revaluations WHERE voucher_id=?", {voucher}).toDouble(),
                    c.gain_loss, 1e-6);
    }
    // A foreign amount of 0 writes the whole balance off.
    post("1112", "111", 5000000, "2026-08-01");
    // Includes the 1,000 left from May: 5,001,000 in all. Reading it here keeps the expected loss
    // right whatever the cases above post.
    const double before = forex::_account_vnd_balance(conn, "1112", "2026-08-31");
    EXPECT_DOUBLE_EQ(revalue("1112", "2026-08", 0, 24000, "2026-08-31").second, -before);
    EXPECT_DOUBLE_EQ(forex::_account_vnd_balance(conn, "1112", "2026-08-31"), 0);
}

}  // namespace
