// Voiding by reversal, supplementary invoices and the off-balance accounts.
#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices_reading.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"

namespace {

namespace gle = general_ledger_extras;
using testing_support::refusal_message;

// Vouchers, lines and moves are written here with plain SQL, past the checks of posting. That lets
// a test set up what submit_or_post would refuse, such as a line on 131 without a partner; the
// functions under test then work on those rows.
class LedgerExtras : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('HH01', 'Gạo', 'kg')");
        // The id has to be read before the next insert replaces it.
        item = db::last_insert_id(conn);
        // The tests name these warehouses by the ids 1 and 2, so their order in this insert
        // matters.
        db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('K1', 'Kho 1'), ('K2', 'Kho 2')");
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH1', 'Hoa', 'customer')");
        partner = db::last_insert_id(conn);
    }
    // Writes the header alone and returns its id; lines and moves are added by the helpers below.
    // Without a partner given, the column is left null.
    qint64 voucher(const QString& no, const QString& type, const QString& date, const QVariant& partner_id = {}) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                 "VALUES (?, ?, ?, 'Gốc', ?)",
                 {no, date, type, partner_id});
        return db::last_insert_id(conn);
    }
    // Cost item and department are filled on every line so that a test can see a reversal leave
    // them out.
    void line(qint64 v, const QString& debit, const QString& credit, double amount, const QVariant& note = {}) {
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, cost_item, "
                 "department) VALUES (?, ?, ?, ?, ?, 'CP', 'BP')",
                 {v, debit, credit, amount, note});
    }
    // The quantity is positive in both directions; the type, IN or OUT, carries the sign. The
    // fixed note shows up again behind the prefix that a reversal adds.
    void move(qint64 v, const QString& date, const QString& type, double qty, double cost, const QVariant& wh) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, note, "
                 "warehouse_id) VALUES (?, ?, ?, ?, ?, ?, 'Nhập', ?)",
                 {item, date, type, qty, cost, v, wh});
    }
    // Adds up all dates, and all warehouses when none is given. TOTAL returns 0 over no rows,
    // where SUM would return null.
    double stock(const QVariant& wh = {}) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE move_type WHEN 'IN' THEN quantity ELSE -quantity END) "
                          "FROM inventory_moves WHERE item_id=? AND (? IS NULL OR warehouse_id=?)",
                          {item, wh, wh})
            .toDouble();
    }
    // A table name cannot be a bound parameter, so it is put into the statement's text; pass a
    // literal.
    qint64 count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    qint64 item = 0, partner = 0;
};

