// Rights in the logic, whatever screen calls it: an account that only reads
// stores nothing through any writer, and the administrator's operations
// refuse every other role.
#include "admin/audit_package.h"
#include "admin/branch_transfer.h"
#include "admin/data_check.h"
#include "admin/import_excel.h"
#include "admin/sample_data.h"
#include "assets/fixed_assets.h"
#include "cash/bank_reconciliation.h"
#include "cash/cash_count.h"
#include "cash/cash_vouchers.h"
#include "catalogs/accounts.h"
#include "catalogs/contracts.h"
#include "catalogs/items.h"
#include "catalogs/partners.h"
#include "construction/construction.h"
#include "core/auth.h"
#include "core/db_company.h"
#include "core/db_voucher_delete.h"
#include "core/session.h"
#include "core/simple_dictionaries.h"
#include "currency/forex.h"
#include "ledger/attachments.h"
#include "ledger/closing.h"
#include "ledger/debt_offset.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "microbooks/dnssn.h"
#include "payroll/attendance.h"
#include "payroll/payroll.h"
#include "production/bom.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace {

using testing_support::refusal_message;

// Lets one list of labelled operations run under several roles. A test hands each entry to
// expect_it_writes, which runs it as the administrator and undoes it, then logs in with a lesser
// role and runs the same closure again. The first run shows that the arguments are good, so the
// refusal in the second can come from the role alone. The connection's change counter shows
// whether anything was written, and the label goes into the failure trace.
struct Writer {
    const char* name;
    std::function<void()> write;
};

