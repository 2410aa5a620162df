/*
 * SetUp writes the items, one import and three orders into the test database and keeps their ids
 * in the fields, so a test picks entries in a screen by id instead of by label. The free functions
 * read a combo or a table column back as a string list, which lets one comparison check content
 * and order together. What a screen tells or asks the user is recorded in prompts, where
 * expect_prompt looks at the latest entry.
 */
#pragma once
// The books the production screen tests start from: materials, finished
// products, stock of VT01 and open orders, with today 2025-03-15.

#include "core/app_clock.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QTableWidget>

namespace production_screens {

inline QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

inline QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    // A cell without an item gives an empty string, so position r in the list is still row r of
    // the table.
    for (int r = 0; r < table->rowCount(); ++r) out << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return out;
}

// findData gives -1 for an id that is not offered, and setCurrentIndex(-1) then leaves the combo
// with nothing chosen.
inline void choose(QComboBox* combo, qint64 id) { combo->setCurrentIndex(combo->findData(id)); }

// Materials HH01 (156, cái), VT01 (152, kg, 10 in stock at 100), VT02 (153,
// no unit) and a hidden VT09; products TP01 (cái) and TP02 (no unit) on 155.
// Open orders LSX2 and LSX10 make TP01, LSX03 is closed.
class ProductionScreenTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        hh = add_item("HH01", "Bút", "156", "cái");
        vt1 = add_item("VT01", "Thép", "152", "kg");
        vt2 = add_item("VT02", "Sơn", "153", QVariant());
        add_item("VT09", "Cũ", "152", "kg", 0);
        tp1 = add_item("TP01", "Bàn gỗ", "155", "cái");
        tp2 = add_item("TP02", "Ghế", "155", QVariant());
        // This import is itself a voucher, so vouchers() does not start from zero: a test that
        // records one more import counts 2.
        inventory::record_import(conn, vt1, "2025-03-01", 10, 100, "331", "PNK0", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        lsx2 = order("LSX2", tp1);
        lsx10 = order("LSX10", tp1);
        lsx03 = order("LSX03", tp2);
        db::exec(conn, "UPDATE production_orders SET status='closed' WHERE id=?", {lsx03});
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account, const QVariant& unit,
                    int active = 1) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES (?, ?, ?, ?, ?)",
                 {code, name, unit, account, active});
        return db::last_insert_id(conn);
    }
    qint64 order(const QString& no, qint64 product, const QString& start = "2025-03-01") {
        production::create_order(conn, no, product, 100, start);
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    }
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        // ASSERT_TRUE leaves only this helper when nothing was prompted; the calling test is
        // marked failed but carries on.
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
    QString status(qint64 id) {
        return db::scalar(conn, "SELECT status FROM production_orders WHERE id=?", {id}).toString();
    }

    qint64 hh = 0, vt1 = 0, vt2 = 0, tp1 = 0, tp2 = 0, lsx2 = 0, lsx10 = 0, lsx03 = 0;
    ui::ScriptedPrompts prompts;
};

}  // namespace production_screens
