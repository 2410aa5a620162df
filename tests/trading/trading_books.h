#pragma once
// The small books the trading tests start from: items HH01 "Bút bi" (156)
// and VT01 "Thép cuộn" (152), and the seeded warehouses KHO001 (the lowest
// id, the default) and KHO002.
#include "core/db.h"
#include "support.h"

namespace testing_support {

class TradingBooksTest : public DbTest {
protected:
    void SetUp() override {
        hh = add_item("HH01", "Bút bi", "156");
        vt = add_item("VT01", "Thép cuộn", "152");
        kho1 = warehouse("KHO001");
        kho2 = warehouse("KHO002");
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES (?, ?, ?)", {code, name, account});
        return db::last_insert_id(conn);
    }
    qint64 add_partner(const QString& code, const QString& name, const QString& partner_type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, partner_type});
        return db::last_insert_id(conn);
    }
    qint64 warehouse(const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    }

    qint64 hh = 0, vt = 0, kho1 = 0, kho2 = 0;
};

}  // namespace testing_support
