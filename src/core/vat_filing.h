#pragma once
// How the company files its VAT declaration ("Kỳ kê khai thuế GTGT"), year
// by year: monthly unless a year is stated quarterly (a small company moves
// from one to the other at the start of a year). The table
// vat_filing_periods keeps the years stated, each with its kind.
//
// The lock files the periods of each year's kind only
// (vat_invoices::file_locked_periods), only those are shown as filed or told
// as due for a supplementary declaration (vat_report::read_declaration), and
// the credit carried into a period runs along them: the first period after a
// switch carries in the last [43] actually filed (December's into the first
// quarter, the fourth quarter's into January).
//
// A year's kind changes only while no day of the year is locked; the years
// locked before the kind was kept had both kinds filed with their lock, and
// are taken as monthly until the administrator states otherwise, which their
// filings of that kind then answer.

#include "core/db.h"
#include "core/vat_invoices_declaration.h"

#include <QDate>
#include <QString>

#include <set>
#include <vector>

namespace vat_filing {

// The table (in the migration, beside the register's).
void install_schema(db::Connection& conn);

// The years stated quarterly, read once for a reading that walks many
// periods; every other year is monthly.
class Kinds {
public:
    explicit Kinds(db::Connection& conn);
    bool quarterly(int year) const { return quarterly_.count(year) > 0; }
    // The first day of the period of its year's kind holding `day`.
    QDate period_start(const QDate& day) const;

private:
    std::set<int> quarterly_;
};

// Whether `year` is filed quarterly.
bool quarterly(db::Connection& conn, int year);
// The years stated quarterly, rising.
std::vector<int> quarterly_years(db::Connection& conn);
// "theo quý" or "theo tháng".
QString kind_text(bool quarterly);

// Whether the company files `period`: a month of a monthly year, a quarter of
// a quarterly one.
bool files(db::Connection& conn, const vat_invoices::Period& period);

// The periods the company files, from the period holding the first day of
// `first_month` ("yyyy-MM") on, whose last day lies after `after` (every one
// when it is empty) and on or before `through`, in calendar order.
std::vector<vat_invoices::Period> filing_periods(db::Connection& conn, const QString& first_month, const QString& after,
                                                 const QString& through);

// States how `year` is filed, with the lock's right. Refused (RefusalError)
// for a year of which a day is locked and a declaration was filed with the
// lock, unless every period of the new kind holding a filed one was filed
// too (a year locked before the kind was kept): its declarations were filed
// as the year's kind stood. Refused too where the lock covers whole a period
// of the new kind, from the register's first month on, that has no filing
// (a month locked inside a quarter of a quarterly year): no lock would file
// it.
void set_quarterly(db::Connection& conn, int year, bool quarterly);

// The credit carried into [from, to] ([22]), read from the month totals of
// the register and the openings on 133 (and the rows of the start's own
// period before it): what a declaration costs does not grow with the years
// behind it. With Chain::filed_periods the start's own period is the period
// of its year's kind holding it, and the chain runs along the periods the
// company files from the [43] of the last declaration filed for one of them
// before it; with Chain::same_length it runs along periods of the range's
// own length (a calendar quarter: quarters, else months) from the last one
// of that length filed.
double carried_credit(db::Connection& conn, const QString& from, const QString& to,
                      vat_invoices::Chain chain = vat_invoices::Chain::filed_periods);

}  // namespace vat_filing
