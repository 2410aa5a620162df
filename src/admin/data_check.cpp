/*
 * Runs a fixed list of read-only checks over the books and turns what each finds into issues: a
 * severity, a category and a Vietnamese sentence for the user. Both entry points, run_checks and
 * run_checks_each, go through each_check, which runs the checks side by side and hands their
 * findings on in the order of its table. The checks share no state, so one may be changed without
 * the others; what they have in common is the small helpers at the top and the limits on how many
 * vouchers a sentence names. Two repairs stand beside the checks and do write, for administrators
 * only: one rebuilds the month totals, the other mends the register of VAT invoices. The findings
 * that a repair can cure name it in their text.
 */
#include "admin/data_check.h"

#include "core/column_text.h"
#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "core/session.h"
#include "core/side_by_side.h"
#include "core/stock_moves.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_check.h"
#include "core/vat_invoices_repair.h"
#include "ledger/entered_invoices.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_entry.h"
#include "trading/posted_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <tuple>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace data_check {
namespace {

// summary counts issues by comparing with these three texts, so a check has to use one of them: an
// issue of another severity would count in the total but under none of the three kinds.
const QString SEVERITY_ERROR = QStringLiteral("error");
const QString SEVERITY_WARNING = QStringLiteral("warning");
const QString SEVERITY_INFO = QStringLiteral("info");
const QString CATEGORY_PURCHASE = QStringLiteral("Hóa đơn mua vào");
const QString CATEGORY_UNUSUAL = QStringLiteral("Định khoản bất thường (tham khảo)");

// A quantity that went below zero keeps its sign even where it shows as
// zero ("-0.00"): the finding is about the sign.
QString negative_qty(double value) {
    QString text = numtext::qty(value);
    // The look at the first character keeps a second minus off a text that already has one: -3
    // keeps the sign qty gave it, while a small negative that rounds to "0.00" gets one here.
    if (value < 0 && !text.startsWith(QLatin1Char('-'))) text.prepend(QLatin1Char('-'));
    return text;
}

// The lines whose `column` begins with one of `prefixes`: for each, code >=
// prefix and code < the prefix with its last character raised (the same
// codes as LIKE prefix || '%'), each range a search of its own on the
// column's account index (under one OR the planner may scan every line
// instead), the ranges united so that a line in two counts once.
QString lines_with_prefix(const QString& column, const QStringList& prefixes, db::Params& params) {
    // Needs at least one prefix, and none of them empty: back() has no meaning on an empty text,
    // and an empty list would leave the caller with nothing between the brackets of its FROM.
    // `column` goes into the SQL as text, so it must be a column name fixed in the code.
    QStringList parts;
    for (const QString& prefix : prefixes) {
        QString upper = prefix;
        // Raising the last character gives the first code past the prefix: "511" becomes "512", so
        // the range takes "511", "5111" and "51189" but not "512".
        upper.back() = QChar(upper.back().unicode() + 1);
        parts << QStringLiteral(
                     "SELECT id, voucher_id, debit_account, credit_account, amount FROM journal_lines "
                     "WHERE %1 >= ? AND %1 < ?")
                     .arg(column);
        // Two values per prefix, in the order of the question marks of its part. The caller has to
        // add its own values after these, as its own marks stand later in the query.
        params.emplace_back(prefix);
        params.emplace_back(upper);
    }
    // UNION drops rows that are equal in each column. The line's id is among the columns, so two
    // different lines with the same accounts and amount both stay, and only a line found through
    // two prefixes becomes one.
    return parts.join(QStringLiteral(" UNION "));
}

// Lists as information the lines with an account of `prefixes` in `column`, leaving out the
// voucher types for which such a posting is ordinary. `revenue` only chooses the wording, so it
// must agree with `column`: true for the debit side of revenue, false for the credit side of
// expenses.
void unusual_lines(db::Connection& conn, const QString& column, const QStringList& prefixes,
                   const QStringList& excluded_types, bool revenue, std::vector<CheckIssue>& out) {
    // The lines of the accounts first, then their vouchers (CROSS JOIN keeps
    // that order: the planner would otherwise walk every voucher).
    db::Params params;
    // The order of these two calls matters: the account ranges must be in params before the
    // voucher types, as the marks of %1 come before those of %2 in the query. Swapped, the values
    // would be bound to the wrong marks without an error.
    const QString accounts = lines_with_prefix(column, prefixes, params);
    const QString types = db::placeholders(excluded_types, params);
    const QString sql = QStringLiteral(
                            "SELECT v.voucher_no, v.voucher_date, jl.debit_account, jl.credit_account, jl.amount "
                            "FROM (%1) jl CROSS JOIN vouchers v ON v.id = jl.voucher_id "
                            "WHERE v.voucher_type NOT IN (%2) ORDER BY jl.id")
                            .arg(accounts, types);
    db::query_each(conn, sql, params, [&](const db::Row& r) {
        const QString head = QStringLiteral("Chứng từ %1 ngày %2: ")
                                 .arg(r.text(QStringLiteral("voucher_no")),
                                      date_utils::format_date_vn(r.opt_text(QStringLiteral("voucher_date"))));
        const QString tail = QStringLiteral(", số tiền %1) — kiểm tra lại xem có đúng bản chất nghiệp vụ không.")
                                 .arg(numtext::money(r.real(QStringLiteral("amount"))));
        // The body opens a bracket which the tail closes after the amount, so the two are to be
        // changed together. The account in question is named first and its counterpart second,
        // which is why the two branches read the columns in opposite order.
        const QString body =
            revenue ? QStringLiteral("ghi Nợ TK doanh thu/thu nhập %1 (đối ứng Có %2")
                          .arg(r.text(QStringLiteral("debit_account")), r.text(QStringLiteral("credit_account")))
                    : QStringLiteral("ghi Có TK chi phí %1 (đối ứng Nợ %2")
                          .arg(r.text(QStringLiteral("credit_account")), r.text(QStringLiteral("debit_account")));
        out.push_back({SEVERITY_INFO, CATEGORY_UNUSUAL, head + body + tail});
    });
}

// Compares what was charged on each active asset or tool with its cost: the amount carried from
// before the books plus the sum of its entries. With a cost of 12,000,000, 5,000,000 carried and
// entries of 7,500,000, the total of 12,500,000 is held against 12,000,000 plus COST_TOLERANCE.
// The entries are summed per owner before the join, so a register row meets one sum and its cost
// is not repeated per entry; a row without entries is not joined and gives no finding here.
void over_cost(db::Connection& conn, const QString& register_table, const QString& entry_table,
               const QString& key_column, const QString& category, const QString& noun, const QString& verb,
               std::vector<CheckIssue>& out) {
    // Table and column names are fixed by the callers below, never input.
    const QString sql = QStringLiteral(
                            "SELECT r.code, r.name, r.original_cost, r.prior_accumulated + t.total AS total FROM %1 r "
                            "JOIN (SELECT %3 AS owner, SUM(amount) AS total FROM %2 GROUP BY %3) t ON t.owner = r.id "
                            "WHERE r.active = 1 AND r.prior_accumulated + t.total > r.original_cost + ? ORDER BY r.id")
                            .arg(register_table, entry_table, key_column);
    for (const db::Row& r : db::query(conn, sql, {COST_TOLERANCE}))
        out.push_back({SEVERITY_ERROR, category,
                       QStringLiteral("%1 %2 - %3: đã %4 %5 vượt quá nguyên giá %6.")
                           .arg(noun, r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), verb,
                                numtext::money(r.real(QStringLiteral("total"))),
                                numtext::money(r.real(QStringLiteral("original_cost"))))});
}

// Keeps a sentence readable when many vouchers share one fault: the first LISTED_RECEIPTS are
// named and the rest only counted. Were the limit 5, eight numbers would give five of them and
// then " ... (+3)". The caller's sort decides which ones are named.
QString listed(const QStringList& numbers) {
    QString text = numbers.mid(0, LISTED_RECEIPTS).join(QStringLiteral(", "));
    if (numbers.size() > LISTED_RECEIPTS) text += QStringLiteral(" ... (+%1)").arg(numbers.size() - LISTED_RECEIPTS);
    return text;
}

