// The pending queue: un-approval, re-approval, rejection and the two lists.
#include "core/app_clock.h"
#include "core/db.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/session.h"
#include "ledger/voucher_approval.h"
#include "support.h"

#include <SQLiteCpp/Exception.h>

#include <functional>

namespace {

using namespace voucher_approval;

// Drives the voucher approval queue through a test database: a voucher is posted,
// unapprove_voucher moves it into the pending tables, and approve_pending puts it back into the
// books or reject_pending drops it. The fixture posts vouchers with sensible defaults, turns a
// refusal into its message text and takes row counts of the books, the queue and the audit log.
// Refusal and failure tests take that snapshot after their setup and compare it after the call, so
// a refused or failed operation must leave no trace. Many cases depend on the order of steps,
// above all on setting the period lock after the vouchers are posted or taken back.
class ApprovalQueueTest : public testing_support::DbTest {
protected:
    // The audit rows checked further down must carry "admin", so the name is set on the connection
    // before each test writes anything.
    void SetUp() override { db::set_current_username(conn, "admin"); }

    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    qint64 pending() { return count("SELECT COUNT(*) FROM pending_vouchers"); }

    // Returns the id of the new voucher. Without other arguments it has one line of 1000, debit
    // 111 and credit 131, and is created by ketoan1; tests override just the part they examine.
    qint64 post(const QString& type, const QString& no, const QString& date,
                const std::vector<PostingLine>& lines = {{"111", "131", 1000, {}, {}}},
                const std::optional<QString>& description = QStringLiteral("Thu tiền"),
                const std::optional<QString>& created_by = QStringLiteral("ketoan1")) {
        // A voucher without lines is inserted as a bare header, past submit_or_post. The tests
        // need such vouchers to see approval refuse them and the lists report a total of 0.
        if (lines.empty()) {
            db::exec(conn,
                     "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, created_by) "
                     "VALUES (?, ?, ?, ?, ?)",
                     {no, date, type, db::opt_value(description), db::opt_value(created_by)});
            return db::last_insert_id(conn);
        }
        return submit_or_post(conn, type, no, date, description, testing_support::partner_for(conn, lines), lines,
                              created_by)
            .voucher_id;
    }

    // Message of the refusal `fn` raises; the empty text when it raised none.
    template <class F>
    static QString refusal(F&& fn) {
        // Catches RefusalError alone: a database error passes through and fails the test instead
        // of being taken for a refusal. As each expected message is non-empty, comparing with it
        // also proves that something was raised.
        try {
            fn();
        } catch (const RefusalError& e) {
            return e.message();
        }
        return QString();
    }

    // Everything the queue and the books hold, to compare before and after a
    // failed operation.
    QStringList state() {
        // The snapshot holds row counts, not contents. With audit_log among the tables, a refused
        // operation that still wrote an audit row shows up as a difference.
        QStringList out;
        for (const char* table : {"vouchers", "journal_lines", "voucher_attachments", "pending_vouchers",
                                  "pending_voucher_lines", "pending_voucher_attachments", "audit_log"})
            out << QString::fromUtf8(table) + " " +
                       QString::number(count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table)));
        return out;
    }
};

