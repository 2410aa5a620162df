#pragma once
// The accounts whose balance the books keep partner by partner: receivables
// (131 and its sub-accounts) and payables (331 and its sub-accounts). The
// partner ledger, the debt summaries and the statement of financial position
// read them per partner through the voucher's partner, so a line on one of
// them without a partner would sit on the account and in no partner's books.

#include <QString>

#include <optional>

namespace partner_accounts {

// Whether the books keep `account` per partner (131..., 331...).
bool is_partner_account(const QString& account);

// Refuses a line on a partner account of a voucher without partner:
// "Tài khoản <account> theo dõi công nợ theo từng đối tượng: hãy chọn đối
// tượng cho chứng từ." (the first of the two accounts that is one).
void refuse_missing_partner(const std::optional<qint64>& partner_id, const QString& debit_account,
                            const QString& credit_account = QString());

}  // namespace partner_accounts