// The opening of each depreciation account against what the register says
// its assets were depreciated before the books (their carried amounts, in
// use or disposed of): the assets on the account and every account of 214
// with an opening, in one read of the register and one of the openings.
// Where the opening is the larger, the register does not account for the
// rest: an asset registered at cost with what was depreciated before entered
// as a 214 opening alone (the only way of older versions) is depreciated
// again month by month, and 214 ends above its cost. The finding names the
// assets of the account that carry nothing.
void unaccounted_depreciation_openings(db::Connection& conn, const QString& category, std::vector<CheckIssue>& out) {
    // What the register says of one depreciation account: the sum its assets carry from before the
    // books, and the assets that carry nothing, which are the likely place of a missing amount.
    struct Account {
        double carried = 0;
        QStringList bare;  // "code - name" of the assets carrying nothing
    };
    // Sorted by account code. The openings below come in a QHash, which has no fixed order, so the
    // findings are made by walking this map and keep the same order from run to run.
    std::map<QString, Account> accounts;
    for (const db::Row& r : db::query(conn, QStringLiteral("SELECT depreciation_account, code, name, prior_accumulated "
                                                           "FROM fixed_assets ORDER BY depreciation_account, code"))) {
        Account& account = accounts[r.text(QStringLiteral("depreciation_account"))];
        const double carried = r.real(QStringLiteral("prior_accumulated"));
        account.carried += carried;
        // An exact comparison with zero: only an asset with nothing entered is named. One with too
        // small an amount still adds to the difference, but the message does not point at it.
        if (carried == 0)
            account.bare << r.text(QStringLiteral("code")) + QStringLiteral(" - ") + r.text(QStringLiteral("name"));
    }
    const QHash<QString, opening_balance::DebitCredit> openings = opening_balance::account_opening_balances(conn);
    // Adds the 214 accounts that have an opening but no asset, with nothing carried, so that such
    // an opening is compared too. try_emplace leaves an account already gathered from the register
    // as it is.
    for (auto it = openings.cbegin(); it != openings.cend(); ++it)
        if (it.key().startsWith(QLatin1String("214"))) accounts.try_emplace(it.key());
    for (const auto& [code, account] : accounts) {
        const opening_balance::DebitCredit opening = openings.value(code);
        // Credit less debit, since accumulated depreciation stands on the credit side. An account
        // that has assets but no opening takes the hash's default value and so counts as opened
        // with zero.
        const double opened = opening.second - opening.first;
        if (std::abs(opened - account.carried) < COST_TOLERANCE) continue;
        // An opening of 30,000,000 against 20,000,000 carried leaves 10,000,000 that belongs to no
        // asset, which is an error because it would be depreciated a second time. The other way
        // round, the register knows more than the opening does, and that is only a warning.
        if (opened > account.carried) {
            const QString who =
                account.bare.isEmpty()
                    ? QStringLiteral("Không tài sản nào theo dõi trên TK này còn để trống giá trị đã khấu hao trước.")
                    : QStringLiteral("Tài sản chưa khai giá trị đã khấu hao trước: %1.").arg(listed(account.bare));
            // The five texts go in through one arg call, which replaces the markers in a single
            // pass. `who` holds asset names typed by users, and in a chain of calls a "%1" within
            // a name could be taken for a marker.
            out.push_back(
                {SEVERITY_ERROR, category,
                 QStringLiteral("TK %1 có số dư đầu kỳ %2 nhưng sổ tài sản chỉ ghi %3 là giá trị đã khấu hao "
                                "trước khi dùng chương trình: %4 không thuộc tài sản nào và sẽ bị trích khấu "
                                "hao thêm lần nữa, làm hao mòn lũy kế vượt nguyên giá. %5 Hãy khai giá trị và "
                                "số tháng đã khấu hao trước khi dùng chương trình bằng nút \"Sửa tài sản đã "
                                "chọn\".")
                     .arg(code, numtext::money(opened), numtext::money(account.carried),
                          numtext::money(opened - account.carried), who)});
        } else {
            out.push_back({SEVERITY_WARNING, category,
                           QStringLiteral("TK %1 có số dư đầu kỳ %2, ít hơn giá trị đã khấu hao trước khi dùng chương "
                                          "trình mà sổ tài sản ghi (%3). Hãy kiểm tra số dư đầu kỳ TK %1 hoặc giá trị "
                                          "đã khai ở tài sản.")
                               .arg(code, numtext::money(opened), numtext::money(account.carried))});
        }
    }
}

// True for a serial of exactly one digit from 0 to 9, blanks around it ignored. The size is tested
// first, so that front() is not asked of an empty text; an empty serial is therefore not
// suspicious here.
bool one_digit(const QString& serial) {
    const QString s = serial.trimmed();
    return s.size() == 1 && s.front() >= QLatin1Char('0') && s.front() <= QLatin1Char('9');
}

}  // namespace

namespace {
void each_check(db::Connection& conn, const std::function<void(int, std::vector<CheckIssue>)>& found);
}  // namespace

std::vector<CheckIssue> run_checks(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    // Appending is enough to keep the fixed order, because each_check calls back in the order of
    // its table and not in the order in which the checks happen to finish. The number of the check
    // is not needed here.
    each_check(conn, [&issues](int, std::vector<CheckIssue> found) {
        issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    });
    return issues;
}

// For a caller that shows progress: `found` gets the number of each check, counted from 1, with
// its findings, also when there are none. The session is asked before a single check starts.
void run_checks_each(db::Connection& conn, const std::function<void(int, std::vector<CheckIssue>)>& found) {
    session::require_admin();
    each_check(conn, found);
}

namespace {
void each_check(db::Connection& conn, const std::function<void(int, std::vector<CheckIssue>)>& found) {
    using Check = std::vector<CheckIssue> (*)(db::Connection&);
    // The place in this table sets both the order of the findings and the number handed to
    // `found`. A check added here needs CHECK_COUNT raised with it: with fewer entries than
    // CHECK_COUNT the rest would be null pointers, which the call below would follow. Each check
    // works on a reader that may be one of several at the same time, so it must not write or keep
    // state between calls.
    static constexpr std::array<Check, CHECK_COUNT> checks = {&check_opening_balance,
                                                              &check_negative_stock,
                                                              &check_negative_warehouse_stock,
                                                              &check_duplicate_voucher_no,
                                                              &check_empty_vouchers,
                                                              &check_asset_over_depreciation,
                                                              &check_unusual_postings,
                                                              &check_purchase_invoice_fields,
                                                              &check_duplicate_purchase_invoices,
                                                              &check_abnormal_debt_balances,
                                                              &check_purchase_cost_links,
                                                              &check_fee_vouchers,
                                                              &check_period_totals,
                                                              &check_vat_invoices,
                                                              &check_charges_after_disposal,
                                                              &check_asset_and_tool_accounts,
                                                              &check_project_work_in_progress,
                                                              &check_revaluations,
                                                              &check_debt_offsets};
    // The checks only read: side by side, each on a reader of its own, the
    // findings handed on in the fixed order as each check and those before
    // it have ended.
    // The checks read the books as each reader finds them: a save made
    // while they run (the count of saves in the data file's mark moves) may
    // leave findings of one state beside those of another, which the last
    // check's findings then say.
    const auto saves = [&conn] {
        return db::scalar(conn, QStringLiteral("SELECT saves FROM data_file_mark WHERE id = 1"));
    };
    // Taken before the first reader starts, so that a save made at any moment of the run shows as
    // a difference when the last findings are handed on.
    const QVariant saves_before = saves();
    // One slot per check. Each check writes its own slot and no other, so they need no lock
    // between them, and a slot is read only after its check has ended.
    std::array<std::vector<CheckIssue>, CHECK_COUNT> results;
    db::side_by_side(
        conn, CHECK_COUNT, [&](db::Connection& reader, int i) { results[static_cast<size_t>(i)] = checks[i](reader); },
        [&](int i) {
            std::vector<CheckIssue>& out = results[static_cast<size_t>(i)];
            // The count is read again only for the last check, when the others have ended too;
            // asked earlier, it would miss a save made during the checks still running. The notice
            // is information added to that check's own findings, so `found` is still called once
            // per check.
            if (i == CHECK_COUNT - 1 && saves() != saves_before)
                out.push_back({SEVERITY_INFO, QStringLiteral("Kiểm tra dữ liệu"),
                               QStringLiteral("Sổ sách đã được ghi thêm trong lúc kiểm tra, nên một số kết quả trên "
                                              "có thể không khớp với sổ sách hiện nay. Hãy chạy kiểm tra lại khi "
                                              "không còn ai ghi chứng từ.")});
            // The findings are moved out, so the slot must not be read again after this call.
            found(i + 1, std::move(out));
        });
}
}  // namespace

