/*
 * Gives each voucher type an entry form and a list of its recent vouchers. In the form, every grid
 * row is one debit/credit posting; the rows are read into plain text lines, checked, possibly
 * asked about, and handed to voucher_entry to be stored. The list opens, loads for editing or
 * deletes a stored voucher by calling the form, and the form calls back through two hooks:
 * on_recent_reload after a change, on_edit_start once a voucher is loaded. `_editing_voucher_id`
 * decides whether a save creates or replaces, and `_loading` keeps suggestions and proposals quiet
 * while stored data fills the fields.
 */
#include "ui/ledger/voucher_tab.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/numtext.h"
#include "core/simple_dictionaries.h"
#include "insights/smart_assistant.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "ui/cash/fund_question.h"
#include "ui/catalogs/quick_add.h"
#include "ui/reports/report_loader.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/misfit_rate_question.h"
#include "ui/widgets/pick_voucher_dialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/totals_footer.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_attachments_widget.h"
#include "ui/widgets/voucher_detail_dialog.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"
#include "ui/widgets/wrap_tab_widget.h"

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

namespace ui {

namespace {

// Dates go to voucher_entry as this text, and edit_voucher parses stored ones with the same
// pattern, so the two directions must stay alike.
const QString ISO = QStringLiteral("yyyy-MM-dd");
const QString NONE_TEXT = QStringLiteral("(Không có)");

QLineEdit* make_line_edit(const QString& placeholder = QString(), int max_width = 0) {
    auto* edit = new QLineEdit;
    if (!placeholder.isEmpty()) edit->setPlaceholderText(placeholder);
    if (max_width > 0) edit->setMaximumWidth(max_width);
    return edit;
}

// The combo of a grid cell, or none.
QComboBox* combo_at(const QTableWidget* table, int row, int column) {
    // Null when the cell is outside the table, holds no widget or holds another kind of widget.
    // Most callers test for that; _fill_lines does not, because it reads a row that add_line has
    // just equipped.
    return qobject_cast<QComboBox*>(table->cellWidget(row, column));
}

// The columns of what a VAT line records of its invoice: its rate and the
// goods value it is the VAT of, proposed from the lines until the user sets
// them.
constexpr int RATE_COLUMN = 5;
// Columns 0 to 4 are debit, credit, amount, cost item and note, so these two must remain the fifth
// and sixth index of the seven-column table. The header list in the constructor is joined in the
// same order.
constexpr int GOODS_COLUMN = 6;
const QString RATE_HEADER = QStringLiteral("Thuế suất");
const QString GOODS_HEADER = QStringLiteral("Giá trị chưa thuế");
// The property of a rate or goods cell the user has set: no longer proposed.
constexpr const char* SET_BY_USER = "_set_by_user";

}  // namespace

// ================================================================ the form

VoucherFormTab::VoucherFormTab(db::Connection& conn, const QString& voucher_type, const QString& type_label)
    : QWidget(nullptr), conn(conn), voucher_type(voucher_type), type_label(type_label) {
    // The order of the steps below matters: the partner display fields exist before the partner
    // list is filled, and the account codes are loaded before the first line is added.
    QVBoxLayout* layout = scrolled_layout(this);

    toolbar =
        new VoucherToolBar([this] { cancel_edit(); }, [this] { save_voucher(); }, [this] { delete_current_edit(); });
    layout->addWidget(toolbar);

    // A type without an entry in TYPE_HINTS yields an empty text here, and then no hint label is
    // made.
    const QString hint = TYPE_HINTS.value(voucher_type);
    if (!hint.isEmpty()) {
        hint_label = new QLabel(hint);
        hint_label->setWordWrap(true);
        hint_label->setStyleSheet(
            QStringLiteral("background:#fff4e5; color:#7a4a00; border:1px solid #f0c078; padding:6px;"));
        layout->addWidget(hint_label);
    }

    // Header: five rows, so that the lines below have room.
    header_form = new QFormLayout;
    header_form->setVerticalSpacing(4);
    voucher_no_input = new QLineEdit;
    date_input = date_box(app_clock::today(), 115);
    description_input = make_line_edit(QStringLiteral("Diễn giải nghiệp vụ"));
    partner_input = new QComboBox;
    partner_input->setObjectName(QStringLiteral("partner_input"));
    search_own_entries(partner_input, QStringLiteral("partner"));  // typing never adds a partner
    caption_label =
        new QLabel(QStringLiteral("<b>") + voucher_type + QStringLiteral(" - ") + type_label + QStringLiteral("</b>"));
    auto* type_no_row = new FieldRow;
    type_no_row->addWidget(caption_label);
    type_no_row->addWidget(new QLabel(QStringLiteral("Số chứng từ:")));
    type_no_row->addWidget(voucher_no_input, 1);
    type_no_row->addWidget(new QLabel(QStringLiteral("Ngày chứng từ:")));
    type_no_row->addWidget(date_input);
    header_form->addRow(type_no_row);

    add_partner_btn = new QPushButton(QStringLiteral("+ Đối tượng mới..."));
    // The invoice, due date, contact and address fields belong to `_party`, which also reads,
    // clears and refills them. The members set here and further down are second pointers to the
    // same widgets, not copies.
    partner_tax_code_display = _party.partner_tax_code_display;
    partner_address_display = _party.partner_address_display;
    auto* date_partner_row = new FieldRow;
    date_partner_row->addWidget(new QLabel(QStringLiteral("Đối tượng (KH/NCC):")));
    date_partner_row->addWidget(partner_input, 1);
    date_partner_row->addWidget(add_partner_btn);
    _party.add_tax_code(date_partner_row);
    header_form->addRow(date_partner_row);
    auto* address_row = new FieldRow;
    address_row->addWidget(new QLabel(QStringLiteral("Địa chỉ:")));
    address_row->addLayout(_party.address_contact_row(), 1);
    header_form->addRow(address_row);

    connect(partner_input, &QComboBox::currentIndexChanged, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { update_partner_info(); }); });
    // Adding the first entry to the empty combo moves its current index, which already runs
    // update_partner_info through the connection above. That call clears the two display fields,
    // so they have to be assigned before this line.
    load_partners();

    invoice_date_input = _party.invoice_date_input;
    invoice_no_input = _party.invoice_no_input;
    invoice_serial_input = _party.invoice_serial_input;
    has_due_date_check = _party.has_due_date_check;
    due_date_input = _party.due_date_input;
    contact_person_input = _party.contact_person_input;
    // The invoice and the due date share a row: the contact stands beside
    // the address.
    QHBoxLayout* invoice_due_row = _party.invoice_row();
    invoice_due_row->addLayout(_party.due_date_row());
    header_form->addRow(invoice_due_row);
    transaction_address_input = _party.transaction_address_input;
    auto* text_row = new FieldRow;
    text_row->addWidget(transaction_address_input, 1);
    text_row->addWidget(new QLabel(QStringLiteral("Diễn giải:")));
    text_row->addWidget(description_input, 2);
    header_form->addRow(QStringLiteral("Địa chỉ giao dịch:"), text_row);
    layout->addLayout(header_form);

    // Copy (on the toolbar), lines, totals, save.
    copy_btn = new QPushButton(QStringLiteral("Sao chép từ chứng từ đã có..."));
    toolbar->add_extra_widget(copy_btn);

    lines_table = new QTableWidget(0, 7);
    lines_table->setHorizontalHeaderLabels(JOURNAL_LINE_HEADERS + QStringList{RATE_HEADER, GOODS_HEADER});
    lines_table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Interactive);
    make_line_grid(lines_table, 4);
    layout->addWidget(lines_table);

    add_line_btn = new QPushButton(QStringLiteral("+ Thêm dòng"));
    del_line_btn = new QPushButton(QStringLiteral("- Xóa dòng"));
    auto* btn_row = new QHBoxLayout;
    btn_row->addWidget(add_line_btn);
    btn_row->addWidget(del_line_btn);
    btn_row->addStretch();
    // Saving stands right under the lines, on the row of their buttons.
    save_btn = new QPushButton(QStringLiteral("Lưu chứng từ"));
    cancel_edit_btn = new QPushButton(QStringLiteral("Hủy sửa"));
    cancel_edit_btn->hide();
    btn_row->addWidget(save_btn, 1);
    btn_row->addWidget(cancel_edit_btn);
    layout->addLayout(btn_row);

    totals_footer = new TotalsFooter(
        {{QStringLiteral("debit"), QStringLiteral("Tổng Nợ")}, {QStringLiteral("credit"), QStringLiteral("Tổng Có")}},
        2);
    layout->addWidget(totals_footer);

    attachments_widget = new VoucherAttachmentsWidget(conn);
    layout->addWidget(attachments_widget);
    layout->addStretch();

    // `this->conn` is spelled out because a plain `conn` would name the constructor's parameter,
    // which the lambda does not capture.
    connect(add_partner_btn, &QPushButton::clicked, this, [this] {
        guard(this, QStringLiteral("Không thể thêm đối tượng"),
              [this] { add_partner_to_combo(this->conn, partner_input, QStringLiteral("customer")); });
    });
    connect(copy_btn, &QPushButton::clicked, this, [this] { copy_from_existing(); });
    connect(add_line_btn, &QPushButton::clicked, this, [this] { add_line(); });
    connect(del_line_btn, &QPushButton::clicked, this, [this] { remove_line(); });
    connect(save_btn, &QPushButton::clicked, this, [this] { save_voucher(); });
    // cancel_edit clears the form without asking, so the question about unsaved work has to come
    // before it.
    connect(cancel_edit_btn, &QPushButton::clicked, this, [this] {
        if (may_drop_work(this, WorkLeaving::clear)) cancel_edit();
    });
    track_unsaved_work(this, [this] { save_voucher(); });

    // Tab from the description goes on into the lines.
    setTabOrder(description_input, lines_table);

    // Has to run before add_line: each row's account combos copy `account_codes` when they are
    // made, and a row made earlier would offer the blank entry alone.
    load_accounts();
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { update_voucher_no(); });
    add_line();
    reload_recent();

    shortcut_save = add_save_key(this, [this] { save_voucher(); });
    // The callback returns the index of the row it made. add_line appends at the end, so that is
    // the row count less one: with 3 rows before, the new one is row 3 of 4.
    add_line_keys(this, lines_table, [this] {
        add_line();
        return lines_table->rowCount() - 1;
    });
}

