// The trading screens' shared choosers.
#include "ui/trading/trading_tab.h"

#include <QComboBox>

#include <cmath>

namespace trading_tab {

QString vat_exempt_label() { return QStringLiteral("KCT (Không chịu thuế)"); }

int _closest_vat_rate(double rate) {
    int best = VAT_RATES.front();
    for (int r : VAT_RATES) {
        if (std::abs(r - rate) < std::abs(best - rate)) best = r;
    }
    return best;
}

std::optional<QString> warehouse_account_code(db::Connection& conn, std::optional<qint64> warehouse_id) {
    if (!warehouse_id) return std::nullopt;
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT account_code FROM warehouses WHERE id=?"), {*warehouse_id});
    if (!row || row->is_null(QStringLiteral("account_code"))) return std::nullopt;
    const QString code = row->text(QStringLiteral("account_code"));
    if (code.isEmpty()) return std::nullopt;
    return code;
}

QComboBox* make_vat_combo(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (int r : VAT_RATES) combo->addItem(QString::number(r) + QStringLiteral("%"), r);
    combo->addItem(vat_exempt_label(), 0);
    return combo;
}

}  // namespace trading_tab