// An invoice published as an e-invoice stays in the books: only an
// adjustment or a replacement invoice changes it.
TEST_F(ApprovalQueueTest, APublishedInvoiceIsNotUnapproved) {
    const qint64 id = submit_or_post(conn, "HDBH", "HDBH2403001", "2024-03-05", QStringLiteral("Bán hàng"),
                                     testing_support::any_partner(conn),
                                     {{"131", "511", 1000000, std::nullopt, std::nullopt}}, QStringLiteral("ketoan1"))
                          .voucher_id;
    // The status is written straight into the row, so nothing has to be published. The value
    // matters: the next test un-approves a voucher whose status is 'pending', and that goes
    // through.
    db::exec(conn, "UPDATE vouchers SET einvoice_status='sent' WHERE id=?", {id});
    EXPECT_EQ(testing_support::refusal_message([&] { unapprove_voucher(conn, id); }),
              "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh "
              "hoặc hóa đơn thay thế cho hóa đơn đã phát hành.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 1);
    EXPECT_EQ(pending(), 0);
}

// A voucher carrying every field the queue keeps, with two lines and an
// attachment, goes out and comes back the same under a new id.
TEST_F(ApprovalQueueTest, UnapproveThenApproveKeepsEveryFieldLineAndAttachment) {
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH01', 'Công ty Bình An')");
    const qint64 partner = db::last_insert_id(conn);
    VoucherExtras extras{"0000123", "AA/24E", "2024-03-04", "2024-04-04", "Chị Lan", "12 Lê Lợi"};
    const qint64 id = submit_or_post(conn, "PKT", "PKT2403001", "2024-03-05", QStringLiteral("Bán hàng"), partner,
                                     {{"131", "511", 1000000, QStringLiteral("Vận chuyển"), QStringLiteral("hàng")},
                                      {"131", "3331", 100000, std::nullopt, std::nullopt}},
                                     QStringLiteral("ketoan1"), extras)
                          .voucher_id;
    // The posting call above passed none of these columns, so they are filled here. Each gets a
    // value, because a column lost on the way through the queue would go unnoticed if it had been
    // NULL from the start.
    db::exec(
        conn,
        "UPDATE vouchers SET department='KD', contract_id=7, cost_item='Chi phí bán hàng', einvoice_status='pending', "
        "einvoice_transaction_id='T1', einvoice_reservation_code='R1', einvoice_code_of_tax='M1' WHERE id=?",
        {id});
    // Just the 511 line gets a department, so the two lines differ in it. Copying the header's
    // department onto both lines, or swapping the lines, would then break the comparison at the
    // end.
    db::exec(conn, "UPDATE journal_lines SET department='KD' WHERE voucher_id=? AND credit_account='511'", {id});
    db::exec(conn,
             "INSERT INTO voucher_attachments (voucher_id, file_name, file_path, uploaded_by, uploaded_at) "
             "VALUES (?, 'hd.pdf', '/tmp/dinh_kem/hd.pdf', 'ketoan1', '2024-03-05 08:00:00')",
             {id});
    // Kept because the attachment record must come back under its old id, while the voucher gets a
    // new one.
    const qint64 attachment = db::last_insert_id(conn);

    // One column list serves the reading before and the reading after. It leaves out id,
    // approved_by, approved_at and created_at, which do not survive the round trip and are checked
    // on their own below.
    const QString header =
        "voucher_no, voucher_date, voucher_type, description, partner_id, created_by, department, contract_id, "
        "invoice_no, invoice_serial, invoice_date, due_date, contact_person, transaction_address, cost_item, "
        "einvoice_status, einvoice_transaction_id, einvoice_reservation_code, einvoice_code_of_tax";
    const db::Row before = *db::query_one(conn, "SELECT " + header + " FROM vouchers WHERE id=?", {id});
    const QString line_sql =
        "SELECT debit_account, credit_account, amount, cost_item, note, department FROM journal_lines "
        "WHERE voucher_id=? ORDER BY id";
    const auto lines_before = db::query(conn, line_sql, {id});

    // Marks the end of the audit log so that the rows written by the setup are left out. MAX over
    // an empty table is NULL, which COALESCE turns into 0. The same mark is used again after
    // approval.
    const qint64 audit_start = count("SELECT COALESCE(MAX(id), 0) FROM audit_log");
    const qint64 pending_id = unapprove_voucher(conn, id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_attachments"), 0);

    const auto audits = db::query(
        conn, "SELECT action, record_id, summary, username FROM audit_log WHERE id>? ORDER BY id", {audit_start});
    // An ASSERT, since the lines below index into the result. The removal from the books is logged
    // first and the un-approval second; the UNAPPROVE row names the old voucher id, not the id in
    // the queue.
    ASSERT_EQ(audits.size(), 2u);
    EXPECT_EQ(audits[0].text("action"), "DELETE");
    EXPECT_EQ(audits[1].text("action"), "UNAPPROVE");
    EXPECT_EQ(audits[1].integer("record_id"), id);
    EXPECT_EQ(audits[1].text("summary"), "Bỏ duyệt chứng từ PKT2403001 (PKT) để sửa/kiểm tra lại");
    EXPECT_EQ(audits[1].text("username"), "admin");

    const auto queue = list_pending(conn);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].integer("id"), pending_id);
    EXPECT_EQ(queue[0].text("partner_name"), "Công ty Bình An");
    // The total is summed over the pending lines: 1000000 + 100000 = 1100000.
    EXPECT_EQ(queue[0].real("total_amount"), 1100000);
    EXPECT_EQ(queue[0].integer("line_count"), 2);
    EXPECT_EQ(queue[0].text("created_by"), "ketoan1");
    const auto pending_lines = get_pending_lines(conn, pending_id);
    ASSERT_EQ(pending_lines.size(), 2u);
    // The pending lines come back in the order they were posted: the 511 line with its cost item
    // first, then the 3331 line.
    EXPECT_EQ(pending_lines[0].text("cost_item"), "Vận chuyển");
    EXPECT_EQ(pending_lines[1].text("credit_account"), "3331");

    const Approval approved = approve_pending(conn, pending_id);
    const qint64 new_id = approved.voucher_id;
    EXPECT_NE(new_id, id);
    EXPECT_EQ(approved.voucher_no, "PKT2403001");  // no other voucher took it
    EXPECT_FALSE(approved.renumbered());
    EXPECT_EQ(pending(), 0);
    // Approval has to clear the child tables as well as the header; otherwise lines and attachment
    // records would be left behind without a pending voucher.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_voucher_lines"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_voucher_attachments"), 0);

    const db::Row after = *db::query_one(conn, "SELECT " + header + " FROM vouchers WHERE id=?", {new_id});
    // Walks the columns by name, so a column added to the list above is compared without further
    // change, and a mismatch prints which column it was.
    for (const QString& column : before.columns()) EXPECT_EQ(after[column], before[column]) << column.toStdString();
    const auto lines_after = db::query(conn, line_sql, {new_id});
    // Equal sizes must be certain before the loop indexes both lists. Both queries order by id, so
    // line i after approval is set against line i before.
    ASSERT_EQ(lines_after.size(), lines_before.size());
    for (size_t i = 0; i < lines_after.size(); ++i)
        for (const QString& column : lines_before[i].columns())
            EXPECT_EQ(lines_after[i][column], lines_before[i][column]) << i << column.toStdString();

    // The approver is the current user, while created_by, compared in the header above, stays
    // ketoan1.
    const db::Row approval =
        *db::query_one(conn, "SELECT approved_by, approved_at, created_at FROM vouchers WHERE id=?", {new_id});
    EXPECT_EQ(approval.text("approved_by"), "admin");
    EXPECT_FALSE(approval.text("approved_at").isEmpty());
    // The voucher counts as created at the moment of approval: the creation time of the first
    // posting is not carried through the queue.
    EXPECT_EQ(approval.text("created_at"), approval.text("approved_at"));

    const auto records = db::query(conn, "SELECT * FROM voucher_attachments WHERE voucher_id=?", {new_id});
    ASSERT_EQ(records.size(), 1u);
    // The whole record travels, with id, path, uploader and upload time. The file itself is not
    // needed for this; '/tmp/dinh_kem/hd.pdf' is just text in the row.
    EXPECT_EQ(records[0].integer("id"), attachment);
    EXPECT_EQ(records[0].text("file_path"), "/tmp/dinh_kem/hd.pdf");
    EXPECT_EQ(records[0].text("uploaded_by"), "ketoan1");
    EXPECT_EQ(records[0].text("uploaded_at"), "2024-03-05 08:00:00");

    // Approval writes the trigger's "INSERT" row and nothing of its own.
    const auto last = db::query(conn, "SELECT action, record_id FROM audit_log WHERE id>? ORDER BY id", {audit_start});
    // Counted from the same mark as before: DELETE and UNAPPROVE from taking the voucher back,
    // then one INSERT from the approval, which carries the new id.
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[2].text("action"), "INSERT");
    EXPECT_EQ(last[2].integer("record_id"), new_id);
}

