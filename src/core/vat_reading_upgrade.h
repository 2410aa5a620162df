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

#include <QString>

namespace vat_reading_upgrade {

QString read_again(db::Connection& conn);

}  // namespace vat_reading_upgrade
