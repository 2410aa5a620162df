// The cash count: the book balance at the count date over the account's
// prefix, kept as it was when recorded, and the history window.
#include "cash/cash_count.h"
#include "support.h"

namespace {

using testing_support::refusal_message;

// Each test starts from the connection that DbTest provides and writes its own vouchers and
// counts.
class CashCountTest : public testing_support::DbTest {
protected:
    // Writes a voucher and its single line straight into the tables, bypassing the posting code.
    // The voucher id is read right after the voucher insert, because any later insert on the
    // connection would replace it.
    void line(const QString& date, const QString& debit, const QString& credit, double amount) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('X', ?, 'PKT')", {date});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
    }
    // Gets the balance by recording a count of 0, so each call also leaves a row in cash_counts.
    double book(const QString& account, const QString& date) {
        return cash_count::record_cash_count(conn, account, date, 0).book_amount;
    }
};

TEST_F(CashCountTest, BookBalanceCoversTheDayAndThePrefix) {
    line("2025-01-10", "1111", "511", 10000000);
    line("2025-01-12", "1112", "131", 500000);
    line("2025-01-12", "642", "1111", 200000);
    line("2025-01-12", "1112", "1111", 3000000);  // between two sub-accounts of 111
    line("2025-01-13", "1111", "511", 999);       // the next day

    // For 111 the transfer cancels out: 10,000,000 + 500,000 - 200,000 = 10,300,000. For 1111
    // alone it is an outflow: 10,000,000 - 200,000 - 3,000,000 = 6,800,000.
    EXPECT_EQ(book("111", "2025-01-12"), 10300000);
    EXPECT_EQ(book("1111", "2025-01-12"), 6800000);
    EXPECT_EQ(book("1112", "2025-01-12"), 3500000);
    EXPECT_EQ(book("111", "2025-01-11"), 10000000);
    EXPECT_EQ(book("112", "2025-01-12"), 0);

    const auto r = cash_count::record_cash_count(conn, QStringLiteral("111"), "2025-01-12", 10250000.4,
                                                 QStringLiteral("Đếm cuối ngày"), QStringLiteral("thuquy"));
    EXPECT_EQ(r.book_amount, 10300000);
    // The variance is actual minus book, 10,250,000.4 - 10,300,000; the tolerance absorbs binary
    // rounding of the fraction.
    EXPECT_NEAR(r.variance, -49999.6, 1e-6);
    // The highest id is taken because the book() calls above stored counts as well.
    const auto stored = *db::query_one(conn, "SELECT * FROM cash_counts ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(stored.text("account_code"), "111");
    EXPECT_EQ(stored.real("book_amount"), 10300000);
    EXPECT_EQ(stored.real("actual_amount"), 10250000.4);
    EXPECT_EQ(stored.text("note"), "Đếm cuối ngày");
    EXPECT_EQ(stored.text("counted_by"), "thuquy");

    // A snapshot: later vouchers dated before the count change nothing stored.
    line("2025-01-01", "1111", "511", 5);
    EXPECT_EQ(db::scalar(conn, "SELECT book_amount FROM cash_counts WHERE id=?", {stored.integer("id")}).toDouble(),
              10300000);
}

TEST_F(CashCountTest, HistoryIsTheWindowNewestFirst) {
    // One date falls just outside each end of the window, and a repeated one tests the tie.
    for (const char* date : {"2024-12-15", "2024-12-16", "2025-01-15", "2025-01-15", "2025-01-16"})
        cash_count::record_cash_count(conn, QStringLiteral("111"), date, 1);
    const auto rows = cash_count::cash_count_history(conn, "2024-12-16", "2025-01-15");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("count_date"), "2025-01-15");
    // On equal dates the count recorded later comes first.
    EXPECT_GT(rows[0].integer("id"), rows[1].integer("id"));
    EXPECT_EQ(rows[2].text("count_date"), "2024-12-16");
}

TEST_F(CashCountTest, NoAccountOrAFailingWriteStoresNothing) {
    EXPECT_FALSE(
        refusal_message([&] { cash_count::record_cash_count(conn, std::nullopt, "2025-01-15", 1); }).isEmpty());
    // The trigger makes the insert itself fail, so the error arises inside the database and not
    // from a check of the arguments.
    db::exec(conn, "CREATE TEMP TRIGGER fail_count BEFORE INSERT ON cash_counts BEGIN SELECT RAISE(ABORT, 'x'); END");
    EXPECT_ANY_THROW(cash_count::record_cash_count(conn, QStringLiteral("111"), "2025-01-15", 1));
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM cash_counts").toInt(), 0);
}

}  // namespace