// Gives each obstacle a voucher of its own and expects the matching message with nothing changed.
// Most later cases concern records linked to a voucher that the queue has no place for, so letting
// the voucher go would lose them.
TEST_F(ApprovalQueueTest, UnapprovalRefusalsComeBeforeAnyWrite) {
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('VT01', 'Thép')");
    const qint64 item = db::last_insert_id(conn);
    // Records a stock move for a voucher. The quantity is positive for "OUT" as well; move_type
    // gives the direction.
    auto move = [&](qint64 voucher, const QString& date, const QString& type, double qty) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, ?, ?, ?, 1000, ?)",
                 {item, date, type, qty, voucher});
    };
    // Ends each message about a linked record. The cases put the kind of record in front of it, so
    // the full text is checked each time while the common part is written once.
    const QString owned_tail =
        " đi kèm mà hàng chờ duyệt không giữ được, nên không thể bỏ duyệt. Hãy sửa hoặc xóa chứng từ ở màn hình "
        "đã lập ra nó.";

    struct Case {
        const char* name;
        // A function rather than a ready id, so that each obstacle is set up when its turn comes.
        // Built in advance, the lock of the second case would already be in force while the
        // vouchers of the later cases are posted.
        std::function<qint64()> make;  // the voucher to un-approve
        QString message;
    };
    const std::vector<Case> cases = {
        {"gone", [&] { return qint64(987654); }, "Không tìm thấy chứng từ (có thể đã bị xóa)."},
        {"locked",
         [&] {
             const qint64 id = post("PT", "PT2403001", "2024-03-31");
             // Set after posting, so the posting itself does not meet the lock. The voucher is
             // dated on the lock day to show that the day belongs to the locked period.
             db::set_locked_until(conn, "2024-03-31");
             return id;
         },
         "Ngày 31/03/2024 nằm trong kỳ đã khóa sổ, không thể bỏ duyệt."},
        {"stock",
         [&] {
             const qint64 id = post("PKT", "PNK2403001", "2024-03-01");
             // Receives 10 on 1 March, and another voucher issues 8 on 3 March. Without the
             // receipt the stock on 3 March would be 0 - 8 = -8, which is the figure and the day
             // in the message.
             move(id, "2024-03-01", "IN", 10);
             move(post("PKT", "PXK2403001", "2024-03-03"), "2024-03-03", "OUT", 8);
             return id;
         },
         "Không thể bỏ duyệt chứng từ này: tồn kho của 'VT01 - Thép' sẽ bị ÂM (-8) tại ngày 03/03/2024 (hàng đã được "
         "xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước."},
        {"bank statement",
         [&] {
             const qint64 id = post("PT", "PT2403002", "2024-04-02");
             // The match hangs on the journal line, not on the voucher, so the statement line
             // picks up its id by a SELECT. The default voucher has one line, so one statement
             // line is created.
             db::exec(conn,
                      "INSERT INTO bank_statement_lines (account_code, stmt_date, amount, matched_journal_line_id) "
                      "SELECT '1121', '2024-04-02', 1000, id FROM journal_lines WHERE voucher_id=?",
                      {id});
             return id;
         },
         "Chứng từ này đã được khớp với sao kê ngân hàng (mục Đối chiếu ngân hàng). Hãy bỏ khớp sao kê liên quan "
         "trước khi xóa chứng từ."},
        {"quotation",
         [&] {
             const qint64 id = post("PT", "PT2403003", "2024-04-02");
             db::exec(
                 conn,
                 "INSERT INTO sales_quotes (doc_no, doc_date, converted_voucher_id) VALUES ('BG01', '2024-04-01', ?)",
                 {id});
             return id;
         },
         "Chứng từ này có liên kết với báo giá bán hàng" + owned_tail},
        {"purchase order",
         [&] {
             const qint64 id = post("PC", "PC2403001", "2024-04-02");
             db::exec(conn,
                      "INSERT INTO purchase_orders (doc_no, doc_date, converted_voucher_id) "
                      "VALUES ('DH01', '2024-04-01', ?)",
                      {id});
             return id;
         },
         "Chứng từ này có liên kết với đơn đặt hàng mua" + owned_tail},
        {"stock issue",
         [&] {
             const qint64 id = post("PKT", "PXK2404001", "2024-04-02");
             // Taking back an issue raises the stock, so the negative-stock refusal cannot apply
             // here. What is refused is the move as such, which shows that the two checks are
             // separate.
             move(id, "2024-04-02", "OUT", 1);
             return id;
         },
         "Chứng từ này có dòng nhập/xuất kho" + owned_tail},
        {"off-balance entry",
         [&] {
             const qint64 id = post("PKT", "PKT2404001", "2024-04-02");
             db::exec(conn,
                      "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, voucher_id) "
                      "VALUES ('007', '2024-04-02', 'N', 5, ?)",
                      {id});
             return id;
         },
         "Chứng từ này có bút toán tài khoản ngoài bảng" + owned_tail},
        {"purchase cost",
         [&] {
             // A later purchase cost raised onto the receipt of another
             // voucher: the queue could not raise it again.
             const qint64 receipt = post("PKT", "PNM2404001", "2024-04-01");
             move(receipt, "2024-04-01", "IN", 10);
             const qint64 id = post("PCPM", "PCPM2404001", "2024-04-02", {{"156", "331", 500, {}, {}}});
             // The allocation belongs to the cost voucher, but the move it points at belongs to
             // the receipt. The cost voucher has no stock move of its own, so its refusal must
             // come from the allocation.
             db::exec(conn,
                      "INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount) "
                      "SELECT ?, id, 500 FROM inventory_moves WHERE voucher_id=?",
                      {id, receipt});
             return id;
         },
         "Chứng từ này có phân bổ chi phí thu mua vào giá nhập kho" + owned_tail},
        {"revaluation",
         [&] {
             const qint64 id = post("PKT", "PKT2404002", "2024-04-02");
             db::exec(conn,
                      "INSERT INTO fx_revaluations (account_code, currency_code, period, foreign_amount, "
                      "period_end_rate, gain_loss, voucher_id) VALUES ('1122', 'USD', '2024-04', 1, 25000, 10, ?)",
                      {id});
             return id;
         },
         "Chứng từ này có đánh giá lại ngoại tệ" + owned_tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = c.make();
        // Taken after make(), so the rows of the setup count as part of the starting state and
        // just the un-approval is measured.
        const QStringList before = state();
        EXPECT_EQ(refusal([&] { unapprove_voucher(conn, id); }), c.message);
        EXPECT_EQ(state(), before);
        // A refusal must not leave a transaction open either; the next case would otherwise run
        // inside it.
        EXPECT_FALSE(db::in_open_transaction(conn));
        // Lifts the lock set by the "locked" case. If it stayed at 2024-03-31, the "stock" voucher
        // of 2024-03-01 would be refused for its date and its own check would not be reached.
        db::set_locked_until(conn, "");
    }

    // A voucher without stock moves passes the stock guard; any type is accepted.
    EXPECT_NO_THROW(unapprove_voucher(conn, post("BC", "BC2404001", "2024-04-02")));
}