// SetUp stores the rows that the closures name, so each of them can succeed for an administrator.
// The closures use fixed codes and voucher numbers; they can be run again because expect_it_writes
// undoes what the administrator's run stored.
class WriteRightsTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Copies of attached files go under the test's temporary folder, where the viewer test
        // later counts them.
        attachments::set_attachments_dir(tmp.path("attachments"));
        db::set_current_username(conn, "admin");
        partners::Partner p{"KH01",   "Công ty An", "customer",   std::nullopt,
                            "Hà Nội", std::nullopt, std::nullopt, std::nullopt};
        partner_id = partners::save_partner(conn, p, std::nullopt);
        p.code = "KH02";
        p.name = "Công ty Bình";
        // KH01 appears on the goods receipt below, while KH02 is on no voucher. The closure that
        // deletes a partner takes KH02, so that the administrator's run is not stopped by a
        // partner in use.
        unused_partner_id = partners::save_partner(conn, p, std::nullopt);
        // Three separate items: the receipt and the purchase need goods, and the product norm
        // needs a product together with a material.
        goods_id = items::add_item(conn, {"HH01", "Gạo", "kg", "156"});
        material_id = items::add_item(conn, {"VL01", "Thép", "kg", "152"});
        product_id = items::add_item(conn, {"TP01", "Khung", "cái", "155"});
        inventory::record_import(conn, goods_id, "2024-03-01", 10, 20000, "331", "PNK001", "Nhập gạo",
                                 {.partner_id = partner_id});
        // PKT001 is the voucher that the closures delete, void and attach a file to. Each of those
        // runs is undone, so the next one still finds it.
        voucher_id = voucher_approval::submit_or_post(conn, "PKT", "PKT001", "2024-03-05", QStringLiteral("Chi phí"),
                                                      std::nullopt, {{"642", "1111", 150000}}, QStringLiteral("admin"))
                         .voucher_id;
        payroll::register_employee(conn, "NV01", "Nguyễn Văn A", "Kế toán", "Nhân viên", 10000000);
        // The pay change, leaving date and attendance closures need the employee's id, which is
        // read back by its code.
        employee_id = db::scalar(conn, "SELECT id FROM employees WHERE code='NV01'").toLongLong();
        // The voucher posted below gives NCC01 a debit of 300,000 on 131 and a credit of 200,000
        // on 331. The offset closure takes 100,000, which fits within both.
        supplier_id = partners::save_partner(
            conn, {"NCC01", "Công ty Cung", "supplier", std::nullopt, "", std::nullopt, std::nullopt, std::nullopt},
            std::nullopt);
        // The supplier is owed and owes: an offset has both sides.
        voucher_approval::submit_or_post(conn, "PKT", "PKT003", "2024-03-05", QStringLiteral("Công nợ"), supplier_id,
                                         {{"131", "511", 300000}, {"156", "331", 200000}}, QStringLiteral("admin"));
        statement = tmp.path("sao_ke.csv");
        // The two QFile objects are locals, so their destructors close and flush the files when
        // SetUp ends, before a closure reads them.
        QFile s(statement);
        EXPECT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("Ngày,Diễn giải,Số tiền\n15/03/2024,Thu tiền,1000000\n");
        source = tmp.path("hoa_don.pdf");
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The attachment closure needs a file that exists at this path; a few bytes are enough.
        f.write("%PDF-1.4");
    }
    // The directory is set through a free function and outlives the fixture. Without the reset, a
    // later test would still point at this test's temporary folder.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    // Returns a fresh list at each call. The closures refer to the fixture and its connection, so
    // they must not be kept beyond the test that asked for them.
    std::vector<Writer> business_writers() {
        // Capturing this reference by reference binds the closures to the connection itself, so
        // they stay usable after the function returns.
        db::Connection& c = conn;
        // Captured by value, because the local is gone by the time a closure runs.
        const QString day = "2024-03-10";
        return {
            {"post a voucher",
             [&c, day] {
                 voucher_approval::submit_or_post(c, "PKT", "PKT002", day, QStringLiteral("Chi"), std::nullopt,
                                                  {{"642", "1111", 1000}}, QStringLiteral("admin"));
             }},
            {"cash voucher",
             [&c, day] {
                 // With 1111 fixed on the debit side, the counter account 711 takes the credit of
                 // 500,000.
                 cash_vouchers::CashVoucher v;
                 v.voucher_type = "PT";
                 v.fixed_account = "1111";
                 v.fixed_side = "debit";
                 v.voucher_no = "PT001";
                 v.voucher_date = day;
                 v.counter_account = "711";
                 v.amount = 500000;
                 v.description = "Thu tiền";
                 cash_vouchers::save_voucher(c, v, std::nullopt, QStringLiteral("admin"));
             }},
            {"voucher entry form",
             [&c, day] {
                 // The entry form saves through a request object of its own, a different way in
                 // from submit_or_post above, so the role has to be checked there too.
                 voucher_entry::SaveRequest r;
                 r.voucher_type = "PKT";
                 r.voucher_no = "PKT009";
                 r.voucher_date = day;
                 r.description = "Phân bổ";
                 r.lines = {{"642", "242", 10000}};
                 r.created_by = QStringLiteral("admin");
                 voucher_entry::save_voucher(c, r);
             }},
            {"delete a voucher", [&c, this] { stock_guard::delete_voucher(c, voucher_id); }},
            {"bank statement", [&c, this] { bank_reconciliation::import_statement_file(c, "1121", statement); }},
            {"closing voucher",
             [&c] {
                 // The 150,000 carried from 642 to 911 is the expense that PKT001 posted in SetUp.
                 closing::save_closing_voucher(c, "KC001", "2024-03-31", {{"911", "642", 150000, "Kết chuyển"}});
             }},
            {"income tax", [&c] { closing::post_cit(c, "2024-03-31", "CIT001", 10000); }},
            {"debt offset",
             [&c, this, day] { debt_offset::post_offset(c, day, "BT001", supplier_id, supplier_id, 100000); }},
            {"void a voucher",
             [&c, this, day] { general_ledger_extras::void_voucher(c, voucher_id, day, "HUY01", "Hủy"); }},
            {"account opening",
             [&c] { opening_balance::set_account_opening_balance(c, "1111", 5000000, 0, "2024-01-01"); }},
            {"partner opening",
             [&c, this] {
                 opening_balance::set_partner_opening_balance(c, partner_id, "131", 100000, 0, "2024-01-01");
             }},
            {"cash count", [&c, day] { cash_count::record_cash_count(c, QStringLiteral("1111"), day, 123456); }},
            {"chart of accounts", [&c] { chart_of_accounts::upsert_account(c, "6429", "Chi phí khác", "642", 6); }},
            {"partner",
             [&c] {
                 partners::save_partner(
                     c,
                     {"NCC09", "Nhà cung cấp", "supplier", std::nullopt, "", std::nullopt, std::nullopt, std::nullopt},
                     std::nullopt);
             }},
            {"delete a partner", [&c, this] { partners::delete_partner(c, unused_partner_id); }},
            {"item",
             [&c] {
                 items::add_item(c, {"HH09", "Muối", "kg", "156"});
             }},
            {"deactivate an item", [&c, this] { items::deactivate_item(c, material_id); }},
            {"contract",
             [&c] {
                 contracts::add_contract(c, {"HD01", "Hợp đồng cung cấp"});
             }},
            {"dictionary entry",
             [&c] {
                 // The first dictionary table stands for the others; taking it from TABLES keeps
                 // the closure free of a table name.
                 simple_dictionaries::add_entry(c, QString::fromLatin1(simple_dictionaries::TABLES[0].table), "X9",
                                                "Mục mới");
             }},
            {"currency", [&c] { forex::register_currency(c, "LAK", "Kíp Lào"); }},
            {"exchange rate", [&c, day] { forex::set_exchange_rate(c, "USD", day, 25400); }},
            {"employee", [&c] { payroll::register_employee(c, "NV02", "Trần B", "Kho", "Thủ kho", 8000000); }},
            {"employee pay change", [&c, this] { payroll::change_pay_terms(c, employee_id, "2024-04", 12000000, 1); }},
            {"employee leaving", [&c, this] { payroll::set_end_date(c, employee_id, "2024-04-30"); }},
            {"insurance bases", [&c] { payroll::set_bhxh_settings(c, 2340000, 4960000); }},
            {"attendance", [&c, this, day] { attendance::record_attendance(c, employee_id, day, "X"); }},
            {"warehouse", [&c] { inventory::register_warehouse(c, "KHO9", "Kho phụ"); }},
            {"stock receipt",
             [&c, this, day] {
                 inventory::record_import(c, goods_id, day, 2, 21000, "331", "PNK002", "Nhập",
                                          {.partner_id = supplier_id});
             }},
            {"purchase",
             [&c, this, day] {
                 trading_vouchers::purchase_in(c, goods_id, 1, 20000, 10, partner_id, day, "PNK003",
                                               QStringLiteral("Mua gạo"));
             }},
            {"fixed asset", [&c, day] { fixed_assets::register_asset(c, "TS01", "Máy tính", 20000000, day, 36); }},
            {"tool", [&c, day] { fixed_assets::register_tool(c, "CC01", "Bàn", 3000000, day, 12); }},
            {"production order", [&c, this, day] { production::create_order(c, "LSX01", product_id, 10, day); }},
            {"product norm", [&c, this] { bom::set_bom_entry(c, product_id, material_id, 2); }},
            {"construction project",
             [&c, day] { construction::create_project(c, "CT01", "Nhà kho", std::nullopt, day, 500000000.0); }},
            {"revenue book group", [&c] { dnssn::add_group(c, "N01", "Phân phối hàng hóa", 1, 0.5); }},
            {"attachment", [&c, this] { attachments::attach_file(c, voucher_id, source, QStringLiteral("admin")); }},
            {"company information",
             [&c] {
                 // The stored record is read first and one field changed, so saving it back keeps
                 // the other company details.
                 db::CompanyInfo info = db::get_company_info(c);
                 info.company_name = "Công ty Mới";
                 db::set_company_info(c, info);
             }},
            {"sample data", [&c] { sample_data::load_sample_data(c); }},
            {"period lock", [&c] { db::set_locked_until(c, "2024-01-31"); }},
            {"a setting", [&c] { db::set_setting(c, "search_recent_limit", "9"); }},
        };
    }

    // Runs `w` as the administrator inside a transaction undone afterwards:
    // it is a writer, and its arguments pass its checks.
    void expect_it_writes(const Writer& w) {
        // The administrator is logged in at each call, since the caller's loop leaves a lesser
        // role behind from the entry before.
        tmp.login_as_role("admin");
        // Read after the login, so that a row written by logging in would not count as the
        // closure's. The counter belongs to the connection and only grows.
        const int before = conn.getTotalChanges();
        {
            // The block ends without a commit, so the destructor rolls back. The change counter is
            // not taken back by a rollback, which is why the comparison after the block still sees
            // the writes.
            db::Tx undone(conn);
            // An empty message means that nothing was refused. A wrong argument would show up
            // here, and not as a false success of the role check later.
            EXPECT_EQ(refusal_message(w.write), "");
        }
        EXPECT_GT(conn.getTotalChanges(), before) << "wrote nothing";
    }

    // Path of the bank statement with one receipt line, read by the bank statement closure.
    QString statement;
    // Supplier with a balance on both the receivable and the payable side, as the offset needs.
    qint64 supplier_id = 0;
    qint64 partner_id = 0, unused_partner_id = 0, goods_id = 0, material_id = 0, product_id = 0, voucher_id = 0,
           employee_id = 0;
    // Path of the small file that the attachment closure copies.
    QString source;
};