TEST_F(LedgerExtras, VoidReversesLinesAndMovesAndRecordsTheVoidedVoucher) {
    db::set_current_username(conn, "ketoan");  // the user logged in
    const qint64 receipt = voucher("PNK001", "PNK", "2025-03-01", partner);
    line(receipt, "156", "331", 1000000, "Nhập gạo");
    // This line has no note, unlike the first, to show what a reversal writes in that case.
    line(receipt, "1331", "331", 100000);
    move(receipt, "2025-03-01", "IN", 10, 100000, 1);

    const qint64 id = gle::void_voucher(conn, receipt, "2025-03-20", "HDH2503001", "Nhập nhầm");
    const auto hdh = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(hdh.text("voucher_type"), "HDH");
    EXPECT_EQ(hdh.text("description"), "Hủy chứng từ PNK001: Nhập nhầm");
    EXPECT_EQ(hdh.integer("partner_id"), partner);
    EXPECT_EQ(hdh.integer("voided_voucher_id"), receipt);
    EXPECT_EQ(hdh.text("created_by"), "ketoan");
    const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {id});
    // Stops the test here if a line is missing, before the indexes below run past the end.
    ASSERT_EQ(lines.size(), 2u);
    // The reversal swaps the accounts and keeps the amount positive: 156/331 1,000,000 becomes
    // 331/156 1,000,000. The lines keep the order of the voided voucher.
    EXPECT_EQ(lines[0].text("debit_account"), "331");
    EXPECT_EQ(lines[0].text("credit_account"), "156");
    EXPECT_EQ(lines[0].real("amount"), 1000000);
    EXPECT_EQ(lines[0].text("note"), "Hủy: Nhập gạo");
    // The prefix is written even when there was no note to follow it.
    EXPECT_EQ(lines[1].text("note"), "Hủy: ");
    EXPECT_TRUE(lines[0].is_null("cost_item"));
    EXPECT_TRUE(lines[0].is_null("department"));
    const auto moved = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {id});
    // The goods go out on the day of the void, not of the receipt, but at the receipt's unit cost
    // and from its warehouse, so the same value leaves that came in: 10 at 100,000.
    EXPECT_EQ(moved.text("move_type"), "OUT");
    EXPECT_EQ(moved.text("move_date"), "2025-03-20");
    EXPECT_EQ(moved.real("unit_cost"), 100000);
    EXPECT_EQ(moved.integer("warehouse_id"), 1);
    EXPECT_EQ(moved.text("note"), "Hủy: Nhập");
    EXPECT_EQ(stock(), 0);

    // Voided once is enough; a voiding voucher is not voided; the voided
    // voucher stays while its reversal does.
    EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, receipt, "2025-03-21", "HDH2503002", ""); }),
              "Chứng từ PNK001 đã được hủy bằng chứng từ HDH2503001.");
    EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, id, "2025-03-21", "HDH2503002", ""); }),
              "Chứng từ HDH2503001 là hóa đơn hủy, không thể hủy tiếp. Muốn bỏ việc hủy thì xóa chứng từ này.");
    EXPECT_EQ(refusal_message([&] { db::check_voucher_links(conn, receipt); }),
              "Chứng từ này đã được hủy bằng chứng từ HDH2503001. Hãy xóa chứng từ hủy trước khi xóa chứng từ này.");
    // Deleting the voiding voucher takes its OUT move along, so the 10 are back in stock. It also
    // lifts the mark on the receipt and frees the number HDH2503001, which the next void uses
    // again.
    stock_guard::delete_voucher(conn, id);
    EXPECT_EQ(stock(), 10);
    EXPECT_NE(gle::void_voucher(conn, receipt, "2025-03-21", "HDH2503001", ""), 0);  // voidable again
}

