/*
 * Exercises voucher deletion against a test database: which conditions refuse it, in what order
 * and with what text, and what goes when it succeeds. The fixture seeds accounts and one stock
 * item, and its helpers insert vouchers, lines and stock moves with plain SQL, so a test can set
 * up a state directly. The tests call stock_guard::delete_voucher, which checks and then deletes,
 * and afterwards count the rows left in the tables and in audit_log. The last part deletes and
 * re-posts inside one transaction, where a refusal halfway must bring the old voucher back. Seeded
 * names, dates and quantities recur in the expected Vietnamese messages, so the two have to change
 * together.
 */
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <QFile>

#include <functional>

namespace {

class VoucherDeleteTest : public testing_support::DbTest {
protected:
    // Uses conn at once without calling a base SetUp, so the connection must already be open when
    // this runs. OR IGNORE lets accounts that are already in the table stand.
    void SetUp() override {
        db::exec(conn,
                 "INSERT OR IGNORE INTO accounts (code, name, account_type) VALUES "
                 "('111', 'Tiền mặt', 1), ('131', 'Phải thu', 1), ('156', 'Hàng hóa', 1), "
                 "('331', 'Phải trả', 3), ('511', 'Doanh thu', 5), ('632', 'Giá vốn', 6)");
        // The code and name are quoted in the stock messages as 'VT01 - Thép'; renaming the item
        // here breaks those comparisons.
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES ('VT01', 'Thép', '156')");
        item = db::last_insert_id(conn);
    }

    // Returns the new row's id, which the tests use to tell vouchers apart. A default QVariant
    // leaves the description without a value.
    qint64 voucher(const QString& no, const QString& date, const QString& type = "PNK",
                   const QVariant& description = QVariant()) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
                 {no, date, type, description});
        return db::last_insert_id(conn);
    }
    // The default accounts book goods received (156) against payables (331). Returns the line's
    // id.
    qint64 line(qint64 voucher_id, const QString& debit = "156", const QString& credit = "331", double amount = 1000) {
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {voucher_id, debit, credit, amount});
        return db::last_insert_id(conn);
    }
    // The quantity is positive for both directions; the type, IN or OUT, carries the sign. The
    // date is passed separately from the voucher's own, so callers have to keep the two equal.
    void stock(qint64 voucher_id, const QString& date, const QString& type, double qty) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, ?, ?, ?, 1000, ?)",
                 {item, date, type, qty, voucher_id});
    }
    // Reads the first value as a whole number, so it also serves for quantities and ids as long as
    // they have no fraction.
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // Matches on the record id without looking at table_name, which is enough while the tests
    // delete nothing but vouchers through audited calls.
    qint64 delete_audits(qint64 voucher_id) {
        return count("SELECT COUNT(*) FROM audit_log WHERE action='DELETE' AND record_id=?", {voucher_id});
    }

    // A receipt of 10 VT01 on 1 March with its line, followed by an issue of 8
    // on 3 March and a receipt of 20 on 10 March in other vouchers.
    qint64 receipt_needed_by_a_later_issue() {
        // With the receipt the balance runs 10, 2, 22. Without it the balance is -8 on 3 March and
        // 12 on 10 March, so a check of the final balance alone would let the deletion pass; the
        // guard has to look at each date.
        const qint64 id = voucher("PNK2403001", "2024-03-01");
        line(id);
        stock(id, "2024-03-01", "IN", 10);
        const qint64 issue = voucher("PXK2403001", "2024-03-03", "PXK");
        stock(issue, "2024-03-03", "OUT", 8);
        const qint64 later = voucher("PNK2403002", "2024-03-10");
        stock(later, "2024-03-10", "IN", 20);
        return id;
    }

    qint64 item = 0;
};

// The -8 and 03/03/2024 come from receipt_needed_by_a_later_issue: 0 in stock once the receipt is
// taken out, less the 8 issued on 3 March.
const QString STOCK_REFUSAL =
    "Không thể xóa chứng từ này: tồn kho của 'VT01 - Thép' sẽ bị ÂM (-8) tại ngày 03/03/2024 (hàng đã được xuất "
    "bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước.";
