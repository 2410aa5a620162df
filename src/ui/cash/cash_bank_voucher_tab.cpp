// The cash and bank voucher form.
#include "ui/cash/cash_bank_voucher_tab.h"

#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "insights/smart_assistant.h"
#include "ledger/voucher_entry.h"
#include "ledger/voucher_print.h"
#include "stock/stock_guard.h"
#include "ui/cash/fund_question.h"
#include "ui/catalogs/quick_add.h"
#include "ui/ledger/description_suggestions.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/misfit_rate_question.h"
#include "ui/widgets/pick_voucher_dialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_attachments_widget.h"
#include "ui/widgets/voucher_detail_dialog.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_party_fields.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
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

// Enters, edits, copies, lists, deletes and prints cash and bank vouchers of one type, each
// entered as one amount between a fixed account and one counter account. Choosing a partner may
// propose the account, description and amount, while the account decides whether the VAT goods box
// is open. A save gathers the fields into a CashVoucher, passes it through checks and questions,
// and only then writes. _editing_voucher_id ties these paths together: while it is set a save
// replaces that voucher instead of adding one, and cancel_edit clears it after a save or when the
// edited voucher is deleted.
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
// Upper limit of both number boxes, the amount and the VAT goods value.
constexpr double MAX_AMOUNT = 1'000'000'000'000.0;

QString text_of(const db::Row& row, const char* column) { return row.text(QString::fromUtf8(column)); }

}  // namespace

