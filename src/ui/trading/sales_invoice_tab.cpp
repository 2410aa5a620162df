// The sales invoice form and its list.
#include "ui/trading/sales_invoice_tab.h"
#include "ui/widgets/field_text.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/session.h"
#include "insights/smart_assistant.h"
#include "stock/inventory.h"
#include "trading/sales_invoices.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/einvoice/gdt_download_dialog.h"
#include "ui/einvoice/sales_einvoice_publish.h"
#include "ui/ledger/description_suggestions.h"
#include "ui/trading/goods_lines.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// The same pattern is used in both directions: save() writes the voucher date with it and
// iso_date() reads stored dates back, so the two must change together.
const QString SALES_DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
const QString SALES_TYPE = QStringLiteral("HDBH");
const QString NEW_INVOICE_TEXT = QStringLiteral("Lập hóa đơn bán hàng");
const QString BELOW_COST_STYLE = QStringLiteral("background:#fecaca;");
// An open-ended prefix: _mark_below_cost() adds the cost and the closing words, and later
// recognises its own tooltip by this very beginning. A tooltip text that no longer started with it
// would not be removed when the price is corrected.
const QString BELOW_COST_TIP = QStringLiteral("Cảnh báo: giá bán thấp hơn giá vốn bình quân (");

// The line table's columns: the shared ones, then the quick-add button.
using enum goods_lines::Column;
// The quick-add button sits directly behind the last shared column. goods_lines::make_table() is
// given exactly one extra heading for it, an empty one, so another column needs both a further
// heading there and a further value here.
enum { SALES_ADD_ITEM = LOT + 1 };

// Turns a combo's data into an id, keeping "nothing chosen" apart from a number: a combo without a
// current entry gives an invalid QVariant, which toLongLong() alone would turn into 0, and 0 would
// then be looked up as if it were an id.
std::optional<qint64> id_of(const QVariant& data) {
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toLongLong();
}

// Reduces the lines to what the price checks look at, one entry for each line in the same order.
// Quantities are dropped; the size of the sale reaches the checks separately as the total.
std::vector<smart_assistant::PriceLine> price_lines(const std::vector<trading_vouchers::TradingLine>& lines) {
    std::vector<smart_assistant::PriceLine> out;
    for (const auto& l : lines) out.push_back({l.item_id, l.unit_price});
    return out;
}

// Text that does not fit the pattern gives an invalid QDate, and QDateEdit::setDate() ignores an
// invalid date, so the box then keeps what it showed before.
QDate iso_date(const QString& text) { return QDate::fromString(text, SALES_DATE_FORMAT); }

}  // namespace

// ================================================================ construction