// Numbering passes over the queue, so a voucher waiting there may see its
// number given to another one; approval then takes the next number of the
// same prefix, and never posts a second voucher under a number in use.
TEST_F(ApprovalQueueTest, ApprovalTakesTheNextNumberOfItsPrefixWhenItsOwnIsTaken) {
    // Fixes the month that new numbers are proposed for: December 2026 gives the prefix 2612 after
    // the type, as in PT2612001.
    app_clock::set_today(QDate(2026, 12, 15));
    struct Case {
        const char* name;
        QString type, stored;
        QStringList posted_meanwhile;           // "next": the number the numbering proposes then
        std::optional<qint64> starting_number;  // of the stored number's period
        QString expected;
    };
    // With 001, 002 and 007 in use the result is 008: the highest number plus one, not the first
    // gap. PC2611005 stays in its own month, so PC2612009 is ignored and 006 follows; with a
    // starting number of 50 it becomes 050. NK-7 has no month to read, so the voucher takes the
    // next PKT number of the current one, 004 after 003.
    const Case cases[] = {
        {"free", "PT", "PT2612001", {}, {}, "PT2612001"},
        {"free, later numbers in use", "PT", "PT2612003", {"PT2612001", "PT2612004"}, {}, "PT2612003"},
        {"taken by the next new voucher", "PT", "PT2612001", {"next"}, {}, "PT2612002"},
        {"taken, higher numbers in use", "PT", "PT2612001", {"next", "PT2612002", "PT2612007"}, {}, "PT2612008"},
        {"taken in an earlier month", "PC", "PC2611005", {"PC2611005", "PC2612009"}, {}, "PC2611006"},
        {"taken, with a starting number", "PC", "PC2611005", {"PC2611005"}, 50, "PC2611050"},
        {"taken, of another shape", "PKT", "NK-7", {"NK-7", "PKT2612003"}, {}, "PKT2612004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty books and no starting numbers; a number left by an earlier
        // case would count as taken and shift the result.
        db::exec(conn, "DELETE FROM vouchers");
        db::exec(conn, "DELETE FROM voucher_number_settings");
        // The period is read from the stored number and dereferenced unchecked, so a case with a
        // starting number needs a stored number of the usual shape. NK-7 would not do.
        if (c.starting_number)
            db::set_voucher_number_override(conn, c.type, *db::voucher_no_period(c.type, c.stored), *c.starting_number);
        // Dated in November although several numbers belong to December: the expected results
        // follow the month in the number, not the voucher date.
        const qint64 pending_id = unapprove_voucher(conn, post(c.type, c.stored, "2026-11-20"));
        // "next" is resolved here, while the voucher waits in the queue. With the books empty the
        // proposal is PT2612001, the very number the waiting voucher holds, and that is how the
        // clash arises.
        for (const QString& no : c.posted_meanwhile)
            post(c.type, no == "next" ? db::next_voucher_no(conn, c.type) : no, "2026-12-01");

        const Approval approval = approve_pending(conn, pending_id);
        EXPECT_EQ(approval.voucher_no, c.expected);
        // stored_no keeps the number the voucher had in the queue even when it is posted under
        // another, so a caller can tell the user about the change.
        EXPECT_EQ(approval.stored_no, c.stored);
        EXPECT_EQ(approval.renumbered(), c.expected != c.stored);
        EXPECT_EQ(db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {approval.voucher_id}).toString(),
                  c.expected);
        // The inner query gives one row for each number used more than once, so 0 means that no
        // number is shared.
        EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT 1 FROM vouchers GROUP BY voucher_no HAVING COUNT(*) > 1)"), 0);
    }
}