CashBankVoucherTab::CashBankVoucherTab(db::Connection& conn, const QString& voucher_type, const QString& title,
                                       const QString& fixed_account, const QString& fixed_label,
                                       const QString& other_label, const QString& fixed_side)
    : conn(conn),
      voucher_type(voucher_type),
      fixed_account(fixed_account),
      fixed_side(fixed_side),
      _save_label(QStringLiteral("Lưu ") + title.toLower()) {
    // ---- every widget first
    toolbar =
        new VoucherToolBar([this] { cancel_edit(); }, [this] { save_voucher(); }, [this] { delete_current_edit(); });
    voucher_no_input = new QLineEdit;
    date_input = date_box(app_clock::today(), 115);
    partner_input = new QComboBox;
    search_own_entries(partner_input, QStringLiteral("partner"));
    other_account_input = new QComboBox;
    other_account_input->setEditable(true);
    amount_input = new AmountBox;
    amount_input->setMaximum(MAX_AMOUNT);
    vat_rate_input = trading_tab::make_vat_combo_with_blank();
    vat_goods_input = new AmountBox;
    vat_goods_input->setMaximum(MAX_AMOUNT);
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Diễn giải nghiệp vụ"));
    // These members are second names for widgets that _party holds, so what _party.show_stored()
    // or _party.clear() does is seen through them as well.
    partner_tax_code_display = _party.partner_tax_code_display;
    partner_address_display = _party.partner_address_display;
    invoice_date_input = _party.invoice_date_input;
    invoice_no_input = _party.invoice_no_input;
    invoice_serial_input = _party.invoice_serial_input;
    has_due_date_check = _party.has_due_date_check;
    due_date_input = _party.due_date_input;
    contact_person_input = _party.contact_person_input;
    transaction_address_input = _party.transaction_address_input;
    copy_btn = new QPushButton(QStringLiteral("Sao chép từ chứng từ đã có..."));
    save_btn = new QPushButton(_save_label);
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    cancel_edit_btn->hide();
    attachments_widget = new VoucherAttachmentsWidget(conn);

    // The posted-voucher list: placed by the section's list page.
    table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({QStringLiteral("Số CT"), QStringLiteral("Ngày"), QStringLiteral("Đối tượng"),
                                      QStringLiteral("TK đối ứng"), QStringLiteral("Số tiền")});
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    table->setColumnWidth(2, 180);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setMinimumSectionSize(80);
    table->verticalHeader()->setDefaultSectionSize(32);
    table->setMinimumHeight(220);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows may be selected for batch printing, while the row actions below each work on a
    // single row.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Its actions stand above it, on the row chosen.
    row_actions = new RowActions(table, QStringLiteral("Chưa chọn phiếu"),
                                 QStringLiteral("Vui lòng chọn 1 phiếu trong danh sách trước."));
    // Needs an item in column 0 of the row; _fill_row puts one there for each line it shows.
    const auto id_of = [this](int row) { return table->item(row, 0)->data(Qt::UserRole).toLongLong(); };
    if (voucher_type == QLatin1String("PT") || voucher_type == QLatin1String("PC"))
        row_actions->add(QStringLiteral("In phiếu"), [this, id_of](int row) { print_voucher(id_of(row)); });
    row_actions->add(QStringLiteral("Xem"), [this, id_of](int row) { view_voucher(id_of(row)); });
    row_actions->add(QStringLiteral("Sửa"), [this, id_of](int row) { edit_voucher(id_of(row)); });
    row_actions->add(QStringLiteral("Xóa"),
                     [this, id_of](int row) { delete_voucher(id_of(row), table->item(row, 0)->text()); });

    // ---- layout
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar);
    auto* header_form = new QFormLayout;

    auto* no_date_row = new QHBoxLayout;
    no_date_row->addWidget(new QLabel(QStringLiteral("Số chứng từ:")));
    no_date_row->addWidget(voucher_no_input, 1);
    no_date_row->addWidget(new QLabel(QStringLiteral("Ngày chứng từ:")));
    no_date_row->addWidget(date_input, 1);
    header_form->addRow(no_date_row);

    // The quick-add button proposes the type of partner the voucher usually has.
    const QString partner_type =
        fixed_side == QLatin1String("debit") ? QStringLiteral("customer") : QStringLiteral("supplier");
    header_form->addRow(QStringLiteral("Đối tượng (KH/NCC):"),
                        partner_row(conn, partner_input, partner_type, QStringLiteral("+ Đối tượng mới...")));

    header_form->addRow(_party.partner_info_row());
    header_form->addRow(_party.invoice_row());
    header_form->addRow(_party.due_row());
    header_form->addRow(QStringLiteral("Địa chỉ giao dịch:"), transaction_address_input);

    auto* account_row = new QHBoxLayout;
    account_row->addWidget(new QLabel(fixed_label + QStringLiteral(":")));
    account_row->addWidget(new QLabel(fixed_account), 1);
    account_row->addWidget(new QLabel(other_label + QStringLiteral(":")));
    account_row->addWidget(other_account_input, 1);
    header_form->addRow(account_row);

    header_form->addRow(QStringLiteral("Số tiền:"), amount_input);
    auto* vat_row = new QHBoxLayout;
    vat_row->addWidget(vat_rate_input);
    vat_row->addWidget(new QLabel(QStringLiteral("Giá trị chưa thuế:")));
    vat_row->addWidget(vat_goods_input, 1);
    header_form->addRow(QStringLiteral("Thuế suất:"), vat_row);
    header_form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(header_form);

    auto* btn_row = new QHBoxLayout;
    btn_row->addWidget(copy_btn);
    btn_row->addWidget(save_btn);
    btn_row->addWidget(cancel_edit_btn);
    layout->addLayout(btn_row);
    layout->addWidget(attachments_widget);
    layout->addStretch();

    // ---- signals, once every member exists
    connect(partner_input, &QComboBox::currentIndexChanged, this, [this] {
        update_partner_info();
        suggest_accounts();
    });
    // Reacts to typed text and to setEditText as well as to a pick from the list, so the VAT goods
    // box follows the account however it got there.
    connect(other_account_input, &QComboBox::currentTextChanged, this, [this] { update_vat_fields(); });
    connect(copy_btn, &QPushButton::clicked, this, [this] { copy_from_existing(); });
    connect(save_btn, &QPushButton::clicked, this, [this] { save_voucher(); });
    // cancel_edit drops the entries without asking, so the question is put here first.
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        if (may_drop_work(this, WorkLeaving::clear)) cancel_edit();
    });
    track_unsaved_work(this, [this] { save_voucher(); });

    // ---- lists: the partners while the account list is still empty, so
    // that building the form proposes nothing
    load_partners();
    load_accounts();
    // The list of the type is shown on a page of its own.
    load_when_shown({this, table}, QStringLiteral("Lỗi"), [this] {
        refresh_description_suggestions();
        update_voucher_no();
        reload();
    });

    add_save_key(this, [this] { save_voucher(); });
}

