// The sample week: loading through the posting engines, its guards, and its
// removal without touching the user's own data.
#include "admin/sample_data.h"

#include "core/app_clock.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/vat_invoices_declaration.h"
#include "ledger/account_books.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

using namespace sample_data;
using testing_support::refusal_message;

// Holds the sample week to exact figures: which vouchers a load posts, what the books show
// afterwards, and what a removal takes away. A load notes its rows in the table
// sample_data_records, and a removal works from that list, so the tests mix in rows of the user's
// own and check that these survive. Where a load or removal must be refused or must fail, row
// counts taken before and after show that nothing was written. The figures depend on this fixed
// end date and on the program's own sample amounts.
const QDate END(2026, 3, 15);  // the week runs 9 to 15 March, openings on 8 March

// Gives each test a database with the clock set to END, plus short helpers that create the user's
// own items, partners and receipts. Those helpers use codes without the MAU- prefix, so their rows
// cannot be mistaken for sample rows.
class SampleData : public testing_support::DbTest {
protected:
    // A load called without a date ends its week on the clock's today, so this line is what puts
    // the default week in March 2026.
    void SetUp() override { app_clock::set_today(END); }

    qint64 count(const QString& table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }
    qint64 count_where(const QString& sql, const db::Params& params = {}) {
        return db::scalar(conn, sql, params).toLongLong();
    }
    qint64 id_of(const QString& table, const QString& code) {
        return db::scalar(conn, QStringLiteral("SELECT id FROM %1 WHERE code=?").arg(table), {code}).toLongLong();
    }
    // Row counts of the tables a load writes, to show that nothing changed.
    QList<qint64> footprint() {
        // Only row counts are compared, so this shows rows added or removed but not a row changed
        // in place. Take it after a test's own setup, or that setup will look like a change.
        QList<qint64> out;
        for (const QString t :
             {"vouchers", "journal_lines", "inventory_moves", "partners", "items", "item_price_history", "audit_log"})
            out << count(t);
        // The registry table may not exist yet. A missing table counts as 0, the same as an empty
        // one, so merely creating it does not read as a change.
        out << (db::table_exists(conn, "sample_data_records") ? count("sample_data_records") : 0);
        return out;
    }
    qint64 user_item(const QString& code) {
        db::exec(conn, "INSERT INTO items (code, name) VALUES (?, ?)", {code, "Hàng " + code});
        return db::last_insert_id(conn);
    }
    qint64 user_partner(const QString& code) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')",
                 {code, "Khách " + code});
        return db::last_insert_id(conn);
    }
    // A cash receipt of 100,000 with no partner and no stock, so it depends on nothing in the
    // sample and can stand before or after a removal.
    qint64 user_receipt(const QString& no, const QString& date) {
        return voucher_approval::submit_or_post(conn, "PT", no, date, QStringLiteral("Thu tiền"), std::nullopt,
                                                {{"111", "711", 100000, std::nullopt, std::nullopt}}, std::nullopt)
            .voucher_id;
    }
    // Looks the item up by its code, so the item must exist before the call: lines on MAU- items
    // can be built only after a load. The rate is 8% for every line.
    trading_vouchers::TradingLine line(const QString& item, double quantity, double price) {
        trading_vouchers::TradingLine l;
        l.item_id = id_of("items", item);
        l.quantity = quantity;
        l.unit_price = price;
        l.vat_rate = 8;
        return l;
    }
};

TEST_F(SampleData, TotalRoundsHalvesToTheEvenNeighbour) {
    // The first two totals end in exactly one half and go in opposite directions, 10.5 down to 10
    // and 31.5 up to 32. Rounding halves up would give 11 for the first, and rounding them down 31
    // for the second. The last case is (700,000 + 980,000) × 1.08 = 1,814,400.
    const struct {
        std::vector<trading_vouchers::TradingLine> lines;
        qint64 total;
    } cases[] = {
        {{}, 0},
        {{{.quantity = 1, .unit_price = 10, .vat_rate = 5}}, 10},  // 10.5
        {{{.quantity = 1, .unit_price = 30, .vat_rate = 5}}, 32},  // 31.5
        {{{.quantity = 5, .unit_price = 140000, .vat_rate = 8}, {.quantity = 4, .unit_price = 245000, .vat_rate = 8}},
         1814400},
    };
    for (const auto& c : cases) EXPECT_EQ(_total(c.lines), c.total) << c.total;
}