SalesInvoiceTab::SalesInvoiceTab(db::Connection& conn) : ListedVoucherForm(conn) {
    QVBoxLayout* layout = scrolled_layout(this);

    toolbar = new VoucherToolBar([this] { cancel_edit(); }, [this] { save(); }, [this] { delete_current_edit(); });
    layout->addWidget(toolbar);

    auto* gdt_btn = new QPushButton(QStringLiteral("Tải hóa đơn bán ra từ GDT (lưu file)..."));
    connect(gdt_btn, &QPushButton::clicked, this, [this] { download_sold_from_gdt(); });
    toolbar->add_extra_widget(gdt_btn);

    // The header keeps to six rows, so that the lines below have room.
    auto* header_form = new QFormLayout;
    header_form->setVerticalSpacing(4);

    // The customer block.
    _partner_row = new QHBoxLayout;
    partner_combo = trading_tab::make_partner_combo(conn, QStringLiteral("customer"));
    // Connected once the combo is built, so its filling is not heard here. The handler uses
    // partner_debt_label and date_input, which are created further down; nothing may change the
    // selection before they exist.
    connect(partner_combo, &QComboBox::currentIndexChanged, this, [this] { update_partner_info(); });
    auto* add_partner_btn = new QPushButton(QStringLiteral("+ KH mới..."));
    connect(add_partner_btn, &QPushButton::clicked, this, [this] { add_partner(); });
    _partner_row->addWidget(partner_combo, 1);
    _partner_row->addWidget(add_partner_btn);

    // The form's own pointers name the widgets that party created, not copies. What is typed is
    // therefore the same whether it is read here by name, as save() does with the invoice number,
    // or through party.extras(), party.show_stored() and party.clear().
    partner_tax_code_display = party.partner_tax_code_display;
    partner_address_display = party.partner_address_display;
    invoice_date_input = party.invoice_date_input;
    invoice_no_input = party.invoice_no_input;
    invoice_serial_input = party.invoice_serial_input;
    has_due_date_check = party.has_due_date_check;
    due_date_input = party.due_date_input;
    contact_person_input = party.contact_person_input;
    transaction_address_input = party.transaction_address_input;
    party.add_tax_code(_partner_row, QStringLiteral("MST KH:"));
    header_form->addRow(QStringLiteral("Khách hàng:"), _partner_row);
    header_form->addRow(QStringLiteral("Địa chỉ KH:"), party.address_contact_row());

    partner_debt_label = trading_tab::make_debt_note();
    header_form->addRow(partner_debt_label);

    // Dates and department.
    date_input = date_box(app_clock::today(), 115);
    department_combo = trading_tab::make_department_combo(conn);
    auto* date_dept_row = new QHBoxLayout;
    date_dept_row->addWidget(new QLabel(QStringLiteral("Ngày chứng từ:")));
    date_dept_row->addWidget(date_input, 1);
    date_dept_row->addWidget(new QLabel(QStringLiteral("Bộ phận bán hàng:")));
    date_dept_row->addWidget(department_combo, 1);
    header_form->addRow(date_dept_row);

    header_form->addRow(party.invoice_row());
    // The due date and payment now.
    QHBoxLayout* due_pay_row = party.due_date_row();
    // The tick matters in save() only for a new invoice: the receipt is posted after it, and the
    // credit limit question is left out because nothing stays owed. An edited invoice gets no
    // receipt here and is tested against the limit whatever the tick says.
    trading_tab::add_pay_now(due_pay_row, QStringLiteral("Thu tiền ngay (lập kèm phiếu thu)"), pay_now_check,
                             pay_now_method);
    header_form->addRow(due_pay_row);

    description_input = new QLineEdit;
    auto* text_row = new QHBoxLayout;
    text_row->addWidget(transaction_address_input, 1);
    text_row->addWidget(new QLabel(QStringLiteral("Diễn giải:")));
    text_row->addWidget(description_input, 2);
    header_form->addRow(QStringLiteral("Địa chỉ giao dịch:"), text_row);

    layout->addLayout(header_form);

    // Goods lines.
    lines_table = goods_lines::make_table({QString()});
    layout->addWidget(lines_table);

    auto* btn_row = new QHBoxLayout;
    auto* add_line_btn = new QPushButton(QStringLiteral("+ Thêm dòng"));
    connect(add_line_btn, &QPushButton::clicked, this, [this] { add_line(); });
    auto* del_line_btn = new QPushButton(QStringLiteral("- Xóa dòng"));
    connect(del_line_btn, &QPushButton::clicked, this, [this] { remove_line(); });
    btn_row->addWidget(add_line_btn);
    btn_row->addWidget(del_line_btn);
    btn_row->addStretch(1);
    // Saving stands right under the lines, on the row of their buttons.
    save_btn = new QPushButton(NEW_INVOICE_TEXT);
    connect(save_btn, &QPushButton::clicked, this, [this] { save(); });
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    // Only the button asks before dropping what was typed. save() calls cancel_edit() directly,
    // since by then the entries are stored and a question would make no sense.
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        if (may_drop_work(this, WorkLeaving::clear)) cancel_edit();
    });
    // edit_voucher() and cancel_edit() fill the widgets from code and therefore end with
    // work_saved(); without that the form's own changes would count as unsaved typing. The save
    // function is handed over so that the work can also be kept.
    track_unsaved_work(this, [this] { save(); });
    cancel_edit_btn->hide();
    btn_row->addWidget(save_btn, 1);
    btn_row->addWidget(cancel_edit_btn);
    layout->addLayout(btn_row);

    // The keys "revenue", "vat" and "total" are the ones update_total() writes to, so a key
    // renamed here must be renamed there. The footer must exist before the first add_line(), which
    // already computes the totals.
    totals_footer = new TotalsFooter({{QStringLiteral("revenue"), QStringLiteral("Doanh thu")},
                                      {QStringLiteral("vat"), QStringLiteral("Thuế GTGT")},
                                      {QStringLiteral("total"), QStringLiteral("Tổng thu")}});
    layout->addWidget(totals_footer);

    // The recent invoices: kept filled for the list, not laid out.
    RecentListSetup recent_setup;
    recent_setup.voucher_type = SALES_TYPE;
    // Only credits to these accounts are added up, so the amount shown is the revenue without VAT.
    // SalesInvoiceRecentTab::list_config() names the same four; a change in one place alone would
    // make the two lists show different amounts for one invoice.
    recent_setup.amount.credit_accounts = {QStringLiteral("511"), QStringLiteral("5111"), QStringLiteral("5112"),
                                           QStringLiteral("5113")};
    recent_setup.headers = {QStringLiteral("Số CT"), QStringLiteral("Ngày"), QStringLiteral("Khách hàng"),
                            QStringLiteral("Doanh thu")};
    recent_setup.confirm_text = QStringLiteral(
        "Xóa hẳn hóa đơn '%1'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. Số lượng hàng đã "
        "xuất bán sẽ được hoàn trả lại kho.");
    recent_setup.deleted_text = QStringLiteral("Đã xóa hóa đơn '%1'. Bạn có thể nhập lại.");
    recent_setup.nothing_loaded_text =
        QStringLiteral("Hãy bấm 'Sửa' ở danh sách hóa đơn bán hàng để nạp 1 hóa đơn vào form trước.");
    _recent = std::make_unique<RecentVoucherList>(conn, this, recent_setup);
    _recent->edit = [this](qint64 id) { edit_voucher(id); };
    // A function rather than a value, because _editing_voucher_id changes with each load, save and
    // cancel; the list has to learn which invoice is loaded at the moment it asks.
    _recent->loaded_id = [this] { return _editing_voucher_id; };
    _recent->cancel_edit = [this] { cancel_edit(); };
    // The listeners are told first, then the debt note is read again. The member is written as
    // this->conn because plain conn inside the constructor means the parameter, which this lambda
    // does not capture.
    _recent->after_reload = [this] {
        if (on_recent_reload) on_recent_reload();
        // The customer's debt note counts what was posted or deleted since.
        trading_tab::show_partner_details(this->conn, id_of(partner_combo->currentData()), partner_tax_code_display,
                                          partner_address_display, partner_debt_label);
    };
    recent_table = _recent->table;
    // The table and its actions are in no layout, so the form is made their parent by hand. The
    // explicit hide() keeps them out of sight when the form itself is shown, since Qt does not
    // show a child that was hidden explicitly.
    recent_table->setParent(this);
    recent_table->hide();
    recent_actions = _recent->actions;
    recent_actions->setParent(this);
    recent_actions->hide();
    recent_table->horizontalHeader()->setStretchLastSection(false);
    recent_table->horizontalHeader()->setMinimumSectionSize(80);
    recent_table->verticalHeader()->setDefaultSectionSize(32);
    recent_table->setMinimumHeight(220);

    // Comes after the table, the footer and the customer combo are in place: adding a line narrows
    // its items and recomputes the totals, which uses them. The user starts with one empty line.
    add_line();
    add_keys();
    // The suggestions and the recent invoices are read through load_when_shown() instead of
    // directly, so that building the form need not wait for these two database reads.
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] {
        load_description_suggestions(this->conn, description_input, {SALES_TYPE});
        reload_recent();
    });
}