TEST_F(ApprovalQueueTest, ApprovalAndRejectionRefusals) {
    // Both vouchers are taken back before the lock is set. The first is dated on the lock day, and
    // with the lock in force its un-approval would itself be refused.
    const qint64 dated_on_lock = unapprove_voucher(conn, post("PT", "PT2403001", "2024-03-31"));
    const qint64 without_lines = unapprove_voucher(conn, post("PKT", "PKT2403001", "2024-04-02", {}));
    db::set_locked_until(conn, "2024-03-31");

    struct Case {
        qint64 pending_id;
        const char* message;
    } cases[] = {
        {dated_on_lock, "Ngày 31/03/2024 nằm trong kỳ đã khóa sổ, không thể duyệt."},
        {without_lines, "Chứng từ không có định khoản nào, không thể duyệt."},
        {987654, "Không tìm thấy chứng từ chờ duyệt (có thể đã được xử lý)."},
    };
    for (const Case& c : cases) {
        const QStringList before = state();
        EXPECT_EQ(refusal([&] { approve_pending(conn, c.pending_id); }), QString::fromUtf8(c.message));
        EXPECT_EQ(state(), before);
    }
    // The second entry is the voucher without lines. It must still be listed, with a count and
    // total of 0, and not drop out because it has no lines to join.
    EXPECT_EQ(list_pending(conn)[1].integer("line_count"), 0);
    EXPECT_EQ(list_pending(conn)[1].real("total_amount"), 0);

    // The lock does not hold back a rejection; a second decision finds nothing.
    reject_pending(conn, dated_on_lock);
    const QString gone = "Không tìm thấy chứng từ chờ duyệt (có thể đã được xử lý).";
    EXPECT_EQ(refusal([&] { reject_pending(conn, dated_on_lock); }), gone);
    EXPECT_EQ(refusal([&] { approve_pending(conn, dated_on_lock); }), gone);
    // Dated after the lock so that the approval goes through. An approved voucher is then as
    // unknown to the queue as a rejected one, and both decisions give the same message.
    const qint64 again = unapprove_voucher(conn, post("PT", "PT2404001", "2024-04-02"));
    approve_pending(conn, again);
    EXPECT_EQ(refusal([&] { approve_pending(conn, again); }), gone);
    EXPECT_EQ(refusal([&] { reject_pending(conn, again); }), gone);
}

