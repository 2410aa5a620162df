#pragma once
// What the files of the register of VAT invoices (core/vat_invoices*.cpp)
// share among themselves; no caller outside them includes it.

#include "core/vat_invoices.h"

#include <QString>

namespace vat_invoices::internal {

inline const QString OPENING_TYPE = QStringLiteral("SDDK");

// SQL of a voucher `v`'s invoice fields as the register keeps them: the
// voucher's date for an invoice without a date of its own, and no number for
// one without a number (a voucher's number is no invoice's).
inline constexpr const char* INVOICE_DATE_SQL =
    "CASE WHEN date(%1.invoice_date) = %1.invoice_date THEN %1.invoice_date ELSE %1.voucher_date END";
inline constexpr const char* INVOICE_NO_SQL =
    "CASE WHEN trim(COALESCE(%1.invoice_no, '')) = '' THEN '' ELSE %1.invoice_no END";

inline QString invoice_date_sql(const QString& v) { return QString::fromLatin1(INVOICE_DATE_SQL).arg(v); }
inline QString invoice_no_sql(const QString& v) { return QString::fromLatin1(INVOICE_NO_SQL).arg(v); }

// The period date of a row of side `side` and kind `kind` (SQL texts) of
// voucher `v`.
inline QString period_date_sql(const QString& side, const QString& kind, const QString& v) {
    return QStringLiteral(
               "CASE WHEN %1 = 'output' AND %2 IN ('invoice', 'adjustment') THEN %3 ELSE %4.voucher_date END")
        .arg(side, kind, invoice_date_sql(v), v);
}

// The vouchers the build reads: those with a line on a VAT account, and the
// trading invoices and returns, neither openings nor voids.
inline constexpr const char* VAT_VOUCHERS_SQL =
    "SELECT voucher_id AS id FROM journal_lines WHERE debit_account >= '133' AND debit_account < '134' "
    "UNION SELECT voucher_id FROM journal_lines WHERE credit_account >= '133' AND credit_account < '134' "
    "UNION SELECT voucher_id FROM journal_lines WHERE debit_account >= '3331' AND debit_account < '3332' "
    "UNION SELECT voucher_id FROM journal_lines WHERE credit_account >= '3331' AND credit_account < '3332' "
    "UNION SELECT id FROM vouchers WHERE voucher_type IN ('HDBH', 'PNM', 'HBTL', 'GGHB', 'XTL', 'GGHM') "
    "UNION SELECT voucher_id FROM journal_lines WHERE vat_rate IS NOT NULL";

inline Side side_of(const QString& text) { return text == QLatin1String("input") ? Side::input : Side::output; }

inline Kind kind_of(const QString& text) { return kind_of_text(text); }

}  // namespace vat_invoices::internal
