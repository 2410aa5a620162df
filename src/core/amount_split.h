#pragma once
// Splitting a sum of money over weights in whole đồng, so that the shares
// add up to exactly the rounded sum: every share is its proportion rounded
// to the đồng (an exact half to the even neighbour), and the last row that
// receives a share takes what the others leave. A share never takes more
// than is left, so with a positive total none is negative. Rows whose weight
// is not positive get nothing.

#include <vector>

namespace amount_split {

// The total is first rounded to whole đồng. With no positive weight every
// share is 0. 100 over 1, 1, 1 gives 33, 33, 34.
std::vector<double> whole_dong(double total, const std::vector<double>& weights);

}  // namespace amount_split
