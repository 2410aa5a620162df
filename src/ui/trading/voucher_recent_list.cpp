/*
 * Shows the recent vouchers of one type in a master table, the goods lines of the selected one in
 * a detail table below, and buttons that view, edit or delete it. A reload fills _master_rows and
 * the master table in the same order, and a selected row number is then used as an index into
 * _master_rows, so the two must stay parallel. Selecting a row reads the voucher's stock moves
 * and, for purchases, its journal lines from the database. The buttons only pass the selected
 * voucher to the form, which does the work and can ask for a reload through on_recent_reload.
 */
#include "ui/trading/voucher_recent_list.h"

#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

}  // namespace

VoucherRecentList::VoucherRecentList(ListedVoucherForm& form, VoucherListConfig config)
    : form(form), conn(form.conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    button_row = new QHBoxLayout;
    for (const auto& [text, handler] : std::initializer_list<std::pair<const char*, void (VoucherRecentList::*)()>>{
             {"Xem", &VoucherRecentList::view_selected},
             {"Sửa", &VoucherRecentList::edit_selected},
             {"Xóa", &VoucherRecentList::delete_selected}}) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        // The handler is captured by value because the loop's variables are gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this,
                [this, handler] { guard(this, QStringLiteral("Lỗi"), [this, handler] { (this->*handler)(); }); });
        button_row->addWidget(button);
    }
    // This stretch has to stay the last item of the row: add_button inserts just before it.
    button_row->addStretch(1);
    layout->addLayout(button_row);

    // The body reads this->config because the plain name means the constructor's parameter, which
    // was already moved from.
    master_table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số chứng từ"), QStringLiteral("Diễn giải"),
                                    this->config.partner_header, this->config.amount_header},
                                   2);
    master_table->setColumnWidth(2, 260);
    master_table->setColumnWidth(3, 200);
    master_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(master_table, &QTableWidget::itemSelectionChanged, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { on_selection_changed(); }); });
    layout->addWidget(master_table, 1);
    layout->addWidget(new QLabel(this->config.detail_caption));
    // on_selection_changed fills these columns by number, so a change of their order has to be
    // made there too.
    detail_table =
        make_list_table({QStringLiteral("Mã"), QStringLiteral("Tên"), QStringLiteral("Đvt"), QStringLiteral("Kho"),
                         QStringLiteral("Số lượng"), QStringLiteral("Đơn giá"), QStringLiteral("Thành tiền")},
                        1);
    detail_table->setColumnWidth(1, 260);
    layout->addWidget(detail_table, 1);

    // The callback holds a bare pointer to this list, so the form may call it only while the list
    // exists.
    form.on_recent_reload = [this] { reload(); };
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

QPushButton* VoucherRecentList::add_button(const QString& text, const std::function<void()>& handler) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, handler);
    // Places the button left of the closing stretch. With the three built-in buttons the row
    // counts 4 items, so the first added button goes to index 3 and the next to index 4, in the
    // order of the calls.
    button_row->insertWidget(button_row->count() - 1, button);
    return button;
}

void VoucherRecentList::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void VoucherRecentList::_reload_body() {
    // The limit is read again at each reload, so a changed setting takes effect at the next one.
    _master_rows = recent_vouchers::list(conn, config.voucher_type, config.amount, db::get_search_recent_limit(conn));
    master_table->setRowCount(static_cast<int>(_master_rows.size()));
    for (int i = 0; i < master_table->rowCount(); ++i) {
        const recent_vouchers::Entry& row = _master_rows[static_cast<size_t>(i)];
        // The table owns its items and deletes the one it replaces, so refilling rows that already
        // exist leaks nothing.
        master_table->setItem(i, 0, date_item(row.voucher_date));
        master_table->setItem(i, 1, text_item(row.voucher_no));
        master_table->setItem(i, 2, text_item(row.description));
        master_table->setItem(i, 3, text_item(row.partner_name));
        master_table->setItem(i, 4, money_item(row.amount));
    }
    // The detail lines belong to the voucher selected before the reload, and its row may now hold
    // another one.
    detail_table->setRowCount(0);
}

std::optional<recent_vouchers::Entry> VoucherRecentList::selected_voucher() const {
    const int row = chosen_row(master_table);
    // The upper bound matters during a reload: _master_rows is replaced before the table's row
    // count follows, so a row number can briefly lie beyond the new list.
    if (row < 0 || row >= static_cast<int>(_master_rows.size())) return std::nullopt;
    return _master_rows[static_cast<size_t>(row)];
}