// ================================================================ lists of the form

void CashBankVoucherTab::load_accounts() {
    // The codes are kept in the member because suggest_accounts and save_voucher later check an
    // account against this same list.
    account_codes = cash_vouchers::active_account_codes(conn);
    other_account_input->clear();
    // The blank first entry lets the form stand without an account, which is the state
    // suggest_accounts waits for before it proposes one.
    other_account_input->addItem(QString());
    other_account_input->addItems(account_codes);
    other_account_input->setCurrentIndex(0);
    auto* completer = new QCompleter(account_codes, other_account_input);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    other_account_input->setCompleter(completer);
}

// The first entry carries an invalid QVariant as its data, which _current_partner_id reads as no
// partner; the catalog entries follow it.
void CashBankVoucherTab::load_partners() {
    partner_input->clear();
    partner_input->addItem(QStringLiteral("(Không có)"), QVariant());
    add_catalog_entries(partner_input, conn, QStringLiteral("partner"));
    search_own_entries(partner_input);
}

void CashBankVoucherTab::update_partner_info() {
    const auto partner_id = _current_partner_id();
    if (!partner_id) {
        partner_tax_code_display->clear();
        partner_address_display->clear();
        return;
    }
    // This runs from a signal handler, and an exception must not escape from there into Qt's event
    // handling, so a failed lookup ends here.
    try {
        const auto info = cash_vouchers::partner_info(conn, *partner_id);
        partner_tax_code_display->setText(info.tax_code);
        partner_address_display->setText(info.address);
    } catch (const std::exception&) {
        // The displays keep what they showed.
    }
}

// The number is only a proposal in an editable field: save_voucher takes whatever text stands
// there when the user saves.
void CashBankVoucherTab::update_voucher_no() { voucher_no_input->setText(db::next_voucher_no(conn, voucher_type)); }

std::optional<qint64> CashBankVoucherTab::_current_partner_id() const {
    const QVariant data = partner_input->currentData();
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toLongLong();
}

// Finds the partner by the id stored as item data. When the list does not hold that id, it returns
// false and leaves the current choice as it was.
bool CashBankVoucherTab::_select_partner(qint64 partner_id) {
    const int index = partner_input->findData(QVariant::fromValue<qint64>(partner_id));
    if (index < 0) return false;
    partner_input->setCurrentIndex(index);
    return true;
}

// ================================================================ suggestions

void CashBankVoucherTab::refresh_description_suggestions() {
    load_description_suggestions(conn, description_input, {voucher_type});
}

// Proposes values only for a new voucher and only where the user has left a blank: a counter
// account already typed stops the whole proposal, and a description already typed is kept. A
// suggested account outside account_codes is dropped, because save_voucher checks the account
// against that same list.
void CashBankVoucherTab::suggest_accounts() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        // Nothing could be proposed before the account list is loaded.
        if (_editing_voucher_id || account_codes.isEmpty()) return;
        if (!other_account_input->currentText().trimmed().isEmpty()) return;
        const auto suggestion = smart_assistant::suggest_other_account(conn, voucher_type, fixed_account, fixed_side,
                                                                       _current_partner_id());
        if (!suggestion || !account_codes.contains(suggestion->account)) return;
        other_account_input->setEditText(suggestion->account);
        other_account_input->setToolTip(QStringLiteral("Gợi ý tự động: TK ") + suggestion->account +
                                        QStringLiteral(" (") + suggestion->scope +
                                        QStringLiteral("). Bạn có thể đổi."));
        if (!suggestion->description.isEmpty() && description_input->text().trimmed().isEmpty())
            description_input->setText(suggestion->description);
        // Comes after the account is set, since suggest_amount reads the account back from the
        // combo box.
        suggest_amount();
    });
}

