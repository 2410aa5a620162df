/*
 * Runs the SQL behind the construction reports and shapes the rows in C++ where one grouped
 * statement is not enough. Material and cost reads reach a project through the cost entries,
 * joining stock moves or journal lines on the entry's voucher id. Partner reads all start from
 * partner_positions: project_partner_ledger takes its first row, project_ap_ar_summary turns every
 * row into a struct, and ap_ar_by_partner folds those structs per partner and account. Nothing is
 * kept between calls except constants. Most statements bind by position, so a placeholder added or
 * moved in the SQL needs the same change in its value list.
 */
#include "reports/construction_reports.h"

#include "core/session.h"
#include "ledger/account_books.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

namespace construction_reports {

namespace {

// An optional filter that leaves the SQL text the same with or without a value: %1 takes the
// column, and the value must be bound twice in a row. With NULL the first half is true and every
// row passes; with 7 only rows whose column equals 7 do.
const QString NO_VALUE_FILTER = QStringLiteral("(? IS NULL OR %1 = ?)");

// No id becomes an invalid QVariant, standing for the NULL that the "? IS NULL" tests look for; a
// sentinel such as 0 would be compared as a real id and match nothing.
QVariant opt_id(std::optional<qint64> id) { return id ? QVariant(*id) : QVariant(); }

// The positions of the partners of the projects on the accounts followed
// per partner (131 and 331, each with its sub-accounts): project_code,
// project_name, partner_id, partner_name, account, opening, debit, credit.
// A project has a row on each of the two accounts its partner has a balance
// or a movement on, whatever the partner's type, and at least the row of
// the account of its type (331 for a supplier, else 131), in code order and
// that row first. The lines of the two accounts are read once through the
// account indexes, code by code, up to the later of the two bounds, and kept
// for the partners of their vouchers.
std::vector<db::Row> partner_positions(db::Connection& conn, const QString& f, const QString& t,
                                       std::optional<qint64> project_id) {
    // The half-open ranges take in sub-accounts by text order: 1311 lies between '131' and '132',
    // while 132 itself does not. MAX keeps the opening whole when the first day is after the last,
    // since it needs lines up to the first day although the period is empty. A line from 1311 to
    // 1312 enters "lines" twice, so it cancels out in the opening but counts in both debit and
    // credit. Without a position the ps columns are NULL, the <> 0 tests are not true, and only
    // the row on own_account remains.
    const QString sql = QStringLiteral(
        "WITH followed AS ("
        " SELECT p.id, p.code, p.name, p.partner_id, COALESCE(pa.name, '') AS partner_name,"
        "  CASE WHEN pa.partner_type = 'supplier' THEN '331' ELSE '131' END AS own_account"
        " FROM construction_projects p LEFT JOIN partners pa ON pa.id = p.partner_id"
        " WHERE p.partner_id IS NOT NULL AND (? IS NULL OR p.id = ?)),"
        " kept (account, account_end) AS (VALUES ('131', '132'), ('331', '332')),"
        " codes AS (SELECT k.account, a.code FROM kept k"
        "  JOIN accounts a ON a.code >= k.account AND a.code < k.account_end),"
        " lines AS ("
        " SELECT c.account, jl.voucher_id, jl.line_date AS day, jl.amount AS dr, 0 AS cr"
        " FROM codes c JOIN journal_lines jl ON jl.debit_account = c.code AND jl.line_date <= MAX(?, ?)"
        " UNION ALL"
        " SELECT c.account, jl.voucher_id, jl.line_date, 0, jl.amount"
        " FROM codes c JOIN journal_lines jl ON jl.credit_account = c.code AND jl.line_date <= MAX(?, ?)),"
        " positions AS ("
        " SELECT v.partner_id, l.account,"
        "  TOTAL(CASE WHEN l.day < ? THEN l.dr - l.cr END) AS opening,"
        "  TOTAL(CASE WHEN l.day >= ? AND l.day <= ? THEN l.dr END) AS debit,"
        "  TOTAL(CASE WHEN l.day >= ? AND l.day <= ? THEN l.cr END) AS credit"
        " FROM lines l JOIN vouchers v ON v.id = l.voucher_id"
        " WHERE v.partner_id IN (SELECT partner_id FROM followed)"
        " GROUP BY v.partner_id, l.account) "
        "SELECT f.code AS project_code, f.name AS project_name, f.partner_id, f.partner_name, k.account,"
        " COALESCE(ps.opening, 0) AS opening, COALESCE(ps.debit, 0) AS debit, COALESCE(ps.credit, 0) AS credit "
        "FROM followed f CROSS JOIN kept k "
        "LEFT JOIN positions ps ON ps.partner_id = f.partner_id AND ps.account = k.account "
        "WHERE k.account = f.own_account OR ps.opening <> 0 OR ps.debit <> 0 OR ps.credit <> 0 "
        "ORDER BY f.code, k.account <> f.own_account, k.account");
    // The values follow the placeholders in textual order: the project twice, the two bounds for
    // each MAX of the debit and credit reads, the first day for the opening, then both bounds for
    // the debit and again for the credit.
    const QVariant id = opt_id(project_id);
    return db::query(conn, sql, {id, id, f, t, f, t, f, f, t, f, t});
}

}  // namespace

// ---------------------------------------------------------------- material

std::vector<db::Row> material_vouchers(db::Connection& conn, const QString& f, const QString& t,
                                       const QString& move_type) {
    // Entries and moves meet only on the voucher id, so a voucher with three moves and one
    // material entry gives three rows, and a second material entry would repeat them all. The move
    // and entry ids in the ordering keep rows of the same day in a fixed order.
    return db::query(conn,
                     "SELECT im.move_date, v.voucher_no, p.code AS project_code, p.name AS project_name,"
                     " i.code AS item_code, i.name AS item_name, im.quantity, im.unit_cost,"
                     " im.quantity * im.unit_cost AS amount "
                     "FROM project_cost_entries e "
                     "JOIN inventory_moves im ON im.voucher_id = e.voucher_id "
                     "JOIN vouchers v ON v.id = im.voucher_id "
                     "JOIN construction_projects p ON p.id = e.project_id "
                     "JOIN items i ON i.id = im.item_id "
                     "WHERE e.source = ? AND im.move_type = ? AND im.move_date BETWEEN ? AND ? "
                     "ORDER BY im.move_date, im.id, e.id",
                     {MATERIAL_SOURCE, move_type, f, t});
}

// Each move is valued at its own unit cost before summing: 10 at 5 and 4 at 6 give a quantity of
// 14 and an amount of 74. The sums count a move once only while its voucher carries a single
// material entry. Grouping is by project id, with the code used just for display and order.
std::vector<db::Row> out_by_project(db::Connection& conn, const QString& f, const QString& t) {
    return db::query(conn,
                     "SELECT p.code AS project_code, p.name AS project_name, TOTAL(im.quantity) AS quantity,"
                     " TOTAL(im.quantity * im.unit_cost) AS amount "
                     "FROM project_cost_entries e "
                     "JOIN inventory_moves im ON im.voucher_id = e.voucher_id "
                     "JOIN construction_projects p ON p.id = e.project_id "
                     "WHERE e.source = ? AND im.move_type = 'OUT' AND im.move_date BETWEEN ? AND ? "
                     "GROUP BY p.id ORDER BY p.code",
                     {MATERIAL_SOURCE, f, t});
}

// Works as out_by_project does, but groups by the item of the move. The project filter is applied
// to the cost entry, because the move itself is not asked for a project here; the id is bound
// twice for NO_VALUE_FILTER.
std::vector<db::Row> out_by_material(db::Connection& conn, const QString& f, const QString& t,
                                     std::optional<qint64> project_id) {
    const QVariant id = opt_id(project_id);
    return db::query(conn,
                     QStringLiteral("SELECT i.code AS item_code, i.name AS item_name, i.unit,"
                                    " TOTAL(im.quantity) AS quantity, TOTAL(im.quantity * im.unit_cost) AS amount "
                                    "FROM project_cost_entries e "
                                    "JOIN inventory_moves im ON im.voucher_id = e.voucher_id "
                                    "JOIN items i ON i.id = im.item_id "
                                    "WHERE e.source = ? AND im.move_type = 'OUT' AND im.move_date BETWEEN ? AND ? "
                                    "AND %1 "
                                    "GROUP BY im.item_id ORDER BY i.code")
                         .arg(NO_VALUE_FILTER.arg(QStringLiteral("e.project_id"))),
                     {MATERIAL_SOURCE, f, t, id, id});
}

// ---------------------------------------------------------------- cost

std::vector<db::Row> cost_detail_by_account(db::Connection& conn, const QString& f, const QString& t,
                                            std::optional<qint64> project_id) {
    // Two ordered reads, paired in one pass: the cost entries of the vouchers
    // of the period, then their lines debiting 154. The k-th 154 line of a
    // voucher goes with its k-th cost entry (the last entry for a line past
    // it): the project writers write them pairwise. Both are found from the
    // period's 154 lines on the account's index (lines carry their voucher's
    // date), never from the vouchers of every year.
    struct Entry {
        qint64 project_id;
        QString code, name;
    };
    // Cost entries by voucher id, in entry id order, which is the order the pairing relies on.
    // Entries of every project are kept even when project_id is given: with entries for A and B,
    // dropping A here would move B to the first place and give it A's line.
    std::unordered_map<qint64, std::vector<Entry>> entries;
    // INDEXED BY makes SQLite refuse the statement if idx_lines_debit_voucher is gone or cannot
    // serve it, so renaming or dropping that index breaks this read and the next one.
    db::query_each(conn,
                   "SELECT e.voucher_id, e.project_id, p.code, p.name "
                   "FROM project_cost_entries e JOIN construction_projects p ON p.id = e.project_id "
                   "WHERE e.voucher_id IN (SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_debit_voucher "
                   "WHERE debit_account = '154' AND line_date BETWEEN ? AND ?) ORDER BY e.voucher_id, e.id",
                   {f, t}, [&](const db::Row& r) {
                       entries[r.integer(QStringLiteral("voucher_id"))].push_back(
                           {r.integer(QStringLiteral("project_id")), r.text(QStringLiteral("code")),
                            r.text(QStringLiteral("name"))});
                   });
    // One list of column names is shared by all the rows built below; its order must match the
    // order of the values given to emplace_back.
    const auto names = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("voucher_date"), QStringLiteral("voucher_no"), QStringLiteral("project_code"),
                    QStringLiteral("project_name"), QStringLiteral("credit_account"), QStringLiteral("amount"),
                    QStringLiteral("note")});
    std::vector<db::Row> out;
    // The voucher of the previous line and the place of the current line within its voucher. The
    // starting -1 is taken to be no voucher's id, so the first line begins at place 0.
    qint64 voucher = -1;
    size_t k = 0;
    // In SQLite, CROSS JOIN fixes the join order: the lines on 154 are found first, then the
    // voucher of each. Sorting by voucher id after the date keeps the lines of one voucher
    // together, which the counting of k requires.
    db::query_each(conn,
                   "SELECT v.id AS voucher_id, v.voucher_date, v.voucher_no, jl.credit_account, jl.amount, jl.note "
                   "FROM journal_lines jl INDEXED BY idx_lines_debit_voucher CROSS JOIN vouchers v "
                   "ON v.id = jl.voucher_id WHERE jl.debit_account = '154' AND jl.line_date BETWEEN ? AND ? "
                   "ORDER BY v.voucher_date, v.id, jl.id",
                   {f, t}, [&](const db::Row& r) {
                       const qint64 id = r.integer(QStringLiteral("voucher_id"));
                       // The place advances before any return below, so a line left out by the
                       // project filter still uses up its entry. With entries P1 and P2 and lines
                       // of 100, 200 and 300, k runs 0, 1, 2: P1 gets 100, and P2 gets 200 and,
                       // through the min, 300.
                       k = id == voucher ? k + 1 : 0;
                       voucher = id;
                       const auto found = entries.find(id);
                       // A voucher without a cost entry has no project to show its lines under. A
                       // voucher that is found has at least one entry, since the map's vectors are
                       // created by a push_back, so size() - 1 below cannot wrap around.
                       if (found == entries.end()) return;
                       const Entry& e = found->second[std::min(k, found->second.size() - 1)];
                       if (project_id && e.project_id != *project_id) return;
                       out.emplace_back(names, std::vector<QVariant>{
                                                   r[QStringLiteral("voucher_date")], r[QStringLiteral("voucher_no")],
                                                   e.code, e.name, r[QStringLiteral("credit_account")],
                                                   r[QStringLiteral("amount")], r[QStringLiteral("note")]});
                   });
    return out;
}

