/*
 * Entry forms for stock vouchers: receipts, issues and transfers between warehouses. A chosen
 * warehouse narrows the item list, and reloading that list tries to keep the item already chosen.
 * Each save() checks the fields, copies them into plain values and hands a posting function to
 * post_numbered(), which draws the voucher number and posts inside one transaction. Success shows
 * the number and empties the form; a refusal leaves the entries in place to be corrected. The two
 * kinds of receipt share ReceiptForm and differ only by their ReceiptFormConfig.
 */
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/field_text.h"

#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ledger/partner_accounts.h"
#include "ui/cash/fund_question.h"
#include "ui/catalogs/quick_add.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace inventory_tab {

QComboBox* make_warehouse_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    add_catalog_entries(combo, conn, QStringLiteral("warehouse"));
    tag_combo(combo, QStringLiteral("warehouse"));
    return combo;
}

// Gives nothing both when no warehouse is chosen and when the id has no row any more, so a caller
// cannot tell the two apart and neither is an error.
std::optional<QString> warehouse_account_code(db::Connection& conn, const std::optional<qint64>& warehouse_id) {
    if (!warehouse_id) return std::nullopt;
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT account_code FROM warehouses WHERE id=?"), {*warehouse_id});
    if (!row) return std::nullopt;
    return row->opt_text(QStringLiteral("account_code"));
}

// Clearing also drops the earlier shelf, which belonged to the previous warehouse. The first entry
// carries an empty value and stands for no shelf; without a warehouse it is the only entry.
// Inactive shelves are left out.
void load_shelf_combo(db::Connection& conn, QComboBox* combo, const std::optional<qint64>& warehouse_id) {
    combo->clear();
    combo->addItem(QStringLiteral("(Không chọn kệ)"), QVariant());
    if (!warehouse_id) return;
    for (const db::Row& row : db::query(
             conn, QStringLiteral("SELECT id, code, name FROM shelves WHERE warehouse_id=? AND active=1 ORDER BY code"),
             {*warehouse_id})) {
        combo->addItem(row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
                       row.integer(QStringLiteral("id")));
    }
}

// Clearing and refilling moves the combo's current index, so handlers already connected to it run
// during the reload and must cope with an empty list. The earlier choice is lost here; callers
// that want to keep it must take it first.
void load_item_list(db::Connection& conn, QComboBox* item_combo, const std::optional<qint64>& warehouse_id) {
    item_combo->clear();
    // The filter is built from both the warehouse's account code and its id; with no warehouse
    // chosen, both are empty.
    add_catalog_entries(item_combo, conn, QStringLiteral("item"),
                        warehouse_items_filter(warehouse_account_code(conn, warehouse_id), warehouse_id));
    note_filled_entry(item_combo);
}

// The choice must be taken before load_items(), which clears the combo. The text for an item that
// the new warehouse lacks is built from what was shown before, since the new list may no longer
// hold it. Working through LoadsItems lets the different forms share this.
void reload_items_keeping_choice(LoadsItems& form) {
    QComboBox* combo = form.loaded_item_combo();
    const ComboChoice choice = take_choice(combo);
    form.load_items();
    choose_again(combo, choice, item_not_in_warehouse_text(choice.shown));
}

QDoubleSpinBox* make_qty_input() {
    auto* spin = new NumberBox;
    // Zero is allowed so that a form can be reset to it; the save() methods refuse it. With two
    // decimals the smallest quantity that can be posted is 0.01.
    spin->setRange(0, 1000000000);
    spin->setDecimals(2);
    spin->setAlignment(Qt::AlignCenter);
    return spin;
}

// Year first, with month and day padded to two digits, so that comparing the texts orders them as
// dates.
QString date_text(const QDateEdit* edit) { return edit->date().toString(QStringLiteral("yyyy-MM-dd")); }

// A field holding only spaces counts as empty and gives the fallback; other text is returned
// without its outer spaces.
QString trimmed_or(const QLineEdit* edit, const QString& fallback) {
    const QString text = edit->text().trimmed();
    return text.isEmpty() ? fallback : text;
}

