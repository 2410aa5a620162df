/*
 * Builds two choosers: a fixed list matched by account code, and free text with department names
 * as suggestions.
 */
#include "ui/widgets/expense_combos.h"

#include "core/simple_dictionaries.h"

#include <QComboBox>

namespace ui {

QComboBox* make_expense_account_combo(const QString& stored) {
    auto* combo = new QComboBox;
    for (const auto& [label, code] : EXPENSE_ACCOUNT_OPTIONS) combo->addItem(label, code);
    if (stored.isEmpty()) return combo;
    int index = combo->findData(stored);
    // With the three options, a stored "641" is not found, is appended at index 3 and gets
    // selected.
    if (index < 0) {
        combo->addItem(stored, stored);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
    return combo;
}

QComboBox* make_department_combo(db::Connection& conn, const std::optional<QString>& shown) {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    for (const db::Row& row : simple_dictionaries::list_entries(conn, QStringLiteral("departments")))
        combo->addItem(row.text(QStringLiteral("name")));
    // Only the text changes, not the current index, so the choice must be read from currentText().
    if (shown) combo->setEditText(*shown);
    return combo;
}

}  // namespace ui
