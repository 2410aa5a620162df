#pragma once
// The rows of vouchers already in the books written again from their own
// records, under a RepairScope (core/vat_invoices.h): the one writer of them
// (rewrite), the one-time build of a file without the register, the start's
// look for vouchers an older program wrote without rows, and the repair of
// what the check (core/vat_invoices_check.h) names.

#include "core/db.h"
#include "core/vat_invoices_reading.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vat_invoices {

// Writes again, in the caller's transaction, the rows of these vouchers
// from their own records, through the writers their engines use: a void's
// from the rows of what it voids (record_void), every other voucher's from
// rows_from_records (record), each goods line at the mark `marks` gives it.
// The one way a repair, an upgrade or a start writes rows of vouchers.
void rewrite(db::Connection& conn, const std::vector<qint64>& voucher_ids, const LineMarks& marks = {});

// The start's look for vouchers without their rows: a program of before the
// register (whose backup a newer file can be, or which opened a newer file:
// 1.2.19 has no test of a newer file) writes vouchers with VAT lines and no
// row, and need not leave its own version as the last start's (it posts
// into a restored backup of this one). The file keeps the highest voucher id
// the register is known complete through (COMPLETE_THROUGH_KEY, written at
// the end of each look); every start looks at the vouchers above it, and at
// the whole file when `whole_file` (db::init_db: the last start was another
// version). Their rows are written through rewrite, in one transaction, each
// voucher named in the audit log; the text telling the user, none when no
// voucher lacked its rows.
inline constexpr const char* COMPLETE_THROUGH_KEY = "vat_register_complete_through";
std::optional<QString> record_unrecorded(db::Connection& conn, bool whole_file);

// Builds the register of a file that has none yet from its stored vouchers
// (once: the setting "vat_invoices_built"), in one transaction, telling
// `report` how far it is: read_lines for every voucher with a VAT line or of
// a trading invoice type, then the voids from the rows of what they void.
void build_once(db::Connection& conn, const db::ProgressReport& report = {});

inline const QString BUILDING_TEXT = QStringLiteral("Đang lập sổ hóa đơn GTGT từ các chứng từ đã ghi sổ…");

// What mend rebuilt: the numbers of the vouchers whose rows it read again
// from their lines (in id order) and the rows it dropped for want of their
// voucher.
struct Mended {
    QStringList vouchers;
    int stray_rows = 0;
};

// Mends the register where it no longer agrees with the journal, leaving
// every other row as its engine wrote it, in one transaction, telling
// `report` how far it is: drops the rows of no voucher; sums the month totals
// again from the rows; then rebuilds, as build_once does, the rows of the
// vouchers `differences` names and of the vouchers it reads that have no row
// (those whose reading gives one), each goods line at the mark `marks` gives
// it; the voids from the rows of what they void, once the rest is mended.
Mended mend(db::Connection& conn, const LineMarks& marks = {}, const db::ProgressReport& report = {});

inline const QString MENDING_TEXT = QStringLiteral("Đang lập lại sổ hóa đơn GTGT từ bút toán…");

}  // namespace vat_invoices