// Proposes what is still owed, and only for two pairings: PT or BC against 131 takes the
// receivable balance, PC or BN against 331 the payable one. The codes are compared whole, so a
// sub-account such as 1311 gets no amount. Without a partner, or with an amount already typed,
// nothing happens.
void CashBankVoucherTab::suggest_amount() {
    const auto partner_id = _current_partner_id();
    if (!partner_id || !amount_input->text().trimmed().isEmpty()) return;
    const QString account = other_account_input->currentText().trimmed();
    double balance = 0;
    if ((voucher_type == QLatin1String("PT") || voucher_type == QLatin1String("BC")) && account == QLatin1String("131"))
        balance = smart_assistant::receivable_balance(conn, *partner_id);
    else if ((voucher_type == QLatin1String("PC") || voucher_type == QLatin1String("BN")) &&
             account == QLatin1String("331"))
        balance = smart_assistant::payable_balance(conn, *partner_id);
    else
        return;
    // Balances of 0.5 or less, negative ones included, propose nothing, so the rounded amount
    // below is at least 1. Written as a negated comparison, it also stops a NaN.
    if (!(balance > 0.5)) return;
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4, while 1250000.4 becomes
    // 1250000. The tooltip is given the balance before rounding.
    amount_input->setValue(std::nearbyint(balance));  // a half to the even neighbour
    amount_input->setToolTip(QStringLiteral("Gợi ý tự động: số tiền đối tượng này còn nợ (") +
                             smart_assistant::_fmt(balance) + QStringLiteral("). Bạn có thể sửa lại."));
}

// ================================================================ list and deletion

void CashBankVoucherTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void CashBankVoucherTab::_reload_body() {
    const auto lines = cash_vouchers::recent_lines(conn, voucher_type, fixed_side);
    // Shrinking the table deletes the surplus rows with their items, and setItem in _fill_row
    // deletes the item it replaces, so repeated reloads leave no old rows or items behind.
    table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) _fill_row(r, lines[static_cast<size_t>(r)]);
}

// Each row stands for one line returned by recent_lines, so a voucher can appear on more than one
// row, each carrying the same id.
void CashBankVoucherTab::_fill_row(int r, const db::Row& line) {
    const qint64 voucher_id = line.integer(QStringLiteral("id"));
    const QString voucher_no = text_of(line, "voucher_no");
    auto* number = new QTableWidgetItem(voucher_no);
    number->setData(Qt::UserRole, voucher_id);  // selection and batch printing read it here
    table->setItem(r, 0, number);
    table->setItem(r, 1, date_item(text_of(line, "voucher_date")));
    table->setItem(r, 2, new QTableWidgetItem(text_of(line, "partner_name")));
    table->setItem(r, 3, new QTableWidgetItem(text_of(line, "other_account")));
    table->setItem(r, 4, money_item(line.real(QStringLiteral("amount"))));
}

void CashBankVoucherTab::view_voucher(qint64 voucher_id) {
    VoucherDetailDialog dialog(conn, voucher_id);
    dialog.exec();
}

