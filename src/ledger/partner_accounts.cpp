#include "ledger/partner_accounts.h"

#include "core/errors.h"

namespace partner_accounts {

bool is_partner_account(const QString& account) {
    return account.startsWith(QLatin1String("131")) || account.startsWith(QLatin1String("331"));
}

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
