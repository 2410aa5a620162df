/*
 * Fills the account combo, proposes an item code and asks about duplicate names for the forms that
 * edit items; the proposal reads the account code that the filling stored as item data.
 */
#include "ui/catalogs/item_forms.h"

#include "catalogs/items.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ui {

void fill_inventory_account_combo(db::Connection& conn, QComboBox* combo) {
    const auto labels = items::_account_labels(conn);
    for (const auto& account : items::INVENTORY_ACCOUNTS) {
        const QString code = QString::fromLatin1(account.code);
        combo->addItem(labels.value(code, code), code);
    }
}

void put_suggested_item_code(db::Connection& conn, QComboBox* account_input, QLineEdit* code_input) {
    const QString code = items::suggest_code(conn, account_input->currentData().toString());
    // Taken after suggest_code, so a throw there leaves the field as it was. Without the blocker
    // setText would emit textChanged.
    const QSignalBlocker block(code_input);
    code_input->setText(code);
}

bool _confirm_no_duplicate_name(QWidget* parent, db::Connection& conn, const QString& table, const QString& kind_label,
                                const QString& name, const std::optional<QString>& exclude_code) {
    const std::optional<QString> found = items::find_duplicate_name(conn, table, name, exclude_code);
    if (!found) return true;
    return prompts().question(parent, QStringLiteral("Có thể đã trùng lặp"),
                              items::duplicate_name_question(kind_label, name, *found));
}

}  // namespace ui
