#pragma once
// The upgrade of a file to the one reading of lines without records
// (vat_invoices::read_lines): the lines of a form's voucher read as the form
// proposes them, whatever their order, and no voucher number standing for an
// invoice's number.
//
// Releases before read a voucher whose lines record nothing (an accounting,
// cash or bank voucher typed before the lines recorded their rates, or
// imported without the rate columns) by the order of its lines, goods no VAT
// line took at 0 %, and listed an invoice without a number under its
// voucher's number. Once, in the caller's transaction (a data step of
// db::migrate):
// - the register's rows stop giving the voucher's number as the invoice
//   number where the voucher records none;
// - every voucher other than a trading one whose lines record nothing and
//   whose rows differ from what read_lines now reads is written again
//   through vat_invoices::rewrite (the tax code it was posted with kept),
//   and its void after it, each named in the audit log with its rows before
//   and after.
// The declarations filed with the lock keep their figures: a locked period
// whose books now read otherwise shows them beside what was filed, as for
// any change. Returns the note for the administrator (empty when nothing
// changed): the vouchers read again and each month whose declaration the
// books now read otherwise, old against new.

#include "core/db.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"

#include <QString>
#include <QStringList>

#include <map>
#include <tuple>
#include <vector>

namespace vat_reading_upgrade {

QString read_again(db::Connection& conn);

// The types whose rows the one reading never reads again: the trading
// vouchers (their engine wrote every row), the openings and the voids (a
// void's rows are those of what it voids, negated).
inline const QStringList KEPT_TYPES{QStringLiteral("HDBH"), QStringLiteral("PNM"), QStringLiteral("HBTL"),
                                    QStringLiteral("GGHB"), QStringLiteral("XTL"), QStringLiteral("GGHM"),
                                    QStringLiteral("SDDK"), QStringLiteral("HDH")};

// Whether a voucher of `type` with these lines is one a release before read
// by the order of its lines: not of KEPT_TYPES, no line recording its
// invoice, a line on a VAT account (133, 3331). Such a voucher brought from
// elsewhere with the rows of that reading (a branch file of such a release)
// is read by the one reading, as read_again reads it in an upgraded file.
bool read_by_order_before(const QString& type, const std::vector<vat_invoices::LineIn>& lines);

// A voucher's rows summed by side, kind, rate and invoice adjusted (0 for
// none), as the reading again compares them.
using RowKey = std::tuple<QString, QString, QString, qint64>;
using SummedRows = std::map<RowKey, vat_invoices::Sum>;
SummedRows summed(const std::vector<vat_invoices::Row>& rows);
// Whether the two agree to half a đồng on every key.
bool same(const SummedRows& a, const SummedRows& b);
// "đầu ra 10%: hàng 10,000,000, thuế 1,000,000; ..." of the keys with
// something on them; "không có dòng nào" for none.
QString rows_text(const SummedRows& rows);

}  // namespace vat_reading_upgrade
