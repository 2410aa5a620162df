#pragma once
// The revenue book S1-DNSN of a micro-enterprise or household business that
// pays VAT and income tax as percentages of its revenue: groups of goods,
// services or trades, each with its VAT and income tax rates (in percent),
// and the revenue entries recorded under them. The taxes of a year are each
// group's revenue times its rates; nothing here rounds.
//
// The writers refuse a viewer; each write is one transaction. Groups are
// deactivated, never deleted, and their code stays taken; entries are
// recorded and deleted, never changed.

#include "core/db.h"
#include "microbooks/book_rows.h"

#include <QString>

#include <optional>
#include <vector>

namespace dnssn {

// The groups (every column), by code; only the active ones by default.
std::vector<db::Row> list_groups(db::Connection& conn, bool active_only = true);
// Refuses, in order: code or name empty once trimmed, a negative rate, a
// code already used (also by a deactivated group).
void add_group(db::Connection& conn, const QString& code, const QString& name, double vat_rate, double cit_rate);
void deactivate_group(db::Connection& conn, qint64 group_id);

// Refuses an amount absent or not above 0, then a group id without a row
// (a deactivated group is accepted). Returns the new entry's id.
qint64 add_entry(db::Connection& conn, std::optional<qint64> group_id, const QString& entry_date, const QString& doc_no,
                 const QString& doc_date, const QString& description, std::optional<double> amount,
                 const QString& created_by);
void delete_entry(db::Connection& conn, qint64 entry_id);

// The entries of a year, every column plus group_code, group_name, vat_rate
// and cit_rate; by group code, date and id.
std::vector<db::Row> list_entries(db::Connection& conn, int year, std::optional<qint64> group_id = std::nullopt);

// The book of a year: the groups with entries in it, in code order.
struct S1Report {
    int year = 0;
    std::vector<book_rows::RevenueGroup> groups;
    double total_revenue = 0;
    double total_vat = 0;
    double total_cit = 0;
};
S1Report s1_report(db::Connection& conn, int year);

}  // namespace dnssn