TEST_F(LedgerExtras, VoidRefusalsWriteNothing) {
    // This receipt has a stock move and no journal lines, and can still be voided further down:
    // either kind of row is enough.
    const qint64 receipt = voucher("PNK001", "PNK", "2025-03-01");
    move(receipt, "2025-03-01", "IN", 10, 5000, 1);
    const qint64 issue = voucher("PXK001", "PXK", "2025-03-02");
    move(issue, "2025-03-02", "OUT", 0.5, 5000, 1);
    const qint64 empty = voucher("CTNB001", "CTNB", "2025-03-02");
    // The locked day itself is closed. The 10th is refused and the 11th is the first day open,
    // which is why the other cases use it: they must get past the lock to reach their own refusal.
    db::set_locked_until(conn, "2025-03-10");
    const qint64 before = count("vouchers");

    struct Case {
        qint64 id;
        const char* date;
        const char* message;
    };
    const Case cases[] = {
        {receipt, "2025-03-10", "Ngày 10/03/2025 nằm trong kỳ đã khóa sổ."},
        {999, "2025-03-11", "Không tìm thấy chứng từ cần hủy."},
        {empty, "2025-03-11", "Chứng từ này không có định khoản hoặc dòng kho nào để hủy."},
        // 10 received, 9.5 left: the goods were partly issued.
        {receipt, "2025-03-11",
         "Không thể hủy: hàng đã nhập theo chứng từ này đã bị xuất dùng một phần/toàn bộ (tồn kho hiện không đủ để "
         "xuất trả lại khi hủy)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, c.id, c.date, "HDH2503001", ""); }), c.message)
            << c.date;
    // A void that wrote its header before finding the obstacle would show as one voucher more.
    EXPECT_EQ(count("vouchers"), before);

    // Within a millionth of the stock passes; the issue itself gives its goods back.
    db::exec(conn, "UPDATE inventory_moves SET quantity = 0.0000005 WHERE voucher_id=?", {issue});
    // The issue is voided before the receipt, so its goods are back when the 10 received are taken
    // out: 10 - 0.0000005 + 0.0000005 - 10. The sum is in floating point, hence the tolerance on
    // the stock at the end.
    EXPECT_NE(gle::void_voucher(conn, issue, "2025-03-11", "HDH2503001", ""), 0);
    EXPECT_NE(gle::void_voucher(conn, receipt, "2025-03-11", "HDH2503002", ""), 0);
    EXPECT_NEAR(stock(), 0, 1e-9);
}

// A sale on 131 and a purchase on 331 that an older version booked without
// partner are voided as they were booked (the rule that such a line names
// its partner is for new postings), and so is a void taken back to the queue
// and approved again; the books come back to nothing.
TEST_F(LedgerExtras, AVoucherBookedWithoutItsPartnerIsVoidedAsBooked) {
    const qint64 sale = voucher("HDBH001", "HDBH", "2025-02-15");
    line(sale, "131", "511", 10000000);
    line(sale, "131", "3331", 1000000);
    line(sale, "632", "156", 500000);
    move(sale, "2025-02-15", "OUT", 5, 100000, 1);
    const qint64 purchase = voucher("PNM001", "PNM", "2025-02-10");
    line(purchase, "156", "331", 2000000);
    line(purchase, "1331", "331", 200000);
    move(purchase, "2025-02-10", "IN", 20, 100000, 1);
    const qint64 fee = voucher("PKT001", "PKT", "2025-02-20");
    line(fee, "6422", "331", 300000);
    const QString refusal =
        QStringLiteral("Tài khoản 131 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    // Shows that the rule still stands for a new posting, so the voids below pass because they are
    // treated differently and not because the check is gone.
    EXPECT_EQ(refusal_message([&] {
                  voucher_approval::submit_or_post(conn, "PKT", "PKT002", "2025-02-21", std::nullopt, std::nullopt,
                                                   {{"131", "511", 1000, std::nullopt, std::nullopt}}, std::nullopt);
              }),
              refusal);

    // The sale goes first because it gives back 5: of the 20 purchased 15 are left, too few to
    // take the purchase out, and with the 5 there are 20 again.
    const qint64 voided_sale = gle::void_voucher(conn, sale, "2025-03-01", "HDH2503001", "Bán nhầm");
    const qint64 voided_purchase = gle::void_voucher(conn, purchase, "2025-03-01", "HDH2503002", "Nhập nhầm");
    // The reversal takes over the missing partner as it is and does not fill one in.
    for (const qint64 id : {voided_sale, voided_purchase})
        EXPECT_TRUE(db::query_one(conn, "SELECT partner_id FROM vouchers WHERE id=?", {id})->is_null("partner_id"));
    // The void of the fee goes to the queue and comes back.
    const qint64 voided_fee = gle::void_voucher(conn, fee, "2025-03-01", "HDH2503003", "Nhầm");
    // Taking the approval back returns the id of an entry in the queue, not of a voucher.
    // Approving that entry posts the void anew, and this second posting must not ask for the
    // partner either.
    const qint64 queued = voucher_approval::unapprove_voucher(conn, voided_fee);
    EXPECT_GT(voucher_approval::approve_pending(conn, queued).voucher_id, 0);

    // Debit minus credit of one account over all vouchers; ?1 is bound once and used in each
    // place.
    const auto balance = [&](const QString& account) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account = ?1 THEN amount ELSE -amount END) FROM journal_lines "
                          "WHERE debit_account = ?1 OR credit_account = ?1",
                          {account})
            .toDouble();
    };
    // Every account the three vouchers touched is listed. 131, for one, was debited 10,000,000 and
    // 1,000,000 and is credited both again by the void.
    for (const char* account : {"131", "331", "511", "3331", "156", "632", "1331", "6422"})
        EXPECT_EQ(balance(account), 0) << account;
    EXPECT_NEAR(stock(), 0, 1e-9);
    // The void of the fee went through the queue and was posted a second time, so a count of 3
    // also shows that its link to the voided voucher survived.
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voided_voucher_id IN (?, ?, ?)", {sale, purchase, fee})
            .toInt(),
        3);
}

