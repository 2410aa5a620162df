#pragma once
// Conditions of the partial indexes that queries elsewhere must repeat.
//
// A partial index serves a query only when the query's WHERE clause holds the
// index's condition word for word. The vouchers looked up by type within a
// period are few (closing vouchers, VAT adjustments), so only they enter the
// index of vouchers by type and date (idx_vouchers_type_date), and ordinary
// postings do not pay for it. A query for some of these types reaches the
// index by adding the condition on its vouchers, e.g.
// "v." + type_indexed_vouchers(), beside its own test of the type.

#include <QString>
#include <QStringList>

namespace db {

inline const QStringList TYPE_INDEXED_VOUCHER_TYPES{QStringLiteral("KC"), QStringLiteral("HBTL"),
                                                    QStringLiteral("GGHB"), QStringLiteral("XTL"),
                                                    QStringLiteral("GGHM")};

// "voucher_type IN ('KC', 'HBTL', ...)": the index's condition.
inline QString type_indexed_vouchers() {
    QStringList quoted;
    for (const QString& type : TYPE_INDEXED_VOUCHER_TYPES) quoted << QLatin1Char('\'') + type + QLatin1Char('\'');
    return QStringLiteral("voucher_type IN (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace db
