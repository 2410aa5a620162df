// Cash and bank vouchers: the journal side of each type, replacing a voucher
// as one unit, the recent list and what the one-line form may load.
#include "cash/cash_vouchers.h"
#include "ledger/attachments.h"
#include "ledger/partner_accounts.h"
#include "support.h"

#include <QFile>

namespace {

using testing_support::refusal_message;

// Gives every test one customer and an attachments directory inside the test's temporary folder,
// so attached files stay out of any other directory.
class CashVouchersTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        attachments::set_attachments_dir(tmp.path(QStringLiteral("attachments")));
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES ('KH001', 'Công ty An Bình', 'customer')");
        partner_id = db::last_insert_id(conn);
    }
    // The directory is set without a connection, so it is not part of the test's database and has
    // to be reset separately.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    // A receipt that debits 111 and credits 131. The partner is filled in because a save on a
    // partner account without one is refused.
    cash_vouchers::CashVoucher receipt(const QString& no, const QString& date, double amount) {
        cash_vouchers::CashVoucher v;
        v.voucher_type = "PT";
        v.fixed_account = "111";
        v.fixed_side = "debit";
        v.voucher_no = no;
        v.voucher_date = date;
        v.counter_account = "131";
        v.amount = amount;
        v.description = "Thu nợ khách hàng";
        v.partner_id = partner_id;
        return v;
    }
    qint64 count(const char* sql, const db::Params& params = {}) {
        return db::scalar(conn, QString::fromUtf8(sql), params).toLongLong();
    }
    // Creates a small source file and attaches it. The file is closed first so that its bytes are
    // on disk when attach_file reads it. The returned string is what the replacement test compares
    // with the file_path column.
    QString attach(qint64 voucher_id) {
        const QString source = tmp.path("hoa_don.pdf");
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pdf");
        file.close();
        return attachments::attach_file(conn, voucher_id, source, QStringLiteral("admin"));
    }

    // Set in SetUp; receipt() copies it into each voucher it builds.
    qint64 partner_id = 0;
};

TEST_F(CashVouchersTest, EachTypePostsOneLineOnItsSide) {
    // Here spec is an index into VOUCHER_SPECS, so the rows below depend on the order of that
    // array. The debit and credit columns are the journal line expected once the fixed account has
    // taken its side and the counter account the other.
    struct Case {
        int spec;
        const char* counter;
        const char* debit;
        const char* credit;
    };
    const Case cases[] = {
        {0, "131", "111", "131"},    // PT: debit cash
        {1, "6422", "6422", "111"},  // PC: credit cash
        {2, "131", "112", "131"},    // BC: debit bank
        {3, "331", "331", "112"},    // BN: credit bank
    };
    for (const Case& c : cases) {
        const auto& spec = cash_vouchers::VOUCHER_SPECS[c.spec];
        cash_vouchers::CashVoucher v;
        v.voucher_type = spec.voucher_type;
        v.fixed_account = spec.fixed_account;
        v.fixed_side = spec.fixed_side;
        // Qt reads up to two digits as the place marker, so %10 is what gets replaced and PT gives
        // PT01. The types differ, so the four vouchers get different numbers.
        v.voucher_no = QStringLiteral("%1001").arg(spec.voucher_type);
        v.voucher_date = "2025-01-15";
        v.counter_account = c.counter;
        v.amount = 1500000;
        v.description = "Diễn giải";
        v.extras.invoice_no = "0000123";
        // A receivable or payable names its partner: without one nothing is written.
        if (partner_accounts::is_partner_account(c.counter)) {
            // The same voucher is first tried without a partner and saved below once it has one,
            // which shows that the missing partner was the only obstacle.
            EXPECT_EQ(testing_support::refusal_message(
                          [&] { cash_vouchers::save_voucher(conn, v, std::nullopt, QStringLiteral("ketoan")); }),
                      QStringLiteral("Tài khoản %1 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho "
                                     "chứng từ.")
                          .arg(c.counter));
            // The refused save must leave no voucher header behind, or the number would already be
            // present when the second save runs.
            EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no=?", {v.voucher_no}), 0);
            v.partner_id = partner_id;
        }
        const qint64 id = cash_vouchers::save_voucher(conn, v, std::nullopt, QStringLiteral("ketoan"));

        const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {id});
        // An assertion and not an expectation, since the checks that follow index the first row
        // and must not run on an empty result.
        ASSERT_EQ(lines.size(), 1u) << spec.voucher_type;
        EXPECT_EQ(lines[0].text("debit_account"), c.debit) << spec.voucher_type;
        EXPECT_EQ(lines[0].text("credit_account"), c.credit) << spec.voucher_type;
        EXPECT_EQ(lines[0].real("amount"), 1500000);
        EXPECT_EQ(lines[0].text("note"), "Diễn giải");
        const auto voucher = *cash_vouchers::find_voucher(conn, id);
        EXPECT_EQ(voucher.text("voucher_type"), spec.voucher_type);
        EXPECT_EQ(voucher.text("created_by"), "ketoan");
        // The extras are read back from the voucher row itself, not from its journal line.
        EXPECT_EQ(voucher.text("invoice_no"), "0000123");
        // Read back from the form's side, the counter account is the one typed.
        EXPECT_EQ(cash_vouchers::first_line(conn, id, spec.fixed_side)->counter_account, c.counter);
    }
}

