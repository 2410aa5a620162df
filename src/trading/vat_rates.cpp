// The VAT rates of goods lines.
#include "trading/vat_rates.h"

#include <cmath>

namespace vat_rates {

int _closest_vat_rate(double rate) {
    int best = VAT_RATES.front();
    for (int r : VAT_RATES) {
        if (std::abs(r - rate) < std::abs(best - rate)) best = r;
    }
    return best;
}

}  // namespace vat_rates
