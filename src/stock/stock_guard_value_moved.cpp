// The stock guard's value moved between the goods held and the goods gone.
#include "stock/stock_guard_value_moved.h"

#include <QStringList>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace stock_guard {

double cost_of_issue(double held, double value, double quantity) {
    if (held <= STOCK_EPSILON) return 0;
    if (std::abs(quantity - held) <= STOCK_EPSILON && value > STOCK_EPSILON) return value / quantity;
    if (value <= STOCK_EPSILON) return 0;
    return value / held;
}

// The numbers of the vouchers (at most five, then "…").
QString voucher_numbers(db::Connection& conn, const std::vector<qint64>& ids) {
    QStringList numbers;
    for (const qint64 id : ids) {
        if (numbers.size() == 5) {
            numbers << QStringLiteral("…");
            break;
        }
        numbers << db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {id}).toString();
    }
    return numbers.join(QStringLiteral(", "));
}

}  // namespace stock_guard
