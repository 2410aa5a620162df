// The goods table shared by the multi-line trading forms.
#include "ui/trading/goods_lines.h"
#include "ui/widgets/combo_id.h"

#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/typed_entries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace ui::goods_lines {

namespace {

// The property of the price box of a row loaded as a free line.
const char* const FREE_LINE = "free_line";

// The form in which read writes an expiry date: 5 March 2025 becomes "2025-03-05".
const QString ISO = QStringLiteral("yyyy-MM-dd");

// Gives nullptr both for a cell without a widget and for one holding another type, so callers test
// one pointer for both cases. Asking for QDoubleSpinBox also finds a NumberBox, which derives from
// it.
template <typename W>
W* cell(const QTableWidget* table, int row, int column) {
    return qobject_cast<W*>(table->cellWidget(row, column));
}

}  // namespace

// The first six headers must stay in the order of the Column enum, because the other functions
// reach the cells by those numbers. A form's own columns therefore start at LOT + 1, which is 6;
// two more headers give a table of eight columns.
QTableWidget* make_table(const QStringList& more_headers) {
    // The two long headers on two lines each, for the item's room.
    const QStringList headers = QStringList{QStringLiteral("Vật tư/Hàng hóa"), QStringLiteral("Kho"),
                                            QStringLiteral("Số lượng"),        QStringLiteral("Đơn giá\n(chưa VAT)"),
                                            QStringLiteral("Thuế suất\nGTGT"), QStringLiteral("Số lô")} +
                                more_headers;
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(ITEM, QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    make_line_grid(table);
    return table;
}

// Compares widget addresses, so the answer stays right after rows above were removed. A combo that
// put_item_combo has since replaced is no longer found and gives -1, which callers must check
// before using the row.
int row_of(const QTableWidget* table, int column, const QWidget* widget) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->cellWidget(r, column) == widget) return r;
    return -1;
}

// Each widget gets its starting value before its signal is connected, so adding a row runs neither
// callback. The item combo is left unconnected: the calling form wires it, and does so again after
// each replacement.
int append_row(db::Connection& conn, QTableWidget* table, QObject* context,
               const std::function<void(QComboBox*)>& on_warehouse_changed,
               const std::function<void()>& on_amount_changed) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setCellWidget(row, ITEM, trading_tab::make_item_combo(conn));

    QComboBox* wh_combo = trading_tab::make_warehouse_combo(conn);
    // A name cut by the narrow column reads whole as the tooltip, as the item's does.
    wh_combo->setToolTip(wh_combo->currentText());
    // The combo is its own receiver here, so this connection ends with the combo and does not
    // depend on `context`.
    QObject::connect(wh_combo, &QComboBox::currentTextChanged, wh_combo, &QWidget::setToolTip);
    // Captures the combo and not the row number, which goes stale once a row above is removed. The
    // callback is captured by value, since the reference parameter need not outlive this call.
    QObject::connect(wh_combo, &QComboBox::currentIndexChanged, context,
                     [on_warehouse_changed, wh_combo] { on_warehouse_changed(wh_combo); });
    table->setCellWidget(row, WAREHOUSE, wh_combo);

    // A spin box cuts a value set above its maximum down to that maximum and rounds it to its
    // decimals, so these limits also bind values loaded from stored vouchers, not only typed ones.
    auto* qty = new NumberBox;
    qty->setMaximum(1000000000);
    qty->setDecimals(2);
    qty->setAlignment(Qt::AlignCenter);
    QObject::connect(qty, &QDoubleSpinBox::valueChanged, context, [on_amount_changed] { on_amount_changed(); });
    table->setCellWidget(row, QUANTITY, qty);

    // Unit prices keep four decimals where quantities keep two: a price of 3333.33333 set here is
    // held as 3333.3333.
    auto* price = new NumberBox;
    price->setMaximum(1000000000000.0);
    price->setDecimals(4);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QObject::connect(price, &QDoubleSpinBox::valueChanged, context, [on_amount_changed] { on_amount_changed(); });
    table->setCellWidget(row, PRICE, price);

    QComboBox* vat = trading_tab::make_vat_combo();
    QObject::connect(vat, &QComboBox::currentIndexChanged, context, [on_amount_changed] { on_amount_changed(); });
    table->setCellWidget(row, VAT, vat);

    auto* lot = new QLineEdit;
    lot->setPlaceholderText(QStringLiteral("Không bắt buộc"));
    table->setCellWidget(row, LOT, lot);
    return row;
}