TEST_F(SampleData, TheOfferFlagAndTheEmptyDatabase) {
    EXPECT_TRUE(is_database_empty(conn));  // seeded accounts, warehouses and users do not count
    EXPECT_FALSE(was_prompted(conn));
    mark_prompted(conn);
    EXPECT_TRUE(was_prompted(conn));
    db::set_setting(conn, PROMPTED_KEY, QStringLiteral("0"));
    EXPECT_TRUE(was_prompted(conn));  // its presence alone counts

    EXPECT_FALSE(has_sample_data(conn));
    // The registry table is present at this point although nothing has been loaded, so asking
    // about sample data works on a database that never had any.
    EXPECT_TRUE(db::table_exists(conn, "sample_data_records"));
    // A table without rows gives 0, a mark that lies below every id. The load test passes the same
    // 0 to _register to cover all rows.
    EXPECT_EQ(_max_ids(conn).at("items"), 0);
    user_partner("KH001");
    EXPECT_FALSE(is_database_empty(conn));
}

TEST_F(SampleData, ALoadPostsTheWholeWeekThroughTheEngines) {
    const SampleLoadCounts c = load_sample_data(conn);
    // The five voucher counts add up to 4 + 10 + 8 + 5 + 3 = 30. The opening vouchers are not
    // among them, so the books end up with more vouchers than this result reports.
    EXPECT_EQ((std::vector<int>{c.purchases, c.sales, c.receipts, c.payments, c.others, c.partners, c.items}),
              (std::vector<int>{4, 10, 8, 5, 3, 8, 8}));
    EXPECT_EQ(c.from_date, "2026-03-09");
    EXPECT_EQ(c.to_date, "2026-03-15");
    testing_support::expect_program_voucher_types(conn);

    // Every voucher, in the order posted: type, number, day of March.
    QStringList vouchers;
    for (const auto& v : db::query(conn, "SELECT voucher_type, voucher_no, voucher_date FROM vouchers ORDER BY id"))
        vouchers << v.text("voucher_type") + " " + v.text("voucher_no") + " " + v.text("voucher_date").mid(8);
    // Openings come first and are dated one day before the week: three accounts and eight items
    // make 11 vouchers. With the 30 of the week that is the 41 the removal tests count on.
    QStringList expected = {"SDDK SDDK-111 08", "SDDK SDDK-112 08", "SDDK SDDK-4111 08"};
    for (int i = 1; i <= 8; ++i) expected << QStringLiteral("SDDK SDDK-MAU-H0%1 08").arg(i);
    // This is the order of posting, not of date: PT-MAU07 of the 13th comes after PT-MAU06 of the
    // 15th. Reordering the load would fail here even if every balance stayed the same.
    expected << QStringList{
        "PNM PNM-MAU01 09",   "PNM PNM-MAU02 09",   "PNM PNM-MAU03 10",   "PNM PNM-MAU04 10",   "HDBH HDBH-MAU01 09",
        "PT PT-MAU01 09",     "HDBH HDBH-MAU02 09", "HDBH HDBH-MAU03 10", "HDBH HDBH-MAU04 10", "PT PT-MAU02 10",
        "HDBH HDBH-MAU05 11", "PT PT-MAU03 11",     "HDBH HDBH-MAU06 11", "HBTL HBTL-MAU01 11", "HDBH HDBH-MAU07 12",
        "PT PT-MAU04 12",     "HDBH HDBH-MAU08 13", "HDBH HDBH-MAU09 14", "PT PT-MAU05 14",     "HDBH HDBH-MAU10 15",
        "PT PT-MAU06 15",     "PT PT-MAU07 13",     "PT PT-MAU08 14",     "PC PC-MAU01 13",     "PC PC-MAU02 14",
        "PC PC-MAU03 14",     "PC PC-MAU04 14",     "PC PC-MAU05 15",     "GGHB GGHB-MAU01 14", "XTL XTL-MAU01 15"};
    EXPECT_EQ(vouchers, expected);

    // The receipts and payments carry the logged-in user as their creator.
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM vouchers WHERE voucher_type IN ('PT','PC') AND created_by=?",
                          {session::username()}),
              13);
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='PC-MAU04'").toString(),
              "Cước internet (dữ liệu mẫu)");

    // The partners and items carry the prefix; an empty tax code is no value.
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM partners WHERE code LIKE 'MAU-%'"), 8);
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM items WHERE code LIKE 'MAU-%' AND account_code='156'"), 8);
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM partners WHERE tax_code IS NULL"), 2);

    // The books after the week.
    const QString after = "2026-03-16";
    // ledger_opening gives the balance before the day it is asked for, so the day after the week
    // is used to take in the vouchers of the 15th.
    EXPECT_EQ(account_books::ledger_opening(conn, "111", after), 38163210);
    EXPECT_EQ(account_books::ledger_opening(conn, "112", after), 122663200);
    // Openings are entered one account or item at a time against a clearing account. Zero means
    // the cash, bank and stock openings together equal the capital on 4111.
    EXPECT_EQ(opening_balance::clearing_account_balance(conn), 0);
    const struct {
        const char* partner;
        const char* account;
        double balance;  // debit − credit
    } partners[] = {
        {"MAU-KH01", "131", 0},          {"MAU-KH02", "131", 0},         {"MAU-KH03", "131", 629580},
        {"MAU-KH04", "131", 0},          {"MAU-KH05", "131", 2818800},   {"MAU-NCC01", "331", -1965200},
        {"MAU-NCC02", "331", -13595040}, {"MAU-NCC03", "331", -3080000},
    };
    // Balances are debit less credit, so what customers owe is positive and what is owed to
    // suppliers negative. Half a đồng of tolerance allows for floating-point sums.
    for (const auto& p : partners)
        EXPECT_NEAR(account_books::partner_opening(conn, id_of("partners", p.partner), p.account, after), p.balance,
                    0.5)
            << p.partner;
    const double stock[] = {27, 30, 42, 20, 24, 23, 34, 25};
    // The figures are in item order: index 0 is MAU-H01 with 27 left, index 7 is MAU-H08 with 25.
    for (int i = 0; i < 8; ++i) {
        const QString code = QStringLiteral("MAU-H0%1").arg(i + 1);
        EXPECT_EQ(inventory::current_balance(conn, id_of("items", code)).quantity, stock[i]) << code.toStdString();
    }

    // The registry lists exactly the rows of the load.
    EXPECT_TRUE(has_sample_data(conn));
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM sample_data_records WHERE table_name='vouchers'"), 41);
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM sample_data_records WHERE table_name IN ('partners','items')"), 16);
    // Marks of 0 offer every voucher, partner and item for registration again. The count stays at
    // 41 + 16 = 57, so a row already listed is not listed twice.
    _register(conn, {{"vouchers", 0}, {"partners", 0}, {"items", 0}});  // registering again adds nothing
    EXPECT_EQ(count("sample_data_records"), 57);
}

