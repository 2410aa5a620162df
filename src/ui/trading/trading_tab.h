#pragma once
// The trading screens' shared choosers: VAT rates and the rate nearest to a
// stored one, the inventory account of a warehouse.

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>

class QComboBox;
class QWidget;

namespace trading_tab {

// The VAT rates in percent that the trading screens offer, in this order.
inline constexpr std::array<int, 4> VAT_RATES = {0, 5, 8, 10};

// The label of the not-subject-to-VAT entry of the VAT chooser (rate 0).
QString vat_exempt_label();

// The member of VAT_RATES nearest to `rate`; halfway between two, the lower.
int _closest_vat_rate(double rate);

// The inventory account stored on the warehouse, or no value (no warehouse
// given, none with that id, or none stored).
std::optional<QString> warehouse_account_code(db::Connection& conn, std::optional<qint64> warehouse_id);

// The VAT chooser: "0%", "5%", "8%", "10%" then the exempt entry, each
// carrying its rate in percent.
QComboBox* make_vat_combo(QWidget* parent = nullptr);

}  // namespace trading_tab