// ---------------------------------------------------------------- catalogue lists and the line grid

void VoucherFormTab::load_accounts() {
    // The active codes do more than fill the combos: suggestions naming an account outside this
    // list are dropped, and save_voucher passes the list to posting_lines. Rows already in the
    // grid keep the entries they were built with when the list is loaded again.
    QStringList codes;
    for (const db::Row& row : db::query(conn, QStringLiteral("SELECT code FROM accounts WHERE active=1 ORDER BY code")))
        codes << row.text(QStringLiteral("code"));
    account_codes = codes;
}

// One combo per cell, with a blank first entry so that a new row starts without an account. It is
// editable, so the text can be a code outside the list; readers therefore take currentText and not
// the index. The completer is a child of the combo and goes with it when the row is removed.
QComboBox* VoucherFormTab::make_account_combo() {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItem(QString());
    combo->addItems(account_codes);
    combo->setCurrentIndex(0);
    auto* completer = new QCompleter(account_codes, combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    combo->setCompleter(completer);
    return combo;
}

// The data of an entry is the name itself, the same text a voucher line stores, which is how
// _fill_lines finds it again. "(Không có)" carries an invalid QVariant, and grid_lines then leaves
// the line's cost item unset.
QComboBox* VoucherFormTab::make_cost_item_combo() {
    auto* combo = new QComboBox;
    combo->addItem(NONE_TEXT, QVariant());
    for (const db::Row& entry : simple_dictionaries::list_entries(conn, QStringLiteral("cost_items"))) {
        const QString name = entry.text(QStringLiteral("name"));
        combo->addItem(name, name);
    }
    combo->setCurrentIndex(0);
    return combo;
}

// The first entry has no id, and everything that reads the partner tests for a null or invalid
// value before converting it. Without that test "(Không có)" would turn into partner id 0.
void VoucherFormTab::load_partners() {
    partner_input->clear();
    partner_input->addItem(NONE_TEXT, QVariant());
    add_catalog_entries(partner_input, conn, QStringLiteral("partner"));
    search_own_entries(partner_input);
    partner_input->setCurrentIndex(0);
}

// Runs on each change of the current partner, whether by the user or by code. A partner id without
// a row in the table shows empty fields. The entry suggestion comes last and decides for itself
// whether the form is in a state to take one, so this method need not look at `_loading`.
void VoucherFormTab::update_partner_info() {
    const QVariant data = partner_input->currentData();
    if (data.isNull() || !data.isValid()) {
        partner_tax_code_display->clear();
        partner_address_display->clear();
        return;
    }
    const qint64 partner_id = data.toLongLong();
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT tax_code, address FROM partners WHERE id=?"), {partner_id});
    partner_tax_code_display->setText(row ? row->text(QStringLiteral("tax_code")) : QString());
    partner_address_display->setText(row ? row->text(QStringLiteral("address")) : QString());
    suggest_entry(partner_id);
}

// Appends one row with its seven cells and wires it. The slots capture widgets, not the row
// number, because removing a row shifts the numbers of those below it. The widgets belong to the
// table, so their connections end when the row is removed.
void VoucherFormTab::add_line() {
    const int row = lines_table->rowCount();
    lines_table->insertRow(row);
    QComboBox* debit = make_account_combo();
    QComboBox* credit = make_account_combo();
    lines_table->setCellWidget(row, 0, debit);
    lines_table->setCellWidget(row, 1, credit);
    // editingFinished comes when the user leaves the field or presses Enter, so the lookup does
    // not run on each keystroke. Setting the text from code does not emit it, so filling one side
    // by suggestion does not ask for a suggestion back.
    for (QComboBox* combo : {debit, credit})
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [this, combo] {
            guard(this, QStringLiteral("Lỗi"), [this, combo] { suggest_counter_account(combo); });
        });
    auto* amount = new AmountBox;
    amount->setMaximum(MAX_AMOUNT);
    connect(amount, &AmountBox::valueChanged, this, [this] { update_totals(); });
    lines_table->setCellWidget(row, 2, amount);
    lines_table->setCellWidget(row, 3, make_cost_item_combo());
    lines_table->setItem(row, 4, new QTableWidgetItem(QString()));
    QComboBox* rate = trading_tab::make_vat_combo_with_blank();
    auto* goods = new AmountBox;
    goods->setMaximum(MAX_AMOUNT);
    // `activated` and `textEdited` are emitted for the user's own actions and not for changes made
    // by code. A proposal written by propose_rates therefore leaves the cell unmarked and open to
    // the next proposal. Connecting to currentIndexChanged or textChanged instead would freeze the
    // first proposal.
    connect(rate, &QComboBox::activated, this, [rate] { rate->setProperty(SET_BY_USER, true); });
    connect(goods, &QLineEdit::textEdited, this, [goods] { goods->setProperty(SET_BY_USER, true); });
    lines_table->setCellWidget(row, RATE_COLUMN, rate);
    lines_table->setCellWidget(row, GOODS_COLUMN, goods);
    // These signals also come for changes made by code, so an accepted account suggestion
    // refreshes the proposed rates as typing does. While a stored voucher is being loaded they
    // arrive too, and propose_rates ignores them.
    for (QComboBox* combo : {debit, credit})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { propose_rates(); });
    connect(amount, &AmountBox::valueChanged, this, [this] { propose_rates(); });
    update_totals();
    propose_rates();
}