// Works in stages from coarse to fine: the VAT per month and side against the journal, then the
// single rows, the tax codes, the monthly VAT offset, the recorded rates, and last the register's
// month totals. A voucher named or counted in the first stage is left out of the next two, so that
// one fault is not told several times.
std::vector<CheckIssue> check_vat_invoices(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    const QString category = QStringLiteral("Sổ hóa đơn GTGT");
    // Per month and side, the vouchers whose register VAT differs.
    const std::vector<vat_invoices::Difference> found = vat_invoices::differences(conn);
    // Relies on the differences coming with those of one month and side next to each other;
    // otherwise one month would give several findings. The inner loop takes at least found[i]
    // itself, so i moves on each time. With five differences of input VAT and then two of output
    // VAT in a month, i goes from 0 to 5 to 7 and two findings result.
    for (size_t i = 0; i < found.size();) {
        size_t j = i;
        double recorded = 0, journal = 0;
        QStringList named;
        while (j < found.size() && found[j].month == found[i].month && found[j].side == found[i].side) {
            recorded += found[j].recorded;
            journal += found[j].journal;
            // Only the names stop at LISTED_TOTALS. The sums above go on over the whole group, so
            // the two amounts in the message also cover the vouchers it merely counts.
            if (named.size() < LISTED_TOTALS)
                named << QStringLiteral("%1 (sổ hóa đơn %2, bút toán %3)")
                             .arg(found[j].voucher_no, numtext::money(found[j].recorded),
                                  numtext::money(found[j].journal));
            ++j;
        }
        const bool output = found[i].side == QLatin1String("output");
        QString text = QStringLiteral(
                           "Tháng %1, thuế GTGT %2: sổ hóa đơn ghi %3, bút toán TK %4 ghi %5. Chứng từ "
                           "khác nhau: %6")
                           .arg(date_utils::format_month_vn(found[i].month),
                                output ? QStringLiteral("đầu ra") : QStringLiteral("đầu vào"), numtext::money(recorded),
                                output ? QStringLiteral("3331") : QStringLiteral("133"), numtext::money(journal),
                                named.join(QStringLiteral(", ")));
        // j - i is the size of the group. Were the limit 5, a group of eight would name five
        // vouchers and add that 3 others differ.
        if (j - i > static_cast<size_t>(LISTED_TOTALS))
            text += QStringLiteral(" và %1 chứng từ khác").arg(j - i - LISTED_TOTALS);
        issues.push_back({SEVERITY_ERROR, category, text + QLatin1Char('.')});
        i = j;
    }
    // Every field of every voucher's rows against what the voucher records,
    // and rows no voucher records, where the totals above named nothing.
    std::set<qint64> named;
    // Takes the whole list and not just the vouchers named in the messages, so that one hidden
    // behind "và ... chứng từ khác" does not come up again below.
    for (const vat_invoices::Difference& d : found) named.insert(d.voucher_id);
    // The same goods_line_marks is given to the repair. The check and the repair have to read the
    // goods lines alike, or the repair could leave standing what the check reports.
    const vat_invoices::RowsChecked checked = vat_invoices::check_rows(conn, &posted_lines::goods_line_marks);
    std::vector<vat_invoices::Mismatch> fields;
    for (const vat_invoices::Mismatch& m : checked.mismatches)
        if (!named.count(m.voucher_id)) fields.push_back(m);
    for (size_t i = 0; i < fields.size() && i < static_cast<size_t>(LISTED_TOTALS); ++i) {
        const vat_invoices::Mismatch& m = fields[i];
        // An empty voucher number stands for register rows whose voucher is no longer in the
        // books. Only the id is left to name them by, and the sentence differs because there is no
        // voucher to compare with.
        issues.push_back(
            {SEVERITY_ERROR, category,
             (m.voucher_no.isEmpty()
                  ? QStringLiteral("Sổ hóa đơn GTGT có dòng của chứng từ (mã %1) không còn trong sổ sách")
                        .arg(m.voucher_id)
                  : QStringLiteral("Chứng từ %1: sổ hóa đơn GTGT khác chứng từ (%2)").arg(m.voucher_no, m.what)) +
                 QStringLiteral(". Hãy chạy \"%1\".").arg(VAT_INVOICES_REPAIR)});
    }
    if (fields.size() > static_cast<size_t>(LISTED_TOTALS))
        issues.push_back({SEVERITY_ERROR, category,
                          QStringLiteral("Và %1 chứng từ khác có sổ hóa đơn GTGT khác chứng từ.")
                              .arg(fields.size() - LISTED_TOTALS)});
    // Invoices whose tax code is not their partner's today: a code corrected
    // since is no fault, and the repair keeps the posted code.
    const auto code_text = [](const QString& code) { return code.isEmpty() ? QStringLiteral("(trống)") : code; };
    std::vector<vat_invoices::CodeChanged> codes;
    // A voucher whose VAT already differs from the journal is left out: its row is to be rebuilt
    // in any case, and a remark on its tax code would only distract.
    for (const vat_invoices::CodeChanged& c : checked.codes_changed)
        if (!named.count(c.voucher_id)) codes.push_back(c);
    for (size_t i = 0; i < codes.size() && i < static_cast<size_t>(LISTED_TOTALS); ++i) {
        const vat_invoices::CodeChanged& c = codes[i];
        issues.push_back({SEVERITY_INFO, category,
                          QStringLiteral("Chứng từ %1 có mã số thuế %2 trên sổ hóa đơn GTGT nhưng đối tượng nay có mã "
                                         "số thuế %3: nếu mã số thuế của đối tượng được sửa sau khi lập hóa đơn thì "
                                         "không cần làm gì, nếu không thì dòng của sổ đã bị sửa ngoài chương trình.")
                              .arg(c.voucher_no, code_text(c.posted), code_text(c.partner))});
    }
    if (codes.size() > static_cast<size_t>(LISTED_TOTALS))
        issues.push_back({SEVERITY_INFO, category,
                          QStringLiteral("Và %1 chứng từ khác có mã số thuế trên sổ hóa đơn GTGT khác mã số thuế hiện "
                                         "nay của đối tượng.")
                              .arg(codes.size() - LISTED_TOTALS)});
    // 133 in credit, or 3331 (but the VAT of imports) in debit, at the end
    // of a month whose offset took more than it holds without it: VAT taken
    // off after the offset took it (a purchase, or a sale, deleted after the
    // offset).
    struct Taken {
        // What the VAT offset vouchers of one month (KTGT) took off each side: credits to 133 as
        // input, debits to 3331 as output. The lambda below picks one of the two through a pointer
        // to member.
        double input = 0;
        double output = 0;
    };
    std::map<QString, Taken> taken;
    // INDEXED BY makes SQLite refuse the query when that index is missing or cannot serve it, so
    // renaming or dropping idx_vouchers_type_date breaks this check outright. The bounds take
    // sub-accounts along: from '133' to below '134' covers 1331 and 1332. TOTAL gives 0.0, not
    // null, for a side without lines.
    db::query_each(conn,
                   QStringLiteral("SELECT substr(v.voucher_date, 1, 7) AS month, "
                                  "TOTAL(CASE WHEN jl.credit_account >= '133' AND jl.credit_account < '134' "
                                  "THEN jl.amount END) AS input, "
                                  "TOTAL(CASE WHEN jl.debit_account >= '3331' AND jl.debit_account < '3332' "
                                  "AND NOT (jl.debit_account >= '33312' AND jl.debit_account < '33313') "
                                  "THEN jl.amount END) AS output "
                                  "FROM vouchers v INDEXED BY idx_vouchers_type_date JOIN journal_lines jl "
                                  "ON jl.voucher_id = v.id WHERE v.voucher_type = 'KTGT' GROUP BY month"),
                   {}, [&taken](const db::Row& r) {
                       taken[r.text("month")] = {r.real("input"), r.real("output")};
                   });
    // Answers the months at whose end the accounts from `from` to below `below` stand on the wrong
    // side although the month had an offset. The accounts from `but_from` to below `but_below` are
    // left out, and `side` says which amount of Taken belongs to them.
    const auto beyond_of = [&](const QString& from, const QString& below, const QString& but_from,
                               const QString& but_below, double Taken::*side) {
        // The month's net of the accounts on their normal side: the debit of
        // 133, the credit of 3331.
        const double sign = side == &Taken::input ? 1.0 : -1.0;
        // Runs on from month to month, as the balance of an account does, which is why the query
        // must sort by month and must not be narrowed to the months with an offset: an earlier
        // month without one still moves the balance.
        double balance = 0;
        QStringList beyond;
        db::query_each(conn,
                       QStringLiteral("SELECT month, TOTAL(debit) - TOTAL(credit) AS net FROM account_month_totals "
                                      "WHERE account >= ? AND account < ? AND NOT (account >= ? AND account < ?) "
                                      "GROUP BY month ORDER BY month"),
                       {from, below, but_from, but_below}, [&](const db::Row& r) {
                           // The net is debit less credit. For 133 it is taken as it is, for 3331
                           // it is turned round, so that below zero means the wrong side for both.
                           // If purchases gave 133 a debit of 100,000, the offset took 100,000 and
                           // a purchase of 30,000 was then deleted, the month nets 70,000 -
                           // 100,000 = -30,000 and is listed.
                           balance += sign * r.real("net");
                           const auto offset = taken.find(r.text("month"));
                           // Half a unit of money is the threshold on both tests, so the remains
                           // of adding doubles raise nothing. A month on the wrong side without an
                           // offset of its own is not listed here, since redoing an offset could
                           // not cure it.
                           if (balance <= -0.5 && offset != taken.end() && offset->second.*side >= 0.5 &&
                               beyond.size() < LISTED_TOTALS)
                               beyond << QStringLiteral("%1 (%2)").arg(date_utils::format_month_vn(r.text("month")),
                                                                       numtext::money(0.0 - balance));
                       });
        return beyond;
    };
    // Serves as both bounds of the range to leave out. No account is at once from "0" on and below
    // "0", so for 133 nothing is left out and one query does for both sides.
    const QString none = QStringLiteral("0");
    const QStringList input_beyond = beyond_of(QStringLiteral("133"), QStringLiteral("134"), none, none, &Taken::input);
    if (!input_beyond.isEmpty())
        issues.push_back({SEVERITY_ERROR, QStringLiteral("Thuế GTGT"),
                          QStringLiteral("TK 133 dư Có cuối tháng %1 sau khấu trừ thuế GTGT của tháng: số đã khấu trừ "
                                         "nhiều hơn thuế GTGT đầu vào còn lại, thường do chứng từ có thuế GTGT đầu vào "
                                         "bị xóa hoặc sửa sau khi khấu trừ. Hãy xóa chứng từ khấu trừ thuế GTGT (KTGT) "
                                         "của tháng đó rồi lập lại.")
                              .arg(input_beyond.join(QStringLiteral(", ")))});
    // The accounts from 33312 to below 33313 are left out here just as in the query that filled
    // `taken`. The two exclusions must stay the same, or the balance and what the offset took
    // would speak of different accounts.
    const QStringList output_beyond = beyond_of(QStringLiteral("3331"), QStringLiteral("3332"), QStringLiteral("33312"),
                                                QStringLiteral("33313"), &Taken::output);
    if (!output_beyond.isEmpty())
        issues.push_back({SEVERITY_ERROR, QStringLiteral("Thuế GTGT"),
                          QStringLiteral("TK 3331 dư Nợ cuối tháng %1 sau khấu trừ thuế GTGT của tháng: số đã khấu trừ "
                                         "nhiều hơn thuế GTGT đầu ra còn phải nộp, thường do chứng từ có thuế GTGT đầu "
                                         "ra bị xóa hoặc sửa sau khi khấu trừ, và TK 133 không còn bằng số thuế được "
                                         "khấu trừ chuyển kỳ sau của tờ khai. Hãy xóa chứng từ khấu trừ thuế GTGT "
                                         "(KTGT) của tháng đó rồi lập lại.")
                              .arg(output_beyond.join(QStringLiteral(", ")))});
    // VAT lines whose recorded rate does not give their VAT on their goods:
    // listed as recorded, which the user is to look at.
    QStringList misfits;
    // Counts each misfit, while the list of texts stops at LISTED_TOTALS; the difference between
    // them gives the number of lines not named.
    int misfit_count = 0;
    db::query_each(
        conn,
        QStringLiteral("SELECT v.voucher_no, jl.debit_account, jl.credit_account, jl.amount, jl.vat_rate, "
                       "jl.vat_goods FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                       "WHERE jl.vat_rate IS NOT NULL AND jl.vat_rate NOT IN ('', '0', 'KCT', 'KKKNT') "
                       "ORDER BY v.voucher_date, v.id, jl.id"),
        {}, [&](const db::Row& r) {
            // The stored line is put into the PostingLine that voucher_entry::misfit_rate expects,
            // so the rule for what fits a rate stays in that one place. The accounts go along with
            // the amount, the rate and the goods value, and an empty answer means the line fits.
            voucher_approval::PostingLine line{r.text("debit_account"), r.text("credit_account"), r.real("amount")};
            line.vat_rate = r.text("vat_rate");
            line.vat_goods = r.real("vat_goods");
            const std::optional<QString> misfit = voucher_entry::misfit_rate(line);
            if (!misfit) return;
            if (++misfit_count <= LISTED_TOTALS)
                misfits << QStringLiteral("%1 (%2)").arg(r.text("voucher_no"), *misfit);
        });
    if (misfit_count > 0)
        issues.push_back(
            {SEVERITY_WARNING, category,
             QStringLiteral("Dòng thuế GTGT có tiền thuế không khớp thuế suất đã ghi: %1%2. Bảng kê và tờ khai ghi "
                            "đúng như đã nhập; hãy xem lại thuế suất, giá trị chưa thuế và tiền thuế với hóa đơn.")
                 .arg(misfits.join(QStringLiteral("; ")),
                      misfit_count > LISTED_TOTALS
                          ? QStringLiteral(" và %1 dòng khác").arg(misfit_count - LISTED_TOTALS)
                          : QString())});
    // The register's month totals against its rows.
    for (const auto& [month, side] : checked.months)
        issues.push_back(
            {SEVERITY_ERROR, category,
             QStringLiteral("Số tổng tháng %1 của sổ hóa đơn GTGT (%2) khác các hóa đơn "
                            "của sổ. Hãy chạy \"%3\".")
                 .arg(date_utils::format_month_vn(month),
                      side == QLatin1String("output") ? QStringLiteral("đầu ra") : QStringLiteral("đầu vào"),
                      VAT_INVOICES_REPAIR)});
    return issues;
}

