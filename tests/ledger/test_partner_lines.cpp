// A line on an account the books keep per partner (131..., 331...) names its
// partner, so that the partners' ledgers add up to the account.
#include "admin/import_excel.h"
#include "construction/construction.h"
#include "ledger/partner_accounts.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "production/production.h"
#include "reports/debt_reports.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <QFile>

#include <functional>

namespace {

// The fixture gives every writer under test something to post to: a material on 152, a production
// order, a construction project and one partner. The partner is the only one this class inserts,
// so a summary per partner is expected to hold a single row that can be compared with the account
// as a whole.
class PartnerLines : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('VT01', 'Thép', 'kg', '152'), "
                 "('TP01', 'Tủ', 'cái', '155')");
        steel = db::scalar(conn, "SELECT id FROM items WHERE code='VT01'").toLongLong();
        const qint64 product = db::scalar(conn, "SELECT id FROM items WHERE code='TP01'").toLongLong();
        production::create_order(conn, "LSX01", product, 1, "2025-03-01");
        // Read without a WHERE, so the order just created has to be the only one in the table; the
        // project id below relies on the same.
        order = db::scalar(conn, "SELECT id FROM production_orders").toLongLong();
        construction::create_project(conn, "CT01", "Nhà kho", std::nullopt, "2025-03-01", 1e9);
        project = db::scalar(conn, "SELECT id FROM construction_projects").toLongLong();
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Khách', 'customer')");
        // Has to come straight after the insert above: another insert on this connection in
        // between would change the id it gives.
        supplier = db::last_insert_id(conn);  // a customer the company also buys from
    }
    // Credits minus debits, so a payable comes out positive and a receivable negative. The prefix
    // match takes sub-accounts along: "331" also sums 3311. A CASE without ELSE gives NULL for the
    // other lines, which TOTAL skips, and TOTAL yields 0 instead of NULL when no line matches. A
    // line with both sides under the prefix cancels itself out.
    double account_balance(const QString& prefix) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN credit_account LIKE ?1 THEN amount END) - "
                          "TOTAL(CASE WHEN debit_account LIKE ?1 THEN amount END) FROM journal_lines",
                          {prefix + "%"})
            .toDouble();
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
    qint64 steel = 0, order = 0, project = 0, supplier = 0;
};

