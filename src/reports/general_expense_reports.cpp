/*
 * Reads expense figures straight from the journal lines and writes one kind of voucher back to
 * them. The listings by cost item and by department share one query helper and differ only in the
 * condition they hand it, while the account summary and the cost item totals group in SQL. The
 * allocation turns department shares into whole amounts, builds one posting line for each that is
 * above zero, and posts them together in a transaction. Its lines carry a department, so the
 * department listing picks them up on the next read.
 */
#include "reports/general_expense_reports.h"

#include "core/amount_split.h"
#include "core/errors.h"
#include "ledger/account_books.h"
#include "ledger/voucher_approval.h"

namespace general_expense_reports {
namespace {

// The lines of [f, t] that pass `where`, with their voucher.
std::vector<ExpenseLine> lines_where(db::Connection& conn, const char* where, const db::Params& params) {
    std::vector<ExpenseLine> out;
    // `where` becomes part of the statement text, and its own placeholders come after the two
    // dates. `params` must therefore start with f and t, followed by the values `where` needs. The
    // range tests the line's date, while the date returned is the voucher's.
    db::query_each(conn,
                   QStringLiteral("SELECT v.voucher_date, v.voucher_no, v.description, jl.debit_account, "
                                  "jl.credit_account, jl.amount, jl.note, jl.cost_item, jl.department "
                                  "FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                  "WHERE jl.line_date BETWEEN ? AND ? AND ") +
                       QString::fromUtf8(where) + QStringLiteral(" ORDER BY jl.line_date, v.id, jl.id"),
                   params, [&](const db::Row& r) {
                       out.push_back({r.text("voucher_date"), r.text("voucher_no"), r.text("description"),
                                      r.text("debit_account"), r.text("credit_account"), r.real("amount"),
                                      r.text("note"), r.text("cost_item"), r.text("department")});
                   });
    return out;
}

}  // namespace

std::vector<ExpenseRow> expense_summary(db::Connection& conn, const QString& f, const QString& t) {
    struct Figures {
        double opening = 0, debit = 0, credit = 0;
    };
    // Slots follow the order of EXPENSE_ACCOUNTS. The query below spells out the same codes, so a
    // change to the account list has to be made in both places.
    std::array<Figures, EXPENSE_ACCOUNTS.size()> figures;
    for (size_t i = 0; i < EXPENSE_ACCOUNTS.size(); ++i)
        figures[i].opening = account_books::ledger_opening(conn, QString::fromUtf8(EXPENSE_ACCOUNTS[i].first), f);
    // The movements of the three accounts, one grouped read of their lines.
    db::query_each(conn,
                   QStringLiteral("SELECT code, SUM(debit) AS debit, SUM(credit) AS credit FROM ("
                                  " SELECT debit_account AS code, amount AS debit, 0 AS credit FROM journal_lines"
                                  "  WHERE debit_account IN ('6421', '6422', '642') AND line_date BETWEEN ?1 AND ?2"
                                  " UNION ALL"
                                  " SELECT credit_account, 0, amount FROM journal_lines"
                                  "  WHERE credit_account IN ('6421', '6422', '642') AND line_date BETWEEN ?1 AND ?2"
                                  ") GROUP BY code"),
                   {f, t}, [&](const db::Row& r) {
                       // An account without movements yields no row and keeps its zeros. A line
                       // that debits one of these accounts and credits another counts once on each
                       // side, under its own code.
                       for (size_t i = 0; i < EXPENSE_ACCOUNTS.size(); ++i) {
                           if (r.text("code") != QLatin1String(EXPENSE_ACCOUNTS[i].first)) continue;
                           figures[i].debit = r.real("debit");
                           figures[i].credit = r.real("credit");
                       }
                   });
    std::vector<ExpenseRow> out;
    // Starts from what was posted to 642 itself. This relies on the parent standing third in
    // EXPENSE_ACCOUNTS, after the two accounts the loop adds to it.
    Figures parent = figures[2];
    for (size_t i = 0; i < 2; ++i) {
        const Figures& x = figures[i];
        // Closing is on the debit side: opening 100, debit 50 and credit 30 give 120.
        out.push_back({QString::fromUtf8(EXPENSE_ACCOUNTS[i].first), QString::fromUtf8(EXPENSE_ACCOUNTS[i].second),
                       x.opening, x.debit, x.credit, x.opening + x.debit - x.credit});
        parent.opening += x.opening;
        parent.debit += x.debit;
        parent.credit += x.credit;
    }
    out.push_back({QString::fromUtf8(EXPENSE_ACCOUNTS[2].first), QString::fromUtf8(EXPENSE_ACCOUNTS[2].second),
                   parent.opening, parent.debit, parent.credit, parent.opening + parent.debit - parent.credit});
    return out;
}

std::vector<ExpenseLine> cost_item_listing(db::Connection& conn, const QString& f, const QString& t) {
    return lines_where(conn, "jl.cost_item IS NOT NULL", {f, t});
}

std::vector<ExpenseLine> cost_item_detail(db::Connection& conn, const QString& cost_item, const QString& f,
                                          const QString& t) {
    // The cost item goes last because its placeholder follows those of the date range.
    return lines_where(conn, "jl.cost_item = ?", {f, t, cost_item});
}

std::vector<CostItemTotal> cost_item_summary(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<CostItemTotal> out;
    // The sort uses the summed `amount`, and equal sums fall back to the cost item so the order
    // stays stable.
    db::query_each(conn,
                   QStringLiteral("SELECT cost_item, SUM(amount) AS amount, COUNT(*) AS entries FROM journal_lines "
                                  "WHERE line_date BETWEEN ? AND ? AND cost_item IS NOT NULL "
                                  "GROUP BY cost_item ORDER BY amount DESC, cost_item"),
                   {f, t}, [&](const db::Row& r) {
                       out.push_back({r.text("cost_item"), r.real("amount"), static_cast<int>(r.integer("entries"))});
                   });
    return out;
}

std::vector<ExpenseLine> expense_allocation_by_department(db::Connection& conn, const QString& f, const QString& t) {
    // Department is the sole filter besides the dates, so lines on accounts other than the expense
    // ones appear too.
    return lines_where(conn, "jl.department IS NOT NULL", {f, t});
}

qint64 allocate_expense_by_department(db::Connection& conn, const std::vector<DepartmentShare>& allocations,
                                      const QString& date, const QString& debit_account, const QString& credit_account,
                                      const QString& voucher_no, const QString& description,
                                      const std::optional<QString>& cost_item, std::optional<qint64> partner_id) {
    // Checked first, so a closed date is refused before the shares are looked at.
    db::refuse_posting_date(conn, date);
    // The shares of the rounded sum in whole đồng, the remainder on the last
    // line, so that the lines add up to the sum spread.
    std::vector<double> weights;
    double total = 0;
    for (const DepartmentShare& share : allocations) {
        db::refuse_invalid_amount(share.amount, QStringLiteral("Số tiền phân bổ"));
        // A share of zero or less keeps a place with weight 0, so that weights, amounts and
        // allocations stay aligned by index. Shares of 100, 0 and 50 give weights 100, 0, 50 and a
        // total of 150.
        weights.push_back(share.amount > 0 ? share.amount : 0.0);
        total += weights.back();
    }
    const std::vector<double> amounts = amount_split::whole_dong(total, weights);
    std::vector<voucher_approval::PostingLine> lines;
    for (size_t i = 0; i < allocations.size(); ++i) {
        const DepartmentShare& share = allocations[i];
        // A share that comes to nothing would stand as a line of 0.
        if (!(amounts[i] > 0)) continue;
        // The department is stored in its own field as well as in the note, since the department
        // listing filters on the field.
        voucher_approval::PostingLine line{debit_account,
                                           credit_account,
                                           amounts[i],
                                           cost_item,
                                           description + QStringLiteral(" - ") + share.department,
                                           share.department};
        lines.push_back(std::move(line));
    }
    // Reached for an empty list of shares as well as for shares that all came to nothing. It
    // throws before the transaction opens.
    if (lines.empty())
        throw RefusalError(QStringLiteral("Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận."));
    return db::in_transaction(conn, [&] {
        return voucher_approval::_post_directly(conn, QStringLiteral("PBCP"), voucher_no, date, description, partner_id,
                                                lines, db::get_current_username(conn));
    });
}

}  // namespace general_expense_reports