TEST_F(CashVouchersTest, ReplacingMovesTheAttachmentsToTheNewVoucher) {
    const qint64 old_id = cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-10", 500000), {}, {});
    const QString stored = attach(old_id);

    auto changed = receipt("PT2501001", "2025-01-12", 750000);
    // Passing the old id turns the save into a replacement: the old voucher is deleted and a new
    // one posted under its own id, even though the voucher number stays the same.
    const qint64 new_id = cash_vouchers::save_voucher(conn, changed, old_id, QStringLiteral("ketoan"));

    EXPECT_NE(new_id, old_id);
    EXPECT_FALSE(cash_vouchers::find_voucher(conn, old_id));
    EXPECT_EQ(cash_vouchers::first_line(conn, new_id, "debit")->amount, 750000);
    const auto records = attachments::list_attachments(conn, new_id);
    ASSERT_EQ(records.size(), 1u);
    // The attachment record now belongs to the new voucher but still names the same stored file,
    // so the deletion of the old voucher must not remove that file.
    EXPECT_EQ(records[0].text("file_path"), stored);
    EXPECT_TRUE(QFile::exists(stored));
    const auto audit =
        db::query(conn, "SELECT action, record_id FROM audit_log WHERE table_name='vouchers' ORDER BY id");
    // Three rows are expected in order: the INSERT of the first save, then the DELETE of the old
    // voucher and the INSERT of the new one. Attaching the file adds none for this table.
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[1].text("action"), "DELETE");
    EXPECT_EQ(audit[1].integer("record_id"), old_id);
    EXPECT_EQ(audit[2].text("action"), "INSERT");
}