// ================================================================ customer block

void SalesInvoiceTab::add_partner() {
    // A cancelled dialog, or one that created nobody, leaves the customer as it was. Otherwise the
    // combo is renewed with the new customer chosen; the old combo's connection does not carry
    // over, so the handler is connected again. That choice was made before the connection, hence
    // the direct call to update_partner_info().
    QuickAddPartnerDialog dialog(conn, QString(), QStringLiteral("customer"));
    if (dialog.exec() != QDialog::Accepted || !dialog.new_partner_id) return;
    QComboBox* combo = trading_tab::renew_partner_combo(conn, _partner_row, partner_combo, QStringLiteral("customer"),
                                                        *dialog.new_partner_id);
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { update_partner_info(); });
    update_partner_info();
}

// Runs on each change of the customer, whether by the user or by edit_voucher() and cancel_edit().
// It refreshes the tax code, address and debt note and then lets suggest_due_date() decide whether
// a due date may be proposed. With no customer chosen the details are still refreshed, with an
// empty id.
void SalesInvoiceTab::update_partner_info() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        const std::optional<qint64> partner_id = id_of(partner_combo->currentData());
        trading_tab::show_partner_details(conn, partner_id, partner_tax_code_display, partner_address_display,
                                          partner_debt_label);
        suggest_due_date(partner_id);
    });
}

// Proposes nothing without a customer, and nothing while an invoice is being edited: its due date
// was agreed when it was made, and choosing another customer must not replace it silently.
void SalesInvoiceTab::suggest_due_date(std::optional<qint64> partner_id) {
    if (_editing_voucher_id || !partner_id) return;
    trading_tab::propose_due_date(conn, this, partner_id, SALES_TYPE, date_input->date(), has_due_date_check,
                                  due_date_input, _due_auto, _due_hooked);
}

// Downloading alone changes nothing in the books, so the list is read again only when the dialog
// reports that it booked at least one voucher.
void SalesInvoiceTab::download_sold_from_gdt() {
    GdtInvoiceDownloadDialog dialog(conn, QStringLiteral("sold"), this);
    dialog.exec();
    if (!dialog.booked_voucher_ids.empty()) reload_recent();
}

// ================================================================ goods lines

void SalesInvoiceTab::add_keys() {
    add_save_key(this, [this] { save(); });
    // The function handed over must return the index of the row it has just added, so that the
    // cursor can move there: with 3 lines before, add_line() makes it 4 and the result is 3.
    add_line_keys(this, lines_table, [this] {
        add_line();
        return lines_table->rowCount() - 1;
    });
}