// What depends on a voucher, or what its reversal cannot carry, refuses its
// void: the registers beside the journal would keep what the books no longer
// hold.
TEST_F(LedgerExtras, VoidRefusesWhatTheReversalCannotCarry) {
    // The shared end of two refusals below; each puts its own subject in front.
    const QString cannot_carry = " đi kèm mà hóa đơn hủy không đảo ngược được, nên không thể hủy.";
    const qint64 sent = voucher("HDBH001", "HDBH", "2025-03-01", partner);
    line(sent, "131", "511", 1000000);
    // The voucher is otherwise an ordinary sale with a partner, so the status alone has to cause
    // the refusal.
    db::exec(conn, "UPDATE vouchers SET einvoice_status='sent' WHERE id=?", {sent});

    // A receipt whose cost a later purchase cost raised, and that voucher.
    const qint64 receipt = voucher("PNM001", "PNM", "2025-03-01");
    line(receipt, "156", "331", 1000000);
    // The move already carries the later cost: 1,000,000 on the line and 50,000 allocated, over 10
    // units, make 105,000 each. Reversing the receipt alone would leave the 50,000 without goods
    // to belong to.
    move(receipt, "2025-03-01", "IN", 10, 105000, 1);
    const qint64 cost = voucher("PCPM001", "PCPM", "2025-03-02");
    line(cost, "156", "111", 50000);
    db::exec(conn,
             "INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount) "
             "SELECT ?, id, 50000 FROM inventory_moves WHERE voucher_id=?",
             {cost, receipt});

    const qint64 payroll = voucher("BL001", "BL", "2025-03-31");
    line(payroll, "6422", "334", 5000000);
    // The payroll row below takes its employee from last_insert_rowid(), so no other insert may
    // come between the two.
    db::exec(conn, "INSERT INTO employees (code, name, base_salary) VALUES ('NV01', 'An', 5000000)");
    db::exec(conn,
             "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
             "employer_insurance, personal_income_tax, net_salary, voucher_id) "
             "VALUES (last_insert_rowid(), '2025-03', 22, 5000000, 0, 0, 0, 5000000, ?)",
             {payroll});
    // Such a voucher has no journal lines either, yet the refusal must name the off-balance entry
    // and not say that there is nothing to void.
    const qint64 off_balance = gle::record_off_balance(conn, "002", "debit", 100, "2025-03-02", "CTNB001", "Giữ hộ");

    struct Case {
        const char* name;
        qint64 id;
        QString message;
    };
    const Case cases[] = {
        {"published e-invoice", sent,
         "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh "
         "hoặc hóa đơn thay thế cho hóa đơn đã phát hành."},
        {"receipt raised by a purchase cost", receipt,
         "Chứng từ này đã được phân bổ chi phí mua ở phiếu 'PCPM001'. Hãy hủy (hoặc xóa) phiếu chi phí mua đó trước "
         "khi hủy chứng từ này."},
        {"purchase cost", cost, "Chứng từ này có phân bổ chi phí thu mua vào giá nhập kho" + cannot_carry},
        {"payroll", payroll,
         "Chứng từ này là bảng lương kỳ 03/2025: hóa đơn hủy không đảo ngược được các dòng lương của nhân viên, nên "
         "không thể hủy. Hãy xóa bảng lương kỳ 03/2025 (Nhân sự, tiền lương > Bảng lương, nút \"Xóa bảng lương kỳ "
         "này\"; các dòng lương được xóa cùng) rồi lập lại nếu cần."},
        {"off-balance entry", off_balance, "Chứng từ này có bút toán tài khoản ngoài bảng" + cannot_carry},
    };
    // Taken after all the setup, so that only a voucher left behind by a refused void can change
    // it.
    const qint64 before = count("vouchers");
    for (const Case& c : cases)
        EXPECT_EQ(refusal_message([&] { gle::void_voucher(conn, c.id, "2025-03-20", "HDH2503001", ""); }), c.message)
            << c.name;
    EXPECT_EQ(count("vouchers"), before);
}