// For each writer the administrator's run comes first and the viewer's second, on the same data.
// The viewer's run has no transaction around it, so a row that slipped through would stay and be
// counted.
TEST_F(WriteRightsTest, AViewerStoresNothingThroughAnyWriter) {
    for (const Writer& w : business_writers()) {
        SCOPED_TRACE(w.name);
        // Without this run, a closure refused for a bad argument, or one that writes nothing at
        // all, could pass for one stopped by the role.
        expect_it_writes(w);
        tmp.login_as_role("viewer");
        const int before = conn.getTotalChanges();
        EXPECT_EQ(refusal_message(w.write), session::NO_RIGHT_MESSAGE);
        // The count must be equal, not merely unchanged tables: a write that was made and then
        // rolled back would also raise it.
        EXPECT_EQ(conn.getTotalChanges(), before);
        // A refusal thrown inside a writer must not leave its transaction open, since the next
        // entry begins one of its own.
        EXPECT_FALSE(db::in_open_transaction(conn));
    }
    // An unknown stored role reads only as well.
    tmp.login_as_role("khach");
    // One writer is enough for this role, as the point is how an unknown role is treated and not
    // which function asks.
    EXPECT_EQ(refusal_message([&] { business_writers().front().write(); }), session::NO_RIGHT_MESSAGE);
    // The copy of the refused attachment is not left behind: only the
    // administrator's is there.
    EXPECT_EQ(QDir(tmp.path("attachments/" + QString::number(voucher_id))).entryList(QDir::Files).size(), 1);
}