// Appends a row of widgets and gives append_row() two handlers, one narrowing the row's items
// after a change of warehouse and one recomputing the totals. The first receives the warehouse
// combo, not a row number, because rows move up when an earlier line is removed.
void SalesInvoiceTab::add_line() {
    const int row = goods_lines::append_row(
        conn, lines_table, this,
        [this](QComboBox* wh_combo) {
            guard(this, QStringLiteral("Lỗi"), [&] { filter_item_combo_for_widget(wh_combo); });
        },
        [this] { update_total(); });

    auto* add_item_btn = new QPushButton(QStringLiteral("Thêm mới hàng hóa..."));
    // The button looks up its own row when clicked. With rows 0, 1 and 2, removing row 0 turns the
    // last one into row 1; a handler that had kept the number 2 would point past the end. A
    // negative result means the button is no longer in the table, and the click is ignored.
    connect(add_item_btn, &QPushButton::clicked, this, [this, add_item_btn] {
        const int r = goods_lines::row_of(lines_table, SALES_ADD_ITEM, add_item_btn);
        if (r >= 0) add_item_for_row(r);
    });
    lines_table->setCellWidget(row, SALES_ADD_ITEM, add_item_btn);

    update_total();
    // The new row is narrowed once by hand, because its starting warehouse was not chosen through
    // the handler. This is also the step that connects the item combo to the price suggestion.
    filter_item_combo_for_row(row);
}

// currentRow() is -1 when no line is selected; nothing is removed then and the totals are simply
// computed again. The last line may be removed too, and save() refuses a form without lines.
void SalesInvoiceTab::remove_line() {
    const int row = lines_table->currentRow();
    if (row >= 0) lines_table->removeRow(row);
    update_total();
}

void SalesInvoiceTab::filter_item_combo_for_widget(QComboBox* wh_combo) {
    const int row = goods_lines::row_of(lines_table, WAREHOUSE, wh_combo);
    if (row >= 0) filter_item_combo_for_row(row);
}

// Each call adds one more connection, so a given combo should be passed only once, or its price
// would be suggested twice for each choice. The captured pointer cannot outlive its use: Qt ends
// the connection when the combo is destroyed.
void SalesInvoiceTab::_suggest_prices_from(QComboBox* item_combo) {
    connect(item_combo, &QComboBox::currentIndexChanged, this,
            [this, item_combo] { guard(this, QStringLiteral("Lỗi"), [&] { suggest_price_for_combo(item_combo); }); });
}

// The combo is connected to the price suggestion only when narrow_item_combo() hands one back; a
// null result means there is nothing to connect.
void SalesInvoiceTab::filter_item_combo_for_row(int row) {
    if (QComboBox* combo = goods_lines::narrow_item_combo(conn, lines_table, row)) _suggest_prices_from(combo);
}

// The price looked up depends on both the item and the customer chosen at that moment. Changing
// the customer afterwards does not touch prices already in the lines, since update_partner_info()
// leaves the table alone.
void SalesInvoiceTab::suggest_price_for_combo(QComboBox* item_combo) {
    goods_lines::suggest_price(lines_table, item_combo, QStringLiteral("giá bán gần nhất"), [this](qint64 item_id) {
        return smart_assistant::last_sale_price(conn, item_id, id_of(partner_combo->currentData()));
    });
}

void SalesInvoiceTab::add_item_for_row(int row) {
    QuickAddItemDialog dialog(conn);
    if (dialog.exec() != QDialog::Accepted || !dialog.new_item_id) return;
    // The row number was found before the dialog opened, so it is tested again before the table is
    // written to.
    if (row >= lines_table->rowCount()) return;
    // The empty account means no narrowing: the new item is listed among all items and can be
    // chosen even if it is kept on another account than the line's warehouse.
    goods_lines::put_item_combo(conn, lines_table, row, std::nullopt, dialog.new_item_id);
}

// goods_lines::sums() walks the rows and calls back for each one, so the below-cost marks are
// refreshed in the same pass as the sums. With goods of 1,000,000 and VAT of 100,000 the footer
// shows 1,100,000 as the total. The marks read average costs from the database, which is why the
// whole step runs under guard().
void SalesInvoiceTab::update_total() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        const goods_lines::Sums sums = goods_lines::sums(lines_table, [this](int r) {
            _mark_below_cost(qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(r, PRICE)),
                             qobject_cast<QComboBox*>(lines_table->cellWidget(r, ITEM)));
        });
        totals_footer->set_value(QStringLiteral("revenue"), numtext::money(sums.goods));
        totals_footer->set_value(QStringLiteral("vat"), numtext::money(sums.vat));
        totals_footer->set_value(QStringLiteral("total"), numtext::money(sums.goods + sums.vat));
    });
}

