#pragma once
// Where a cost is charged: the expense accounts offered for an asset, a tool
// or an employee, and the department chooser. The asset and payroll screens
// share both.

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;

namespace ui {

// (label shown, account code stored), in the order offered.
inline const std::vector<std::pair<QString, QString>> EXPENSE_ACCOUNT_OPTIONS{
    {QStringLiteral("6421 - Chi phí bán hàng"), QStringLiteral("6421")},
    {QStringLiteral("6422 - Chi phí quản lý doanh nghiệp"), QStringLiteral("6422")},
    {QStringLiteral("154 - Chi phí sản xuất, kinh doanh dở dang"), QStringLiteral("154")},
};

// A combo, not editable, of EXPENSE_ACCOUNT_OPTIONS (the code as item data)
// showing `stored`: the first option when `stored` is empty; a stored code
// that is none of the options is added as an entry of its own, so that what
// is stored is shown and saved back unchanged.
QComboBox* make_expense_account_combo(const QString& stored = QString());

// An editable combo of the names of the active departments (by code, no
// item data); any text may be typed. It shows `shown` when given (blank for
// the empty text, a name outside the list as it is), else the first
// department. Reads the dictionary once.
QComboBox* make_department_combo(db::Connection& conn, const std::optional<QString>& shown = std::nullopt);

}  // namespace ui
