/*
 * Posts vouchers through submit_or_post and reads the tables back with SQL to check what was
 * stored, what was refused and what is left after a failure. The fixture's helpers fill in the
 * voucher details a case does not care about, and row counts show whether anything was written.
 * Some tests wrap postings in an outer db::Tx: a posting that fails there must undo only itself,
 * while one that succeeds lasts only if the outer unit commits.
 */
#include "core/db.h"
#include "core/errors.h"
#include "ledger/voucher_approval.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

using voucher_approval::PostingLine;
using voucher_approval::submit_or_post;

// Supplies row counters and a short way to post. The current user is set to ketoan1 while post
// passes admin as the creator, so a test can tell which of the two names reached a column.
class PostingTest : public testing_support::DbTest {
protected:
    void SetUp() override { db::set_current_username(conn, QStringLiteral("ketoan1")); }

    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    qint64 vouchers() { return count("SELECT COUNT(*) FROM vouchers"); }
    qint64 lines() { return count("SELECT COUNT(*) FROM journal_lines"); }

    // Each voucher posted through here has the same type and number, so tests tell them apart by
    // date or by the returned id. Tests that post more than once rely on a repeated number being
    // accepted.
    voucher_approval::PostResult post(const QString& date, const std::vector<PostingLine>& ls,
                                      const voucher_approval::VoucherExtras& extras = {}) {
        return submit_or_post(conn, "PKT", "PKT2403001", date, QStringLiteral("Phân bổ chi phí"), std::nullopt, ls,
                              QStringLiteral("admin"), extras);
    }
    // The fields are debit account, credit account, amount, cost item and note; the last two are
    // left empty.
    static std::vector<PostingLine> one_line(double amount = 1000) { return {{"642", "111", amount, {}, {}}}; }
};

// The refusals and the lock boundary, as a table: what is refused, with which
// message, and that a refusal writes nothing.
TEST_F(PostingTest, RefusalsComeBeforeAnyWriteAndTheLockDayIsRefused) {
    struct Case {
        const char* lock;  // "" for no lock
        const char* date;
        bool with_lines;
        const char* refusal;  // "" when posted
    };
    // The first case breaks both rules and expects the message about lines, so that check comes
    // before the lock check. The lock covers its own day: 2024-03-31 is refused and 2024-04-01 is
    // posted. Messages show the date as day/month/year although it is passed in ISO form.
    const Case cases[] = {
        {"2024-03-31", "2024-03-31", false, "Chứng từ phải có ít nhất 1 định khoản hợp lệ."},
        {"", "2024-03-31", false, "Chứng từ phải có ít nhất 1 định khoản hợp lệ."},
        {"2024-03-31", "2024-03-31", true, "Ngày 31/03/2024 nằm trong kỳ đã khóa sổ."},
        {"2024-03-31", "2024-01-15", true, "Ngày 15/01/2024 nằm trong kỳ đã khóa sổ."},
        {"2024-03-31", "2024-04-01", true, ""},
        {"", "1999-12-31", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " lock=" + c.lock);
        // Set again for each case because the lock persists in the database. The empty string
        // clears the one left by the case before, without which 1999-12-31 would be refused.
        db::set_locked_until(conn, QString::fromUtf8(c.lock));
        const qint64 before = vouchers();
        const auto ls = c.with_lines ? one_line() : std::vector<PostingLine>{};
        // An empty string starts with the terminating null, so this is true only when a message is
        // expected.
        if (*c.refusal) {
            try {
                post(QString::fromUtf8(c.date), ls);
                // Reached only if the posting went through. An exception of another type is not
                // caught below and also fails the test.
                ADD_FAILURE() << "posted";
            } catch (const RefusalError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.refusal));
            }
            EXPECT_EQ(vouchers(), before);
        } else {
            const auto [posted, id] = post(QString::fromUtf8(c.date), ls);
            EXPECT_TRUE(posted);
            EXPECT_EQ(db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {id}).toString(), c.date);
        }
    }
    EXPECT_FALSE(db::in_open_transaction(conn));
}