// Works in three steps: a check that changes nothing, the user's confirmation, then the deletion
// itself. Refusal at one step ends the method with the form and the list as they were.
void CashBankVoucherTab::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { stock_guard::check_voucher_deletion(conn, voucher_id); }))
        return;
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"),
                            QStringLiteral("Xóa hẳn chứng từ '") + voucher_no +
                                QStringLiteral("'? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại. "
                                               "Toàn bộ định khoản của chứng từ này sẽ mất, kho hàng liên quan "
                                               "(nếu có) cũng được hoàn trả tương ứng.")))
        return;
    // Guarded again although the check above has passed, since the deletion itself can still fail;
    // the success message must not appear then.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { stock_guard::delete_voucher(conn, voucher_id); })) return;
    prompts().information(this, QStringLiteral("Đã xóa"),
                          QStringLiteral("Đã xóa chứng từ '") + voucher_no + QStringLiteral("'. Bạn có thể nhập lại."));
    // If the form holds the voucher just deleted, it goes back to a new one, otherwise the next
    // save would try to replace a voucher that is gone. An empty _editing_voucher_id never equals
    // an id, so a new entry in progress is left alone.
    if (_editing_voucher_id == voucher_id) cancel_edit();
    reload();
}

void CashBankVoucherTab::delete_current_edit() {
    if (!_editing_voucher_id) {
        prompts().information(this, QStringLiteral("Chưa có phiếu để xóa"),
                              QStringLiteral("Hãy bấm 'Sửa' ở danh sách bên dưới để nạp 1 chứng từ vào form trước."));
        return;
    }
    const qint64 voucher_id = *_editing_voucher_id;
    std::optional<db::Row> voucher;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { voucher = cash_vouchers::find_voucher(conn, voucher_id); })) return;
    // The voucher can have disappeared since it was loaded; the form then leaves editing and the
    // list is read again, with no deletion attempted.
    if (!voucher) {
        cancel_edit();
        reload();
        return;
    }
    // The number comes from the stored voucher and not from the input field, which the user may
    // have changed since loading, so the confirmation names what is really deleted.
    delete_voucher(voucher_id, text_of(*voucher, "voucher_no"));
}

// ================================================================ editing and copying

bool CashBankVoucherTab::_read_voucher(qint64 voucher_id, std::optional<db::Row>& voucher,
                                       std::optional<cash_vouchers::FormLine>& line) {
    // True means only that reading raised no error. An unknown id leaves both results empty, and a
    // voucher without a suitable line leaves `line` empty, so callers must test them. A filled
    // `line` implies a filled `voucher`.
    return guard(this, QStringLiteral("Lỗi"), [&] {
        voucher = cash_vouchers::find_voucher(conn, voucher_id);
        if (voucher) line = cash_vouchers::first_line(conn, voucher_id, fixed_side);
    });
}

