// The three ways a voucher leaves the books (deletion, un-approval, voiding)
// against a month of production, a construction project, a year of assets
// and tools, two revaluations and two converted documents, all posted through
// the real units: what each way refuses, and that whatever goes leaves 154,
// 211, 214, 242, 413, 131 and 331 equal to what the registers, the cost
// entries and the revaluation records say.
#include "assets/fixed_assets.h"
#include "construction/construction.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "currency/forex.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "production/assembly.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/purchase_orders.h"
#include "trading/sales_quotes.h"

#include <cmath>
#include <functional>

namespace {

namespace pr = production;
namespace ct = construction;
namespace fa = fixed_assets;

using testing_support::refusal_message;

// Holds the set of books that both tests start from. SetUp creates items and openings, the post_
// methods add vouchers through the real units, and expect_books_agree compares account balances
// with the registers. The openings and the registers are entered separately, so their amounts have
// to be kept in step by hand.
class VoucherRemoval : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Pins today to the last day of the year, so that no posting below, the voids included, is
        // dated later. The numbers KH2512001 to KH2512012 show this month, not the month being
        // charged.
        app_clock::set_today(QDate(2025, 12, 31));
        material = item("VT01", "Thép", "152");
        table = item("SP01", "Bàn", "155");
        chair = item("SP02", "Ghế", "155");
        goods = item("HH01", "Quạt", "156");
        part = item("LK01", "Ốc", "152");
        kit = item("BO01", "Bộ lắp sẵn", "155");
        opening_balance::set_item_opening_balance(conn, material, 1000, 10000, "2025-01-01");
        // The goods sold and bought in the default warehouse, where the trading vouchers move them.
        inventory::record_import(conn, goods, "2025-01-01", 100, 50000, "411", "PNK2501001", "Vốn góp");
        opening_balance::set_item_opening_balance(conn, part, 100, 2000, "2025-01-01");
        // Equals the cost of TS01 and TS02, 12,000,000 each. Registering an asset does not bring
        // its cost onto 211, so changing a cost in post_assets means changing this opening too.
        opening_balance::set_account_opening_balance(conn, "211", 24000000, 0, "2025-01-01");
        // The same pairing for the tools: CC01 and CC02 at 1,200,000 each make 2,400,000.
        opening_balance::set_account_opening_balance(conn, "242", 2400000, 0, "2025-01-01");
        // Worth 25,000 a dollar for the 1,000 USD that post_revaluations works with, which makes
        // the June rate of 25,500 a gain.
        opening_balance::set_account_opening_balance(conn, "1112", 25000000, 0, "2025-01-01");
    }

    qint64 item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, name, account});
        return db::last_insert_id(conn);
    }
    // Table and column names cannot be bound as parameters, so they go into the SQL text; only the
    // code is bound.
    qint64 id_of(const QString& table_name, const QString& code_column, const QString& code) {
        // The names are this test's constants.
        return db::scalar(conn, QString("SELECT id FROM %1 WHERE %2=?").arg(table_name, code_column), {code})
            .toLongLong();
    }
    // An empty type matches any voucher with the number, and the lowest id wins. The type matters
    // for LR2503001, a number shared by a PNK and a PXK voucher. When nothing matches the result
    // is 0, which the tests use as "no such voucher".
    qint64 voucher(const QString& no, const QString& type = QString()) {
        return db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no=? AND (?='' OR voucher_type=?) ORDER BY id",
                          {no, type, type})
            .toLongLong();
    }

    // Production in March: LSX01 and LSX02 received, LSX03 still open.
    void post_production() {
        // Naming std::pair in the first element fixes the element type, so the other two can be
        // plain braces.
        for (const auto& [no, product] : {std::pair{"LSX01", table}, {"LSX02", table}, {"LSX03", chair}})
            pr::create_order(conn, no, product, 10, "2025-03-01");
        // The orders are looked up again by number, since the removal tests need their ids after
        // the loop has ended.
        order1 = id_of("production_orders", "order_no", "LSX01");
        order2 = id_of("production_orders", "order_no", "LSX02");
        order3 = id_of("production_orders", "order_no", "LSX03");
        pr::issue_material(conn, order1, material, 10, "2025-03-05", "PXK-LSX01", "Xuất thép");
        pr::issue_material(conn, order2, material, 5, "2025-03-05", "PXK-LSX02", "Xuất thép");
        pr::issue_material(conn, order3, material, 3, "2025-03-05", "PXK-LSX03", "Xuất thép");
        pr::add_order_cost(conn, order1, "2025-03-10", 50000, "334", "CPSX01", "Nhân công", "labor");
        // One voucher charges three orders: 30,000 + 20,000 + 10,000 = 60,000. It is therefore
        // tied to the receipts of both LSX01 and LSX02, and deleting it later has to wait for both
        // to go.
        pr::allocate_order_cost(conn, {{order1, 30000}, {order2, 20000}, {order3, 10000}}, "2025-03-15", "111",
                                "PBCPSX01", "Điện", "overhead");
        pr::return_material(conn, order1, material, 2, "2025-03-20", "NLNVL-LSX01", "Trả thép");
        // The receipt closes the order, so it comes after all issues, costs and returns of LSX01.
        // From then on the order no longer counts in the 154 check.
        pr::receive_finished_goods(conn, order1, 10, "2025-03-31", "NTP-LSX01", "Nhập bàn");
        // Closes LSX02 with two products, one of them not the product the order was created for,
        // and with fewer pieces than the 10 ordered.
        pr::receive_finished_goods_multi(conn, order2, {{table, 3, 1}, {chair, 2, 1}}, "2025-03-31", "NTP-LSX02",
                                         "Nhập bàn ghế");
        // Posts two vouchers under the one number LR2503001, a receipt (PNK) and an issue (PXK),
        // and belongs to no production order.
        production::assemble_products(conn, kit, 2, {{part, 10, 0}}, "2025-03-18", "LR2503001", "");
    }

    // Project CT01 opened with 400,000, charged and handed over; CT02 open.
    void post_construction() {
        ct::create_project(conn, "CT01", "Nhà kho", std::nullopt, "2025-03-01", 1e9);
        ct::create_project(conn, "CT02", "Cổng", std::nullopt, "2025-03-01", 1e8);
        project1 = id_of("construction_projects", "code", "CT01");
        project2 = id_of("construction_projects", "code", "CT02");
        // The opening is a voucher of its own, SDDK-CT-CT01, and one of the cost entries the
        // handover closes.
        opening_balance::set_project_opening_balance(conn, project1, 400000, "2025-03-01");
        ct::issue_material_to_project(conn, project1, material, 20, "2025-03-06", "PXK-CT01", "Xuất thép");
        ct::return_material_from_project(conn, project1, material, 5, "2025-03-16", "NLNVL-CT01", "Trả thép");
        ct::add_other_cost(conn, project1, "2025-03-11", 80000, "111", "CPCT01", "Thuê máy");
        // Shared with CT02, which stays open: its 40,000 is what remains on 154 for projects once
        // CT01 is handed over.
        ct::allocate_cost(conn, {{project1, 60000}, {project2, 40000}}, "2025-03-12", "111", "PBCP01", "Bảo vệ",
                          "ratio");
        // Has to come last, because a project that is handed over takes no further change to its
        // charges.
        ct::close_project(conn, project1, "2025-03-31", "KCCT01", "Bàn giao");
    }

    // Two assets and two tools over the year; TS01 and CC01 go in June.
    void post_assets() {
        fa::register_asset(conn, "TS01", "Xe tải", 12000000, "2025-01-01", 12);
        fa::register_asset(conn, "TS02", "Máy phát", 12000000, "2025-01-01", 24);
        fa::register_tool(conn, "CC01", "Máy khoan", 1200000, "2025-01-01", 12);
        fa::register_tool(conn, "CC02", "Máy cắt", 1200000, "2025-01-01", 6);
        // Each month is previewed and posted before the next, as the preview depends on what is
        // already charged. The depreciation vouchers are numbered in this order, which makes
        // KH2512001 January's and KH2512012 December's.
        for (int month = 1; month <= 12; ++month) {
            const QString period = QString("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
            for (const fa::Kind kind : {fa::Kind::asset, fa::Kind::tool})
                fa::post(conn, kind, period, fa::preview(conn, kind, period));
            // The disposals follow June's own charges, so the vouchers split into months that
            // include TS01 and CC01 and months after they left. The removal cases need both kinds.
            if (month == 6) {
                fa::dispose_asset(conn, id_of("fixed_assets", "code", "TS01"), "2025-06-30", "Bán", "TLTS01", "Bán xe");
                fa::dispose_tool(conn, id_of("tools", "code", "CC01"), "2025-06-30", "Hỏng", "TLCC01", "Hỏng");
            }
        }
    }

    // 1,000 USD on 1112: a gain in June, a loss in July.
    void post_revaluations() {
        // Each revaluation starts from the value left by the one before. June: 25,500,000 -
        // 25,000,000 = 500,000 gain. July: 25,300,000 - 25,500,000 = 200,000 loss. Together they
        // leave 300,000 on the credit side of 413.
        forex::revalue_account(conn, "1112", "USD", "2025-06", 1000, 25500, "2025-06-30", "DGTG06", "Tháng 6");
        forex::revalue_account(conn, "1112", "USD", "2025-07", 1000, 25300, "2025-07-31", "DGTG07", "Tháng 7");
    }

    // A quotation accepted and invoiced, a purchase order sent and received.
    void post_documents() {
        // Two pieces at 100,000 plus 10% VAT give 220,000 on 131. The status is moved to accepted
        // before the conversion, and that is the status a removal of the invoice has to bring
        // back.
        quote = sales_quotes::create(conn, testing_support::any_partner(conn), "2025-04-01", "BG2504001",
                                     {{goods, 2, 100000, 10}});
        sales_quotes::set_status(conn, quote, "da_xac_nhan");
        sales_quotes::convert_to_invoice(conn, quote, "HDBH2504001", "2025-04-02");
        // Three pieces at 40,000 plus 10% VAT give 132,000 owed on 331. The order is marked as
        // sent before it is received, and falls back to that status when the receipt goes.
        order = purchase_orders::create(conn, testing_support::any_partner(conn), "2025-04-01", "DH2504001",
                                        {{goods, 3, 40000, 10}});
        purchase_orders::set_status(conn, order, "da_gui");
        purchase_orders::convert_to_purchase(conn, order, "PNM2504001", "2025-04-03");
    }

    // Both tests begin here. The order, project and document ids are 0 until this has run.
    void post_everything() {
        post_production();
        post_construction();
        post_assets();
        post_revaluations();
        post_documents();
    }

    // Debits less credits of the account alone.
    double balance(const QString& account) {
        // Matches the account code exactly, so lines on a sub-account are not included. TOTAL
        // gives 0.0 where SUM would give NULL, so an account without lines still compares as a
        // number. Accounts with a credit balance come out negative, hence the minus sign at 214,
        // 413 and 331.
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account=? THEN amount ELSE 0 END) - "
                          "TOTAL(CASE WHEN credit_account=? THEN amount ELSE 0 END) FROM journal_lines",
                          {account, account})
            .toDouble();
    }
    double sum(const QString& sql) { return db::scalar(conn, sql).toDouble(); }

    // Every account the registers stand behind, against what they say.
    void expect_books_agree(const char* step) {
        // Adds the step's name to each failure below, as the same comparisons run many times in
        // one test.
        SCOPED_TRACE(step);
        // Only open projects and orders may still have cost on 154. After post_everything these
        // are CT02 with its 40,000 and LSX03 with its steel and 10,000 of overhead. Reopening one
        // by deleting its handover or receipt must bring its cost back on both sides.
        double wip =
            sum("SELECT TOTAL(amount) FROM project_cost_entries e JOIN construction_projects p "
                "ON p.id = e.project_id WHERE p.status = 'open'");
        for (const db::Row& o : db::query(conn, "SELECT id FROM production_orders WHERE status = 'open'"))
            wip += pr::order_total_cost(conn, o.integer("id"));
        EXPECT_DOUBLE_EQ(balance("154"), wip);
        // A disposal takes the asset out of the active rows and its cost off 211 together. After
        // June 12,000,000 remains for TS02; deleting TLTS01 restores 24,000,000.
        EXPECT_DOUBLE_EQ(balance("211"), sum("SELECT TOTAL(original_cost) FROM fixed_assets WHERE active = 1"));
        // Counts charges of active assets alone, because a disposal also clears the depreciation
        // gathered for that asset from 214.
        EXPECT_DOUBLE_EQ(-balance("214"), sum("SELECT TOTAL(e.amount) FROM depreciation_entries e "
                                              "JOIN fixed_assets a ON a.id = e.asset_id WHERE a.active = 1"));
        // Remaining value per active tool: its cost less whatever was allocated to it. The inner
        // TOTAL makes a tool without allocations count as 0 instead of turning the result into
        // NULL.
        EXPECT_DOUBLE_EQ(balance("242"),
                         sum("SELECT TOTAL(t.original_cost) - TOTAL((SELECT TOTAL(amount) FROM tool_allocation_entries "
                             "WHERE tool_id = t.id)) FROM tools t WHERE t.active = 1"));
        // Each record is rounded before adding, to match amounts that were rounded voucher by
        // voucher.
        EXPECT_DOUBLE_EQ(-balance("413"), sum("SELECT TOTAL(ROUND(gain_loss, 0)) FROM fx_revaluations"));
        // Depends on the status of the quotation: 220,000 while it is invoiced, nothing once a
        // void or a deletion has put it back. A removal that forgets either the lines or the
        // status fails here.
        EXPECT_DOUBLE_EQ(
            balance("131"),
            sum("SELECT ROUND(TOTAL(l.quantity * l.unit_price * (1 + l.vat_rate / 100.0)), 0) FROM sales_quotes q "
                "JOIN sales_quote_lines l ON l.quote_id = q.id WHERE q.status = 'da_xuat_hoa_don'"));
        EXPECT_DOUBLE_EQ(
            -balance("331"),
            sum("SELECT ROUND(TOTAL(l.quantity * l.unit_price * (1 + l.vat_rate / 100.0)), 0) FROM purchase_orders o "
                "JOIN purchase_order_lines l ON l.order_id = o.id WHERE o.status = 'da_nhan_hang'"));
    }

    QString status(const char* table_name, qint64 id) {
        return db::scalar(conn, QString("SELECT status FROM %1 WHERE id=?").arg(table_name), {id}).toString();
    }

    // Filled in by post_production, post_construction and post_documents; 0 means not created yet.
    // The item ids below are set in SetUp.
    qint64 order1 = 0, order2 = 0, order3 = 0, project1 = 0, project2 = 0, quote = 0, order = 0;
    qint64 material = 0, table = 0, chair = 0, goods = 0, part = 0, kit = 0;
};

