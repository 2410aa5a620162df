#pragma once
// Statement pieces the assistant's units share.

#include <QString>

namespace smart_assistant {

// A partner's balance on 131 and its sub-accounts (debit minus credit) over
// journal_lines jl.
inline const QString RECEIVABLE_BALANCE_SUM = QStringLiteral(
    "COALESCE(SUM(CASE WHEN jl.debit_account >= '131' AND jl.debit_account < '132' THEN jl.amount ELSE 0 END),0) - "
    "COALESCE(SUM(CASE WHEN jl.credit_account >= '131' AND jl.credit_account < '132' THEN jl.amount ELSE 0 END),0)");

}  // namespace smart_assistant