// The date quoted is the voucher's own, here equal to the last locked day, so the lock includes
// its end date.
const QString LOCK_REFUSAL = "Ngày 31/03/2024 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.";
// The same refusal for the stock scenario, whose voucher is dated 1 March instead of 31 March.
const QString LOCK_REFUSAL_0103 = "Ngày 01/03/2024 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.";
const QString BANK_REFUSAL =
    "Chứng từ này đã được khớp với sao kê ngân hàng (mục Đối chiếu ngân hàng). Hãy bỏ khớp sao kê liên quan trước "
    "khi xóa chứng từ.";
const QString SENT_REFUSAL =
    "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh hoặc hóa "
    "đơn thay thế cho hóa đơn đã phát hành.";

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    bool lock;   // lock up to 2024-03-31
    bool stock;  // the voucher's receipt is needed by a later issue
    bool bank;   // a bank statement line is matched to its line
    bool quote;  // quotation BG2403001 converted into it
    bool order;  // purchase order DH2403001 converted into it
    // The whole message, compared exactly.
    QString expected;
    // Comes last with a default so that the rows of the table that don't concern e-invoices can
    // leave it out.
    bool sent = false;  // published as an e-invoice
};

// Rows with several flags set fix the order of the checks: lock comes ahead of stock, published
// and bank, while stock and published each come ahead of bank. A quotation or order link is set
// only together with another reason, whose message must win.
TEST_F(VoucherDeleteTest, EveryCheckRefusesWithItsMessageAndLeavesTheVoucher) {
    const std::vector<RefusalCase> cases = {
        {"locked period", true, false, false, false, false, LOCK_REFUSAL},
        {"stock would go negative", false, true, false, false, false, STOCK_REFUSAL},
        {"matched bank statement line", false, false, true, false, false, BANK_REFUSAL},
        // The first failing check in order wins.
        {"lock before bank", true, false, true, false, false, LOCK_REFUSAL},
        {"lock before stock", true, true, false, false, false, LOCK_REFUSAL_0103},
        {"stock before bank", false, true, true, true, true, STOCK_REFUSAL},
        {"bank before quotation", false, false, true, true, true, BANK_REFUSAL},
        {"published e-invoice", false, false, false, false, false, SENT_REFUSAL, true},
        {"lock before published", true, false, false, false, false, LOCK_REFUSAL, true},
        {"published before bank", false, false, true, true, false, SENT_REFUSAL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set of rows per case.
        db::exec(conn, "DELETE FROM bank_statement_lines");
        db::exec(conn, "DELETE FROM sales_quotes");
        db::exec(conn, "DELETE FROM purchase_orders");
        // Goes after the tables that point at vouchers or their lines. Nothing here clears
        // inventory_moves, so the moves have to go with their vouchers; receipts left from an
        // earlier case would change the -8 a later stock case expects.
        db::exec(conn, "DELETE FROM vouchers");
        // Set in every case, because a lock left from the case before would win over the refusal
        // expected next: the stock case would report the locked date instead.
        db::set_locked_until(conn, c.lock ? "2024-03-31" : "");

        qint64 id = 0;
        // Both branches give the voucher exactly one line and one stock move, which the counts of
        // 1 after the refusal rely on.
        if (c.stock) {
            id = receipt_needed_by_a_later_issue();
        } else {
            // Dated on the last locked day itself, so the locked cases test the boundary and not a
            // date well inside the period.
            id = voucher("PNK2403001", "2024-03-31");
            line(id);
            stock(id, "2024-03-31", "IN", 10);
        }
        db::exec(conn, "INSERT INTO voucher_attachments (voucher_id, file_name, file_path) VALUES (?, 'a.pdf', 'x')",
                 {id});
        // The voucher has a single line, so MIN picks that one; the bank case matches its
        // statement line to it.
        const qint64 line_id = count("SELECT MIN(id) FROM journal_lines WHERE voucher_id=?", {id});
        if (c.bank)
            db::exec(conn,
                     "INSERT INTO bank_statement_lines (account_code, stmt_date, amount, matched_journal_line_id) "
                     "VALUES ('1121', '2024-03-31', 1000, ?)",
                     {line_id});
        if (c.quote)
            db::exec(conn,
                     "INSERT INTO sales_quotes (doc_no, doc_date, converted_voucher_id) "
                     "VALUES ('BG2403001', '2024-03-01', ?)",
                     {id});
        if (c.order)
            db::exec(conn,
                     "INSERT INTO purchase_orders (doc_no, doc_date, converted_voucher_id) "
                     "VALUES ('DH2403001', '2024-03-01', ?)",
                     {id});
        if (c.sent) db::exec(conn, "UPDATE vouchers SET einvoice_status='sent' WHERE id=?", {id});

        // The message a refusal carries; empty when nothing refused.
        const auto refusal = [](const std::function<void()>& action) {
            // Catches RefusalError alone. Any other exception escapes and fails the test, so a
            // database error can't pass for a refusal.
            try {
                action();
            } catch (const RefusalError& e) {
                return e.message();
            }
            return QString();
        };
        // The checks alone, as a screen runs them before it asks, refuse the same way.
        EXPECT_EQ(refusal([&] { stock_guard::check_voucher_deletion(conn, id); }).toStdString(),
                  c.expected.toStdString());
        // Runs on the same rows after the bare check, so both entry points must give the same text
        // for the same state.
        EXPECT_EQ(refusal([&] { stock_guard::delete_voucher(conn, id); }).toStdString(), c.expected.toStdString());
        // The refused call must not leave a transaction open, or the next case would start inside
        // it.
        EXPECT_FALSE(db::in_open_transaction(conn));
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {id}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE voucher_id=?", {id}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_attachments WHERE voucher_id=?", {id}), 1);
        // A refusal is not recorded as a deletion.
        EXPECT_EQ(delete_audits(id), 0);
    }
}

