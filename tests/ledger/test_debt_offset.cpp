// Offsetting receivables against payables: candidates per tax code, the
// balances of one record, and the posting of one voucher or two.
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "ledger/debt_offset.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <functional>

namespace {

using testing_support::refusal_message;

class DebtOffset : public testing_support::DbTest {
protected:
    // The tax code is a QVariant so that a test can store NULL as well as an empty text; neither
    // may ever group two partners.
    qint64 partner(const QString& name, const QVariant& tax_code, const QString& type = "customer") {
        db::exec(conn, "INSERT INTO partners (name, tax_code, partner_type) VALUES (?, ?, ?)", {name, tax_code, type});
        return db::last_insert_id(conn);
    }
    // Receivable / payable movements through vouchers of the partner.
    void owes_us(qint64 p, double amount, const QString& date = "2025-03-01") { post(p, "131", "511", amount, date); }
    void we_owe(qint64 p, double amount, const QString& date = "2025-03-01") { post(p, "156", "331", amount, date); }
    // Writes the rows directly, so balances can be set up without passing the rules of normal
    // voucher entry. The partner sits on the voucher and not on the journal line. All these
    // vouchers share one number, so tests find them by partner or id.
    void post(qint64 p, const QString& debit, const QString& credit, double amount, const QString& date) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) VALUES ('X', ?, 'PKT', ?)",
                 {date, p});
        // The id is read while the arguments are built, before this insert runs, so it is still
        // the id of the voucher inserted just above.
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
    }
};

TEST_F(DebtOffset, CandidatesGroupRecordsByTaxCode) {
    // Records 1 (100 / 50) and 2 (0 / 200): the offer is what posting can
    // clear, record 1's own payable.
    const qint64 a1 = partner("An Khang", "0101");
    const qint64 a2 = partner("An Khang NCC", "0101", "supplier");
    owes_us(a1, 100);
    we_owe(a1, 50);
    // A pair of a1 and a2 could clear 100, yet the offer stays at 50: a record with debts on both
    // sides is matched with itself. The payable shown is still the total of the tax code, 50 + 200
    // = 250.
    we_owe(a2, 200);
    // 60 + 40 receivable on two records, 100 payable on a third.
    const qint64 b1 = partner("Bảo", "0202");
    const qint64 b2 = partner("Bảo 2", "0202");
    const qint64 b3 = partner("Bảo NCC", "0202", "supplier");
    owes_us(b1, 60);
    owes_us(b2, 40);
    // No record here has both sides, so the largest receivable, 60 on b1, is paired with b3. The
    // offer is min(60, 100) = 60, although the group's receivable totals 100, because one posting
    // can clear only one receivable record.
    we_owe(b3, 100);
    // Never candidates: no tax code, one side only, a code differing by a
    // blank, a negative payable added nowhere, a movement after the date.
    owes_us(partner("C", QVariant()), 10);
    we_owe(partner("C NCC", QVariant()), 10);
    owes_us(partner("D", ""), 10);
    owes_us(partner("E", "0303"), 10);
    we_owe(partner("E NCC", "0303 "), 10);
    const qint64 f = partner("F", "0404");
    owes_us(f, 100);
    // Paying 30 with nothing owed leaves the payable at -30 on 1 March, so F has only one real
    // side on that day.
    post(f, "331", "111", 30, "2025-03-01");
    we_owe(f, 500, "2025-03-02");

    // The date is inclusive, and the movement of 2 March must stay out of the result.
    const auto list = debt_offset::find_partners_with_both_debts(conn, "2025-03-01");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].tax_code, "0101");
    EXPECT_EQ(list[0].name, "An Khang");
    EXPECT_EQ(list[0].receivable_partner_id, a1);
    EXPECT_EQ(list[0].payable_partner_id, a1);
    EXPECT_EQ(list[0].receivable_amount, 100);
    EXPECT_EQ(list[0].payable_amount, 250);
    EXPECT_EQ(list[0].offset_amount, 50);
    EXPECT_EQ(list[1].receivable_partner_id, b1);
    EXPECT_EQ(list[1].payable_partner_id, b3);
    EXPECT_EQ(list[1].receivable_amount, 100);
    EXPECT_EQ(list[1].offset_amount, 60);

    // The payable of -30 is reported as 0. One day later it is 500 - 30 = 470, so the overpayment
    // is hidden in the first figure but not lost.
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, f, "2025-03-01"), std::make_pair(100.0, 0.0));
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, f, "2025-03-02"), std::make_pair(100.0, 470.0));
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, b2, "2025-02-28"), std::make_pair(0.0, 0.0));
    // F joins the two earlier groups once its purchase of 2 March is counted.
    EXPECT_EQ(debt_offset::find_partners_with_both_debts(conn, "2025-03-02").size(), 3u);
}