TEST_F(LedgerExtras, VoidKeepsEveryDayOfTheStockCovered) {
    // Received in K1 on the 1st, issued from K2 on the 5th, K2 filled again
    // on the 10th: today's stock covers the receipt, but taking it back on
    // the 3rd would leave the issue of the 5th short. Taken back on the
    // 10th, the issue of the 5th would have had nothing to take without it:
    // no figure says what it would have cost. The issue entered again on
    // the 10th takes of the goods come in that day, and the receipt is
    // voided.
    const qint64 receipt = voucher("PNK001", "PNK", "2025-03-01");
    move(receipt, "2025-03-01", "IN", 10, 5000, 1);
    const qint64 issue = voucher("PXK001", "PXK", "2025-03-05");
    // K2 holds nothing on this day; the helper writes the issue all the same. Over both warehouses
    // the stock is 10 - 10 = 0.
    move(issue, "2025-03-05", "OUT", 10, 5000, 2);
    const qint64 refill = voucher("PNK002", "PNK", "2025-03-10");
    move(refill, "2025-03-10", "IN", 10, 5000, 2);
    // With the receipt taken back on the 3rd the days read 10, 0, then -10 on the 5th, which is
    // the figure and the day the message names. The refill on the 10th comes too late for it.
    const QString refused = refusal_message([&] { gle::void_voucher(conn, receipt, "2025-03-03", "HDH1", ""); });
    EXPECT_TRUE(
        refused.startsWith("Không thể hủy chứng từ: tồn kho của 'HH01 - Gạo' sẽ bị ÂM (-10) tại ngày 05/03/2025"))
        << refused.toStdString();
    // Here no day falls below 0 (10, 0, then 10 - 10 on the 10th), so a check of quantities alone
    // would let it through. The refusal rests on the issue of the 5th having no other goods to
    // take.
    EXPECT_TRUE(refusal_message([&] {
                    gle::void_voucher(conn, receipt, "2025-03-10", "HDH1", "");
                }).startsWith("Không thể hủy chứng từ: các phiếu xuất PXK001 (từ ngày 05/03/2025)"));
    stock_guard::delete_voucher(conn, issue);
    move(voucher("PXK002", "PXK", "2025-03-10"), "2025-03-10", "OUT", 10, 5000, 2);
    // The same number HDH1 serves for the third attempt, as the two refused ones left no voucher.
    // On the 10th the refill brings 10, and the new issue and the void take 10 each from the 20 at
    // hand.
    EXPECT_NE(gle::void_voucher(conn, receipt, "2025-03-10", "HDH1", ""), 0);
}

