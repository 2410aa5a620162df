/*
 * Collects one new item, proposes a code that follows the chosen inventory account, and inserts
 * the item when OK is pressed. The flag _code_auto_filled links the signals: while it is true,
 * each account change replaces the code, and the first edit by the user turns it off for the rest
 * of the dialog's life. try_accept runs its checks in order, stops at the first that fails, and
 * sets new_item_id only after the insert has succeeded.
 */
#include "ui/catalogs/quick_add_item_dialog.h"

#include "catalogs/catalog_codes.h"
#include "catalogs/items.h"
#include "ui/catalogs/item_forms.h"
#include "ui/widgets/guard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace ui {

QuickAddItemDialog::QuickAddItemDialog(db::Connection& conn, const QString& name, const QString& unit)
    : WorkDialog(nullptr), conn(conn) {
    setWindowTitle(QStringLiteral("Thêm mới vật tư/hàng hóa"));
    auto* form = new QFormLayout(this);

    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã hàng (vd: VT001)"));
    // textEdited fires for typing but not for setText(), so a proposal written by the program does
    // not count as the user's edit.
    connect(code_input, &QLineEdit::textEdited, this, [this] { _on_code_edited_by_user(); });
    name_input = new QLineEdit(name);
    unit_input = new QLineEdit(unit);

    account_input = new QComboBox;
    fill_inventory_account_combo(conn, account_input);
    // Connected only now: filling the combo proposes nothing by itself.
    connect(account_input, &QComboBox::currentIndexChanged, this, [this] { _suggest_code(); });

    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(button_box, &QDialogButtonBox::accepted, this, [this] { try_accept(); });
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    form->addRow(QStringLiteral("Mã hàng (tự gợi ý theo TK hạch toán):"), code_input);
    form->addRow(QStringLiteral("Tên hàng:"), name_input);
    form->addRow(QStringLiteral("Đơn vị tính:"), unit_input);
    form->addRow(QStringLiteral("TK hạch toán:"), account_input);
    form->addRow(button_box);

    // The first proposal has to be asked for here, because the account combo was filled before its
    // signal was connected.
    _suggest_code();
    // What is typed and not added is asked about before the dialog closes.
    track_unsaved_work(this, [this] { try_accept(); });
}

// Nothing sets the flag back, so even emptying the field by hand ends the proposals.
void QuickAddItemDialog::_on_code_edited_by_user() { _code_auto_filled = false; }

void QuickAddItemDialog::_suggest_code() {
    if (!_code_auto_filled) return;
    guard(this, QStringLiteral("Lỗi"), [this] { put_suggested_item_code(conn, account_input, code_input); });
}

// The name question comes after the code checks, so the user is not asked to decide about an item
// that would be refused anyway.
void QuickAddItemDialog::try_accept() {
    items::Item item;
    item.code = code_input->text().trimmed();
    item.name = name_input->text().trimmed();
    item.unit = unit_input->text().trimmed();
    item.account_code = account_input->currentData().toString();
    const QString missing = QString::fromUtf8(items::MISSING_TITLE);
    if (!guard(this, missing, [&] { items::require_code_and_name(item.code, item.name); })) return;
    const QString taken = QString::fromUtf8(items::CODE_TAKEN_TITLE);
    if (!guard(this, taken, [&] { items::require_code_free(conn, item.code); })) return;
    if (!guard(this, QString::fromUtf8(catalog_codes::TITLE), [&] { catalog_codes::require_plain(item.code); })) return;
    // Two outcomes are kept apart: guard returns false when the check itself fails, while go_on
    // stays false when the user declines. Both leave the dialog open with nothing written.
    bool go_on = false;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            go_on = _confirm_no_duplicate_name(this, conn, QStringLiteral("items"), QString::fromUtf8(ITEM_KIND_LABEL),
                                               item.name);
        }))
        return;
    if (!go_on) return;
    // A code saved elsewhere since the check above is refused here.
    std::optional<qint64> id;
    if (!guard(this, taken, [&] { id = items::add_item(conn, item); })) return;
    new_item_id = id;
    work_saved(this);
    accept();
}

}  // namespace ui