TEST_F(DebtOffset, PostsOneVoucherOrTwoAsOneUnit) {
    db::set_current_username(conn, "ketoan");  // the user logged in
    const qint64 one = partner("Một", "01");
    owes_us(one, 1000);
    we_owe(one, 700);
    // The same record stands on both sides, so a single voucher that debits 331 and credits 131 is
    // enough. No description is passed, and the default fills both the voucher and its line.
    const qint64 id = debt_offset::post_offset(conn, "2025-03-05", "PKT2503005", one, one, 700);
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_no"), "PKT2503005");
    EXPECT_EQ(v.integer("partner_id"), one);
    EXPECT_EQ(v.text("description"), debt_offset::DEFAULT_DESCRIPTION);
    EXPECT_EQ(v.text("created_by"), "ketoan");
    const auto l = *db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {id});
    EXPECT_EQ(l.text("debit_account"), "331");
    EXPECT_EQ(l.text("credit_account"), "131");
    EXPECT_EQ(l.text("note"), debt_offset::DEFAULT_DESCRIPTION);
    // 1,000 - 700 leaves 300 receivable, and the payable is used up.
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, one, "2025-03-05"), std::make_pair(300.0, 0.0));

    const qint64 customer = partner("KH", QVariant());
    const qint64 supplier = partner("NCC", QVariant(), "supplier");
    owes_us(customer, 500);
    we_owe(supplier, 800);
    // Two records without any tax code may be offset when the caller names both. The amount is 1
    // above the receivable of 500 and still passes, as the limit tolerates a difference of one
    // đồng.
    const qint64 first = debt_offset::post_offset(conn, "2025-03-05", "PKT2503006", customer, supplier, 501, "Bù");
    // The call returns the id of the first half. The second is inserted after it, so taking ids
    // from there on finds exactly the pair.
    const auto pair = db::query(conn,
                                "SELECT v.voucher_no, v.partner_id, jl.debit_account, jl.credit_account, jl.amount "
                                "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.id >= ? "
                                "ORDER BY v.id",
                                {first});
    // A voucher carries one partner, so two records need two vouchers. The supplier's half credits
    // 3388 and the customer's half debits it by the same amount, which brings 3388 back to 0.
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].text("voucher_no"), "PKT2503006");
    EXPECT_EQ(pair[0].integer("partner_id"), supplier);
    EXPECT_EQ(pair[0].text("credit_account"), "3388");
    EXPECT_EQ(pair[1].text("voucher_no"), "PKT2503006-B");
    EXPECT_EQ(pair[1].integer("partner_id"), customer);
    EXPECT_EQ(pair[1].text("debit_account"), "3388");
    EXPECT_EQ(pair[1].text("credit_account"), "131");
    // The proposed number depends on the current month, so the clock is fixed in March 2025 to
    // match the numbers used above.
    app_clock::set_today(QDate(2025, 3, 20));
    EXPECT_EQ(db::next_voucher_no(conn, "PKT"), "PKT2503007");  // the "-B" number is passed over
}