// The adjusting invoice moves the sale's revenue and receivable with the VAT
// of the invoice's rate, whatever the order of the invoice's lines.
TEST_F(LedgerExtras, SupplementMovesRevenueAndItsVat) {
    const qint64 sale = voucher("HDBH001", "HDBH", "2025-02-01", partner);
    // The VAT line is put before the revenue line on purpose: taking the first line as the revenue
    // would adjust 3331 in place of 511.
    line(sale, "131", "3331", 1000000);
    line(sale, "131", "511", 10000000);
    // The sale was inserted by SQL, so its VAT invoice has to be recorded from the lines here.
    // They give the rate: 1,000,000 on 10,000,000 is 10%.
    db::in_transaction(conn, [&] { vat_invoices::record_from_lines(conn, sale); });
    // Closes the month of the sale. Adjusting it in March still works, because the date that
    // counts is the adjustment's own.
    db::set_locked_until(conn, "2025-02-28");

    const qint64 up = gle::supplement_invoice(conn, sale, 500000, "2025-03-05", "HDBS2503001", "Sai giá");
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {up});
    EXPECT_EQ(v.text("voucher_type"), "HDBS");
    EXPECT_EQ(v.text("description"), "Điều chỉnh tăng hóa đơn HDBH001: Sai giá");
    EXPECT_EQ(v.integer("partner_id"), partner);
    EXPECT_EQ(v.integer("adjusted_voucher_id"), sale);
    // Each line as "debit/credit amount", the first with its note.
    const auto lines_of = [&](qint64 id) {
        QStringList out;
        for (const db::Row& r : db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {id}))
            out << r.text("debit_account") + "/" + r.text("credit_account") + " " +
                       QString::number(r.real("amount"), 'f', 0) + (out.isEmpty() ? " " + r.text("note") : QString());
        return out;
    };
    // 500,000 at 10% gives 50,000 of VAT, and the revenue line comes first although the sale had
    // it second.
    EXPECT_EQ(lines_of(up), (QStringList{"131/511 500000 Điều chỉnh tăng so với HDBH001", "131/3331 50000"}));

    // The last argument turns the adjustment into a decrease: the accounts change sides and the
    // amounts stay positive. In whole numbers 250.6 reads 251, and its VAT at 10% reads 25.
    const qint64 down = gle::supplement_invoice(conn, sale, 250.6, "2025-03-05", "HDBS2503002", "", false);
    EXPECT_EQ(lines_of(down), (QStringList{"511/131 251 Điều chỉnh giảm so với HDBH001", "3331/131 25"}));

    // Has a stock move but no journal line, so there is no revenue an adjustment could follow.
    const qint64 moves_only = voucher("CK001", "CK", "2025-03-01");
    move(moves_only, "2025-03-01", "IN", 1, 1, 1);
    const qint64 before = count("vouchers");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, sale, 1, "2025-02-28", "X", ""); }),
              "Ngày 28/02/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, sale, 0, "2025-03-05", "X", ""); }),
              "Số tiền điều chỉnh phải lớn hơn 0.");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, 999, 1, "2025-03-05", "X", ""); }),
              "Không tìm thấy chứng từ gốc.");
    EXPECT_EQ(refusal_message([&] { gle::supplement_invoice(conn, moves_only, 1, "2025-03-05", "X", ""); }),
              "Chứng từ gốc không có định khoản nào.");
    // None of the four refusals above may leave a voucher behind.
    EXPECT_EQ(count("vouchers"), before);
}

// An original is found by any part of its day as shown (dd/MM/yyyy): each
// text finds exactly the vouchers whose shown day holds it, newest first.
TEST_F(LedgerExtras, TheOriginalsAreFoundByAnyPartOfTheirDayAsShown) {
    // Newest first, numbered without digits so that only the day can match.
    const QStringList days{"2026-01-02", "2025-12-20", "2025-02-12", "2024-12-31", "2020-11-05"};
    for (int i = 0; i < days.size(); ++i) voucher(QStringLiteral("PT") + QChar(u'A' + i), "PT", days[i]);
    voucher("HDHA", "HDH", "2025-12-20");  // never an original
    for (const char* typed : {"20/12/2025", "20/12", "12/20", "/12/", "2/2", "5", "0", "1/", "/2020", " 02/01/2026 ",
                              "2025-12-20", "2025/12", "20/12/20255", "12//"}) {
        // Names the typed text in a failure, since all of them run through the same check.
        SCOPED_TRACE(typed);
        // The expectation uses the trimmed text while the search gets it as typed, so the search
        // itself has to cope with the blanks round " 02/01/2026 ".
        const QString text = QString::fromUtf8(typed).trimmed();
        // A text may also be a whole date in another form than the one shown, which no search
        // within the shown day would find. As a part of the day, "12/20" runs across month and
        // year and is found in both 20/12/2025 and 31/12/2024.
        const std::optional<QDate> read = date_utils::read_date_text(text);
        QStringList expected;
        for (const QString& day : days)
            if (date_utils::format_date_vn(day).contains(text) || (read && read->toString(Qt::ISODate) == day))
                expected << day;
        QStringList found;
        for (const db::Row& r : gle::find_originals(conn, QString::fromUtf8(typed), 50))
            found << r.text("voucher_date");
        // The days are listed newest first and both lists keep their order, so this checks the
        // sorting as well. The limit of 50 is far above the number of vouchers and cuts nothing
        // off.
        EXPECT_EQ(found, expected);
    }
}