// Uses the same reading of the goods lines as check_vat_invoices, so that what is mended is what
// the check found. The session is asked before mend is called.
vat_invoices::Mended repair_vat_invoices(db::Connection& conn, const db::ProgressReport& report) {
    session::require_admin();
    return vat_invoices::mend(conn, &posted_lines::goods_line_marks, report);
}

// Tells the user what repair_vat_invoices did. No voucher in the list does not mean that nothing
// happened: the month totals were still worked out again, and the text says so.
QString vat_repair_text(const vat_invoices::Mended& mended) {
    QString text;
    const qsizetype count = mended.vouchers.size();
    if (count == 0) {
        text = QStringLiteral(
            "Sổ hóa đơn GTGT không có chứng từ nào cần lập lại; số tổng theo tháng của sổ đã "
            "được tính lại từ các hóa đơn.");
    } else {
        QString named = mended.vouchers.mid(0, LISTED_TOTALS).join(QStringLiteral(", "));
        if (count > LISTED_TOTALS) named += QStringLiteral(" và %1 chứng từ khác").arg(count - LISTED_TOTALS);
        // The count goes in first and the names last. A number cannot bring a marker into the
        // text, and after the names no further replacement follows, so a percent sign in a voucher
        // number stays as it is.
        text = QStringLiteral(
                   "Đã lập lại sổ hóa đơn GTGT của %1 chứng từ từ bút toán: %2. Các hóa đơn khác giữ "
                   "nguyên như lúc ghi sổ. Hãy xem lại thuế suất của các chứng từ này trên bảng kê.")
                   .arg(count)
                   .arg(named);
    }
    // Stands outside the two branches on purpose: rows without a voucher may have been dropped
    // even when no voucher had to be rebuilt.
    if (mended.stray_rows > 0)
        text += QStringLiteral(" Đã bỏ %1 dòng của sổ không còn chứng từ.").arg(mended.stray_rows);
    return text;
}

// Compares the stored totals with what the lines themselves add up to, first those of the journal
// and then those of the stock. Each half gives at most LISTED_TOTALS detailed findings and one
// that counts the rest, which also bounds the searches for names made inside the loops.
std::vector<CheckIssue> check_period_totals(db::Connection& conn) {
    const std::vector<period_totals::Difference> found = period_totals::differences(conn);
    std::vector<CheckIssue> issues;
    const QString category = QStringLiteral("Số tổng theo tháng");
    for (size_t i = 0; i < found.size() && i < static_cast<size_t>(LISTED_TOTALS); ++i) {
        const period_totals::Difference& d = found[i];
        QString partner;
        // The id tells three cases apart: above zero it is a partner, zero stands for vouchers
        // without one, and for a negative id the message says nothing of partners.
        if (d.partner_id > 0) {
            const auto p =
                db::query_one(conn, QStringLiteral("SELECT code, name FROM partners WHERE id = ?"), {d.partner_id});
            // A total may outlast its partner, so a partner that is not found is named by its bare
            // id instead of being left out. A partner without a code shows an empty one.
            partner =
                p ? QStringLiteral(", đối tượng %1 - %2")
                        .arg(p->opt_text(QStringLiteral("code")).value_or(QString()), p->text(QStringLiteral("name")))
                  : QStringLiteral(", đối tượng %1").arg(d.partner_id);
        } else if (d.partner_id == 0) {
            partner = QStringLiteral(", chứng từ không có đối tượng");
        }
        // The counts of lines are named when they differ too.
        QString counts;
        // A total can have the right amounts and still a wrong count of lines. The message would
        // then show equal figures on both sides, and only this part tells the user what differs,
        // for example 4 kept against 3 by the lines.
        if (d.kept_debit_lines != d.debit_lines)
            counts += QStringLiteral("; số dòng ghi Nợ %1 (theo dòng %2)").arg(d.kept_debit_lines).arg(d.debit_lines);
        if (d.kept_credit_lines != d.credit_lines)
            counts += QStringLiteral("; số dòng ghi Có %1 (theo dòng %2)").arg(d.kept_credit_lines).arg(d.credit_lines);
        // Nine markers and nine texts in a single call, matched by position: the partner and
        // counts texts bring their own leading comma or semicolon, so that an empty one leaves no
        // gap in the sentence.
        issues.push_back(
            {SEVERITY_ERROR, category,
             QStringLiteral("Số tổng tháng %1 của TK %2%3 khác các dòng bút toán: Nợ %4 (theo dòng %5), "
                            "Có %6 (theo dòng %7)%8. Hãy chạy \"%9\".")
                 .arg(date_utils::format_month_vn(d.month), d.account, partner, numtext::money(d.kept_debit),
                      numtext::money(d.line_debit), numtext::money(d.kept_credit), numtext::money(d.line_credit),
                      counts, PERIOD_TOTALS_REPAIR)});
    }
    if (found.size() > static_cast<size_t>(LISTED_TOTALS))
        issues.push_back({SEVERITY_ERROR, category,
                          QStringLiteral("Còn %1 số tổng tháng khác nữa.").arg(found.size() - LISTED_TOTALS)});
    const std::vector<period_totals::StockDifference> stock = period_totals::stock_differences(conn);
    for (size_t i = 0; i < stock.size() && i < static_cast<size_t>(LISTED_TOTALS); ++i) {
        const period_totals::StockDifference& d = stock[i];
        // Looked up for the findings shown, not joined beforehand. An item no longer in the list
        // is named by its id, so the difference is reported all the same.
        const auto item = db::query_one(conn, QStringLiteral("SELECT code, name FROM items WHERE id = ?"), {d.item_id});
        const QString item_text =
            item ? QStringLiteral("%1 - %2").arg(item->text(QStringLiteral("code")), item->text(QStringLiteral("name")))
                 : QString::number(d.item_id);
        // The start value stands for totals of moves without a warehouse, whose id is not above
        // zero. A warehouse id that finds no row is shown as a number.
        QString warehouse = QStringLiteral("không có kho");
        if (d.warehouse_id > 0) {
            const auto w =
                db::query_one(conn, QStringLiteral("SELECT code FROM warehouses WHERE id = ?"), {d.warehouse_id});
            warehouse =
                QStringLiteral("kho %1").arg(w ? w->text(QStringLiteral("code")) : QString::number(d.warehouse_id));
        }
        // Thirteen markers are filled by two calls: the first takes %1 to %9, the second the
        // lowest left, %10 to %13. The arguments must therefore follow the numbers exactly. A text
        // in `year` marks a yearly total; when it is empty the difference is one of a month.
        issues.push_back(
            {SEVERITY_ERROR, category,
             QStringLiteral("%1 của hàng %2 (%3) khác các dòng nhập xuất kho: số lượng nhập %4 "
                            "(theo dòng %5), xuất %6 (theo dòng %7); giá trị nhập %8 (theo dòng %9), xuất %10 "
                            "(theo dòng %11)%12. Hãy chạy \"%13\".")
                 .arg(d.year.isEmpty() ? QStringLiteral("Số tổng tháng %1").arg(date_utils::format_month_vn(d.month))
                                       : QStringLiteral("Số tổng năm %1").arg(d.year),
                      item_text, warehouse, numtext::qty(d.kept.in_qty), numtext::qty(d.moves.in_qty),
                      numtext::qty(d.kept.out_qty), numtext::qty(d.moves.out_qty), numtext::money(d.kept.in_value),
                      numtext::money(d.moves.in_value))
                 .arg(numtext::money(d.kept.out_value), numtext::money(d.moves.out_value),
                      d.kept.moves == d.moves.moves
                          ? QString()
                          : QStringLiteral("; số dòng %1 (theo dòng %2)").arg(d.kept.moves).arg(d.moves.moves),
                      PERIOD_TOTALS_REPAIR)});
    }
    if (stock.size() > static_cast<size_t>(LISTED_TOTALS))
        issues.push_back(
            {SEVERITY_ERROR, category,
             QStringLiteral("Còn %1 số tổng tháng nhập xuất kho khác nữa.").arg(stock.size() - LISTED_TOTALS)});
    return issues;
}