void VoucherRecentList::on_selection_changed() {
    const std::optional<recent_vouchers::Entry> voucher = selected_voucher();
    // Emptied before the test, so losing the selection also clears the lines of the previous
    // voucher.
    detail_table->setRowCount(0);
    if (!voucher) return;
    // The left join keeps moves without a warehouse. The order by id matters: below, the moves are
    // matched by position with the journal lines, also read by id.
    const std::vector<db::Row> moves = db::query(
        conn,
        QStringLiteral("SELECT m.quantity, m.unit_cost, m.invoice_unit_price, i.code, i.name, i.unit, "
                       "w.code AS wh_code, w.name AS wh_name "
                       "FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                       "LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE m.voucher_id = ? ORDER BY m.id"),
        {voucher->id});
    const bool purchase = config.detail == VoucherListConfig::Detail::purchase_invoice;

    std::vector<double> goods_amounts;
    double vat = 0;
    if (purchase) {
        // For a purchase, the lines debiting an account other than 1331 are the goods amounts;
        // those debiting 1331 are summed as VAT.
        for (const db::Row& r : db::query(conn,
                                          QStringLiteral("SELECT amount FROM journal_lines WHERE voucher_id = ? "
                                                         "AND debit_account != '1331' ORDER BY id"),
                                          {voucher->id}))
            goods_amounts.push_back(r.real(QStringLiteral("amount")));
        // A sum without grouping returns exactly one row, so the result can be used untested;
        // COALESCE turns the null of a voucher without VAT lines into 0.
        vat = db::query_one(conn,
                            QStringLiteral("SELECT COALESCE(SUM(amount), 0) AS vat FROM journal_lines "
                                           "WHERE voucher_id = ? AND debit_account = '1331'"),
                            {voucher->id})
                  ->real(QStringLiteral("vat"));
    }
    // Amounts are matched to moves by position, which makes sense only with equal counts. With 3
    // moves and 4 goods lines no pairing is made, and each amount is quantity times unit cost.
    const bool paired = purchase && goods_amounts.size() == moves.size();

    const int lines = static_cast<int>(moves.size());
    // Four moves of a purchase give 7 rows: 0 to 3 for the goods and 4 to 6 for the totals.
    detail_table->setRowCount(lines + (purchase ? 3 : 0));
    double goods = 0;
    for (int j = 0; j < lines; ++j) {
        const db::Row& m = moves[static_cast<size_t>(j)];
        const double quantity = m.real(QStringLiteral("quantity"));
        const double unit_cost = m.real(QStringLiteral("unit_cost"));
        // The price column prefers the invoice price, but the amount below never uses it. An
        // unpaired line of quantity 10, unit cost 105 and invoice price 100 shows the price 100
        // and the amount 1050.
        const double price = purchase && !m.is_null(QStringLiteral("invoice_unit_price"))
                                 ? m.real(QStringLiteral("invoice_unit_price"))
                                 : unit_cost;
        const double amount = paired ? goods_amounts[static_cast<size_t>(j)] : quantity * unit_cost;
        // Adds up the amounts as shown, so the goods total agrees with the column above it.
        goods += amount;
        const QString wh_code = m.text(QStringLiteral("wh_code"));
        detail_table->setItem(j, 0, text_item(m.text(QStringLiteral("code"))));
        detail_table->setItem(j, 1, text_item(m.text(QStringLiteral("name"))));
        detail_table->setItem(j, 2, text_item(m.text(QStringLiteral("unit"))));
        detail_table->setItem(
            j, 3,
            text_item(wh_code.isEmpty() ? QString()
                                        : wh_code + QStringLiteral(" - ") + m.text(QStringLiteral("wh_name"))));
        detail_table->setItem(j, 4, qty_item(quantity));
        detail_table->setItem(j, 5, money_item(price));
        detail_table->setItem(j, 6, money_item(amount));
    }
    if (!purchase) return;
    QFont bold;
    bold.setBold(true);
    // Goods of 1000 and VAT of 100 give the rows 1000, 100 and 1100.
    const std::pair<QString, double> summary[] = {{QStringLiteral("Cộng tiền hàng"), goods},
                                                  {QStringLiteral("Thuế GTGT"), vat},
                                                  {QStringLiteral("Tổng cộng"), goods + vat}};
    for (int k = 0; k < 3; ++k) {
        QTableWidgetItem* label = text_item(summary[k].first);
        QTableWidgetItem* value = money_item(summary[k].second);
        label->setFont(bold);
        value->setFont(bold);
        // Only the name and amount columns get an item here; the other cells of a total row have
        // none, so reading them through item() returns null.
        detail_table->setItem(lines + k, 1, label);
        detail_table->setItem(lines + k, 6, value);
    }
}

// The entry handed to `act` is a copy, so it stays valid even if the action leads to a reload that
// replaces _master_rows.
void VoucherRecentList::with_selected(const std::function<void(const recent_vouchers::Entry&)>& act) {
    const std::optional<recent_vouchers::Entry> voucher = selected_voucher();
    if (!voucher) {
        prompts().information(this, config.none_selected_title, config.none_selected_text);
        return;
    }
    act(*voucher);
}

void VoucherRecentList::view_selected() {
    with_selected([this](const recent_vouchers::Entry& v) { form.view_voucher(v.id); });
}

void VoucherRecentList::edit_selected() {
    with_selected([this](const recent_vouchers::Entry& v) { form.edit_voucher(v.id); });
}

// Nothing is removed from the tables here; the row goes at the next reload.
void VoucherRecentList::delete_selected() {
    with_selected([this](const recent_vouchers::Entry& v) { form.delete_voucher(v.id, v.voucher_no); });
}

}  // namespace ui
