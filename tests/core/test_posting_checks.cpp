// Every posting path refuses an impossible date or figure before it writes.
#include "assets/fixed_assets.h"
#include "construction/construction.h"
#include "core/db.h"
#include "core/stock_moves.h"
#include "currency/forex.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "payroll/payroll.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using testing_support::refusal_message;

// NaN compares false with every number, so a check written only as "x <= 0" or "x > max" would let
// it pass. It has to be tried on its own.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(PostingDates, OnlyARealDayWrittenYearMonthDayIsADate) {
    // 29 February is good in 2024, a leap year, and bad in 2025 below. The bad list also holds
    // texts that name a real day in another spelling: unpadded, day first, with a trailing blank,
    // without dashes.
    for (const char* good : {"2025-03-05", "2024-02-29", "2025-12-31"}) EXPECT_TRUE(db::is_iso_day(good)) << good;
    for (const char* bad :
         {"2025-02-30", "2025-02-29", "", "abc", "2025-3-5", "05/03/2025", "2025-03-05 ", "2025-13-01", "20250305"})
        EXPECT_FALSE(db::is_iso_day(bad)) << bad;
    // An empty date is shown as a placeholder, so the message does not end in nothing.
    EXPECT_EQ(refusal_message([] { db::refuse_invalid_date(""); }), "Ngày không hợp lệ: (để trống).");
    EXPECT_EQ(refusal_message([] { db::refuse_invalid_amount(2e12, "Số tiền"); }),
              "Số tiền (2,000,000,000,000) vượt quá mức tối đa 1,000,000,000,000 đồng.");
    // An empty message means nothing was refused. The limit applies to the size of the amount and
    // includes the limit itself, so -1e12 passes while 2e12 above does not; a negative amount is
    // no error in this check.
    EXPECT_EQ(refusal_message([] { db::refuse_invalid_amount(-1e12, "Số tiền"); }), "");
    // Negative zero equals zero, so it fails the rule that a quantity must be greater than 0.
    EXPECT_EQ(refusal_message([] { db::refuse_invalid_quantity(-0.0, "Số lượng"); }), "Số lượng phải lớn hơn 0.");
}

// Stock of a material and of goods, an open production order and an open
// project that each hold 10 of the material, an asset, a cash voucher.
class PostingChecks : public testing_support::DbTest {
protected:
    // The order of these steps matters: items come before their stock, and stock, order and
    // project come before the issues that draw on them. Of the 100 units of material, 10 go to the
    // order and 10 to the project, which leaves 80. The goods stay at 100.
    void SetUp() override {
        material = add_item("VT01", "Thép", "152");
        product = add_item("TP01", "Bàn", "155");
        goods = add_item("HH01", "Gạo", "156");
        // The result is kept because allocate_purchase_cost needs a receipt to put its cost on.
        receipt = inventory::record_import(conn, material, "2025-01-01", 100, 10000, "331", "PNK1", "Nhập",
                                           {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, goods, "2025-01-01", 100, 20000, "331", "PNK2", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        production::create_order(conn, "LSX1", product, 10, "2025-01-01");
        // A query without WHERE finds the right id only while the table holds a single order. The
        // project and the asset below are read back in the same way.
        order = db::scalar(conn, "SELECT id FROM production_orders").toLongLong();
        construction::create_project(conn, "CT1", "Nhà xưởng", std::nullopt, "2025-01-01", std::nullopt);
        project = db::scalar(conn, "SELECT id FROM construction_projects").toLongLong();
        // Without these two issues the order and the project would hold no material, and the
        // return writers would have nothing to give back.
        production::issue_material(conn, order, material, 10, "2025-01-05", "PXK1", "Xuất");
        construction::issue_material_to_project(conn, project, material, 10, "2025-01-05", "PXK2", "Xuất");
        fixed_assets::register_asset(conn, "TS1", "Máy", 12000000, "2025-01-01", 12);
        asset = db::scalar(conn, "SELECT id FROM fixed_assets").toLongLong();
        // This voucher is the one that supplement_invoice and void_voucher are pointed at later.
        cash = voucher_approval::submit_or_post(conn, "PC", "PC1", "2025-01-06", "Chi", std::nullopt,
                                                {{"642", "111", 500000}}, std::nullopt)
                   .voucher_id;
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, name, account});
        // Must follow the insert directly on the same connection, or it would give the id of
        // another row.
        return db::last_insert_id(conn);
    }
    // The rows of every table a posting writes.
    QString written() {
        // Builds a snapshot as one line of text, so that two states can be compared with a single
        // EXPECT_EQ. A table that a new writer posts to has to be added to the list, or its rows
        // go unnoticed.
        QStringList out;
        for (const char* table : {"vouchers", "journal_lines", "inventory_moves", "order_cost_entries", "order_outputs",
                                  "project_cost_entries", "fx_revaluations", "off_balance_entries",
                                  "item_price_history", "purchase_cost_allocations", "payroll_entries"})
            out << QString::number(db::scalar(conn, QString("SELECT COUNT(*) FROM ") + table).toInt());
        // Row counts miss a change made in place, so the order statuses and the active flags of
        // the assets are joined on as well. Closing an order or retiring an asset would show here.
        out << db::scalar(conn, "SELECT group_concat(status) FROM production_orders").toString()
            << db::scalar(conn, "SELECT group_concat(active) FROM fixed_assets").toString();
        return out.join(' ');
    }

