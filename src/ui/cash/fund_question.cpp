/*
 * Compares what a voucher takes from each fund with that fund's balance on the voucher date, and
 * asks the user only when the result is negative. Posting lines are first reduced to amounts per
 * fund, then each fund passes through the same single-fund check. Nothing is caught here, so a
 * failed balance query reaches the caller.
 */
#include "ui/cash/fund_question.h"

#include "cash/cash_vouchers.h"
#include "core/date_utils.h"
#include "core/numtext.h"
#include "ui/widgets/prompts.h"

namespace ui {

bool confirm_fund_covers(QWidget* parent, db::Connection& conn, const QString& fund_account, const QString& date,
                         double amount, std::optional<qint64> left_out) {
    const double before = cash_vouchers::fund_balance_on(conn, fund_account, date, left_out);
    const double after = before - amount;
    // Emptying the fund exactly to zero needs no question. With 3,000,000 left and 5,000,000 to
    // pay, `after` is -2,000,000, and the message shows it negated as 2,000,000 after the word ÂM.
    if (after >= 0) return true;
    const QString fund = fund_account.startsWith(QLatin1String("111"))
                             ? QStringLiteral("Quỹ tiền mặt (TK %1)").arg(fund_account)
                             : QStringLiteral("Tiền gửi ngân hàng (TK %1)").arg(fund_account);
    return prompts().question(
        parent, QStringLiteral("Quỹ không đủ tiền"),
        QStringLiteral("%1 ngày %2 chỉ còn %3đ, phiếu này chi %4đ: sau phiếu, số dư sẽ ÂM %5đ.\n\n"
                       "Hãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?")
            .arg(fund, date_utils::format_date_vn(date), numtext::money(before), numtext::money(amount),
                 numtext::money(-after)));
}

bool confirm_funds_cover(QWidget* parent, db::Connection& conn, const std::vector<voucher_approval::PostingLine>& lines,
                         const QString& date, std::optional<qint64> left_out) {
    return confirm_funds_taken(parent, conn, cash_vouchers::funds_taken(lines), date, left_out);
}

bool confirm_funds_taken(QWidget* parent, db::Connection& conn, const std::vector<cash_vouchers::FundTaken>& funds,
                         const QString& date, std::optional<qint64> left_out) {
    // The first refusal ends the loop, so later funds are not asked about. An empty list returns
    // true.
    for (const cash_vouchers::FundTaken& fund : funds)
        if (!confirm_fund_covers(parent, conn, fund.account, date, fund.amount, left_out)) return false;
    return true;
}

}  // namespace ui
