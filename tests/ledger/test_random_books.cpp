// Random books: a seeded generator posts every kind of voucher the stock,
// trading, production and construction engines offer, with edits, voids,
// deletions and un-approvals, and after every step the books beside the
// journal must still add up to their accounts:
//   - the partners' debts on 131 and 331 to those accounts, and no line on
//     them without a partner;
//   - the warehouses to the company's stock, every move in a warehouse;
//   - the stock on hand of the items of 152, 155 and 156 to those accounts;
//   - 154 to what the open production orders and construction projects hold;
//   - at every month end, the stock of 152, 155 and 156 to those accounts;
//   - no item below zero and no value on zero units at the end of any day,
//     and no warehouse holding less than nothing of an item.
// And every move worth what an independent replay of its item's moves in the
// order they were written gives it (tests/stock_value_replay.h): every issue
// the average of its day, every later cost's, reduction's and adjusting
// invoice's split the units it found held, every move written after a void
// as if neither it nor its voucher had been, and the stored moves together
// what the books without every voided voucher and its void hold. A refusal
// that names its way round (the void, the deletion of the split or of a
// void first) has it tried at once, to the end.
// Later purchase costs, price reductions, adjusting invoices of receipts,
// sales and issues dated before them, receipts edited, deleted or voided
// after their goods partly went out, sales edited, voids in a later month and closings of a month or a
// quarter come on the way; after each closing the accounts of classes 5 to 8
// hold nothing for its period and 4212 has received the income statement's
// profit.
// The suite runs a few dozen seeds; scripts/random-books runs as many as
// asked, one process per seed.
#include "construction/construction.h"
#include "core/db_voucher_delete.h"
#include "core/vat_invoices_check.h"
#include "core/vat_invoices_repair.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "production/production.h"
#include "reports/debt_reports.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "stock_value_replay.h"
#include "support.h"
#include "trading/posted_lines.h"
#include "trading/sales_invoices.h"
#include "trading/trading_vouchers.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace tv = trading_vouchers;

