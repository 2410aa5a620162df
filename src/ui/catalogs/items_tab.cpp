/*
 * Keeps the item list, its search and the form that adds, updates or deactivates items. Typing in
 * the search box reloads the table, and so does a successful save or deactivation. A flag decides
 * whether a change of account may overwrite the code field: typing a code turns it off, a
 * completed save turns it on again. Saving passes a chain of guarded checks before it reaches the
 * database.
 */
#include "ui/catalogs/items_tab.h"

#include "catalogs/catalog_codes.h"
#include "catalogs/items.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/catalogs/item_forms.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

QDoubleSpinBox* number_box(double maximum, int decimals, double value) {
    auto* box = new NumberBox;
    // Range and decimals come before the value, because setValue clamps and rounds to what is set
    // at that moment.
    box->setRange(0, maximum);
    box->setDecimals(decimals);
    box->setValue(value);
    return box;
}

std::optional<double> opt_real(const db::Row& row, const QString& column) {
    // nullopt lets the text functions tell a missing number from a stored 0.
    if (row.is_null(column)) return std::nullopt;
    return row.real(column);
}

// A limit box: 0 means no limit.
std::optional<double> limit_of(const QDoubleSpinBox* box) {
    if (box->value() == 0) return std::nullopt;
    return box->value();
}

}  // namespace

ItemsTab::ItemsTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);

    search_box = add_search_row(layout);
    connect(search_box, &QLineEdit::textChanged, this, [this] { reload(); });

    table = catalog_table({QStringLiteral("Mã hàng"), QStringLiteral("Tên hàng"), QStringLiteral("Đơn vị tính"),
                           QStringLiteral("TK hạch toán"), QStringLiteral("Tồn tối thiểu"),
                           QStringLiteral("Tồn tối đa"), QStringLiteral("ĐVT phụ (hệ số quy đổi)")});
    layout->addWidget(table);

    auto* form_row = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã hàng (tự gợi ý - có thể sửa)"));
    // textEdited fires for the user's typing but not for setText, so a proposed code does not
    // switch the proposals off.
    connect(code_input, &QLineEdit::textEdited, this, [this] { _on_code_edited_by_user(); });
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên hàng"));
    unit_input = new QLineEdit;
    unit_input->setPlaceholderText(QStringLiteral("ĐVT (cái, kg, m...)"));
    account_input = new QComboBox;
    // this->conn names the member; plain conn would mean the constructor's parameter, which the
    // lambda does not capture.
    guard(this, QStringLiteral("Lỗi"), [this] { fill_inventory_account_combo(this->conn, account_input); });
    // Connected only now: filling the combo proposes nothing by itself.
    connect(account_input, &QComboBox::currentIndexChanged, this, [this] { _suggest_code(); });
    auto* save_button = new QPushButton(QStringLiteral("Thêm / Cập nhật"));
    // add_item guards its catalogue calls itself, so the click is connected without an outer
    // guard.
    connect(save_button, &QPushButton::clicked, this, [this] { add_item(); });
    auto* delete_button = new QPushButton(QStringLiteral("Xóa"));
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_item(); });
    for (QWidget* w :
         std::initializer_list<QWidget*>{code_input, name_input, unit_input, account_input, save_button, delete_button})
        form_row->addWidget(w);
    layout->addLayout(form_row);

    auto* stock_row = new QHBoxLayout;
    min_stock_input = number_box(1000000000, 2, 0);
    max_stock_input = number_box(1000000000, 2, 0);
    secondary_unit_input = new QLineEdit;
    secondary_unit_input->setPlaceholderText(QStringLiteral("ĐVT phụ (vd: thùng)"));
    // Starts at 1, one secondary unit for one main unit, and takes four decimals, for factors such
    // as 0.0125.
    conversion_factor_input = number_box(1000000, 4, 1);
    stock_row->addWidget(new QLabel(QStringLiteral("Tồn tối thiểu:")));
    stock_row->addWidget(min_stock_input);
    stock_row->addWidget(new QLabel(QStringLiteral("Tồn tối đa:")));
    stock_row->addWidget(max_stock_input);
    stock_row->addWidget(secondary_unit_input);
    stock_row->addWidget(new QLabel(QStringLiteral("1 ĐVT phụ = ... ĐVT chính:")));
    stock_row->addWidget(conversion_factor_input);
    layout->addLayout(stock_row);

    _code_auto_filled = true;
    _suggest_code();
    track_unsaved_work(this, [this] { add_item(); });
    reload();
}