// Voiding adds a voucher of type HDH instead of removing the original, so it needs a fresh number
// and a date. The three functions share one signature so that the test can run them from a list.
void void_it(db::Connection& conn, qint64 id) {
    general_ledger_extras::void_voucher(conn, id, "2025-12-31", db::next_voucher_no(conn, "HDH"), "Lập sai");
}
void delete_it(db::Connection& conn, qint64 id) { stock_guard::delete_voucher(conn, id); }
void unapprove_it(db::Connection& conn, qint64 id) { voucher_approval::unapprove_voucher(conn, id); }

// Tail of the un-approval refusal. The cases put the kind of owned row in front of it, so the
// match covers the reason and the wording right after it.
const QString QUEUE = " đi kèm mà hàng chờ duyệt không giữ được, nên không thể bỏ duyệt.";
const QString REVERSAL = " đi kèm mà hóa đơn hủy không đảo ngược được, nên không thể hủy.";

// Every voucher type that owns rows beside its lines, or that a document was
// converted into, taken out each of the three ways on the whole books: a
// refusal names its reason (the fragment given), and a removal that goes
// leaves the registers and the books agreeing. Each attempt is rolled back.
TEST_F(VoucherRemoval, EachWayOfRemovingEachOwningVoucherAgreesWithTheRegisters) {
    post_everything();
    // Checks the starting point first, so a disagreement already present after posting is not
    // blamed on a removal.
    expect_books_agree("posted");

    // The full text is expected, because it must name the receipt that blocks the deletion and
    // tell the user where to delete it.
    const QString received =
        "Lệnh sản xuất LSX01 đã nhập thành phẩm (chứng từ NTP-LSX01); hãy xóa chứng từ nhập thành phẩm đó trước "
        "(Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX01, chọn chứng từ nhập thành phẩm rồi bấm \"Xóa chứng "
        "từ đã chọn\").";
    const QString handed_over = "Công trình CT01 đã bàn giao (chứng từ KCCT01); hãy xóa chứng từ bàn giao đó trước.";
    struct Case {
        const char* name;
        QString voucher_no, type;
        QString deletion, unapproval, voiding;  // a fragment of the refusal; empty: it goes
    };
    // Un-approval is refused in each of these cases, and voiding goes through just for the two
    // converted documents. Deletion depends on what came later: PXK-LSX01 is held back by the
    // receipt of its order, while PXK-LSX03 belongs to an open order and goes. PBCPSX01 is blocked
    // by two receipts, and the refusal names LSX01.
    const std::vector<Case> cases = {
        {"order cost", "CPSX01", "", received, "chi phí lệnh sản xuất" + QUEUE, "chi phí lệnh sản xuất" + REVERSAL},
        {"order cost allocation", "PBCPSX01", "", received, "chi phí lệnh sản xuất" + QUEUE,
         "chi phí lệnh sản xuất" + REVERSAL},
        {"material issue to an order", "PXK-LSX01", "", received, "dòng nhập/xuất kho của lệnh sản xuất" + QUEUE,
         "dòng nhập/xuất kho của lệnh sản xuất" + REVERSAL},
        {"issue to an open order", "PXK-LSX03", "", "", "dòng nhập/xuất kho của lệnh sản xuất" + QUEUE,
         "dòng nhập/xuất kho của lệnh sản xuất" + REVERSAL},
        {"material return from an order", "NLNVL-LSX01", "", received, "dòng nhập/xuất kho của lệnh sản xuất" + QUEUE,
         "dòng nhập/xuất kho của lệnh sản xuất" + REVERSAL},
        {"finished goods", "NTP-LSX01", "", "", "dòng nhập/xuất kho của lệnh sản xuất" + QUEUE,
         "dòng nhập/xuất kho của lệnh sản xuất" + REVERSAL},
        {"finished goods of several products", "NTP-LSX02", "", "", "dòng nhập/xuất kho của lệnh sản xuất" + QUEUE,
         "dòng nhập/xuất kho của lệnh sản xuất" + REVERSAL},
        {"assembly receipt", "LR2503001", "PNK", "", "dòng nhập/xuất kho" + QUEUE, "thuộc phiếu lắp ráp/tháo dỡ"},
        {"assembly issue", "LR2503001", "PXK", "", "dòng nhập/xuất kho" + QUEUE, "thuộc phiếu lắp ráp/tháo dỡ"},
        {"material issue to a project", "PXK-CT01", "", handed_over, "dòng nhập/xuất kho" + QUEUE,
         "chi phí công trình" + REVERSAL},
        {"material return from a project", "NLNVL-CT01", "", handed_over, "dòng nhập/xuất kho" + QUEUE,
         "chi phí công trình" + REVERSAL},
        {"project cost", "CPCT01", "", handed_over, "chi phí công trình" + QUEUE, "chi phí công trình" + REVERSAL},
        {"project allocation", "PBCP01", "", handed_over, "chi phí công trình" + QUEUE,
         "chi phí công trình" + REVERSAL},
        {"project opening", "SDDK-CT-CT01", "", handed_over, "chi phí công trình" + QUEUE,
         "chi phí công trình" + REVERSAL},
        {"handover", "KCCT01", "", "", "công trình đã kết chuyển giá thành" + QUEUE,
         "công trình đã kết chuyển giá thành" + REVERSAL},
        {"depreciation before a disposal", "KH2512001", "",
         "Tài sản TS01 của chứng từ này đã được thanh lý (chứng từ TLTS01); hãy xóa chứng từ thanh lý đó trước (Tài "
         "sản, công cụ, chi phí > Sửa tài sản: chọn TS01 ở \"Tài sản đã thanh lý\" rồi bấm \"Xóa chứng từ thanh "
         "lý\").",
         "khấu hao tài sản cố định" + QUEUE, "khấu hao tài sản cố định" + REVERSAL},
        {"depreciation after the disposal", "KH2512012", "", "", "khấu hao tài sản cố định" + QUEUE,
         "khấu hao tài sản cố định" + REVERSAL},
        {"tool allocation before a disposal", "PBCC2512001", "",
         "Công cụ CC01 của chứng từ này đã được thanh lý (chứng từ TLCC01); hãy xóa chứng từ thanh lý đó trước (Tài "
         "sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn CC01 ở \"Công cụ đã thanh lý\" rồi bấm \"Xóa chứng "
         "từ thanh lý\").",
         "phân bổ công cụ dụng cụ" + QUEUE, "phân bổ công cụ dụng cụ" + REVERSAL},
        {"asset disposal", "TLTS01", "", "", "tài sản cố định đã thanh lý" + QUEUE,
         "tài sản cố định đã thanh lý" + REVERSAL},
        {"tool disposal", "TLCC01", "", "", "công cụ dụng cụ đã thanh lý" + QUEUE,
         "công cụ dụng cụ đã thanh lý" + REVERSAL},
        {"revaluation before a later one", "DGTG06", "",
         "Tài khoản 1112 đã được đánh giá lại ở kỳ sau (kỳ 07/2025, chứng từ DGTG07); hãy xóa chứng từ đó trước.",
         "đánh giá lại ngoại tệ" + QUEUE, "đánh giá lại ngoại tệ" + REVERSAL},
        {"last revaluation", "DGTG07", "", "", "đánh giá lại ngoại tệ" + QUEUE, "đánh giá lại ngoại tệ" + REVERSAL},
        {"invoice of a quotation", "HDBH2504001", "", "", "liên kết với báo giá bán hàng" + QUEUE, ""},
        {"receipt of a purchase order", "PNM2504001", "", "", "liên kết với đơn đặt hàng mua" + QUEUE, ""},
    };
    const std::vector<std::pair<const char*, std::function<void(db::Connection&, qint64)>>> ways = {
        {"deletion", delete_it}, {"un-approval", unapprove_it}, {"voiding", void_it}};
    for (const Case& c : cases) {
        const qint64 id = voucher(c.voucher_no, c.type);
        // Ends the test if the number is unknown; removing id 0 would produce refusals that say
        // nothing about the case.
        ASSERT_NE(id, 0) << c.name;
        // Same order as the list of ways, since both are read with the index i.
        const QString expected[] = {c.deletion, c.unapproval, c.voiding};
        for (size_t i = 0; i < ways.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + ", " + ways[i].first);
            // The transaction is undone when the loop body ends, so the books have to be checked
            // inside it, while the removal is still visible.
            db::Tx attempt(conn);  // never committed: every case starts from the same books
            const QString refused = refusal_message([&] { ways[i].second(conn, id); });
            if (expected[i].isEmpty()) {
                // An empty message means that nothing was refused. Comparing as std::string prints
                // the refusal readably if there was one.
                EXPECT_EQ(refused.toStdString(), "");
                expect_books_agree(c.name);
            } else {
                EXPECT_TRUE(refused.contains(expected[i])) << refused.toStdString();
            }
        }
    }
    // Shows that neither the refused attempts nor the rolled-back removals left anything behind.
    expect_books_agree("after every attempt");
}

