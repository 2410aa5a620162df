/*
 * Lets the user enter, change, delete and import goods receipts bought from a supplier, and sets
 * up the list that shows them. Nearly all buttons and keys go through act(), so a failure is
 * handled in one place. The state shared by the methods is _editing_voucher_id: empty means save()
 * posts a new receipt, set means it replaces that one. edit_voucher() fills the form from the
 * database and sets the id; cancel_edit() drops the id and empties the form, and also serves as
 * the reset after saving, importing or deleting the loaded receipt. Lists are told to read again
 * through reload_recent().
 */
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/field_text.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/session.h"
#include "insights/smart_assistant.h"
#include "ledger/entered_invoices.h"
#include "stock/stock_guard.h"
#include "trading/posted_lines.h"
#include "trading/trading_vouchers.h"
#include "ui/cash/fund_question.h"
#include "ui/catalogs/quick_add.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/einvoice/einvoice_import_dialog.h"
#include "ui/ledger/description_suggestions.h"
#include "ui/trading/goods_lines.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_detail_dialog.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_party_fields.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// Dates are written to the voucher and read back from it as text in this one form (5 March 2024 is
// 2024-03-05), so changing it would leave the stored dates unreadable to edit_voucher().
const QString PURCHASE_DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
// Kept in one place because the button's caption changes while a receipt is edited and
// cancel_edit() has to put this very text back.
const QString NEW_SAVE_TEXT = QStringLiteral("Lập phiếu nhập mua");

// The line table's columns: the shared ones, then the expiry date and the
// quick-add button.
using enum goods_lines::Column;
// Counts on LOT being the last shared column. The order must match the two extra headers given to
// goods_lines::make_table() in the constructor: first the expiry date, then the button column with
// its empty title.
enum { EXPIRY = LOT + 1, ADD_ITEM };

// Chooses the entry that carries the data, or the fallback when there is none, as for a stored
// department that has since left the list. The callers pass 0, the first entry.
void select_data(QComboBox* combo, const QVariant& data, int fallback) {
    const int index = find_entry(combo, data);
    combo->setCurrentIndex(index >= 0 ? index : fallback);
}

// The text is given as UTF-8 bytes because the captions are Vietnamese. The label has no parent
// here; the layout it is put into gives it one.
QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

}  // namespace

// ================================================================ the form