TEST_F(SampleData, GuardsRefuseAndWriteNothing) {
    const QString locked = "Khoảng thời gian của dữ liệu mẫu nằm trong kỳ đã khóa sổ, không thể nạp.";
    const QString taken = "Mã dữ liệu mẫu (MAU-...) đã tồn tại trong hệ thống.";
    // A lock includes its own day, so one on 8 March already stops the openings although the week
    // starts on the 9th. The code cases are crossed on purpose: a partner's code sits on an item
    // and an item's code on a partner, and either is enough to refuse.
    const struct {
        const char* name;
        std::function<void(db::Connection&)> setup;
        QString message;
    } cases[] = {
        {"lock on the opening day", [](db::Connection& c) { db::set_locked_until(c, "2026-03-08"); }, locked},
        {"lock inside the week", [](db::Connection& c) { db::set_locked_until(c, "2026-03-12"); }, locked},
        {"partner code as an item",
         [](db::Connection& c) { db::exec(c, "INSERT INTO items (code, name) VALUES ('MAU-KH02', 'x')"); }, taken},
        {"item code as a partner",
         [](db::Connection& c) { db::exec(c, "INSERT INTO partners (code, name) VALUES ('MAU-H08', 'x')"); }, taken},
    };
    for (const auto& c : cases) {
        db::Tx scope(conn);  // never committed: each case starts from the empty database
        c.setup(conn);
        // Taken after the setup, so the row planted by the case is part of the starting point and
        // only the load's own writes would show.
        const QList<qint64> was = footprint();
        EXPECT_EQ(refusal_message([&] { load_sample_data(conn); }), c.message) << c.name;
        EXPECT_EQ(footprint(), was) << c.name;
        EXPECT_FALSE(has_sample_data(conn)) << c.name;
    }

    // A lock the day before the opening, and codes without the prefix, let it through.
    db::set_locked_until(conn, "2026-03-07");
    // KH02 differs from the sample's MAU-KH02 only by the prefix, and that is enough for the load
    // to go through.
    user_partner("KH02");
    load_sample_data(conn);
    const QList<qint64> loaded = footprint();
    // By now the MAU- codes exist as well, yet the answer is that the sample is already loaded.
    // That test must come before the one on codes, or the user would not be told to remove the
    // sample first.
    EXPECT_EQ(refusal_message([&] { load_sample_data(conn); }),
              "Dữ liệu mẫu đã được nạp rồi. Hãy xóa dữ liệu mẫu hiện có trước nếu muốn nạp lại.");
    EXPECT_EQ(footprint(), loaded);
}

