#pragma once
// The VAT declaration as the program read it from the journal lines before it
// kept the register of VAT invoices (release 1.2.19), kept for one purpose:
// the upgrade of a file of that release files, for each locked period, what
// that release showed (core/db_migrate.cpp), so that no filed figure changes
// with the new reading.
//
// That reading: the output VAT is the credits of 3331 (the account itself, no
// sub-account) of each voucher that has one, its goods the voucher's credits
// of 511 and 515; the input VAT the debits of 1331, its goods every other line
// of the voucher; each VAT line at the rate of the goods written before it
// (vat_invoices::pair_rates), VAT that no goods carry at 0 %; returns and
// price reductions (HBTL, GGHB on the output side, XTL, GGHM on the input
// side) as negative rows: their VAT lines against the first counter-account in
// text order, with their other lines against it as goods; a void the voided
// voucher's rows negated, on the void's date; openings never. Every row falls
// in the period of its voucher's date, and the credit carried in runs from
// the openings' debit of 1331, period by period.

#include "core/db.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_declaration.h"

#include <QString>

#include <map>

namespace vat_before_register {

// What the reading gives for one month.
struct Month {
    std::map<int, vat_invoices::Sum> output;  // per rate in percent
    vat_invoices::Sum input;
};

struct Reading {
    double opening = 0;               // what the openings put on 1331
    std::map<QString, Month> months;  // "yyyy-MM"
};

// The reading of the vouchers dated on or before `through`.
Reading read(db::Connection& conn, const QString& through);

// The declaration of `period` as that release showed it: the output and
// input VAT of its rows, the goods per rate, the credit carried in from the
// periods of the same length before it, the VAT payable or the credit carried
// out.
vat_invoices::Declaration declaration(const Reading& reading, const vat_invoices::Period& period);

// The first month the reading holds anything in; empty when none.
QString first_month(const Reading& reading);

}  // namespace vat_before_register
