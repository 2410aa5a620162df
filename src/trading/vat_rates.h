#pragma once
// The VAT rates a goods line of a trading document carries, and the snap of
// any rate read elsewhere (an invoice file, an old voucher) onto them.
// Screens of every area and the logic reach them here.

#include "core/vat_invoices.h"

#include <array>

namespace vat_rates {

// The VAT rates in percent that goods lines carry, in this order.
inline constexpr std::array<int, 4> VAT_RATES = vat_invoices::RATES;

// The member of VAT_RATES nearest to `rate`; halfway between two, the lower.
int _closest_vat_rate(double rate);

}  // namespace vat_rates