TEST_F(SampleData, AnEndDateMovesTheWholeWeek) {
    // Seven days ending on 31 December begin on the 25th, with the openings on the 24th. The name
    // given here replaces the logged-in user as creator of the 8 receipts and 5 payments.
    const SampleLoadCounts c = load_sample_data(conn, QDate(2025, 12, 31), QStringLiteral("ketoan1"));
    EXPECT_EQ(c.from_date, "2025-12-25");
    EXPECT_EQ(c.to_date, "2025-12-31");
    EXPECT_EQ(db::scalar(conn, "SELECT MIN(voucher_date) FROM vouchers").toString(), "2025-12-24");
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM vouchers WHERE created_by='ketoan1'"), 13);
}

TEST_F(SampleData, AFailureInsideTheWeekLeavesNothing) {
    user_partner("KH001");
    // The trigger fires on the 15th voucher, after 11 openings and three purchases have gone in.
    // The failure thus meets a half-written week, which has to be undone as a whole.
    db::exec(conn,
             "CREATE TRIGGER fail_fourth_purchase BEFORE INSERT ON vouchers WHEN NEW.voucher_no = 'PNM-MAU04' "
             "BEGIN SELECT RAISE(ABORT, 'Hóa đơn 0000731 bị từ chối'); END");
    const QList<qint64> was = footprint();
    QString message;
    try {
        load_sample_data(conn);
    } catch (const std::exception& e) {
        // The error starts in the database and not in one of the program's own guards, so any
        // std::exception is caught and its text read through error_text.
        message = error_text(e);
    }
    EXPECT_TRUE(message.contains("Hóa đơn 0000731 bị từ chối")) << message.toStdString();
    EXPECT_EQ(footprint(), was);  // no sample row, no registry row, no audit row
    EXPECT_FALSE(has_sample_data(conn));
}

TEST_F(SampleData, TheUsersOwnOpeningsAreNeitherReplacedNorRemoved) {
    // The user already has an opening on 111, so the sample's has to go in beside it under another
    // number, SDDK-111-MAU, instead of replacing it. The ledger then holds both: 5,000,000 +
    // 38,163,210.
    opening_balance::set_account_opening_balance(conn, "111", 5000000, 0, "2026-01-01");
    load_sample_data(conn);
    EXPECT_EQ(opening_balance::get_account_opening_balance(conn, "111"), opening_balance::DebitCredit(5000000, 0));
    EXPECT_EQ(opening_balance::get_account_opening_balance(conn, "112"), opening_balance::DebitCredit(120000000, 0));
    EXPECT_EQ(account_books::ledger_opening(conn, "111", "2026-03-16"), 5000000 + 38163210);
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM vouchers WHERE voucher_no='SDDK-111-MAU'"), 1);

    const SampleRemovalResult r = remove_sample_data(conn);
    // Still 41: the sample opening under the changed number is registered and removed like the
    // rest. The one voucher left at the end is the user's opening on 111.
    EXPECT_EQ(r.vouchers, 41);
    EXPECT_EQ(opening_balance::get_account_opening_balance(conn, "111"), opening_balance::DebitCredit(5000000, 0));
    EXPECT_EQ(opening_balance::get_account_opening_balance(conn, "112"), opening_balance::DebitCredit(0, 0));
    EXPECT_EQ(count("vouchers"), 1);
}

