#pragma once
// The attachment store: copies of the source documents of posted vouchers
// (scanned invoices, receipts, payment slips), kept so that they can be
// produced at settlement or audit.
//
// Files live in the attachments folder, one sub-folder per voucher named by
// its id; each stored copy is named "<yyyyMMddHHmmss>_<source file name>"
// with the local time of attaching (a second copy of one name within one
// second gets "<yyyyMMddHHmmss>-2_<name>", and so on: a stored copy is never
// replaced). A row of voucher_attachments records each copy; the rows go with
// their voucher (cascade), the files stay on disk.
//
// The folder is "attachments" beside the program's folder when that place
// can be written by the current user and by no other account, else
// "attachments" in the data folder (an installed program cannot write beside
// itself). It is fixed at its first use and created only when the first file
// is attached. The copies are as private as the data file: the store and the
// voucher folders are 0700 (narrowed when they were wider), the copies 0600.
//
// The unit also holds the voucher search behind the voucher picker.

#include "core/db.h"

#include <QString>

#include <optional>
#include <vector>

namespace attachments {

// ---------------------------------------------------------------- folder

// The attachments folder, absolute; fixed at the first call.
QString attachments_dir();
// Fixes the folder (tests; a start-up that knows better). The empty text lets
// the next attachments_dir() choose again.
void set_attachments_dir(const QString& path);
// The choice of attachments_dir(): "<program_dir>/../attachments" when that
// folder, or the folder that would hold it, is a folder of the current user
// that the user can write and no other account can
// (private_files::is_private_place); else "<data_dir>/attachments".
QString _choose_attachments_dir(const QString& program_dir, const QString& data_dir);
// True when `path` names an existing file inside the attachments folder
// (symbolic links resolved), the only files the program opens or removes.
bool lies_inside_attachments_dir(const QString& path);

// ---------------------------------------------------------------- attachments

// Copies the file at `source_path` into the voucher's folder (content,
// modification and access times; mode 0600) and records it; returns the
// absolute path of the copy. Refusals, before anything is written:
// "File không tồn tại." when nothing exists at `source_path` (checked first),
// "Không tìm thấy chứng từ." when no voucher has the id, and a voucher folder
// that is a symbolic link or whose real path does not lie directly inside the
// attachments folder. A failed copy throws std::runtime_error and records
// nothing; when the record cannot be written the copy is removed again and
// the database's error passes on.
QString attach_file(db::Connection& conn, qint64 voucher_id, const QString& source_path,
                    const std::optional<QString>& uploaded_by);

// Every record of the voucher (all columns), oldest upload first.
std::vector<db::Row> list_attachments(db::Connection& conn, qint64 voucher_id);

// Removes the record and then its stored copy; an unknown id does nothing, and
// a copy that is missing, outside the attachments folder or cannot be removed
// is left alone. Never refuses.
void delete_attachment(db::Connection& conn, qint64 attachment_id);

// Records the given attachment records (rows of list_attachments, taken
// before their voucher was deleted) again under `voucher_id`, with their ids,
// names, paths, uploaders and times: the replacement of an edited voucher
// keeps the attachments of the voucher it replaces. The files do not move.
void carry_over(db::Connection& conn, const std::vector<db::Row>& records, qint64 voucher_id);

// ---------------------------------------------------------------- voucher search

// At most 200 vouchers (id, voucher_no, voucher_date, voucher_type,
// description), newest date first, then highest id. An empty or absent
// filter is no filter. `search_text` matches number or description with
// SQLite's LIKE "%text%" (the text as typed: "%" and "_" act as wildcards,
// A-Z without regard to case); the dates are inclusive bounds; the type must
// match exactly.
std::vector<db::Row> find_vouchers(db::Connection& conn, const QString& search_text = QString(),
                                   const std::optional<QString>& from_date = std::nullopt,
                                   const std::optional<QString>& to_date = std::nullopt,
                                   const std::optional<QString>& voucher_type = std::nullopt);

}  // namespace attachments