PurchaseInTab::PurchaseInTab(db::Connection& conn) : ListedVoucherForm(conn) {
    QVBoxLayout* layout = scrolled_layout(this);

    toolbar = new VoucherToolBar([this] { act(&PurchaseInTab::cancel_edit); }, [this] { act(&PurchaseInTab::save); },
                                 [this] { act(&PurchaseInTab::delete_current_edit); });
    import_btn = new QPushButton(QStringLiteral("Nhập từ hóa đơn điện tử (XML/PDF/ZIP)..."));
    connect(import_btn, &QPushButton::clicked, this, [this] { act(&PurchaseInTab::open_einvoice_import); });
    toolbar->add_extra_widget(import_btn);
    layout->addWidget(toolbar);

    // A local that creates the fields about the other party. The form copies the pointers it needs
    // later into its own members, since the struct itself is gone when the constructor ends while
    // the widgets live on in the layouts.
    const VoucherPartyFields party;
    _partner_row = new FieldRow;
    partner_combo = trading_tab::make_partner_combo(conn, QStringLiteral("supplier"));
    add_partner_btn = new QPushButton(QStringLiteral("+ NCC mới..."));
    _partner_row->addWidget(partner_combo, 1);
    _partner_row->addWidget(add_partner_btn);
    connect(add_partner_btn, &QPushButton::clicked, this, [this] { act(&PurchaseInTab::add_partner); });
    partner_tax_code_display = party.partner_tax_code_display;
    partner_address_display = party.partner_address_display;
    partner_debt_label = trading_tab::make_debt_note();
    date_input = date_box(app_clock::today(), 115);
    invoice_date_input = party.invoice_date_input;
    invoice_no_input = party.invoice_no_input;
    invoice_serial_input = party.invoice_serial_input;
    department_combo = trading_tab::make_department_combo(conn);
    cost_item_combo = trading_tab::make_cost_item_combo(conn);
    contract_combo = trading_tab::make_contract_combo(conn);
    has_due_date_check = party.has_due_date_check;
    due_date_input = party.due_date_input;
    contact_person_input = party.contact_person_input;
    transaction_address_input = party.transaction_address_input;
    description_input = new QLineEdit;

    // The header keeps to six rows, so that the lines below have room.
    header_form = new QFormLayout;
    header_form->setVerticalSpacing(4);
    party.add_tax_code(_partner_row, QStringLiteral("MST NCC:"));
    header_form->addRow(label("Nhà cung cấp:"), _partner_row);
    header_form->addRow(label("Địa chỉ NCC:"), party.address_contact_row());
    header_form->addRow(partner_debt_label);
    auto* dates_row = new FieldRow;
    dates_row->addWidget(label("Ngày chứng từ:"));
    dates_row->addWidget(date_input);
    dates_row->addWidget(label("Ngày hóa đơn:"));
    dates_row->addWidget(invoice_date_input);
    dates_row->addWidget(label("Số hóa đơn:"));
    dates_row->addWidget(invoice_no_input);
    dates_row->addWidget(label("Ký hiệu:"));
    dates_row->addWidget(invoice_serial_input);
    dates_row->addStretch(1);
    header_form->addRow(dates_row);
    auto* dept_row = new FieldRow;
    dept_row->addWidget(label("Bộ phận:"));
    dept_row->addWidget(department_combo, 1);
    dept_row->addWidget(label("Khoản mục CP:"));
    dept_row->addWidget(cost_item_combo, 1);
    dept_row->addWidget(label("Hợp đồng:"));
    dept_row->addWidget(
        combo_with_add_button(conn, contract_combo, QStringLiteral("+ HĐ mới..."), &add_contract_to_combo), 1);
    header_form->addRow(dept_row);
    QHBoxLayout* due_pay_row = party.due_date_row();
    // The check box and the way of paying are handed over here; save() reads both, and the
    // switches between new and edit mode get the check box too.
    trading_tab::add_pay_now(due_pay_row, QStringLiteral("Trả tiền ngay (lập kèm phiếu chi)"), pay_now_check,
                             pay_now_method);
    header_form->addRow(due_pay_row);
    auto* text_row = new FieldRow;
    text_row->addWidget(transaction_address_input, 1);
    text_row->addWidget(label("Diễn giải:"));
    text_row->addWidget(description_input, 2);
    header_form->addRow(label("Địa chỉ giao dịch:"), text_row);
    // Connected once the combo holds its blank entry: building runs nothing.
    connect(partner_combo, &QComboBox::currentIndexChanged, this, [this] { act(&PurchaseInTab::update_partner_info); });

    layout->addLayout(header_form);

    // The second extra header is empty: its column holds only the button that creates an item.
    lines_table = goods_lines::make_table({QStringLiteral("Hạn dùng"), QString()});
    layout->addWidget(lines_table);

    auto* btn_row = new QHBoxLayout;
    add_line_btn = new QPushButton(QStringLiteral("+ Thêm dòng"));
    del_line_btn = new QPushButton(QStringLiteral("- Xóa dòng"));
    connect(add_line_btn, &QPushButton::clicked, this, [this] { act(&PurchaseInTab::add_line); });
    connect(del_line_btn, &QPushButton::clicked, this, [this] { act(&PurchaseInTab::remove_line); });
    btn_row->addWidget(add_line_btn);
    btn_row->addWidget(del_line_btn);
    btn_row->addStretch(1);
    // Saving stands right under the lines, on the row of their buttons.
    save_btn = new QPushButton(NEW_SAVE_TEXT);
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    cancel_edit_btn->hide();
    connect(save_btn, &QPushButton::clicked, this, [this] { act(&PurchaseInTab::save); });
    // cancel_edit() clears the lines and texts without asking, so the question is put here first.
    // A refusal leaves the form and its edit mode as they were.
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        if (may_drop_work(this, WorkLeaving::clear)) act(&PurchaseInTab::cancel_edit);
    });
    // The helper is given the same guarded save as the button. edit_voucher() and cancel_edit()
    // call work_saved() at their end, so that the values they put in do not count as the user's
    // unsaved typing.
    track_unsaved_work(this, [this] { act(&PurchaseInTab::save); });
    btn_row->addWidget(save_btn, 1);
    btn_row->addWidget(cancel_edit_btn);
    layout->addLayout(btn_row);

    totals_footer = new TotalsFooter({{QStringLiteral("goods"), QStringLiteral("Tiền hàng")},
                                      {QStringLiteral("vat"), QStringLiteral("Thuế GTGT")},
                                      {QStringLiteral("total"), QStringLiteral("Tổng thanh toán")}},
                                     3);
    layout->addWidget(totals_footer);

    // Has to come after the table and the footer are built: add_line() puts a row in the one and
    // writes the sums into the other.
    add_line();
    add_keys();
    // The receipts themselves are read by their list, a page of its own.
    load_when_shown({this}, QStringLiteral("Lỗi"),
                    [this] { load_description_suggestions(this->conn, description_input, {QStringLiteral("PNM")}); });
}

void PurchaseInTab::act(void (PurchaseInTab::*action)()) {
    // Qt does not support exceptions that leave a slot, so the action runs inside guard() instead
    // of being called directly from the signal. Taking a member pointer keeps the connections to
    // one line; a handler that needs an argument, such as those of a goods line, calls guard()
    // itself.
    guard(this, QStringLiteral("Lỗi"), [this, action] { (this->*action)(); });
}

// ---------------------------------------------------------------- the list, viewing and deleting

void PurchaseInTab::reload_recent() {
    // The form holds no pointer to a list. Whoever shows one sets on_recent_reload; with none set,
    // this does nothing and the form still works alone.
    run_reload(this, [this] {
        if (on_recent_reload) on_recent_reload();
    });
}

