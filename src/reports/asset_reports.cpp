/*
 * Builds the rows of the fixed-asset and tool reports, turning each database row into a plain
 * struct. One code path serves both registers: the Kind picks table, key and column names through
 * fixed_assets, which are spliced into the SQL text, while dates and ids are bound as values. The
 * register figures flow upwards, from the items in use to their totals and then to both totals
 * side by side. The period reads and the card query their tables directly and do not depend on one
 * another. No state is kept between calls, so they can be made in any order.
 */
#include "reports/asset_reports.h"

namespace asset_reports {

namespace {

// Table and column names come from the registers' own table of names, never
// from input.
QString table(Kind kind) { return fixed_assets::register_table(kind); }

}  // namespace

// ---------------------------------------------------------------- registers

std::vector<RegisterRecord> register_of(db::Connection& conn, Kind kind) {
    // The name of the months column depends on the kind, so it is looked up once before the loop;
    // the rest of the record is filled the same way for both registers.
    const QString months = fixed_assets::months_column(kind);
    std::vector<RegisterRecord> out;
    for (const db::Row& row : fixed_assets::list_in_use(conn, kind)) {
        RegisterRecord r;
        r.id = row.integer(QStringLiteral("id"));
        r.code = row.text(QStringLiteral("code"));
        r.name = row.text(QStringLiteral("name"));
        r.start_date = row.text(QStringLiteral("start_date"));
        r.months = static_cast<int>(row.integer(months));
        r.original_cost = row.real(QStringLiteral("original_cost"));
        r.accumulated = row.real(QStringLiteral("accumulated"));
        // Neither clamped nor rounded: a cost of 1200 with 1250 accumulated gives -50, and that
        // negative figure also lowers the total remaining in summary().
        r.remaining = r.original_cost - r.accumulated;
        r.department = row.text(QStringLiteral("department"));
        out.push_back(std::move(r));
    }
    return out;
}

// Adds up the very rows register_of returns, so the totals follow the same choice of items as the
// listed register. Items costing 1200 and 800 with 300 and 800 accumulated give count 2, cost
// 2000, accumulated 1100 and remaining 900.
Summary summary(db::Connection& conn, Kind kind) {
    Summary s;
    for (const RegisterRecord& r : register_of(conn, kind)) {
        ++s.count;
        s.original_cost += r.original_cost;
        s.accumulated += r.accumulated;
        s.remaining += r.remaining;
    }
    return s;
}

std::vector<LabelledSummary> combined_summary(db::Connection& conn) {
    // Braced initialisers are evaluated left to right, so the asset register is read first. Each
    // summary costs a full read of its register.
    return {{QStringLiteral("Tài sản cố định (TSCĐ)"), summary(conn, Kind::asset)},
            {QStringLiteral("Công cụ, dụng cụ (CCDC)"), summary(conn, Kind::tool)}};
}

// ---------------------------------------------------------------- entries of a period

void schedule(db::Connection& conn, Kind kind, const QString& from, const QString& to,
              const std::function<void(const ScheduleRow&)>& visit) {
    // The names go in through arg because SQL parameters can stand only for values. Both joins are
    // inner ones: an entry needs its voucher for the date and its register row for code and name.
    // The entry id settles the order of entries with the same date and code.
    db::query_each(conn,
                   QStringLiteral("SELECT e.period, v.voucher_date, v.voucher_no, r.code, r.name, e.amount "
                                  "FROM vouchers v JOIN %1 e ON e.voucher_id = v.id JOIN %2 r ON r.id = e.%3 "
                                  "WHERE v.voucher_date BETWEEN ? AND ? ORDER BY v.voucher_date, r.code, e.id")
                       .arg(fixed_assets::entry_table(kind), table(kind), fixed_assets::entry_key(kind)),
                   {from, to}, [&](const db::Row& row) {
                       // The ScheduleRow is a temporary that lives only for this call, so a
                       // visitor that wants to keep a row must copy it.
                       visit({row.text(QStringLiteral("period")), row.text(QStringLiteral("voucher_date")),
                              row.text(QStringLiteral("voucher_no")), row.text(QStringLiteral("code")),
                              row.text(QStringLiteral("name")), row.real(QStringLiteral("amount"))});
                   });
}

std::vector<AccountPairRow> detail_by_account(db::Connection& conn, Kind kind, const QString& from, const QString& to) {
    std::vector<AccountPairRow> out;
    // Works from the journal, not from the entry table. Two lines of 100 and 250 on the same debit
    // and credit accounts become one row of 350, while a line with the same debit account but
    // another credit account goes to a row of its own.
    for (const db::Row& row :
         db::query(conn,
                   QStringLiteral("SELECT jl.debit_account, jl.credit_account, COALESCE(SUM(jl.amount), 0) AS amount "
                                  "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                  "WHERE v.voucher_type = ? AND v.voucher_date BETWEEN ? AND ? "
                                  "GROUP BY jl.debit_account, jl.credit_account "
                                  "ORDER BY jl.debit_account, jl.credit_account"),
                   {fixed_assets::monthly_voucher_type(kind), from, to}))
        out.push_back({row.text(QStringLiteral("debit_account")), row.text(QStringLiteral("credit_account")),
                       row.real(QStringLiteral("amount"))});
    return out;
}

// ---------------------------------------------------------------- increases and decreases

std::vector<IncreaseRow> increases(db::Connection& conn, Kind kind, const QString& from, const QString& to) {
    std::vector<IncreaseRow> out;
    // Only start_date decides, with no test on active, so an item both started and disposed of
    // within the range can appear here and in decreases().
    for (const db::Row& row : db::query(conn,
                                        QStringLiteral("SELECT code, name, start_date, original_cost, department "
                                                       "FROM %1 WHERE start_date BETWEEN ? AND ? "
                                                       "ORDER BY start_date, code")
                                            .arg(table(kind)),
                                        {from, to}))
        out.push_back({row.text(QStringLiteral("code")), row.text(QStringLiteral("name")),
                       row.text(QStringLiteral("start_date")), row.real(QStringLiteral("original_cost")),
                       row.opt_text(QStringLiteral("department"))});
    return out;
}

std::vector<DecreaseRow> decreases(db::Connection& conn, Kind kind, const QString& from, const QString& to) {
    std::vector<DecreaseRow> out;
    // Both conditions must hold: an item still marked active is left out even if it has a disposal
    // date, and an inactive one whose date is NULL fails BETWEEN. The amount reported is the full
    // original cost, not what remained of it.
    for (const db::Row& row :
         db::query(conn,
                   QStringLiteral("SELECT code, name, disposal_date, original_cost, disposal_reason FROM %1 "
                                  "WHERE active = 0 AND disposal_date BETWEEN ? AND ? ORDER BY disposal_date, code")
                       .arg(table(kind)),
                   {from, to}))
        out.push_back({row.text(QStringLiteral("code")), row.text(QStringLiteral("name")),
                       row.text(QStringLiteral("disposal_date")), row.real(QStringLiteral("original_cost")),
                       row.opt_text(QStringLiteral("disposal_reason"))});
    return out;
}

// ---------------------------------------------------------------- cards

std::optional<Card> card(db::Connection& conn, Kind kind, qint64 id) {
    std::optional<db::Row> item =
        db::query_one(conn, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table(kind)), {id});
    // An unknown id ends here, before the entries and the accumulated amount are read.
    if (!item) return std::nullopt;
    Card c;
    // The row is moved, so from here on it must be read through c.item and no longer through item.
    // The entry made from it next holds a label in its period instead of a month, so callers
    // cannot parse every period as one. A carried amount of 0 adds no entry.
    c.item = std::move(*item);
    // What was charged before the books comes first, without a voucher.
    if (const double carried = c.item.real(QStringLiteral("prior_accumulated")); carried != 0)
        c.entries.push_back({QStringLiteral("Trước khi dùng chương trình (%1 tháng)")
                                 .arg(c.item.integer(QStringLiteral("prior_months"))),
                             std::nullopt, carried});
    // The left join keeps entries that have no voucher, which schedule() drops. Periods sort as
    // text and entries of one period by id; being appended after the carried amount, they leave it
    // first whatever their periods are.
    for (const db::Row& row :
         db::query(conn,
                   QStringLiteral("SELECT e.period, v.voucher_no, e.amount FROM %1 e "
                                  "LEFT JOIN vouchers v ON v.id = e.voucher_id WHERE e.%2 = ? ORDER BY e.period, e.id")
                       .arg(fixed_assets::entry_table(kind), fixed_assets::entry_key(kind)),
                   {id}))
        c.entries.push_back({row.text(QStringLiteral("period")), row.opt_text(QStringLiteral("voucher_no")),
                             row.real(QStringLiteral("amount"))});
    // Asked of fixed_assets instead of adding up the entries above. With a cost of 1200, 300
    // carried in and two entries of 100, accumulated is 500 and remaining 700.
    c.accumulated = fixed_assets::accumulated(conn, kind, id);
    c.remaining = c.item.real(QStringLiteral("original_cost")) - c.accumulated;
    return c;
}

}  // namespace asset_reports
