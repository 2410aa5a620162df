/*
 * Records a physical count of one item and sets it against the book balance. A change of item,
 * warehouse or date runs update_book_qty(), which asks the inventory module for the balance on
 * that date and writes it to the label. save() checks the entries, stores the count, reports the
 * figures that came back, then refreshes the label and the table. The combos are filled while the
 * widget is built, but the label and the table wait for load_when_shown.
 */
#include "ui/stock/stocktake_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_keys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace ui {
namespace stocktake_tab {

QComboBox* make_item_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    combo->setEditable(false);
    add_catalog_entries(combo, conn, QStringLiteral("item"));
    return combo;
}

QComboBox* make_warehouse_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    // The empty QVariant stands for the whole stock: this entry carries no id, so the balance and
    // the count go to the inventory module without a warehouse.
    combo->addItem(QStringLiteral("(Toàn bộ kho)"), QVariant());
    add_catalog_entries(combo, conn, QStringLiteral("warehouse"));
    return combo;
}

}  // namespace stocktake_tab

namespace {

using inventory_tab::current_id;

}  // namespace

StocktakeTab::StocktakeTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* help = new QLabel(QStringLiteral(
        "Chọn vật tư/hàng hóa, nhập số lượng đếm được thực tế. Ứng dụng tự lấy tồn kho sổ sách tại thời điểm kiểm "
        "kê để so sánh. Xem kết quả ở báo cáo 'Bảng so sánh tồn kho sổ sách và tồn kho thực tế'."));
    help->setWordWrap(true);
    layout->addWidget(help);

    // Both combos are filled before their signals are connected further down, so filling them
    // starts no balance query.
    item_combo = stocktake_tab::make_item_combo(conn);
    warehouse_combo = stocktake_tab::make_warehouse_combo(conn);
    date_input = date_box(app_clock::today());
    actual_qty_input = new NumberBox;
    // The lower bound of 0 is a valid count (nothing found on the shelf), and save() accepts it
    // without asking for a larger number.
    actual_qty_input->setRange(0, 1000000000);
    actual_qty_input->setDecimals(2);
    note_input = new QLineEdit;
    note_input->setPlaceholderText(QStringLiteral("Ghi chú (không bắt buộc)"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Vật tư/Hàng hóa:"), item_combo);
    form->addRow(QStringLiteral("Kho:"), warehouse_combo);
    form->addRow(QStringLiteral("Ngày kiểm kê:"), date_input);
    form->addRow(QStringLiteral("Số lượng thực tế đếm được:"), actual_qty_input);
    form->addRow(QStringLiteral("Ghi chú:"), note_input);
    layout->addLayout(form);

    book_qty_label = new QLabel;
    layout->addWidget(book_qty_label);
    save_button = new QPushButton(QStringLiteral("Ghi nhận kết quả kiểm kê"));
    layout->addWidget(save_button);
    layout->addWidget(new QLabel(QStringLiteral("Các lần kiểm kê gần đây:")));
    table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Ngày"), QStringLiteral("Mã hàng"), QStringLiteral("Tên hàng"),
                                      QStringLiteral("SL sổ sách"), QStringLiteral("SL thực tế"),
                                      QStringLiteral("Chênh lệch")});
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    // The balance is read from the database and may fail inside a signal handler, so the read goes
    // through guard instead of letting an exception escape into Qt's event loop.
    auto refresh = [this] { guard(this, QStringLiteral("Lỗi"), [this] { update_book_qty(); }); };
    connect(item_combo, &QComboBox::currentIndexChanged, this, refresh);
    connect(warehouse_combo, &QComboBox::currentIndexChanged, this, refresh);
    connect(date_input, &QDateEdit::dateChanged, this, refresh);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    add_save_key(this, [this] { save(); });
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] {
        update_book_qty();
        reload();
    });
}

// Without an item the label is emptied, so a balance read for an earlier choice does not stay on
// screen.
void StocktakeTab::update_book_qty() {
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) {
        book_qty_label->setText(QString());
        return;
    }
    // The date goes out as yyyy-MM-dd text, the same form save() stores, so the label and the
    // recorded count refer to the same day.
    const double book =
        inventory::current_balance(conn, *item_id,
                                   {.warehouse_id = current_id(warehouse_combo),
                                    .as_of_date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"))})
            .quantity;
    book_qty_label->setText(QStringLiteral("Tồn kho sổ sách tại ngày kiểm kê: ") + numtext::qty(book));
}

void StocktakeTab::save() {
    // Entries are checked before any field is read; a refusal ends the save with nothing stored.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng chọn vật tư/hàng hóa."));
        return;
    }
    const QString count_date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    const double counted = actual_qty_input->value();
    // Declared outside the lambda because the message below needs it. It holds real figures only
    // once guard has returned true.
    inventory::StocktakeResult result;
    const bool stored = guard(this, QStringLiteral("Không thể ghi nhận"), [&] {
        result = inventory::record_stocktake(conn, *item_id, count_date, counted, note_input->text().trimmed(),
                                             current_id(warehouse_combo));
    });
    if (!stored) return;  // the form keeps its values, the list stays as it was
    prompts().information(this, QStringLiteral("Đã ghi nhận"),
                          QStringLiteral("Sổ sách: ") + numtext::qty(result.book_qty) +
                              QStringLiteral("    Thực tế: ") + numtext::qty(counted) +
                              QStringLiteral("    Chênh lệch: ") + numtext::qty(result.variance));
    // Item, warehouse and date stay chosen, so the next count can start from them.
    actual_qty_input->setValue(0);
    note_input->clear();
    // Clearing the quantity and the note fires none of the three connected signals, so the label
    // has to be refreshed by hand. It has its own guard, and the table is reloaded even if this
    // read fails.
    guard(this, QStringLiteral("Lỗi"), [this] { update_book_qty(); });
    reload();
}

void StocktakeTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

// The query runs before the table is touched, so if it throws the previous rows stay on screen.
void StocktakeTab::_reload_body() {
    // Counts of the same day are ordered by id, the higher id first. The variance is counted minus
    // book: 12 in the books and 10 counted gives -2, a shortage, while a surplus is positive. The
    // inner join leaves out a count whose item no longer exists.
    const auto rows =
        db::query(conn, QStringLiteral("SELECT ic.count_date, i.code, i.name, ic.book_qty, ic.actual_qty, "
                                       "ic.actual_qty - ic.book_qty AS variance "
                                       "FROM inventory_counts ic JOIN items i ON i.id = ic.item_id "
                                       "ORDER BY ic.count_date DESC, ic.id DESC LIMIT 50"));
    // Resizing first gives every row a place for its cells. setItem takes ownership of each new
    // item and deletes the one it replaces, so repeated reloads do not pile up old cells.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, date_item(row.text(QStringLiteral("count_date"))));
        table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("code"))));
        table->setItem(r, 2, new QTableWidgetItem(row.text(QStringLiteral("name"))));
        table->setItem(r, 3, qty_item(row.real(QStringLiteral("book_qty"))));
        table->setItem(r, 4, qty_item(row.real(QStringLiteral("actual_qty"))));
        table->setItem(r, 5, qty_item(row.real(QStringLiteral("variance"))));
    }
}

}  // namespace ui