void PurchaseInTab::view_voucher(qint64 voucher_id) {
    // exec() returns when the dialog is closed. Neither the form nor the list is touched, so
    // looking at a voucher does not disturb a receipt being typed.
    VoucherDetailDialog dialog(conn, voucher_id);
    dialog.exec();
}

void PurchaseInTab::delete_current_edit() {
    // Deletion from the form needs a loaded receipt. One that is still being typed has no id, so
    // there is nothing in the database to delete.
    if (!_editing_voucher_id) {
        prompts().information(this, QStringLiteral("Chưa có phiếu để xóa"),
                              QStringLiteral("Hãy bấm 'Sửa' ở danh sách phiếu nhập mua để nạp 1 phiếu vào form "
                                             "trước."));
        return;
    }
    // The number is read afresh for the question in delete_voucher(), and the same query shows
    // whether the receipt still exists.
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {*_editing_voucher_id});
    // The receipt was deleted while it stood in the form. Edit mode has to end, as a later save
    // would try to replace a receipt that is gone; the list is read again for the same reason.
    if (!row) {
        cancel_edit();
        reload_recent();
        return;
    }
    delete_voucher(*_editing_voucher_id, row->text(QStringLiteral("voucher_no")));
}

// Checks, asks, deletes, then brings the form and the list up to date, in that order. The deletion
// goes by voucher_id; voucher_no is used only in the texts, so a stale number could mislead the
// user but not delete another voucher.
void PurchaseInTab::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    // Asked only about a deletion that can go ahead, naming the vouchers
    // that go with it (those of its e-invoice's fees).
    QStringList with;
    // Both calls sit in one guard: if either fails, the user gets the reason and the question is
    // not asked at all.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] {
            stock_guard::check_voucher_deletion(conn, voucher_id);
            with = db::numbers_deleted_with(conn, voucher_id);
        }))
        return;
    // When with holds two numbers A and B, the question reads "cùng chứng từ đi kèm A, B"; when it
    // is empty, that part is left out.
    if (!prompts().question(
            this, QStringLiteral("Xác nhận xóa"),
            QStringLiteral("Xóa hẳn phiếu nhập mua '") + voucher_no + QLatin1Char('\'') +
                (with.isEmpty() ? QString()
                                : QStringLiteral(" cùng chứng từ đi kèm %1").arg(with.join(QStringLiteral(", ")))) +
                QStringLiteral("? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. Toàn bộ định khoản "
                               "và số lượng đã nhập kho của phiếu này sẽ bị hủy (kho hàng tự động hoàn trả tương "
                               "ứng).")))
        return;
    // Guarded apart from the check above, because things may have changed while the question stood
    // open. The message of success must be reached only after a deletion that went through.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { stock_guard::delete_voucher(conn, voucher_id); })) return;
    prompts().information(this, QStringLiteral("Đã xóa"),
                          QStringLiteral("Đã xóa phiếu '") + voucher_no + QStringLiteral("'. Bạn có thể nhập lại."));
    // Resets the form only when it holds the deleted receipt. An empty id equals no voucher_id, so
    // a new receipt being typed keeps its lines when another one is deleted from the list.
    if (_editing_voucher_id == voucher_id) cancel_edit();
    reload_recent();
    // The supplier's debt note no longer counts the receipt.
    trading_tab::show_partner_details(conn, current_id(partner_combo), partner_tax_code_display,
                                      partner_address_display, partner_debt_label);
}

// ---------------------------------------------------------------- editing

