#pragma once
// Books for tests of what the trading engine posts: two goods items on 156,
// a customer and a supplier with their tax codes.
#include "books_support.h"
#include "support.h"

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
};

}  // namespace testing_support