// An offset of 6,000,000 between a customer record and a supplier record is
// one document: deleting either half deletes both, and an edit, un-approval
// or void of one alone, which would leave 3388 holding 6,000,000 of no
// partner, is refused naming the other half. Stored offsets of older
// versions are joined the same way on the upgrade.
TEST_F(DebtOffset, TheTwoHalvesOfAnOffsetBetweenTwoRecordsAreOneDocument) {
    const qint64 customer = partner("KH", QVariant());
    const qint64 supplier = partner("NCC", QVariant(), "supplier");
    owes_us(customer, 10000000);
    we_owe(supplier, 8000000);
    const qint64 first = debt_offset::post_offset(conn, "2025-03-05", "PKT2503001", customer, supplier, 6000000);
    // post_offset returns only the id of the supplier's half, so the other one is looked up by its
    // suffix.
    const qint64 second = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'PKT2503001-B'").toLongLong();
    // Credits count as positive and debits as negative, so the result is 0 as long as both halves
    // are present with equal amounts.
    const auto balance_3388 = [&] {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN credit_account = '3388' THEN amount ELSE -amount END) "
                          "FROM journal_lines WHERE '3388' IN (debit_account, credit_account)")
            .toDouble();
    };
    // Line count and total amount joined into one text: a cheap fingerprint that changes if a
    // refused operation adds, removes or alters an amount.
    const auto books = [&] {
        return db::scalar(conn, "SELECT COUNT(*) || '|' || TOTAL(amount) FROM journal_lines").toString();
    };
    const QString before = books();
    // The placeholder occurs twice, and one call of arg fills both with the same number.
    const QString half =
        "Chứng từ này là một nửa của bút toán bù trừ công nợ giữa hai đối tượng, cùng với chứng từ %1: sửa, bỏ duyệt "
        "hay hủy riêng một nửa sẽ để TK 3388 giữ một khoản không thuộc đối tượng nào. Hãy xóa chứng từ này (chứng từ "
        "%1 được xóa cùng) rồi lập lại bút toán bù trừ.";
    // Runs everything from both sides, since each half must be protected and must name the other
    // one, not itself.
    for (const auto& [id, other] : {std::pair{first, QString("PKT2503001-B")}, {second, QString("PKT2503001")}}) {
        SCOPED_TRACE(other.toStdString());
        // Would change the amount of one half from 6,000,000 to 5,000,000 and leave 1,000,000 on
        // 3388.
        voucher_entry::SaveRequest edit{.voucher_type = "PKT",
                                        .voucher_no = "PKT",
                                        .voucher_date = "2025-03-05",
                                        .description = "Sửa",
                                        .lines = {{"331", "3388", 5000000, {}, {}}},
                                        .replaces = id};
        // Each lambda has its own type; std::function gives them a common one, so they can share
        // an array and a loop. All four must end in the same message, whichever module the request
        // goes through.
        const std::function<void()> ways[] = {
            [&] { voucher_approval::unapprove_voucher(conn, id); },
            [&] { general_ledger_extras::void_voucher(conn, id, "2025-03-20", "HDH1", "Sai"); },
            [&] { voucher_entry::save_voucher(conn, edit); },
            [&] { db::check_replaceable(conn, id); },
        };
        for (const auto& way : ways) {
            EXPECT_EQ(refusal_message(way), half.arg(other));
            EXPECT_EQ(books(), before);
        }
    }
    EXPECT_DOUBLE_EQ(balance_3388(), 0);
    // The voucher asked for comes first and its other half second, so the order depends on where
    // the deletion starts.
    EXPECT_EQ(db::vouchers_deleted_with(conn, second), (std::vector<qint64>{second, first}));
    {
        // Deleting from the first half is tried inside a transaction that is never committed. The
        // query sees both halves gone, and the end of the block brings them back, so the deletion
        // from the second half can be tested on the same pair.
        db::Tx attempt(conn);  // rolled back
        stock_guard::delete_voucher(conn, first);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no LIKE 'PKT2503001%'").toInt(), 0);
    }
    stock_guard::delete_voucher(conn, second);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no LIKE 'PKT2503001%'").toInt(), 0);
    // With both halves gone the debts are back at 10,000,000 and 8,000,000, as if the offset had
    // never been posted.
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, customer, "2025-03-31"), std::make_pair(10000000.0, 0.0));
    EXPECT_EQ(debt_offset::partner_debt_balance(conn, supplier, "2025-03-31"), std::make_pair(0.0, 8000000.0));

    // An offset within one record is one voucher of its own.
    const qint64 both = partner("Cả hai", "0909");
    owes_us(both, 1000);
    we_owe(both, 1000);
    const qint64 single = debt_offset::post_offset(conn, "2025-03-06", "PKT2503002", both, both, 1000);
    // It has no other half that an edit could leave behind, so the pair rule must not block it.
    EXPECT_NO_THROW(db::check_replaceable(conn, single));

    // Stored before the halves were joined: the upgrade joins each pair, and
    // leaves a half that stands alone as it is.
    debt_offset::post_offset(conn, "2025-03-07", "PKT2503003", customer, supplier, 2000000);
    debt_offset::post_offset(conn, "2025-03-08", "PKT2503004", customer, supplier, 1000000);
    // Removes the link between halves from every voucher, to recreate rows stored without it.
    db::exec(conn, "UPDATE vouchers SET operation_id = NULL");
    // Takes away only the first half with plain SQL, since delete_voucher works on whole pairs.
    // PKT2503004-B is left as the half that stands alone.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_no = 'PKT2503004'");
    // Setting the schema version back makes migrate run the later upgrade steps again, including
    // the one that joins the halves.
    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    // Lists each voucher with the number of the voucher its operation_id points to, or "-" for
    // none. Both halves of PKT2503003 point to the first half, which therefore points to itself.
    // The single voucher and the lone half keep no link.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(voucher_no || ':' || COALESCE((SELECT voucher_no FROM vouchers f "
                         "WHERE f.id = v.operation_id), '-'), ' ') FROM (SELECT * FROM vouchers "
                         "WHERE voucher_no LIKE 'PKT25030%' ORDER BY id) v")
                  .toString(),
              "PKT2503002:- PKT2503003:PKT2503003 PKT2503003-B:PKT2503003 PKT2503004-B:-");
}

