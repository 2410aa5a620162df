#pragma once
// What the micro-enterprise books share: who may write them, their
// catalogues (revenue groups, VAT groups, stock items, cash accounts: a code
// unique over active and deactivated rows, deactivated, never deleted), the
// year a dated row belongs to, and the revenue book kept by group (S1 and
// S2a, which differ only in their tables and in the income tax rate of the
// first).
//
// The table names below are constants of this unit, never input.

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace book_rows {

// Refuses (session::NO_RIGHT_MESSAGE) a logged-in viewer: every writer of
// the books calls it first.
void require_writer();

// The rows of a catalogue table ordered by code (byte order); only the
// active ones when `active_only`.
std::vector<db::Row> list_catalog(db::Connection& conn, const char* table, bool active_only);

// The code and the name trimmed; refuses `missing_message` when either is
// then empty.
std::pair<QString, QString> trimmed_code_name(const QString& code, const QString& name, const QString& missing_message);

// Refuses "Mã <prefix>'<code>' đã tồn tại." when any row of `table`, active
// or not, has exactly that code.
void check_code_free(db::Connection& conn, const char* table, const QString& code, const QString& prefix);

// Marks the row inactive; an id without a row changes nothing.
void deactivate(db::Connection& conn, const char* table, qint64 id);
// Deletes the row; an id without a row changes nothing.
void delete_row(db::Connection& conn, const char* table, qint64 id);

// Whether `table` has a row with that id.
bool has_row(db::Connection& conn, const char* table, qint64 id);

// The year part of a date column ("strftime('%Y', date)") equals this text
// for a row of `year`.
QString year_text(int year);

// ---------------------------------------------------------------- revenue book by group

// The tables of one revenue book; `has_cit` when its groups carry an income
// tax rate as well.
struct RevenueTables {
    const char* groups;
    const char* entries;
    bool has_cit;
};
inline constexpr RevenueTables ARTICLE5{"dnssn_revenue_groups", "dnssn_revenue_entries", true};
inline constexpr RevenueTables ARTICLE6{"dnssn6_vat_groups", "dnssn6_revenue_entries", false};

// One group of the book: taken from its first entry row; `entries` in book
// order; `total` the sum of their amounts; the taxes total × rate / 100,
// unrounded (`cit_amount` 0 for a book without income tax).
struct RevenueGroup {
    QString code;
    QString name;
    double vat_rate = 0;
    double cit_rate = 0;
    std::vector<db::Row> entries;
    double total = 0;
    double vat_amount = 0;
    double cit_amount = 0;
};

struct RevenueBook {
    std::vector<RevenueGroup> groups;
    double total_revenue = 0;
    double total_vat = 0;
    double total_cit = 0;
};

// Adds a revenue group: code and name trimmed and required, rates not
// negative (`negative_rate_message`), the code free. `cit_rate` is ignored
// for a book without income tax.
void add_group(db::Connection& conn, const RevenueTables& tables, const QString& code, const QString& name,
               double vat_rate, double cit_rate, const QString& negative_rate_message);

// Records one revenue line: the amount above 0, then a group with that id
// (active or not); the texts stored as passed. Returns the new id.
qint64 add_entry(db::Connection& conn, const RevenueTables& tables, std::optional<qint64> group_id,
                 const QString& entry_date, const QString& doc_no, const QString& doc_date, const QString& description,
                 std::optional<double> amount, const QString& created_by);

// The entries of a year (every column of the entry, then group_code,
// group_name, vat_rate and, with income tax, cit_rate), by group code, date
// and id; of one group when `group_id` is given.
std::vector<db::Row> list_entries(db::Connection& conn, const RevenueTables& tables, int year,
                                  std::optional<qint64> group_id);

// The groups of a year with entries, in code order, with their totals.
RevenueBook revenue_book(db::Connection& conn, const RevenueTables& tables, int year);

}  // namespace book_rows
