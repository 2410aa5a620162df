/*
 * Enters, edits and deletes goods returns, either from a customer or to a supplier, with one class
 * serving both and the kind choosing texts, widgets and posting. The form has two states, told
 * apart by _editing_voucher_id: without a value save() posts a new voucher, with one it replaces
 * that voucher. edit_voucher() enters the editing state and cancel_edit() leaves it. The recent
 * list below runs the row actions and reaches the form through hooks, while the form hands its
 * deletions and refills to the list. Widgets that only the supplier screen has stay null on the
 * other.
 */
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/field_text.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "ui/trading/trading_recent_list.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

using return_vouchers::Kind;

// What the two screens show differently.
struct ReturnTexts {
    const char* partner_type;
    const char* partner_label;
    const char* tax_code_label;
    const char* address_label;
    const char* price_label;
    const char* post_text;       // the save button in the new-voucher state
    const char* partner_header;  // column 2 of the list
    const char* missing_text;
    const char* default_description;
    const char* success_middle;  // "Đã lập" + this + number
    const char* delete_tail;     // last sentence of the deletion question
};

// Both sets are built once and live until the program ends, so callers may keep the reference. A
// kind other than sales gets the supplier wording.
const ReturnTexts& texts(Kind kind) {
    static const ReturnTexts sales{"customer",
                                   "Khách hàng:",
                                   "MST KH:",
                                   "Địa chỉ KH:",
                                   "Đơn giá đã bán (chưa VAT):",
                                   "Lập phiếu hàng bán bị trả lại",
                                   "Khách hàng",
                                   "Vui lòng chọn hàng hóa, khách hàng và nhập số lượng/đơn giá.",
                                   "Hàng bán bị trả lại",
                                   " phiếu hàng bán bị trả lại ",
                                   "Số lượng hàng đã nhập lại kho sẽ được hoàn tác tương ứng."};
    static const ReturnTexts purchase{"supplier",
                                      "Nhà cung cấp:",
                                      "MST NCC:",
                                      "Địa chỉ NCC:",
                                      "Đơn giá đã mua (chưa VAT):",
                                      "Lập phiếu xuất trả lại NCC",
                                      "Nhà cung cấp",
                                      "Vui lòng chọn hàng hóa, nhà cung cấp và nhập số lượng/đơn giá.",
                                      "Xuất trả lại NCC",
                                      " phiếu xuất trả lại NCC ",
                                      "Số lượng hàng đã xuất trả sẽ được hoàn trả lại kho."};
    return kind == Kind::sales ? sales : purchase;
}

// The texts are plain char literals with Vietnamese letters, which have to be read as UTF-8.
QString u8(const char* text) { return QString::fromUtf8(text); }

// The supplier screen's choice of no particular warehouse.
const QString WAREHOUSES_HOLDING = QStringLiteral("(Các kho đang giữ hàng)");

// The listed amount: the goods line of the return, before VAT (on the
// supplier screen the line at the lower of price and stock cost).
recent_vouchers::AmountRule listed_amount(Kind kind) {
    if (kind == Kind::sales) return {{QStringLiteral("521")}, {}, {}};
    return {{}, {}, QStringLiteral("Xuất trả lại hàng cho NCC")};
}

}  // namespace