// The whole rebuild is one transaction, committed only at its end: totals rebuilt for some months
// and not for others would be worse than the old ones. A failure in rebuild leaves before the
// commit is reached.
void repair_period_totals(db::Connection& conn, const db::ProgressReport& report) {
    session::require_admin();
    db::Tx tx(conn);
    period_totals::rebuild(conn, report);
    tx.commit();
}

// Openings are entered against the clearing account 000, so it comes to zero once both sides are
// complete. With 500,000,000 entered in debit and 480,000,000 in credit, 20,000,000 remains and is
// reported. The size alone counts, whichever side it stands on; the sign still shows in the
// message.
std::vector<CheckIssue> check_opening_balance(db::Connection& conn) {
    const double balance = opening_balance::clearing_account_balance(conn);
    if (std::abs(balance) < OPENING_TOLERANCE) return {};
    return {{SEVERITY_WARNING, QStringLiteral("Số dư đầu kỳ"),
             QStringLiteral("Tài khoản trung gian số dư đầu kỳ (000) chưa cân bằng: chênh lệch %1. Kiểm tra lại đã "
                            "nhập đủ số dư đầu kỳ TK/tồn kho/công nợ chưa.")
                 .arg(numtext::money(balance))}};
}

std::vector<CheckIssue> check_negative_stock(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    // One pass over the moves of the active items, each item's moves by
    // date, a day's receipts first, then in the order entered.
    qint64 item = 0;
    // An item gives one finding, at the first move that takes it below zero. The moves after it
    // would mostly repeat the same shortage, so they are passed over until the next item starts.
    bool reported = false;
    double running = 0;
    // The test `move_type IS NOT 'IN'` gives 0 for receipts and 1 for the others, which puts a
    // day's receipts first. The order is what the running sum rests on: the item first, so that
    // its moves come together, then the date.
    db::query_each(
        conn,
        QStringLiteral("SELECT m.id, m.item_id, m.move_date, m.move_type, m.quantity, i.code, i.name "
                       "FROM inventory_moves m JOIN items i ON i.id = m.item_id WHERE i.active = 1 "
                       "ORDER BY m.item_id, m.move_date, m.move_type IS NOT 'IN', m.id"),
        {}, [&](const db::Row& r) {
            const qint64 item_id = r.integer(QStringLiteral("item_id"));
            if (item_id != item) {
                item = item_id;
                reported = false;
                running = 0;
            }
            if (reported) return;
            const double quantity = r.real(QStringLiteral("quantity"));
            // Whatever is not "IN" is taken off. A receipt of 10 and an issue of 12 on 5 January
            // run to 10 and then -2, so the issue is reported with that date even if 5 more arrive
            // on the 6th.
            running += r.text(QStringLiteral("move_type")) == QLatin1String("IN") ? quantity : -quantity;
            // The tolerance is compared as it stands, sign included: a running stock at or above
            // it passes. Quantities are doubles and their sums may end a trifle away from zero.
            if (running >= db::STOCK_TOLERANCE) return;
            reported = true;
            issues.push_back(
                {SEVERITY_ERROR, QStringLiteral("Tồn kho âm"),
                 QStringLiteral("Hàng hóa %1 - %2 bị âm kho (%3) tại thời điểm %4 (dòng phát sinh id=%5).")
                     .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), negative_qty(running),
                          date_utils::format_date_vn(r.opt_text(QStringLiteral("move_date"))),
                          QString::number(r.integer(QStringLiteral("id"))))});
        });
    return issues;
}

std::vector<CheckIssue> check_negative_warehouse_stock(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    // One pass over the days of each active item in each warehouse, by date:
    // a day ends after all its receipts and issues.
    std::pair<qint64, qint64> place{0, -1};
    // Works as in check_negative_stock, but for a pair of item and warehouse: one finding for each
    // pair, and a fresh start when either of the two changes.
    bool reported = false;
    double running = 0;
    // Here the moves of a day are added up before they are looked at, so the order within the day
    // has no effect: 8 transferred in and 8 issued on one date net to 0. Moves without a warehouse
    // are left out, as they belong to no place whose stock could fall short. The warehouse is
    // joined with LEFT JOIN so that moves pointing at a missing one still count.
    db::query_each(
        conn,
        QStringLiteral("SELECT m.item_id, m.warehouse_id AS place, m.move_date, "
                       "TOTAL(CASE WHEN m.move_type = 'IN' THEN m.quantity ELSE -m.quantity END) AS net, "
                       "i.code, i.name, w.code AS warehouse_code, w.name AS warehouse_name "
                       "FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                       "LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE i.active = 1 "
                       "AND m.warehouse_id IS NOT NULL "
                       "GROUP BY m.item_id, place, m.move_date ORDER BY m.item_id, place, m.move_date"),
        {}, [&](const db::Row& r) {
            const std::pair<qint64, qint64> at{r.integer(QStringLiteral("item_id")),
                                               r.integer(QStringLiteral("place"))};
            if (at != place) {
                place = at;
                reported = false;
                running = 0;
            }
            if (reported) return;
            running += r.real(QStringLiteral("net"));
            if (running >= db::STOCK_TOLERANCE) return;
            reported = true;
            // A null code means the join found no warehouse, and the finding then gives its number
            // instead of a code and name.
            const QString where =
                r.is_null(QStringLiteral("warehouse_code"))
                    ? QStringLiteral("Kho (mã số %1)").arg(at.second)
                    : QStringLiteral("Kho %1 - %2")
                          .arg(r.text(QStringLiteral("warehouse_code")), r.text(QStringLiteral("warehouse_name")));
            issues.push_back(
                {SEVERITY_ERROR, QStringLiteral("Tồn kho âm"),
                 QStringLiteral("%1 bị âm hàng %2 - %3 (%4) vào cuối ngày %5. Hãy sửa kho xuất của các phiếu xuất "
                                "liên quan sang kho có hàng, hoặc lập phiếu điều chuyển hàng vào kho này từ ngày đó "
                                "trở về trước.")
                     .arg(where, r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), negative_qty(running),
                          date_utils::format_date_vn(r.opt_text(QStringLiteral("move_date"))))});
        });
    return issues;
}