// Returns exactly one entry per table row, blank rows included, so entry r is row r. propose_rates
// and the rate check in save_voucher both rely on that. Amounts are passed on as the text shown,
// which leaves reading and refusing them to voucher_entry.
std::vector<voucher_entry::GridLine> VoucherFormTab::grid_lines() const {
    std::vector<voucher_entry::GridLine> grid;
    for (int r = 0; r < lines_table->rowCount(); ++r) {
        voucher_entry::GridLine line;
        if (QComboBox* debit = combo_at(lines_table, r, 0)) line.debit_account = debit->currentText().trimmed();
        if (QComboBox* credit = combo_at(lines_table, r, 1)) line.credit_account = credit->currentText().trimmed();
        if (auto* amount = qobject_cast<AmountBox*>(lines_table->cellWidget(r, 2))) line.amount = amount->text();
        if (QComboBox* cost = combo_at(lines_table, r, 3)) {
            const QVariant data = cost->currentData();
            if (data.isValid() && !data.isNull()) line.cost_item = data.toString();
        }
        if (const QTableWidgetItem* note = lines_table->item(r, 4)) line.note = note->text();
        if (QComboBox* rate = combo_at(lines_table, r, RATE_COLUMN))
            line.vat_rate = trading_tab::chosen_rate_text(rate);
        if (auto* goods = qobject_cast<AmountBox*>(lines_table->cellWidget(r, GOODS_COLUMN)))
            line.vat_goods = goods->text();
        grid.push_back(line);
    }
    return grid;
}

