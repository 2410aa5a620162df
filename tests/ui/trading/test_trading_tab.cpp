// The trading screens' shared choosers.
#include "support.h"
#include "ui/trading/trading_tab.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TradingChoosers, ClosestVatRateTakesTheLowerOnATie) {
    const std::pair<double, int> cases[] = {{2.5, 0}, {6.5, 5}, {9, 8},  {7, 8},  {12, 10},
                                            {10.4, 10}, {-3, 0}, {5, 5}, {8, 8}, {0, 0}};
    for (const auto& [rate, expected] : cases) EXPECT_EQ(trading_tab::_closest_vat_rate(rate), expected) << rate;
}

TEST(TradingChoosers, VatComboOffersTheRatesThenTheExemptEntry) {
    std::unique_ptr<QComboBox> combo(trading_tab::make_vat_combo());
    ASSERT_EQ(combo->count(), 5);
    const QStringList labels = {"0%", "5%", "8%", "10%", "KCT (Không chịu thuế)"};
    const int rates[] = {0, 5, 8, 10, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo->itemText(i), labels[i]);
        EXPECT_EQ(combo->itemData(i).toInt(), rates[i]);
    }
}

class WarehouseAccount : public testing_support::DbTest {};

TEST_F(WarehouseAccount, IsTheStoredAccountOrNothing) {
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K1', 'Kho 1', '152')");
    const qint64 with = db::last_insert_id(conn);
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K2', 'Kho 2', NULL)");
    const qint64 without = db::last_insert_id(conn);
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K3', 'Kho 3', '')");
    const qint64 empty = db::last_insert_id(conn);
    EXPECT_EQ(trading_tab::warehouse_account_code(conn, with), "152");
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, without));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, empty));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, 999999));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, std::nullopt));
}

}  // namespace
