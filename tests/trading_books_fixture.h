#pragma once
// Books for tests of what the trading engine posts: two goods items on 156,
// a customer and a supplier with their tax codes.
#include "books_support.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "trading/trading_vouchers.h"

namespace testing_support {

class TradingBooks : public DbTest {
protected:
    void SetUp() override {
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('H1', 'Hàng H1', 'cái', '156'), "
                 "('H2', 'Hàng H2', 'cái', '156')");
        h1 = db::scalar(conn, "SELECT id FROM items WHERE code='H1'").toLongLong();
        h2 = db::scalar(conn, "SELECT id FROM items WHERE code='H2'").toLongLong();
        customer = add_partner(conn, "KH1", "Khách K", QString("0312345678"));
        supplier = add_partner(conn, "NCC1", "Nhà cung cấp S", QString("0109999999"));
    }
    qint64 h1 = 0, h2 = 0, customer = 0, supplier = 0;

    // Ten of H1 bought from the supplier for `goods` at 10 %.
    qint64 buy_h1(const QString& no, const QString& date, double goods) {
        return trading_vouchers::purchase_in_multi(
            conn, {{.item_id = h1, .quantity = 10, .unit_price = goods / 10, .vat_rate = 10}}, supplier, date, no,
            QString(), "331");
    }
    // A service sold to the customer for `goods` at 10 %, on an accounting
    // voucher.
    static std::vector<voucher_approval::PostingLine> service_lines(double goods) {
        return {{"131", "511", goods}, {"131", "3331", goods / 10}};
    }
    qint64 sell_service(const QString& no, const QString& date, double goods) {
        return voucher_approval::submit_or_post(conn, "PKT", no, date, QString("Dịch vụ"), customer,
                                                service_lines(goods), std::nullopt)
            .voucher_id;
    }
};

}  // namespace testing_support