// Every change proposes for the whole grid, since suggested_rates is given all lines together and
// its answer is matched back by row index. Nothing here calls itself again: the rate combo is
// connected through `activated` and the goods box through `textEdited`, and neither is emitted by
// the writes below. Rate and goods are marked separately, so a user who sets the rate still gets
// the goods value proposed.
void VoucherFormTab::propose_rates() {
    if (_loading || !lines_table) return;
    const std::vector<voucher_entry::RateCell> cells = voucher_entry::suggested_rates(grid_lines());
    for (int r = 0; r < lines_table->rowCount(); ++r) {
        QComboBox* rate = combo_at(lines_table, r, RATE_COLUMN);
        auto* goods = qobject_cast<AmountBox*>(lines_table->cellWidget(r, GOODS_COLUMN));
        if (!rate || !goods) continue;
        const voucher_entry::RateCell& cell = cells[static_cast<size_t>(r)];
        // Only a VAT line has goods of its own; a goods line records its
        // amount.
        if (!cell.rate) {
            if (!goods->property(SET_BY_USER).toBool()) goods->setValue(0);
            continue;
        }
        if (!rate->property(SET_BY_USER).toBool()) trading_tab::show_rate_text(rate, cell.rate);
        if (!goods->property(SET_BY_USER).toBool()) goods->setValue(cell.goods);
    }
}

// With no current row the index is -1 and nothing is removed. The rates are proposed again because
// a removed goods or VAT line can change what the remaining lines suggest. The grid may end up
// with no row at all.
void VoucherFormTab::remove_line() {
    const int row = lines_table->currentRow();
    if (row >= 0) lines_table->removeRow(row);
    update_totals();
    propose_rates();
}

// Each line debits one account and credits another with the same amount, so a single sum serves
// both footers. Lines of 1,000,000 and 100,000 show 1,100,000 as debit and as credit.
void VoucherFormTab::update_totals() {
    double total = 0;
    for (int r = 0; r < lines_table->rowCount(); ++r)
        if (auto* amount = qobject_cast<AmountBox*>(lines_table->cellWidget(r, 2))) total += amount->value();
    const QString text = numtext::money(total);
    totals_footer->set_value(QStringLiteral("debit"), text);
    totals_footer->set_value(QStringLiteral("credit"), text);
}

// ---------------------------------------------------------------- numbering and saving

void VoucherFormTab::update_voucher_no() {
    // The proposal is remembered beside the field, so that save_voucher can tell a number left as
    // proposed from one the user typed.
    _proposed_no = db::next_voucher_no(conn, voucher_type);
    voucher_no_input->setText(_proposed_no);
}

// Goes from reading to storing in a fixed order: refusals first, then questions to the user, then
// the save. Any refusal or "no" returns with the form as typed and nothing stored. The fields are
// cleared only after the voucher is in the books.
void VoucherFormTab::save_voucher() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const QString voucher_no = voucher_no_input->text().trimmed();
    const QString voucher_date = date_input->date().toString(ISO);

    const std::vector<voucher_entry::GridLine> grid = grid_lines();

    voucher_entry::SaveRequest request;
    // A row whose amount lacks an account is missing data; the other refusals
    // of the rows are errors.
    std::optional<QString> incomplete;
    // IncompleteLine is caught inside the guarded call, so guard sees a normal return and shows no
    // "Lỗi" box; the message then appears under its own title. That is why `read` alone does not
    // prove the lines were read and both results are tested next.
    const bool read = guard(this, QStringLiteral("Lỗi"), [&] {
        try {
            request.lines = voucher_entry::posting_lines(grid, account_codes, MAX_AMOUNT);
        } catch (const voucher_entry::IncompleteLine& e) {
            incomplete = e.message();
        }
    });
    if (incomplete) prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), *incomplete);
    // The checks stand in one chain of ||, so the first one that fails shows its box and the later
    // ones do not run. The user sees one message at a time, and check_has_lines is reached only
    // with lines that were read.
    if (!read || incomplete ||
        !guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { voucher_entry::check_has_lines(request.lines); }) ||
        !guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { voucher_entry::check_voucher_no(voucher_no); }) ||
        !guard(this, QStringLiteral("Kỳ đã khóa sổ"), [&] { voucher_entry::check_not_locked(conn, voucher_date); }))
        return;

    // A VAT line whose rate does not give its VAT, and an invoice whose
    // input VAT stands in the books already: saved only when the user says.
    QStringList misfits;
    // Pairs table rows with posting lines, which leave out rows without a positive amount: r walks
    // the rows, k moves on only past a row that has one. With amounts in rows 1 and 3 and row 2
    // blank, request.lines has two entries, and the second is reported as "Dòng 3", the number the
    // user sees. An amount that does not read stays 0 and is skipped.
    for (size_t r = 0, k = 0; r < grid.size() && k < request.lines.size(); ++r) {
        double amount = 0;
        try {
            amount = numtext::read_amount(grid[r].amount, MAX_AMOUNT);
        } catch (const RefusalError&) {
        }
        if (amount <= 0) continue;
        if (const auto misfit = voucher_entry::misfit_rate(request.lines[k]))
            misfits << QStringLiteral("Dòng %1: %2.").arg(r + 1).arg(*misfit);
        ++k;
    }
    if (!confirm_misfit_rates(this, misfits)) return;
    const voucher_approval::VoucherExtras extras = _party.extras();
    const QVariant partner = partner_input->currentData();
    if (partner.isValid() && !partner.isNull()) request.partner_id = partner.toLongLong();
    const bool input_vat = voucher_entry::records_input_vat(request.lines);
    // Two different ways to stop: guard returns false when the check itself failed and its error
    // was shown, while `go_on` turns false when the user declines. Both have to be tested.
    bool go_on = true;
    if (input_vat && !guard(this, QStringLiteral("Lỗi"), [&] {
            go_on = confirm_input_invoice_once(this, conn, request.partner_id, extras.invoice_no, extras.invoice_serial,
                                               _editing_voucher_id, QStringLiteral("chứng từ mới"));
        }))
        return;
    if (!go_on) return;

    request.voucher_type = voucher_type;
    request.voucher_no = voucher_no;
    // True only for a new voucher whose number is still the proposed one. A number the user
    // changed, or the number of a voucher being edited, is passed as a deliberate choice. The
    // result carries its own voucher number, and the success message names that one instead of the
    // text in the field.
    request.number_is_proposal = !_editing_voucher_id && voucher_no == _proposed_no;
    request.voucher_date = voucher_date;
    request.description = description_input->text().trimmed();
    // Empty for a new voucher; otherwise the id of the stored voucher this one takes the place of.
    // The success message chooses its wording by the same field.
    request.replaces = _editing_voucher_id;

    // Posts the voucher; with `trial`, only learns whether it would be refused.
    const auto post = [&](bool trial) {
        // Stays empty when guard catches a refusal and also when ReplaceRefused is caught here
        // under its own title, so callers need only test for a value. The message has been shown
        // by then.
        std::optional<voucher_entry::SaveResult> result;
        guard(this, QStringLiteral("Không thể lưu"), [&] {
            request.created_by = db::get_current_username(conn);
            request.extras = extras;
            try {
                // The trial runs the same save inside a transaction that is undone, so it meets
                // the same refusals as the real one. Its voucher id is not valid afterwards and
                // must not be used.
                result = trial ? db::rolled_back(conn, [&] { return voucher_entry::save_voucher(conn, request); })
                               : voucher_entry::save_voucher(conn, request);
            } catch (const voucher_entry::ReplaceRefused& e) {
                prompts().warning(this, QStringLiteral("Không thể cập nhật"), e.message());
            }
        });
        return result;
    };
    // Money out of a cash or bank fund that would leave it below zero on the
    // voucher's day is asked about, as the cash forms ask: once nothing else
    // refuses the voucher.
    if (!cash_vouchers::funds_taken(request.lines).empty()) {
        if (!post(true)) return;
        if (!guard(
                this, QStringLiteral("Lỗi"),
                [&] { go_on = confirm_funds_cover(this, conn, request.lines, voucher_date, _editing_voucher_id); }) ||
            !go_on)
            return;
    }
    // Saves for real, and can still be refused although a trial went through. The form then keeps
    // everything as typed.
    const std::optional<voucher_entry::SaveResult> saved = post(false);
    if (!saved) return;

    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ") +
                              (request.replaces ? QStringLiteral("cập nhật") : QStringLiteral("lưu và ghi sổ")) +
                              QStringLiteral(" chứng từ ") + saved->voucher_no + QStringLiteral("."));
    // The voucher is stored; what follows only refreshes the screen.
    guard(this, QStringLiteral("Lỗi"), [&] {
        // The attachments need the id of the stored voucher, so they come first. The reset leaves
        // the grid without rows, hence the blank line, and the next number is asked for only now
        // that this voucher is in the books.
        attachments_widget->set_voucher(saved->voucher_id);
        _reset_to_new();
        add_line();
        update_voucher_no();
    });
    work_saved(this);
    reload_recent();
}