// Marks a price as a loss only when there is a cost to compare with and the price is above 0, so
// an item without a cost and a line given free stay unmarked. The margin of 0.5 absorbs rounding:
// with a cost of 10,000.4 the limit is 9,999.9, so 10,000 passes and 9,999 is marked. The item
// combo may be null, the price box may not.
void SalesInvoiceTab::_mark_below_cost(QDoubleSpinBox* price_widget, QComboBox* item_combo) {
    const std::optional<qint64> item = item_combo ? id_of(item_combo->currentData()) : std::nullopt;
    const double cost = item ? inventory::average_cost(conn, *item) : 0;
    const double price = price_widget->value();
    if (cost != 0 && 0 < price && price < cost - 0.5) {
        price_widget->setStyleSheet(BELOW_COST_STYLE);
        price_widget->setToolTip(BELOW_COST_TIP + numtext::money(cost) + QStringLiteral("đ) - bán lỗ."));
    } else if (!price_widget->styleSheet().isEmpty()) {
        // Reached only when a mark is still set, so ordinary boxes are not restyled on every
        // recalculation.
        price_widget->setStyleSheet(QString());
        // The warning goes with the red background; a suggestion's tip stays.
        if (price_widget->toolTip().startsWith(BELOW_COST_TIP)) price_widget->setToolTip(QString());
    }
}

// ================================================================ recent invoices and deletion

void SalesInvoiceTab::reload_recent() { _recent->reload(); }

void SalesInvoiceTab::view_voucher(qint64 voucher_id) { _recent->view(voucher_id); }

// The invoice to delete is the one that the list learns through its loaded_id function, that is,
// the one in edit mode.
void SalesInvoiceTab::delete_current_edit() { _recent->remove_loaded(); }

void SalesInvoiceTab::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    _recent->remove(voucher_id, voucher_no);
}

// ================================================================ editing

void SalesInvoiceTab::edit_voucher(qint64 voucher_id) {
    // Asked before anything is read or changed, so a "no" leaves the form exactly as it was.
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    std::optional<sales_invoices::LoadedInvoice> invoice;
    // A failed read, a missing invoice and one without lines all end the method before the first
    // widget is written, so a refused load keeps the present content and mode.
    if (!guard(this, QStringLiteral("Không thể sửa"), [&] { invoice = sales_invoices::load(conn, voucher_id); }))
        return;
    if (!invoice) {
        prompts().warning(this, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        // The list offered an invoice that no longer exists, so it is read again to drop that
        // entry.
        reload_recent();
        return;
    }
    if (invoice->lines.empty()) {
        prompts().warning(this, QStringLiteral("Không có dữ liệu"),
                          QStringLiteral("Chứng từ này thiếu dữ liệu để sửa."));
        return;
    }
    const db::Row& v = invoice->voucher;

    if (const auto partner_id = v.opt_integer(QStringLiteral("partner_id")))
        show_stored_partner(partner_combo, conn, *partner_id);
    // findData() gives -1 for a department that is not listed; that case and an empty one both
    // fall back to the first entry. Emptiness is tested separately, so that an entry whose own
    // data is empty is not taken for a match.
    const int dept = department_combo->findData(v.text(QStringLiteral("department")));
    department_combo->setCurrentIndex(dept >= 0 && !v.text(QStringLiteral("department")).isEmpty() ? dept : 0);
    date_input->setDate(iso_date(v.text(QStringLiteral("voucher_date"))));
    description_input->setText(v.text(QStringLiteral("description")));
    // Comes after the customer on purpose. Coming from a new invoice, _editing_voucher_id is still
    // empty here, so choosing the customer may have proposed a due date; the stored header has to
    // be written after that.
    party.show_stored(v);

    // The table is emptied and each stored line goes through add_line(), so loaded rows get the
    // same widgets and handlers as typed ones. The row just added is always the last.
    lines_table->setRowCount(0);
    for (const sales_invoices::LoadedLine& line : invoice->lines) {
        add_line();
        const int row = lines_table->rowCount() - 1;
        // The warehouse first: choosing it narrows the row's items to its
        // account, and the item is then looked up in that list.
        auto* wh_combo = qobject_cast<QComboBox*>(lines_table->cellWidget(row, WAREHOUSE));
        if (line.warehouse_id) {
            const int index = wh_combo->findData(*line.warehouse_id);
            if (index >= 0) wh_combo->setCurrentIndex(index);
        }
        // Fetched only after the warehouse is set, because narrowing the items can put a different
        // combo into this cell; a pointer taken earlier might no longer be the one shown.
        auto* item_combo = qobject_cast<QComboBox*>(lines_table->cellWidget(row, ITEM));
        const int item_index = item_combo->findData(line.item_id);
        if (item_index >= 0)
            item_combo->setCurrentIndex(item_index);
        else  // an item kept on another account than its warehouse's: listed among all items
            _suggest_prices_from(goods_lines::put_item_combo(conn, lines_table, row, std::nullopt, line.item_id));
        // Quantity and price are written after the item. Choosing the item triggers the price
        // suggestion, and the stored price must have the last word: written earlier, it could be
        // overwritten by the customer's latest sale price.
        qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(row, QUANTITY))->setValue(line.quantity);
        qobject_cast<QDoubleSpinBox*>(lines_table->cellWidget(row, PRICE))->setValue(line.unit_price);
        if (line.unit_price == 0) goods_lines::mark_free_line(lines_table, row);  // given with the sale
        trading_tab::show_vat_rate(qobject_cast<QComboBox*>(lines_table->cellWidget(row, VAT)), line.vat_rate,
                                   line.vat_mark);
        if (!line.lot_no.isEmpty()) qobject_cast<QLineEdit*>(lines_table->cellWidget(row, LOT))->setText(line.lot_no);
    }

    // Set only when the whole invoice is on the form. From here on save() replaces this invoice
    // instead of adding one, and the credit limit and duplicate number checks are told its id.
    _editing_voucher_id = voucher_id;
    goods_lines::show_edit_mode(save_btn, cancel_edit_btn, pay_now_check,
                                QStringLiteral("Cập nhật hóa đơn ") + v.text(QStringLiteral("voucher_no")));
    // Comes after the last change to the widgets, so that loading does not count as typing;
    // on_edit_start is called last, when the form is ready to be used.
    work_saved(this);
    if (on_edit_start) on_edit_start();
}

