/*
 * Builds the entries that empty the revenue and expense accounts into 911 and 4212, offsets input
 * against output VAT, and estimates and posts the provisional corporate income tax. Computing and
 * posting are separate steps: compute_closing_lines, vat_offset_amount and cit_estimate only work
 * out figures, while the save and post functions check the date and hand lines to
 * voucher_approval::submit_or_post, whose voucher id they return. The tax has to be posted before
 * the closing lines are computed, because 821 is picked up from posted movements like the other
 * expenses. VatOffset carries the VAT figures from vat_offset_amount to vat_offset_mismatch, which
 * only words them. The state kept here between calls is three installable functions, reached
 * through the hook accessors.
 */
#include "ledger/closing.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "core/vat_filing.h"
#include "core/vat_invoices_declaration.h"
#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <map>

namespace closing {
namespace {

const QString KC_DESCRIPTION = QStringLiteral("Kết chuyển doanh thu, chi phí, xác định kết quả kinh doanh");

// The two sides stay apart because revenue is netted as credit minus debit and expense as debit
// minus credit. The zero defaults stand for an account without movement.
struct Movement {
    double debit = 0;
    double credit = 0;
};

// Debit and credit totals of the accounts of classes 5 to 8 over the period,
// every voucher included: the whole months from the month totals, the days
// of part-months from the lines (they carry their voucher's date).
std::map<QString, Movement> period_movements(db::Connection& conn, const QString& from_date, const QString& to_date) {
    std::map<QString, Movement> moves;
    // The bounds are account codes, the upper one exclusive, so 911 and 4212, which the closing
    // entries post against, are never read as accounts to close.
    for (const auto& [code, sides] :
         period_totals::account_sides(conn, from_date, to_date, QStringLiteral("5"), QStringLiteral("9")))
        moves[code] = {sides.debit, sides.credit};
    return moves;
}

// A net below half a đồng is none: amounts are whole đồng.
bool has_net(double net) { return std::abs(net) >= 0.5; }

// One posting of a single-line voucher, all or nothing.
qint64 post_single(db::Connection& conn, const QString& type, const QString& voucher_no, const QString& date,
                   const QString& description, const voucher_approval::PostingLine& line) {
    return voucher_approval::submit_or_post(conn, type, voucher_no, date, description, std::nullopt, {line},
                                            std::nullopt)
        .voucher_id;
}

// The function object is built on the first call, so an installer that runs during start-up never
// meets an unbuilt one. It is returned by reference: installing assigns to the same object that
// pending_depreciation_rows tests and calls.
PendingMonthRows& depreciation_hook() {
    static PendingMonthRows fn;
    return fn;
}
// Kept apart from the depreciation function although the type is the same, so either can be
// installed without the other.
PendingMonthRows& tool_allocation_hook() {
    static PendingMonthRows fn;
    return fn;
}
DataChecks& data_checks_hook() {
    static DataChecks fn;
    return fn;
}

}  // namespace

// ---------------------------------------------------------------- closing entries

std::pair<double, double> account_movement(db::Connection& conn, const QString& code, const QString& from_date,
                                           const QString& to_date) {
    // An aggregate without GROUP BY yields one row even when no line matches, which is why the row
    // is read below without a test; COALESCE turns the NULL sums of that case into 0. The code is
    // compared exactly, so movement on 6421 does not count for 642.
    const auto row = db::query_one(conn,
                                   "SELECT COALESCE(SUM(CASE WHEN debit_account = ? THEN amount END), 0) AS d, "
                                   "COALESCE(SUM(CASE WHEN credit_account = ? THEN amount END), 0) AS c "
                                   "FROM journal_lines WHERE line_date BETWEEN ? AND ? "
                                   "AND (debit_account = ? OR credit_account = ?)",
                                   {code, code, from_date, to_date, code, code});
    return {row->real("d"), row->real("c")};
}

QStringList leaf_accounts_with_movement(db::Connection& conn, const QString& prefix, const QString& from_date,
                                        const QString& to_date) {
    // The prefix becomes a LIKE pattern, so a '%' or '_' inside it would act as a wildcard; pass
    // plain account codes.
    const QString pattern = prefix + QLatin1Char('%');
    QStringList codes;
    // UNION, unlike UNION ALL, drops duplicates, so a code that stands on both the debit and the
    // credit side of the period's lines is listed once.
    for (const db::Row& r : db::query(conn,
                                      "SELECT code FROM ("
                                      " SELECT debit_account AS code FROM journal_lines"
                                      " WHERE line_date BETWEEN ? AND ? AND debit_account LIKE ?"
                                      " UNION"
                                      " SELECT credit_account FROM journal_lines"
                                      " WHERE line_date BETWEEN ? AND ? AND credit_account LIKE ?"
                                      ") ORDER BY code",
                                      {from_date, to_date, pattern, from_date, to_date, pattern}))
        codes << r.text("code");
    return codes;
}

// Reads the movements once, then builds lines in memory. Example: 521 has 100 in debit, 511 has
// 1000 in credit and 632 has 600 in debit. The lines are Nợ 511 / Có 521 100, Nợ 511 / Có 911 900,
// Nợ 911 / Có 632 600 and, for the profit of 300, Nợ 911 / Có 4212 300. Once these are posted,
// each of the three accounts has equal sides, so a second run yields no lines.
ClosingResult compute_closing_lines(db::Connection& conn, const QString& from_date, const QString& to_date) {
    const std::map<QString, Movement> moves = period_movements(conn, from_date, to_date);
    ClosingResult result;
    // Answers zeros for a code without movement. This is needed for 511, which may be added to the
    // list below without being in the map.
    auto movement_of = [&moves](const QString& code) {
        const auto it = moves.find(code);
        return it == moves.end() ? Movement{} : it->second;
    };
    // The codes of a group: every code with movement that begins with the
    // prefix, ascending (the map is ordered).
    auto codes_of = [&moves](const QString& prefix) {
        QStringList codes;
        // Codes sharing a prefix stand together in the ordered map, so the walk starts at the
        // first candidate and stops at the first code outside the group: for "511" it takes 511,
        // 5111 and 5112 and stops at 515.
        for (auto it = moves.lower_bound(prefix); it != moves.end() && it->first.startsWith(prefix); ++it)
            codes << it->first;
        return codes;
    };
    // Every account is closed by its own net, whichever side it lies on, so
    // that none keeps a balance and 911 receives the income statement's
    // figures: a revenue account's net is credited to 911 (debited when its
    // returns and voids outweigh it), an expense account's debited.
    auto close = [&result](const QString& code, double net_to_911) {
        // The sign says what the account does to 911: above zero credits it, below zero debits it.
        // An expense of 600 arrives as -600 and becomes Nợ 911 with 600, so the stored amount is
        // positive either way. Callers drop negligible nets first, so zero does not reach this
        // point.
        const QString text = QStringLiteral("Kết chuyển %1 về xác định KQKD").arg(code);
        if (net_to_911 > 0)
            result.lines.push_back({code, QStringLiteral("911"), net_to_911, text});
        else
            result.lines.push_back({QStringLiteral("911"), code, -net_to_911, text});
    };

    // The deductions (521 and the accounts under it) go into 511 first,
    // either way.
    const QString sales = QStringLiteral("511");
    // Signed sum of what the lines below move out of 521 into 511; below zero when the deductions
    // lie in credit overall.
    double deduction = 0;
    for (const QString& code : codes_of(DEDUCTION_ACCOUNT)) {
        const Movement m = movement_of(code);
        const double net = m.debit - m.credit;
        // A skipped net gets no line and must stay out of the sum as well, or 511 would be closed
        // by an amount that was never moved into it.
        if (!has_net(net)) continue;
        const QString text = QStringLiteral("Kết chuyển các khoản giảm trừ doanh thu");
        if (net > 0)
            result.lines.push_back({sales, code, net, text});
        else
            result.lines.push_back({code, sales, -net, text});
        deduction += net;
    }

    for (const QString& group : REVENUE_ACCOUNTS) {
        QStringList codes = codes_of(group);
        // When sales are booked only on sub-accounts, 511 itself has no movement, yet the
        // deductions have just been moved onto it. With 5111 at 1000 in credit and 521 at 100 in
        // debit, 511 is added and closed with Nợ 911 / Có 511 100, while 5111 gives 911 its full
        // 1000. Prepending keeps the codes ascending.
        if (group == sales && has_net(deduction) && !codes.contains(sales)) codes.prepend(sales);
        for (const QString& code : codes) {
            const Movement m = movement_of(code);
            double net = m.credit - m.debit;
            // The deduction lines exist only in the result and not in the movements read above, so
            // their effect on 511 is taken off by hand. It applies to 511 alone, since the
            // sub-accounts receive none of them.
            if (code == sales) net -= deduction;
            if (has_net(net)) close(code, net);
        }
    }
    // Expenses are netted debit minus credit and passed negated, so a usual debit net debits 911
    // and a credit net, such as a reversed cost, credits it.
    for (const QString& group : EXPENSE_ACCOUNTS) {
        for (const QString& code : codes_of(group)) {
            const Movement m = movement_of(code);
            const double net = m.debit - m.credit;
            if (has_net(net)) close(code, -net);
        }
    }

    // The result is summed from the lines themselves rather than from the movements, so the entry
    // into 4212 clears exactly what the other lines put on 911, without the nets that were
    // skipped. Lines between 521 and 511 touch neither sum.
    double credit_911 = 0;
    double debit_911 = 0;
    for (const ClosingLine& line : result.lines) {
        if (line.credit_account == QLatin1String("911")) credit_911 += line.amount;
        if (line.debit_account == QLatin1String("911")) debit_911 += line.amount;
    }
    // Must be computed before the result entry is added, as that entry also stands on 911. A
    // result of exactly zero adds no entry, and a period without movement leaves the list empty,
    // which save_closing_voucher refuses.
    result.profit = credit_911 - debit_911;
    if (result.profit > 0)
        result.lines.push_back(
            {QStringLiteral("911"), QStringLiteral("4212"), result.profit, QStringLiteral("Kết chuyển lãi trong kỳ")});
    else if (result.profit < 0)
        result.lines.push_back(
            {QStringLiteral("4212"), QStringLiteral("911"), -result.profit, QStringLiteral("Kết chuyển lỗ trong kỳ")});
    return result;
}

qint64 save_closing_voucher(db::Connection& conn, const QString& voucher_no, const QString& to_date,
                            const std::vector<ClosingLine>& lines) {
    // Both refusals come before anything is built or written, the locked date first.
    if (db::is_date_locked(conn, to_date))
        throw RefusalError(QStringLiteral("Ngày %1 nằm trong kỳ đã khóa sổ, không thể lập chứng từ kết chuyển.")
                               .arg(date_utils::format_date_vn(to_date)));
    // A closing voucher without entries closes nothing: none is written.
    if (lines.empty())
        throw RefusalError(QStringLiteral("Không có phát sinh doanh thu/chi phí nào trong kỳ để kết chuyển."));
    // The lines keep their order and become one voucher, each with its own description;
    // KC_DESCRIPTION belongs to the voucher as a whole.
    std::vector<voucher_approval::PostingLine> posting;
    posting.reserve(lines.size());
    for (const ClosingLine& line : lines)
        posting.push_back({line.debit_account, line.credit_account, line.amount, std::nullopt, line.description});
    return voucher_approval::submit_or_post(conn, QStringLiteral("KC"), voucher_no, to_date, KC_DESCRIPTION,
                                            std::nullopt, posting, std::nullopt)
        .voucher_id;
}

// ---------------------------------------------------------------- VAT offset and income tax

double _balance_as_of(db::Connection& conn, const QString& code_prefix, const QString& as_of_date) {
    // Debit counts as positive, so an account that normally stands in credit, such as 3331, comes
    // back below zero. Callers have to turn the sign themselves.
    return financial_statements::account_balance_as_of(conn, {code_prefix}, as_of_date);
}

// Works in two stages: the account balances give what can be offset, then the declaration for the
// period gives the credit to compare with. Example: 133 at 500 in debit and 3331 at 300 in credit
// offset 300 and leave 200. With 133 at 50 in credit the offset is 0 and credit_after is -50.
VatOffset vat_offset_amount(db::Connection& conn, const QString& as_of_date) {
    VatOffset v;
    v.input_balance = _balance_as_of(conn, QStringLiteral("133"), as_of_date);
    v.input_vat = std::max(0.0, v.input_balance);
    // The VAT of imports (33312) is paid where the goods come in, never offset.
    v.output_balance = _balance_as_of(conn, QStringLiteral("33312"), as_of_date) -
                       _balance_as_of(conn, QStringLiteral("3331"), as_of_date);
    // The subtraction above also turns the sign: with 3331 at -300 in all, of which 33312 is -100,
    // the result is -100 + 300 = 200 in credit. The floor at 0 keeps a debit balance from
    // producing a negative offset.
    v.output_vat = std::max(0.0, v.output_balance);
    v.offset = std::min(v.input_vat, v.output_vat);
    // Starts from the balance as it stands and not from the floored input_vat, so that a credit
    // balance on 133 stays visible to vat_offset_mismatch.
    v.credit_after = v.input_balance - v.offset;
    const QDate day = QDate::fromString(as_of_date, Qt::ISODate);
    // With an unreadable date the balances and the offset are returned, but the fields about the
    // declaration keep their defaults.
    if (!day.isValid()) return v;
    // The declaration the company files for the period holding the date: a
    // month, or the quarter of a year filed quarterly.
    const vat_filing::Kinds kinds(conn);
    const bool quarterly = kinds.quarterly(day.year());
    v.quarterly = quarterly;
    const QDate first = kinds.period_start(day);
    // Stepping to the next period's first day and back one day gives the right end for months of
    // any length: 2025-01-01 becomes 2025-03-31 for a quarter and 2025-01-31 for a month.
    const QDate last = first.addMonths(quarterly ? 3 : 1).addDays(-1);
    const QString period_start = first.toString(Qt::ISODate);
    v.declared_period =
        (quarterly ? QString() : QStringLiteral("tháng ")) +
        vat_invoices::period_name({period_start, last.toString(Qt::ISODate), quarterly}) +
        (day == last ? QString() : QStringLiteral(" (đến ngày %1)").arg(date_utils::format_date_vn(as_of_date)));
    // What the period's offsets took off one side of the VAT accounts.
    const auto taken = [&](const char* side) {
        // TOTAL gives 0.0 where no offset exists, while SUM would give NULL. The condition in
        // `side` is spliced into the SQL text, so it must stay a literal written in this function.
        // INDEXED BY makes SQLite reject the statement when the named index is absent, so renaming
        // the index means changing the queries here too.
        return db::scalar(conn,
                          QStringLiteral("SELECT TOTAL(jl.amount) FROM vouchers v INDEXED BY idx_vouchers_type_date "
                                         "JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.voucher_type = 'KTGT' "
                                         "AND v.voucher_date BETWEEN ? AND ? AND %1")
                              .arg(QLatin1String(side)),
                          {period_start, as_of_date})
            .toDouble();
    };
    v.offset_in_period = db::query_one(conn,
                                       QStringLiteral("SELECT 1 FROM vouchers INDEXED BY idx_vouchers_type_date "
                                                      "WHERE voucher_type = 'KTGT' AND voucher_date BETWEEN ? AND ? "
                                                      "LIMIT 1"),
                                       {period_start, as_of_date})
                             .has_value();
    // The smaller figure counts, because offsets explain the wrong-sided balance only as far as
    // they went: with 133 at 80 in credit and offsets of 50, taken_beyond is 50. The sum is
    // queried only when 133 stands in credit by at least half a đồng.
    if (v.input_balance <= -0.5)
        v.taken_beyond = std::min(taken("jl.credit_account LIKE '133%'"), 0.0 - v.input_balance);
    // The mirror case for 3331, with 33312 left out of the sum because it is also left out of
    // output_balance.
    if (v.output_balance <= -0.5)
        v.output_taken_beyond = std::min(taken("jl.debit_account LIKE '3331%' AND jl.debit_account NOT LIKE '33312%'"),
                                         0.0 - v.output_balance);
    // Read up to the given date and not to the period's end, so the declaration covers the same
    // days as the balances above.
    v.declared_credit = vat_invoices::declaration(conn, period_start, as_of_date).carried_out;
    // The search for causes runs only when the figures differ, so `shifted` stays empty when they
    // agree.
    if (std::fabs(v.credit_after - v.declared_credit) < 0.5) return v;
    // The output VAT the accounts and the declaration put in different
    // periods: invoices of the period booked outside it, and invoices of
    // earlier periods booked in it.
    db::query_each(
        conn,
        QStringLiteral("SELECT DISTINCT v.voucher_no, v.voucher_date, r.invoice_serial, r.invoice_no, r.invoice_date "
                       "FROM vat_invoices r INDEXED BY idx_vat_invoices_period JOIN vouchers v ON v.id = r.voucher_id "
                       "WHERE r.side = 'output' AND r.kind IN ('invoice', 'adjustment') AND r.period_date BETWEEN ?1 "
                       "AND ?2 AND v.voucher_date NOT BETWEEN ?1 AND ?2 "
                       "UNION SELECT DISTINCT v.voucher_no, v.voucher_date, r.invoice_serial, r.invoice_no, "
                       "r.invoice_date FROM vouchers v INDEXED BY idx_vouchers_date JOIN vat_invoices r ON "
                       "r.voucher_id = v.id WHERE v.voucher_date BETWEEN ?1 AND ?2 AND r.side = 'output' AND r.kind IN "
                       "('invoice', 'adjustment') AND r.period_date < ?1 ORDER BY 2, 1 LIMIT ?3"),
        {period_start, as_of_date, MISMATCH_CAUSES}, [&v](const db::Row& r) {
            // The first half of the query finds this period's invoices booked outside it, the
            // second half earlier invoices booked in it. UNION drops repeated rows, and the order
            // (voucher date, then number) and the limit apply to the combined list. The arg() call
            // with several strings fills all places in one pass, so a '%1' inside a number is not
            // replaced again. Trimming removes the space left by an empty serial.
            v.shifted << QStringLiteral("%1 ngày %2 (hóa đơn %3 ngày %4)")
                             .arg(r.text("voucher_no"), date_utils::format_date_vn(r.text("voucher_date")),
                                  (r.text("invoice_serial") + QLatin1Char(' ') + r.text("invoice_no")).trimmed(),
                                  date_utils::format_date_vn(r.text("invoice_date")));
        });
    return v;
}

// Expects a VatOffset filled by vat_offset_amount and uses the same half đồng tolerance, so the
// two agree on when there is a difference. One main sentence is chosen, then the list of shifted
// vouchers and the closing advice are appended.
std::optional<QString> vat_offset_mismatch(const VatOffset& offset) {
    if (std::fabs(offset.credit_after - offset.declared_credit) < 0.5) return std::nullopt;
    QString text;
    // What the period's offsets took beyond one side: the account standing
    // on the wrong side, and what the declaration carries out beside it.
    const auto beyond = [&offset](const QString& account, const QString& wrong_side, double taken, double balance,
                                  const QString& beside, const QString& vat) {
        // The balance passed in is below zero, standing on the wrong side, so it is negated to
        // print as a positive amount beside the side's name.
        return QStringLiteral(
                   "Chứng từ khấu trừ thuế GTGT của kỳ đã khấu trừ nhiều hơn số TK %1 còn lại %2đ: TK %1 đang dư %3 "
                   "%4đ%5 trong khi tờ khai thuế GTGT %6 chuyển kỳ sau [43] %7đ. Thường do chứng từ có thuế GTGT %8 "
                   "bị xóa hoặc sửa sau khi khấu trừ thuế: hãy xóa chứng từ khấu trừ thuế GTGT của kỳ rồi lập lại.")
            .arg(account, numtext::money(taken), wrong_side, numtext::money(0.0 - balance), beside,
                 offset.declared_period, numtext::money(offset.declared_credit), vat);
    };
    // 133 is tested first, so it is the one named when both accounts were overdrawn. credit_after
    // can serve as its balance here: with 133 in credit nothing can be offset, so it equals
    // input_balance.
    if (offset.taken_beyond >= 0.5)
        text = beyond(QStringLiteral("133"), QStringLiteral("Có"), offset.taken_beyond, offset.credit_after, QString(),
                      QStringLiteral("đầu vào"));
    else if (offset.output_taken_beyond >= 0.5)
        text = beyond(QStringLiteral("3331"), QStringLiteral("Nợ"), offset.output_taken_beyond, offset.output_balance,
                      QStringLiteral(", TK 133 còn %1đ").arg(numtext::money(offset.credit_after)),
                      QStringLiteral("đầu ra"));
    else
        text = QStringLiteral(
                   "Sau khấu trừ, TK 133 %1 %2đ nhưng tờ khai thuế GTGT %3 chuyển kỳ sau [43] "
                   "%4đ.")
                   .arg(offset.credit_after < 0 ? QStringLiteral("dư Có") : QStringLiteral("còn"),
                        numtext::money(std::fabs(offset.credit_after)), offset.declared_period,
                        numtext::money(offset.declared_credit));
    if (!offset.shifted.isEmpty())
        text += QStringLiteral(
                    " Thuế GTGT đầu ra của hóa đơn tính vào kỳ của ngày hóa đơn, còn TK 3331 ghi theo ngày "
                    "chứng từ; các chứng từ sau ghi sổ khác %1 của ngày hóa đơn: %2.")
                    .arg(offset.quarterly ? QStringLiteral("quý") : QStringLiteral("tháng"),
                         offset.shifted.join(QStringLiteral(", ")));
    text += QStringLiteral(
        " Hãy đối chiếu bảng kê hóa đơn với sổ tài khoản 133, 3331 (Kiểm tra dữ liệu) trước khi "
        "khóa sổ.");
    return text;
}

// A given amount is posted in full, even beyond what the sub-accounts of 133 hold; without one,
// the offset is computed afresh as of the posting date.
PostedOffset post_vat_offset(db::Connection& conn, const QString& date, const QString& voucher_no,
                             std::optional<double> amount) {
    db::refuse_locked_date(conn, date);
    const double value = amount ? *amount : vat_offset_amount(conn, date).offset;
    // Written as a negated comparison so that NaN is turned away too. The caller sees an empty
    // voucher_id and an amount of 0 rather than an exception.
    if (!(value > 0)) return {};
    // 1331 first, then each other sub-account of 133 as far as it holds.
    std::vector<std::pair<QString, double>> held;
    // Sub-accounts at zero or in credit are left out, so each part taken below is above zero.
    for (const auto& [code, sides] :
         period_totals::account_sides(conn, QString(), date, QStringLiteral("133"), QStringLiteral("134")))
        if (sides.balance() > 0) held.emplace_back(code, sides.balance());
    // Without this, 133 itself would come before 1331 in code order. The partition is stable, so
    // the other accounts keep their order.
    std::stable_partition(held.begin(), held.end(), [](const auto& h) { return h.first == QLatin1String("1331"); });
    std::vector<voucher_approval::PostingLine> lines;
    double left = value;
    for (const auto& [code, balance] : held) {
        // With 500 to offset, 300 on 1331 and 400 on 1332, the loop takes 300 and then 200, and
        // stops before any further account.
        if (!(left > 0)) break;
        const double part = std::min(left, balance);
        lines.push_back({QStringLiteral("3331"), code, part, std::nullopt, QStringLiteral("Khấu trừ thuế GTGT")});
        left -= part;
    }
    // What the accounts could not cover goes to 1331, so the lines always add up to `value`. With
    // 500 to offset, 300 on 1331 and 100 on 1332, the remaining 100 raises the 1331 line to 400.
    // If 1331 held nothing, it gets a new line at the front.
    if (left > 0) {
        if (!lines.empty() && lines.front().credit_account == QLatin1String("1331"))
            lines.front().amount += left;
        else
            lines.insert(lines.begin(), {QStringLiteral("3331"), QStringLiteral("1331"), left, std::nullopt,
                                         QStringLiteral("Khấu trừ thuế GTGT")});
    }
    const qint64 id =
        voucher_approval::submit_or_post(conn, QStringLiteral("KTGT"), voucher_no, date,
                                         QStringLiteral("Khấu trừ thuế GTGT đầu vào với thuế GTGT đầu ra"),
                                         std::nullopt, lines, std::nullopt)
            .voucher_id;
    return {id, value};
}

// Relies on CIT_BRACKETS being in ascending order, as the first ceiling not exceeded wins: exactly
// 3,000,000,000 gives 0.15 and one đồng more gives 0.17. The last ceiling is infinite, so the
// final return is reached only for NaN, which fails every comparison.
double suggest_cit_rate(double annual_revenue) {
    for (const auto& [ceiling, rate] : CIT_BRACKETS)
        if (annual_revenue <= ceiling) return rate;
    return CIT_BRACKETS.back().second;
}

// `rate` is a fraction (0.17, not 17), and a loss gives a tax of 0. On ties, 10 at 0.25 is 2.5 and
// becomes 2, while 14 at 0.25 is 3.5 and becomes 4.
CitEstimate cit_estimate(db::Connection& conn, const QString& from_date, const QString& to_date, double rate) {
    const auto is = financial_statements::compute_income_statement(conn, from_date, to_date);
    CitEstimate e;
    e.profit_before_tax = is.tong_loi_nhuan_truoc_thue;
    e.revenue = is.doanh_thu_thuan + is.dt_tai_chinh + is.thu_nhap_khac;
    e.rate = rate;
    // Ties to the even neighbour (the default rounding mode).
    e.tax = std::nearbyint(std::max(0.0, e.profit_before_tax) * rate);
    if (e.tax == 0) e.tax = 0.0;  // no negative zero
    return e;
}

std::optional<ExistingVoucher> existing_cit_voucher(db::Connection& conn, const QString& from_date,
                                                    const QString& to_date) {
    // Both ends of the range count. The id decides between vouchers of the same date, so the one
    // with the highest id is returned.
    const auto row = db::query_one(conn,
                                   "SELECT voucher_no, voucher_date FROM vouchers "
                                   "WHERE voucher_type = 'TNDN' AND voucher_date BETWEEN ? AND ? "
                                   "ORDER BY voucher_date DESC, id DESC LIMIT 1",
                                   {from_date, to_date});
    if (!row) return std::nullopt;
    return ExistingVoucher{row->text("voucher_no"), row->text("voucher_date")};
}

qint64 post_cit(db::Connection& conn, const QString& date, const QString& voucher_no, double amount,
                const std::optional<QString>& from_date) {
    db::refuse_locked_date(conn, date);
    // Unlike post_vat_offset, which quietly posts nothing, an amount of zero or less is an error
    // here; the negated comparison also catches NaN.
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số thuế TNDN phải lớn hơn 0."));
    db::Tx tx(conn);  // the duplicate check and the posting are one unit
    // Without from_date there is no check for duplicates, and a second voucher for the same period
    // is accepted. The search ends at the posting date, so a "TNDN" voucher dated later is not
    // found.
    if (from_date) {
        if (const auto existing = existing_cit_voucher(conn, *from_date, date))
            throw RefusalError(QStringLiteral("Kỳ này đã có chứng từ tạm tính thuế TNDN số %1 ngày %2. Nếu số liệu "
                                              "thay đổi, hãy sửa/xóa chứng từ đó trước khi tạm tính lại, tránh "
                                              "ghi trùng.")
                                   .arg(existing->voucher_no, date_utils::format_date_vn(existing->voucher_date)));
    }
    // The debit on 821 is what compute_closing_lines later carries into 911 as an expense.
    const qint64 id = post_single(
        conn, QStringLiteral("TNDN"), voucher_no, date, QStringLiteral("Chi phí thuế thu nhập doanh nghiệp tạm tính"),
        {QStringLiteral("821"), QStringLiteral("3334"), amount, std::nullopt, QStringLiteral("Thuế TNDN tạm tính")});
    // A refusal or a failed posting above throws past this line, so nothing is committed.
    tx.commit();
    return id;
}

// ---------------------------------------------------------------- neighbours

void install_depreciation_preview(PendingMonthRows fn) { depreciation_hook() = std::move(fn); }
// Installing replaces the earlier function. An empty one brings back the default answer, since the
// readers below test the function before calling it.
void install_tool_allocation_preview(PendingMonthRows fn) { tool_allocation_hook() = std::move(fn); }
void install_data_checks(DataChecks fn) { data_checks_hook() = std::move(fn); }

// A 0 means either that nothing is left to post or that no function is installed; callers cannot
// tell the two apart.
int pending_depreciation_rows(db::Connection& conn, const QString& month) {
    return depreciation_hook() ? depreciation_hook()(conn, month) : 0;
}
int pending_tool_allocation_rows(db::Connection& conn, const QString& month) {
    return tool_allocation_hook() ? tool_allocation_hook()(conn, month) : 0;
}
// Likewise, an empty list may only mean that no checks have been installed.
std::vector<CheckIssue> run_data_checks(db::Connection& conn) {
    return data_checks_hook() ? data_checks_hook()(conn) : std::vector<CheckIssue>{};
}

}  // namespace closing
