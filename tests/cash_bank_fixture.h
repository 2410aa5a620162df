#pragma once
// A small set of posted cash and bank books for the tests of the cash and
// bank reports, with figures worked out by hand. The period of interest is
// 28 February to 31 March 2025 (a month back from 31 March 2025).
//
//   2025-01-10 SDDK SD01  1111/000   10,000,000
//   2025-02-10 PC   PC001  642/112    2,500,000   (112 overdrawn: -2,500,000)
//   2025-03-05 PT   PT001  111/131      500,000
//   2025-03-05 PC   PC002  642/111      200,000
//   2025-03-10 UNC  UN001 1121/1111   3,000,000   (cash to the bank)
//   2025-03-12 PKT  PK002  156/331      700,000   (no cash or bank line)
//   2025-03-15 PKT  PK001 1121/1121     100,000   (the account on both sides)
//   2025-03-20 BC   BC001 1121/131    1,000,000   (no description)
//   2025-04-02 PT   PT002  111/131       50,000
//
// Within the period (opening, debit, credit, closing):
//   111 0, 500,000, 200,000, 300,000 | 1111 10,000,000, 0, 3,000,000, 7,000,000 |
//   112 -2,500,000, 0, 0, -2,500,000 | 1121 0, 4,100,000, 100,000, 4,000,000 |
//   131 0, 0, 1,500,000 | 156 0, 700,000, 0 | 331 0, 0, 700,000 |
//   642 2,500,000, 200,000, 0 | 000 -10,000,000, 0, 0
// Receipts journal: 500,000 + 3,000,000 + 100,000 + 1,000,000 = 4,600,000;
// payments journal: 200,000 + 3,000,000 + 100,000 = 3,300,000.
//
// Revaluations (period, account, currency, foreign balance, gain or loss):
//   2024-02 1122 USD 1,000.00 | 2024-03 1122 USD 12,500.50 +12,500 |
//   2024-04 1112 USD 2,000.00 -1,250,000 | 2024-04 1122 USD 12,500.50 +30,000 |
//   2024-05 1123 EUR 500.00 +5,000 (an account not in the chart) | 2024-06 1112 USD

#include "core/db.h"
#include "ledger/partner_accounts.h"
#include "ledger/voucher_approval.h"
#include "support.h"

namespace testing_support {

struct CashBankBooks {
    explicit CashBankBooks(db::Connection& conn) {
        auto post = [&](const char* type, const char* no, const char* date, const char* description, const char* debit,
                        const char* credit, double amount) {
            voucher_approval::submit_or_post(conn, QString::fromUtf8(type), QString::fromUtf8(no),
                                             QString::fromUtf8(date), QString::fromUtf8(description),
                                             partner_accounts::is_partner_account(QString::fromUtf8(credit))
                                                 ? std::optional<qint64>(any_partner(conn))
                                                 : std::nullopt,
                                             {{debit, credit, amount, std::nullopt, std::nullopt}}, std::nullopt);
        };
        post("SDDK", "SD01", "2025-01-10", "Số dư tiền mặt", "1111", "000", 10000000);
        post("PC", "PC001", "2025-02-10", "Chi phí ngân hàng", "642", "112", 2500000);
        post("PT", "PT001", "2025-03-05", "Thu tiền khách hàng", "111", "131", 500000);
        post("PC", "PC002", "2025-03-05", "Chi tiếp khách", "642", "111", 200000);
        post("UNC", "UN001", "2025-03-10", "Nộp tiền vào ngân hàng", "1121", "1111", 3000000);
        post("PKT", "PK002", "2025-03-12", "Nhập hàng", "156", "331", 700000);
        post("PKT", "PK001", "2025-03-15", "Điều chỉnh", "1121", "1121", 100000);
        post("BC", "BC001", "2025-03-20", "", "1121", "131", 1000000);
        post("PT", "PT002", "2025-04-02", "Thu tiền tháng 4", "111", "131", 50000);

        auto revalued = [&](const char* period, const char* account, const char* currency, double foreign, double rate,
                            double gain) {
            db::exec(conn,
                     QStringLiteral("INSERT INTO fx_revaluations (period, account_code, currency_code, foreign_amount, "
                                    "period_end_rate, gain_loss) VALUES (?, ?, ?, ?, ?, ?)"),
                     {QString::fromUtf8(period), QString::fromUtf8(account), QString::fromUtf8(currency), foreign, rate,
                      gain});
        };
        revalued("2024-02", "1122", "USD", 1000, 24000, 1000);
        revalued("2024-03", "1122", "USD", 12500.5, 24100, 12500);
        revalued("2024-04", "1122", "USD", 12500.5, 24200, 30000);
        revalued("2024-04", "1112", "USD", 2000, 23500, -1250000);
        revalued("2024-05", "1123", "EUR", 500, 27000, 5000);
        revalued("2024-06", "1112", "USD", 2000, 23600, 20000);
    }
};

}  // namespace testing_support