TEST_F(PostingTest, StoresTheVoucherItsLinesInOrderRoundedAndOneAuditRow) {
    // The amounts sit on either side of a half: 1500.4 is stored as 1500 and 1500.5 as 1501.
    // Rounding halves to the even number would give 1500 for both.
    const std::vector<PostingLine> ls = {
        {"642", "111", 1500.4, QStringLiteral("Điện nước"), QStringLiteral("tháng 3")},
        {"642", "334", 1500.5, {}, QStringLiteral("  ")},
        {"133", "111", 2000, {}, {}},
    };
    const auto [posted, id] = post("2024-03-05", ls);
    EXPECT_TRUE(posted);

    // Ordering by id gives the order of insertion, which has to match the order of the vector.
    const auto rows = db::query(conn,
                                "SELECT debit_account, credit_account, amount, cost_item, note FROM journal_lines "
                                "WHERE voucher_id=? ORDER BY id",
                                {id});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text("credit_account"), "111");
    EXPECT_EQ(rows[0].real("amount"), 1500);
    EXPECT_EQ(rows[0].text("cost_item"), "Điện nước");
    EXPECT_EQ(rows[0].text("note"), "tháng 3");
    EXPECT_EQ(rows[1].text("credit_account"), "334");
    EXPECT_EQ(rows[1].real("amount"), 1501);
    EXPECT_TRUE(rows[1].is_null("cost_item"));
    // A note of blanks is stored as it stands, whereas an absent note becomes NULL, as in the
    // third row.
    EXPECT_EQ(rows[1].text("note"), "  ");
    EXPECT_EQ(rows[2].text("debit_account"), "133");
    EXPECT_TRUE(rows[2].is_null("note"));

    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_no"), "PKT2403001");
    EXPECT_EQ(v.text("voucher_type"), "PKT");
    EXPECT_EQ(v.text("created_by"), "admin");
    EXPECT_TRUE(v.is_null("partner_id"));
    EXPECT_TRUE(v.is_null("approved_by"));
    EXPECT_TRUE(v.is_null("approved_at"));
    EXPECT_FALSE(v.text("created_at").isEmpty());
    // Extras that were not given must be NULL and not empty text, so that a query can tell a
    // missing value.
    for (const char* column : {"invoice_no", "invoice_serial", "invoice_date", "due_date", "contact_person",
                               "transaction_address", "department", "contract_id", "cost_item"})
        EXPECT_TRUE(v.is_null(column)) << column;

    const auto audits = db::query(conn, "SELECT * FROM audit_log WHERE table_name='vouchers'");
    // One audit row for the whole voucher, although it has three lines.
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].text("action"), "INSERT");
    EXPECT_EQ(audits[0].integer("record_id"), id);
    EXPECT_EQ(audits[0].text("username"), "ketoan1");  // the logged-in user, not created_by
    EXPECT_EQ(audits[0].text("summary"), "Tạo chứng từ PKT2403001 (PKT) ngày 2024-03-05 - Phân bổ chi phí");
}

TEST_F(PostingTest, StoresTheExtrasGivenAndThePartner) {
    // The partner row has to exist first, because the database refuses a voucher that points to an
    // unknown one.
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH001', 'Công ty A')");
    const qint64 partner = db::last_insert_id(conn);
    voucher_approval::VoucherExtras extras;
    extras.invoice_no = QStringLiteral("0001234");
    extras.invoice_serial = QStringLiteral("C24TAA");
    extras.invoice_date = QStringLiteral("2024-03-04");
    extras.due_date = QStringLiteral("2024-04-03");
    extras.contact_person = QStringLiteral("Ông Nam");
    extras.transaction_address = QStringLiteral("Hà Nội");
    // Calls the function directly because post always passes a description, a creator and no
    // partner. Here the description and the creator are absent and must be stored as NULL.
    const auto result = submit_or_post(conn, "PKT", "PKT2403002", "2024-03-05", std::nullopt, partner, one_line(),
                                       std::nullopt, extras);
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {result.voucher_id});
    EXPECT_EQ(v.integer("partner_id"), partner);
    EXPECT_TRUE(v.is_null("description"));
    EXPECT_TRUE(v.is_null("created_by"));
    EXPECT_EQ(v.text("invoice_no"), "0001234");
    EXPECT_EQ(v.text("invoice_serial"), "C24TAA");
    EXPECT_EQ(v.text("invoice_date"), "2024-03-04");
    EXPECT_EQ(v.text("due_date"), "2024-04-03");
    EXPECT_EQ(v.text("contact_person"), "Ông Nam");
    EXPECT_EQ(v.text("transaction_address"), "Hà Nội");
    // Without a description the audit summary has no tail.
    EXPECT_EQ(db::scalar(conn, "SELECT summary FROM audit_log WHERE record_id=?", {result.voucher_id}).toString(),
              "Tạo chứng từ PKT2403002 (PKT) ngày 2024-03-05");
}

