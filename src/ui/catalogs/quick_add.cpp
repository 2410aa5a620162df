/*
 * Runs a quick-add dialog for a combo box and, once it ends accepted, reads the new record back by
 * id and makes it the combo's current entry. The four adders share this path through put_new and
 * _select_new, and the row and button builders wrap them in click handlers that run under guard.
 * The warehouse and contract dialogs are implemented here too; each stores its new id before
 * calling accept(), because the adder reads that id as soon as exec() returns. The click handlers
 * keep a reference to the connection and a bare pointer to the combo, so both must stay alive as
 * long as the button can be clicked.
 */
#include "ui/catalogs/quick_add.h"

#include "catalogs/contracts.h"
#include "core/db_numbering.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/guard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace ui {
namespace {

// The row must carry the columns code and name, so a query passed to put_new has to select both:
// code KHO001 and name Main give "KHO001 - Main".
QString code_and_name(const db::Row& row) {
    return row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name"));
}

// Reads the new record and puts it into the combo.
std::optional<qint64> put_new(db::Connection& conn, QComboBox* combo, const std::optional<qint64>& id,
                              const QString& sql, bool with_unit = false) {
    // A missing id, or an id whose row is not found, leaves the combo untouched and counts as
    // nothing added, so partner_row does not run its on_added either.
    if (!id) return std::nullopt;
    const auto row = db::query_one(conn, sql, {*id});
    if (!row) return std::nullopt;
    QString text = code_and_name(*row);
    // Needs the unit column in the query, which only the item adder selects: VT001, Steel and kg
    // give "VT001 - Steel (kg)".
    if (with_unit) text += QStringLiteral(" (") + row->text(QStringLiteral("unit")) + QStringLiteral(")");
    _select_new(combo, text, *id);
    return id;
}

// Adding the widgets to the layout makes the holder their parent, so it owns the combo and the
// button from then on. The holder itself starts without a parent, and the caller must place it.
QWidget* row_holder(QComboBox* combo, QPushButton* button) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo, 1);
    layout->addWidget(button);
    return holder;
}

}  // namespace

// The completer works on a copy of the texts taken now, so this has to run again whenever entries
// are added. Blank entries are skipped so that an empty choice is not offered while typing.
void _refresh_completer(QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        if (!combo->itemText(i).isEmpty()) texts << combo->itemText(i);
    set_contains_completer(combo, texts);
}

// An id that is already listed is only chosen: no second entry appears and the text shown for it
// stays as it was. After an insertion the entry is searched for again, so the choice does not
// depend on where the combo placed it.
void _select_new(QComboBox* combo, const QString& text, qint64 id) {
    if (find_entry(combo, id) < 0) {
        combo->addItem(text, id);
        _refresh_completer(combo);
    }
    combo->setCurrentIndex(find_entry(combo, id));
}

// Only the type is proposed; the name field starts blank. The dialog lives on the stack, so its id
// is handed to put_new before the function returns and destroys it.
std::optional<qint64> add_partner_to_combo(db::Connection& conn, QComboBox* combo, const QString& partner_type) {
    QuickAddPartnerDialog dialog(conn, QString(), partner_type);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return put_new(conn, combo, dialog.new_partner_id, QStringLiteral("SELECT code, name FROM partners WHERE id=?"));
}

std::optional<qint64> add_item_to_combo(db::Connection& conn, QComboBox* combo) {
    QuickAddItemDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The last argument makes put_new append the unit, which is why this query reads one column
    // more than the others.
    return put_new(conn, combo, dialog.new_item_id, QStringLiteral("SELECT code, name, unit FROM items WHERE id=?"),
                   true);
}

std::optional<qint64> add_warehouse_to_combo(db::Connection& conn, QComboBox* combo) {
    QuickAddWarehouseDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return put_new(conn, combo, dialog.new_warehouse_id,
                   QStringLiteral("SELECT code, name FROM warehouses WHERE id=?"));
}

std::optional<qint64> add_contract_to_combo(db::Connection& conn, QComboBox* combo) {
    QuickAddContractDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return put_new(conn, combo, dialog.new_contract_id, QStringLiteral("SELECT code, name FROM contracts WHERE id=?"));
}

// Has its own click handler instead of using adder_button because add_partner_to_combo takes a
// third parameter, the type, and so does not match Adder.
QWidget* partner_row(db::Connection& conn, QComboBox* combo, const QString& partner_type, const QString& button_text,
                     std::function<void()> on_added) {
    auto* button = new QPushButton(button_text);
    // The button is also the context object, so the connection ends when the button is destroyed.
    // The type and the callback are copied because the caller's arguments are gone by the time of
    // a click.
    QObject::connect(button, &QPushButton::clicked, button, [&conn, combo, partner_type, on_added] {
        guard(combo, QStringLiteral("Lỗi"), [&] {
            // An empty on_added is the default and calling it would throw, hence the test. It runs
            // after the combo has its new choice, so the callback can read it from there.
            if (add_partner_to_combo(conn, combo, partner_type) && on_added) on_added();
        });
    });
    return row_holder(combo, button);
}