// Everything that can refuse the edit runs before the first field is written: the question about
// unsaved work, the read, the one-line check and the dates. Keep new checks in that first half, or
// a refusal would leave the form showing parts of two vouchers.
void CashBankVoucherTab::edit_voucher(qint64 voucher_id) {
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    std::optional<db::Row> voucher;
    std::optional<cash_vouchers::FormLine> line;
    if (!_read_voucher(voucher_id, voucher, line)) return;
    if (!voucher) {
        prompts().warning(this, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        reload();
        return;
    }
    if (!line) {
        prompts().warning(this, QStringLiteral("Không có dữ liệu"),
                          QStringLiteral("Chứng từ này không có định khoản để sửa."));
        return;
    }
    // The form has room for one counter account and one amount, so only a voucher that passes this
    // check is loaded into it.
    if (!guard(this, QStringLiteral("Không thể sửa"),
               [&] { cash_vouchers::require_one_line_voucher(conn, voucher_id); }))
        return;

    // Every stored date is checked before any field changes.
    QDate voucher_day;
    if (!guard(this, QStringLiteral("Không hợp lệ"), [&] {
            // The voucher date is checked even when empty, and the parsed day is kept for the date
            // box. The invoice and due dates are optional: an empty one is skipped, a filled one
            // must pass the same check.
            voucher_day = cash_vouchers::require_stored_date(text_of(*voucher, "voucher_date"));
            for (const char* column : {"invoice_date", "due_date"})
                if (const QString stored = text_of(*voucher, column); !stored.isEmpty())
                    cash_vouchers::require_stored_date(stored);
        }))
        return;

    const QString voucher_no = text_of(*voucher, "voucher_no");
    voucher_no_input->setText(voucher_no);
    date_input->setDate(voucher_day);
    // The partner goes in before the account, amount and description. Changing it fires the
    // partner signal, and as _editing_voucher_id may not be set yet, suggest_accounts can write
    // proposals into those fields; the stored values that follow overwrite them.
    if (const auto partner_id = voucher->opt_integer(QStringLiteral("partner_id")))
        show_stored_partner(partner_input, conn, *partner_id);
    else
        partner_input->setCurrentIndex(0);
    // setEditText shows the stored code even when the list of active accounts no longer offers it;
    // save_voucher checks it against that list again.
    other_account_input->setEditText(line->counter_account);
    amount_input->setValue(line->amount);
    show_vat_record(*line);
    description_input->setText(text_of(*voucher, "description"));
    _party.show_stored(*voucher);

    // From here on a save replaces this voucher. The id is set only after the fields are filled,
    // so the form never points at one voucher while still showing another.
    _editing_voucher_id = voucher_id;
    save_btn->setText(QStringLiteral("Cập nhật ") + voucher_no);
    cancel_edit_btn->show();
    // Called after the last field is filled, so that the values just loaded do not count as
    // unsaved work.
    work_saved(this);
    // The callback is optional; the section sets it to bring the form's page to the front.
    if (on_edit_start) on_edit_start();
}

// Returns the form to a new voucher and is used after a save, after a deletion and for the cancel
// button. It does not touch the date or the counter account, so those stay for the next voucher,
// while the description, amount, VAT record and party fields are emptied.
void CashBankVoucherTab::cancel_edit() {
    _editing_voucher_id.reset();
    drop_stored_partner(partner_input);
    save_btn->setText(_save_label);
    cancel_edit_btn->hide();
    description_input->clear();
    amount_input->setValue(0);
    show_vat_record({});
    _party.clear();
    // A failure to get the next number is reported by guard, and its result is ignored so that the
    // rest of the reset still completes.
    guard(this, QStringLiteral("Lỗi"), [this] { update_voucher_no(); });
    work_saved(this);
}

// Fills the form from another voucher without touching the number, the date, the invoice fields or
// _editing_voucher_id. The next save therefore does what it would have done before the copy: it
// adds a voucher, or replaces the one being edited.
void CashBankVoucherTab::copy_from_existing() {
    PickVoucherDialog dialog(conn, voucher_type);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::optional<qint64> voucher_id = dialog.selected_voucher_id();
    if (!voucher_id) return;
    std::optional<db::Row> voucher;
    std::optional<cash_vouchers::FormLine> line;
    if (!_read_voucher(*voucher_id, voucher, line)) return;
    // This test also covers a voucher that no longer exists, because _read_voucher looks for a
    // line only after finding the voucher; `voucher` can be dereferenced below.
    if (!line) {
        prompts().warning(this, QStringLiteral("Không có dữ liệu"),
                          QStringLiteral("Chứng từ này không có định khoản để sao chép."));
        return;
    }
    // Asked only once there is something to copy, and before the first field changes.
    if (!may_fill_work(this)) return;
    description_input->setText(text_of(*voucher, "description"));
    if (const auto partner_id = voucher->opt_integer(QStringLiteral("partner_id"))) _select_partner(*partner_id);
    other_account_input->setEditText(line->counter_account);
    amount_input->setValue(line->amount);
    show_vat_record(*line);
    prompts().information(this, QStringLiteral("Đã sao chép"),
                          QStringLiteral("Đã sao chép nội dung từ chứng từ đã chọn. Vui lòng kiểm tra lại ngày, số "
                                         "tiền trước khi lưu."));
}

// ================================================================ printing

void CashBankVoucherTab::print_voucher(qint64 voucher_id) {
    guard(this, QStringLiteral("Không thể in"), [&] {
        const auto printed = voucher_print::build_voucher_print_html(conn, voucher_id);
        // The proposed file name is the title in lower case with underscores for spaces, then the
        // voucher number: a title "PHIẾU THU" with number PT01 gives "phiếu_thu_PT01.pdf".
        const QString name = printed.title.toLower().replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral("_") +
                             printed.voucher_no + QStringLiteral(".pdf");
        export_html_to_pdf(this, printed.html, name);
    });
}

void CashBankVoucherTab::print_batch(const std::vector<qint64>& voucher_ids) {
    if (voucher_ids.empty()) {
        prompts().information(this, QStringLiteral("Chưa chọn phiếu"),
                              QStringLiteral("Vui lòng chọn (bôi đen, giữ Ctrl để chọn nhiều dòng) các phiếu cần in."));
        return;
    }
    guard(this, QStringLiteral("Không thể in"), [&] {
        const QString html = voucher_print::build_batch_voucher_print_html(conn, voucher_ids);
        // Three ids of type PT give "pt_hang_loat_3_phieu.pdf". The count is of ids, so a voucher
        // passed twice counts twice.
        export_html_to_pdf(this, html,
                           voucher_type.toLower() + QStringLiteral("_hang_loat_%1_phieu.pdf").arg(voucher_ids.size()));
    });
}

// ================================================================ saving

void CashBankVoucherTab::save_voucher() {
    // Runs before the fields are read into `v`. Each check from here on has its own guard and
    // returns at the first refusal, so nothing is written until all of them have passed.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    cash_vouchers::CashVoucher v;
    v.voucher_type = voucher_type;
    v.fixed_account = fixed_account;
    v.fixed_side = fixed_side;
    v.voucher_no = voucher_no_input->text().trimmed();
    v.voucher_date = date_input->date().toString(DATE_FORMAT);
    v.counter_account = other_account_input->currentText().trimmed();
    v.description = description_input->text().trimmed();
    v.partner_id = _current_partner_id();
    v.extras = _party.extras();
    v.vat_rate = trading_tab::chosen_rate_text(vat_rate_input);
    v.vat_goods = vat_goods_input->text();

    const QString missing = QStringLiteral("Thiếu dữ liệu");
    if (!guard(this, missing, [&] { cash_vouchers::require_voucher_no(v.voucher_no); })) return;
    if (!guard(this, QStringLiteral("Lỗi"),
               [&] { cash_vouchers::require_counter_account(v.counter_account, account_codes); }))
        return;
    // Two failures with two titles: an entry that cannot be turned into an amount is reported as
    // invalid, and one that require_amount refuses as missing data.
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { v.amount = amount_input->amount(); }) ||
        !guard(this, missing, [&] { cash_vouchers::require_amount(v.amount); }))
        return;
    const bool replacing = _editing_voucher_id.has_value();
    // Made only when replacing, and on the date now in the form, which may differ from the stored
    // one.
    if (replacing && !guard(this, QStringLiteral("Kỳ đã khóa sổ"),
                            [&] { cash_vouchers::require_open_date_for_update(conn, v.voucher_date); }))
        return;
    bool go_on = true;
    // Two answers are combined: guard tells whether the check ran without an error, and go_on
    // whether the user agreed. Saving needs both.
    if (!guard(this, QStringLiteral("Lỗi"), [&] { go_on = _fund_may_go_below_zero(v); }) || !go_on) return;
    // A VAT line whose rate does not give its VAT, and an invoice whose input
    // VAT stands in the books already: saved only when the user says.
    std::optional<voucher_approval::PostingLine> line;
    // Builds the line from `v` before anything is stored, so that the questions below are asked
    // about the line these entries produce.
    if (!guard(this, QStringLiteral("Không thể lưu"), [&] { line = cash_vouchers::line_of(v); })) return;
    QStringList misfits;
    if (const auto misfit = voucher_entry::misfit_rate(*line))
        misfits << QStringLiteral("Dòng định khoản: %1.").arg(*misfit);
    if (!confirm_misfit_rates(this, misfits)) return;
    if (voucher_entry::records_input_vat({*line}) && !guard(this, QStringLiteral("Lỗi"), [&] {
            // The id being edited goes along because that voucher may already stand in the books
            // with this same invoice.
            go_on = confirm_input_invoice_once(this, conn, v.partner_id, v.extras.invoice_no, v.extras.invoice_serial,
                                               _editing_voucher_id, QStringLiteral("chứng từ mới"));
        }))
        return;
    if (!go_on) return;

    std::optional<qint64> voucher_id;
    guard(this, QStringLiteral("Không thể lưu"), [&] {
        try {
            // voucher_id alone tells whether the save worked. A ReplaceRefused is caught inside
            // and shown under its own title, so guard sees no error then; other errors reach
            // guard. Either way voucher_id stays empty, and the method returns with the entries
            // still in the form for correction.
            voucher_id = cash_vouchers::save_voucher(conn, v, _editing_voucher_id, db::get_current_username(conn));
        } catch (const cash_vouchers::ReplaceRefused& refusal) {
            prompts().warning(this, QStringLiteral("Không thể cập nhật"), refusal.message());
        }
    });
    if (!voucher_id) return;

    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ") +
                              (replacing ? QStringLiteral("cập nhật") : QStringLiteral("lưu và ghi sổ")) +
                              QStringLiteral(" ") + v.voucher_no + QStringLiteral("."));
    // cancel_edit does not touch this widget, so it stays on the voucher just saved while the
    // fields already belong to a new one.
    attachments_widget->set_voucher(voucher_id);
    // Back to a new voucher: the same reset as "Phiếu mới".
    cancel_edit();
    reload();
}