std::optional<QString> post_numbered(QWidget* parent, db::Connection& conn, const QString& type,
                                     const QString& refusal_title, const std::function<void(const QString&)>& post,
                                     const std::optional<QString>& fund_date) {
    QString voucher_no;
    // One function draws the number and posts, because it serves twice: as the trial handed to
    // funds_taken_by() and as the real posting. It captures voucher_no by reference, so the last
    // run decides the number returned. A post callback should therefore only write to the database
    // and set values that a later run may overwrite.
    const auto numbered = [&] {
        voucher_no = db::next_voucher_no(conn, type);
        post(voucher_no);
    };
    // Only a voucher that takes money from a fund comes with a date; the others go straight to the
    // posting.
    if (fund_date) {
        // Two different things stop the voucher here: an error, for which guard returns false, and
        // the user's refusal, which leaves go_on false. Both give nullopt before the real posting
        // begins.
        bool go_on = true;
        if (!guard(parent, refusal_title,
                   [&] {
                       go_on =
                           confirm_funds_taken(parent, conn, cash_vouchers::funds_taken_by(conn, numbered), *fund_date);
                   }) ||
            !go_on)
            return std::nullopt;
    }
    // The number is drawn inside the same transaction as the posting, and commit is reached only
    // when both have succeeded. Drawing it earlier would allow a number to be used up by a posting
    // that was then refused.
    const bool done = guard(parent, refusal_title, [&] {
        db::Tx tx(conn);
        numbered();
        tx.commit();
    });
    if (!done) return std::nullopt;
    return voucher_no;
}

// The date doubles as the signal for post_numbered(): it is present only if is_fund() accepts the
// credited account, and nullopt switches the fund question off.
std::optional<QString> date_if_fund(const QString& credit_account, const QString& date) {
    return cash_vouchers::is_fund(credit_account) ? std::optional<QString>(date) : std::nullopt;
}

// Looks at the account code stored with the entry and not at the shown label, so rewording a label
// changes nothing here.
bool PartnerChoice::needed() const {
    return partner_accounts::is_partner_account(account_combo->currentData().toString());
}

// The partner combo keeps its selection while its row is hidden. Asking needed() first keeps a
// partner picked for an earlier account from being posted with one that takes none.
std::optional<qint64> PartnerChoice::id() const { return needed() ? current_id(combo) : std::nullopt; }

PartnerChoice make_partner_choice(db::Connection& conn, QComboBox* account_combo) {
    PartnerChoice choice;
    choice.account_combo = account_combo;
    choice.label = new QLabel(QStringLiteral("Đối tượng:"));
    choice.combo = searchable_catalog_combo(conn, QStringLiteral("partner"), std::nullopt);
    choice.row = partner_row(conn, choice.combo, QStringLiteral("supplier"), QStringLiteral("+ Đối tượng mới..."));
    // Captured by copy because the local choice is gone once the function returns, while the
    // signal may come at any later time. The copy holds pointers, so it works on the same widgets.
    const auto show = [choice] {
        const bool needed = choice.needed();
        choice.label->setVisible(needed);
        choice.row->setVisible(needed);
    };
    // Run once by hand, since the account already selected sends no signal; without this the row
    // would stay visible for an account that needs no partner.
    show();
    // The row is the context object, so the connection ends when the row is destroyed and the
    // lambda is not called with a dead pointer to it.
    QObject::connect(account_combo, &QComboBox::currentIndexChanged, choice.row, show);
    return choice;
}

}  // namespace inventory_tab

namespace {

using inventory_tab::current_id;
using inventory_tab::date_text;
using inventory_tab::make_qty_input;
using inventory_tab::post_numbered;
using inventory_tab::trimmed_or;

// The accounts a form posts to, each shown by the very account posted;
// searchable: a typed account or part of its name takes the one entry it names.
QComboBox* make_account_combo(const std::vector<std::pair<QString, QString>>& options) {
    auto* combo = new QComboBox;
    QStringList labels;
    // The label is what the user sees and the account is the entry's data, which the forms read
    // back with currentData(). The labels are gathered in the same order as the entries for the
    // search.
    for (const auto& [label, account] : options) {
        combo->addItem(label, account);
        labels << label;
    }
    combo->setProperty("picker_kind", QStringLiteral("account"));
    return make_searchable(combo, labels);
}

// Makes a stock form's item list searchable over its entries.
void search_items(QComboBox* item_combo) { search_own_entries(item_combo, QStringLiteral("item")); }

// A form row without label: (label text or widget, stretch) pairs side by side.
struct Cell {
    QWidget* widget;
    int stretch;
};
QHBoxLayout* row_of(std::initializer_list<Cell> cells) {
    auto* row = new QHBoxLayout;
    // Stretch 0 leaves a label at its natural width and the fields share the rest: with stretches
    // 1 and 2, about one third and two thirds of it.
    for (const Cell& cell : cells) row->addWidget(cell.widget, cell.stretch);
    return row;
}
// The captions are plain char literals with Vietnamese letters, so they are decoded explicitly as
// UTF-8.
QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

const QString MISSING = QStringLiteral("Thiếu dữ liệu");
const QString SUCCESS = QStringLiteral("Thành công");
const QString ADD_WAREHOUSE = QStringLiteral("+ Kho mới...");
const QString LOAD_FAILED = QStringLiteral("Lỗi");

}  // namespace