void PurchaseInTab::edit_voucher(qint64 voucher_id) {
    // Asked before anything is read or changed: on a refusal, the work in the form stays whole.
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    // The id can come from a list read some time ago, so the receipt may be missing. The list is
    // then read again, and the form has not been touched yet.
    const auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) {
        prompts().warning(this, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        reload_recent();
        return;
    }
    // Read before the first field is filled, so that a failure here leaves the form as it was.
    const std::vector<posted_lines::Line> lines = posted_lines::read(conn, voucher_id);

    // The supplier goes in before the due date. Changing the combo runs update_partner_info(),
    // which may propose a due date because the edit id is not set yet; the stored due date written
    // further down then takes its place.
    if (const auto partner = voucher->opt_integer(QStringLiteral("partner_id")))
        show_stored_partner(partner_combo, conn, *partner);
    date_input->setDate(QDate::fromString(voucher->text(QStringLiteral("voucher_date")), PURCHASE_DATE_FORMAT));
    // A stored value that is no longer in its combo shows as the first entry, and saving then
    // writes that entry's value.
    select_data(department_combo, (*voucher)[QStringLiteral("department")], 0);
    select_data(cost_item_combo, (*voucher)[QStringLiteral("cost_item")], 0);
    select_data(contract_combo, (*voucher)[QStringLiteral("contract_id")], 0);
    invoice_no_input->setText(voucher->text(QStringLiteral("invoice_no")));
    invoice_serial_input->setText(voucher->text(QStringLiteral("invoice_serial")));
    if (const auto invoice_date = voucher->opt_text(QStringLiteral("invoice_date"));
        invoice_date && !invoice_date->isEmpty())
        invoice_date_input->setDate(QDate::fromString(*invoice_date, PURCHASE_DATE_FORMAT));
    // A receipt without a due date only has its box unchecked. The date left in the field does no
    // harm, since save() reads it only while the box is checked.
    const QString due = voucher->text(QStringLiteral("due_date"));
    has_due_date_check->setChecked(!due.isEmpty());
    if (!due.isEmpty()) due_date_input->setDate(QDate::fromString(due, PURCHASE_DATE_FORMAT));
    contact_person_input->setText(voucher->text(QStringLiteral("contact_person")));
    transaction_address_input->setText(voucher->text(QStringLiteral("transaction_address")));
    description_input->setText(voucher->text(QStringLiteral("description")));

    // Drops the rows together with their cell widgets; the loop then builds one row for each
    // posted line.
    lines_table->setRowCount(0);
    for (const posted_lines::Line& posted : lines) {
        const db::Row& move = posted.move;
        add_line();
        const int r = lines_table->rowCount() - 1;
        auto* wh = qobject_cast<QComboBox*>(lines_table->cellWidget(r, WAREHOUSE));
        const int wh_index = find_entry(wh, move[QStringLiteral("warehouse_id")]);
        if (wh_index >= 0) wh->setCurrentIndex(wh_index);  // narrows the line's items
        // Fetched only after the warehouse is chosen: narrowing can put another combo into this
        // cell, and a pointer taken earlier would then lead to the replaced one.
        auto* item = qobject_cast<QComboBox*>(lines_table->cellWidget(r, ITEM));
        const int item_index = find_entry(item, move[QStringLiteral("item_id")]);
        if (item_index >= 0) item->setCurrentIndex(item_index);
        // Quantity and cost are kept as numbers because the VAT rate below is worked out from
        // their product: 10 pieces at 20,000 make 200,000, and a VAT of 16,000 on that is 8 per
        // cent.
        const double quantity = move.real(QStringLiteral("quantity"));
        const double unit_cost = move.real(QStringLiteral("unit_cost"));
        qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(r, QUANTITY))->setValue(quantity);
        // Set after the item, because choosing an item runs the price suggestion. The posted price
        // has to be the last one written, or the line would show the latest purchase price instead
        // of its own.
        qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(r, PRICE))->setValue(unit_cost);
        if (unit_cost == 0) goods_lines::mark_free_line(lines_table, r);  // received free
        // The rate from the VAT written for this very line (a line received
        // free has none), or the mark it was received at.
        const double rate = posted_lines::vat_rate(quantity * unit_cost, posted.vat);
        trading_tab::show_vat_rate(qobject_cast<QComboBox*>(lines_table->cellWidget(r, VAT)), rate,
                                   move.opt_text(QStringLiteral("vat_mark")));
        // The lot goes in before the expiry date, whose box is tied to the lot field in
        // add_line(). Without a stored lot, the new row's field keeps its starting text.
        if (const auto lot = move.opt_text(QStringLiteral("lot_no")))
            qobject_cast<QLineEdit*>(lines_table->cellWidget(r, LOT))->setText(*lot);
        if (const auto expiry = move.opt_text(QStringLiteral("expiry_date")); expiry && !expiry->isEmpty())
            qobject_cast<QDateEdit*>(lines_table->cellWidget(r, EXPIRY))
                ->setDate(QDate::fromString(*expiry, PURCHASE_DATE_FORMAT));
    }
    // A receipt with no goods lines still gets one row to type into, as a new form does.
    if (lines.empty()) add_line();

    // From here on save() replaces this receipt instead of adding one, suggest_due_date() stays
    // out of the way, and the toolbar's deletion has a target.
    _editing_voucher_id = voucher_id;
    // The check box for paying at once goes along with the buttons because it belongs to new
    // receipts: save() makes no payment for an edited one.
    goods_lines::show_edit_mode(save_btn, cancel_edit_btn, pay_now_check,
                                QStringLiteral("Cập nhật phiếu ") + voucher->text(QStringLiteral("voucher_no")));
    // Must follow the last field filled in, as the loaded receipt is the state against which later
    // changes count as unsaved. The callback comes after it, when the form is complete.
    work_saved(this);
    if (on_edit_start) on_edit_start();
}

// Returns the form to a new receipt without asking; callers that could lose typed work ask first.
// The department, cost item, contract and both the voucher and invoice dates are not cleared,
// which helps when several receipts are entered in a row.
void PurchaseInTab::cancel_edit() {
    _editing_voucher_id.reset();
    drop_stored_partner(partner_combo);
    goods_lines::show_new_mode(save_btn, cancel_edit_btn, pay_now_check, NEW_SAVE_TEXT);
    lines_table->setRowCount(0);
    add_line();
    for (QLineEdit* edit :
         {description_input, invoice_no_input, invoice_serial_input, contact_person_input, transaction_address_input})
        edit->clear();
    // Comes after drop_stored_partner(): if that changes the supplier, a due date may be proposed
    // again, and this takes it back.
    has_due_date_check->setChecked(false);
    work_saved(this);
}