// An `item_id` that is not listed makes findData give -1, and the combo then keeps the choice it
// was made with. The cell's former combo is given up by the table, so pointers to it must not be
// used afterwards. The item is chosen before the caller can connect anything, so no handler of the
// caller runs for it.
QComboBox* put_item_combo(db::Connection& conn, QTableWidget* table, int row, const std::optional<QString>& filter,
                          std::optional<qint64> item_id) {
    QComboBox* combo = trading_tab::make_item_combo(conn, filter);
    if (item_id) {
        const int index = combo->findData(*item_id);
        if (index >= 0) combo->setCurrentIndex(index);
    }
    table->setCellWidget(row, ITEM, combo);
    return combo;
}

QComboBox* narrow_item_combo(db::Connection& conn, QTableWidget* table, int row) {
    if (row < 0 || row >= table->rowCount()) return nullptr;
    auto* wh_combo = cell<QComboBox>(table, row, WAREHOUSE);
    auto* item_combo = cell<QComboBox>(table, row, ITEM);
    if (!wh_combo || !item_combo) return nullptr;
    // What is typed or picked but not yet taken counts as chosen; an item
    // the warehouse does not hold stays shown, marked, and the save names
    // the line.
    const ComboChoice choice = take_choice(item_combo);
    const std::optional<qint64> warehouse = current_id(wh_combo);
    // No item id is passed, because put_item_combo would silently lose an item the new list lacks;
    // choose_again below restores the choice instead. The choice had to be taken earlier, as this
    // call replaces the combo it was read from.
    QComboBox* fresh = put_item_combo(
        conn, table, row, warehouse_items_filter(trading_tab::warehouse_account_code(conn, warehouse), warehouse),
        std::nullopt);
    choose_again(fresh, choice, item_not_in_warehouse_text(choice.shown));
    return fresh;
}

void suggest_price(QTableWidget* table, QComboBox* item_combo, const QString& what,
                   const std::function<smart_assistant::PricePair(qint64 item_id)>& last_price) {
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) return;
    const int row = row_of(table, ITEM, item_combo);
    if (row < 0) return;
    auto* price = cell<QDoubleSpinBox>(table, row, PRICE);
    // Fills only a price that is still 0, so one typed or loaded, say 12000, survives a change of
    // item.
    if (!price || price->value() != 0) return;
    const smart_assistant::PricePair last = last_price(*item_id);
    // With no earlier price, or one of 0, both the box and its tooltip stay as they are.
    if (!last.price || *last.price == 0) return;
    // Setting the value fires valueChanged, so a box made by append_row runs `on_amount_changed`
    // and the form hears of the suggestion as it would of typing.
    price->setValue(*last.price);
    price->setToolTip(QStringLiteral("Gợi ý tự động: ") + what + QStringLiteral(" (") + last.scope.value_or(QString()) +
                      QStringLiteral("). Bạn có thể sửa lại."));
}

// The item is not looked at, so a row counts here even when read leaves it out for lack of one. A
// row of 3 at 15000 with a 10 rate adds 45000 to the goods and 45000 × 10 / 100 = 4500 to the VAT.
// An empty table gives two zeros.
Sums sums(const QTableWidget* table, const std::function<void(int row)>& each_row) {
    Sums s;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* qty = cell<QDoubleSpinBox>(table, r, QUANTITY);
        auto* price = cell<QDoubleSpinBox>(table, r, PRICE);
        auto* rate = cell<QComboBox>(table, r, VAT);
        if (!qty || !price || !rate) continue;
        // Called before the row's own amounts are added, and not at all for a row skipped for a
        // missing widget.
        if (each_row) each_row(r);
        const double goods = qty->value() * price->value();
        s.goods += goods;
        s.vat += goods * rate->currentData().toDouble() / 100;
    }
    return s;
}