TEST_F(DebtOffset, RefusalsWriteNothing) {
    const qint64 customer = partner("KH", QVariant());
    const qint64 supplier = partner("NCC", QVariant(), "supplier");
    owes_us(customer, 500);
    // Brings the receivable to 500 - 800 = -300. The refusal below reports it as 0đ, so the limit
    // is taken from the balance cut at 0.
    post(customer, "1121", "131", 800, "2025-03-01");  // in credit: shown as 0
    we_owe(supplier, 2000);
    const qint64 kh2 = partner("KH2", QVariant());
    owes_us(kh2, 900);
    const qint64 before = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong();
    // Gives an empty text when nothing was refused, so one comparison covers both outcomes.
    const auto offset = [&](qint64 r, qint64 p, double amount, const QString& date = "2025-03-05") {
        return refusal_message([&] { debt_offset::post_offset(conn, date, "PKT1", r, p, amount); });
    };
    EXPECT_EQ(offset(customer, supplier, 0), "Số tiền bù trừ phải lớn hơn 0.");
    EXPECT_EQ(offset(customer, supplier, 5), "Số tiền bù trừ (5đ) vượt quá số dư Phải thu của đối tác (0đ).");
    // Clears 901 against a receivable of 900 and leaves -1, which the next message again shows as
    // 0đ.
    EXPECT_EQ(offset(kh2, supplier, 901), "");  // one đồng over passes
    EXPECT_EQ(offset(kh2, supplier, 1000), "Số tiền bù trừ (1,000đ) vượt quá số dư Phải thu của đối tác (0đ).");

    // The second voucher failing takes the first with it.
    const qint64 kh3 = partner("KH3", QVariant());
    owes_us(kh3, 300);
    // KH3 has a receivable of 300 but owes nothing on the other side, which shows that the payable
    // has a limit of its own.
    EXPECT_EQ(offset(kh3, kh3, 100), "Số tiền bù trừ (100đ) vượt quá số dư Phải trả của đối tác (0đ).");
    const qint64 after_ok = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong();
    // Fails only numbers ending in "-B", so the first voucher is already inserted when the second
    // one breaks. Without a common transaction that first half would stay and leave 100 on 3388.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_second BEFORE INSERT ON vouchers WHEN NEW.voucher_no LIKE '%-B' "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(debt_offset::post_offset(conn, "2025-03-05", "PKT9", kh3, supplier, 100), std::exception);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(), after_ok);
    EXPECT_EQ(after_ok, before + 3);  // the voucher of 901 (two) and KH3's receivable
    // Removed so that the last refusal can come only from the lock.
    db::exec(conn, "DROP TRIGGER fail_second");

    // The lock covers its own date: the offset below is dated the same day. Amount and partners
    // would otherwise be acceptable, with 300 receivable and 2,000 - 901 = 1,099 payable.
    db::set_locked_until(conn, "2025-03-05");
    EXPECT_EQ(offset(kh3, supplier, 100), "Ngày 05/03/2025 nằm trong kỳ đã khóa sổ.");
}

}  // namespace