ReturnTab::ReturnTab(db::Connection& conn, return_vouchers::Kind kind) : conn(conn), kind(kind) {
    const ReturnTexts& t = texts(kind);
    QVBoxLayout* layout = scrolled_layout(this);

    toolbar = new VoucherToolBar([this] { cancel_edit(); }, [this] { save(); }, [this] { delete_current_edit(); });
    layout->addWidget(toolbar);

    auto* form = new QFormLayout;
    item_combo = trading_tab::make_item_combo(conn);
    // The signal could reach update_stock_info() before stock_label exists. The null check there
    // covers that, and the label gets its first text further down.
    if (kind == Kind::purchase)
        connect(item_combo, &QComboBox::currentIndexChanged, this, [this](int) { update_stock_info(); });

    _partner_row = new FieldRow;
    partner_combo = trading_tab::make_partner_combo(conn, u8(t.partner_type));
    // Until both read-only displays exist nothing may change the partner, because
    // update_partner_info() uses them without a null check.
    connect(partner_combo, &QComboBox::currentIndexChanged, this, [this](int) { update_partner_info(); });
    _partner_row->addWidget(partner_combo, 1);

    date_input = date_box(app_clock::today(), 115);
    qty_input = new NumberBox;
    qty_input->setDecimals(2);
    qty_input->setMaximum(1000000000.0);
    qty_input->setAlignment(Qt::AlignCenter);
    price_input = new NumberBox;
    // Four decimals keep a price that edit_voucher() gets by division close to its source: 100,000
    // / 3 is held as 33,333.3333.
    price_input->setDecimals(4);
    price_input->setMaximum(1000000000000.0);
    price_input->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vat_combo = trading_tab::make_vat_combo();
    description_input = new QLineEdit;

    form->addRow(QStringLiteral("Vật tư/Hàng hóa:"), item_combo);
    if (kind == Kind::purchase) {
        // edit_voucher() selects index 0 for a return that has no single warehouse, so this choice
        // has to remain the first entry.
        warehouse_combo = trading_tab::make_warehouse_choice_combo(conn, WAREHOUSES_HOLDING);
        form->addRow(QStringLiteral("Xuất từ kho:"), warehouse_combo);
    }
    form->addRow(u8(t.partner_label), _partner_row);
    partner_tax_code_display = new QLineEdit;
    read_only_display(partner_tax_code_display);
    partner_tax_code_display->setMaximumWidth(150);
    partner_address_display = new QLineEdit;
    read_only_display(partner_address_display);
    auto* info_row = new FieldRow;
    info_row->addWidget(new QLabel(u8(t.tax_code_label)));
    info_row->addWidget(partner_tax_code_display);
    info_row->addWidget(new QLabel(u8(t.address_label)));
    info_row->addWidget(partner_address_display, 1);
    form->addRow(info_row);
    auto* date_row = new FieldRow;
    date_row->addWidget(new QLabel(QStringLiteral("Ngày chứng từ:")));
    date_row->addWidget(date_input, 1);
    date_row->addWidget(new QLabel(QStringLiteral("Số lượng trả lại:")));
    date_row->addWidget(qty_input, 1);
    form->addRow(date_row);
    auto* price_row = new FieldRow;
    price_row->addWidget(new QLabel(u8(t.price_label)));
    price_row->addWidget(price_input, 1);
    price_row->addWidget(new QLabel(QStringLiteral("Thuế GTGT:")));
    price_row->addWidget(vat_combo, 1);
    form->addRow(price_row);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);

    if (kind == Kind::purchase) {
        stock_label = new QLabel;
        layout->addWidget(stock_label);
        update_stock_info();
    }

    auto* save_row = new QHBoxLayout;
    save_btn = new QPushButton(u8(t.post_text));
    connect(save_btn, &QPushButton::clicked, this, [this] { save(); });
    add_save_key(this, [this] { save(); });
    save_row->addWidget(save_btn, 1);
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        // Asks before typed work is dropped. cancel_edit() itself does not ask, since it also runs
        // after a save and after a deletion, when the question would make no sense.
        if (may_drop_work(this, WorkLeaving::clear)) cancel_edit();
    });
    track_unsaved_work(this, [this] { save(); });
    cancel_edit_btn->hide();
    save_row->addWidget(cancel_edit_btn);
    layout->addLayout(save_row);

    auto* caption =
        new QLabel(QStringLiteral("Danh sách phiếu gần đây (đã ghi sổ) - 'Xem' để xem lại, 'Sửa' để nạp "
                                  "lại vào form và chỉnh sửa, 'Xóa' nếu muốn xóa hẳn:"));
    caption->setWordWrap(true);  // a long line never widens the page
    layout->addWidget(caption);
    // The values are positional and must follow the order of RecentListSetup. The list puts the
    // voucher number in place of %1, and the last sentence of the question depends on the kind.
    recent_ = std::make_unique<RecentVoucherList>(
        conn, this,
        RecentListSetup{
            return_vouchers::voucher_type(kind),
            listed_amount(kind),
            {QStringLiteral("Số CT"), QStringLiteral("Ngày"), u8(t.partner_header), QStringLiteral("Số tiền")},
            true,
            QStringLiteral("Xóa hẳn phiếu '%1'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần "
                           "nhập lại. ") +
                u8(t.delete_tail),
            QStringLiteral("Đã xóa phiếu '%1'. Bạn có thể nhập lại."),
            QStringLiteral("Hãy bấm 'Sửa' ở danh sách bên dưới để nạp 1 phiếu vào form trước.")});
    // Through these hooks the list learns which voucher the form holds, so deleting that one from
    // its row also takes the form out of the editing state. The lambdas capture this, which owns
    // recent_ and so outlives them.
    recent_->edit = [this](qint64 id) { edit_voucher(id); };
    recent_->loaded_id = [this] { return _editing_voucher_id; };
    recent_->cancel_edit = [this] { cancel_edit(); };
    recent_table = recent_->table;
    recent_table->horizontalHeader()->setStretchLastSection(false);
    recent_table->horizontalHeader()->setMinimumSectionSize(80);
    recent_table->verticalHeader()->setDefaultSectionSize(32);
    recent_table->setMinimumHeight(220);
    recent_actions = recent_->actions;
    layout->addWidget(recent_actions);
    layout->addWidget(recent_table);

    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload_recent(); });
}