class RandomBooks : public testing_support::DbTest {
protected:
    void SetUp() override {
        for (const auto& [code, account] :
             std::vector<std::pair<QString, QString>>{{"HH1", "156"}, {"HH2", "156"}, {"VT1", "152"}, {"TP1", "155"}}) {
            db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)",
                     {code, "Hàng " + code, account});
            (account == "155" ? products : account == "152" ? materials : goods).push_back(db::last_insert_id(conn));
        }
        for (const auto& [code, type] : std::vector<std::pair<QString, QString>>{
                 {"NCC1", "supplier"}, {"KH1", "customer"}, {"KH2", "customer"}, {"DT1", "other"}}) {
            db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)",
                     {code, "Đối tác " + code, type});
            partners.push_back(db::last_insert_id(conn));
        }
        for (const db::Row& w : db::query(conn, "SELECT id FROM warehouses WHERE active=1 ORDER BY id"))
            warehouses.push_back(w.integer("id"));
    }

    // What a step changes, for its way round: the voucher deleted, edited
    // or voided, the step's day, and the change again, as it was tried, on
    // the day given: a way round that deletes a void first makes it, then
    // voids that voucher again; one that names a later day makes it on that
    // day.
    struct Changing {
        qint64 voucher_id = 0;
        QString date;
        std::function<void(const QString& date)> redo = {};
    };
    Changing changing;

    // Makes the change on the step's day and keeps it for a way round to
    // make again.
    QString made(const QString& what, const QString& date, std::function<void(const QString& date)> change) {
        changing.redo = change;
        if (changing.date.isEmpty()) changing.date = date;
        change(date);
        return what;
    }

    // ---------------------------------------------------------------- the generator

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    double amount(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    // A partner, now and then none: a posting on 131 or 331 without one must
    // be refused.
    std::optional<qint64> partner() {
        if (pick(6) == 0) return std::nullopt;
        return any(partners);
    }
    template <class T>
    T any(const std::vector<T>& values) {
        return values[static_cast<size_t>(pick(static_cast<int>(values.size())))];
    }
    QString day() { return QDate(2025, 1, 1).addDays(pick(180)).toString(Qt::ISODate); }
    // A day after every other: a receipt or a handover comes after the costs.
    QString late_day() { return QDate(2025, 7, 1).addDays(pick(30)).toString(Qt::ISODate); }
    QString number() { return QStringLiteral("R%1").arg(++sequence); }
    qint64 item() { return any(pick(3) == 0 ? materials : goods); }
    // One of the rows `sql` reads, in the order it gives them (by id),
    // picked by the generator: the seed alone decides which, so that a
    // failing seed takes the same path again.
    std::optional<db::Row> any_row(const QString& sql) {
        const std::vector<db::Row> rows = db::query(conn, sql);
        if (rows.empty()) return std::nullopt;
        return any(rows);
    }
    std::optional<qint64> any_id(const QString& sql) {
        const std::optional<db::Row> row = any_row(sql);
        if (!row) return std::nullopt;
        return row->integer("id");
    }
    std::optional<qint64> some_voucher() { return any_id("SELECT id FROM vouchers ORDER BY id"); }
    std::optional<qint64> open_of(const char* table) {
        return any_id(
            QStringLiteral("SELECT id FROM %1 WHERE status='open' ORDER BY id").arg(QString::fromLatin1(table)));
    }
    std::vector<tv::TradingLine> goods_lines() {
        std::vector<tv::TradingLine> lines;
        for (int i = 0, n = 1 + pick(2); i < n; ++i)
            lines.push_back({.item_id = item(),
                             .quantity = amount(1, 10),
                             .unit_price = amount(1, 50) * 1000 + amount(0, 999) / 7.0,
                             .vat_rate = pick(2) ? 10.0 : 0.0,
                             .warehouse_id = any(warehouses)});
        return lines;
    }

    // One random step; returns what it tried, for the failure message.
    QString step() {
        const QString date = day();
        switch (pick(24)) {
            case 21: {
                // A sale edited: its quantities, date and prices anew.
                const auto id = any_id("SELECT id FROM vouchers WHERE voucher_type='HDBH' ORDER BY id");
                if (!id) return "no sale to edit";
                std::vector<tv::TradingLine> lines = goods_lines();
                for (auto& l : lines) l.quantity = amount(1, 4);
                changing = {*id, date};
                const qint64 customer = any(partners);
                return made("sale edited", date, [=, this](const QString& on) {
                    sales_invoices::replace(conn, *id, lines, customer, on, QStringLiteral("Sửa"), {});
                });
            }
            case 22: {
                // A stock receipt edited after its goods may have gone out:
                // the same goods at another cost.
                const auto receipt = any_row(
                    "SELECT v.id, m.item_id, m.quantity, m.warehouse_id FROM vouchers v JOIN inventory_moves m "
                    "ON m.voucher_id = v.id WHERE v.voucher_type='PNM' ORDER BY v.id, m.id");
                if (!receipt) return "no purchase to re-price";
                changing = {receipt->integer("id"), date};
                const qint64 supplier = any(partners);
                const std::vector<tv::TradingLine> lines{{.item_id = receipt->integer("item_id"),
                                                          .quantity = receipt->real("quantity"),
                                                          .unit_price = amount(1, 50) * 1000,
                                                          .warehouse_id = receipt->opt_integer("warehouse_id")}};
                const qint64 id = receipt->integer("id");
                return made("purchase re-priced", date, [=, this](const QString& on) {
                    tv::replace_purchase_in(conn, id, lines, supplier, on, QStringLiteral("Sửa giá"));
                });
            }
            case 0:
            case 1:
                tv::purchase_in_multi(conn, goods_lines(), partner(), date, number(), QStringLiteral("Mua"));
                return "purchase";
            case 2: {
                const bool payable = pick(2);
                inventory::record_import(conn, item(), date, amount(1, 10), amount(1, 30) * 1000,
                                         payable ? "331" : "111", number(), "Nhập",
                                         {.warehouse_id = any(warehouses),
                                          .partner_id = payable ? std::optional(any(partners)) : std::nullopt});
                return "stock receipt";
            }
            case 3:
            case 4: {
                std::vector<tv::TradingLine> lines = goods_lines();
                for (auto& l : lines) l.quantity = amount(1, 4);
                const bool credit = pick(3);
                const std::optional<qint64> customer = credit ? partner() : std::nullopt;
                const QString no = number();
                return made("sale", date, [=, this](const QString& on) {
                    tv::sales_invoice_multi(conn, lines, customer, on, no, QStringLiteral("Bán"),
                                            credit ? "131" : "111");
                });
            }
            case 5: {
                const qint64 warehouse = any(warehouses);
                const QString no = number();
                const double quantity = amount(1, 3);
                const qint64 goods_item = item();
                return made("stock issue", date, [=, this](const QString& on) {
                    inventory::record_export(conn, goods_item, on, quantity, "632", no, "Xuất",
                                             {.warehouse_id = warehouse});
                });
            }
            case 6:
                inventory::warehouse_transfer(conn, item(), date, amount(1, 3), any(warehouses), any(warehouses),
                                              number(), "Chuyển kho");
                return "transfer";
            case 7:
                // Now and then under half a đồng, which is refused as 0 is.
                tv::purchase_discount(conn, item(), pick(10) == 0 ? 0.4 : amount(1, 20) * 1000 + 0.4, 10, any(partners),
                                      date, number(), "Giảm giá");
                return "purchase price reduction";
            case 8: {
                // Out of a warehouse chosen, or of those holding the goods.
                const std::optional<qint64> warehouse = pick(2) ? std::optional(any(warehouses)) : std::nullopt;
                const QString no = number();
                const qint64 supplier = any(partners);
                const double price = amount(1, 30) * 1000, quantity = amount(1, 2);
                const qint64 goods_item = item();
                return made("return to the supplier", date, [=, this](const QString& on) {
                    tv::purchase_return(conn, goods_item, quantity, price, 10, supplier, on, no, "Trả lại", "331",
                                        std::nullopt, warehouse);
                });
            }
            case 9:
            case 16:
                return production_step(date);
            case 10:
            case 17:
                return construction_step(date);
            case 11:
                changing = {0, date};
                opening_balance::set_item_opening_balance(conn, item(), amount(0, 5), amount(1, 20) * 1000,
                                                          "2024-12-31", any(warehouses));
                return "item opening";
            case 12: {
                const auto id = any_id("SELECT id FROM vouchers WHERE voucher_type='PNM' ORDER BY id");
                if (!id) return "no purchase to edit";
                changing = {*id, date};
                const qint64 supplier = any(partners);
                const std::vector<tv::TradingLine> lines = goods_lines();
                return made("purchase edited", date, [=, this](const QString& on) {
                    tv::replace_purchase_in(conn, *id, lines, supplier, on, QStringLiteral("Sửa"));
                });
            }
            case 18: {
                const auto receipt = any_row(
                    "SELECT id, voucher_type, voucher_date FROM vouchers WHERE voucher_type IN ('PNM', 'PNK') "
                    "ORDER BY id");
                if (!receipt) return "no receipt to raise";
                // Some days after the receipt, often in a later month; now and
                // then before it, which is refused.
                const QString cost_date = pick(8) == 0 ? date
                                                       : QDate::fromString(receipt->text("voucher_date"), Qt::ISODate)
                                                             .addDays(pick(50))
                                                             .toString(Qt::ISODate);
                const bool payable = pick(2);
                if (receipt->text("voucher_type") == "PNM" && pick(3) == 0) {
                    // Or its invoice adjusted, up or down, at one of its rates.
                    const std::vector<QString> rates =
                        general_ledger_extras::adjustable_rates(conn, receipt->integer("id"));
                    if (rates.empty()) return "no invoice to adjust";
                    const bool up = pick(2);
                    const QString rate = any(rates);
                    general_ledger_extras::supplement_invoice(conn, receipt->integer("id"), amount(1, 50) * 100,
                                                              cost_date, number(), "Điều chỉnh giá", up, rate);
                    return "purchase invoice adjusted";
                }
                tv::allocate_purchase_cost(conn, receipt->integer("id"), amount(1, 50) * 100, payable ? "331" : "111",
                                           cost_date, number(), "Vận chuyển", payable ? partner() : std::nullopt);
                return "purchase cost";
            }
            case 19:
                return closing_step();
            case 20: {
                // A void in a month after the voucher's.
                const auto voucher =
                    any_row("SELECT id, voucher_date FROM vouchers WHERE voucher_type <> 'KC' ORDER BY id");
                if (!voucher) return "nothing to void later";
                const QDate voucher_date = QDate::fromString(voucher->text("voucher_date"), Qt::ISODate);
                const QDate month = voucher_date.addMonths(1 + pick(2));
                const qint64 id = voucher->integer("id");
                changing = {id, date};
                const QString on = QDate(month.year(), month.month(), 1 + pick(28)).toString(Qt::ISODate);
                const QString no = number();
                return made("void in a later month", on, [=, this](const QString& day) {
                    general_ledger_extras::void_voucher(conn, id, day, no, "Hủy kỳ sau");
                });
            }
            case 13: {
                const auto id = some_voucher();
                if (!id) return "nothing to void";
                const QString voucher_date =
                    db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {*id}).toString();
                changing = {*id, date};
                const QString no = number();
                return made("void", std::max(voucher_date, date), [=, this](const QString& day) {
                    general_ledger_extras::void_voucher(conn, *id, day, no, "Hủy");
                });
            }
            case 14: {
                const auto id = some_voucher();
                if (!id) return "nothing to delete";
                changing = {*id, date};
                stock_guard::check_voucher_deletion(conn, *id);
                return made("deletion", date, [=, this](const QString&) { stock_guard::delete_voucher(conn, *id); });
            }
            default: {
                const auto id = some_voucher();
                if (!id) return "nothing to un-approve";
                changing = {*id, date};
                const qint64 pending = voucher_approval::unapprove_voucher(conn, *id);
                if (pick(3))
                    voucher_approval::approve_pending(conn, pending);
                else
                    voucher_approval::reject_pending(conn, pending);
                return "un-approval";
            }
        }
    }

    // Closes a month or a quarter of the year's first seven months, then
    // checks that nothing is left on classes 5 to 8 for it and that 4212 has
    // what the income statement gives.
    QString closing_step() {
        const QDate from(2025, 1 + pick(7), 1);
        const QDate to = from.addMonths(pick(3) == 0 ? 3 : 1).addDays(-1);
        const QString f = from.toString(Qt::ISODate), t = to.toString(Qt::ISODate);
        const auto result = closing::compute_closing_lines(conn, f, t);
        if (result.lines.empty()) return "nothing to close";
        closing::save_closing_voucher(conn, number(), t, result.lines);
        const std::string where = ("closing " + f + " to " + t).toStdString();
        EXPECT_EQ(db::scalar(conn,
                             "SELECT COUNT(*) FROM (SELECT a, TOTAL(d) - TOTAL(c) AS net FROM ("
                             " SELECT debit_account AS a, amount AS d, 0 AS c FROM journal_lines WHERE line_date "
                             " BETWEEN ?1 AND ?2 UNION ALL SELECT credit_account, 0, amount FROM journal_lines"
                             " WHERE line_date BETWEEN ?1 AND ?2) WHERE substr(a, 1, 1) BETWEEN '5' AND '8'"
                             " GROUP BY a) WHERE abs(net) >= 0.5",
                             {f, t})
                      .toInt(),
                  0)
            << where;
        const double to_retained =
            db::scalar(conn,
                       "SELECT TOTAL(CASE WHEN jl.credit_account = '4212' THEN jl.amount END) - "
                       "TOTAL(CASE WHEN jl.debit_account = '4212' THEN jl.amount END) FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_type = 'KC' "
                       "AND v.voucher_date BETWEEN ? AND ?",
                       {f, t})
                .toDouble();
        EXPECT_NEAR(to_retained, financial_statements::compute_income_statement(conn, f, t).loi_nhuan_sau_thue, 0.5)
            << where;
        return "closing";
    }

    QString production_step(const QString& date) {
        const auto order = open_of("production_orders");
        if (!order || pick(5) == 0) {
            production::create_order(conn, number(), any(products), amount(1, 10), "2025-01-01");
            return "order";
        }
        switch (pick(4)) {
            case 0: {
                const QString no = number();
                const double quantity = amount(1, 3);
                const qint64 material = item();
                return made("material to an order", date, [=, this](const QString& on) {
                    production::issue_material(conn, *order, material, quantity, on, no, "Xuất NVL");
                });
            }
            case 1: {
                const bool payable = pick(2);
                production::add_order_cost(conn, *order, date, amount(1, 500) * 100, payable ? "331" : "334", number(),
                                           "Chi phí", "labor", production::WIP_ACCOUNT,
                                           payable ? partner() : std::nullopt);
                return "order cost";
            }
            case 2:
                production::receive_finished_goods(conn, *order, amount(1, 5), late_day(), number(), "Nhập TP");
                return "finished goods";
            default: {
                const double cost = production::order_total_cost(conn, *order);
                production::receive_finished_goods_multi(
                    conn, *order, {{products[0], amount(1, 4), 1}, {goods[0], amount(1, 4), 2}}, late_day(), number(),
                    "Nhập TP", production::METHOD_COEFFICIENT, std::floor(cost * pick(3) / 5));
                return "finished goods of two outputs";
            }
        }
    }

    QString construction_step(const QString& date) {
        const auto project = open_of("construction_projects");
        if (!project || pick(5) == 0) {
            construction::create_project(conn, number(), "Công trình", any(partners), "2025-01-01", std::nullopt);
            return "project";
        }
        switch (pick(3)) {
            case 0: {
                const QString no = number();
                const double quantity = amount(1, 3);
                const qint64 material = item();
                return made("material to a project", date, [=, this](const QString& on) {
                    construction::issue_material_to_project(conn, *project, material, quantity, on, no, "Xuất NVL");
                });
            }
            case 1:
                construction::add_other_cost(conn, *project, date, amount(1, 500) * 100, "331", number(), "Thuê máy",
                                             "other", partner());
                return "project cost";
            default:
                construction::close_project(conn, *project, late_day(), number(), "Nghiệm thu");
                return "handover";
        }
    }

    // ---------------------------------------------------------------- the identities

    double balance(const QString& account) {  // debits less credits, sub-accounts included
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account LIKE ?1 THEN amount END) - "
                          "TOTAL(CASE WHEN credit_account LIKE ?1 THEN amount END) FROM journal_lines",
                          {account + "%"})
            .toDouble();
    }

    // Every failure names the seed, the step and what it was.
    void check(const std::string& where) {
        SCOPED_TRACE(where);
        const QString from = "2000-01-01", to = "2099-12-31";
        EXPECT_EQ(db::scalar(conn,
                             "SELECT COUNT(*) FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                             "WHERE v.partner_id IS NULL AND (jl.debit_account LIKE '131%' OR jl.credit_account "
                             "LIKE '131%' OR jl.debit_account LIKE '331%' OR jl.credit_account LIKE '331%')")
                      .toInt(),
                  0);
        double receivable = 0, payable = 0;
        for (const auto& r : debt_reports::receivable_summary(conn, from, to)) receivable += r.closing;
        for (const auto& r : debt_reports::payable_summary(conn, from, to)) payable += r.closing;
        EXPECT_NEAR(receivable, balance("131"), 0.01);
        EXPECT_NEAR(payable, 0.0 - balance("331"), 0.01);

        std::map<QString, double> item_value, item_quantity;
        for (const auto& s : inventory_reports::current_stock(conn)) {
            item_value[s.code] += s.value;
            item_quantity[s.code] += s.qty;
        }
        std::map<QString, double> warehouse_value, warehouse_quantity;
        for (const auto& s : inventory_reports::current_stock_by_warehouse(conn)) {
            EXPECT_FALSE(s.warehouse_code.isEmpty()) << s.item_code.toStdString() << " in no warehouse";
            warehouse_value[s.item_code] += s.value;
            warehouse_quantity[s.item_code] += s.qty;
        }
        for (const auto& [code, quantity] : item_quantity) {
            EXPECT_NEAR(warehouse_quantity[code], quantity, 1e-6) << code.toStdString();
            // The list by warehouse leaves out a place of no units holding
            // less than a đồng.
            EXPECT_NEAR(warehouse_value[code], item_value[code], 1.0 * static_cast<double>(warehouses.size()))
                << code.toStdString();
        }

        // A move's value is unrounded, its journal line whole đồng: half a
        // đồng per move at most.
        for (const QString account : {"152", "155", "156"}) {
            double value = 0;
            for (const auto& [code, v] : item_value)
                if (db::scalar(conn, "SELECT account_code FROM items WHERE code=?", {code}).toString() == account)
                    value += v;
            const double moves = db::scalar(conn,
                                            "SELECT COUNT(*) FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                                            "WHERE i.account_code=?",
                                            {account})
                                     .toDouble();
            EXPECT_NEAR(value, balance(account), 0.5 * moves + 0.01) << account.toStdString();
        }

        // At every month end, the stock of each inventory account (the
        // moves up to that day) equals its balance of that day.
        std::map<std::pair<QString, QString>, std::pair<double, double>> stock_of;  // (account, month): value, moves
        for (const db::Row& r : db::query(conn,
                                          "SELECT i.account_code AS a, substr(m.move_date, 1, 7) AS month, "
                                          "TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * m.quantity * "
                                          "m.unit_cost) AS value, COUNT(*) AS n FROM inventory_moves m "
                                          "JOIN items i ON i.id = m.item_id GROUP BY a, month"))
            stock_of[{r.text("a"), r.text("month")}] = {r.real("value"), r.real("n")};
        std::map<std::pair<QString, QString>, double> account_of;
        for (const db::Row& r :
             db::query(conn,
                       "SELECT a, month, TOTAL(amount) AS net FROM ("
                       " SELECT debit_account AS a, substr(line_date, 1, 7) AS month, amount"
                       " FROM journal_lines UNION ALL SELECT credit_account, substr(line_date, 1, 7),"
                       " -amount FROM journal_lines) WHERE a IN ('152', '155', '156')"
                       " GROUP BY a, month"))
            account_of[{r.text("a"), r.text("month")}] = r.real("net");
        for (const QString account : {"152", "155", "156"}) {
            double stock = 0, booked = 0, moves = 0;
            for (QDate month(2024, 12, 1); month <= QDate(2026, 1, 1); month = month.addMonths(1)) {
                const QString m = month.toString("yyyy-MM");
                stock += stock_of[{account, m}].first;
                moves += stock_of[{account, m}].second;
                booked += account_of[{account, m}];
                EXPECT_NEAR(stock, booked, 0.5 * moves + 0.01)
                    << account.toStdString() << " at the end of " << m.toStdString();
            }
        }

        // Every day's end, per item: no value below zero, none on no units;
        // per warehouse: no quantity below zero.
        double quantity = 0, value = 0;
        qint64 item_id = 0;
        QString code;
        for (const db::Row& r : db::query(conn,
                                          "SELECT m.item_id, i.code, m.move_date, "
                                          "TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * m.quantity) AS q, "
                                          "TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * m.quantity * "
                                          "m.unit_cost) AS v FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                                          "GROUP BY m.item_id, m.move_date ORDER BY m.item_id, m.move_date")) {
            if (r.integer("item_id") != item_id) {
                item_id = r.integer("item_id");
                code = r.text("code");
                quantity = value = 0;
            }
            quantity += r.real("q");
            value += r.real("v");
            const std::string at = code.toStdString() + " at the end of " + r.text("move_date").toStdString();
            EXPECT_GE(value, -0.5) << at << ": " << quantity << " units worth " << value;
            if (std::abs(quantity) <= 1e-6) EXPECT_LT(std::abs(value), 0.5) << at << ": a value on no units";
        }
        std::map<std::pair<qint64, qint64>, double> held;  // (item, warehouse)
        for (const db::Row& r : db::query(conn,
                                          "SELECT item_id, COALESCE(warehouse_id, 0) AS w, move_date, "
                                          "TOTAL(CASE move_type WHEN 'IN' THEN quantity ELSE -quantity END) AS q "
                                          "FROM inventory_moves GROUP BY item_id, w, move_date "
                                          "ORDER BY item_id, w, move_date")) {
            double& h = held[{r.integer("item_id"), r.integer("w")}];
            h += r.real("q");
            EXPECT_GE(h, -1e-6) << "item " << r.integer("item_id") << " in warehouse " << r.integer("w")
                                << " at the end of " << r.text("move_date").toStdString();
        }

        double in_progress = 0;
        for (const db::Row& order : production::list_open_orders(conn))
            in_progress += production::order_total_cost(conn, order.integer("id"));
        for (const db::Row& project : construction::list_open_projects(conn))
            in_progress += construction::project_total_cost(conn, project.integer("id"));
        EXPECT_NEAR(in_progress, balance("154"), 0.01);

        // The register of VAT invoices to the VAT accounts, voucher by voucher.
        for (const vat_invoices::Difference& d : vat_invoices::differences(conn))
            ADD_FAILURE() << where << ": VAT of " << d.voucher_no.toStdString() << " " << d.recorded << " / "
                          << d.journal;
    }

    // Every move of every item worth what an independent replay of the
    // item's moves in the order they were written gives it
    // (tests/stock_value_replay.h): an issue the average of its day, a later
    // cost, a reduction or an adjusting invoice the units it found held, a
    // void what its voucher's going leaves the books before it, and every
    // move written after a void as if neither it nor its voucher had been.
    void check_values(const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_EQ(testing_support::replay_differences_text(conn), "");
    }

    // A refusal names its way round: the void of what a deletion or an edit
    // could not take away (or of a later cost that would leave a warehouse
    // worth less than nothing), a later date for a void that cannot book on
    // its own the goods that went out after it, the deletion of the later
    // cost or reduction whose split a change would undo, the deletion of a
    // void whose share a change would make another (or that left out goods
    // an issue would take), the change made again and the voucher voided
    // again. It is tried, and the refusal of that again, a few times: each
    // gets through or is refused for another reason than the one before.
    QString way_round(QString refused) {
        static const QRegularExpression split(QStringLiteral("Hãy xóa phiếu (\\S+) trước \\(hoặc hủy"));
        static const QRegularExpression later(
            QStringLiteral("lập hóa đơn hủy từ ngày (\\d\\d)/(\\d\\d)/(\\d{4}) trở đi"));
        static const QRegularExpression later_posting(
            QStringLiteral("Hãy lập phiếu từ ngày (\\d\\d)/(\\d\\d)/(\\d{4}) trở đi"));
        static const QRegularExpression short_issues(
            QStringLiteral("các phiếu xuất ([^(]+) \\(từ ngày .*Hãy xóa các phiếu xuất đó"));
        static const QRegularExpression void_first(
            QStringLiteral("Hãy xóa hóa đơn hủy (\\S+) trước, (?:thực hiện thay đổi|lập phiếu) rồi hủy lại chứng từ "
                           "([^\\s(.]+)"));
        const auto id_of = [&](const QString& number, const char* types) {
            return db::scalar(conn,
                              QStringLiteral("SELECT id FROM vouchers WHERE voucher_no = ? AND voucher_type %1 'HDH' "
                                             "ORDER BY id DESC LIMIT 1")
                                  .arg(QLatin1String(types)),
                              {number})
                .toLongLong();
        };
        const auto date_of = [&](qint64 id) {
            return db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {id}).toString();
        };
        qint64 target = changing.voucher_id;
        QString tried;
        // The change refused last, to make again where a way round says so.
        std::function<void(const QString&)> redo = changing.redo;
        QString step_day = changing.date;
        const auto voiding = [&](qint64 voucher, const QString& on) {
            changing = {voucher, on};
            general_ledger_extras::void_voucher(conn, voucher, on, number(), "Hủy thay");
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                if (const auto found = void_first.match(refused); found.hasMatch() && redo) {
                    // The void deleted, the change made, the voucher voided
                    // again on the void's day.
                    const qint64 void_id = id_of(found.captured(1), "="), voided = id_of(found.captured(2), "<>");
                    if (void_id == 0 || voided == 0) break;
                    const QString on = std::max(date_of(void_id), date_of(voided));
                    tried += "void deleted, change made again, voided again; ";
                    target = voided;
                    stock_guard::delete_voucher(conn, void_id);
                    redo(step_day);
                    redo = [&voiding, voided, on](const QString&) { voiding(voided, on); };
                    voiding(voided, on);
                    return "way round: " + tried;
                }
                if (const auto found = later_posting.match(refused); found.hasMatch() && redo) {
                    tried += "made on a later day; ";
                    step_day = found.captured(3) + "-" + found.captured(2) + "-" + found.captured(1);
                    redo(step_day);
                    return "way round: " + tried;
                }
                if (const auto found = short_issues.match(refused); found.hasMatch()) {
                    // The issues deleted, the voucher voided.
                    tried += "issues deleted, voided; ";
                    for (const QString& no : found.captured(1).split(", "))
                        stock_guard::delete_voucher(conn, id_of(no, "<>"));
                    const QString on = std::max(step_day, date_of(target));
                    redo = [&voiding, voucher = target, on](const QString&) { voiding(voucher, on); };
                    voiding(target, on);
                    return "way round: " + tried;
                }
                QString day = step_day;
                bool void_it = false;
                if (const auto found = later.match(refused); found.hasMatch()) {
                    void_it = true;
                    day = found.captured(3) + "-" + found.captured(2) + "-" + found.captured(1);
                } else if (refused.contains("Hãy hủy chứng từ bằng hóa đơn hủy")) {
                    void_it = true;
                } else if (const auto named = split.match(refused); named.hasMatch()) {
                    // The split deleted, then the change made.
                    const qint64 split_id = id_of(named.captured(1), "<>");
                    if (split_id == 0) break;
                    tried += "split deleted; ";
                    const std::function<void(const QString&)> change = redo;
                    target = split_id;
                    redo = [this, split_id](const QString&) { stock_guard::delete_voucher(conn, split_id); };
                    stock_guard::delete_voucher(conn, split_id);
                    if (change) {
                        tried += "change made again; ";
                        redo = change;
                        change(step_day);
                    }
                    return "way round: " + tried;
                } else {
                    break;
                }
                if (target == 0 || db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE id=?", {target}).toInt() == 0)
                    break;
                day = std::max(day, date_of(target));
                tried += void_it ? "void; " : "deletion; ";
                if (void_it) {
                    redo = [&voiding, voucher = target, day](const QString&) { voiding(voucher, day); };
                    voiding(target, day);
                } else {
                    changing = {target, day};
                    redo = [this, voucher = target](const QString&) { stock_guard::delete_voucher(conn, voucher); };
                    stock_guard::delete_voucher(conn, target);
                }
                return "way round: " + tried;
            } catch (const RefusalError& e) {
                EXPECT_NE(e.message(), refused) << "the way round ends where it began";
                EXPECT_FALSE(e.message().contains("không đảo ngược được")) << e.message().toStdString();
                refused = e.message();
            }
        }
        return tried.isEmpty() ? QString() : "way round refused: " + tried + refused;
    }

    // The register as the engines wrote it, row by row.
    QStringList register_rows() {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT voucher_id, side, kind, rate, goods, vat, period_date, invoice_no "
                                          "FROM vat_invoices ORDER BY voucher_id, side, kind, rate"))
            out << QStringList{r.text("voucher_id"),
                               r.text("side"),
                               r.text("kind"),
                               r.text("rate"),
                               QString::number(r.real("goods"), 'f', 0),
                               QString::number(r.real("vat"), 'f', 0),
                               r.text("period_date"),
                               r.text("invoice_no")}
                       .join(' ');
        return out;
    }

    void run(unsigned seed, int steps) {
        random.seed(seed);
        for (int i = 0; i < steps; ++i) {
            QString what;
            std::optional<QString> refused;
            changing = {};
            try {
                what = step();
            } catch (const RefusalError& e) {
                what = "refused: " + e.message();
                refused = e.message();
            }
            ASSERT_FALSE(db::in_open_transaction(conn));
            std::ostringstream where;
            where << "seed " << seed << ", step " << i << " (" << what.toStdString() << ")";
            if (!refused) check_values(where.str());
            check(where.str());
            if (HasFailure()) return;
            if (!refused) continue;
            const QString round = way_round(*refused);
            if (round.isEmpty()) continue;
            where << ", " << round.toStdString();
            ASSERT_FALSE(db::in_open_transaction(conn));
            if (!round.startsWith("way round refused")) check_values(where.str());
            check(where.str());
            if (HasFailure()) return;
        }
        testing_support::expect_program_voucher_types(conn);
        // The register's repair finds nothing to mend in these books; a file
        // of them without the register gets it built from the lines as the
        // engines wrote it.
        const QStringList written = register_rows();
        const auto ids = [&] { return db::scalar(conn, "SELECT group_concat(id) FROM vat_invoices").toString(); };
        const QString written_ids = ids();
        EXPECT_EQ(vat_invoices::mend(conn, &posted_lines::goods_line_marks).vouchers, QStringList()) << "seed " << seed;
        EXPECT_EQ(register_rows(), written) << "seed " << seed;
        EXPECT_EQ(ids(), written_ids) << "seed " << seed;
        db::exec(conn, "DELETE FROM settings WHERE key = 'vat_invoices_built'");
        vat_invoices::build_once(conn);
        EXPECT_EQ(register_rows().join('\n').toStdString(), written.join('\n').toStdString()) << "seed " << seed;
    }

    std::mt19937 random;
    int sequence = 0;
    std::vector<qint64> goods, materials, products, partners, warehouses;
};

class RandomBooksSeed : public RandomBooks, public testing::WithParamInterface<int> {};

TEST_P(RandomBooksSeed, EveryBookAddsUpToItsAccountAfterEveryStep) { run(static_cast<unsigned>(GetParam()), 60); }

INSTANTIATE_TEST_SUITE_P(Seeds, RandomBooksSeed, testing::Range(1, 31));

// One more seed, for scripts/random-books, which runs hundreds of them:
// PALVERO_RANDOM_BOOKS_SEED=<n>.
TEST_F(RandomBooks, SeedGivenByTheEnvironment) {
    bool given = false;
    const unsigned seed = qEnvironmentVariable("PALVERO_RANDOM_BOOKS_SEED").toUInt(&given);
    if (!given) GTEST_SKIP() << "no seed given";
    run(seed, 80);
}

}  // namespace