TEST_F(CashVouchersTest, AFailedReplacementLeavesTheOldVoucherAsItWas) {
    const qint64 old_id = cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-10", 500000), {}, {});
    attach(old_id);
    // Taken after the setup and before the first failing attempt, so that the comparison at the
    // end covers all of the attempts.
    const qint64 audit_rows = count("SELECT COUNT(*) FROM audit_log WHERE table_name='vouchers'");

    // The new date locked, the old voucher's own date locked, the old voucher
    // gone, and a posting that fails in the database after the deletion.
    db::set_locked_until(conn, "2025-01-11");
    // The lock includes its own last day: with the books locked until 11 January, a voucher dated
    // the 11th is refused. The old voucher of the 10th is locked too, but the message names the
    // new date, so that check comes first.
    EXPECT_EQ(
        refusal_message([&] { cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-11", 1), old_id, {}); }),
        "Ngày 11/01/2025 nằm trong kỳ đã khóa sổ, không thể lưu.");
    try {
        // The new date, 20 January, is open, so this refusal can come only from the old voucher's
        // date, 10 January. It arrives as ReplaceRefused, which lets a caller tell a problem with
        // the old voucher from one with the new.
        cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-20", 1), old_id, {});
        // Without this line a save that went through would leave the try block silently and the
        // test would pass.
        ADD_FAILURE() << "the locked old voucher was replaced";
    } catch (const cash_vouchers::ReplaceRefused& refusal) {
        EXPECT_EQ(refusal.message(), "Ngày 10/01/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    }
    // The lock is lifted so that the next two attempts fail for their own reasons and not because
    // of the date.
    db::set_locked_until(conn, QString());
    // No voucher has this id, so there is nothing to replace. The save must refuse and not post
    // the voucher as a new one.
    EXPECT_THROW(cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-20", 1), old_id + 100, {}),
                 cash_vouchers::ReplaceRefused);

    // Fails the insert of the journal line, which comes late in the replacement. Only a rollback
    // of the whole unit can then bring back the old voucher with its line and attachment.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_line BEFORE INSERT ON journal_lines "
             "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    EXPECT_ANY_THROW(cash_vouchers::save_voucher(conn, receipt("PT2501001", "2025-01-20", 900000), old_id, {}));
    db::exec(conn, "DROP TRIGGER fail_line");

    // After four failed attempts there is still one voucher, with its 500,000, its attachment and
    // an unchanged audit log. A transaction left open would make these reads look right while
    // nothing was settled.
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_TRUE(cash_vouchers::find_voucher(conn, old_id));
    EXPECT_EQ(cash_vouchers::first_line(conn, old_id, "debit")->amount, 500000);
    EXPECT_EQ(attachments::list_attachments(conn, old_id).size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE table_name='vouchers'"), audit_rows);
}

TEST_F(CashVouchersTest, RecentLinesAreNewestFirstOneRowPerLine) {
    // Inserts a voucher with any number of lines, including none, directly into the tables. Every
    // line credits 111, so the debit account is the one that varies. The id is read before the
    // loop, as each line inserted changes the last insert id.
    auto post = [&](const char* type, const char* no, const char* date,
                    std::vector<std::pair<const char*, double>> lines) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, ?)",
                 {no, date, type});
        const qint64 id = db::last_insert_id(conn);
        for (const auto& [debit, amount] : lines)
            db::exec(
                conn,
                "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, '111', ?)",
                {id, debit, amount});
        return id;
    };
    post("PC", "PC1", "2025-01-05", {{"6422", 100}});
    const qint64 two_lines = post("PC", "PC2", "2025-01-20", {{"6422", 1000}, {"1331", 100}});
    post("PC", "PC3", "2025-01-20", {{"331", 50}});  // same date, created later
    post("PC", "PC4", "2025-01-01", {});             // no line: not listed
    post("PT", "PT1", "2025-02-01", {{"111", 1}});   // another type

    // The side passed is that of the fixed account, so for "credit" the other_account column holds
    // the debit account.
    const auto rows = cash_vouchers::recent_lines(conn, "PC", "credit");
    ASSERT_EQ(rows.size(), 4u);
    QStringList seen;
    for (const auto& r : rows) seen << r.text("voucher_no") + ":" + r.text("other_account");
    // Sorted by date downwards, then by later creation, while the lines of one voucher keep the
    // order they were entered in. PC3 and PC2 share 20 January and PC3 was created later, so it
    // leads; the two lines of PC2 follow as 6422 and 1331.
    EXPECT_EQ(seen, QStringList({"PC3:331", "PC2:6422", "PC2:1331", "PC1:6422"}));
    // The id in a row is the voucher's, not the line's, so both rows of PC2 lead to the same
    // voucher.
    EXPECT_EQ(rows[1].integer("id"), two_lines);

    // If the limit counted vouchers, 2 would give three rows: the one of PC3 and both of PC2.
    EXPECT_EQ(cash_vouchers::recent_lines(conn, "PC", "credit", 2).size(), 2u);  // the limit counts lines
    // With the stored limit at 10 and none passed, all four lines still fit.
    db::set_search_recent_limit(conn, 10);
    EXPECT_EQ(cash_vouchers::recent_lines(conn, "PC", "credit").size(), 4u);
}

TEST_F(CashVouchersTest, OnlyOneLineVouchersWithNothingElseCanBeLoaded) {
    const qint64 plain = cash_vouchers::save_voucher(conn, receipt("PT1", "2025-01-10", 10), {}, {});
    EXPECT_NO_THROW(cash_vouchers::require_one_line_voucher(conn, plain));

    // The second line is added by SQL, because save_voucher writes just one. The message reports
    // the number of lines found.
    db::exec(
        conn,
        "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, '111', '3331', 1)",
        {plain});
    EXPECT_TRUE(refusal_message([&] {
                    cash_vouchers::require_one_line_voucher(conn, plain);
                }).startsWith("Chứng từ này có 2 định khoản"));

    // This voucher keeps its single journal line, so the refusal can come only from the stock move
    // attached to it.
    const qint64 with_stock = cash_vouchers::save_voucher(conn, receipt("PT2", "2025-01-10", 10), {}, {});
    db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('VT01', 'Vật tư', 'cái')");
    // The last insert id is evaluated while the parameters are built, before the move is inserted,
    // so it is still the id of the item.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
             "VALUES (?, '2025-01-10', 'IN', 1, 10, ?)",
             {db::last_insert_id(conn), with_stock});
    EXPECT_TRUE(refusal_message([&] {
                    cash_vouchers::require_one_line_voucher(conn, with_stock);
                }).startsWith("Chứng từ này có dòng nhập/xuất kho đi kèm"));
}

TEST(CashVoucherDates, StoredDatesAreReadStrictly) {
    // 2024 is a leap year; the same day in 2023, first in the list below, does not exist and is
    // rejected.
    EXPECT_EQ(cash_vouchers::parse_stored_date("2024-02-29"), QDate(2024, 2, 29));
    // Besides impossible dates, these cover missing leading zeros, another field order, a trailing
    // space, an empty text and letters in the right pattern. None may be repaired into a date.
    for (const char* bad : {"2023-02-29", "2024-2-5", "05/02/2024", "2024-02-05 ", "", "abcd-ef-gh", "2024-13-01"})
        EXPECT_FALSE(cash_vouchers::parse_stored_date(bad)) << bad;
    // The message quotes the stored text as it is, so the user can see which value has to be
    // corrected.
    EXPECT_EQ(refusal_message([] { cash_vouchers::require_stored_date("2024-2-5"); }),
              "Ngày lưu trong chứng từ không hợp lệ: '2024-2-5' (cần dạng yyyy-MM-dd).");
}

// What a voucher of several lines takes out of each cash or bank fund it
// pays from, net of what it puts back into the same fund.
TEST(FundsTaken, EachFundPaidFromNetOfWhatComesBack) {
    using Lines = std::vector<voucher_approval::PostingLine>;
    // Each line reads debit, credit, amount; taken lists the expected funds with their net
    // outflow.
    struct Case {
        const char* name;
        Lines lines;
        std::vector<std::pair<QString, double>> taken;
    };
    // In the third case 1111 pays 800 + 80 + 700 and gets 500 back, which leaves 1080. When 300
    // goes out and 300 returns, the fund is not listed at all. In the last case the payment names
    // 111, so the 200 received on its sub-account 1111 counts as coming back: 600 - 200 = 400. A
    // fund that only receives, such as 1121 in the transfer, does not appear.
    const Case cases[] = {
        {"no fund", {{"642", "331", 100}, {"1331", "331", 10}}, {}},
        {"money in only", {{"1111", "131", 500}}, {}},
        {"two lines out of one fund, one back in",
         {{"642", "1111", 800}, {"1331", "1111", 80}, {"1111", "131", 500}, {"6427", "1111", 700}},
         {{"1111", 1080}}},
        {"as much back in as out", {{"642", "1111", 300}, {"1111", "711", 300}}, {}},
        {"cash into the bank", {{"1121", "1111", 2000}}, {{"1111", 2000}}},
        {"two funds in the order first paid from",
         {{"331", "1121", 900}, {"642", "1111", 40}, {"642", "1121", 100}},
         {{"1121", 1000}, {"1111", 40}}},
        {"the fund with its sub-accounts", {{"642", "111", 600}, {"1111", "131", 200}}, {{"111", 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QString, double>> taken;
        for (const cash_vouchers::FundTaken& f : cash_vouchers::funds_taken(c.lines))
            taken.emplace_back(f.account, f.amount);
        // Comparing vectors also checks the order: 1121 comes before 1111 because a line pays from
        // it first.
        EXPECT_EQ(taken, c.taken);
    }
}

// What a posting would take is read from the lines it adds, the lines already
// there left aside, and nothing of it stays; a refusal goes through.
TEST_F(CashVouchersTest, FundsTakenByAPostingAreReadAndRolledBack) {
    // Goes through the real posting code, unlike the SQL helper above, because funds_taken_by has
    // to work around an actual posting.
    const auto post = [&](const QString& no, const std::vector<voucher_approval::PostingLine>& lines) {
        voucher_approval::submit_or_post(conn, "PKT", no, "2026-03-10", QString("Chi"), std::nullopt, lines,
                                         std::nullopt);
    };
    post("PKT01", {{"6422", "1111", 5000}});
    const int lines = db::scalar(conn, "SELECT COUNT(*) FROM journal_lines").toInt();
    // The callback really posts PKT02, and the lines it adds are then read: 1111 gives 800 - 300 =
    // 500 and 1121 gives 50. The 5,000 already posted by PKT01 must not be added to the 500.
    const auto taken = cash_vouchers::funds_taken_by(conn, [&] {
        post("PKT02", {{"6422", "1111", 800}, {"1111", "711", 300}, {"6422", "1121", 50}});
    });
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].account, "1111");
    EXPECT_DOUBLE_EQ(taken[0].amount, 500);
    EXPECT_EQ(taken[1].account, "1121");
    EXPECT_DOUBLE_EQ(taken[1].amount, 50);
    // Both the line count and the voucher number are checked, so neither the header nor the lines
    // of the trial posting may remain.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines").toInt(), lines);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no = 'PKT02'").toInt(), 0);
    db::set_locked_until(conn, "2026-03-31");
    // The voucher date, 10 March, lies in the locked period, so the callback itself throws; the
    // caller must receive that refusal and not an empty list of funds.
    EXPECT_THROW(cash_vouchers::funds_taken_by(conn, [&] { post("PKT03", {{"6422", "1111", 1}}); }), RefusalError);
}

}  // namespace