    qint64 material = 0, product = 0, goods = 0, receipt = 0, order = 0, project = 0, asset = 0, cash = 0;
};

// What a writer's figure is: an amount, a quantity of goods, a rate, or none.
enum class Figure { amount, quantity, rate, none };

// Gives writers with very different parameters one common shape, so a single loop can drive them.
// The figure kind decides which good and bad values the loop feeds to post; a writer marked none
// ignores its second argument.
struct Writer {
    const char* name;
    Figure figure;
    std::function<void(const QString& date, double figure)> post;
};

TEST_F(PostingChecks, EveryWriterRefusesImpossibleDatesAndFigures) {
    using trading_vouchers::TradingLine;
    // Each entry fixes its other arguments and leaves open only the date and, where there is one,
    // the figure. The lambdas capture by reference and use the fixture's ids, so they may run only
    // inside this test. A new posting function is covered by adding an entry with the right kind.
    const std::vector<Writer> writers = {
        {"submit_or_post", Figure::amount,
         [&](const QString& d, double x) {
             voucher_approval::submit_or_post(conn, "PKT", "PKT9", d, "x", std::nullopt, {{"642", "111", x}},
                                              std::nullopt);
         }},
        {"add_order_cost", Figure::amount,
         [&](const QString& d, double x) {
             production::add_order_cost(conn, order, d, x, "334", "CPSX9", "Lương", "labor");
         }},
        {"allocate_order_cost", Figure::amount,
         [&](const QString& d, double x) {
             // The figure is the share of the one order in the list, so a bad share has to be
             // refused even though it arrives inside a list.
             production::allocate_order_cost(conn, {{order, x}}, d, "334", "PBCPSX9", "Phân bổ");
         }},
        {"issue_material", Figure::quantity,
         [&](const QString& d, double x) { production::issue_material(conn, order, material, x, d, "PXK9", "Xuất"); }},
        {"return_material", Figure::quantity,
         [&](const QString& d, double x) { production::return_material(conn, order, material, x, d, "NL9", "Trả"); }},
        {"receive_finished_goods", Figure::quantity,
         [&](const QString& d, double x) { production::receive_finished_goods(conn, order, x, d, "NTP9", "Nhập"); }},
        {"add_other_cost", Figure::amount,
         [&](const QString& d, double x) {
             construction::add_other_cost(conn, project, d, x, "331", "CPCT9", "Thuê máy", "other",
                                          testing_support::any_partner(conn));
         }},
        {"allocate_cost", Figure::amount,
         [&](const QString& d, double x) {
             construction::allocate_cost(conn, {{project, x}}, d, "334", "PBCP9", "Phân bổ", "general");
         }},
        {"issue_material_to_project", Figure::quantity,
         [&](const QString& d, double x) {
             construction::issue_material_to_project(conn, project, material, x, d, "PXK9", "Xuất");
         }},
        {"return_material_from_project", Figure::quantity,
         [&](const QString& d, double x) {
             construction::return_material_from_project(conn, project, material, x, d, "NL9", "Trả");
         }},
        {"revalue_account", Figure::rate,
         [&](const QString& d, double x) {
             // Here the figure goes in as the exchange rate; the other numbers stay fixed.
             forex::revalue_account(conn, "1112", "USD", "2025-02", 100, x, d, "DGTG9", "Đánh giá lại");
         }},
        {"record_off_balance", Figure::amount,
         [&](const QString& d, double x) {
             general_ledger_extras::record_off_balance(conn, "001", "debit", x, d, "CTNB9", "Thuê");
         }},
        {"supplement_invoice", Figure::amount,
         [&](const QString& d, double x) {
             general_ledger_extras::supplement_invoice(conn, cash, x, d, "HDBS9", "Bổ sung", true);
         }},
        {"void_voucher", Figure::none,
         [&](const QString& d, double) { general_ledger_extras::void_voucher(conn, cash, d, "HDH9", "Hủy"); }},
        {"sales_invoice_multi", Figure::quantity,
         [&](const QString& d, double x) {
             // The figure is the quantity of the only line, so the refusal has to come from
             // checking the lines of the invoice.
             trading_vouchers::sales_invoice_multi(conn,
                                                   {TradingLine{.item_id = goods, .quantity = x, .unit_price = 30000}},
                                                   testing_support::any_partner(conn), d, "HDBH9", "Bán");
         }},
        {"purchase_in_multi", Figure::quantity,
         [&](const QString& d, double x) {
             trading_vouchers::purchase_in_multi(conn,
                                                 {TradingLine{.item_id = goods, .quantity = x, .unit_price = 20000}},
                                                 testing_support::any_partner(conn), d, "PNM9", "Mua");
         }},
        {"sales_return", Figure::quantity,
         [&](const QString& d, double x) {
             trading_vouchers::sales_return(conn, goods, x, 30000, 10, testing_support::any_partner(conn), d, "HBTL9",
                                            "Trả lại");
         }},
        {"purchase_return", Figure::quantity,
         [&](const QString& d, double x) {
             trading_vouchers::purchase_return(conn, goods, x, 20000, 10, testing_support::any_partner(conn), d, "XTL9",
                                               "Trả lại");
         }},
        {"allocate_purchase_cost", Figure::amount,
         [&](const QString& d, double x) {
             trading_vouchers::allocate_purchase_cost(conn, receipt, x, "331", d, "PCPM9", "Vận chuyển");
         }},
        {"record_import", Figure::quantity,
         [&](const QString& d, double x) {
             inventory::record_import(conn, material, d, x, 10000, "331", "PNK9", "Nhập",
                                      {.partner_id = testing_support::any_partner(conn)});
         }},
        {"record_export", Figure::quantity,
         [&](const QString& d, double x) { inventory::record_export(conn, material, d, x, "621", "PXK9", "Xuất"); }},
        {"dispose", Figure::none,
         [&](const QString& d, double) {
             fixed_assets::dispose(conn, fixed_assets::Kind::asset, asset, d, std::nullopt, "TLTS9", "Thanh lý");
         }},
        {"post_payroll", Figure::none,
         [&](const QString& d, double) { payroll::post_payroll(conn, "2025-02", d, {}); }},
    };
    // Both arrays are indexed by the numeric value of Figure, so their entries must stay in the
    // order amount, quantity, rate, none. Reordering the enum alone would feed a quantity to an
    // amount writer. The 0 for none is only a filler.
    const double good_figure[] = {1000, 1, 25000, 0};
    // Each kind pairs a bad value with a part of the message it must cause. Zero and minus one are
    // tried for quantities alone, since amounts may be negative. The list for none is empty, so
    // its loop does not run at all.
    const std::vector<std::pair<double, const char*>> bad_figures[] = {
        {{NaN, "giá trị không xác định hoặc vô hạn"},
         {INF, "giá trị không xác định hoặc vô hạn"},
         {2e12, "vượt quá mức tối đa"}},
        {{NaN, "giá trị không xác định hoặc vô hạn"},
         {INF, "giá trị không xác định hoặc vô hạn"},
         {0, "phải lớn hơn 0."},
         {-1, "phải lớn hơn 0."}},
        {{NaN, "giá trị không xác định hoặc vô hạn"}, {INF, "giá trị không xác định hoặc vô hạn"}},
        {},
    };
    // Taken after SetUp, whose own postings already fill some of these tables. The comparison is
    // against that state and not against empty tables.
    const QString before = written();
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        // With Figure::quantity this is 1, which picks the good figure 1 and the second list of
        // bad ones.
        const int kind = static_cast<int>(w.figure);
        // The figure is a good one here, so only the date can be the cause of the refusal.
        for (const char* date : {"2025-02-30", "", "abc", "2025-3-5"}) {
            // The first character of an empty C string is the terminating zero, so the test on
            // *date picks the placeholder for "" and the text itself for the others.
            const QString text = *date ? QString::fromUtf8(date) : QStringLiteral("(để trống)");
            EXPECT_EQ(refusal_message([&] { w.post(QString::fromUtf8(date), good_figure[kind]); }),
                      "Ngày không hợp lệ: " + text + ".")
                << date;
        }
        for (const auto& [figure, refusal] : bad_figures[kind]) {
            // Now the date is good and only the figure is bad. The message is searched for a part,
            // because its start names the figure and may differ from writer to writer.
            const QString message = refusal_message([&] { w.post("2025-02-10", figure); });
            EXPECT_TRUE(message.contains(QString::fromUtf8(refusal))) << figure << ": " << message.toStdString();
        }
        // Compared after each writer and not once at the end, so the trace names the one that left
        // something behind.
        EXPECT_EQ(written(), before);
    }
}