// Looks only for later purchase costs (PCPM) with no allocation row whatsoever; one row is enough
// to pass, whatever its amount. Without such rows nothing ties the cost to its receipts, so the
// advice is to delete the voucher and allocate the cost again, which writes them.
std::vector<CheckIssue> check_purchase_cost_links(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    for (const db::Row& r :
         db::query(conn, QStringLiteral("SELECT v.voucher_no, v.voucher_date FROM vouchers v "
                                        "WHERE v.voucher_type = 'PCPM' AND NOT EXISTS (SELECT 1 FROM "
                                        "purchase_cost_allocations a WHERE a.voucher_id = v.id) "
                                        "ORDER BY v.voucher_date, v.id")))
        issues.push_back(
            {SEVERITY_ERROR, QStringLiteral("Chi phí mua hàng"),
             QStringLiteral("Phiếu phân bổ chi phí mua hàng %1 ngày %2 không ghi phân bổ vào phiếu nhập nào: phiếu "
                            "nhập có thể bị xóa, sửa hoặc hủy mà chi phí vẫn nằm lại trên hàng tồn kho. Hãy xóa phiếu "
                            "này rồi phân bổ lại chi phí từ phiếu nhập.")
                 .arg(r.text(QStringLiteral("voucher_no")),
                      date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))))});
    return issues;
}

std::vector<CheckIssue> check_fee_vouchers(db::Connection& conn) {
    // The fee vouchers (not the voids of them) and their receipts, as one
    // document should stand: both, or both voided, on one date and supplier.
    QStringList gone, voided, kept, apart;
    // The LEFT JOIN keeps a fee voucher whose receipt no longer exists; an inner join would lose
    // just the worst case. IS NOT treats two nulls as the same, so two vouchers that both lack a
    // partner do not count as different, where <> would give null. A voucher is voided when
    // another names it in voided_voucher_id.
    db::query_each(
        conn,
        QStringLiteral(
            "SELECT f.voucher_no AS fee, r.voucher_no AS receipt, r.id IS NULL AS gone, "
            "EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = f.id) AS fee_voided, "
            "EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = r.id) AS receipt_voided, "
            "(f.voucher_date IS NOT r.voucher_date OR f.partner_id IS NOT r.partner_id "
            "OR COALESCE(f.invoice_no, '') <> COALESCE(r.invoice_no, '')) AS differs "
            "FROM vouchers f LEFT JOIN vouchers r ON r.id = f.fee_of_voucher_id "
            "WHERE f.fee_of_voucher_id IS NOT NULL AND f.voucher_type <> 'HDH' ORDER BY f.voucher_date, f.id"),
        {}, [&](const db::Row& r) {
            const QString fee = r.text(QStringLiteral("fee"));
            const QString receipt = r.text(QStringLiteral("receipt"));
            const bool fee_voided = r.integer(QStringLiteral("fee_voided")) != 0;
            // Asked first, since without a receipt the other columns say nothing: receipt_voided
            // comes out as 0 and the missing date reads as different. A fee voucher that is voided
            // itself leaves no debt behind, so it is passed over.
            if (r.integer(QStringLiteral("gone")) != 0) {
                if (!fee_voided) gone << fee;
            } else if (r.integer(QStringLiteral("receipt_voided")) != fee_voided) {
                (fee_voided ? kept : voided) << QStringLiteral("%1 (phiếu nhập %2)").arg(fee, receipt);
            } else if (r.integer(QStringLiteral("differs")) != 0 && !fee_voided) {
                // Reached when both stand or both are voided. Only a standing pair is compared;
                // once both are voided, a different date or supplier has no effect left to
                // correct.
                apart << QStringLiteral("%1 (phiếu nhập %2)").arg(fee, receipt);
            }
        });
    std::vector<CheckIssue> issues;
    if (!gone.isEmpty())
        issues.push_back(
            {SEVERITY_ERROR, CATEGORY_PURCHASE,
             QStringLiteral("Phiếu ghi phí của hóa đơn điện tử còn lại sau khi phiếu nhập đi kèm đã bị xóa: %1. TK "
                            "331 vẫn ghi nợ nhà cung cấp khoản phí của hóa đơn không còn phiếu nhập. Nếu hóa đơn đã "
                            "được nhập lại, hãy xóa phiếu phí này; nếu chưa, hãy nhập lại hóa đơn rồi xóa phiếu này.")
                 .arg(listed(gone))});
    if (!voided.isEmpty())
        issues.push_back({SEVERITY_ERROR, CATEGORY_PURCHASE,
                          QStringLiteral("Phiếu ghi phí của hóa đơn điện tử còn đứng trong sổ dù phiếu nhập đi kèm đã "
                                         "bị hủy: %1. Hãy hủy các phiếu phí đó (Hủy chứng từ).")
                              .arg(listed(voided))});
    if (!kept.isEmpty())
        issues.push_back({SEVERITY_ERROR, CATEGORY_PURCHASE,
                          QStringLiteral("Phiếu ghi phí của hóa đơn điện tử đã bị hủy trong khi phiếu nhập đi kèm vẫn "
                                         "còn: %1. Hãy xóa chứng từ hủy của phiếu phí, hoặc hủy cả phiếu nhập.")
                              .arg(listed(kept))});
    if (!apart.isEmpty())
        issues.push_back({SEVERITY_WARNING, CATEGORY_PURCHASE,
                          QStringLiteral("Phiếu ghi phí của hóa đơn điện tử khác ngày, nhà cung cấp hoặc số hóa đơn "
                                         "với phiếu nhập đi kèm: %1. Hãy mở phiếu nhập và lưu lại: phiếu phí theo "
                                         "ngày, nhà cung cấp và hóa đơn của phiếu nhập.")
                              .arg(listed(apart))});
    return issues;
}

std::vector<CheckIssue> check_duplicate_voucher_no(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    // The numbers held twice are found in one pass along the number index
    // (each number beside the one before it); only their vouchers are read
    // for their operation. The vouchers of one operation (an assembly or
    // disassembly writes its issues and its output under one number) count
    // as one.
    QJsonArray repeated;
    {
        // Sorting by number puts equal numbers side by side, so comparing with the row before is
        // enough and no grouping over the whole table is needed. The block closes this statement
        // before the second query starts.
        SQLite::Statement numbers(conn, "SELECT voucher_no FROM vouchers ORDER BY voucher_no");
        std::string last;
        bool named = false;
        // Keeps the first row from being compared with the still empty `last`; an empty voucher
        // number on that row would otherwise look like a repetition.
        bool first = true;
        while (numbers.executeStep()) {
            const std::string_view number = db::column_text(numbers.getColumn(0));
            if (!first && number == last) {
                // `named` sees to it that a number goes into the list once, however often it
                // occurs: A, A, A, B appends A at the second row and nothing at the third.
                if (!named) repeated.append(QString::fromUtf8(number.data(), static_cast<qsizetype>(number.size())));
                named = true;
                continue;
            }
            // A real copy, because the view points at text that belongs to the statement's current
            // row and is no longer valid after the next step.
            last.assign(number);
            named = false;
            first = false;
        }
    }
    if (repeated.isEmpty()) return issues;
    // The numbers travel as one JSON text bound to one parameter, so a long list does not run into
    // SQLite's limit on parameters. Two vouchers of operation 7 count as one and drop out through
    // HAVING, while vouchers 12 and 15 without an operation count by their own ids, as 2, and are
    // reported.
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral("SELECT voucher_no, COUNT(DISTINCT COALESCE(operation_id, id)) AS n FROM vouchers "
                            "WHERE voucher_no IN (SELECT value FROM json_each(?)) GROUP BY voucher_no HAVING n > 1"),
             {QString::fromUtf8(QJsonDocument(repeated).toJson(QJsonDocument::Compact))}))
        issues.push_back(
            {SEVERITY_WARNING, QStringLiteral("Chứng từ trùng số"),
             QStringLiteral("Số chứng từ '%1' bị trùng (%2 chứng từ cùng số).")
                 .arg(r.text(QStringLiteral("voucher_no")), QString::number(r.integer(QStringLiteral("n"))))});
    return issues;
}

namespace {

// The vouchers a table's rows name, rising, each once, stepped along as the
// vouchers come in id order.
class VoucherIds {
public:
    // Steps to the first id at once, so that holds() has something to compare with. The query must
    // give one column of ids, rising and without nulls.
    VoucherIds(db::Connection& conn, const char* sql) : read_(conn, sql) { step(); }
    // Must be asked with rising ids, since ids below the one asked for are passed for good. With
    // the list 2, 5, 9, asking for 3 moves on to 5 and answers false, asking for 5 answers true,
    // and a later question for 2 would answer false. After the end of the list the answer stays
    // false.
    bool holds(qint64 voucher) {
        while (more_ && at_ < voucher) step();
        return more_ && at_ == voucher;
    }

private:
    // Not to be called once more_ is false: SQLiteCpp throws when a finished statement is stepped
    // again without a reset. The loop in holds() tests more_ for that reason.
    void step() {
        more_ = read_.executeStep();
        if (more_) at_ = read_.getColumn(0).getInt64();
    }
    SQLite::Statement read_;
    bool more_ = false;
    qint64 at_ = 0;
};

}  // namespace