// The period is tested on the entry's own date, whereas cost_detail_by_account tests the date of
// the journal lines. The amounts come from the entries, not from the journal.
std::vector<db::Row> cost_summary_by_project(db::Connection& conn, const QString& f, const QString& t) {
    return db::query(conn,
                     "SELECT p.code AS project_code, p.name AS project_name, TOTAL(e.amount) AS total_cost "
                     "FROM project_cost_entries e JOIN construction_projects p ON p.id = e.project_id "
                     "WHERE e.entry_date BETWEEN ? AND ? "
                     "GROUP BY p.id ORDER BY p.code",
                     {f, t});
}

// The entries are summed inside the subquery, with the dates tested there, so that the LEFT JOIN
// keeps projects without entries at a cost of 0. Testing the dates in an outer WHERE would drop
// those projects.
std::vector<ProjectCost> cost_breakdown_by_project(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ProjectCost> out;
    db::query_each(conn,
                   "SELECT p.code, p.name, COALESCE(p.contract_value, 0) AS contract_value, p.status,"
                   " COALESCE(c.total, 0) AS total_cost "
                   "FROM construction_projects p LEFT JOIN ("
                   " SELECT project_id, TOTAL(amount) AS total FROM project_cost_entries"
                   " WHERE entry_date BETWEEN ? AND ? GROUP BY project_id) c ON c.project_id = p.id "
                   "ORDER BY p.code",
                   {f, t}, [&](const db::Row& r) {
                       ProjectCost c;
                       c.code = r.text(QStringLiteral("code"));
                       c.name = r.text(QStringLiteral("name"));
                       c.contract_value = r.real(QStringLiteral("contract_value"));
                       c.total_cost = r.real(QStringLiteral("total_cost"));
                       // The whole contract value is set against the cost of the chosen period
                       // only: 1000 with 300 charged gives 700, and a project without a contract
                       // value gives -300.
                       c.estimated_profit = c.contract_value - c.total_cost;
                       c.status = r.text(QStringLiteral("status")) == QLatin1String("closed")
                                      ? QStringLiteral("Đã nghiệm thu")
                                      : QStringLiteral("Đang thi công");
                       out.push_back(std::move(c));
                   });
    return out;
}