TEST_F(LedgerExtras, OffBalanceEntriesBalancesAndSummaries) {
    // All entries share number and description, so that each call shows only what matters to the
    // balance.
    const auto record = [&](const QString& code, const QString& dir, double amount, const QString& date) {
        return gle::record_off_balance(conn, code, dir, amount, date, "CTNB2503001", "Hàng giữ hộ");
    };
    const qint64 id = record("002", "debit", 1500000, "2025-03-10");
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_type"), "CTNB");
    EXPECT_EQ(v.text("description"), "Hàng giữ hộ");
    // An off-balance entry names one account and a direction, with no account against it, so it
    // must not appear in the journal.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {id}).toInt(), 0);

    // One more than the balance is refused. The check is per account: the 1,500,000 on 002 do not
    // help 003 in the next one.
    EXPECT_EQ(refusal_message([&] { record("002", "credit", 1500001, "2025-03-11"); }),
              "Số dư TK 002 hiện chỉ có 1,500,000, không đủ để ghi giảm.");
    EXPECT_EQ(refusal_message([&] { record("003", "credit", 1, "2025-03-11"); }),
              "Số dư TK 003 hiện chỉ có 0, không đủ để ghi giảm.");
    // The direction is compared exactly, capitals included.
    EXPECT_EQ(refusal_message([&] { record("002", "Debit", 1, "2025-03-11"); }), "Hướng ghi nhận không hợp lệ.");
    EXPECT_EQ(refusal_message([&] { record("002", "debit", 0, "2025-03-11"); }), "Số tiền phải lớn hơn 0.");
    // A decrease dated before the increase that covers it: the balance is
    // over all dates.
    record("002", "credit", 500000.0000005, "2025-02-20");
    record("002", "debit", 200000, "2025-04-02");
    record("008", "debit", 7, "2025-03-15");  // stored, never summarised
    // 1,500,000 - 500,000 + 200,000, less a tiny fraction from the decrease, hence the tolerance.
    EXPECT_NEAR(gle::off_balance_balance(conn, "002"), 1200000, 1e-5);
    // With a date given, the balance is the one before that day: the 1,500,000 entered on the 10th
    // itself is left out and only the decrease of February remains. This is what an opening
    // balance needs.
    EXPECT_EQ(gle::off_balance_balance(conn, "002", QString("2025-03-10")), -500000.0000005);
    EXPECT_EQ(gle::off_balance_balance(conn, "008"), 7);

    // Here both bounds are included, as the two entries lie exactly on them, and the older one
    // comes first.
    const auto detail = gle::off_balance_detail(conn, "002", "2025-02-20", "2025-03-10");
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail[0].direction, "credit");
    EXPECT_EQ(detail[1].voucher_no, "CTNB2503001");

    const auto summary = gle::off_balance_summary(conn, "2025-03-01", "2025-04-30");
    // Only 002 and 008 have entries, so accounts without any still get a row, with zeros.
    ASSERT_EQ(summary.size(), 6u);
    EXPECT_EQ(summary[1].code, "002");
    EXPECT_EQ(summary[1].name, "Vật tư, hàng hóa nhận giữ hộ, nhận gia công");
    EXPECT_NEAR(summary[1].opening, -500000, 1e-5);
    // The increases of March and April, 1,500,000 + 200,000. The decrease of February lies before
    // the period and counts in the opening alone, so nothing is shown as going out.
    EXPECT_EQ(summary[1].nhap, 1700000);
    EXPECT_EQ(summary[1].xuat, 0);
    EXPECT_EQ(summary[0].closing, 0);

    const auto [opening, months] = gle::off_balance_monthly(conn, "002", "2025-03-01", "2025-04-30");
    EXPECT_NEAR(opening, -500000, 1e-5);
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].month, "2025-03");
    // Each month starts from the close of the one before: -500,000 + 1,500,000 = 1,000,000 for
    // March, then 1,200,000 for April, which has to agree with the summary of the same period.
    EXPECT_NEAR(months[1].closing, summary[1].closing, 1e-9);
    // A period without entries gives no month rows, even though the account has a balance.
    EXPECT_TRUE(gle::off_balance_monthly(conn, "002", "2026-01-01", "2026-01-31").second.empty());

    // Locked only now, because entries above are dated in February and March and would be refused.
    db::set_locked_until(conn, "2025-03-31");
    EXPECT_EQ(refusal_message([&] { record("002", "debit", 1, "2025-03-31"); }),
              "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ.");
}

}  // namespace