std::vector<CheckIssue> check_empty_vouchers(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    // The vouchers in id order beside the voucher ids of their lines, stock
    // moves and off-balance entries in the same order (the first two along
    // their voucher indexes): one pass over each, no search per voucher.
    VoucherIds lines(conn, "SELECT DISTINCT voucher_id FROM journal_lines ORDER BY voucher_id");
    // Moves without a voucher are left out because nulls sort first in SQLite and getInt64 would
    // read them as 0, an id no voucher asked for. The same holds for the off-balance entries
    // below.
    VoucherIds moves(
        conn, "SELECT DISTINCT voucher_id FROM inventory_moves WHERE voucher_id IS NOT NULL ORDER BY voucher_id");
    VoucherIds off_balance(
        conn, "SELECT DISTINCT voucher_id FROM off_balance_entries WHERE voucher_id IS NOT NULL ORDER BY voucher_id");
    // Sorted by id, as holds() requires. IS NOT also lets a voucher with a null type through,
    // which <> would drop; CTNB vouchers are not looked at here.
    SQLite::Statement vouchers(conn,
                               "SELECT id, voucher_no, voucher_type, voucher_date FROM vouchers "
                               "WHERE voucher_type IS NOT 'CTNB' ORDER BY id");
    while (vouchers.executeStep()) {
        const qint64 id = vouchers.getColumn(0).getInt64();
        // Each list is stepped to the voucher whatever the one before found.
        const bool has_lines = lines.holds(id);
        const bool has_moves = moves.holds(id);
        if (off_balance.holds(id) || has_lines || has_moves) continue;
        // Turns the column into a QString of its own, which outlives the row; it is only called
        // for a voucher found empty, so the others cost no text.
        const auto text = [&vouchers](int column) {
            const std::string_view t = db::column_text(vouchers.getColumn(column));
            return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        };
        issues.push_back({SEVERITY_INFO, QStringLiteral("Chứng từ rỗng"),
                          QStringLiteral("Chứng từ %1 (%2, ngày %3) không có định khoản hoặc dòng kho nào.")
                              .arg(text(1), text(2), date_utils::format_date_vn(text(3)))});
    }
    return issues;
}

// Looks at assets from two sides under one category: over_cost finds those already charged beyond
// their cost, while the comparison of the 214 openings finds the ones heading there, often long
// before the entries reach the cost. Tools have only the first test.
std::vector<CheckIssue> check_asset_over_depreciation(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    over_cost(conn, QStringLiteral("fixed_assets"), QStringLiteral("depreciation_entries"), QStringLiteral("asset_id"),
              QStringLiteral("Khấu hao vượt nguyên giá"), QStringLiteral("Tài sản"), QStringLiteral("khấu hao"),
              issues);
    unaccounted_depreciation_openings(conn, QStringLiteral("Khấu hao vượt nguyên giá"), issues);
    over_cost(conn, QStringLiteral("tools"), QStringLiteral("tool_allocation_entries"), QStringLiteral("tool_id"),
              QStringLiteral("Phân bổ vượt nguyên giá"), QStringLiteral("Công cụ"), QStringLiteral("phân bổ"), issues);
    return issues;
}

// Closing entries and reversals debit revenue and credit expenses as their ordinary work, so their
// types are left out on both sides. Expenses have a further list of types that may rightly credit
// them. What is left may still be correct, which is why it is reported as information and not as
// an error.
std::vector<CheckIssue> check_unusual_postings(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    unusual_lines(conn, QStringLiteral("debit_account"), REVENUE_PREFIXES,
                  CLOSING_VOUCHER_TYPES + REVERSAL_VOUCHER_TYPES, true, issues);
    unusual_lines(conn, QStringLiteral("credit_account"), EXPENSE_PREFIXES,
                  CLOSING_VOUCHER_TYPES + REVERSAL_VOUCHER_TYPES + LEGIT_CREDIT_EXPENSE_VOUCHER_TYPES, false, issues);
    return issues;
}

// Gathers five lists of voucher numbers in two queries and makes at most one finding of each. A
// voucher may be in several lists, for instance a receipt with neither supplier nor invoice
// number. Both queries run from the newest date back, so the numbers a message names are the most
// recent ones.
std::vector<CheckIssue> check_purchase_invoice_fields(db::Connection& conn) {
    QStringList no_partner, no_invoice, bad_serial;
    db::query_each(conn,
                   QStringLiteral("SELECT voucher_no, partner_id, invoice_no, invoice_serial FROM vouchers "
                                  "WHERE voucher_type = 'PNM' ORDER BY voucher_date DESC, id"),
                   {}, [&](const db::Row& r) {
                       const QString no = r.text(QStringLiteral("voucher_no"));
                       if (r.is_null(QStringLiteral("partner_id"))) no_partner << no;
                       // Trimmed first, so that a number made only of blanks counts as missing.
                       if (r.text(QStringLiteral("invoice_no")).trimmed().isEmpty()) no_invoice << no;
                       if (one_digit(r.text(QStringLiteral("invoice_serial")))) bad_serial << no;
                   });
    // The vouchers of the forms and imports that take an invoice's fields
    // (cash, bank and accounting vouchers, which the forms edit) with an
    // invoice of input or output VAT and no number: listed without one.
    QStringList no_number[2];  // input, output
    // A voucher may have several register rows, so the rows are grouped and MAX of the comparison
    // gives 1 as soon as one of them is of that side. A voucher with both input and output VAT
    // lands in both lists. Rows without VAT do not ask for a number here.
    db::query_each(
        conn,
        QStringLiteral("SELECT v.voucher_no, MAX(r.side = 'input') AS input, MAX(r.side = 'output') AS output "
                       "FROM vouchers v JOIN vat_invoices r ON r.voucher_id = v.id "
                       "WHERE v.voucher_type IN ('PT', 'PC', 'PKT', 'BC', 'BN') "
                       "AND TRIM(COALESCE(v.invoice_no, '')) = '' AND r.kind IN ('invoice', 'adjustment') "
                       "AND r.vat <> 0 GROUP BY v.id ORDER BY v.voucher_date DESC, v.id"),
        {}, [&no_number](const db::Row& r) {
            if (r.integer(QStringLiteral("input")) != 0) no_number[0] << r.text(QStringLiteral("voucher_no"));
            if (r.integer(QStringLiteral("output")) != 0) no_number[1] << r.text(QStringLiteral("voucher_no"));
        });
    // Holds a reference and not a copy, so the lists must be filled before and live as long as the
    // table; they are locals of the same function. The noun and the category have defaults for
    // purchase receipts, which the entries on other vouchers override.
    struct Kind {
        const QStringList& numbers;
        QString label;
        QString hint;
        QString noun = QStringLiteral("phiếu");
        QString category = CATEGORY_PURCHASE;
    };
    const Kind kinds[] = {
        {no_partner, QStringLiteral("Phiếu nhập mua chưa chọn nhà cung cấp"),
         QStringLiteral("Mở phiếu và chọn nhà cung cấp.")},
        {no_invoice, QStringLiteral("Phiếu nhập mua chưa có số hóa đơn"),
         QStringLiteral("Bổ sung số hóa đơn để đối chiếu/kê khai.")},
        {bad_serial, QStringLiteral("Phiếu nhập mua có ký hiệu hóa đơn đáng ngờ (chỉ 1 chữ số)"),
         QStringLiteral("Có thể là mẫu số bị đọc nhầm - dùng 'Sửa phiếu nhập cũ từ file XML' ở màn hình Đối chiếu hóa "
                        "đơn điện tử.")},
        {no_number[0], QStringLiteral("Chứng từ có thuế GTGT đầu vào nhưng chưa có số hóa đơn"),
         QStringLiteral("Bảng kê hóa đơn mua vào ghi các hóa đơn này không có số: mở chứng từ, ghi ký hiệu, số và ngày "
                        "hóa đơn của người bán."),
         QStringLiteral("chứng từ")},
        {no_number[1], QStringLiteral("Chứng từ có thuế GTGT đầu ra nhưng chưa có số hóa đơn"),
         QStringLiteral("Bảng kê hóa đơn bán ra ghi các hóa đơn này không có số: mở chứng từ, ghi ký hiệu, số và ngày "
                        "hóa đơn đã lập."),
         QStringLiteral("chứng từ"), QStringLiteral("Sổ hóa đơn GTGT")},
    };
    std::vector<CheckIssue> issues;
    // The count in the text is that of the whole list, since listed() shortens only the names. An
    // empty list gives no finding.
    for (const Kind& kind : kinds)
        if (!kind.numbers.isEmpty())
            issues.push_back({SEVERITY_WARNING, kind.category,
                              QStringLiteral("%1: %2 %3 (%4). %5")
                                  .arg(kind.label, QString::number(kind.numbers.size()), kind.noun,
                                       listed(kind.numbers), kind.hint)});
    return issues;
}