// The mark sits on the price box and not on a row number, so it moves and disappears with its row.
// Without a price box nothing is marked.
void mark_free_line(QTableWidget* table, int row) {
    if (auto* price = cell<QDoubleSpinBox>(table, row, PRICE)) price->setProperty(FREE_LINE, true);
}

// Rows come out in table order. `unmatched` is only appended to, never cleared, so the caller
// starts with an empty list and looks at it after the call: the lines returned do not include the
// rows named there.
std::vector<trading_vouchers::TradingLine> read(const QTableWidget* table, QStringList& unmatched,
                                                std::optional<int> expiry_column) {
    std::vector<trading_vouchers::TradingLine> lines;
    for (int r = 0; r < table->rowCount(); ++r) {
        auto* item = cell<QComboBox>(table, r, ITEM);
        auto* wh = cell<QComboBox>(table, r, WAREHOUSE);
        auto* qty = cell<QDoubleSpinBox>(table, r, QUANTITY);
        auto* price = cell<QDoubleSpinBox>(table, r, PRICE);
        auto* vat = cell<QComboBox>(table, r, VAT);
        auto* lot = cell<QLineEdit>(table, r, LOT);
        if (!item || !wh || !qty || !price || !vat || !lot) continue;
        const std::optional<qint64> item_id = current_id(item);
        if (!item_id) {
            // Tells a row someone began from a blank one. The third row with quantity 5 and no
            // item adds "3", while a row with nothing in it is passed over without a word.
            if (qty->value() > 0 || price->value() > 0 || !item->currentText().trimmed().isEmpty())
                unmatched << QString::number(r + 1);
            continue;
        }
        // The mark counts only while the price is 0. Given a price of 500, the row is read as an
        // ordinary line; set back to 0, it is a free line again, as the property is not removed.
        const bool free = price->value() == 0 && price->property(FREE_LINE).toBool();
        // A row with an item but quantity 0 is left out here and is not added to `unmatched`,
        // which names only rows without an item. A free line still needs a quantity above 0.
        if (qty->value() <= 0 || (price->value() <= 0 && !free)) continue;
        trading_vouchers::TradingLine line;
        line.item_id = *item_id;
        line.quantity = qty->value();
        line.unit_price = price->value();
        line.vat_rate = vat->currentData().toDouble();
        line.vat_mark = trading_tab::chosen_vat_mark(vat);
        // The expiry is read only inside this branch because a date box holds a date even when
        // nobody set one; read outside, it would give an expiry to lines without a lot.
        if (const QString lot_no = lot->text().trimmed(); !lot_no.isEmpty()) {
            line.lot_no = lot_no;
            if (expiry_column)
                if (auto* expiry = cell<QDateEdit>(table, r, *expiry_column))
                    line.expiry_date = expiry->date().toString(ISO);
        }
        line.warehouse_id = current_id(wh);
        lines.push_back(line);
    }
    return lines;
}

// Disabling a check box does not clear its tick, so it is unticked as well; otherwise an edit
// could be saved with pay-now still on.
void show_edit_mode(QPushButton* save_btn, QPushButton* cancel_edit_btn, QCheckBox* pay_now_check,
                    const QString& save_text) {
    pay_now_check->setChecked(false);
    pay_now_check->setEnabled(false);
    save_btn->setText(save_text);
    cancel_edit_btn->show();
}

// Pay-now is enabled again but not ticked, so a tick that show_edit_mode removed does not come
// back by itself.
void show_new_mode(QPushButton* save_btn, QPushButton* cancel_edit_btn, QCheckBox* pay_now_check,
                   const QString& save_text) {
    save_btn->setText(save_text);
    pay_now_check->setEnabled(true);
    cancel_edit_btn->hide();
}

}  // namespace ui::goods_lines
