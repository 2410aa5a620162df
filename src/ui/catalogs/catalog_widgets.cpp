/*
 * Builds the widgets and runs the small steps that catalogue screens have in common. code_item
 * writes a record id onto the cell of column 0 and row_id reads it back, so a screen gets from a
 * chosen row to its record without parsing text. Input from a warehouse form passes two guards:
 * first the check of the typed text, then the registration.
 */
#include "ui/catalogs/catalog_widgets.h"

#include "core/errors.h"
#include "stock/inventory.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/unsaved_work.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace ui {
namespace {

// code_item and row_id must agree on this role; with two different ones row_id would return 0 for
// a filled row.
constexpr int ID_ROLE = Qt::UserRole + 1;

}  // namespace

QTableWidget* catalog_table(const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // Section 1 must exist, so `headers` needs at least two entries.
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

QTableWidgetItem* code_item(const QString& code, qint64 id) {
    auto* item = new QTableWidgetItem(code);
    item->setData(ID_ROLE, id);
    return item;
}

std::optional<qint64> row_id(const QTableWidget* table, int row) {
    const QTableWidgetItem* item = table->item(row, 0);
    if (!item) return std::nullopt;
    // An item without data under this role gives 0, not an empty result.
    return item->data(ID_ROLE).toLongLong();
}

QLineEdit* add_search_row(QBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tìm kiếm:")));
    auto* box = new QLineEdit;
    box->setPlaceholderText(QStringLiteral("Tìm theo mã hoặc tên..."));
    box->setProperty(NOT_WORK_PROPERTY, true);  // what the list shows, not an entry
    row->addWidget(box);
    layout->addLayout(row);
    return box;
}

QPushButton* guarded_button(QWidget* owner, const QString& text, std::function<void()> action) {
    auto* button = new QPushButton(text);
    // `owner` is the context object, so the connection ends with it and a later click does not
    // reach a deleted owner.
    QObject::connect(button, &QPushButton::clicked, owner,
                     [owner, action = std::move(action)] { guard(owner, QStringLiteral("Lỗi"), action); });
    return button;
}

std::optional<QString> chosen_account(const QComboBox* account_input) {
    const QVariant account = account_input->currentData();
    if (account.isNull()) return std::nullopt;
    return account.toString();
}

bool register_typed_warehouse(QWidget* parent, db::Connection& conn, const QString& code, const QString& name,
                              const QComboBox* account_input) {
    // A refusal here returns before the database is touched.
    if (!guard(parent, QStringLiteral("Thiếu dữ liệu"), [&] {
            if (code.isEmpty() || name.isEmpty())
                throw RefusalError(QStringLiteral("Vui lòng nhập Mã kho và Tên kho."));
        }))
        return false;
    return guard(parent, QStringLiteral("Không thể thêm"),
                 [&] { inventory::register_warehouse(conn, code, name, chosen_account(account_input)); });
}

}  // namespace ui