// ---------------------------------------------------------------- supplier details and due date

void PurchaseInTab::update_partner_info() {
    // Runs at each change of the supplier combo. With no supplier chosen the id is empty; the
    // details are still refreshed with it, while the due date is left alone.
    const std::optional<qint64> partner_id = current_id(partner_combo);
    trading_tab::show_partner_details(conn, partner_id, partner_tax_code_display, partner_address_display,
                                      partner_debt_label);
    suggest_due_date(partner_id);
}

void PurchaseInTab::suggest_due_date(std::optional<qint64> partner_id) {
    // While a receipt is edited its stored due date must not be overwritten by a proposal, and
    // without a supplier there is nothing to base one on.
    if (_editing_voucher_id || !partner_id) return;
    trading_tab::propose_due_date(conn, this, partner_id, QStringLiteral("PNM"), date_input->date(), has_due_date_check,
                                  due_date_input, _due_auto, _due_hooked);
}

void PurchaseInTab::add_partner() {
    QuickAddPartnerDialog dialog(conn, QString(), QStringLiteral("supplier"));
    // Accepting the dialog is not enough: the id is dereferenced below, so it has to be there too.
    if (dialog.exec() != QDialog::Accepted || !dialog.new_partner_id) return;
    // The row gets a newly built combo with the new supplier chosen. The connection made in the
    // constructor belonged to the old combo, so it is made again below. The choice came before
    // that connection and set off nothing here, hence the direct call to update_partner_info().
    QComboBox* combo = trading_tab::renew_partner_combo(conn, _partner_row, partner_combo, QStringLiteral("supplier"),
                                                        *dialog.new_partner_id);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { act(&PurchaseInTab::update_partner_info); });
    update_partner_info();
}

// ---------------------------------------------------------------- goods lines and totals

void PurchaseInTab::add_keys() {
    add_save_key(this, [this] { act(&PurchaseInTab::save); });
    // The key handler wants the index of the row it has just added. add_line() appends, so that is
    // the last one: with three rows before, index 3.
    add_line_keys(this, lines_table, [this] {
        add_line();
        return lines_table->rowCount() - 1;
    });
}

void PurchaseInTab::add_line() {
    // The handlers receive the combo, not a row number. Rows move up when one above them is
    // removed, so a number captured now could later point to another line.
    const int row = goods_lines::append_row(
        conn, lines_table, this,
        [this](QComboBox* wh_combo) {
            guard(this, QStringLiteral("Lỗi"), [this, wh_combo] { filter_item_combo_for_widget(wh_combo); });
        },
        [this] { update_total(); });
    // The expiry box is built on the lot field of the same row, so append_row() has to have filled
    // the LOT cell before.
    lines_table->setCellWidget(row, EXPIRY,
                               expiry_box(qobject_cast<QLineEdit*>(lines_table->cellWidget(row, LOT)), 115));

    auto* add_item_btn = new QPushButton(QStringLiteral("Thêm mới hàng hóa..."));
    // The button finds its own row when clicked. If the line above it has been removed, a button
    // made in row 3 now stands in row 2, and row_of() gives 2.
    connect(add_item_btn, &QPushButton::clicked, this, [this, add_item_btn] {
        guard(this, QStringLiteral("Lỗi"), [this, add_item_btn] {
            const int r = goods_lines::row_of(lines_table, ADD_ITEM, add_item_btn);
            if (r >= 0) add_item_for_row(r);
        });
    });
    lines_table->setCellWidget(row, ADD_ITEM, add_item_btn);

    // Called directly because the row was just put in; later changes reach update_total() through
    // the handler given to append_row().
    update_total();
    // Narrows the items for the warehouse the row starts with, without waiting for a change. This
    // is also where the item combo gets its price suggestion.
    filter_item_combo_for_row(row);
}

void PurchaseInTab::filter_item_combo_for_widget(QComboBox* wh_combo) {
    // A negative row means that the combo is not in the table, and the call is dropped.
    const int row = goods_lines::row_of(lines_table, WAREHOUSE, wh_combo);
    if (row >= 0) filter_item_combo_for_row(row);
}

void PurchaseInTab::hook_price_suggestion(QComboBox* item_combo) {
    // The connection belongs to this one combo and ends with it, so a combo put in its place needs
    // a hook of its own. The captured pointer is valid when used, as only that combo can send the
    // signal.
    connect(item_combo, &QComboBox::currentIndexChanged, this, [this, item_combo] {
        guard(this, QStringLiteral("Lỗi"), [this, item_combo] { suggest_price_for_combo(item_combo); });
    });
}

