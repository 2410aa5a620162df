#pragma once
// The books the tests of the stock's values start from: the trading books
// (tests/trading/trading_books.h) with a supplier and a customer, and the
// postings of one item HH01 they make, the balances and accounts they read,
// and the independent replay (tests/stock_value_replay.h) they compare the
// books with.
#include "core/numtext.h"
#include "ledger/general_ledger_extras.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "stock_value_replay.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"

#include <functional>
#include <optional>

namespace testing_support {

class StockValuesTest : public TradingBooksTest {
protected:
    void SetUp() override {
        TradingBooksTest::SetUp();
        ncc = add_partner("NCC1", "Nhà cung cấp 1", "supplier");
        kh = add_partner("KH1", "Khách 1", "customer");
    }
    qint64 bought(const QString& date, double qty, double price, std::optional<qint64> wh = {}) {
        return trading_vouchers::purchase_in_multi(
            conn, {{.item_id = hh, .quantity = qty, .unit_price = price, .warehouse_id = wh}}, ncc, date,
            "PNM" + QString::number(++seq), QStringLiteral("Mua"));
    }
    qint64 sold(const QString& date, double qty, std::optional<qint64> wh = {}) {
        return trading_vouchers::sales_invoice_multi(
            conn, {{.item_id = hh, .quantity = qty, .unit_price = 1000, .warehouse_id = wh}}, kh, date,
            "HDBH" + QString::number(++seq), QStringLiteral("Bán"));
    }
    qint64 returned(const QString& date, double qty) {
        return trading_vouchers::purchase_return(conn, hh, qty, 1000, 0, ncc, date, "XTL" + QString::number(++seq),
                                                 QStringLiteral("Trả lại"));
    }
    qint64 later_cost(qint64 receipt, const QString& date, double amount) {
        return trading_vouchers::allocate_purchase_cost(conn, receipt, amount, "111", date,
                                                        "PCPM" + QString::number(++seq), QStringLiteral("Vận chuyển"));
    }
    qint64 reduction(const QString& date, double amount) {
        return trading_vouchers::purchase_discount(conn, hh, amount, 0, ncc, date, "GGHM" + QString::number(++seq),
                                                   QStringLiteral("Giảm giá"));
    }
    qint64 voided(qint64 voucher, const QString& date) {
        return general_ledger_extras::void_voucher(conn, voucher, date, "HDH" + QString::number(++seq),
                                                   QStringLiteral("Hủy"));
    }
    inventory::Balance stock(std::optional<QString> as_of = std::nullopt) {
        return inventory::current_balance(conn, hh, {.as_of_date = as_of});
    }
    // Debits less credits of an account over the journal, or of one voucher.
    double account(const QString& code, std::optional<qint64> voucher = std::nullopt) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account=?1 THEN amount END) - "
                          "TOTAL(CASE WHEN credit_account=?1 THEN amount END) FROM journal_lines "
                          "WHERE ?2 IS NULL OR voucher_id=?2",
                          {code, voucher ? QVariant(*voucher) : QVariant()})
            .toDouble();
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
    QString number_of(qint64 voucher) {
        return db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id=?", {voucher}).toString();
    }
    double cost_of_sale(qint64 sale) { return account("632", sale); }
    // The stock held, its account and 632, each to the đồng as the journal
    // keeps them, and every move as the replay gives it.
    void expect_books(double quantity, double value, double cost_of_sales) {
        EXPECT_NEAR(stock().quantity, quantity, 1e-6);
        EXPECT_NEAR(stock().value, value, 1.0);
        EXPECT_NEAR(account("156"), value, 1.0);
        EXPECT_NEAR(account("632"), cost_of_sales, 1.0);
        EXPECT_EQ(replay_differences_text(conn), "");
    }
    // What taking the voucher's moves away moves from the goods held to the
    // goods gone, by an independent replay of every move of the item.
    double replayed_without(qint64 voucher, std::optional<qint64> item = std::nullopt) {
        return replayed_gone_without(replay_books(conn)[item.value_or(hh)], voucher);
    }
    // The same for the item's moves with `change` applied to them.
    double replayed_with(const std::function<void(std::vector<ReplayMove>&)>& change) {
        const ReplayItem before = replay_books(conn)[hh];
        ReplayItem after = before;
        change(after.moves);
        return replayed_value_moved(before, after);
    }
    // The refusal of a change that moves value to the goods gone.
    static QString moved_refusal(const QString& action, const QString& what, const QString& amount, bool voidable) {
        return "Không thể " + action + ": " + what + "; phần " + amount +
               " đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). " +
               (voidable ? "Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), hoặc xóa/sửa các "
                           "phiếu xuất đó trước."
                         : "Hãy xóa/sửa các phiếu xuất đó trước.");
    }

    qint64 ncc = 0, kh = 0;
    int seq = 0;
};

}  // namespace testing_support