// SQL returns one row per project and source, and the pass folds consecutive rows into one struct.
// Rows P1 material 50, P1 other 20 and P2 material 30 become two structs, the first with two
// sources.
std::vector<ProjectSourceCost> cost_breakdown_by_source(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ProjectSourceCost> out;
    qint64 last_project = -1;
    db::query_each(conn,
                   "SELECT p.id, p.code, p.name, s.source, s.amount "
                   "FROM (SELECT project_id, source, TOTAL(amount) AS amount FROM project_cost_entries"
                   " WHERE entry_date BETWEEN ? AND ? GROUP BY project_id, source) s "
                   "JOIN construction_projects p ON p.id = s.project_id "
                   "ORDER BY p.code, s.source",
                   {f, t}, [&](const db::Row& r) {
                       const qint64 id = r.integer(QStringLiteral("id"));
                       // A change of id opens a new struct, which is right only while a project's
                       // rows are adjacent. The order is by code and source, so this relies on a
                       // code belonging to a single project.
                       if (id != last_project) {
                           out.push_back({r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), {}});
                           last_project = id;
                       }
                       out.back().by_source[r.text(QStringLiteral("source"))] += r.real(QStringLiteral("amount"));
                   });
    return out;
}

// ---------------------------------------------------------------- partners

PartnerLedger project_partner_ledger(db::Connection& conn, qint64 project_id, const QString& f, const QString& t) {
    // Returned as it is, with no account set, when the project is missing or has no partner. In
    // the lines read below, the numbered placeholders let the sub-account list appear twice in the
    // SQL with its two values bound once. A line with the account on both sides is listed once
    // there, though partner_positions counts it in debit and credit.
    PartnerLedger ledger;
    const std::vector<db::Row> position = partner_positions(conn, f, t, project_id);
    if (position.empty()) return ledger;
    // partner_positions puts the account of the partner's type first, so this is that row even
    // when the partner also has a balance on the other account, which this ledger does not show.
    const db::Row& p = position.front();
    const QString account = p.text(QStringLiteral("account"));
    ledger.account = account;
    ledger.opening = p.real(QStringLiteral("opening"));
    // The account with its sub-accounts, each read through its own index.
    ledger.rows =
        db::query(conn,
                  QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account,"
                                 " jl.credit_account, jl.amount "
                                 "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                 "WHERE v.partner_id = ?1 AND v.voucher_date BETWEEN ?2 AND ?3"
                                 " AND (jl.debit_account IN %1 OR jl.credit_account IN %1) "
                                 "ORDER BY v.voucher_date, v.id, jl.id")
                      .arg(account_books::sub_account_codes_sql(QStringLiteral("?4"), QStringLiteral("?5"))),
                  {p.integer(QStringLiteral("partner_id")), f, t, account, account_books::sub_accounts_end(account)});
    return ledger;
}