// The new-voucher state: no voucher loaded, the typed fields cleared, the
// grid empty. The voucher date, the partner (one the list offers:
// ui::drop_stored_partner) and the due date's date stay.
void VoucherFormTab::_reset_to_new() {
    // Neither adds a first row nor sets a voucher number, so save_voucher and cancel_edit follow
    // it with add_line and update_voucher_no. Dropping the id is what turns the next save from a
    // replacement into a new voucher.
    _editing_voucher_id.reset();
    drop_stored_partner(partner_input);
    save_btn->setText(QStringLiteral("Lưu chứng từ"));
    cancel_edit_btn->hide();
    description_input->clear();
    _party.clear();
    lines_table->setRowCount(0);
}

// ---------------------------------------------------------------- suggestions

void VoucherFormTab::suggest_entry(std::optional<qint64> partner_id) {
    // Fills in a whole entry only for a new voucher whose single row is still untouched. The test
    // of `lines_table` matters because the partner signal is connected before the table is
    // created.
    if (_editing_voucher_id || _loading || !lines_table) return;
    if (lines_table->rowCount() != 1) return;
    QComboBox* debit = combo_at(lines_table, 0, 0);
    QComboBox* credit = combo_at(lines_table, 0, 1);
    auto* amount = qobject_cast<AmountBox*>(lines_table->cellWidget(0, 2));
    if (!debit) return;
    // Any text in the debit, credit or amount cell counts as the user's work and stops the
    // suggestion, so changing the partner later does not overwrite accounts already entered.
    if (!debit->currentText().trimmed().isEmpty() || (credit && !credit->currentText().trimmed().isEmpty()) ||
        (amount && !amount->text().trimmed().isEmpty()))
        return;
    const auto s = smart_assistant::suggest_entry(conn, voucher_type, partner_id);
    // Both accounts must be active; if one is missing from the list, nothing is filled, so the row
    // never gets half an entry. The description is treated on its own below and is filled only
    // while blank.
    if (!s || !account_codes.contains(s->debit) || !account_codes.contains(s->credit) || !credit) return;
    debit->setCurrentText(s->debit);
    credit->setCurrentText(s->credit);
    const QString tip =
        QStringLiteral("Gợi ý tự động theo lịch sử (") + s->scope + QStringLiteral("). Bạn có thể đổi.");
    debit->setToolTip(tip);
    credit->setToolTip(tip);
    if (!s->description.isEmpty() && description_input->text().trimmed().isEmpty())
        description_input->setText(s->description);
}

// The row is found by looking for the combo itself, since row numbers shift when lines are
// removed. `side` names the side already known: with 111 entered as the debit of the second row,
// the lookup gets "debit" and "111", and the answer goes into the credit cell of that row. A combo
// no longer in the table finds no partner cell and nothing happens.
void VoucherFormTab::suggest_counter_account(QComboBox* combo) {
    if (_editing_voucher_id || _loading) return;
    QComboBox* other = nullptr;
    QString side;
    for (int r = 0; r < lines_table->rowCount() && !other; ++r) {
        QComboBox* c0 = combo_at(lines_table, r, 0);
        QComboBox* c1 = combo_at(lines_table, r, 1);
        if (combo == c0) {
            other = c1;
            side = QStringLiteral("debit");
        } else if (combo == c1) {
            other = c0;
            side = QStringLiteral("credit");
        }
    }
    if (!other) return;
    const QString known = combo->currentText().trimmed();
    // A half-typed or unknown code asks for nothing, and a counter account that is already filled
    // in is left alone.
    if (!account_codes.contains(known)) return;
    if (!other->currentText().trimmed().isEmpty()) return;
    std::optional<qint64> partner_id;
    const QVariant partner = partner_input->currentData();
    if (partner.isValid() && !partner.isNull()) partner_id = partner.toLongLong();
    const auto s = smart_assistant::suggest_counter_account(conn, voucher_type, side, known, partner_id);
    if (!s || !account_codes.contains(s->account)) return;
    other->setCurrentText(s->account);
    other->setToolTip(QStringLiteral("Gợi ý tự động: TK ") + s->account + QStringLiteral(" (") + s->scope +
                      QStringLiteral("). Bạn có thể đổi."));
}

