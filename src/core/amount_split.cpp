/*
 * Two passes over the weights: the first sums the positive ones and finds the last of them, the
 * second hands out shares against a running total.
 */
#include "core/amount_split.h"

#include <algorithm>
#include <cmath>

namespace amount_split {

std::vector<double> whole_dong(double total, const std::vector<double>& weights) {
    std::vector<double> shares(weights.size(), 0.0);
    const double amount = std::nearbyint(total);
    double weight_sum = 0;
    size_t last = weights.size();
    for (size_t i = 0; i < weights.size(); ++i) {
        // Written as a negation so that a NaN weight is skipped too.
        if (!(weights[i] > 0)) continue;
        weight_sum += weights[i];
        last = i;
    }
    if (last == weights.size() || !(weight_sum > 0)) return shares;
    double given = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (!(weights[i] > 0)) continue;
        const double left = amount - given;
        // 3 over five equal weights: 0.6 rounds to 1 three times, then the cap leaves 0 for the
        // rest.
        const double share = i == last
                                 ? left
                                 : (amount >= 0 ? std::min(std::nearbyint(amount * weights[i] / weight_sum), left)
                                                : std::max(std::nearbyint(amount * weights[i] / weight_sum), left));
        shares[i] = share;
        given += share;
    }
    return shares;
}

}  // namespace amount_split