TEST(PartnerAccounts, ReceivablesAndPayablesWithTheirSubAccounts) {
    // The false cases guard against loose matching: 1331 and 3331 contain "331" but do not begin
    // with it, and "13" is itself a beginning of 131 without being such an account. The empty text
    // must not count as a match either.
    const struct {
        const char* account;
        bool kept;
    } cases[] = {{"131", true},   {"1311", true}, {"331", true}, {"3318", true}, {"1331", false},
                 {"3331", false}, {"133", false}, {"13", false}, {"141", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(partner_accounts::is_partner_account(c.account), c.kept) << c.account;
}

// The stock receipt, the production and construction costs and the
// allocations, a later purchase cost and the purchase, credited to 331: without partner each is
// refused before anything is written, naming the account; with one, the
// partner's payable summary holds exactly what 331 holds.
TEST_F(PartnerLines, EveryWriterOnAPayableNamesItsSupplier) {
    // Paid from 111, so it needs no partner and its 5 x 1000 stays out of the 331 sum at the end.
    // It is posted before the loop because the purchase cost case needs an existing receipt to
    // load its 5000 on.
    const qint64 paid_receipt = inventory::record_import(conn, steel, "2025-03-04", 5, 1000, "111", "PNK0", "Nhập");
    using Post = std::function<void(std::optional<qint64>)>;
    // Each entry runs the same posting for whichever partner it is handed, so the refused and the
    // accepted call differ in nothing else. The amounts all differ, which makes a missing posting
    // recognisable from the final sum.
    const struct {
        const char* name;
        Post post;
    } cases[] = {
        {"stock receipt",
         [&](std::optional<qint64> p) {
             inventory::record_import(conn, steel, "2025-03-05", 10, 10000, "331", "PNK1", "Nhập", {.partner_id = p});
         }},
        {"production cost",
         [&](std::optional<qint64> p) {
             production::add_order_cost(conn, order, "2025-03-06", 200000, "331", "CPSX1", "Gia công", "other",
                                        production::WIP_ACCOUNT, p);
         }},
        {"production allocation",
         [&](std::optional<qint64> p) {
             production::allocate_order_cost(conn, {{order, 30000}}, "2025-03-06", "331", "PBCPSX1", "Điện", "other",
                                             production::WIP_ACCOUNT, p);
         }},
        {"construction cost",
         [&](std::optional<qint64> p) {
             construction::add_other_cost(conn, project, "2025-03-07", 400000, "331", "CPCT1", "Thuê máy", "other", p);
         }},
        {"construction allocation",
         [&](std::optional<qint64> p) {
             // Credits the sub-account 3311, which shows that the rule and the payable summary
             // reach below 331 itself.
             construction::allocate_cost(conn, {{project, 70000}}, "2025-03-07", "3311", "PBCP1", "Điện", "ratio", p);
         }},
        {"purchase cost",
         [&](std::optional<qint64> p) {
             trading_vouchers::allocate_purchase_cost(conn, paid_receipt, 5000, "331", "2025-03-09", "PCPM1",
                                                      "Vận chuyển", p);
         }},
        {"purchase",
         [&](std::optional<qint64> p) {
             trading_vouchers::purchase_in_multi(conn, {{.item_id = steel, .quantity = 1, .unit_price = 1000}}, p,
                                                 "2025-03-08", "PNM1", QStringLiteral("Mua"));
         }},
    };
    // The construction allocation credits 3311, so the account has to exist before the loop runs
    // the lambdas. OR IGNORE leaves an account already there as it is.
    db::exec(conn,
             "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) VALUES ('3311', 'Con', '331', 2)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = vouchers();
        try {
            c.post(std::nullopt);
            // Reached only when the call above did not throw. The failure is not fatal, so the
            // voucher count and the remaining writers are still checked.
            ADD_FAILURE() << "posted without partner";
        } catch (const RefusalError& e) {
            // The refusal names the account that was credited, which is 3311 for the construction
            // allocation and 331 for the others.
            EXPECT_TRUE(e.message().startsWith("Tài khoản 331") || e.message().startsWith("Tài khoản 3311"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith("theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ."));
        }
        // Compared before the accepted call below, which adds a voucher of its own.
        EXPECT_EQ(vouchers(), before);
        // The same posting with a partner must go through: this proves that the missing partner
        // was the reason for the refusal. An exception here is not caught and fails the test.
        c.post(supplier);
    }
    const auto payables = debt_reports::payable_summary(conn, "2025-03-01", "2025-03-31");
    // Stops the test when the count is wrong, since the next lines read the first element.
    ASSERT_EQ(payables.size(), 1u);
    EXPECT_EQ(payables[0].closing, account_balance("331"));
    // The amounts written out, 806000 together, so that the summary and the journal cannot agree
    // on a wrong figure. The stock receipt gives 10 x 10000 and the purchase 1 x 1000. Whole
    // amounts of this size are exact as double, so plain equality will do.
    EXPECT_EQ(payables[0].closing, 100000 + 200000 + 30000 + 400000 + 70000 + 5000 + 1000);
}

// A sale on credit names its customer; one paid at once needs none.
TEST_F(PartnerLines, ASaleOnCreditNamesItsCustomer) {
    // Puts 10 units in stock for the sales below. Payment from 111 keeps 331 out of this test.
    inventory::record_import(conn, steel, "2025-03-05", 10, 10000, "111", "PNK1", "Nhập");
    const trading_vouchers::TradingLine line{.item_id = steel, .quantity = 1, .unit_price = 15000};
    EXPECT_THROW(trading_vouchers::sales_invoice_multi(conn, {line}, std::nullopt, "2025-03-06", "HD1", QString()),
                 RefusalError);
    // The last argument names the account that takes the money. With 111 there, nothing lands on
    // 131 and the missing partner is accepted; the call above leaves it out and is refused.
    trading_vouchers::sales_invoice_multi(conn, {line}, std::nullopt, "2025-03-06", "HD1", QString(), "111");
    trading_vouchers::sales_invoice_multi(conn, {line}, supplier, "2025-03-06", "HD2", QString());
    // The corrections of a trade name their partner too.
    const QString refusal = "Tài khoản %1 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.";
    // Returns and discounts on the sales side fall on 131, those on the purchase side on 331. The
    // whole message is compared, so a refusal for another reason or another account fails.
    EXPECT_EQ(testing_support::refusal_message([&] {
                  trading_vouchers::sales_return(conn, steel, 1, 15000, 0, std::nullopt, "2025-03-07", "HBTL1", "Trả");
              }),
              refusal.arg("131"));
    EXPECT_EQ(testing_support::refusal_message([&] {
                  trading_vouchers::sales_discount(conn, 1000, 0, std::nullopt, "2025-03-07", "GGHB1", "Giảm");
              }),
              refusal.arg("131"));
    EXPECT_EQ(testing_support::refusal_message([&] {
                  trading_vouchers::purchase_return(conn, steel, 1, 10000, 0, std::nullopt, "2025-03-07", "XTL1",
                                                    "Trả");
              }),
              refusal.arg("331"));
    EXPECT_EQ(testing_support::refusal_message([&] {
                  trading_vouchers::purchase_discount(conn, steel, 1000, 0, std::nullopt, "2025-03-07", "GGHM1",
                                                      "Giảm");
              }),
              refusal.arg("331"));
    const auto receivables = debt_reports::receivable_summary(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(receivables.size(), 1u);
    // The helper counts credits minus debits, so a receivable needs its sign turned. Only HD2
    // reaches 131: HD1 was paid to 111 and the refused corrections must leave nothing, which makes
    // 15000.
    EXPECT_EQ(receivables[0].closing, -account_balance("131"));
    EXPECT_EQ(receivables[0].closing, 15000);
}

}  // namespace

// Every way a voucher reaches the books refuses a payable without its
// partner, before anything is written: a posting, the approval of a queued
// voucher (a queue entry of an older file may lack it), the replacement of
// an edited voucher and a row of an imported file.
class PartnerEntryPoints : public testing_support::DbTest {
protected:
    int count(const char* table) {
        // A table name cannot be bound as a parameter, so it is put into the text; the callers
        // pass literals.
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt();
    }
    // A fingerprint of the books taken before and after each attempt. The sum of amounts stands
    // beside the three counts because an amount changed in place would leave the counts as they
    // were.
    QString books() {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(count("vouchers"))
            .arg(count("journal_lines"))
            .arg(count("pending_vouchers"))
            .arg(db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines").toDouble());
    }
    // One debit of 642 against 331, shared by the posting, the queued voucher and the edit, so the
    // partner is what decides whether they pass.
    const std::vector<voucher_approval::PostingLine> fee{{"642", "331", 500000, std::nullopt, std::nullopt}};
};

TEST_F(PartnerEntryPoints, EveryPathRefusesAPayableWithoutItsPartner) {
    const QString refusal =
        QStringLiteral("Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    const qint64 supplier = testing_support::any_partner(conn);
    const qint64 posted = voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2025-03-05", QString("Phí"),
                                                           supplier, fee, std::nullopt)
                              .voucher_id;
    // Posted with its partner and then taken back into the queue; the id returned is that of the
    // queue entry, as the updates of pending_vouchers below use it.
    const qint64 queued = voucher_approval::unapprove_voucher(
        conn, voucher_approval::submit_or_post(conn, "PKT", "PKT002", "2025-03-06", QString("Phí"), supplier, fee,
                                               std::nullopt)
                  .voucher_id);
    // Written straight to the table, because the entry was queued with a partner and the test
    // needs one that lacks it.
    db::exec(conn, "UPDATE pending_vouchers SET partner_id = NULL WHERE id = ?", {queued});
    const QString file = tmp.path("ct.csv");
    {
        // The inner scope closes the file when it ends, so the rows are written out before the
        // import opens it. The data row ends in a comma: its partner column is empty.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(
            "Loại CT,Số CT,Ngày CT,TK Nợ,TK Có,Số tiền,Diễn giải,Mã đối tượng\n"
            "PKT,PKT003,2025-03-07,642,331,500000,Phí,\n");
    }

    const struct {
        const char* path;
        std::function<QString()> attempt;  // the message of the refusal
    } cases[] = {
        {"posting",
         [&] {
             return testing_support::refusal_message([&] {
                 voucher_approval::submit_or_post(conn, "PKT", "PKT009", "2025-03-08", std::nullopt, std::nullopt, fee,
                                                  std::nullopt);
             });
         }},
        {"approval of a queued voucher",
         [&] { return testing_support::refusal_message([&] { voucher_approval::approve_pending(conn, queued); }); }},
        {"an edited voucher replaced",
         [&] {
             // The request leaves the partner unset although the voucher it replaces has one, so
             // the old partner must not be taken over silently.
             voucher_entry::SaveRequest request;
             request.voucher_type = "PKT";
             request.voucher_no = "PKT001";
             request.voucher_date = "2025-03-05";
             request.lines = fee;
             request.replaces = posted;
             return testing_support::refusal_message([&] { voucher_entry::save_voucher(conn, request); });
         }},
        {"a row of an imported file",
         [&] {
             // The import does not throw for a bad row but collects it in its result. The message
             // is rebuilt as "PKT003: ..." to be compared like those of the other paths.
             const import_excel::ImportResult r = import_excel::import_vouchers(conn, file, QString("admin"));
             EXPECT_EQ(r.success, 0);
             // Any other number of errors comes back as text, so the comparison fails with a
             // readable message instead of reading an element that may not exist.
             if (r.errors.size() != 1) return QStringLiteral("%1 errors").arg(r.errors.size());
             return r.errors[0].row_no + QStringLiteral(": ") + r.errors[0].msg;
         }},
    };
    // Taken once, after the preparation: no attempt may write, so one state serves for all of
    // them.
    const QString before = books();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString message = c.attempt();
        EXPECT_EQ(message, QString(c.path) == "a row of an imported file" ? "PKT003: " + refusal : refusal);
        EXPECT_EQ(books(), before);
        // A refusal must also close what it began. A transaction left open would take in the
        // writes of the next case.
        EXPECT_FALSE(db::in_open_transaction(conn));
    }
    // The edited voucher stayed as it was, with its partner.
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE id = ?", {posted}).toLongLong(), supplier);
    // Named, the queued voucher goes through.
    db::exec(conn, "UPDATE pending_vouchers SET partner_id = ? WHERE id = ?", {supplier, queued});
    // The same queue entry passes once its partner is back, so the earlier refusal did not use it
    // up or damage it.
    EXPECT_GT(voucher_approval::approve_pending(conn, queued).voucher_id, 0);
}