// ---------------------------------------------------------------- posted vouchers

// Appends one grid line per stored line, as stored.
void VoucherFormTab::_fill_lines(const std::vector<db::Row>& lines) {
    // Both callers set `_loading` first. Without it, each cell written here would set off
    // proposals over a half-filled grid, before the recorded rates are marked as fixed.
    for (const db::Row& stored : lines) {
        add_line();
        const int row = lines_table->rowCount() - 1;
        combo_at(lines_table, row, 0)->setCurrentText(stored.text(QStringLiteral("debit_account")));
        combo_at(lines_table, row, 1)->setCurrentText(stored.text(QStringLiteral("credit_account")));
        qobject_cast<AmountBox*>(lines_table->cellWidget(row, 2))->setValue(stored.real(QStringLiteral("amount")));
        const QString cost_item = stored.text(QStringLiteral("cost_item"));
        if (!cost_item.isEmpty()) {
            QComboBox* cost = combo_at(lines_table, row, 3);
            const int index = cost->findData(cost_item);
            if (index >= 0) cost->setCurrentIndex(index);
        }
        lines_table->setItem(row, 4, new QTableWidgetItem(stored.text(QStringLiteral("note"))));
        // What the line recorded of its invoice stays as recorded; a line
        // stored without a record is proposed as a new one.
        if (!stored.is_null(QStringLiteral("vat_rate"))) {
            QComboBox* rate = combo_at(lines_table, row, RATE_COLUMN);
            auto* goods = qobject_cast<AmountBox*>(lines_table->cellWidget(row, GOODS_COLUMN));
            trading_tab::show_rate_text(rate, stored.text(QStringLiteral("vat_rate")));
            goods->setValue(stored.real(QStringLiteral("vat_goods")));
            // Writing the cells from code does not mark them, so the mark is set by hand. Without
            // it the propose_rates call below would replace the recorded rate and goods value with
            // a fresh proposal.
            rate->setProperty(SET_BY_USER, true);
            goods->setProperty(SET_BY_USER, true);
        }
    }
    // propose_rates does nothing while `_loading` is set, so the flag is lowered for one run over
    // the complete grid. It is put back afterwards because the callers are still loading and may
    // add another line.
    const bool was_loading = _loading;
    _loading = false;
    propose_rates();
    _loading = was_loading;
}

// Selects the partner of the id when the list holds it.
void VoucherFormTab::_select_partner(const QVariant& partner_id) {
    const int index = partner_input->findData(partner_id.toLongLong());
    if (index >= 0) partner_input->setCurrentIndex(index);
}

void VoucherFormTab::view_voucher(qint64 voucher_id) {
    VoucherDetailDialog dialog(conn, voucher_id);
    dialog.exec();
}

// Everything that can refuse, from the unsaved-work question to the check that the voucher may be
// replaced, comes before the first field is changed. A refusal therefore leaves the form as it
// was.
void VoucherFormTab::edit_voucher(qint64 voucher_id) {
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    std::optional<voucher_entry::StoredVoucher> voucher;
    if (!guard(this, QStringLiteral("Không thể sửa"), [&] {
            voucher = voucher_entry::read_voucher(conn, voucher_id);
            if (voucher) {
                voucher_entry::check_loadable(*voucher, MAX_AMOUNT);
                db::check_replaceable(conn, voucher_id);
            }
        }))
        return;
    // The list can be older than the books: a voucher deleted since it was loaded comes back
    // empty. Refreshing the list removes the stale row.
    if (!voucher) {
        prompts().warning(this, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        reload_recent();
        return;
    }
    const db::Row& v = voucher->header;
    const QString voucher_no = v.text(QStringLiteral("voucher_no"));
    // Setting the partner and the lines sends the same signals as user input. The flag keeps them
    // from suggesting accounts or rates over the stored ones.
    _loading = true;
    const bool loaded = guard(this, QStringLiteral("Lỗi"), [&] {
        voucher_no_input->setText(voucher_no);
        date_input->setDate(QDate::fromString(v.text(QStringLiteral("voucher_date")), ISO));
        description_input->setText(v.text(QStringLiteral("description")));
        if (v.is_null(QStringLiteral("partner_id")))
            partner_input->setCurrentIndex(0);
        else
            show_stored_partner(partner_input, conn, v.integer(QStringLiteral("partner_id")));
        _party.show_stored(v);
        lines_table->setRowCount(0);
        _fill_lines(voucher->lines);
        // A voucher stored without lines still needs one blank row to type into.
        if (voucher->lines.empty()) add_line();
    });
    _loading = false;
    if (!loaded) return;
    // Set only after the whole voucher is on screen, so the next save replaces this voucher with
    // what the user can see.
    _editing_voucher_id = voucher_id;
    save_btn->setText(QStringLiteral("Cập nhật chứng từ ") + voucher_no);
    cancel_edit_btn->show();
    work_saved(this);
    if (on_edit_start) on_edit_start();
}

// Also used after a deletion to empty the form. It asks nothing about unsaved work; a caller that
// needs the question puts it first.
void VoucherFormTab::cancel_edit() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        _reset_to_new();
        add_line();
        update_voucher_no();
    });
    work_saved(this);
}

