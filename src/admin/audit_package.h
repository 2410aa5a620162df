#pragma once
// The audit package: the books of one period handed to a reviewer outside
// the program (a chief accountant, an independent auditor) as a folder of
// plain files, to be reconciled against outside records:
//
//   00_huong_dan_doi_chieu.txt          the guide (UTF-8, no byte-order mark)
//   01_ket_qua_kiem_tra_du_lieu.csv     the findings of the data checks
//   02_bang_can_doi_so_phat_sinh.csv    the trial balance of the period
//   03_cong_no_phai_thu.csv             receivables per customer
//   04_cong_no_phai_tra.csv             payables per supplier
//   05_thue_gtgt_dau_ra.csv             the output VAT listing
//   06_thue_gtgt_dau_vao.csv            the input VAT listing
//
// The CSV files come from the program's CSV writer (core/csv_writer.h):
// sums of stored amounts as reals (150.0, 0.0), a zero to which no stored
// amount contributed as the whole number 0. The trial balance is the books'
// own (account_books::trial_balance): every account with an opening or a
// movement, inactive ones and the opening-balance clearing account included,
// so that its columns balance. The guide is written last: a folder without it
// holds an unfinished package.
//
// The folder, "ho_so_doi_chieu_<yyyyMMdd_HHmmss>" (local time) inside the
// chosen folder, and its files are private to the user (0700, 0600): they
// hold the company's books. The folder is always made new, never one found
// at the name (another account may make such folders ahead in a shared
// folder, or put links there): on a name that is taken, the next free one
// ("_2", "_3", ...) is made. The chosen folder's path is opened name by
// name (core/private_files open_folder: a link of another account in a
// folder others can write is refused), and each file is created in the new
// folder and written through the descriptor that created it, never opened
// again by its name. Only reads the database.

#include "core/db.h"

#include <QDateTime>
#include <QString>

namespace audit_package {

inline constexpr const char* FOLDER_PREFIX = "ho_so_doi_chieu_";

// Writes the package of [from_date, to_date] ("yyyy-MM-dd", both included)
// into a new folder inside `dest_dir` (made with its parents) and returns the
// folder's path. Refuses
// (RefusalError) a date that is not a real yyyy-MM-dd day before anything is
// written. A failure while writing (a folder or file that cannot be made,
// a full disk) reaches the caller; what was complete stays.
QString export_audit_package(db::Connection& conn, const QString& dest_dir, const QString& from_date,
                             const QString& to_date);

// The ten lines of the guide, each ended by the platform's line end; `when`
// it was made is printed "dd/MM/yyyy HH:mm".
QByteArray guide_text(const QString& from_date, const QString& to_date, const QDateTime& when);

}  // namespace audit_package
