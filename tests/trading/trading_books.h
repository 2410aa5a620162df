#pragma once
// The small books the trading tests start from: items HH01 "Bút bi" (156,
// "cái") and VT01 "Thép cuộn" (152, "kg"), and the seeded warehouses KHO001
// (the lowest id, the default), KHO002 and KHO003. Also a journal line as
// the tests compare it.
#include "core/db.h"
#include "support.h"

#include <ostream>

namespace testing_support {

struct Entry {
    QString debit;
    QString credit;
    double amount;
    friend bool operator==(const Entry&, const Entry&) = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.debit.toStdString() << "/" << e.credit.toStdString() << " " << e.amount;
}

class TradingBooksTest : public DbTest {
protected:
    void SetUp() override {
        hh = add_item("HH01", "Bút bi", "156", "cái");
        vt = add_item("VT01", "Thép cuộn", "152", "kg");
        kho1 = warehouse("KHO001");
        kho2 = warehouse("KHO002");
        kho3 = warehouse("KHO003");
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account, const QString& unit = {}) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)",
                 {code, name, unit, account});
        return db::last_insert_id(conn);
    }
    qint64 add_partner(const QString& code, const QString& name, const QString& partner_type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, partner_type});
        return db::last_insert_id(conn);
    }
    qint64 warehouse(const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    }

    qint64 hh = 0, vt = 0, kho1 = 0, kho2 = 0, kho3 = 0;
};

}  // namespace testing_support