void PurchaseInTab::filter_item_combo_for_row(int row) {
    // Only a combo handed back by the narrowing is hooked. A null result means there is none to
    // connect; hooking the same combo twice would look up the price twice for each change.
    if (QComboBox* combo = goods_lines::narrow_item_combo(conn, lines_table, row)) hook_price_suggestion(combo);
}

void PurchaseInTab::suggest_price_for_combo(QComboBox* item_combo) {
    // The supplier is read when the price is looked up, not when the line was made, so a supplier
    // chosen later counts for the items chosen after it. Lines filled earlier are not looked up
    // again.
    goods_lines::suggest_price(lines_table, item_combo, QStringLiteral("giá nhập gần nhất"), [this](qint64 item_id) {
        return smart_assistant::last_purchase_price(conn, item_id, current_id(partner_combo));
    });
}

void PurchaseInTab::remove_line() {
    // currentRow() is -1 when no cell is current, and then no line goes. The last line may be
    // removed as well; save() answers an empty table with its message about missing data.
    const int row = lines_table->currentRow();
    if (row >= 0) lines_table->removeRow(row);
    // Taking a row out changes no cell's value, so no handler would refresh the sums by itself.
    update_total();
}

void PurchaseInTab::add_item_for_row(int row) {
    QuickAddItemDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted || !dialog.new_item_id) return;
    // The row was found before the dialog ran, so it is checked against the table again before a
    // cell is written.
    if (row < 0 || row >= lines_table->rowCount()) return;
    goods_lines::put_item_combo(conn, lines_table, row, std::nullopt, dialog.new_item_id);
}

void PurchaseInTab::update_total() {
    // The sums are taken over the whole table each time instead of being adjusted by the change,
    // so they cannot drift. Goods of 200,000 and VAT of 16,000 give a total of 216,000.
    const goods_lines::Sums sums = goods_lines::sums(lines_table);
    totals_footer->set_value(QStringLiteral("goods"), numtext::money(sums.goods));
    totals_footer->set_value(QStringLiteral("vat"), numtext::money(sums.vat));
    totals_footer->set_value(QStringLiteral("total"), numtext::money(sums.goods + sums.vat));
}

// ---------------------------------------------------------------- saving