// The writer of stock moves stands behind every posting: a move is refused
// whoever writes it.
TEST_F(PostingChecks, TheStockMoveWriterRefusesWhatNoPostingMayStore) {
    const QString before = written();
    // A move that is valid as it stands. Each case below copies it and spoils it for one reason
    // only, so the message can be tied to that reason.
    const db::StockMove good{.item_id = goods, .date = "2025-02-10", .type = "IN", .quantity = 1, .unit_cost = 5};
    struct Case {
        const char* what;
        std::function<void(db::StockMove&)> spoil;
        const char* refusal;
    };
    // The cases differ in what must be caught: a value out of range, a value that is not finite,
    // and a type in the wrong letter case, since "in" is not "IN".
    const Case cases[] = {
        {"date", [](db::StockMove& m) { m.date = "2025-02-30"; }, "Ngày không hợp lệ: 2025-02-30."},
        {"quantity", [](db::StockMove& m) { m.quantity = -1; }, "Số lượng phải lớn hơn 0."},
        {"cost", [](db::StockMove& m) { m.unit_cost = INF; }, "Đơn giá vốn không hợp lệ"},
        {"price", [](db::StockMove& m) { m.invoice_unit_price = NaN; }, "Đơn giá hóa đơn không hợp lệ"},
        {"value",
         [](db::StockMove& m) {
             // Both factors are finite and positive, so it is the product that has to be checked:
             // 2,000,000 times 1,000,000 is 2e12, above the ceiling of 1e12 for an amount.
             m.quantity = 2e6;
             m.unit_cost = 1e6;
         },
         "Giá trị hàng"},
        {"type", [](db::StockMove& m) { m.type = "in"; }, "Loại dòng kho không hợp lệ"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the damage of one from reaching the next.
        db::StockMove move = good;
        c.spoil(move);
        EXPECT_TRUE(refusal_message([&] { db::write_stock_move(conn, move); }).startsWith(QString::fromUtf8(c.refusal)))
            << c.what;
    }
    EXPECT_EQ(written(), before);
    // The unspoiled move goes through, which shows that the refusals above came from the spoiled
    // fields and not from the base.
    db::write_stock_move(conn, good);
    // 100 imported in SetUp plus the 1 just written; the issues in SetUp took the material and
    // left the goods alone.
    EXPECT_EQ(inventory::current_balance(conn, goods).quantity, 101);
}

}  // namespace
