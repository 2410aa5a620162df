/*
 * Keeps the currency catalogue and one rate per currency and day, and restates the đồng balance of
 * a foreign-currency account at a period-end rate. The stored rates do not feed the revaluation:
 * revalue_account works from the rate its caller passes, gets the difference from
 * preview_revaluation, and records it as a voucher plus an fx_revaluations row holding that
 * voucher's id. The row blocks a second revaluation of the same account and month, and
 * remove_revaluation follows it back to the voucher. The deletion and its trial run share that one
 * function.
 */
#include "currency/forex.h"

#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"

#include <cmath>

namespace forex {

namespace {
const QString RATE = QStringLiteral("Tỷ giá");

// The revaluation deleted in the open transaction.
Revaluation remove_revaluation(db::Connection& conn, const QString& account_code, const QString& period) {
    // The LEFT JOIN still finds a revaluation whose voucher row is missing, with an empty number,
    // so the refusal below speaks solely of a month not revalued.
    const std::optional<db::Row> found =
        db::query_one(conn,
                      QStringLiteral("SELECT r.voucher_id, r.gain_loss, COALESCE(v.voucher_no, '') AS voucher_no "
                                     "FROM fx_revaluations r LEFT JOIN vouchers v ON v.id = r.voucher_id "
                                     "WHERE r.account_code = ? AND r.period = ?"),
                      {account_code, period});
    if (!found)
        throw RefusalError(QStringLiteral("TK %1 chưa được đánh giá lại kỳ %2.")
                               .arg(account_code, date_utils::format_month_vn(period)));
    stock_guard::delete_voucher(conn, found->integer(QStringLiteral("voucher_id")));
    // Both values come from the row read before the deletion, so they can be reported once the
    // voucher is gone.
    return {found->text(QStringLiteral("voucher_no")), found->real(QStringLiteral("gain_loss"))};
}

}  // namespace

void register_currency(db::Connection& conn, const QString& code, const QString& name) {
    // " usd " becomes "USD". The rate functions below take the code as given, so their callers
    // must pass this stored form.
    const QString normalised = code.toUpper().trimmed();
    db::Tx tx(conn);
    // The look-up does not filter on active, so a code that list_currencies leaves out is refused
    // here too.
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM currencies WHERE code=?"), {normalised}))
        throw RefusalError(QStringLiteral("Mã ngoại tệ '%1' đã tồn tại.").arg(normalised));
    db::exec(conn, QStringLiteral("INSERT INTO currencies (code, name) VALUES (?, ?)"), {normalised, name});
    tx.commit();
}

std::vector<Currency> list_currencies(db::Connection& conn) {
    std::vector<Currency> out;
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT code, name FROM currencies WHERE active=1 ORDER BY code")))
        out.push_back({row.text(QStringLiteral("code")), row.text(QStringLiteral("name"))});
    return out;
}

void set_exchange_rate(db::Connection& conn, const QString& currency_code, const QString& rate_date, double rate) {
    db::refuse_invalid_date(rate_date);
    db::refuse_invalid_figure(rate, RATE);
    // Written as a negation so that NaN, which compares false with everything, is refused as well.
    if (!(rate > 0)) throw RefusalError(QStringLiteral("Tỷ giá phải lớn hơn 0."));
    db::Tx tx(conn);
    // The conflict target relies on a unique key over currency and day; without one the statement
    // itself fails.
    db::exec(conn,
             QStringLiteral("INSERT INTO exchange_rates (currency_code, rate_date, rate) VALUES (?, ?, ?) "
                            "ON CONFLICT(currency_code, rate_date) DO UPDATE SET rate=excluded.rate"),
             {currency_code, rate_date, rate});
    tx.commit();
}

std::optional<double> get_exchange_rate(db::Connection& conn, const QString& currency_code, const QString& as_of_date) {
    // With rates stored for the 1st and the 10th, the 7th gets the rate of the 1st; a day before
    // the first stored rate gets no value.
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT rate FROM exchange_rates WHERE currency_code=? AND "
                                                  "rate_date<=? ORDER BY rate_date DESC LIMIT 1"),
                                   {currency_code, as_of_date});
    if (!row) return std::nullopt;
    return row->real(QStringLiteral("rate"));
}