// Copies the description, the partner and the lines; number, date and invoice fields stay as they
// are. `_editing_voucher_id` is not touched either, so copying while a stored voucher is loaded
// changes the lines on screen and the save still updates that voucher. The source is only read,
// which is why check_replaceable is not asked here as it is in edit_voucher.
void VoucherFormTab::copy_from_existing() {
    PickVoucherDialog picker(conn, voucher_type);
    if (picker.exec() != QDialog::Accepted) return;
    const std::optional<qint64> id = picker.selected_voucher_id();
    if (!id) return;
    std::optional<voucher_entry::StoredVoucher> voucher;
    if (!guard(this, QStringLiteral("Không thể sao chép"), [&] {
            voucher = voucher_entry::read_voucher(conn, *id);
            if (voucher) voucher_entry::check_loadable(*voucher, MAX_AMOUNT);
        }))
        return;
    if (!voucher || voucher->lines.empty()) {
        prompts().warning(this, QStringLiteral("Không có dữ liệu"),
                          QStringLiteral("Chứng từ này không có định khoản để sao chép."));
        return;
    }
    // Asked only once a voucher with lines has been read and found loadable, so the user is not
    // asked to give up typed work for a copy that cannot happen.
    if (!may_fill_work(this)) return;
    _loading = true;
    const bool copied = guard(this, QStringLiteral("Lỗi"), [&] {
        description_input->setText(voucher->header.text(QStringLiteral("description")));
        if (!voucher->header.is_null(QStringLiteral("partner_id")))
            _select_partner(voucher->header[QStringLiteral("partner_id")]);
        lines_table->setRowCount(0);
        _fill_lines(voucher->lines);
    });
    _loading = false;
    if (!copied) return;
    prompts().information(
        this, QStringLiteral("Đã sao chép"),
        QStringLiteral(
            "Đã sao chép định khoản từ chứng từ đã chọn. Vui lòng kiểm tra lại ngày, số tiền trước khi lưu."));
}

void VoucherFormTab::delete_current_edit() {
    if (!_editing_voucher_id) {
        prompts().information(this, QStringLiteral("Chưa có phiếu để xóa"),
                              QStringLiteral("Hãy bấm 'Sửa' ở danh sách bên dưới để nạp 1 chứng từ vào form trước."));
        return;
    }
    // The number is read from the database by id, not from the number field, which the user may
    // have changed since loading. The confirmation thus names the voucher that is really deleted.
    const qint64 id = *_editing_voucher_id;
    std::optional<db::Row> row;
    if (!guard(this, QStringLiteral("Lỗi"),
               [&] { row = db::query_one(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {id}); }))
        return;
    // The voucher loaded in the form no longer exists, so there is nothing to confirm: the form
    // returns to a new voucher and the list is refreshed.
    if (!row) {
        cancel_edit();
        reload_recent();
        return;
    }
    delete_voucher(id, row->text(QStringLiteral("voucher_no")));
}

void VoucherFormTab::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    // Asked only about a deletion that can go ahead, naming the vouchers that
    // go with it (the other half of a debt offset, the receipt of a fee).
    QStringList with;
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] {
            stock_guard::check_voucher_deletion(conn, voucher_id);
            with = db::numbers_deleted_with(conn, voucher_id);
        }))
        return;
    if (!prompts().question(
            this, QStringLiteral("Xác nhận xóa"),
            QStringLiteral("Xóa hẳn chứng từ '") + voucher_no + QLatin1Char('\'') +
                (with.isEmpty() ? QString()
                                : QStringLiteral(" cùng chứng từ đi kèm %1").arg(with.join(QStringLiteral(", ")))) +
                QStringLiteral("? Thao tác này KHÔNG THỂ HOÀN TÁC - dùng khi lập sai cần nhập lại.")))
        return;
    // Deletion can be refused even after the check above and the user's yes, so it has its own
    // guard, and the success message is reached only when it went through.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { stock_guard::delete_voucher(conn, voucher_id); })) return;
    prompts().information(this, QStringLiteral("Đã xóa"),
                          QStringLiteral("Đã xóa chứng từ '") + voucher_no + QStringLiteral("'. Bạn có thể nhập lại."));
    // An empty optional never equals an id, so a form holding a new voucher keeps its content when
    // another voucher is deleted from the list. If the form holds the deleted one, it must be
    // cleared, or the next save would try to replace a voucher that is gone.
    if (_editing_voucher_id == voucher_id) cancel_edit();
    reload_recent();
}

// Without a list attached the hook is empty and nothing happens. This is the case during the
// form's own constructor, since the list is built from a finished form.
void VoucherFormTab::reload_recent() {
    if (on_recent_reload) on_recent_reload();
}

// ================================================================ the list of recent vouchers

