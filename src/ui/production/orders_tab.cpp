/*
 * Shows the production orders, creates new ones, and lists and deletes the vouchers of the chosen
 * order. Reading the orders ends in show_orders, which restores the selection and then starts the
 * read of that order's vouchers, ending in show_vouchers. Rows are tied to records by position:
 * order_ids follows the upper table and voucher_rows the lower one. vouchers_order records whose
 * vouchers are listed, and both the selection handler and the deletion compare it with the current
 * order.
 */
#include "ui/production/orders_tab.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "production/production.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::production_tab {

using inventory_tab::current_id;

// Each list has its own loader, so that cancelling the read of the vouchers leaves a read of the
// orders under way. Both loaders are children of the tab and are destroyed with it.
OrdersTab::OrdersTab(db::Connection& conn)
    : conn(conn),
      loader(new ReportLoader(conn, nullptr, this)),
      vouchers_loader(new ReportLoader(conn, nullptr, this)) {
    auto* layout = new QVBoxLayout(this);
    table = make_list_table(
        {QStringLiteral("Số lệnh SX"), QStringLiteral("Thành phẩm"), QStringLiteral("SL kế hoạch"),
         QStringLiteral("Ngày bắt đầu"), QStringLiteral("Tổng chi phí đã tập hợp"), QStringLiteral("Trạng thái")},
        1);
    layout->addWidget(table);

    order_no_input = new QLineEdit;
    order_no_input->setPlaceholderText(QStringLiteral("Số lệnh SX (vd: LSX001)"));
    product_combo = new QComboBox;
    qty_input = inventory_tab::make_qty_input();
    date_input = date_box(app_clock::today(), 115);
    note_input = new QLineEdit;
    note_input->setPlaceholderText(QStringLiteral("Ghi chú"));
    create_button = new QPushButton(QStringLiteral("Tạo lệnh sản xuất"));
    connect(create_button, &QPushButton::clicked, this, [this] { create_order(); });
    auto* row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{order_no_input, product_combo, qty_input, date_input, note_input,
                                                      create_button})
        row->addWidget(w);
    layout->addLayout(row);

    // The chosen order's vouchers, one of which can be deleted.
    layout->addWidget(new QLabel(QStringLiteral("Chứng từ của lệnh đang chọn:")));
    vouchers_table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Loại"),
                                      QStringLiteral("Diễn giải"), QStringLiteral("Số tiền")},
                                     3);
    vouchers_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(vouchers_table);
    delete_button = new QPushButton(QStringLiteral("Xóa chứng từ đã chọn"));
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_voucher(); });
    auto* voucher_buttons = new QHBoxLayout;
    voucher_buttons->addWidget(delete_button);
    voucher_buttons->addStretch();
    layout->addLayout(voucher_buttons);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The vouchers of the order chosen (a row selected, not the one Tab
    // frames).
    const auto order_chosen = [this] {
        // One click can raise both signals connected below. load_vouchers sets vouchers_order at
        // once, before its read ends, so the second signal finds the two equal and starts no
        // second read.
        if (current_order() != vouchers_order) load_vouchers();
    };
    connect(table, &QTableWidget::currentCellChanged, this, order_chosen);
    connect(table, &QTableWidget::itemSelectionChanged, this, order_chosen);

    // The first load is left to load_when_shown, so the constructor itself reads nothing from the
    // database.
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] {
        load_products();
        reload();
    });
}

// Runs directly on the tab's own connection, unlike the two lists, which are read through their
// loaders.
void OrdersTab::load_products() { fill_items(product_combo, production::list_products(conn), false); }

void OrdersTab::reload() {
    // The runner passed here wraps the display of the result, so an error while filling the table
    // is reported under the load failure title. The calls after a creation or a deletion pass
    // run_reload instead.
    start_reload([this](const std::function<void()>& shown) { guard(this, LOAD_FAILED_TITLE, shown); });
}

void OrdersTab::finish_load() { finish_loads(this); }

// The reader uses the connection it is handed as a parameter, which hides the tab's conn, because
// it works off the GUI thread. Only the second function touches widgets.
void OrdersTab::start_reload(ShowRunner run) {
    start_read<std::vector<db::Row>>(
        *loader, [](db::Connection& conn) { return production::list_orders(conn); },
        [this](std::vector<db::Row>& orders) { show_orders(orders); }, std::move(run));
}