// Brings the form back to a new invoice; save() and the recent list use it as well as the cancel
// buttons. The id goes first, so that anything the following steps trigger already sees the form
// in new mode. One empty line is left to type in. The voucher date and the department are not
// reset, which suits entering several invoices in a row.
void SalesInvoiceTab::cancel_edit() {
    _editing_voucher_id.reset();
    drop_stored_partner(partner_combo);
    goods_lines::show_new_mode(save_btn, cancel_edit_btn, pay_now_check, NEW_INVOICE_TEXT);
    lines_table->setRowCount(0);
    add_line();
    description_input->clear();
    party.clear();
    work_saved(this);
}

// ================================================================ saving

bool SalesInvoiceTab::_ask_before_saving(qint64 customer, const std::vector<trading_vouchers::TradingLine>& lines,
                                         const QString& date) {
    // Up to three questions follow: the credit limit, the prices, the repeated invoice number. The
    // first "no" returns false and the later ones are not asked; nothing is stored here. The same
    // rounded total serves the credit test and the test for an unusual size.
    const double total = static_cast<double>(trading_vouchers::rounded_total(lines));

    // A sale on credit beyond the customer's limit (a new invoice paid at
    // once owes nothing).
    if (_editing_voucher_id || !pay_now_check->isChecked()) {
        // The id of the edited invoice goes along so that its own earlier debt can be told apart
        // from the rest. An empty result raises no question. For example, a limit of 50,000,000
        // with 40,000,000 owed and a new invoice of 15,000,000 gives 55,000,000, which is
        // 5,000,000 over, and the user is asked.
        const auto credit = smart_assistant::credit_limit_check(conn, customer, total, _editing_voucher_id);
        if (credit && credit->over &&
            !prompts().question(this, QStringLiteral("Vượt hạn mức công nợ"),
                                QStringLiteral("Khách hàng này có hạn mức công nợ ") + numtext::money(credit->limit) +
                                    QStringLiteral("đ.\n\nĐang nợ: ") + numtext::money(credit->balance) +
                                    QStringLiteral("đ\nHóa đơn này: ") + numtext::money(credit->new_debt) +
                                    QStringLiteral("đ\nTổng sau khi lập: ") + numtext::money(credit->after) +
                                    QStringLiteral("đ  =>  VƯỢT ") + numtext::money(credit->over_amount) +
                                    QStringLiteral("đ\n\nBạn có chắc chắn muốn lập hóa đơn bán chịu này không?")))
            return false;
    }

    // Prices below cost and unusual prices or size, in one question.
    const auto prices = price_lines(lines);
    const QStringList warnings =
        smart_assistant::anomaly_warnings(conn, QStringLiteral("sale"), customer, prices, total);
    // This test gets the invoice date, while the red mark in _mark_below_cost() asks for the
    // average cost without one. For a back-dated invoice the two can therefore differ.
    const auto below = smart_assistant::below_cost_lines(conn, prices, date);
    if (!warnings.isEmpty() || !below.empty()) {
        QStringList blocks;
        if (!below.empty()) {
            QStringList shown;
            // At most eight lines are named so that the question stays readable, while the count
            // in the heading covers them all: 12 lines below cost give "12" and eight names.
            for (size_t i = 0; i < below.size() && i < 8; ++i)
                shown << QStringLiteral("- ") + below[i].name + QStringLiteral(": bán ") +
                             numtext::money(below[i].price) + QStringLiteral("đ < giá vốn ") +
                             numtext::money(below[i].cost) + QStringLiteral("đ");
            blocks << QStringLiteral("Có ") + QString::number(below.size()) +
                          QStringLiteral(" dòng bán THẤP HƠN giá vốn (bán lỗ):\n") + shown.join(QStringLiteral("\n"));
        }
        if (!warnings.isEmpty()) {
            QStringList shown;
            for (const QString& w : warnings) shown << QStringLiteral("- ") + w;
            blocks << QStringLiteral("Điểm bất thường so với các lần bán trước:\n") + shown.join(QStringLiteral("\n"));
        }
        if (!prompts().question(
                this, below.empty() ? QStringLiteral("Có điểm bất thường") : QStringLiteral("Bán dưới giá vốn"),
                blocks.join(QStringLiteral("\n\n")) + QStringLiteral("\n\nBạn đã kiểm tra và muốn tiếp tục lưu?")))
            return false;
    }

    // An invoice number already invoiced to this customer.
    const std::optional<QString> invoice_no = trimmed_or_none(invoice_no_input->text());
    const std::optional<QString> serial = trimmed_or_none(invoice_serial_input->text());
    // The search is limited to sales invoices, and the edited invoice's id is passed so that it
    // need not be reported as a duplicate of itself.
    const auto earlier = trading_vouchers::find_duplicate_purchase_invoice(conn, customer, invoice_no, serial,
                                                                           _editing_voucher_id, {SALES_TYPE});
    if (earlier) {
        // Reading *invoice_no without a test relies on the search finding nothing when no number
        // was typed.
        QString message = QStringLiteral("Hóa đơn số ") + *invoice_no;
        if (serial) message += QStringLiteral(" - Ký hiệu ") + *serial;
        message += QStringLiteral(" của khách hàng này đã được lập thành hóa đơn bán hàng ") +
                   earlier->text(QStringLiteral("voucher_no")) + QStringLiteral(" (ngày ") +
                   date_utils::format_date_vn(earlier->text(QStringLiteral("voucher_date"))) +
                   QStringLiteral(
                       ") trước đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 hóa đơn bán hàng mới - có thể "
                       "ghi trùng doanh thu. Bạn có chắc chắn muốn tiếp tục?");
        if (!confirm_continue_despite_duplicate(this, conn, *earlier, message)) return false;
    }
    return true;
}