// Without a project id partner_positions covers every project that has a partner, and its order is
// kept.
std::vector<ProjectPosition> project_ap_ar_summary(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<ProjectPosition> out;
    for (const db::Row& r : partner_positions(conn, f, t, std::nullopt)) {
        ProjectPosition p;
        p.project_code = r.text(QStringLiteral("project_code"));
        p.project_name = r.text(QStringLiteral("project_name"));
        p.partner_id = r.integer(QStringLiteral("partner_id"));
        p.partner_name = r.text(QStringLiteral("partner_name"));
        p.account = r.text(QStringLiteral("account"));
        p.opening = r.real(QStringLiteral("opening"));
        p.debit = r.real(QStringLiteral("debit"));
        p.credit = r.real(QStringLiteral("credit"));
        // Debit raises the balance and credit lowers it on 131 and 331 alike: 100 + 50 - 120 gives
        // 30, and a lone credit of 80 gives -80, a credit balance.
        p.closing = p.opening + p.debit - p.credit;
        out.push_back(std::move(p));
    }
    return out;
}

// The figures are copied from the first row of each partner and account and never added up,
// because every project of a partner repeats the same position. Partner 7 with two projects and a
// closing of 500 on 131 gives one row of 500 with a project_count of 2.
std::vector<PartnerPosition> ap_ar_by_partner(db::Connection& conn, const QString& f, const QString& t) {
    // The projects' rows carry their partner's position on an account each;
    // a partner's group on the account takes it once and counts the projects.
    std::vector<PartnerPosition> out;
    // Maps partner and account to a place in out. Places stay valid while the vector grows, where
    // pointers would not, but the sort below makes them stale.
    std::map<std::pair<qint64, QString>, size_t> index;
    for (const ProjectPosition& p : project_ap_ar_summary(conn, f, t)) {
        const auto [it, added] = index.try_emplace({p.partner_id, p.account}, out.size());
        if (added) out.push_back({p.partner_id, p.partner_name, p.account, p.opening, p.debit, p.credit, p.closing, 0});
        // Runs for the first row too, taking its count from 0 to 1. A project has at most one row
        // per account, so counting rows counts projects.
        ++out[it->second].project_count;
    }
    std::stable_sort(out.begin(), out.end(), [](const PartnerPosition& a, const PartnerPosition& b) {
        // Code-point order: UTF-16 order differs from it only past the basic
        // plane, which no partner name reaches; ties by partner.
        if (a.partner_name != b.partner_name) return a.partner_name < b.partner_name;
        if (a.partner_id != b.partner_id) return a.partner_id < b.partner_id;
        // Partner and account together are unique here, so this last test settles the order. A
        // supplier's 131 row comes before its 331 row, unlike in project_ap_ar_summary.
        return a.account < b.account;
    });
    return out;
}