TEST_F(WriteRightsTest, AViewerKeepsHisOwnWrites) {
    // The account is created before the session is switched to it, because creating accounts is an
    // administrator's operation and a viewer would be refused.
    const qint64 viewer_id = [&] {
        auth::create_user(conn, "xem", "matkhau-xem", {.role = "viewer"});
        return db::scalar(conn, "SELECT id FROM users WHERE username='xem'").toLongLong();
    }();
    // The session has to carry this account's real id: a password is open to its owner by that id,
    // as the refusal for account 1 below shows. The row must exist, since the result is
    // dereferenced unchecked.
    session::set_user(*db::query_one(conn, "SELECT id, username, role FROM users WHERE id=?", {viewer_id}));
    auth::change_password(conn, viewer_id, "matkhau-xem", "matkhau-moi");
    // Logging in with the new password shows that the change was stored; a call that silently did
    // nothing would fail here.
    EXPECT_NO_THROW(auth::authenticate(conn, "xem", "matkhau-moi"));
    // Unlike change_password, this call is given no old password, and it is still open to the
    // owner.
    auth::set_password(conn, viewer_id, "matkhau-khac");
    EXPECT_NO_THROW(auth::authenticate(conn, "xem", "matkhau-khac"));
    // The call returns the size it stored, and the next line reads it back through the getter.
    EXPECT_EQ(db::set_font_size(conn, 14), 14);
    EXPECT_EQ(db::get_font_size(conn), 14);
    sample_data::mark_prompted(conn);
    EXPECT_TRUE(sample_data::was_prompted(conn));
    // Around them, the guard still refuses.
    EXPECT_EQ(refusal_message([&] { db::set_fiscal_year(conn, 2023); }), session::NO_RIGHT_MESSAGE);
    // Another account's password stays the administrator's to set.
    EXPECT_EQ(refusal_message([&] { auth::set_password(conn, 1, "matkhau-cua-toi"); }), session::NO_RIGHT_MESSAGE);
}