ReturnTab::~ReturnTab() = default;

void ReturnTab::update_partner_info() {
    const std::optional<qint64> id = current_id(partner_combo);
    if (!id) {
        partner_tax_code_display->clear();
        partner_address_display->clear();
        return;
    }
    // A failing read leaves the displays as they were, without a word.
    try {
        const auto row =
            db::query_one(conn, QStringLiteral("SELECT tax_code, address FROM partners WHERE id=?"), {*id});
        partner_tax_code_display->setText(row ? row->text(QStringLiteral("tax_code")) : QString());
        partner_address_display->setText(row ? row->text(QStringLiteral("address")) : QString());
    } catch (const std::exception&) {
    }
}

// Does nothing on the sales screen, which has no label, so shared code can call it for both kinds.
// A failed read keeps the previous figure.
void ReturnTab::update_stock_info() {
    if (!stock_label) return;
    const std::optional<qint64> id = current_id(item_combo);
    if (!id) {
        stock_label->clear();
        return;
    }
    try {
        // Only the item is passed, so the figure does not follow the warehouse chosen in the form.
        const double quantity = inventory::current_balance(conn, *id).quantity;
        stock_label->setText(QStringLiteral("Tồn kho hiện tại: ") + numtext::qty(quantity));
    } catch (const std::exception&) {
    }
}

void ReturnTab::reload_recent() { recent_->reload(); }
void ReturnTab::view_voucher(qint64 voucher_id) { recent_->view(voucher_id); }
void ReturnTab::delete_current_edit() { recent_->remove_loaded(); }
void ReturnTab::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    recent_->remove(voucher_id, voucher_no);
}

// Returns the form to the new-voucher state and is its plain reset as well: the toolbar, save()
// and the deletion of the loaded voucher all come through here. Item, warehouse, date and VAT rate
// are not reset.
void ReturnTab::cancel_edit() {
    _editing_voucher_id.reset();
    drop_stored_partner(partner_combo);
    save_btn->setText(u8(texts(kind).post_text));
    cancel_edit_btn->hide();
    qty_input->setValue(0);
    price_input->setValue(0);
    description_input->clear();
    // The item may be the same as before, in which case no signal fires, while a save or a
    // deletion has just changed its stock.
    update_stock_info();
    work_saved(this);
}

// Validates the form, then replaces the loaded voucher or posts a new one. A failure on the way
// returns before cancel_edit(), so the input and the editing state are kept for another try.
void ReturnTab::save() {
    // Comes before the value() calls, so that an entry the box could not read stops the save
    // instead of being posted as some other number.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const ReturnTexts& t = texts(kind);
    return_vouchers::ReturnInput in;
    const std::optional<qint64> item_id = current_id(item_combo);
    const std::optional<qint64> partner_id = current_id(partner_combo);
    in.quantity = qty_input->value();
    in.unit_price = price_input->value();
    // Both numbers must be above zero. cancel_edit() sets them to 0 after a success, so a second
    // press of save stops here instead of posting the same return again.
    if (!item_id || !partner_id || in.quantity <= 0 || in.unit_price <= 0) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), u8(t.missing_text));
        return;
    }
    in.item_id = *item_id;
    in.partner_id = *partner_id;
    in.vat_rate = vat_combo->currentData().toInt();
    in.vat_mark = trading_tab::chosen_vat_mark(vat_combo);
    in.date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString description = description_input->text().trimmed();
    in.description = description.isEmpty() ? u8(t.default_description) : description;
    if (warehouse_combo) in.warehouse_id = current_id(warehouse_combo);
    const std::optional<qint64> editing_id = _editing_voucher_id;

    QString voucher_no;
    bool posted = false;
    if (editing_id) {
        // With no number to go on with, the save ends here and nothing has been written. The
        // number serves only the success message, as replace_return() is not given it.
        const std::optional<QString> old_no = trading_tab::number_to_replace(this, conn, *editing_id, in.date);
        if (!old_no) return;
        voucher_no = *old_no;
        // The result of guard cannot decide success here: ReplaceRefused is handled inside the
        // lambda, so guard sees a normal end although nothing was replaced. The posted flag tells
        // the two apart. Catching the refusal here also gives it a title of its own, while other
        // errors travel on to guard.
        guard(this, QStringLiteral("Không thể lập phiếu"), [&] {
            try {
                return_vouchers::replace_return(conn, kind, *editing_id, in);
                posted = true;
            } catch (const return_vouchers::ReplaceRefused& refusal) {
                prompts().warning(this, QStringLiteral("Không thể cập nhật"), refusal.message());
            }
        });
    } else {
        guard(this, QStringLiteral("Không thể lập phiếu"), [&] {
            // The number read and the voucher stored are one unit.
            db::Tx tx(conn);
            voucher_no = db::next_voucher_no(conn, return_vouchers::voucher_type(kind));
            return_vouchers::post_return(conn, kind, in, voucher_no);
            tx.commit();
            // Set after commit(), so a commit that fails does not count as posted.
            posted = true;
        });
    }
    if (!posted) return;

    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ") + (editing_id ? QStringLiteral("cập nhật") : QStringLiteral("lập")) +
                              u8(t.success_middle) + voucher_no + QStringLiteral("."));
    cancel_edit();
    reload_recent();
}