// ---------------------------------------------------------------- material budget

void set_material_budget(db::Connection& conn, qint64 project_id, qint64 item_id, double budgeted_qty) {
    // Checked before the transaction opens, so a refusal comes before anything is written.
    session::require_role({QStringLiteral("admin"), QStringLiteral("user")}, session::NO_RIGHT_MESSAGE);
    db::Tx tx(conn);
    // The conflict clause needs a unique key on project and item. The new quantity replaces the
    // old one: 50 followed by 80 leaves 80, not 130. A quantity of 0 remains a budget line and
    // still appears in material_budget_vs_actual.
    db::exec(conn,
             "INSERT INTO project_material_budget (project_id, item_id, budgeted_qty) VALUES (?, ?, ?) "
             "ON CONFLICT (project_id, item_id) DO UPDATE SET budgeted_qty = excluded.budgeted_qty",
             {project_id, item_id, budgeted_qty});
    tx.commit();
}

// Starts from the budget lines, so material issued without a budget does not appear, and a
// budgeted item never issued shows an actual of 0. Issues are summed per item before the join,
// which keeps one row per budget line. A budget of 100 with 130 issued gives a variance of -30.
// The project is bound twice, for the issues and for the budget.
std::vector<db::Row> material_budget_vs_actual(db::Connection& conn, qint64 project_id) {
    return db::query(conn,
                     "SELECT i.code, i.name, COALESCE(i.unit, '') AS unit, b.budgeted_qty,"
                     " COALESCE(a.qty, 0) AS actual_qty, b.budgeted_qty - COALESCE(a.qty, 0) AS variance "
                     "FROM project_material_budget b JOIN items i ON i.id = b.item_id "
                     "LEFT JOIN ("
                     " SELECT im.item_id, TOTAL(im.quantity) AS qty FROM project_cost_entries e"
                     " JOIN inventory_moves im ON im.voucher_id = e.voucher_id"
                     " WHERE e.project_id = ? AND e.source = ? AND im.move_type = 'OUT'"
                     " GROUP BY im.item_id) a ON a.item_id = b.item_id "
                     "WHERE b.project_id = ? "
                     "ORDER BY i.code",
                     {project_id, MATERIAL_SOURCE, project_id});
}

}  // namespace construction_reports