// ---------------------------------------------------------------- receipts

const ReceiptFormConfig ImportTab::CONFIG = {
    .voucher_type = QStringLiteral("PNK"),
    .credit_accounts = {{QStringLiteral("331 - Phải trả người bán"), QStringLiteral("331")},
                        {QStringLiteral("111 - Tiền mặt"), QStringLiteral("111")},
                        {QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112")}},
    .description_placeholder = QStringLiteral("Diễn giải"),
    .shows_total = true,
    .save_button_text = QStringLiteral("Lập phiếu nhập kho"),
    .default_description = QStringLiteral("Nhập kho"),
    .missing_item_text = QStringLiteral("Vui lòng chọn vật tư/hàng hóa (tạo trong Danh mục hàng hóa)."),
    .missing_amount_text = QStringLiteral("Số lượng và đơn giá phải lớn hơn 0."),
    .refusal_title = QStringLiteral("Không thể nhập kho"),
    .success_prefix = QStringLiteral("Đã lập phiếu nhập kho "),
    .post = &inventory::record_import,
};

// Must stay above InternalReceiptTab::CONFIG, which copies it. Objects of one source file are
// initialised from top to bottom, so in the other order the copy would be made from a vector not
// yet built.
const std::vector<std::pair<QString, QString>> InternalReceiptTab::CREDIT_ACCOUNT_OPTIONS = {
    {QStringLiteral("3381 - Tài sản thừa chờ giải quyết"), QStringLiteral("3381")},
    {QStringLiteral("711 - Thu nhập khác"), QStringLiteral("711")},
    {QStringLiteral("336 - Phải trả nội bộ"), QStringLiteral("336")},
};

// Both missing texts are the same here, so a missing item and a zero quantity or price give one
// message. shows_total is false, so this form gets no total line.
const ReceiptFormConfig InternalReceiptTab::CONFIG = {
    .voucher_type = QStringLiteral("PNNB"),
    .credit_accounts = CREDIT_ACCOUNT_OPTIONS,
    .description_placeholder = QStringLiteral("Diễn giải (vd: Kiểm kê phát hiện thừa)"),
    .shows_total = false,
    .save_button_text = QStringLiteral("Lập phiếu nhập nội bộ"),
    .default_description = QStringLiteral("Nhập kho nội bộ"),
    .missing_item_text = QStringLiteral("Vui lòng chọn hàng hóa và nhập số lượng/đơn giá."),
    .missing_amount_text = QStringLiteral("Vui lòng chọn hàng hóa và nhập số lượng/đơn giá."),
    .refusal_title = QStringLiteral("Không thể lập phiếu"),
    .success_prefix = QStringLiteral("Đã lập phiếu nhập nội bộ "),
    .post = &inventory::internal_receipt,
};

// The parameter is moved into the member, which is why the body reads this->config throughout.
ReceiptForm::ReceiptForm(db::Connection& conn, ReceiptFormConfig config) : conn(conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);
    auto* form = new QFormLayout;

    warehouse_combo = inventory_tab::make_warehouse_combo(conn);
    // The handler uses item_combo, which is created just below. That is sound as long as nothing
    // changes the warehouse between this line and load_items().
    connect(warehouse_combo, &QComboBox::currentIndexChanged, this, [this] { on_warehouse_changed(); });
    item_combo = new QComboBox;
    load_items();

    const QDate today = app_clock::today();
    date_input = date_box(today, 115);
    qty_input = make_qty_input();
    cost_input = new AmountBox;
    credit_account_input = make_account_combo(this->config.credit_accounts);
    // Needs the account combo finished, because it reads the selected account at once to decide
    // whether the partner row is shown.
    partner = inventory_tab::make_partner_choice(conn, credit_account_input);
    lot_no_input = new QLineEdit;
    lot_no_input->setPlaceholderText(QStringLiteral("Số lô (không bắt buộc)"));
    expiry_date_input = expiry_box(lot_no_input, 115);
    description_input = new QLineEdit;
    description_input->setPlaceholderText(this->config.description_placeholder);

    form->addRow(label("Vật tư/Hàng hóa:"), item_row(conn, item_combo));
    form->addRow(row_of({{label("Kho nhập:"), 0},
                         {combo_with_add_button(conn, warehouse_combo, ADD_WAREHOUSE, &add_warehouse_to_combo), 1},
                         {label("Ngày nhập:"), 0},
                         {date_input, 1}}));
    form->addRow(row_of({{label("Số lượng:"), 0}, {qty_input, 1}, {label("Đơn giá:"), 0}, {cost_input, 1}}));
    form->addRow(
        row_of({{label("TK đối ứng (Có):"), 0}, {credit_account_input, 1}, {label("Số lô:"), 0}, {lot_no_input, 1}}));
    // Label and field row are passed as the two halves of one form row; PartnerChoice shows and
    // hides them together.
    form->addRow(partner.label, partner.row);
    form->addRow(
        row_of({{label("Hạn dùng:"), 0}, {expiry_date_input, 1}, {label("Diễn giải:"), 0}, {description_input, 2}}));
    layout->addLayout(form);

    // The label and its two connections exist only for a form that shows a total; update_total()
    // tests the pointer before it writes.
    if (this->config.shows_total) {
        total_label = new QLabel(QStringLiteral("Thành tiền: 0"));
        connect(qty_input, &QDoubleSpinBox::valueChanged, this, [this] { update_total(); });
        connect(cost_input, &AmountBox::valueChanged, this, [this] { update_total(); });
        layout->addWidget(total_label);
    }
    save_button = new QPushButton(this->config.save_button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    // The key, the button, the toolbar and the unsaved-work tracking all run the same save(), so
    // the checks there hold for each way of saving.
    add_save_key(this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();
}

void ReceiptForm::load_items() {
    // The list is filled first, because the search is set up over the entries the combo then
    // holds. Both steps are repeated at each change of warehouse.
    inventory_tab::load_item_list(conn, item_combo, current_id(warehouse_combo));
    search_items(item_combo);
}

void ReceiptForm::on_warehouse_changed() { inventory_tab::reload_items_keeping_choice(*this); }

void ReceiptForm::update_total() {
    // For display only: 2.5 units at 40000 show 100000, but save() passes quantity and unit cost
    // separately and never this product.
    if (total_label)
        total_label->setText(QStringLiteral("Thành tiền: ") + numtext::money(qty_input->value() * cost_input->value()));
}

void ReceiptForm::save() {
    // Runs before any field is read: typed text that was not understood stops the save, instead of
    // the field's previous value being posted in its place.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) {
        prompts().warning(this, MISSING, config.missing_item_text);
        return;
    }
    const double quantity = qty_input->value();
    double unit_cost = 0;
    // amount() can throw for an entry it cannot accept, hence the guard; unit_cost is declared
    // outside so that the value survives the lambda.
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { unit_cost = cost_input->amount(); })) return;
    // A receipt at zero cost is refused as well as one without quantity, so an item cannot enter
    // the stock here without a value.
    if (quantity <= 0 || unit_cost <= 0) {
        prompts().warning(this, MISSING, config.missing_amount_text);
        return;
    }
    const QString move_date = date_text(date_input);
    const QString credit_account = credit_account_input->currentData().toString();
    const QString description = trimmed_or(description_input, config.default_description);
    const std::optional<QString> lot_no = trimmed_or_none(lot_no_input);
    // The date box holds a date even when the user never touched it. Without a lot number that
    // date means nothing, so it is not posted.
    const std::optional<QString> expiry = lot_no ? std::optional<QString>(date_text(expiry_date_input)) : std::nullopt;

    const auto voucher_no = post_numbered(
        this, conn, config.voucher_type, config.refusal_title,
        [&](const QString& number) {
            config.post(conn, *item_id, move_date, quantity, unit_cost, credit_account, number, description,
                        {.warehouse_id = current_id(warehouse_combo),
                         .lot_no = lot_no,
                         .expiry_date = expiry,
                         .partner_id = partner.id()});
        },
        inventory_tab::date_if_fund(credit_account, move_date));
    // The refusal has been dealt with inside post_numbered(). Returning before reset_form() keeps
    // the entries, so the user can correct them and save again.
    if (!voucher_no) return;
    prompts().information(this, SUCCESS, config.success_prefix + *voucher_no + QStringLiteral("."));
    reset_form();
}

