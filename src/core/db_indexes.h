#pragma once
// The voucher types that the closing and VAT queries look up within a
// period. Those queries add "v." + type_indexed_vouchers() beside their own
// test of the type; the vouchers are found through the schema's index of
// vouchers by type and date (idx_vouchers_type_date), which the lists of the
// newest vouchers of a type use as well.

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
