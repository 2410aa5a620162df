#pragma once
// "Tham số chứng từ": the starting voucher number of each voucher type for
// the month in which the page was built. A starting number is a floor of the
// sequence that db::next_voucher_no gives; it never lowers a number in use.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QTableWidget;

namespace ui {

// The voucher types offered, (code, name), in the page's order.
const std::vector<std::pair<QString, QString>>& VOUCHER_TYPE_LABELS();

class VoucherParamsTab : public QWidget {
public:
    explicit VoucherParamsTab(db::Connection& conn, QWidget* parent = nullptr);

    // Column 3 from the stored starting numbers of `period`.
    void reload();
    // Stores every starting number above 0 in one transaction and says how
    // many; a failure stores none and keeps the entries.
    void save_all();

    db::Connection& conn;
    const QString period;  // "YYMM" of the day the page was built
    QTableWidget* table;
};

}  // namespace ui