// Warehouse, item, date, accounts and partner are left as they are, which suits a run of similar
// receipts. Setting quantity and cost to zero also brings the total line up to date through their
// signals.
void ReceiptForm::reset_form() {
    lot_no_input->clear();
    qty_input->setValue(0);
    cost_input->setValue(0);
    description_input->clear();
    // Called last, so that the state marked as saved is the emptied form.
    work_saved(this);
}

// ---------------------------------------------------------------- issue

const std::vector<std::pair<QString, QString>> ExportTab::DEBIT_ACCOUNT_OPTIONS = {
    {QStringLiteral("632 - Giá vốn hàng bán"), QStringLiteral("632")},
    {QStringLiteral("154 - Chi phí SXKD dở dang"), QStringLiteral("154")},
    {QStringLiteral("6422 - Chi phí quản lý doanh nghiệp"), QStringLiteral("6422")},
};

ExportTab::ExportTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);
    auto* form = new QFormLayout;

    item_combo = new QComboBox;
    date_input = date_box(app_clock::today(), 115);
    qty_input = make_qty_input();
    debit_account_input = make_account_combo(DEBIT_ACCOUNT_OPTIONS);
    warehouse_combo = inventory_tab::make_warehouse_combo(conn);
    lot_no_input = new QLineEdit;
    lot_no_input->setPlaceholderText(QStringLiteral("Số lô xuất (không bắt buộc)"));
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Diễn giải"));

    form->addRow(label("Vật tư/Hàng hóa:"), item_combo);
    form->addRow(row_of({{label("Kho xuất:"), 0},
                         {combo_with_add_button(conn, warehouse_combo, ADD_WAREHOUSE, &add_warehouse_to_combo), 1},
                         {label("Ngày xuất:"), 0},
                         {date_input, 1}}));
    form->addRow(
        row_of({{label("Số lượng:"), 0}, {qty_input, 1}, {label("TK đối ứng (Nợ):"), 0}, {debit_account_input, 1}}));
    form->addRow(row_of({{label("Số lô:"), 0}, {lot_no_input, 1}, {label("Diễn giải:"), 0}, {description_input, 2}}));
    layout->addLayout(form);
    balance_label = new QLabel;
    layout->addWidget(balance_label);
    save_button = new QPushButton(QStringLiteral("Lập phiếu xuất kho"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();

    // Filled before the handlers below are connected, so the first fill does not query the
    // balance; that first reading is left to load_when_shown().
    load_items();
    connect(item_combo, &QComboBox::currentIndexChanged, this, [this] { update_balance_info(); });
    // Reloading moves the item combo's index, and through that signal the balance line follows.
    connect(warehouse_combo, &QComboBox::currentIndexChanged, this,
            [this] { inventory_tab::reload_items_keeping_choice(*this); });
    add_save_key(this, [this] { save(); });
    load_when_shown({this}, LOAD_FAILED, [this] { update_balance_info(); });
}

void ExportTab::load_items() {
    inventory_tab::load_item_list(conn, item_combo, current_id(warehouse_combo));
    search_items(item_combo);
}

// The balance is asked for the item alone, without a warehouse, unlike the transfer form, which
// asks for one position. The average cost comes from a call of its own, so nothing here divides by
// a quantity that may be zero. Without an item the line is emptied.
void ExportTab::update_balance_info() {
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) {
        balance_label->setText(QString());
        return;
    }
    const inventory::Balance balance = inventory::current_balance(conn, *item_id);
    const double average = inventory::average_cost(conn, *item_id);
    balance_label->setText(QStringLiteral("Tồn kho hiện tại: ") + numtext::qty(balance.quantity) +
                           QStringLiteral("    Giá trị: ") + numtext::money(balance.value) +
                           QStringLiteral("    Giá bình quân: ") + numtext::money(average) + QStringLiteral("/đvt"));
}