void OrdersTab::show_orders(const std::vector<db::Row>& orders) {
    // The order chosen stays chosen while it is listed.
    const std::optional<qint64> chosen = current_order();
    // Emptying and refilling the table would otherwise raise selection signals halfway through,
    // when no order is current, and the handler would empty the voucher list. With the signals
    // held back, load_vouchers has to be called by hand at the end.
    const QSignalBlocker quiet(table);
    // Going through zero rows drops the old items and the old current cell, so an order that is no
    // longer listed does not leave its row number selected for another order.
    table->setRowCount(0);
    order_ids.clear();
    table->setRowCount(static_cast<int>(orders.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& order = orders[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(order.text(QStringLiteral("order_no"))));
        table->setItem(r, 1,
                       new QTableWidgetItem(order.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
                                            order.text(QStringLiteral("product_name"))));
        table->setItem(r, 2, qty_item(order.real(QStringLiteral("planned_quantity"))));
        table->setItem(r, 3, date_item(order.text(QStringLiteral("start_date"))));
        table->setItem(r, 4, money_item(order.real(QStringLiteral("total_cost"))));
        // Any status other than "closed" is shown as open.
        const bool closed = order.text(QStringLiteral("status")) == QLatin1String("closed");
        table->setItem(r, 5, new QTableWidgetItem(closed ? QStringLiteral("Đã đóng") : QStringLiteral("Đang mở")));
        order_ids.push_back(order.integer(QStringLiteral("id")));
    }
    // The order is found by id because its row may have moved: with order_ids 9, 7, 5 and 7
    // chosen, row 1 becomes current. If the order has gone, no row is current and the voucher list
    // below is emptied.
    const auto kept = chosen ? std::find(order_ids.begin(), order_ids.end(), *chosen) : order_ids.end();
    if (kept != order_ids.end()) table->setCurrentCell(static_cast<int>(kept - order_ids.begin()), 0);
    // Called even when the same order stays chosen, since its vouchers may have changed. In that
    // case the old list stays on view until the new one is read.
    load_vouchers();
}

std::optional<qint64> OrdersTab::current_order() const {
    const int r = chosen_row(table);
    // The bounds check covers a table whose rows and order_ids are not in step, as during a
    // refill, when the rows exist before their ids are added.
    if (r < 0 || r >= static_cast<int>(order_ids.size())) return std::nullopt;
    return order_ids[static_cast<size_t>(r)];
}

void OrdersTab::load_vouchers() {
    const std::optional<qint64> order = current_order();
    // Another order's list is never shown under this one, not even while
    // this one's is read.
    if (order != vouchers_order) show_vouchers({}, order);
    // A read still under way belongs to the order chosen before; if it finished now, its vouchers
    // would appear with no order selected.
    if (!order) {
        vouchers_loader->cancel();
        return;
    }
    // The id is copied into the reader, so a later change of selection cannot alter what is being
    // read. The display function keeps the same order, which labels the rows with the order they
    // were read for.
    start_read<std::vector<db::Row>>(
        *vouchers_loader, [id = *order](db::Connection& conn) { return production::list_order_vouchers(conn, id); },
        [this, order](std::vector<db::Row>& rows) { show_vouchers(std::move(rows), order); },
        [this](const std::function<void()>& shown) { guard(this, LOAD_FAILED_TITLE, shown); });
}

// Takes over the rows and sets vouchers_order along with them, so the two describe the same order.
// An empty vector with an order means that its vouchers are not read yet or that it has none.
void OrdersTab::show_vouchers(std::vector<db::Row> rows, std::optional<qint64> order) {
    voucher_rows = std::move(rows);
    vouchers_order = order;
    vouchers_table->setRowCount(0);
    vouchers_table->setRowCount(static_cast<int>(voucher_rows.size()));
    for (int r = 0; r < vouchers_table->rowCount(); ++r) {
        const db::Row& v = voucher_rows[static_cast<size_t>(r)];
        vouchers_table->setItem(r, 0, date_item(v.text(QStringLiteral("voucher_date"))));
        vouchers_table->setItem(r, 1, new QTableWidgetItem(v.text(QStringLiteral("voucher_no"))));
        vouchers_table->setItem(r, 2,
                                new QTableWidgetItem(production::order_voucher_kind(
                                    v.text(QStringLiteral("voucher_type")), v.text(QStringLiteral("element")))));
        vouchers_table->setItem(r, 3, new QTableWidgetItem(v.text(QStringLiteral("description"))));
        vouchers_table->setItem(r, 4, money_item(v.real(QStringLiteral("amount"))));
    }
}

void OrdersTab::delete_voucher() {
    // The order whose list is shown, which the row belongs to.
    const std::optional<qint64> order = vouchers_order;
    const int r = chosen_row(vouchers_table);
    // The shown list must belong to the order now current, and the row must exist in voucher_rows;
    // otherwise the id below would be taken from the wrong voucher or from past the end.
    if (!order || order != current_order() || r < 0 || r >= static_cast<int>(voucher_rows.size())) {
        prompts().warning(this, QStringLiteral("Chưa chọn"),
                          QStringLiteral("Vui lòng chọn lệnh sản xuất rồi chọn chứng từ cần xóa."));
        return;
    }
    // The id is taken before the question opens, because a refill during the question can move the
    // voucher to another row. Everything after this point works with the id and not with r.
    const qint64 voucher_id = voucher_rows[static_cast<size_t>(r)].integer(QStringLiteral("id"));
    production::OrderVoucherDeletion found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = production::check_order_voucher_deletion(conn, *order, voucher_id); }))
        return;
    const QString joined = QStringLiteral(", ");
    // The three texts go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside a voucher number is left as it is.
    QString question = QStringLiteral("Xóa chứng từ %1 (%2, ngày %3)?")
                           .arg(found.voucher_no, found.kind, date_utils::format_date_vn(found.voucher_date));
    if (!found.others.isEmpty())
        question += QStringLiteral(" Chứng từ này cũng ghi chi phí cho lệnh %1: phần của các lệnh đó được xóa cùng.")
                        .arg(found.others.join(joined));
    if (!found.reopened.isEmpty())
        question += QStringLiteral(" Lệnh %1 được mở lại để ghi thêm chi phí rồi nhập thành phẩm lại.")
                        .arg(found.reopened.join(joined));
    if (!found.removed.isEmpty())
        question += QStringLiteral(" Lệnh %1 (nhận chi phí dở dang chuyển tiếp từ chứng từ này) được xóa cùng.")
                        .arg(found.removed.join(joined));
    question += QStringLiteral(" Sau khi xóa, hãy lập lại chứng từ đúng nếu cần.");
    // Nothing has been changed up to here; the check only gathered what the deletion would take
    // along, so declining simply returns.
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"), question)) return;
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = production::delete_order_voucher(conn, *order, voucher_id); }))
        return;
    // Gone from the list at once (which a read may have refilled while the
    // question was open): a second press finds nothing chosen.
    for (size_t i = 0; i < voucher_rows.size(); ++i)
        if (voucher_rows[i].integer(QStringLiteral("id")) == voucher_id) {
            // The record and its table row go together at the same index, which keeps row i
            // showing voucher_rows[i].
            voucher_rows.erase(voucher_rows.begin() + static_cast<std::ptrdiff_t>(i));
            vouchers_table->removeRow(static_cast<int>(i));
            break;
        }
    // Removing a row can leave a neighbouring voucher current, and the next press would then offer
    // that one for deletion.
    vouchers_table->setCurrentCell(-1, -1);
    // found now holds the result of the deletion itself, not of the earlier check, so the message
    // names the orders that were really reopened or removed.
    QString done = QStringLiteral("Đã xóa chứng từ %1.").arg(found.voucher_no);
    if (!found.reopened.isEmpty()) done += QStringLiteral(" Lệnh %1 đã được mở lại.").arg(found.reopened.join(joined));
    if (!found.removed.isEmpty()) done += QStringLiteral(" Lệnh %1 đã được xóa.").arg(found.removed.join(joined));
    prompts().information(this, QStringLiteral("Đã xóa"), done);
    // The deletion can change the status, cost or presence of orders as well, so the upper list is
    // read again; showing it reads the vouchers in turn.
    start_reload([this](const std::function<void()>& shown) { run_reload(this, shown); });
}

void OrdersTab::refresh_page() {
    reload();
    load_products();
}

void OrdersTab::create_order() {
    const QString order_no = order_no_input->text().trimmed();
    const std::optional<qint64> product = current_id(product_combo);
    const double quantity = qty_input->value();
    // Written as a negated comparison so that a quantity that is not a number is refused too,
    // along with zero and negative values.
    if (order_no.isEmpty() || !product || !(quantity > 0)) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Vui lòng nhập số lệnh, chọn thành phẩm và số lượng kế hoạch."));
        return;
    }
    const bool created = guard(this, QStringLiteral("Không thể tạo lệnh"), [&] {
        production::create_order(conn, order_no, *product, quantity, inventory_tab::date_text(date_input),
                                 note_input->text().trimmed());
    });
    // After a failure the inputs keep what was typed, so the user can correct it and press again.
    if (!created) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã tạo lệnh sản xuất %1.").arg(order_no));
    // Number, quantity and note are emptied for the next order; product and date stay as they are,
    // which suits several orders entered in a row.
    order_no_input->clear();
    qty_input->setValue(0);
    note_input->clear();
    start_reload([this](const std::function<void()>& shown) { run_reload(this, shown); });
}

}  // namespace ui::production_tab