// Checks the entries, reads the form, asks the questions, then either replaces the edited invoice
// or posts a new one. Every early return comes before cancel_edit(), so after a refusal or a "no"
// the entries stay on the form to be corrected and, when editing, the edit mode stays too.
void SalesInvoiceTab::save() {
    // Runs before anything is read, because the steps below take the widgets' values and would not
    // notice typed text that a widget has not accepted.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> customer = id_of(partner_combo->currentData());
    if (!customer) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng chọn khách hàng."));
        return;
    }
    const QString date = date_input->date().toString(SALES_DATE_FORMAT);
    trading_vouchers::SalesHeader header;
    // The cast assigns only the VoucherExtras part of the header. The fields that SalesHeader
    // adds, such as the department, keep their defaults and are filled separately.
    static_cast<voucher_approval::VoucherExtras&>(header) = party.extras();
    const QVariant department = department_combo->currentData();
    if (department.isValid() && !department.isNull()) header.department = department.toString();
    const QString description = trimmed_or_none(description_input->text()).value_or(QStringLiteral("Bán hàng"));

    QStringList unmatched;
    const auto lines = goods_lines::read(lines_table, unmatched);
    // Tested before the empty case and even when other lines are good: with three valid lines and
    // a fourth whose item was not matched, the invoice would otherwise be stored without the
    // fourth and nobody told.
    if (!unmatched.isEmpty()) {
        prompts().warning(this, QStringLiteral("Hàng hóa chưa có trong danh mục"),
                          QStringLiteral("Dòng ") + unmatched.join(QStringLiteral(", ")) +
                              QStringLiteral(": chưa chọn được vật tư/hàng hóa hợp lệ từ danh mục - gõ tìm lại theo "
                                             "đúng mã/tên, hoặc bấm 'Thêm mới hàng hóa...' ở dòng đó để tạo mới trước "
                                             "khi lập hóa đơn."));
        return;
    }
    if (lines.empty()) {
        prompts().warning(
            this, QStringLiteral("Thiếu dữ liệu"),
            QStringLiteral("Vui lòng chọn ít nhất 1 hàng hóa hợp lệ (đã chọn hàng, số lượng và đơn giá > 0)."));
        return;
    }

    // Starts as false, so an error inside the checks stops the saving just as a "no" does.
    bool go_on = false;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { go_on = _ask_before_saving(*customer, lines, date); }) || !go_on)
        return;

    // Taken once, so that the branch chosen here and the wording of the final message rest on the
    // same state.
    const std::optional<qint64> edited = _editing_voucher_id;
    QString voucher_no;
    QString note;
    if (edited) {
        std::optional<QString> old_no;
        const auto read_number = [&] { old_no = trading_tab::number_to_replace(this, conn, *edited, date); };
        // Both an error and an empty number end the save before the stored invoice is touched.
        if (!guard(this, QStringLiteral("Lỗi"), read_number) || !old_no) return;
        voucher_no = *old_no;
        bool replaced = false;
        guard(this, QStringLiteral("Không thể lập hóa đơn"), [&] {
            // A refused replacement gets its own title and reason; any other error is left to the
            // surrounding guard(). In both cases replaced stays false, and the form remains in
            // edit mode with its entries.
            try {
                sales_invoices::replace(conn, *edited, lines, *customer, date, description, header);
                replaced = true;
            } catch (const sales_invoices::ReplacementRefused& e) {
                prompts().warning(this, QStringLiteral("Không thể cập nhật"), e.message());
            }
        });
        if (!replaced) return;
    } else {
        bool posted = false;
        qint64 voucher_id = 0;
        guard(this, QStringLiteral("Không thể lập hóa đơn"), [&] {
            // The number read and the invoice stored are one unit.
            db::Tx tx(conn);
            voucher_no = db::next_voucher_no(conn, SALES_TYPE);
            // The invoice is posted against account 131 whether or not it is paid at once; the
            // receipt is a separate voucher, and it needs the id returned here.
            voucher_id = trading_vouchers::sales_invoice_multi(conn, lines, *customer, date, voucher_no, description,
                                                               QStringLiteral("131"), header);
            tx.commit();
            // Set only after the commit, so a failure while committing also ends the save and no
            // receipt is attempted for an invoice that was not stored.
            posted = true;
        });
        if (!posted) return;
        if (pay_now_check->isChecked()) {
            // The invoice stands whatever happens to its receipt.
            guard(this, QStringLiteral("Lỗi"), [&] {
                // A refusal becomes a remark inside the success message, because the invoice is
                // already committed and the user only has to make the receipt by hand. Other
                // errors are shown by guard(), and the success message then carries no remark.
                try {
                    const auto receipt = trading_vouchers::post_payment_now(conn, QStringLiteral("receipt"), voucher_id,
                                                                            pay_now_method->currentData().toString(),
                                                                            session::username());
                    note = QStringLiteral("\n\nĐã lập kèm phiếu thu ") + receipt.voucher_no +
                           QStringLiteral(" số tiền ") + numtext::money(static_cast<double>(receipt.amount)) +
                           QStringLiteral("đ (") + pay_now_method->currentText() + QStringLiteral(").");
                } catch (const RefusalError& e) {
                    note = QStringLiteral("\n\nLưu ý: chưa lập được phiếu thu tự động (") + e.message() +
                           QStringLiteral("). Bạn hãy lập phiếu thu thủ công.");
                }
            });
        }
    }

    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ") + (edited ? QStringLiteral("cập nhật") : QStringLiteral("lập")) +
                              QStringLiteral(" hóa đơn bán hàng ") + voucher_no + QStringLiteral(".") + note);
    // The form is reset before the list is read, so that listeners called by the reload find it
    // already in new mode.
    cancel_edit();
    reload_recent();
    // The customer stays chosen: its debt note counts this invoice. The due
    // date of the next invoice is left as the form's reset leaves it.
    trading_tab::show_partner_details(conn, id_of(partner_combo->currentData()), partner_tax_code_display,
                                      partner_address_display, partner_debt_label);
}

