#pragma once
// Voucher numbers and catalogue code proposals.
//
// A voucher number is the type code, the period "YYMM" of today's date and a
// sequence of at least three digits: PT2403007. The next number is computed
// from the stored vouchers each time it is asked for; nothing is reserved.
//
// Catalogue codes are a prefix and a number of at least `width` digits
// (VT01, NCC001); the proposal is one past the highest number in use.

#include "core/db.h"

#include <QString>
#include <optional>
#include <vector>

namespace db {

// ---------------------------------------------------------------- voucher numbers

// The next voucher number of the type code for the current month (today's
// date of app_clock, never the voucher's own date).
//
// The sequence is one past the highest numeric tail among the stored numbers
// that begin with the prefix (type code + period), compared by value, so that
// PT2403999 is followed by PT24031000 and then PT24031001. Numbers whose tail
// is not made of digits alone (the "-B" of a debt offset, imported numbers of
// other shapes) are passed over. The starting number of (type, period) set in
// voucher_number_settings is a floor: the sequence is never lower than it.
//
// Reads only. A number shown in a form is only a proposal; a posting takes
// its number by calling this inside the db::Tx in which it inserts the
// voucher, so that the number read and the voucher stored are one unit and
// two saves can never store the same number.
QString next_voucher_no(Connection& conn, const QString& voucher_type);

// The same for the period "YYMM" given in place of today's: the next number
// of the prefix type code + period, never lower than that period's starting
// number.
QString next_voucher_no(Connection& conn, const QString& voucher_type, const QString& period);

// The period "YYMM" of a number of the type code's shape (PT2403007 gives
// "2403"); no value for a number that does not begin with the type code and
// four digits.
std::optional<QString> voucher_no_period(const QString& voucher_type, const QString& voucher_no);

// Whether a voucher number holds a control character (tab, line break, ESC,
// ...), a line or paragraph separator or a format character (zero-width
// space, right-to-left override), which no voucher number may: a number is
// shown on one line and travels in files, and "PT001" with an invisible
// character would show as a second PT001, so one brought from a file with
// such a character is refused.
bool voucher_no_has_control(const QString& voucher_no);

// The starting number stored for (type code, period "YYMM"), or no value
// when there is none.
std::optional<qint64> get_voucher_number_override(Connection& conn, const QString& voucher_type, const QString& period);

// Stores the starting number for (type code, period) (upsert) and commits.
// An administrator's setting: refuses (RefusalError
// session::NO_RIGHT_MESSAGE) any other session.
void set_voucher_number_override(Connection& conn, const QString& voucher_type, const QString& period, qint64 next_seq);

// ---------------------------------------------------------------- catalogue codes

// The code after the highest numbered code of the prefix among `rows` (each
// exposing a column "code"). Only codes whose tail after the prefix's length
// is all decimal digits count; their numbers compare by value. The number is
// padded with zeros to `width` digits and never cut.
QString _next_code(const std::vector<Row>& rows, const QString& prefix, int width);

// The next free item code of the prefix (active or not), width 2 by default.
QString next_item_code(Connection& conn, const QString& prefix, int width = 2);
// The next free partner code of the prefix, width 3 by default.
QString next_partner_code(Connection& conn, const QString& prefix, int width = 3);

// The code suggestion of the quick-add dialogs: the longest code of `table`
// that begins with the prefix (among equal lengths the greatest), its tail's
// digits read as one number plus 1 (1 when none), padded to `width` digits.
// `table` must be one of the catalogue or dictionary tables that carry codes
// (partners, items, warehouses, contracts, fixed_assets, tools, employees,
// construction_projects and the code/name dictionaries); any other name is
// refused and never reaches the statement text.
QString next_quick_add_code(Connection& conn, const QString& table, const QString& prefix, int width);

}  // namespace db
