#pragma once
// A year of production posted through the production and trading engines,
// which the cost report tests (logic and screens) read.
//
// Items: materials VT01 and VT02 (152), products TP01 and TP02 (155), goods
// HH01 (156). Orders, by start date: LSX0 (TP01, 2024-12-31, nothing on
// it), LSX1 (TP01, 2025-01-05), LSX2 (TP02, 2025-01-15, never received),
// LSX10 (TP01, 2025-02-03), LSX3 (TP02, 2025-03-01, two outputs and 45,000
// left in progress).
//
//   01-05 XK1  LSX1  VT01 50 issued            500,000   (152)
//   01-15 XK2  LSX2  VT02 20 issued             60,000   (152)
//   01-15 CP1  LSX2  labour                     30,000   (334)
//   01-20 CP2  LSX1  labour                    200,000   (334)
//   01-25 PB1  LSX1 / LSX2 overhead     60,000 / 40,000  (214)
//   01-28 NL1  LSX1  VT01 5 returned            50,000
//   02-03 XK3  LSX10 VT01 10 issued            100,000
//   02-10 NTP1 LSX1  10 TP01 received          710,000   (71,000 each)
//   02-20 NTP2 LSX10 3 TP01 received           100,000
//   02-15 HD1  sale: TP01 2 at 100,000 and 3 at 90,000 (cost 355,000), HH01 1 at 8,000
//   02-16 XK9  TP01 1 issued outside a sale
//   03-01 XK4  LSX3  VT01 20 issued            200,000
//   03-05 CP3  LSX3  other                      25,000   (111)
//   03-10 NTP3 LSX3  TP01 2 and TP02 3 received, 180,000 split 72,000 / 108,000
//   03-20 HD2  sale: TP02 2 at 50,000 (cost 72,000)

#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

namespace testing_support {

class ProductionCostBooks : public DbTest {
protected:
    void SetUp() override {
        vt1 = add_item("VT01", "Thép", "152");
        vt2 = add_item("VT02", "Sơn", "152");
        tp1 = add_item("TP01", "Bàn gỗ", "155");
        tp2 = add_item("TP02", "Ghế", "155");
        hh = add_item("HH01", "Bút", "156");
        inventory::record_import(conn, vt1, "2025-01-01", 100, 10000, "331", "PN1", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt2, "2025-01-01", 100, 3000, "331", "PN2", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, hh, "2025-01-01", 10, 5000, "331", "PN3", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        lsx0 = order("LSX0", tp1, "2024-12-31");
        lsx1 = order("LSX1", tp1, "2025-01-05");
        lsx2 = order("LSX2", tp2, "2025-01-15");
        lsx10 = order("LSX10", tp1, "2025-02-03");
        lsx3 = order("LSX3", tp2, "2025-03-01");

        namespace pr = production;
        pr::issue_material(conn, lsx1, vt1, 50, "2025-01-05", "XK1", "Xuất NVL");
        pr::issue_material(conn, lsx2, vt2, 20, "2025-01-15", "XK2", "Xuất NVL");
        pr::add_order_cost(conn, lsx2, "2025-01-15", 30000, "334", "CP1", "Lương tổ 2", "labor");
        pr::add_order_cost(conn, lsx1, "2025-01-20", 200000, "334", "CP2", "Lương tổ 1", "labor");
        pr::allocate_order_cost(conn, {{lsx1, 60000.0}, {lsx2, 40000.0}}, "2025-01-25", "214", "PB1", "Khấu hao",
                                "overhead");
        pr::return_material(conn, lsx1, vt1, 5, "2025-01-28", "NL1", "Nhập lại");
        pr::issue_material(conn, lsx10, vt1, 10, "2025-02-03", "XK3", "Xuất NVL");
        pr::receive_finished_goods(conn, lsx1, 10, "2025-02-10", "NTP1", "Nhập TP");
        pr::receive_finished_goods(conn, lsx10, 3, "2025-02-20", "NTP2", "Nhập TP");
        sell("HD1", "2025-02-15", {line(tp1, 2, 100000), line(tp1, 3, 90000), line(hh, 1, 8000)});
        inventory::record_export(conn, tp1, "2025-02-16", 1, "632", "XK9", "Xuất mẫu");
        pr::issue_material(conn, lsx3, vt1, 20, "2025-03-01", "XK4", "Xuất NVL");
        pr::add_order_cost(conn, lsx3, "2025-03-05", 25000, "111", "CP3", "Vận chuyển", "other");
        pr::receive_finished_goods_multi(conn, lsx3, {{tp1, 2, 1}, {tp2, 3, 1}}, "2025-03-10", "NTP3", "Nhập TP",
                                         pr::METHOD_COEFFICIENT, 45000);
        sell("HD2", "2025-03-20", {line(tp2, 2, 50000)});
    }

    qint64 add_item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                 {code, name, account});
        return db::last_insert_id(conn);
    }
    qint64 order(const QString& no, qint64 product, const QString& start) {
        production::create_order(conn, no, product, 10, start);
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    }
    static trading_vouchers::TradingLine line(qint64 item, double qty, double price) {
        return {.item_id = item, .quantity = qty, .unit_price = price, .vat_rate = 10};
    }
    qint64 sell(const QString& no, const QString& date, const std::vector<trading_vouchers::TradingLine>& lines) {
        return trading_vouchers::sales_invoice_multi(conn, lines, testing_support::any_partner(conn), date, no,
                                                     QStringLiteral("Bán"));
    }

    qint64 vt1 = 0, vt2 = 0, tp1 = 0, tp2 = 0, hh = 0;
    qint64 lsx0 = 0, lsx1 = 0, lsx2 = 0, lsx10 = 0, lsx3 = 0;
};

}  // namespace testing_support
