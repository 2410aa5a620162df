/*
 * Builds the purchase and sales journals, one row per voucher dated in the range, by summing the
 * voucher's journal lines per account in SQL. each_journal_row picks the voucher type and sums for
 * the journal, runs one grouped query and hands each row to a visitor; the two list functions are
 * visitors that copy the rows into a vector. A voucher without journal lines gives no row, one
 * without a partner still does.
 */
#include "reports/materials_reports.h"

namespace materials_reports {
namespace {

// The voucher type and the sums of each journal: fixed texts only.
struct JournalSql {
    const char* voucher_type;
    // Ends with a space because FROM is appended directly to it.
    const char* sums;
    // Must equal the number of sums in the text, as it sizes and bounds the reading of amounts.
    int amount_count;
};

JournalSql sql_of(Journal journal) {
    if (journal == Journal::purchase) {
        // Lines of 1000 debiting 156 and 100 debiting 1331 give a0 = 1000 and a1 = 100.
        return {"PNM",
                "SUM(CASE WHEN jl.debit_account <> '1331' THEN jl.amount ELSE 0 END) AS a0, "
                "SUM(CASE WHEN jl.debit_account = '1331' THEN jl.amount ELSE 0 END) AS a1 ",
                2};
    }
    return {"HDBH",
            "SUM(CASE WHEN jl.credit_account IN ('511', '5111', '5112', '5113') THEN jl.amount ELSE 0 END) AS a0, "
            "SUM(CASE WHEN jl.credit_account = '3331' THEN jl.amount ELSE 0 END) AS a1, "
            "SUM(CASE WHEN jl.debit_account = '632' THEN jl.amount ELSE 0 END) AS a2 ",
            3};
}

}  // namespace

void each_journal_row(db::Connection& conn, Journal journal, const QString& f, const QString& t,
                      const std::function<void(const JournalRow&)>& visit) {
    const JournalSql sql = sql_of(journal);
    // One row is refilled for every voucher, so a visitor must copy what it keeps beyond its call.
    JournalRow row;
    row.amounts.resize(static_cast<size_t>(sql.amount_count));
    db::query_each(conn,
                   QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, p.name AS partner_name, ") +
                       QLatin1String(sql.sums) +
                       QStringLiteral("FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                      "LEFT JOIN partners p ON p.id = v.partner_id "
                                      "WHERE v.voucher_type = ? AND v.voucher_date BETWEEN ? AND ? "
                                      "GROUP BY v.id ORDER BY v.voucher_date, v.id"),
                   {QString::fromLatin1(sql.voucher_type), f, t}, [&](const db::Row& r) {
                       row.voucher_date = r.text("voucher_date");
                       row.voucher_no = r.text("voucher_no");
                       row.description = r.text("description");
                       row.partner_name = r.text("partner_name");
                       // The sums are read by position: four text columns precede them, so a0 is
                       // column 4.
                       for (int i = 0; i < sql.amount_count; ++i)
                           row.amounts[static_cast<size_t>(i)] = r[4 + i].toDouble();
                       visit(row);
                   });
}

std::vector<PurchaseJournalRow> purchase_journal(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<PurchaseJournalRow> out;
    each_journal_row(conn, Journal::purchase, f, t, [&](const JournalRow& r) {
        out.push_back({r.voucher_date, r.voucher_no, r.description, r.partner_name, r.amounts[0], r.amounts[1]});
    });
    return out;
}

std::vector<SalesJournalRow> sales_journal(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<SalesJournalRow> out;
    each_journal_row(conn, Journal::sales, f, t, [&](const JournalRow& r) {
        out.push_back(
            {r.voucher_date, r.voucher_no, r.description, r.partner_name, r.amounts[0], r.amounts[1], r.amounts[2]});
    });
    return out;
}

}  // namespace materials_reports