void PurchaseInTab::save() {
    // Runs before any field is read. From here to the posting, each check that fails or question
    // answered with no returns early, with nothing written and the form still filled in.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    // 1. The supplier.
    const std::optional<qint64> partner_id = current_id(partner_combo);
    if (!partner_id) {
        prompts().warning(this, QStringLiteral("Chưa chọn nhà cung cấp"),
                          QStringLiteral("Nhà cung cấp chưa có trong danh mục hoặc chưa được chọn - gõ tìm rồi chọn "
                                         "từ danh sách gợi ý, hoặc bấm '+ NCC mới...' để tạo nhanh."));
        return;
    }

    // 2-4. The goods lines.
    QStringList unmatched;
    // Lines whose item is not in the catalog come back in unmatched. EXPIRY tells the shared
    // reader where this form keeps its expiry dates.
    const std::vector<trading_vouchers::TradingLine> lines = goods_lines::read(lines_table, unmatched, EXPIRY);
    // Tested before the empty list, so that a table whose only line has an unknown item gets the
    // message naming that line and not the general one about missing data.
    if (!unmatched.isEmpty()) {
        prompts().warning(this, QStringLiteral("Hàng hóa chưa có trong danh mục"),
                          QStringLiteral("Dòng ") + unmatched.join(QStringLiteral(", ")) +
                              QStringLiteral(": chưa chọn được vật tư/hàng hóa hợp lệ từ danh mục - gõ tìm lại theo "
                                             "đúng mã/tên, hoặc bấm 'Thêm mới hàng hóa...' ở dòng đó để tạo mới trước "
                                             "khi lập phiếu."));
        return;
    }
    if (lines.empty()) {
        prompts().warning(
            this, QStringLiteral("Thiếu dữ liệu"),
            QStringLiteral("Vui lòng chọn ít nhất 1 vật tư/hàng hóa và nhập số lượng/đơn giá lớn hơn 0."));
        return;
    }
    const double gross = trading_vouchers::gross_total(lines);
    // The check for unusual prices needs only the item and the unit price of the lines.
    std::vector<smart_assistant::PriceLine> prices;
    for (const auto& line : lines) prices.push_back({line.item_id, line.unit_price});

    // 5-7. An invoice booked before.
    const std::optional<QString> invoice_no = trimmed_or_none(invoice_no_input->text());
    // A field left empty or holding only blanks counts as none. The same trimmed values go into
    // the header below, so what is searched for among the earlier invoices is what will be stored.
    const std::optional<QString> invoice_serial = trimmed_or_none(invoice_serial_input->text());
    const QString go_on = QStringLiteral(" Bạn có chắc chắn muốn tiếp tục?");
    // The same supplier's invoice on a voucher of any kind that records its
    // input VAT.
    if (const auto dup =
            entered_invoices::find_input_invoice(conn, partner_id, invoice_no, invoice_serial, _editing_voucher_id)) {
        // A yes goes on to the later checks and skips the looser search by number and amount, so
        // the user is asked about duplicates once at most. Both searches get _editing_voucher_id,
        // so that an edited receipt is not reported as a duplicate of itself.
        if (!confirm_continue_despite_duplicate(
                this, conn, *dup,
                entered_before_text(*dup, invoice_no, invoice_serial, QStringLiteral("phiếu nhập mua mới"))))
            return;
    } else if (const auto possible = trading_vouchers::find_possible_duplicate_purchase_invoice(conn, invoice_no, gross,
                                                                                                _editing_voucher_id)) {
        const QString message =
            QStringLiteral("Đã có phiếu nhập mua ") + possible->text(QStringLiteral("voucher_no")) +
            QStringLiteral(" (ngày ") + date_utils::format_date_vn(possible->text(QStringLiteral("voucher_date"))) +
            QStringLiteral(") cùng số hóa đơn ") + invoice_no.value_or(QString()) +
            QStringLiteral(
                " và cùng số tiền, nhưng khác nhà cung cấp/ký hiệu - có thể là CÙNG 1 hóa đơn bị nhập 2 "
                "lần.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 phiếu mới.") +
            go_on;
        if (!confirm_continue_despite_duplicate(this, conn, *possible, message)) return;
    }

    // 8-9. What looks unusual against the earlier purchases.
    const QString date = date_input->date().toString(PURCHASE_DATE_FORMAT);
    // Compares the prices and the rounded total with earlier purchases. The result is advice: with
    // no warnings nothing is asked, and a yes lets the receipt through unchanged.
    const QStringList warnings =
        smart_assistant::anomaly_warnings(conn, QStringLiteral("purchase"), partner_id, prices,
                                          static_cast<double>(trading_vouchers::rounded_total(lines)));
    if (!warnings.isEmpty()) {
        QStringList items;
        for (const QString& w : warnings) items << QStringLiteral("- ") + w;
        if (!prompts().question(this, QStringLiteral("Có điểm bất thường"),
                                QStringLiteral("Phát hiện điểm bất thường so với các lần nhập trước:\n\n") +
                                    items.join(QLatin1Char('\n')) +
                                    QStringLiteral("\n\nBạn đã kiểm tra và muốn tiếp tục lưu?")))
            return;
    }

    // A receipt paid at once that would leave the fund below zero on its day.
    if (!_editing_voucher_id && pay_now_check->isChecked() &&
        !confirm_fund_covers(this, conn, pay_now_method->currentData().toString(), date,
                             static_cast<double>(trading_vouchers::rounded_total(lines))))
        return;

    // 10. A new receipt, or the one being edited.
    const std::optional<qint64> edited = _editing_voucher_id;
    // For a new receipt the number is drawn only inside the transaction below; for an edited one
    // it is the old number, needed here for the closing message.
    QString voucher_no;
    if (edited) {
        const std::optional<QString> old_no = trading_tab::number_to_replace(this, conn, *edited, date);
        // No number means that the receipt is not to be replaced, so saving ends with the old one
        // untouched.
        if (!old_no) return;
        voucher_no = *old_no;
    }

    trading_vouchers::VoucherHeader header;
    header.invoice_no = invoice_no;
    header.invoice_serial = invoice_serial;
    header.invoice_date = invoice_date_input->date().toString(PURCHASE_DATE_FORMAT);
    // Without the check the header carries no due date, whatever date the field shows.
    if (has_due_date_check->isChecked()) header.due_date = due_date_input->date().toString(PURCHASE_DATE_FORMAT);
    header.contact_person = trimmed_or_none(contact_person_input->text());
    header.transaction_address = trimmed_or_none(transaction_address_input->text());
    // An entry with null data stands for no choice, and the header field is then left unset
    // instead of being filled with an empty text.
    if (const QVariant d = department_combo->currentData(); !d.isNull()) header.department = d.toString();
    if (const QVariant c = cost_item_combo->currentData(); !c.isNull()) header.cost_item = c.toString();
    header.contract_id = current_id(contract_combo);
    // An empty description is replaced by a general one, so the voucher is not posted without a
    // text.
    const QString description = trimmed_or_none(description_input->text()).value_or(QStringLiteral("Nhập mua hàng"));

    // 11-12. The posting; for an edited receipt the stock test, the deletion
    // of the old receipt and the new posting under its number as one unit
    // (replace_purchase_in), so that any refusal keeps the old receipt.
    QString refused_title;
    // Stays null as long as nothing is refused; the test after the try block relies on that
    // difference between null and a message.
    QString refused_text;
    qint64 voucher_id = 0;
    // Refusals are turned into texts with a title of their own. Other exceptions are not caught
    // here and end in the guard around save(), before the payment and the reset are reached.
    try {
        if (edited) {
            voucher_id = trading_vouchers::replace_purchase_in(conn, *edited, lines, partner_id, date, description,
                                                               QStringLiteral("331"), header);
        } else {
            // Drawing the number and posting under it share one transaction. If the posting
            // throws, commit() is not reached, so the number is not used up by a receipt that does
            // not exist.
            db::Tx tx(conn);
            voucher_no = db::next_voucher_no(conn, QStringLiteral("PNM"));
            voucher_id = trading_vouchers::purchase_in_multi(conn, lines, partner_id, date, voucher_no, description,
                                                             QStringLiteral("331"), header);
            tx.commit();
        }
    } catch (const trading_vouchers::ReplaceRefused& e) {
        refused_title = QStringLiteral("Không thể cập nhật");
        refused_text = e.message();
    } catch (const AppError& e) {
        refused_title = QStringLiteral("Không thể lập phiếu");
        refused_text = e.message();
    }
    // The form keeps its content and its mode, so the user can correct the entry and save again.
    if (!refused_text.isNull()) {
        prompts().warning(this, refused_title, refused_text);
        return;
    }

    // 13. Paying at once, for a new receipt.
    QString payment_note;
    // Runs after the receipt is committed, because the payment refers to it by voucher_id. An
    // edited receipt gets no payment, or each update would add another one.
    if (!edited && pay_now_check->isChecked()) {
        try {
            // With nobody's name in the session, none is passed on instead of an empty text.
            const QString user = session::username();
            const auto paid = trading_vouchers::post_payment_now(
                conn, QStringLiteral("payment"), voucher_id, pay_now_method->currentData().toString(),
                user.isEmpty() ? std::nullopt : std::optional<QString>(user));
            // The number and the amount come from the payment as posted, not from the form's own
            // total.
            payment_note = QStringLiteral("\n\nĐã lập kèm phiếu chi ") + paid.voucher_no + QStringLiteral(" số tiền ") +
                           numtext::money(static_cast<double>(paid.amount)) + QStringLiteral("đ (") +
                           pay_now_method->currentText() + QStringLiteral(").");
        } catch (const std::exception& e) {
            // The receipt is posted: whatever stopped the payment is told
            // with it, never instead of it.
            payment_note = QStringLiteral("\n\nLưu ý: chưa lập được phiếu chi tự động (") + error_text(e) +
                           QStringLiteral("). Bạn hãy lập phiếu chi thủ công.");
        }
    }

    // 14-15.
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ") + (edited ? QStringLiteral("cập nhật") : QStringLiteral("lập")) +
                              QStringLiteral(" phiếu nhập mua ") + voucher_no + QStringLiteral(" với ") +
                              QString::number(lines.size()) + QStringLiteral(" dòng hàng hóa.") + payment_note);
    // Needed after a new receipt too: with the lines still in the form, pressing save once more
    // would start posting the same goods again.
    cancel_edit();
    reload_recent();
    // The supplier stays chosen: its debt note counts this receipt. The due
    // date of the next receipt is left as the form's reset leaves it.
    trading_tab::show_partner_details(conn, current_id(partner_combo), partner_tax_code_display,
                                      partner_address_display, partner_debt_label);
}