std::vector<DayRate> list_exchange_rates(db::Connection& conn, const QString& currency_code, int limit) {
    std::vector<DayRate> out;
    for (const db::Row& row : db::query(conn,
                                        QStringLiteral("SELECT rate_date, rate FROM exchange_rates "
                                                       "WHERE currency_code=? ORDER BY rate_date DESC LIMIT ?"),
                                        {currency_code, limit}))
        out.push_back({row.text(QStringLiteral("rate_date")), row.real(QStringLiteral("rate"))});
    return out;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. revalue_account does not check its account against it.
const std::vector<Account>& REVALUATION_ACCOUNTS() {
    static const std::vector<Account> accounts = {
        {QStringLiteral("1112"), QStringLiteral("Tiền mặt ngoại tệ")},
        {QStringLiteral("1122"), QStringLiteral("Tiền gửi ngân hàng ngoại tệ")},
    };
    return accounts;
}

// Each sum falls back to 0 on its own, because a NULL on one side would make the whole difference
// NULL: debits of 500,000 without credits must give 500,000.
double _account_vnd_balance(db::Connection& conn, const QString& account_code, const QString& as_of_date) {
    // Each side through its own account index, by the line's date (the
    // voucher's date, kept on the line).
    const QVariant balance = db::scalar(
        conn,
        QStringLiteral(
            "SELECT COALESCE((SELECT SUM(amount) FROM journal_lines WHERE debit_account=? AND line_date<=?), 0)"
            " - COALESCE((SELECT SUM(amount) FROM journal_lines WHERE credit_account=? AND line_date<=?), 0)"),
        {account_code, as_of_date, account_code, as_of_date});
    const double value = balance.isNull() ? 0.0 : balance.toDouble();
    // Negative zero equals 0 as well, so this turns it into plain 0 and no "-0" reaches a caller.
    return value == 0 ? 0.0 : value;
}

Preview preview_revaluation(db::Connection& conn, const QString& account_code, const QString& /*currency_code*/,
                            double foreign_amount, double period_end_rate, const QString& as_of_date) {
    // 1,000 units at 25,400 are worth 25,400,000; against a book balance of 25,000,000 that is a
    // gain of 400,000. Nothing is rounded here.
    Preview p;
    p.current_vnd_balance = _account_vnd_balance(conn, account_code, as_of_date);
    p.revalued_vnd = foreign_amount * period_end_rate;
    p.gain_loss = p.revalued_vnd - p.current_vnd_balance;
    return p;
}

std::pair<qint64, double> revalue_account(db::Connection& conn, const QString& account_code,
                                          const QString& currency_code, const QString& period, double foreign_amount,
                                          double period_end_rate, const QString& date, const QString& voucher_no,
                                          const QString& description) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_figure(foreign_amount, QStringLiteral("Số dư ngoại tệ"));
    db::refuse_invalid_figure(period_end_rate, RATE);
    // A foreign amount of 0 passes: the account is then revalued to 0 and its whole remaining đồng
    // balance becomes the difference.
    if (foreign_amount < 0 || !(period_end_rate > 0))
        throw RefusalError(QStringLiteral("Số dư ngoại tệ và tỷ giá phải lớn hơn 0."));
    // The currency is no part of this key: one revaluation per account and month, whichever
    // currency it names.
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM fx_revaluations WHERE account_code=? AND period=?"),
                      {account_code, period}))
        throw RefusalError(QStringLiteral("TK %1 đã được đánh giá lại trong kỳ %2 rồi.")
                               .arg(account_code, date_utils::format_month_vn(period)));

    // Must be computed before the voucher is posted, since that voucher's own line would otherwise
    // count in the book balance.
    const double gain_loss =
        preview_revaluation(conn, account_code, currency_code, foreign_amount, period_end_rate, date).gain_loss;
    std::vector<voucher_approval::PostingLine> lines;
    // A difference such as 0.4 đồng gives no line, yet the voucher and the row are still written,
    // so the month counts as revalued.
    if (std::abs(gain_loss) >= 1) {
        const bool gain = gain_loss > 0;
        // The sign is carried by the choice of sides and the amount stays positive: a difference
        // of -300,000 on 1122 debits 413 and credits 1122 with 300,000.
        lines.push_back({gain ? account_code : FX_ACCOUNT, gain ? FX_ACCOUNT : account_code, std::abs(gain_loss),
                         std::nullopt, QStringLiteral("Đánh giá lại tỷ giá cuối kỳ ") + period});
    }
    const qint64 voucher_id = voucher_approval::_post_directly(conn, QStringLiteral("DGTG"), voucher_no, date,
                                                               description, std::nullopt, lines, std::nullopt);
    // Comes after the posting because it needs the voucher's id, the link by which
    // remove_revaluation finds what to delete.
    db::exec(conn,
             QStringLiteral("INSERT INTO fx_revaluations (account_code, currency_code, period, foreign_amount, "
                            "period_end_rate, gain_loss, voucher_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {account_code, currency_code, period, foreign_amount, period_end_rate, gain_loss, voucher_id});
    tx.commit();
    return {voucher_id, gain_loss};
}

Revaluation check_revaluation_deletion(db::Connection& conn, const QString& account_code, const QString& period) {
    return db::rolled_back(conn, [&] { return remove_revaluation(conn, account_code, period); });
}

Revaluation delete_revaluation(db::Connection& conn, const QString& account_code, const QString& period) {
    return db::in_transaction(conn, [&] { return remove_revaluation(conn, account_code, period); });
}

}  // namespace forex
