/*
 * Binds the shared book_rows functions to the ARTICLE5 tables, whose groups carry both a VAT and
 * an income tax rate. Each call passes straight through, so validation, transactions and SQL stay
 * in book_rows; this layer adds the message for a negative rate and turns a RevenueBook into an
 * S1Report.
 */
#include "microbooks/dnssn.h"

namespace dnssn {

using book_rows::ARTICLE5;

std::vector<db::Row> list_groups(db::Connection& conn, bool active_only) {
    return book_rows::list_catalog(conn, ARTICLE5.groups, active_only);
}

void add_group(db::Connection& conn, const QString& code, const QString& name, double vat_rate, double cit_rate) {
    book_rows::add_group(conn, ARTICLE5, code, name, vat_rate, cit_rate, QStringLiteral("Tỷ lệ % thuế không được âm."));
}

void deactivate_group(db::Connection& conn, qint64 group_id) { book_rows::deactivate(conn, ARTICLE5.groups, group_id); }

qint64 add_entry(db::Connection& conn, std::optional<qint64> group_id, const QString& entry_date, const QString& doc_no,
                 const QString& doc_date, const QString& description, std::optional<double> amount,
                 const QString& created_by) {
    return book_rows::add_entry(conn, ARTICLE5, group_id, entry_date, doc_no, doc_date, description, amount,
                                created_by);
}

void delete_entry(db::Connection& conn, qint64 entry_id) { book_rows::delete_row(conn, ARTICLE5.entries, entry_id); }

std::vector<db::Row> list_entries(db::Connection& conn, int year, std::optional<qint64> group_id) {
    return book_rows::list_entries(conn, ARTICLE5, year, group_id);
}

S1Report s1_report(db::Connection& conn, int year) {
    book_rows::RevenueBook book = book_rows::revenue_book(conn, ARTICLE5, year);
    // The initialiser is positional and must follow the field order of S1Report: the three totals
    // are all doubles, so swapping two would still compile. The groups are moved out, leaving book
    // unusable except for its totals.
    return {year, std::move(book.groups), book.total_revenue, book.total_vat, book.total_cit};
}

}  // namespace dnssn