TEST_F(WriteRightsTest, TheAdministratorsOperationsRefuseAUser) {
    // Writes a small import file and returns its path. The QFile closes when the lambda returns,
    // so the content is on disk before an import opens it.
    auto csv = [&](const QString& name, const QByteArray& body) {
        const QString path = tmp.path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return path;
    };
    // Each import file has a header and one row whose code or number SetUp does not use, so that
    // the administrator's import has something new to store.
    const QString accounts = csv("tk.csv", "Mã TK,Tên,TK cấp trên,Loại\n6428,Chi phí khác,642,6\n");
    const QString goods = csv("hh.csv", "Mã,Tên,ĐVT,TK\nHH05,Đường,kg,156\n");
    const QString partners = csv("dt.csv", "Mã,Tên,Loại,Địa chỉ,MST\nKH05,Công ty Cường,customer,Huế,\n");
    const QString vouchers =
        csv("ct.csv", "Loại,Số,Ngày,Nợ,Có,Tiền,Diễn giải\nPT,PT009,2024-03-06,1111,711,5000,Thu\n");
    const QString branch_file = tmp.path("chi_nhanh.json");
    // Exported before PKT001 is deleted on the next line, so the file holds a voucher that the
    // books then lack. In the other order the import would have nothing to bring back.
    branch_transfer::export_vouchers(conn, "2024-03-01", "2024-03-31", branch_file);
    stock_guard::delete_voucher(conn, voucher_id);  // the branch file brings it back

    db::Connection& c = conn;
    // The closures capture the paths above by reference, which holds because the list is used
    // within the same test.
    const std::vector<Writer> writers = {
        {"import accounts", [&] { import_excel::import_accounts(c, accounts); }},
        {"import items", [&] { import_excel::import_items(c, goods); }},
        {"import partners", [&] { import_excel::import_partners(c, partners); }},
        {"import vouchers", [&] { import_excel::import_vouchers(c, vouchers, QStringLiteral("admin")); }},
        {"import a branch file", [&] { branch_transfer::import_vouchers(c, branch_file); }},
        {"create an account", [&] { auth::create_user(c, "ketoan9", "matkhau-9"); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        expect_it_writes(w);
        // A user, not a viewer: the role may write ordinary business data, but these operations
        // belong to the administrator.
        tmp.login_as_role("user");
        const int before = conn.getTotalChanges();
        EXPECT_EQ(refusal_message(w.write), session::NO_RIGHT_MESSAGE);
        EXPECT_EQ(conn.getTotalChanges(), before);
    }

    // The exports of the books: no file, no folder.
    tmp.login_as_role("user");
    EXPECT_EQ(refusal_message(
                  [&] { branch_transfer::export_vouchers(conn, "2024-03-01", "2024-03-31", tmp.path("ra.json")); }),
              session::NO_RIGHT_MESSAGE);
    EXPECT_EQ(refusal_message([&] { branch_transfer::export_document(conn, "2024-03-01", "2024-03-31"); }),
              session::NO_RIGHT_MESSAGE);
    // The target folder is made beforehand, so that the refusal cannot be put down to a missing
    // folder and any file left in it would show.
    QDir().mkpath(tmp.path("ho_so"));
    EXPECT_EQ(refusal_message(
                  [&] { audit_package::export_audit_package(conn, tmp.path("ho_so"), "2024-03-01", "2024-03-31"); }),
              session::NO_RIGHT_MESSAGE);
    EXPECT_EQ(refusal_message([&] { import_excel::export_template(tmp.path("mau.csv"), "vouchers"); }),
              session::NO_RIGHT_MESSAGE);
    EXPECT_FALSE(QFileInfo::exists(tmp.path("mau.csv")));
    // Checked before the administrator's export below, which writes to this same path.
    EXPECT_FALSE(QFileInfo::exists(tmp.path("ra.json")));
    EXPECT_TRUE(QDir(tmp.path("ho_so")).isEmpty());
    // The administrator makes them.
    tmp.login_as_role("admin");
    // Two vouchers remain in March: the receipt PNK001 and PKT003. PKT001 was deleted above, and
    // the imports that ran as administrator were undone.
    EXPECT_EQ(branch_transfer::export_vouchers(conn, "2024-03-01", "2024-03-31", tmp.path("ra.json")), 2);
    EXPECT_TRUE(
        QFileInfo::exists(audit_package::export_audit_package(conn, tmp.path("ho_so"), "2024-03-01", "2024-03-31")));
}

// What only the administrator's screens read is refused to a user as well:
// the audit log, the accounts, the data checks (and their repair of the
// month totals), the approval queue's lists.
TEST_F(WriteRightsTest, TheAdministratorsReadsRefuseAUser) {
    db::Connection& c = conn;
    // Writer serves here for calls that mostly read, so its write member simply runs the call.
    const std::vector<Writer> reads = {
        {"audit log rows", [&] { db::get_audit_log(c); }},
        {"audit log users", [&] { db::get_audit_log_usernames(c); }},
        {"accounts", [&] { auth::list_users(c); }},
        {"data checks", [&] { data_check::run_checks_each(c, [](int, std::vector<CheckIssue>) {}); }},
        {"month totals rebuilt", [&] { data_check::repair_period_totals(c); }},
        {"vouchers to un-approve", [&] { voucher_approval::list_manual_vouchers(c); }},
        {"pending voucher lines", [&] { voucher_approval::get_pending_lines(c, 1); }},
    };
    // No change counter here, since a read would leave it as it was; the refusal message is the
    // evidence. The administrator's run comes first to show that the call itself works.
    for (const Writer& r : reads) {
        SCOPED_TRACE(r.name);
        tmp.login_as_role("admin");
        EXPECT_NO_THROW(r.write());
        tmp.login_as_role("user");
        EXPECT_EQ(refusal_message(r.write), session::NO_RIGHT_MESSAGE);
    }
    // The period-end warnings run the same checks for a user.
    tmp.login_as_role("user");
    // run_checks is open to a user while run_checks_each above is not, so the two entry points
    // must keep separate rights.
    EXPECT_NO_THROW(data_check::run_checks(c));
}

TEST_F(WriteRightsTest, TheLoggedInAccountCannotRemoveOrLockItself) {
    auth::create_user(conn, "quantri2", "matkhau-2", {.role = "admin"});
    const qint64 second = db::scalar(conn, "SELECT id FROM users WHERE username='quantri2'").toLongLong();
    // The session now holds the id that the calls below name as their target, which is what makes
    // the account its own.
    session::set_user(*db::query_one(conn, "SELECT id, username, role FROM users WHERE id=?", {second}));
    EXPECT_EQ(refusal_message([&] { auth::delete_user(conn, second); }), "Không thể xóa tài khoản đang đăng nhập.");
    EXPECT_EQ(refusal_message([&] { auth::set_user_active(conn, second, false); }),
              "Không thể khóa tài khoản đang đăng nhập.");
    // The row is still there and still active, so neither refusal came after a change had been
    // made.
    EXPECT_EQ(db::scalar(conn, "SELECT active FROM users WHERE id=?", {second}).toInt(), 1);
    // Unlocking itself changes nothing and is let through; another
    // administrator may remove it.
    EXPECT_NO_THROW(auth::set_user_active(conn, second, true));
    // From another session the same account is no longer the one logged in, so both operations
    // that were refused above go through.
    tmp.login_as_role("admin");
    auth::set_user_active(conn, second, false);
    auth::delete_user(conn, second);
    EXPECT_FALSE(db::query_one(conn, "SELECT 1 FROM users WHERE id=?", {second}));
}

}  // namespace
