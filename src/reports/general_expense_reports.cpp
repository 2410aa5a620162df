#include "reports/general_expense_reports.h"

#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/voucher_approval.h"

namespace general_expense_reports {

qint64 allocate_expense_by_department(db::Connection& conn, const std::vector<DepartmentShare>& allocations,
                                      const QString& date, const QString& debit_account, const QString& credit_account,
                                      const QString& voucher_no, const QString& description,
                                      const std::optional<QString>& cost_item) {
    if (db::is_date_locked(conn, date))
        throw RefusalError(QStringLiteral("Ngày ") + date + QStringLiteral(" nằm trong kỳ đã khóa sổ."));
    std::vector<voucher_approval::PostingLine> lines;
    for (const DepartmentShare& share : allocations) {
        // The journal keeps whole đồng: a share that rounds to nothing would
        // stand as a line of 0.
        const double amount = numtext::sql_round(share.amount, 0);
        if (!(amount > 0)) continue;
        voucher_approval::PostingLine line{debit_account, credit_account, amount, cost_item,
                                           description + QStringLiteral(" - ") + share.department};
        line.department = share.department;
        lines.push_back(std::move(line));
    }
    if (lines.empty())
        throw RefusalError(QStringLiteral("Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận."));
    return db::in_transaction(conn, [&] {
        return voucher_approval::_post_directly(conn, QStringLiteral("PBCP"), voucher_no, date, description,
                                                std::nullopt, lines, db::get_current_username(conn));
    });
}

}  // namespace general_expense_reports