namespace {

// The adder is moved into the handler and lives as long as the connection. Its returned id is
// dropped here: the effect a click leaves is the combo's new choice.
QPushButton* adder_button(db::Connection& conn, QComboBox* combo, const QString& text, Adder adder) {
    auto* button = new QPushButton(text);
    QObject::connect(button, &QPushButton::clicked, button, [&conn, combo, adder = std::move(adder)] {
        guard(combo, QStringLiteral("Lỗi"), [&] { adder(conn, combo); });
    });
    return button;
}

}  // namespace

QPushButton* item_button(db::Connection& conn, QComboBox* combo) {
    return adder_button(conn, combo, QStringLiteral("Thêm mới hàng hóa..."), add_item_to_combo);
}

QWidget* item_row(db::Connection& conn, QComboBox* combo) {
    return row_holder(combo, adder_button(conn, combo, QStringLiteral("+ Hàng hóa mới..."), add_item_to_combo));
}

QWidget* combo_with_add_button(db::Connection& conn, QComboBox* combo, const QString& text, Adder adder) {
    return row_holder(combo, adder_button(conn, combo, text, std::move(adder)));
}

// ---------------------------------------------------------------- warehouse dialog

QuickAddWarehouseDialog::QuickAddWarehouseDialog(db::Connection& conn) : WorkDialog(nullptr), conn(conn) {
    setWindowTitle(QStringLiteral("Thêm mới kho"));
    auto* form = new QFormLayout(this);
    // The code is proposed once, when the dialog opens. The field stays editable, and try_accept
    // registers whatever it holds at that moment.
    code_input = new QLineEdit(db::next_quick_add_code(conn, QStringLiteral("warehouses"), QStringLiteral("KHO"), 3));
    name_input = new QLineEdit;
    account_input = new QComboBox;
    // The entry without a specific account carries an empty QVariant as its data; the others carry
    // the account code as text, not the label shown.
    account_input->addItem(QStringLiteral("(Không gắn TK cụ thể)"), QVariant());
    account_input->addItem(QStringLiteral("156 - Hàng hóa"), QStringLiteral("156"));
    account_input->addItem(QStringLiteral("152 - Nguyên liệu, vật liệu"), QStringLiteral("152"));
    account_input->addItem(QStringLiteral("153 - Công cụ, dụng cụ"), QStringLiteral("153"));
    account_input->addItem(QStringLiteral("155 - Thành phẩm"), QStringLiteral("155"));
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(button_box, &QDialogButtonBox::accepted, this, [this] { try_accept(); });
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(QStringLiteral("Mã kho:"), code_input);
    form->addRow(QStringLiteral("Tên kho:"), name_input);
    form->addRow(QStringLiteral("TK hạch toán:"), account_input);
    form->addRow(button_box);
    // What is typed and not added is asked about before the dialog closes.
    track_unsaved_work(this, [this] { try_accept(); });
}

// A false answer from the registration leaves the dialog open with its fields as typed and
// new_warehouse_id still empty.
void QuickAddWarehouseDialog::try_accept() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (!register_typed_warehouse(this, conn, code, name, account_input)) return;
    std::optional<qint64> id;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            // The registration only answers yes or no, so the id is looked up by the same trimmed
            // code that was just registered.
            id = db::scalar(conn, QStringLiteral("SELECT id FROM warehouses WHERE code=?"), {code}).toLongLong();
        }))
        return;
    new_warehouse_id = id;
    // Reported as saved before accept(), so that closing the dialog does not ask about work that
    // is already stored.
    work_saved(this);
    accept();
}

// ---------------------------------------------------------------- contract dialog

QuickAddContractDialog::QuickAddContractDialog(db::Connection& conn) : WorkDialog(nullptr), conn(conn) {
    setWindowTitle(QStringLiteral("Thêm mới hợp đồng"));
    auto* form = new QFormLayout(this);
    code_input = new QLineEdit(db::next_quick_add_code(conn, QStringLiteral("contracts"), QStringLiteral("HD"), 3));
    name_input = new QLineEdit;
    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(button_box, &QDialogButtonBox::accepted, this, [this] { try_accept(); });
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(QStringLiteral("Mã hợp đồng:"), code_input);
    form->addRow(QStringLiteral("Tên hợp đồng:"), name_input);
    form->addRow(button_box);
    // What is typed and not added is asked about before the dialog closes.
    track_unsaved_work(this, [this] { try_accept(); });
}

// Works in two guarded steps with separate titles: missing fields first, then the insert itself.
// If either step fails the dialog stays open and new_contract_id stays empty, so the adder has
// nothing to put into the combo.
void QuickAddContractDialog::try_accept() {
    contracts::NewContract contract;
    contract.code = code_input->text().trimmed();
    contract.name = name_input->text().trimmed();
    if (!guard(this, QString::fromUtf8(contracts::MISSING_TITLE),
               [&] { contracts::require_code_and_name(contract.code, contract.name); }))
        return;
    std::optional<qint64> id;
    if (!guard(this, QString::fromUtf8(contracts::ADD_REFUSED_TITLE),
               [&] { id = contracts::add_contract(conn, contract); }))
        return;
    new_contract_id = id;
    work_saved(this);
    accept();
}

}  // namespace ui