// A voucher no longer in the books is refused saying what became of it, as
// the audit log tells: replaced by a save of the same voucher (another form
// of it), or deleted, when and by whom; never heard of: not found.
TEST_F(VoucherDeleteTest, AVoucherThatNoLongerExistsSaysWhatBecameOfIt) {
    // The name set here is the one the messages quote as the person who deleted or edited.
    db::set_current_username(conn, "ketoan");
    const qint64 deleted = voucher("PT2403001", "2024-03-01", "PT");
    stock_guard::delete_voucher(conn, deleted);
    const qint64 replaced = voucher("PT2403002", "2024-03-02", "PT");
    {
        // The deletion and a new voucher with the same number and type are committed together, as
        // when an edit is saved. That is the case to be told as replaced, where the lone deletion
        // above is told as deleted.
        db::Tx tx(conn);
        stock_guard::delete_voucher(conn, replaced);
        voucher("PT2403002", "2024-03-02", "PT", QStringLiteral("Đã sửa"));
        tx.commit();
    }
    // The time of deletion isn't fixed by the test, so the expected text is built from the stamp
    // the audit row really holds.
    const QString stamp = date_utils::format_stamp_vn(
        db::scalar(conn, "SELECT logged_at FROM audit_log WHERE record_id=? AND action='DELETE'", {replaced})
            .toString());
    const struct {
        qint64 id;
        bool replaced;
        QString told;
    } cases[] = {
        {deleted, false,
         "Chứng từ PT2403001 không còn trong sổ: đã bị xóa lúc " +
             date_utils::format_stamp_vn(
                 db::scalar(conn, "SELECT logged_at FROM audit_log WHERE record_id=? AND action='DELETE'", {deleted})
                     .toString()) +
             " (người xóa: ketoan)."},
        {replaced, true,
         "Chứng từ PT2403002 đã được sửa và lưu ở nơi khác lúc " + stamp +
             " (người sửa: ketoan), sau khi form này mở nó. Form này không ghi đè lên bản đã lưu đó: hãy mở lại "
             "chứng từ PT2403002 để xem rồi sửa tiếp."},
        {987654, false, "Không tìm thấy chứng từ (có thể đã bị xóa)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        // The flag and the wording are checked separately, since a caller can act on the flag
        // without reading the text.
        EXPECT_EQ(db::gone_voucher(conn, c.id).replaced, c.replaced);
        try {
            stock_guard::delete_voucher(conn, c.id);
            // Reached only if the call returns normally; FAIL also leaves the test at once.
            FAIL() << "not refused";
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), c.told);
        }
    }
    // The second attempt, refused above, must not add another audit row to the one from the real
    // deletion.
    EXPECT_EQ(delete_audits(deleted), 1);
}