void ExportTab::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> item_id = current_id(item_combo);
    if (!item_id) {
        prompts().warning(this, MISSING, QStringLiteral("Vui lòng chọn vật tư/hàng hóa."));
        return;
    }
    const double quantity = qty_input->value();
    // Only the quantity is checked, because the user enters no price: the unit cost is the result
    // of the posting.
    if (quantity <= 0) {
        prompts().warning(this, MISSING, QStringLiteral("Số lượng xuất phải lớn hơn 0."));
        return;
    }
    const QString move_date = date_text(date_input);
    const QString debit_account = debit_account_input->currentData().toString();
    const QString description = trimmed_or(description_input, QStringLiteral("Xuất kho"));
    const std::optional<QString> lot_no = trimmed_or_none(lot_no_input);

    // Declared outside the lambda to carry the cost that record_export() applied into the success
    // message. The average shown on the form may have been read earlier, so it is not used for
    // this.
    double unit_cost = 0;
    // No date is passed for the fund question: an issue moves goods and takes no money from a
    // fund.
    const auto voucher_no = post_numbered(
        this, conn, QStringLiteral("PXK"), QStringLiteral("Không thể xuất kho"), [&](const QString& number) {
            unit_cost =
                inventory::record_export(conn, *item_id, move_date, quantity, debit_account, number, description,
                                         {.warehouse_id = current_id(warehouse_combo), .lot_no = lot_no})
                    .unit_cost;
        });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS,
                          QStringLiteral("Đã lập phiếu xuất kho ") + *voucher_no +
                              QStringLiteral(" với giá xuất bình quân ") + numtext::money(unit_cost) +
                              QStringLiteral("/đvt."));
    reset_form();
}

