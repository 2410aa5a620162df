/*
 * Offers the accounts that pass a filter in an editable combo and gives back the code chosen or
 * typed. The constructor sets up the search and fills the list; later reloads keep the choice
 * where it is still listed.
 */
#include "ui/reports/account_picker.h"

#include "catalogs/accounts.h"

#include <QCompleter>

namespace ui {

namespace {

// With both lists filled a code must satisfy both. The prefix "112" lets 1121 through and stops
// 1111.
bool passes(const QString& code, const AccountFilter& filter) {
    if (!filter.codes.isEmpty() && !filter.codes.contains(code)) return false;
    if (filter.prefixes.isEmpty()) return true;
    for (const QString& prefix : filter.prefixes)
        if (code.startsWith(prefix)) return true;
    return false;
}

}  // namespace

AccountPicker::AccountPicker(db::Connection& conn, AccountFilter filter, QWidget* parent)
    : QComboBox(parent), conn_(conn), filter_(std::move(filter)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto* search = new QCompleter(model(), this);
    search->setCompletionMode(QCompleter::PopupCompletion);
    search->setFilterMode(Qt::MatchContains);
    search->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(search);
    load_accounts();
}

void AccountPicker::load_accounts() {
    const QString chosen = currentData().toString();
    // Blocked so that listeners do not see the passing states of the refill.
    const bool blocked = blockSignals(true);
    clear();
    for (const db::Row& row : chart_of_accounts::list_accounts(conn_)) {
        const QString code = row.text(QStringLiteral("code"));
        if (passes(code, filter_)) addItem(code + QStringLiteral(" - ") + row.text(QStringLiteral("name")), code);
    }
    const int again = chosen.isEmpty() ? -1 : findData(chosen);
    setCurrentIndex(again >= 0 ? again : (count() > 0 ? 0 : -1));
    blockSignals(blocked);
}

QString AccountPicker::code() const {
    // Goes by the text, because typing can leave the current index on an older entry. An unlisted
    // "1121 - abc" gives "1121".
    const int index = findText(currentText());
    if (index >= 0) return itemData(index).toString();
    return currentText().section(QStringLiteral(" - "), 0, 0).trimmed();
}

}  // namespace ui