// Returns true when saving may go on. With fixed_account 111 on the credit side, counter account
// 1112 begins with 111 and passes without a question, while 331 goes on to confirm_fund_covers.
// The id being edited is passed too, since its stored amount may already be part of the fund's
// balance.
bool CashBankVoucherTab::_fund_may_go_below_zero(const cash_vouchers::CashVoucher& v) {
    // Only a payment out of the fund into another account takes from it.
    if (fixed_side != QLatin1String("credit") || v.counter_account.startsWith(fixed_account)) return true;
    return confirm_fund_covers(this, conn, fixed_account, v.voucher_date, v.amount, _editing_voucher_id);
}

// ================================================================ what the line records of its invoice

void CashBankVoucherTab::update_vat_fields() {
    const QString counter = other_account_input->currentText().trimmed();
    const bool vat_line = vat_invoices::is_input_vat(counter) || vat_invoices::is_output_vat(counter);
    // A VAT line carries goods of its own; a goods line only its mark.
    vat_goods_input->setEnabled(vat_line);
    // The box is emptied as well as disabled, because save_voucher reads its text regardless: a
    // goods value typed for a VAT account must not follow the voucher to another account.
    if (!vat_line) vat_goods_input->setValue(0);
}

// The counter account must be in the form before this is called. The goods value is shown only
// when the line has a rate, and update_vat_fields comes last because it sets the value back to 0
// when the account is not a VAT account. A default FormLine, as cancel_edit passes, clears the
// record.
void CashBankVoucherTab::show_vat_record(const cash_vouchers::FormLine& line) {
    trading_tab::show_rate_text(vat_rate_input, line.vat_rate);
    vat_goods_input->setValue(line.vat_rate ? line.vat_goods : 0.0);
    update_vat_fields();
}

}  // namespace ui
