/*
 * Decides whether an account is kept per partner by asking the period totals, and builds on that
 * answer the check that refuses a posting without a partner.
 */
#include "ledger/partner_accounts.h"

#include "core/errors.h"
#include "core/period_totals.h"

namespace partner_accounts {

// The month totals keep these accounts per partner: one rule for both.
bool is_partner_account(const QString& account) { return period_totals::is_partner_account(account); }

void refuse_missing_partner(const std::optional<qint64>& partner_id, const QString& debit_account,
                            const QString& credit_account) {
    if (partner_id) return;
    for (const QString& account : {debit_account, credit_account}) {
        if (is_partner_account(account))
            throw RefusalError(QStringLiteral("Tài khoản %1 theo dõi công nợ theo từng đối tượng: hãy chọn đối "
                                              "tượng cho chứng từ.")
                                   .arg(account));
    }
}

}  // namespace partner_accounts