// One step after the other, committed: after each, the books still agree
// with the registers, and what was closed by a voucher that went is open
// again.
TEST_F(VoucherRemoval, TakingTheBooksApartStepByStepKeepsThemAgreeing) {
    post_everything();
    const auto refused = [&](const std::function<void()>& step, const QString& fragment) {
        const QString message = refusal_message(step);
        // Any string contains the empty string, so an empty fragment is rejected; otherwise a step
        // that was not refused at all would pass.
        EXPECT_TRUE(!fragment.isEmpty() && message.contains(fragment)) << message.toStdString();
    };
    // Vouchers a reversal cannot carry, deleted instead, one by one.
    const auto delete_unvoidable = [&](std::initializer_list<const char*> numbers) {
        // For each number, voiding must be refused and deletion must then succeed, so the order of
        // the list has to be one in which each voucher is free to go when its turn comes.
        for (const char* no : numbers) {
            refused([&] { void_it(conn, voucher(no)); }, REVERSAL);
            delete_it(conn, voucher(no));
            expect_books_agree(no);
        }
    };

    // The documents: a void puts the quotation back, deleting the void marks
    // it invoiced again, and deleting the invoice puts it back for good.
    void_it(conn, voucher("HDBH2504001"));
    EXPECT_EQ(status("sales_quotes", quote), "da_xac_nhan");
    expect_books_agree("invoice voided");
    // Looking up by type alone is enough, as the void just made is the only HDH voucher at this
    // point.
    delete_it(conn, db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type='HDH'").toLongLong());
    // The invoice counts again once its reversal is gone, so the quotation must not stay at
    // accepted.
    EXPECT_EQ(status("sales_quotes", quote), "da_xuat_hoa_don");
    expect_books_agree("void deleted");
    delete_it(conn, voucher("HDBH2504001"));
    EXPECT_EQ(status("sales_quotes", quote), "da_xac_nhan");
    expect_books_agree("invoice deleted");
    delete_it(conn, voucher("PNM2504001"));
    EXPECT_EQ(status("purchase_orders", order), "da_gui");
    expect_books_agree("receipt deleted");

    // Production: nothing of a received order goes before its receipt.
    refused([&] { delete_it(conn, voucher("CPSX01")); }, "đã nhập thành phẩm");
    refused([&] { void_it(conn, voucher("NTP-LSX01")); }, REVERSAL);
    delete_it(conn, voucher("NTP-LSX01"));
    // Deleting the receipt reopens the order, which puts its cost back on 154 and frees its other
    // vouchers for deletion.
    EXPECT_EQ(status("production_orders", order1), "open");
    expect_books_agree("receipt of LSX01 deleted");
    delete_unvoidable({"CPSX01", "NLNVL-LSX01", "PXK-LSX01"});
    // LSX01 is open by now, so the refusal names the other order in the allocation that has been
    // received.
    refused([&] { delete_it(conn, voucher("PBCPSX01")); }, "LSX02");
    delete_it(conn, voucher("NTP-LSX02"));
    // The 10,000 share of LSX03 is no obstacle, because that order was never received.
    delete_it(conn, voucher("PBCPSX01"));
    expect_books_agree("allocation deleted");

    // An assembly goes whole.
    refused([&] { void_it(conn, voucher("LR2503001", "PNK")); }, "thuộc phiếu lắp ráp/tháo dỡ LR2503001");
    delete_it(conn, voucher("LR2503001", "PNK"));
    // Only the PNK voucher was passed for deletion; a search without type shows that the PXK under
    // the same number went with it.
    EXPECT_EQ(voucher("LR2503001"), 0);
    // Back to the opening quantity, so the parts used by the assembly were returned to stock.
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, part).quantity, 100);
    expect_books_agree("assembly deleted");

    // Construction: the project's charges wait for its handover to go, and so
    // does a new opening.
    refused([&] { delete_it(conn, voucher("PXK-CT01")); }, "đã bàn giao");
    // Replacing the opening would change a cost the handover has already closed, so it is refused
    // like a deletion.
    refused([&] { opening_balance::set_project_opening_balance(conn, project1, 500000, "2025-03-01"); },
            "Công trình CT01 đã bàn giao (chứng từ KCCT01)");
    refused([&] { void_it(conn, voucher("KCCT01")); }, REVERSAL);
    delete_it(conn, voucher("KCCT01"));
    EXPECT_EQ(status("construction_projects", project1), "open");
    expect_books_agree("handover deleted");
    // Allowed once the project is open: 500,000 takes the place of the 400,000, and the check that
    // follows would catch both being counted.
    opening_balance::set_project_opening_balance(conn, project1, 500000, "2025-03-01");
    expect_books_agree("opening replaced");
    // CT01 still has its new opening and the return NLNVL-CT01 afterwards; as an open project it
    // counts with them on both sides of the 154 check.
    delete_unvoidable({"PXK-CT01", "CPCT01", "PBCP01"});

    // Assets and tools: the months before a disposal wait for it.
    refused([&] { delete_it(conn, voucher("KH2512001")); }, "TLTS01");
    // January's vouchers charged TS01 and CC01, whose disposals rest on the charges made before
    // them, so each refusal names the disposal voucher.
    refused([&] { delete_it(conn, voucher("PBCC2512001")); }, "TLCC01");
    delete_it(conn, voucher("TLTS01"));
    delete_it(conn, voucher("TLCC01"));
    expect_books_agree("disposals deleted");
    // With the disposals gone the months need no particular order: January goes while later months
    // are still posted.
    delete_unvoidable({"KH2512001", "PBCC2512001", "KH2512012"});

    // Revaluations go from the latest back; June can be revalued again.
    refused([&] { delete_it(conn, voucher("DGTG06")); }, "kỳ 07/2025");
    // July first, since its loss was measured from the value June had left; then June has nothing
    // after it.
    delete_unvoidable({"DGTG07", "DGTG06"});
    // The account is back at 25,000,000, so 1,000 USD at 25,100 give a gain of 100,000. That the
    // same period is accepted again shows that the deleted revaluation left no record behind.
    forex::revalue_account(conn, "1112", "USD", "2025-06", 1000, 25100, "2025-06-30", "DGTG06B", "Tháng 6");
    expect_books_agree("June revalued again");
}

}  // namespace