void ExportTab::reset_form() {
    qty_input->setValue(0);
    lot_no_input->clear();
    description_input->clear();
    // The item stays selected, so no signal announces that its stock has just changed; the line
    // has to be refreshed by hand.
    update_balance_info();
    work_saved(this);
}

// ---------------------------------------------------------------- transfer

WarehouseTransferTab::WarehouseTransferTab(db::Connection& conn) : conn(conn) {
    // Widgets first, then lists and connections: finish_construction() uses the combos that
    // build() creates.
    build();
    finish_construction();
}

// Only builds the widgets. The item and shelf lists stay empty and the handlers unconnected until
// finish_construction() is called, so whoever uses this constructor has to call it.
WarehouseTransferTab::WarehouseTransferTab(db::Connection& conn, Deferred) : conn(conn) { build(); }

// Creates and lays out the widgets without reading items, shelves or stock; of the lists, only the
// two warehouse combos are filled here.
void WarehouseTransferTab::build() {
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);
    auto* form = new QFormLayout;

    from_warehouse_combo = inventory_tab::make_warehouse_combo(conn);
    item_combo = new QComboBox;
    from_shelf_combo = new QComboBox;
    to_warehouse_combo = inventory_tab::make_warehouse_combo(conn);
    to_shelf_combo = new QComboBox;
    date_input = date_box(app_clock::today(), 115);
    qty_input = make_qty_input();
    description_input = new QLineEdit;

    form->addRow(label("Vật tư/Hàng hóa:"), item_combo);
    form->addRow(
        row_of({{label("Kho xuất:"), 0}, {from_warehouse_combo, 1}, {label("Kệ xuất:"), 0}, {from_shelf_combo, 1}}));
    form->addRow(
        row_of({{label("Kho nhập:"), 0}, {to_warehouse_combo, 1}, {label("Kệ nhập:"), 0}, {to_shelf_combo, 1}}));
    form->addRow(row_of({{label("Ngày điều chuyển:"), 0}, {date_input, 1}, {label("Số lượng:"), 0}, {qty_input, 1}}));
    form->addRow(label("Diễn giải:"), description_input);
    layout->addLayout(form);
    stock_label = new QLabel;
    layout->addWidget(stock_label);
    save_button = new QPushButton(QStringLiteral("Lập phiếu xuất điều chuyển"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    add_save_key(this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();
}

void WarehouseTransferTab::finish_construction() {
    // The lists first, the stock of the source position once they are filled.
    load_items();
    inventory_tab::load_shelf_combo(conn, from_shelf_combo, current_id(from_warehouse_combo));
    // Called directly to fill the target shelves for the warehouse already selected, since its
    // signal is connected only afterwards.
    on_to_warehouse_changed();
    // Connected after the lists are filled; otherwise each fill would already run the stock query
    // that load_when_shown() puts off.
    connect(item_combo, &QComboBox::currentIndexChanged, this, [this] { update_stock_info(); });
    connect(from_warehouse_combo, &QComboBox::currentIndexChanged, this, [this] { on_from_warehouse_changed(); });
    connect(to_warehouse_combo, &QComboBox::currentIndexChanged, this, [this] { on_to_warehouse_changed(); });
    load_when_shown({this}, LOAD_FAILED, [this] { update_stock_info(); });
}

void WarehouseTransferTab::load_items() {
    // Remembered before the list is cleared. If the source warehouse still offers the item, it is
    // selected again by its id; if not, findData() gives -1 and the refilled list keeps its own
    // selection.
    const std::optional<qint64> chosen = current_id(item_combo);
    inventory_tab::load_item_list(conn, item_combo, current_id(from_warehouse_combo));
    search_items(item_combo);
    if (chosen) {
        const int index = item_combo->findData(*chosen);
        if (index >= 0) item_combo->setCurrentIndex(index);
    }
}

// The order matters: the stock line reads both the source shelf and the item, so both lists must
// belong to the new warehouse before it is worked out.
void WarehouseTransferTab::on_from_warehouse_changed() {
    inventory_tab::load_shelf_combo(conn, from_shelf_combo, current_id(from_warehouse_combo));
    inventory_tab::reload_items_keeping_choice(*this);
    update_stock_info();
}

// Only the shelves follow the target warehouse. The items depend on the source, where the goods
// must come from.
void WarehouseTransferTab::on_to_warehouse_changed() {
    inventory_tab::load_shelf_combo(conn, to_shelf_combo, current_id(to_warehouse_combo));
}

void WarehouseTransferTab::update_stock_info() {
    const std::optional<qint64> item_id = current_id(item_combo);
    const std::optional<qint64> warehouse_id = current_id(from_warehouse_combo);
    // A position needs both an item and a warehouse; if either is missing the line is emptied, so
    // that the figure of an earlier choice does not remain.
    if (!item_id || !warehouse_id) {
        stock_label->setText(QString());
        return;
    }
    const double quantity =
        inventory::current_balance(conn, *item_id,
                                   {.warehouse_id = warehouse_id, .shelf_id = current_id(from_shelf_combo)})
            .quantity;
    stock_label->setText(QStringLiteral("Tồn kho tại vị trí xuất: ") + numtext::qty(quantity));
}

void WarehouseTransferTab::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> item_id = current_id(item_combo);
    const std::optional<qint64> from_id = current_id(from_warehouse_combo);
    const std::optional<qint64> to_id = current_id(to_warehouse_combo);
    const double quantity = qty_input->value();
    // Four conditions share one message that names all of them, so the user is not told which one
    // failed.
    if (!item_id || !from_id || !to_id || quantity <= 0) {
        prompts().warning(this, MISSING, QStringLiteral("Vui lòng chọn hàng hóa, kho xuất/nhập và số lượng."));
        return;
    }
    const QString move_date = date_text(date_input);
    const QString description = trimmed_or(description_input, QStringLiteral("Xuất điều chuyển kho"));
    // Source shelf first, target shelf second. Both have the same type, so swapping them would
    // compile and record the move between the wrong shelves.
    const inventory::TransferShelves shelves{current_id(from_shelf_combo), current_id(to_shelf_combo)};

    // As with the issue, no fund date is passed; the goods only change place. The lambda captures
    // by reference, which is sound because post_numbered() has finished with it when it returns.
    const auto voucher_no = post_numbered(
        this, conn, QStringLiteral("PXDC"), QStringLiteral("Không thể lập phiếu"), [&](const QString& number) {
            inventory::warehouse_transfer(conn, *item_id, move_date, quantity, from_id, to_id, number, description,
                                          shelves);
        });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS,
                          QStringLiteral("Đã lập phiếu xuất điều chuyển ") + *voucher_no + QStringLiteral("."));
    reset_form();
}

void WarehouseTransferTab::reset_form() {
    qty_input->setValue(0);
    description_input->clear();
    // The saved transfer has changed the stock at the source while item and warehouse stay
    // selected, so no signal would refresh the figure.
    update_stock_info();
    work_saved(this);
}

}  // namespace ui