// Deleting the text by hand counts as an edit too; afterwards a change of account leaves the field
// alone until the next save.
void ItemsTab::_on_code_edited_by_user() { _code_auto_filled = false; }

void ItemsTab::_suggest_code() {
    if (!_code_auto_filled) return;
    guard(this, QStringLiteral("Lỗi"), [this] { put_suggested_item_code(conn, account_input, code_input); });
}

void ItemsTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void ItemsTab::_reload_body() {
    const auto rows = items::list_active(conn, search_box->text());
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& it = rows[static_cast<size_t>(r)];
        // delete_item later finds the record through the id on this cell.
        table->setItem(r, 0, code_item(it.text(QStringLiteral("code")), it.integer(QStringLiteral("id"))));
        table->setItem(r, 1, new QTableWidgetItem(it.text(QStringLiteral("name"))));
        table->setItem(r, 2, new QTableWidgetItem(it.text(QStringLiteral("unit"))));
        table->setItem(r, 3, new QTableWidgetItem(it.text(QStringLiteral("account_code"))));
        table->setItem(r, 4, new QTableWidgetItem(items::limit_text(opt_real(it, QStringLiteral("min_stock")))));
        table->setItem(r, 5, new QTableWidgetItem(items::limit_text(opt_real(it, QStringLiteral("max_stock")))));
        table->setItem(
            r, 6,
            new QTableWidgetItem(items::secondary_unit_text(it.opt_text(QStringLiteral("secondary_unit")),
                                                            opt_real(it, QStringLiteral("conversion_factor")))));
    }
}

// Adds the item or updates the one with the typed code. The checks run in order: code and name
// present, plain form of a new code, the duplicate-name question, then the save. The first refusal
// returns with the inputs untouched.
void ItemsTab::add_item() {
    items::Item item;
    item.code = code_input->text().trimmed();
    item.name = name_input->text().trimmed();
    item.unit = unit_input->text().trimmed();
    item.account_code = account_input->currentData().toString();
    item.min_stock = limit_of(min_stock_input);
    item.max_stock = limit_of(max_stock_input);
    const QString secondary = secondary_unit_input->text().trimmed();
    // Unit and factor go together: with "thùng" and 24, one thùng is 24 main units; with a blank
    // unit the number in the factor box is ignored, even if it is not 1.
    if (!secondary.isEmpty()) {
        item.secondary_unit = secondary;
        item.conversion_factor = conversion_factor_input->value();
    }

    if (!guard(this, QString::fromUtf8(items::MISSING_TITLE),
               [&] { items::require_code_and_name(item.code, item.name); }))
        return;
    // The form of the code is checked just for a code that find_item does not know, so an existing
    // item can still be updated whatever its code looks like.
    if (!guard(this, QString::fromUtf8(catalog_codes::TITLE), [&] {
            if (!items::find_item(conn, item.code)) catalog_codes::require_plain(item.code);
        }))
        return;
    // guard tells whether the question ran without a throw, go_on what came out of it; the save
    // needs both.
    bool go_on = false;
    // The item's own code is passed as the excluded one, otherwise an update would find the item
    // itself as a duplicate.
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            go_on = _confirm_no_duplicate_name(this, conn, QStringLiteral("items"), QString::fromUtf8(ITEM_KIND_LABEL),
                                               item.name, item.code);
        }))
        return;
    if (!go_on) return;
    if (!guard(this, QStringLiteral("Không thể lưu"), [&] { items::save_item(conn, item); })) return;

    name_input->clear();
    unit_input->clear();
    secondary_unit_input->clear();
    min_stock_input->setValue(0);
    max_stock_input->setValue(0);
    conversion_factor_input->setValue(1);
    // Set before _suggest_code, which would return at once otherwise. This comes after the save,
    // so the code just stored already counts as taken. The code field is not cleared above because
    // the proposal for the account still chosen replaces its text.
    _code_auto_filled = true;
    _suggest_code();
    work_saved(this);
    reload();
}

// Deactivates the chosen item after a question. Without a chosen row, or without a code cell on
// it, the method ends silently; the form inputs are not touched.
void ItemsTab::delete_item() {
    const int r = chosen_row(table);
    if (r < 0) return;
    const std::optional<qint64> id = row_id(table, r);
    if (!id) return;
    if (!prompts().question(this, QStringLiteral("Xác nhận"),
                            QStringLiteral("Xóa hàng %1?").arg(table->item(r, 0)->text())))
        return;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { items::deactivate_item(conn, *id); })) return;
    reload();
}

}  // namespace ui