// ---------------------------------------------------------------- deletions that go through

TEST_F(VoucherDeleteTest, TheDayAfterTheLockIsOpen) {
    // The lock ends on 31 March and the voucher is dated 1 April, the first open day. Together
    // with the locked case dated 31 March this fixes both sides of the boundary.
    db::set_locked_until(conn, "2024-03-31");
    const qint64 id = voucher("PT2404001", "2024-04-01", "PT");
    EXPECT_NO_THROW(stock_guard::check_voucher_deletion(conn, id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 1);  // the checks delete nothing
    EXPECT_NO_THROW(stock_guard::delete_voucher(conn, id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 0);
}

TEST_F(VoucherDeleteTest, TheStockGuardLooksOnlyAtReceiptsAndCanBeSkipped) {
    // A voucher whose only moves are issues: removing them can only raise stock.
    const qint64 receipt = voucher("PNK2403001", "2024-03-01");
    // Receipt 5 and issue 5 leave 0 in stock; deleting the issue brings it back to 5, so there is
    // nothing to refuse.
    stock(receipt, "2024-03-01", "IN", 5);
    const qint64 issue = voucher("PXK2403001", "2024-03-02", "PXK");
    stock(issue, "2024-03-02", "OUT", 5);
    EXPECT_NO_THROW(stock_guard::delete_voucher(conn, issue));

    // The same voucher refused with the guard is deleted without it.
    const qint64 needed = receipt_needed_by_a_later_issue();
    // The earlier receipt of 5 is still there, so without this voucher's 10 the balance on 3 March
    // would be 5 - 8 = -3, still below zero.
    EXPECT_THROW(stock_guard::delete_voucher(conn, needed), RefusalError);
    // Calls the lower-level deletion directly, past stock_guard, so the same shortage no longer
    // stops it.
    EXPECT_NO_THROW(db::delete_voucher(conn, needed, {}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {needed}), 0);
}

TEST_F(VoucherDeleteTest, DependentRowsGoAndTheAuditRowIsWritten) {
    db::set_current_username(conn, "ketoan1");
    const qint64 id = voucher("PKT2403001", "2024-03-15", "PKT", "Điều chỉnh");
    // The control voucher: it shares the employee, order, project, asset, tool and file with the
    // deleted one, so a deletion that filtered on anything but voucher_id would show up in its
    // counts.
    const qint64 other = voucher("PKT2403002", "2024-03-15", "PKT");

    // One dependent row of every kind, for the voucher and for another one.
    db::exec(conn, "INSERT INTO employees (code, name, base_salary) VALUES ('NV01', 'An', 5000000)");
    const qint64 employee = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO production_orders (order_no, product_item_id, planned_quantity, start_date) "
             "VALUES ('LSX01', ?, 10, '2024-03-01')",
             {item});
    const qint64 order = db::last_insert_id(conn);
    db::exec(conn, "INSERT INTO construction_projects (code, name, start_date) VALUES ('CT01', 'Nhà', '2024-03-01')");
    const qint64 project = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO fixed_assets (code, name, original_cost, start_date, useful_life_months) "
             "VALUES ('TS01', 'Xe', 100, '2024-01-01', 12)");
    const qint64 asset = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO tools (code, name, original_cost, start_date, allocation_months) "
             "VALUES ('CC01', 'Máy', 100, '2024-01-01', 12)");
    const qint64 tool = db::last_insert_id(conn);
    db::exec(conn, "INSERT OR IGNORE INTO currencies (code, name) VALUES ('USD', 'Đô la Mỹ')");

    const QString attached = tmp.path("hoa_don.pdf");
    {
        // The inner block closes the file before anything else uses it. Both attachment rows will
        // point at this one file.
        QFile f(attached);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
    }

    // Each table listed needs a matching insert in the loop below; a name added here alone fails
    // the count of 1 for the other voucher.
    const QStringList tables = {"journal_lines",        "inventory_moves",        "voucher_attachments",
                                "payroll_entries",      "order_cost_entries",     "order_outputs",
                                "project_cost_entries", "fx_revaluations",        "off_balance_entries",
                                "depreciation_entries", "tool_allocation_entries"};
    int n = 0;
    for (const qint64 v : {id, other}) {
        // The period is built from 3 - n: the voucher to be deleted gets 2024-02 and the other
        // 2024-01, so the two never share a period for the same employee, asset, tool or account.
        ++n;
        // The voucher deleted holds the later revaluation of the account.
        const QString period = QString("2024-0%1").arg(3 - n);
        line(v);
        // Both vouchers only receive stock, so taking one away leaves 1 and the guard lets the
        // deletion through.
        stock(v, "2024-03-15", "IN", 1);
        db::exec(conn,
                 "INSERT INTO voucher_attachments (voucher_id, file_name, file_path) VALUES (?, 'hoa_don.pdf', ?)",
                 {v, attached});
        db::exec(conn,
                 "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
                 "employer_insurance, personal_income_tax, net_salary, voucher_id) VALUES (?, ?, 22, 1, 0, 0, 0, 1, ?)",
                 {employee, period, v});
        db::exec(
            conn,
            "INSERT INTO order_cost_entries (order_id, entry_date, amount, voucher_id) VALUES (?, '2024-03-15', 1, ?)",
            {order, v});
        db::exec(conn, "INSERT INTO order_outputs (order_id, item_id, quantity, voucher_id) VALUES (?, ?, 1, ?)",
                 {order, item, v});
        db::exec(conn,
                 "INSERT INTO project_cost_entries (project_id, entry_date, amount, voucher_id) "
                 "VALUES (?, '2024-03-15', 1, ?)",
                 {project, v});
        db::exec(conn,
                 "INSERT INTO fx_revaluations (account_code, currency_code, period, foreign_amount, period_end_rate, "
                 "gain_loss, voucher_id) VALUES ('1122', 'USD', ?, 1, 25000, 10, ?)",
                 {period, v});
        db::exec(conn,
                 "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, voucher_id) "
                 "VALUES ('002', '2024-03-15', 'N', 1, ?)",
                 {v});
        db::exec(conn, "INSERT INTO depreciation_entries (asset_id, period, amount, voucher_id) VALUES (?, ?, 1, ?)",
                 {asset, period, v});
        db::exec(conn, "INSERT INTO tool_allocation_entries (tool_id, period, amount, voucher_id) VALUES (?, ?, 1, ?)",
                 {tool, period, v});
    }
    // Taken right before the deletion, so the difference afterwards counts what that one call
    // wrote.
    const qint64 audit_before = count("SELECT COUNT(*) FROM audit_log");

    stock_guard::delete_voucher(conn, id);

    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {id}), 0);
    for (const auto& table : tables) {
        SCOPED_TRACE(table.toStdString());
        // The statement text is fixed per table of this test's own list.
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE voucher_id=?", {id}), 0);
        // Proves the deletion stayed within its own voucher, which the zero count above can't
        // show.
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE voucher_id=?", {other}), 1);
    }
    // The rows go but the file on disk stays; here the other voucher's attachment still points at
    // it.
    EXPECT_TRUE(QFile::exists(attached));

    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audit_before + 1);
    const auto audit = db::query_one(conn, "SELECT * FROM audit_log ORDER BY id DESC LIMIT 1");
    // Stops the test if there is no row, because the lines below dereference it.
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->text("action"), "DELETE");
    EXPECT_EQ(audit->text("table_name"), "vouchers");
    EXPECT_EQ(audit->integer("record_id"), id);
    // Made of number, type, date as stored and then the description after a dash.
    EXPECT_EQ(audit->text("summary"), "Xóa chứng từ PKT2403001 (PKT) ngày 2024-03-15 - Điều chỉnh");
    EXPECT_EQ(audit->text("username"), "ketoan1");
}

