#include "core/amount_split.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    double total;
    std::vector<double> weights;
    std::vector<double> shares;
};

TEST(AmountSplit, SharesAreWholeDongAndAddUpToTheRoundedTotal) {
    const std::vector<SplitCase> cases = {
        {100, {1, 1, 1}, {33, 33, 34}},
        {1000000, {1, 1, 1}, {333333, 333333, 333334}},
        {999999.99, {1, 1, 1}, {333333, 333333, 333334}},  // the total is rounded first
        {1000000, {1, 1, 2}, {250000, 250000, 500000}},
        {900000, {2, 1, 0}, {600000, 300000, 0}},  // the last row that receives one takes the rest
        {9000000, {60, 40}, {5400000, 3600000}},
        {10, {0, 0}, {0, 0}},
        {5, {}, {}},
        {2, {1, 1, 1, 1}, {0, 0, 0, 2}},  // halves to even, never past what is left
        {-100, {1, 1, 1}, {-33, -33, -34}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " over " << c.weights.size() << " weights");
        EXPECT_EQ(amount_split::whole_dong(c.total, c.weights), c.shares);
    }
}

}  // namespace