std::vector<CheckIssue> check_duplicate_purchase_invoices(db::Connection& conn) {
    // Every voucher that records an input invoice with a number (a receipt,
    // an accounting, cash or bank voucher, an e-invoice booked as an
    // expense), not voided, once, with the sum of its lines (none without
    // lines); both passes group these rows.
    struct Receipt {
        // `no` is the invoice number without its leading zeros, so that "0000123" and "123" are
        // one invoice. `total` stays empty for a voucher without lines, which is not the same as a
        // total of zero.
        QString voucher_no, no, serial;
        std::optional<qint64> partner_id;
        std::optional<double> total;
    };
    std::vector<Receipt> receipts;
    // SUM is used because it gives null where there are no lines; TOTAL would give 0 and make such
    // vouchers look alike in the second pass. The condition for input invoices is placed in a
    // subquery of its own, where its bare column names can only mean that one table.
    db::query_each(conn,
                   QStringLiteral("SELECT v.voucher_no, LTRIM(v.invoice_no, '0') AS no, "
                                  "COALESCE(v.invoice_serial, '') AS serial, v.partner_id, "
                                  "(SELECT SUM(jl.amount) FROM journal_lines jl WHERE jl.voucher_id = v.id) AS total "
                                  "FROM vouchers v WHERE TRIM(COALESCE(v.invoice_no, '')) <> '' AND v.id IN "
                                  "(SELECT id FROM vouchers WHERE %1) ORDER BY v.id")
                       .arg(QString::fromLatin1(entered_invoices::INPUT_INVOICE_SQL)),
                   {}, [&](const db::Row& r) {
                       Receipt receipt{r.text(QStringLiteral("voucher_no")), r.text(QStringLiteral("no")),
                                       r.text(QStringLiteral("serial")), r.opt_integer(QStringLiteral("partner_id")),
                                       std::nullopt};
                       if (!r.is_null(QStringLiteral("total"))) receipt.total = r.real(QStringLiteral("total"));
                       receipts.push_back(std::move(receipt));
                   });

    std::vector<CheckIssue> issues;
    // Pass one: the same number, serial and supplier; groups in the order
    // they first appear.
    using InvoiceKey = std::tuple<QString, QString, std::optional<qint64>>;
    // The map finds the group of a key, the vector holds the groups in the order they first
    // appear; with the map alone the findings would come sorted by invoice number. Two receipts
    // without a supplier have equal keys here and meet in one group.
    std::map<InvoiceKey, size_t> invoice_index;
    std::vector<std::pair<InvoiceKey, QStringList>> invoices;
    for (const Receipt& r : receipts) {
        const InvoiceKey key{r.no, r.serial, r.partner_id};
        // The size before the push is the place the new group will take. For a known key emplace
        // changes nothing and `it` leads to the group made earlier, so the line after next is
        // right in both cases.
        auto [it, added] = invoice_index.emplace(key, invoices.size());
        if (added) invoices.push_back({key, {}});
        invoices[it->second].second << r.voucher_no;
    }
    // The vouchers already reported as certain duplicates, kept so that the weaker second pass
    // does not repeat them.
    QSet<QString> flagged;
    for (const auto& [key, numbers] : invoices) {
        if (numbers.size() < 2) continue;
        for (const QString& n : numbers) flagged.insert(n);
        const QString& serial = std::get<1>(key);
        issues.push_back({SEVERITY_ERROR, CATEGORY_PURCHASE,
                          QStringLiteral("Hóa đơn số %1 (ký hiệu %2) bị nhập %3 lần: %4.")
                              .arg(std::get<0>(key), serial.isEmpty() ? QStringLiteral("trống") : serial,
                                   QString::number(numbers.size()), numbers.join(QStringLiteral(", ")))});
    }

    // Pass two: the same number and rounded total, receipts with lines only.
    using AmountKey = std::pair<QString, double>;
    std::map<AmountKey, size_t> amount_index;
    std::vector<std::pair<AmountKey, QStringList>> amounts;
    for (const Receipt& r : receipts) {
        // Receipts without lines have no amount to compare.
        if (!r.total) continue;
        // Rounding to a whole amount lets totals meet that differ only by fractions, such as
        // 1,100,000.4 and 1,099,999.8, and makes the double fit to be compared exactly as a key.
        // The supplier and serial are not part of this key, since a difference in them is what the
        // pass looks for.
        const AmountKey key{r.no, std::nearbyint(*r.total)};
        auto [it, added] = amount_index.emplace(key, amounts.size());
        if (added) amounts.push_back({key, {}});
        amounts[it->second].second << r.voucher_no;
    }
    for (const auto& [key, numbers] : amounts) {
        if (numbers.size() < 2) continue;
        // A group is passed over only when each of its vouchers was reported above. If PN1 and PN2
        // were, and PN9 of another supplier has the same number and total, the group is new and
        // all three are named, so that the user sees what PN9 is like.
        if (std::all_of(numbers.begin(), numbers.end(), [&](const QString& n) { return flagged.contains(n); }))
            continue;
        issues.push_back({SEVERITY_WARNING, CATEGORY_PURCHASE,
                          QStringLiteral("Hóa đơn số %1 cùng số tiền %2 xuất hiện ở %3 phiếu (%4) nhưng khác nhà cung "
                                         "cấp/ký hiệu - có thể nhập trùng.")
                              .arg(key.first, numtext::money(key.second), QString::number(numbers.size()),
                                   numbers.join(QStringLiteral(", ")))});
    }
    return issues;
}

// The receivable is taken as debit less credit and the payable as credit less debit, so a normal
// balance is positive on both and a negative one is the finding. The part read from
// partner_month_totals tests a single bound for each side and therefore counts on that table
// holding accounts of 131 and 331 only. The undated lines are added because no month total
// contains them.
std::vector<CheckIssue> check_abnormal_debt_balances(db::Connection& conn) {
    // Each partner's balances on 131 and 331 (and their sub-accounts): the
    // partner month totals of every month, and the lines without a date,
    // which count in no month (found through the date index), with their
    // vouchers' partners.
    static const QString SQL = QStringLiteral(R"SQL(
WITH lines(pid, recv, pay) AS (
    SELECT partner_id, CASE WHEN account < '132' THEN debit - credit ELSE 0 END,
           CASE WHEN account >= '331' THEN credit - debit ELSE 0 END
    FROM partner_month_totals WHERE partner_id > 0
    UNION ALL
    SELECT v.partner_id, CASE WHEN jl.debit_account >= '131' AND jl.debit_account < '132' THEN jl.amount ELSE 0 END
               - CASE WHEN jl.credit_account >= '131' AND jl.credit_account < '132' THEN jl.amount ELSE 0 END,
           CASE WHEN jl.credit_account >= '331' AND jl.credit_account < '332' THEN jl.amount ELSE 0 END
               - CASE WHEN jl.debit_account >= '331' AND jl.debit_account < '332' THEN jl.amount ELSE 0 END
    FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id WHERE jl.line_date IS NULL
)
SELECT p.id, p.name, TOTAL(l.recv) AS recv, TOTAL(l.pay) AS pay
FROM lines l JOIN partners p ON p.id = l.pid
GROUP BY p.id HAVING TOTAL(l.recv) < -1 OR TOTAL(l.pay) < -1 ORDER BY p.id
)SQL");
    std::vector<CheckIssue> issues;
    // A partner comes up when either side is below -1, a margin of one unit of money that lets
    // rounding pass. The two sides are not set off against each other.
    for (const db::Row& r : db::query(conn, SQL)) {
        const QString name = r.text(QStringLiteral("name"));
        const double recv = r.real(QStringLiteral("recv"));
        const double pay = r.real(QStringLiteral("pay"));
        // Tested again for each side, as the query returns both when only one is wrong. With 131
        // at -500,000 and 331 at 2,000,000 there is one finding, on 131; the subtraction from zero
        // shows it as 500,000.
        if (recv < -1)
            issues.push_back({SEVERITY_WARNING, CATEGORY_DEBT,
                              QStringLiteral("'%1': Phải thu (131) đang dư CÓ %2 - kiểm tra thu thừa/chưa bù trừ.")
                                  .arg(name, numtext::money(0.0 - recv))});
        if (pay < -1)
            issues.push_back({SEVERITY_WARNING, CATEGORY_DEBT,
                              QStringLiteral("'%1': Phải trả (331) đang dư NỢ %2 - kiểm tra trả thừa/chưa bù trừ.")
                                  .arg(name, numtext::money(0.0 - pay))});
    }
    return issues;
}

// One line for the head of the result: a text of its own when there is nothing to report,
// otherwise the total and the counts by severity.
QString summary(const std::vector<CheckIssue>& issues) {
    if (issues.empty()) return QStringLiteral("✔ Không phát hiện lỗi nào.");
    int errors = 0, warnings = 0, infos = 0;
    for (const CheckIssue& issue : issues) {
        if (issue.severity == SEVERITY_ERROR) ++errors;
        if (issue.severity == SEVERITY_WARNING) ++warnings;
        if (issue.severity == SEVERITY_INFO) ++infos;
    }
    // Each arg call fills the lowest marker left, so the calls must stay in the order total,
    // errors, warnings, information.
    return QStringLiteral("Tìm thấy %1 mục: %2 lỗi, %3 cảnh báo, %4 thông tin.")
        .arg(issues.size())
        .arg(errors)
        .arg(warnings)
        .arg(infos);
}

}  // namespace data_check