TEST_F(VoucherDeleteTest, TheHighestNumberComesBackAfterItsDeletion) {
    // The numbers carry year and month, 2403 for March 2024, so the day is fixed to keep the next
    // number in the same series as the vouchers below.
    app_clock::set_today(QDate(2024, 3, 20));
    voucher("PT2403001", "2024-03-01", "PT");
    const qint64 last = voucher("PT2403002", "2024-03-02", "PT");
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403003");
    stock_guard::delete_voucher(conn, last);
    // With 002 gone the highest number left is 001, so 002 is handed out again.
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403002");
}

// ---------------------------------------------------------------- replacing a voucher

// An edit replaces the old voucher with a new one: delete + post in one unit.
// The re-post here issues `qty` of VT01 on 5 March after a guard check.
void replace_issue(db::Connection& conn, qint64 old_id, qint64 item, double qty) {
    // Everything up to the commit is one unit: an exception from any step leaves the function
    // before commit, and the old voucher must then still be there.
    db::Tx tx(conn);
    // Has to come first. It frees the old number for next_voucher_no and takes the old quantity
    // out of the stock check: with 10 received and 4 on the old issue, a new issue of 9 leaves 1,
    // but would give -3 if the 4 still counted.
    stock_guard::delete_voucher(conn, old_id);
    db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, '2024-03-05', 'PXK')",
             {db::next_voucher_no(conn, "PXK")});
    const qint64 new_id = db::last_insert_id(conn);
    // The new issue is passed as a planned move and inserted only afterwards; were it stored
    // first, it would count twice. The last argument is the wording that appears after "Không thể"
    // in the refusal.
    stock_guard::check_stock_timeline(conn, {item}, std::nullopt, {{item, "2024-03-05", "OUT", qty}}, "xuất kho");
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
             "VALUES (?, '2024-03-05', 'OUT', ?, 1000, ?)",
             {item, qty, new_id});
    tx.commit();
}