// ================================================================ list

VoucherListConfig SalesInvoiceRecentTab::list_config() {
    VoucherListConfig c;
    c.voucher_type = SALES_TYPE;
    c.partner_header = QStringLiteral("Khách hàng");
    c.amount_header = QStringLiteral("Doanh thu");
    c.amount.credit_accounts = {QStringLiteral("511"), QStringLiteral("5111"), QStringLiteral("5112"),
                                QStringLiteral("5113")};
    c.detail_caption = QStringLiteral("Chi tiết hàng hóa của hóa đơn đang chọn:");
    c.none_selected_title = QStringLiteral("Chưa chọn hóa đơn");
    c.none_selected_text = QStringLiteral("Vui lòng chọn 1 hóa đơn trong danh sách phía trên.");
    // The detail of the selected invoice shows its goods by stock cost, while the amount column
    // above it is the revenue credited to the accounts listed here.
    c.detail = VoucherListConfig::Detail::stock_cost;
    return c;
}

// The tab is dereferenced for the base class before the body runs, so it must not be null.
SalesInvoiceRecentTab::SalesInvoiceRecentTab(SalesInvoiceTab* sales_tab)
    : VoucherRecentList(*sales_tab, list_config()), sales_tab(sales_tab) {
    add_button(QStringLiteral("Phát hành hóa đơn điện tử (Viettel)..."), [this] { publish_einvoice_selected(); });
}

// Acts on the selected invoice. The list is read again only when publishing reports that something
// was recorded; after an error, recorded stays false and the list remains as it is.
void SalesInvoiceRecentTab::publish_einvoice_selected() {
    with_selected([this](const recent_vouchers::Entry& v) {
        bool recorded = false;
        guard(this, QStringLiteral("Không phát hành được hóa đơn"),
              [&] { recorded = publish_sales_einvoice(this, conn, v.id); });
        if (recorded) reload();
    });
}

}  // namespace ui