void PurchaseInTab::open_einvoice_import() {
    // The form is emptied for the import: its work is saved or dropped
    // first, or the import is not opened.
    if (has_unsaved_work(this)) {
        // A no leaves both the form and the import alone. After a yes the form is emptied at once,
        // so its work is gone even if the import is then called off.
        if (!may_drop_work(this, WorkLeaving::clear)) return;
        cancel_edit();
    }
    EInvoiceImportDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted) return;
    // The form can still hold a receipt loaded for editing but not changed, which does not count
    // as unsaved work. It is put away only after an accepted import; a cancelled one leaves it
    // loaded.
    cancel_edit();
    reload_recent();
}

// ================================================================ the list

VoucherListConfig PurchaseInRecentTab::list_config() {
    VoucherListConfig c;
    // The same type under which save() draws its numbers, so the list shows the receipts posted by
    // the form.
    c.voucher_type = QStringLiteral("PNM");
    c.partner_header = QStringLiteral("Đối tượng");
    c.amount_header = QStringLiteral("Tổng tiền");
    // Goods value plus deductible VAT as posted: every line of the receipt.
    c.amount.every_line = true;
    c.detail_caption = QStringLiteral("Chi tiết hàng hóa của phiếu đang chọn:");
    c.none_selected_title = QStringLiteral("Chưa chọn phiếu");
    c.none_selected_text = QStringLiteral("Vui lòng chọn 1 phiếu trong danh sách phía trên.");
    // Selects the detail view for purchases under the list, which the caption above announces as
    // the goods of the chosen receipt.
    c.detail = VoucherListConfig::Detail::purchase_invoice;
    return c;
}

// The pointer is dereferenced for the base class, so it must not be null. list_config() is called
// before the base is built and therefore must not use any member of the object.
PurchaseInRecentTab::PurchaseInRecentTab(PurchaseInTab* purchase_tab)
    : VoucherRecentList(*purchase_tab, list_config()), purchase_tab(purchase_tab) {}

}  // namespace ui