// A line the database refuses (an unknown account) after the voucher row and
// a first line were written: nothing of that posting survives, neither alone
// nor inside an outer operation that commits later.
TEST_F(PostingTest, AFailureAtALaterLineLeavesNothingBehind) {
    // The first line is valid, so the failure comes only when rows of this voucher have already
    // been written.
    const std::vector<PostingLine> bad = {{"642", "111", 1000, {}, {}}, {"642", "999", 500, {}, {}}};

    EXPECT_ANY_THROW(post("2024-03-05", bad));
    EXPECT_FALSE(db::in_open_transaction(conn));
    // If the failed posting had left its rows pending, this commit would make them permanent and
    // the counts below would show them.
    db::set_setting(conn, "probe", QStringLiteral("1"));  // a later commit of something else
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE table_name='vouchers'"), 0);

    // Nested: the outer unit goes on after catching the failure and commits.
    {
        db::Tx outer(conn);
        const auto kept = post("2024-03-06", one_line(700));
        // Must undo only its own rows: the 700 posted just before belongs to the same outer unit
        // and has to survive the commit.
        EXPECT_ANY_THROW(post("2024-03-07", bad));
        outer.commit();
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {kept.voucher_id}), 1);
    }
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_date='2024-03-07'"), 0);

    // Nested: an outer unit that fails takes the posting with it.
    {
        // Goes out of scope without a commit, which rolls back the posting even though that call
        // itself succeeded. The count therefore stays at 1.
        db::Tx outer(conn);
        post("2024-03-08", one_line());
    }
    EXPECT_EQ(vouchers(), 1);
}

// The postings of one unit share their line statement: one that failed at a
// line leaves it ready for the next, which stores its own lines only.
TEST_F(PostingTest, PostingsOfOneUnitGoOnAfterOneFailedAtALine) {
    {
        db::Tx outer(conn);
        post("2024-03-06", one_line(700));
        EXPECT_ANY_THROW(post("2024-03-07", {{"642", "111", 1000, {}, {}}, {"642", "999", 500, {}, {}}}));
        // The first line has a note and the second has none, so a value left over from the
        // previous use of the shared statement would show up in the second row.
        const qint64 last =
            post("2024-03-09", {{"642", "111", 300, {}, QStringLiteral("Ghi chú")}, {"1331", "111", 30, {}, {}}})
                .voucher_id;
        outer.commit();
        const auto rows = db::query(conn,
                                    "SELECT debit_account, amount, note FROM journal_lines WHERE voucher_id = ? "
                                    "ORDER BY id",
                                    {last});
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].text("note"), "Ghi chú");
        EXPECT_DOUBLE_EQ(rows[1].real("amount"), 30);
        // NULL here proves that neither the note of the line before nor anything from the failed
        // posting was carried over.
        EXPECT_TRUE(rows[1]["note"].isNull());
    }
    EXPECT_EQ(vouchers(), 2);
    // One line from the first posting and two from the last. The 1000 that the failed posting had
    // written before its bad line is gone.
    EXPECT_EQ(lines(), 3);
    // Outside any unit each posting has a statement of its own again.
    post("2024-03-10", one_line(100));
    EXPECT_EQ(lines(), 4);
}

TEST_F(PostingTest, AnUnknownPartnerIsRefusedByTheDatabase) {
    // No partner has the id 4242. The test accepts any exception type, since the refusal comes
    // from the database and not from a check with a message of its own.
    EXPECT_ANY_THROW(
        submit_or_post(conn, "PKT", "PKT2403003", "2024-03-05", std::nullopt, 4242, one_line(), std::nullopt));
    EXPECT_EQ(vouchers(), 0);
    EXPECT_FALSE(db::in_open_transaction(conn));
}

}  // namespace