TEST_F(VoucherDeleteTest, ARefusedRepostKeepsTheOldVoucher) {
    // Fixes the month of the number given to the re-posted voucher, so it can be compared with
    // PXK2403001 at the end.
    app_clock::set_today(QDate(2024, 3, 5));
    const qint64 receipt = voucher("PNK2403001", "2024-03-01");
    stock(receipt, "2024-03-01", "IN", 10);
    const qint64 old_issue = voucher("PXK2403001", "2024-03-05", "PXK");
    line(old_issue, "632", "156");
    stock(old_issue, "2024-03-05", "OUT", 4);

    // Issuing 15 in its place is refused: the old issue stays whole.
    try {
        replace_issue(conn, old_issue, item, 15);
        FAIL() << "not refused";
    } catch (const RefusalError& e) {
        // 10 received less 15 gives -5; a result of -9 would mean the old issue of 4 was still
        // counted. Just the start of the message is compared.
        EXPECT_TRUE(e.message().startsWith("Không thể xuất kho: tồn kho của 'VT01 - Thép' sẽ bị ÂM (-5)"))
            << e.message().toStdString();
    }
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {old_issue}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {old_issue}), 1);
    // The quantity itself, not a row count: the original 4 must be back unchanged.
    EXPECT_EQ(count("SELECT quantity FROM inventory_moves WHERE voucher_id=?", {old_issue}), 4);
    // The replacement's voucher row was inserted before the stock check refused, so a count of 1
    // shows that it was rolled back too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='PXK'"), 1);
    // The audit row of the undone deletion must vanish with it.
    EXPECT_EQ(delete_audits(old_issue), 0);

    // Issuing 9 goes through: the old voucher is gone and the new one stored.
    replace_issue(conn, old_issue, item, 9);
    // The old issue held the highest voucher id, so this is 0 only if the new voucher gets a fresh
    // id and not the freed one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id=?", {old_issue}), 0);
    // 9 and not 13: the old move of 4 went with its voucher.
    EXPECT_EQ(count("SELECT SUM(quantity) FROM inventory_moves WHERE move_type='OUT'"), 9);
    // The replacement keeps the old number, since that was freed before the next one was asked
    // for.
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE voucher_type='PXK'").toString(), "PXK2403001");
    // One row for two attempts: the refused one left none.
    EXPECT_EQ(delete_audits(old_issue), 1);
}

}  // namespace