// Both reads come before the first change to a field, and the editing id is set near the end. An
// early return therefore leaves the form with what it held, be it a new entry or another voucher
// being edited.
void ReturnTab::edit_voucher(qint64 voucher_id) {
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    const auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) {
        prompts().warning(this, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        reload_recent();
        return;
    }
    const auto loaded = return_vouchers::load_return(conn, voucher_id);
    if (!loaded) {
        prompts().warning(this, QStringLiteral("Không có dữ liệu"),
                          QStringLiteral("Chứng từ này thiếu dữ liệu để sửa."));
        return;
    }

    const int item_index = find_entry(item_combo, loaded->item_id);
    if (item_index >= 0) item_combo->setCurrentIndex(item_index);
    if (const auto partner_id = voucher->opt_integer(QStringLiteral("partner_id")))
        show_stored_partner(partner_combo, conn, *partner_id);
    date_input->setDate(QDate::fromString(voucher->text(QStringLiteral("voucher_date")), QStringLiteral("yyyy-MM-dd")));
    qty_input->setValue(loaded->quantity);
    // The unit price is worked out from the line's value: 150,000 for a quantity of 12 gives
    // 12,500. A quantity of 0 gives a price of 0 instead of a division by zero.
    price_input->setValue(loaded->quantity != 0 ? loaded->goods_value / loaded->quantity : 0.0);

    // The rate from the whole-đồng amounts, mapped to the nearest offered
    // one, or the mark the return was posted at.
    double rate = 0;
    // Uses the numbers as the boxes hold them, and rounding the rate to a whole percent absorbs
    // what their decimals cut off. Goods of 100,000 for a quantity of 3 come back as 3 x
    // 33,333.3333 = 99,999.9999; VAT of 10,000 on that is a hair above 10 percent and becomes 10.
    // With goods at 0 the rate stays 0.
    const double goods = qty_input->value() * price_input->value();
    if (goods != 0) rate = std::nearbyint(loaded->vat_amount / goods * 100.0);
    trading_tab::show_vat_rate(vat_combo, rate, loaded->vat_mark);

    description_input->setText(voucher->text(QStringLiteral("description")));
    if (warehouse_combo) {
        // Spread over several warehouses: leaving them as it did.
        const int warehouse_index = loaded->warehouse_id ? find_entry(warehouse_combo, *loaded->warehouse_id) : 0;
        warehouse_combo->setCurrentIndex(warehouse_index >= 0 ? warehouse_index : 0);
    }
    // Choosing the item that the combo already shows fires no signal, so the figure is refreshed
    // explicitly.
    update_stock_info();

    // From here on save() replaces this voucher instead of posting a new one, and the loaded_id
    // hook reports it to the list.
    _editing_voucher_id = voucher_id;
    save_btn->setText(QStringLiteral("Cập nhật phiếu ") + voucher->text(QStringLiteral("voucher_no")));
    cancel_edit_btn->show();
    // Called once the fields are filled, so that loading a voucher does not itself count as
    // unsaved work.
    work_saved(this);
}

}  // namespace ui