TEST_F(SampleData, RemovalDeletesExactlyTheRegisteredRows) {
    {
        const SampleRemovalResult none = remove_sample_data(conn);
        EXPECT_EQ((std::vector<int>{none.vouchers, none.partners, none.items}), (std::vector<int>{0, 0, 0}));
    }
    const qint64 own_item = user_item("X1");
    user_partner("KH001");
    user_receipt("PT00001", "2026-03-01");
    load_sample_data(conn);
    // This receipt is created after the load and so has a higher id than any sample voucher.
    // Removing everything newer than the start of the load would take it too; only the registered
    // list tells them apart.
    user_receipt("PT00002", "2026-03-16");
    // Locked, with March's declaration filed: nothing goes.
    db::set_locked_until(conn, "2026-03-31");
    const vat_invoices::Declaration march = vat_invoices::declaration(conn, "2026-03-01", "2026-03-31");
    // The filed declaration must contain sample VAT, or the later check that no supplementary
    // return is due would prove nothing.
    ASSERT_GT(march.output, 0);
    EXPECT_EQ(refusal_message([&] { remove_sample_data(conn); }).toStdString(),
              "Không thể xóa dữ liệu mẫu: 41 chứng từ mẫu nằm trong kỳ đã khóa sổ (khóa đến hết ngày 31/03/2026), "
              "đầu tiên là SDDK-111 ngày 08/03/2026. Số liệu của kỳ đã khóa, và tờ khai thuế GTGT đã lưu khi "
              "khóa sổ, không được thay đổi. Hãy mở khóa sổ trước (mục \"Khóa sổ\"), xóa dữ liệu mẫu rồi khóa sổ "
              "lại.");
    // The 41 sample vouchers and the user's two receipts are all still there: a refused removal is
    // not carried out in part.
    EXPECT_EQ(count("vouchers"), 43);
    EXPECT_TRUE(has_sample_data(conn));
    EXPECT_FALSE(vat_report::read_declaration(conn, "2026-03-01", "2026-03-31").supplementary_due());
    // A lock before the week holds none of it.
    db::set_locked_until(conn, "");
    // The earliest sample voucher is dated 8 March, one day past this lock. The user's receipt of
    // 1 March lies inside the locked period, which does not matter because the removal leaves it
    // alone.
    db::set_locked_until(conn, "2026-03-07");

    const SampleRemovalResult r = remove_sample_data(conn);
    EXPECT_EQ((std::vector<int>{r.vouchers, r.partners, r.items, r.kept_partners, r.kept_items}),
              (std::vector<int>{41, 8, 8, 0, 0}));
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM partners WHERE code LIKE 'MAU-%'") +
                  count_where("SELECT COUNT(*) FROM items WHERE code LIKE 'MAU-%'"),
              0);
    EXPECT_EQ(count("item_price_history"), 0);
    EXPECT_EQ(count("inventory_moves"), 0);
    EXPECT_EQ(count("sample_data_records"), 0);
    QStringList left;
    for (const auto& v : db::query(conn, "SELECT voucher_no FROM vouchers ORDER BY id")) left << v.text("voucher_no");
    EXPECT_EQ(left, (QStringList{"PT00001", "PT00002"}));
    EXPECT_EQ(count("partners"), 1);
    // The item keeps its id as well as its code, so it was left in place and not deleted and
    // created again.
    EXPECT_EQ(id_of("items", "X1"), own_item);

    const SampleRemovalResult again = remove_sample_data(conn);
    EXPECT_EQ((std::vector<int>{again.vouchers, again.partners, again.items, again.kept_partners, again.kept_items}),
              (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(SampleData, SamplePartnersAndItemsInTheUsersVouchersAreKept) {
    load_sample_data(conn);
    // The user buys H01 from the sample supplier and sells it on to the
    // sample customer: both vouchers stand on the user's own stock.
    trading_vouchers::purchase_in_multi(conn, {line("MAU-H01", 10, 100000)}, id_of("partners", "MAU-NCC01"),
                                        "2026-03-20", "PNM00001", QStringLiteral("Mua"));
    // The sale of 4 is covered by the 10 the user bought himself. Taking the sample stock away
    // therefore leaves 10 - 4 = 6 and no shortage, and the removal can go ahead.
    const qint64 sale =
        trading_vouchers::sales_invoice_multi(conn, {line("MAU-H01", 4, 150000)}, id_of("partners", "MAU-KH01"),
                                              "2026-03-21", "HD00001", QStringLiteral("Bán"));

    // All 41 vouchers go, but the supplier, the customer and the item used by the user's two
    // vouchers stay: 8 - 2 = 6 partners and 8 - 1 = 7 items are deleted.
    const SampleRemovalResult r = remove_sample_data(conn);
    EXPECT_EQ((std::vector<int>{r.vouchers, r.partners, r.items, r.kept_partners, r.kept_items}),
              (std::vector<int>{41, 6, 7, 2, 1}));
    EXPECT_EQ(count("vouchers"), 2);
    EXPECT_EQ(count_where("SELECT COUNT(*) FROM item_price_history WHERE voucher_no='HD00001'"), 1);
    EXPECT_EQ(count("item_price_history"), 1);
    // The kept partners and item are no longer registered as sample data. This is why the new load
    // below is refused because of their codes and not because a sample is loaded.
    EXPECT_FALSE(has_sample_data(conn));
    EXPECT_EQ(inventory::current_balance(conn, id_of("items", "MAU-H01")).quantity, 6);
    EXPECT_GT(sale, 0);
    // While they stand, a new load is refused by their codes.
    EXPECT_EQ(refusal_message([&] { load_sample_data(conn); }), "Mã dữ liệu mẫu (MAU-...) đã tồn tại trong hệ thống.");
}

TEST_F(SampleData, RemovalThatWouldLeaveAUsersSaleShortIsRefused) {
    load_sample_data(conn);
    // These 5 pieces come out of the sample's stock, as the user has bought none of this item.
    // Without the sample the balance would be 0 - 5 = -5, so the removal is refused.
    trading_vouchers::sales_invoice_multi(conn, {line("MAU-H02", 5, 62000)}, testing_support::any_partner(conn),
                                          "2026-03-20", "HD00001", QStringLiteral("Bán"));
    const QList<qint64> was = footprint();
    const QString message = refusal_message([&] { remove_sample_data(conn); });
    EXPECT_TRUE(message.startsWith("Không thể xóa dữ liệu mẫu: tồn kho của 'MAU-H02 - Dầu ăn chai 1 lít' sẽ bị ÂM"))
        << message.toStdString();
    EXPECT_EQ(footprint(), was);
    EXPECT_TRUE(has_sample_data(conn));
}

// The VAT offset made on the sample week took its VAT: the removal is
// refused naming the offset, which goes first; then 133 and 3331 are left
// as the user's own books hold them.
TEST_F(SampleData, RemovalUnderAnOffsetThatCountedTheSampleVatIsRefused) {
    load_sample_data(conn);
    const auto offset = closing::post_vat_offset(conn, "2026-03-31", "KTGT001");
    // An assertion and not an expectation, because the id is dereferenced further down; without a
    // voucher the test has to stop here.
    ASSERT_TRUE(offset.voucher_id);
    const QList<qint64> was = footprint();
    const QString message = refusal_message([&] { remove_sample_data(conn); });
    EXPECT_TRUE(
        message.startsWith("Không thể xóa dữ liệu mẫu: Tháng 03/2026 đã khấu trừ thuế GTGT bằng chứng từ "
                           "KTGT001 ngày 31/03/2026"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Hãy xóa chứng từ khấu trừ KTGT001 trước")) << message.toStdString();
    EXPECT_EQ(footprint(), was);

    // Once the offset is deleted the removal goes through. Had the sample gone first, the offset's
    // lines would stay on 133 and 3331 without the VAT they cleared, and the two accounts could
    // not come to 0.
    stock_guard::delete_voucher(conn, *offset.voucher_id);
    EXPECT_EQ(remove_sample_data(conn).vouchers, 41);
    for (const char* account : {"133", "3331"})
        EXPECT_DOUBLE_EQ(financial_statements::account_balance_as_of(conn, {account}, "2026-03-31"), 0) << account;
}

}  // namespace