VoucherRecentTab::VoucherRecentTab(VoucherFormTab* form_tab)
    : form_tab(form_tab), conn(form_tab->conn), loader(new ReportLoader(form_tab->conn, nullptr, this)) {
    view_btn = new QPushButton(QStringLiteral("Xem"));
    edit_btn = new QPushButton(QStringLiteral("Sửa"));
    delete_btn = new QPushButton(QStringLiteral("Xóa"));
    master_table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số chứng từ"), QStringLiteral("Diễn giải"),
                                    QStringLiteral("Đối tượng"), QStringLiteral("Tổng tiền")},
                                   2);
    master_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    detail_table = make_list_table(JOURNAL_LINE_HEADERS, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(view_btn);
    buttons->addWidget(edit_btn);
    buttons->addWidget(delete_btn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(master_table, 1);
    layout->addWidget(new QLabel(QStringLiteral("Chi tiết định khoản của phiếu đang chọn:")));
    layout->addWidget(detail_table, 1);

    connect(master_table, &QTableWidget::itemSelectionChanged, this, [this] { on_selection_changed(); });
    connect(view_btn, &QPushButton::clicked, this, [this] { view_selected(); });
    connect(edit_btn, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(delete_btn, &QPushButton::clicked, this, [this] { delete_selected(); });

    // The form has room for one such hook, so a second list on the same form would take it over
    // and the first would no longer hear of saves and deletions.
    form_tab->on_recent_reload = [this] { reload(); };
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

// The reading function works on the connection handed to it, which hides the member of the same
// name, and captures a copy of the type instead of `this`, so it touches neither the tab nor its
// widgets. The rows reach the table through show_rows, possibly after reload has returned;
// finish_load waits for the loader.
void VoucherRecentTab::reload() {
    const QString type = form_tab->voucher_type;
    start_read<std::vector<db::Row>>(
        *loader,
        [type](db::Connection& conn) {
            return voucher_entry::recent_vouchers(conn, type, db::get_search_recent_limit(conn));
        },
        [this](std::vector<db::Row>& rows) { show_rows(std::move(rows)); },
        [this](const std::function<void()>& shown) { run_reload(this, shown); });
}

void VoucherRecentTab::finish_load() { loader->wait(); }

void VoucherRecentTab::show_rows(std::vector<db::Row> rows) {
    // Row r of the table is `_master_rows[r]`, and selected_voucher depends on it, so the two must
    // be replaced together and the table must not be sorted on its own. The records are swapped in
    // first because shrinking the table can change the selection, which reads them.
    _master_rows = std::move(rows);
    master_table->setRowCount(static_cast<int>(_master_rows.size()));
    for (int r = 0; r < static_cast<int>(_master_rows.size()); ++r) {
        const db::Row& row = _master_rows[static_cast<size_t>(r)];
        master_table->setItem(r, 0, date_item(row.text(QStringLiteral("voucher_date"))));
        master_table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("voucher_no"))));
        master_table->setItem(r, 2, new QTableWidgetItem(row.text(QStringLiteral("description"))));
        master_table->setItem(r, 3, new QTableWidgetItem(row.text(QStringLiteral("partner_name"))));
        master_table->setItem(r, 4, money_item(row.real(QStringLiteral("total"))));
    }
    detail_table->setRowCount(0);
}

// Returns a copy of the record, so it stays usable when an edit or a deletion reloads the list in
// the meantime. The upper bound covers a selection that points past the records now held.
std::optional<db::Row> VoucherRecentTab::selected_voucher() const {
    const int r = chosen_row(master_table);
    if (r < 0 || r >= static_cast<int>(_master_rows.size())) return std::nullopt;
    return _master_rows[static_cast<size_t>(r)];
}

void VoucherRecentTab::on_selection_changed() {
    // Cleared before the lookup, so that no selection or a failed read leaves the lower table
    // empty instead of showing the lines of the previous voucher.
    detail_table->setRowCount(0);
    const auto record = selected_voucher();
    if (!record) return;
    guard(this, QStringLiteral("Không tải được chi tiết"), [&] {
        fill_journal_lines(detail_table, voucher_entry::voucher_lines(conn, record->integer(QStringLiteral("id"))));
    });
}

// Both tests and tells: the callers pass their selection through it and go on only when it returns
// true, which makes reading the record's id afterwards valid.
bool VoucherRecentTab::_chosen(const std::optional<db::Row>& record) {
    if (!record)
        prompts().information(this, QStringLiteral("Chưa chọn phiếu"),
                              QStringLiteral("Vui lòng chọn 1 phiếu trong danh sách phía trên."));
    return record.has_value();
}

void VoucherRecentTab::view_selected() {
    const auto record = selected_voucher();
    if (_chosen(record)) form_tab->view_voucher(record->integer(QStringLiteral("id")));
}

void VoucherRecentTab::edit_selected() {
    const auto record = selected_voucher();
    if (_chosen(record)) form_tab->edit_voucher(record->integer(QStringLiteral("id")));
}

void VoucherRecentTab::delete_selected() {
    const auto record = selected_voucher();
    if (_chosen(record))
        form_tab->delete_voucher(record->integer(QStringLiteral("id")), record->text(QStringLiteral("voucher_no")));
}

// ================================================================ stock voucher lists

StockVoucherListTab::StockVoucherListTab(db::Connection& conn, const QString& voucher_type, const QString& label)
    : VoucherRecentTab(new VoucherFormTab(conn, voucher_type, label)) {
    // The form is created in the base initialiser, before this widget can be its parent, so
    // ownership is taken here. It stays hidden and serves the list with its voucher type, its
    // connection and its view and delete methods.
    form_tab->setParent(this);
    form_tab->hide();
}

// Does not pass the voucher to the form, because the journal grid has no fields for the quantities
// of a stock voucher. With nothing selected, the usual "Chưa chọn phiếu" message appears instead
// of the explanation.
void StockVoucherListTab::edit_selected() {
    if (!_chosen(selected_voucher())) return;
    prompts().information(this, QStringLiteral("Sửa phiếu kho"),
                          QStringLiteral("Phiếu kho có số lượng và tồn kho nên không sửa trực tiếp ở danh sách này. "
                                         "Hãy xóa phiếu rồi lập lại ở màn hình nhập/xuất kho (nếu chỉ cần xem, bấm "
                                         "'Xem')."));
}

// The hidden form reports only the deletions made through it, so the list is read again at every
// showing to pick up stock vouchers recorded on other screens.
void StockVoucherListTab::showEvent(QShowEvent* event) {
    reload();
    VoucherRecentTab::showEvent(event);
}

// ================================================================ the section

VoucherTab::VoucherTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    for (const auto& [code, label] : VOUCHER_TYPES) {
        auto* form = new VoucherFormTab(conn, code, label);
        sub_tabs->addTab(form, label);
        // "Sửa" is pressed on the list page, so the form's page has to be brought forward once the
        // voucher is loaded. `form` is captured by value because the loop variable changes with
        // each type.
        form->on_edit_start = [this, form] { sub_tabs->setCurrentWidget(form); };
        // Built after its form, since it takes the type and connection from it and installs its
        // reload hook there. Each type thus gets two neighbouring pages, the form and then its
        // list.
        auto* list = new VoucherRecentTab(form);
        sub_tabs->addTab(list, QStringLiteral("Danh sách ") + label.toLower());
    }
    layout->addWidget(sub_tabs);
}

}  // namespace ui