TEST_F(ApprovalQueueTest, RejectionRecordsCreatorAndReason) {
    struct Case {
        std::optional<QString> created_by;
        QString reason;
        const char* summary;
    } cases[] = {
        {QStringLiteral("ketoan1"), "Sai số tiền",
         "Từ chối duyệt chứng từ PT2404001 (PT) do ketoan1 lập - Lý do: Sai số tiền"},
        {std::nullopt, "", "Từ chối duyệt chứng từ PT2404001 (PT) do (không rõ) lập - Lý do: (không ghi lý do)"},
        {QString(""), "", "Từ chối duyệt chứng từ PT2404001 (PT) do (không rõ) lập - Lý do: (không ghi lý do)"},
    };
    // The same number can be posted in each round because the rejection before it left the number
    // in neither the books nor the queue. A missing creator and an empty one must read the same in
    // the summary.
    for (const Case& c : cases) {
        const qint64 id =
            post("PT", "PT2404001", "2024-04-02", {{"111", "131", 1000, {}, {}}}, QStringLiteral("x"), c.created_by);
        const qint64 pending_id = unapprove_voucher(conn, id);
        reject_pending(conn, pending_id, c.reason);
        // The rejection is the last thing written, so the newest audit row is its own. Its
        // record_id is the id in the queue, not that of the voucher that once stood in the books.
        const db::Row audit = *db::query_one(conn, "SELECT * FROM audit_log ORDER BY id DESC LIMIT 1");
        EXPECT_EQ(audit.text("action"), "REJECT");
        EXPECT_EQ(audit.text("table_name"), "pending_vouchers");
        EXPECT_EQ(audit.integer("record_id"), pending_id);
        EXPECT_EQ(audit.text("summary"), QString::fromUtf8(c.summary));
        EXPECT_EQ(audit.text("username"), "admin");
        EXPECT_EQ(pending(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM pending_voucher_lines"), 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), 0);
}

// A write that fails after the first rows went in leaves nothing of them.
TEST_F(ApprovalQueueTest, AFailedWriteUndoesTheWholeOperation) {
    const qint64 id = post("PT", "PT2404001", "2024-04-02");
    db::exec(conn, "INSERT INTO voucher_attachments (voucher_id, file_name, file_path) VALUES (?, 'a.pdf', '/x')",
             {id});
    // Makes the removal from the books fail inside SQLite. Being a TEMP trigger it lives on this
    // connection, which is the one the operation uses, and leaves the schema itself alone.
    db::exec(conn, "CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON vouchers BEGIN SELECT RAISE(ABORT, 'x'); END");
    QStringList before = state();
    EXPECT_THROW(unapprove_voucher(conn, id), SQLite::Exception);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(pending(), 0);
    EXPECT_FALSE(db::in_open_transaction(conn));
    // Must go before the next un-approval, which this time has to succeed.
    db::exec(conn, "DROP TRIGGER refuse_delete");

    // A pending line whose account left the chart meanwhile.
    const qint64 pending_id = unapprove_voucher(conn, id);
    // The queue accepts the unknown account, so the failure comes when approval writes the line
    // into the books. It reaches the caller as a database error, not as a refusal.
    db::exec(conn, "UPDATE pending_voucher_lines SET debit_account='9999'");
    before = state();
    EXPECT_THROW(approve_pending(conn, pending_id), SQLite::Exception);
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(db::in_open_transaction(conn));
}

TEST_F(ApprovalQueueTest, OnlyTheAdministratorDecides) {
    // One voucher stays in the books and one waits in the queue, both prepared before the role
    // changes, so that each of the three operations has a real target and is refused for the role
    // alone.
    const qint64 id = post("PT", "PT2404001", "2024-04-02");
    const qint64 pending_id = unapprove_voucher(conn, post("PC", "PC2404001", "2024-04-02"));
    for (const char* role : {"user", "viewer"}) {
        tmp.login_as_role(role);
        const QStringList before = state();
        EXPECT_EQ(refusal([&] { unapprove_voucher(conn, id); }), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(refusal([&] { approve_pending(conn, pending_id); }), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(refusal([&] { reject_pending(conn, pending_id); }), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(list_pending(conn).size(), 1u);  // reading stays open
    }
    // Having no session at all is treated like having a role without the right.
    session::clear();
    EXPECT_EQ(refusal([&] { approve_pending(conn, pending_id); }), session::NO_RIGHT_MESSAGE);
}

TEST_F(ApprovalQueueTest, ManualVoucherListFiltersOrdersAndLimits) {
    const qint64 pt =
        post("PT", "PT2404001", "2024-04-02", {{"111", "131", 1000, {}, {}}, {"111", "131", 500, {}, {}}});
    const qint64 pkt_same_day = post("PKT", "PKT2404001", "2024-04-02", {}, QStringLiteral("Phân bổ chi phí"));
    const qint64 pc_newer = post("PC", "PC2404001", "2024-04-05", {{"642", "111", 200, {}, {}}}, std::nullopt);
    // This voucher and the PNK one below carry the latest date but are missing from the expected
    // lists: their types are not among the manual ones.
    post("BC", "BC2404001", "2024-04-06");
    post("PNK", "PNK2404001", "2024-04-06");

    auto ids = [](const std::vector<db::Row>& rows) {
        std::vector<qint64> out;
        for (const auto& r : rows) out.push_back(r.integer("id"));
        return out;
    };
    const auto all = list_manual_vouchers(conn);
    // Newest date first, and within a day the higher id first, so the PKT voucher posted after the
    // PT one comes before it.
    EXPECT_EQ(ids(all), (std::vector<qint64>{pc_newer, pkt_same_day, pt}));
    // Sums the two lines, 1000 + 500; the voucher without lines gives 0 rather than dropping out.
    EXPECT_EQ(all[2].real("total_amount"), 1500);
    EXPECT_EQ(all[1].real("total_amount"), 0);
    EXPECT_TRUE(all[0].is_null("description"));
    EXPECT_EQ(all[0].text("created_by"), "ketoan1");

    struct Case {
        const char* search;
        int limit;
        std::vector<qint64> expected;
    } cases[] = {
        {"PT24", 200, {pt}},
        {"phân bổ", 200, {pkt_same_day}},
        {"PHÂN BỔ", 200, {}},  // LIKE ignores the case of A-Z only
        {"2404", 2, {pc_newer, pkt_same_day}},
        {"P_2404", 200, {pc_newer, pt}},  // "_" typed acts as a wildcard
    };
    // The search covers number and description. "2404" fits three manual vouchers, one of them
    // without a description, and the limit of 2 keeps the first two in list order. "P_2404" misses
    // PKT2404001, since "_" stands for exactly one character.
    for (const Case& c : cases)
        EXPECT_EQ(ids(list_manual_vouchers(conn, QString::fromUtf8(c.search), c.limit)), c.expected) << c.search;
}

}  // namespace
