// The e-invoice import dialog.
#include "ui/einvoice/einvoice_import_dialog.h"

#include "catalogs/partners.h"
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/numtext.h"
#include "einvoice/einvoice_booking.h"
#include "ledger/entered_invoices.h"
#include "trading/trading_vouchers.h"
#include "ui/cash/fund_question.h"
#include "ui/einvoice/gdt_download_dialog.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace ui {

using einvoice_import::ParsedInvoice;

namespace {

// The title and text are shared by both imports and by the supplier creation, so that the refusal
// without a loaded invoice reads the same in all three.
const QString NO_INVOICE_TITLE = QStringLiteral("Chưa có dữ liệu");
const QString NO_INVOICE_TEXT = QStringLiteral("Vui lòng chọn file hóa đơn trước.");
const QString MISSING_TITLE = QStringLiteral("Thiếu dữ liệu");
const QString POST_REFUSED_TITLE = QStringLiteral("Không thể lập phiếu");
const QString ITEM_COLUMN_HEADER = QStringLiteral("Khớp với Vật tư/Hàng hóa");

// An absent text and an empty one read alike on screen: both become the placeholder.
QString or_unknown(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("(không rõ)");
}

// Reads a combo's choice as an id. The leading entries "(Chưa chọn)" and "(Chưa khớp - bỏ qua)"
// carry an invalid QVariant and so come back as no id. A null combo does too, which lets do_import
// pass the result of a failed qobject_cast straight in.
std::optional<qint64> data_id(const QComboBox* combo) {
    if (!combo) return std::nullopt;
    const QVariant data = combo->currentData();
    if (!data.isValid() || data.isNull() || data.toString().isEmpty()) return std::nullopt;
    return data.toLongLong();
}

// The one date form handed to the bookings and the rate question; load_current_file reads the
// invoice's date in the same pattern.
QString iso(const QDateEdit* date) { return date->date().toString(QStringLiteral("yyyy-MM-dd")); }

QString voucher_date_vn(const db::Row& voucher) {
    return date_utils::format_date_vn(voucher.text(QStringLiteral("voucher_date")));
}

// Asks about an invoice booked before when `found` holds a voucher; true to
// go on (also when nothing was found).
bool go_on_despite(QWidget* parent, db::Connection& conn, const std::optional<db::Row>& found,
                   const std::function<QString(const db::Row&)>& message) {
    // The order of the two operands matters: message(*found) is built only once `found` is known
    // to hold a row.
    return !found || confirm_continue_despite_duplicate(parent, conn, *found, message(*found));
}

// Asks about an invoice in another currency whose rate stands far from the
// currency's in the books ("25.000" read as 25 đồng a dollar); true to book
// it at its rate (also when nothing is asked), "Không" the default.
bool rate_taken(QWidget* parent, db::Connection& conn, const ParsedInvoice& inv, const QString& date) {
    // An empty optional means that there is nothing to ask, and the invoice goes ahead without a
    // prompt.
    const std::optional<QString> question = einvoice_booking::far_rate_question(conn, inv, date);
    return !question || prompts().question(parent, QStringLiteral("Tỷ giá trên hóa đơn"), *question);
}

}  // namespace

// ================================================================ construction

EInvoiceImportDialog::EInvoiceImportDialog(db::Connection& conn) : QDialog(nullptr), conn(conn) {
    // The dialog keeps a reference to the connection, so the connection must outlive it. Widgets
    // go into the layout from top to bottom, and those made without a parent get one when their
    // layout or container takes them in.
    setWindowTitle(QStringLiteral("Nhập từ hóa đơn điện tử (XML/PDF/ZIP)"));
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);

    auto* file_row = new QHBoxLayout;
    pick_file_btn = new QPushButton(QStringLiteral("Chọn file hóa đơn (XML/PDF/ZIP)..."));
    connect(pick_file_btn, &QPushButton::clicked, this, [this] { pick_file(); });
    download_btn = new QPushButton(QStringLiteral("Tải hóa đơn mua vào từ GDT..."));
    connect(download_btn, &QPushButton::clicked, this, [this] { download_from_gdt(); });
    file_label = new QLabel(QStringLiteral("Chưa chọn file."));
    // A path is shown as it is: with QLabel's automatic format, a file name that looks like markup
    // would be rendered as rich text.
    file_label->setTextFormat(Qt::PlainText);
    prev_file_btn = new QPushButton(QStringLiteral("« File trước"));
    connect(prev_file_btn, &QPushButton::clicked, this, [this] { go_to_previous_file(); });
    // Both step buttons stay hidden until update_file_nav_visibility finds more than one file in
    // the queue.
    prev_file_btn->hide();
    next_file_btn = new QPushButton(QStringLiteral("File tiếp theo »"));
    connect(next_file_btn, &QPushButton::clicked, this, [this] { go_to_next_file(); });
    next_file_btn->hide();
    file_row->addWidget(pick_file_btn);
    file_row->addWidget(download_btn);
    file_row->addWidget(file_label, 1);
    file_row->addWidget(prev_file_btn);
    file_row->addWidget(next_file_btn);
    layout->addLayout(file_row);

    auto* header_row = new QHBoxLayout;
    header_row->addWidget(new QLabel(QStringLiteral("Nhà cung cấp:")));
    partner_combo = new QComboBox;
    // Must follow the creation of partner_combo, which reload_partners clears and fills.
    reload_partners();
    header_row->addWidget(partner_combo, 1);
    create_supplier_btn = new QPushButton(QStringLiteral("Tạo NCC mới từ hóa đơn"));
    // The lambda passes false itself. Connected directly, the method would take the bool that
    // clicked() sends, the button's checked state, as its `silent` argument.
    connect(create_supplier_btn, &QPushButton::clicked, this, [this] {
        guard(this, QStringLiteral("Không thể tạo nhà cung cấp"), [this] { create_supplier_from_invoice(false); });
    });
    header_row->addWidget(create_supplier_btn);
    header_row->addWidget(new QLabel(QStringLiteral("Ngày chứng từ:")));
    // Today is only the starting value; loading an invoice with a readable date replaces it.
    date_input = date_box(app_clock::today());
    header_row->addWidget(date_input);
    layout->addLayout(header_row);

    info_label = new QLabel(QString());
    info_label->setTextFormat(Qt::PlainText);  // the invoice file's own texts
    info_label->setWordWrap(true);
    layout->addWidget(info_label);

    // Columns 0 to 5 show the invoice line, 6 holds the item combo and 7 the button that adds an
    // item. populate_lines, create_item_from_line, on_expense_mode_toggled and do_import use these
    // numbers directly, so a column moved here must be moved there too.
    table = new QTableWidget(0, 8);
    table->setHorizontalHeaderLabels({QStringLiteral("Tên hàng trên hóa đơn"), QStringLiteral("ĐVT"),
                                      QStringLiteral("Số lượng"), QStringLiteral("Đơn giá"),
                                      QStringLiteral("Thuế suất"), QStringLiteral("Thành tiền"), ITEM_COLUMN_HEADER,
                                      QString()});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // What gets booked comes from item_rows and not from the cells' texts, so a figure typed into
    // a cell would never reach a voucher.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    fee_row = new QWidget;
    auto* fee_layout = new QHBoxLayout(fee_row);
    fee_layout->setContentsMargins(0, 0, 0, 0);
    fee_label = new QLabel;
    fee_label->setTextFormat(Qt::PlainText);
    fee_label->setWordWrap(true);  // long names of fees widen no window
    fee_layout->addWidget(fee_label);
    fee_account_combo = new QComboBox;
    for (const auto& [label, code] : einvoice_import_dialog::EXPENSE_ACCOUNTS) fee_account_combo->addItem(label, code);
    // findData gives -1 for a code that EXPENSE_ACCOUNTS lacks, and index -1 leaves the combo
    // without a choice. The proposed fee account therefore has to stay in that list.
    fee_account_combo->setCurrentIndex(fee_account_combo->findData(einvoice_booking::FEE_ACCOUNT));
    fee_layout->addWidget(fee_account_combo, 1);
    layout->addWidget(fee_row);
    fee_row->hide();

    expense_mode_check = new QCheckBox(
        QStringLiteral("Đây là hóa đơn chi phí (ăn uống, tiếp khách, dịch vụ...) - không phải mua hàng hóa/vật tư "
                       "nhập kho"));
    // The box starts unchecked and toggled fires only on a change, so the starting state, goods
    // part shown and expense part hidden, is set by hand further down.
    connect(expense_mode_check, &QCheckBox::toggled, this, [this](bool checked) { on_expense_mode_toggled(checked); });
    layout->addWidget(expense_mode_check);

    // Each mode's controls sit in a container of their own, so that switching modes shows or hides
    // one widget instead of a list of them.
    goods_mode_widget = new QWidget;
    auto* goods_layout = new QVBoxLayout(goods_mode_widget);
    goods_layout->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(QStringLiteral(
        "Mỗi dòng chưa khớp được với danh mục sẽ hiện '(Chưa khớp - bỏ qua)' - bấm 'Thêm mới' để tạo nhanh mã hàng từ "
        "đúng tên/ĐVT trên hóa đơn, hoặc vào Danh mục hàng hóa để thêm thủ công rồi chọn lại file để nhập lại."));
    note->setWordWrap(true);
    goods_layout->addWidget(note);
    import_btn = new QPushButton(QStringLiteral("Lập phiếu nhập mua cho các dòng đã khớp"));
    connect(import_btn, &QPushButton::clicked, this, [this] { do_import(); });
    goods_layout->addWidget(import_btn);
    layout->addWidget(goods_mode_widget);

    expense_mode_widget = new QWidget;
    auto* expense_layout = new QVBoxLayout(expense_mode_widget);
    expense_layout->setContentsMargins(0, 0, 0, 0);
    auto* account_row = new QHBoxLayout;
    account_row->addWidget(new QLabel(QStringLiteral("Tài khoản chi phí:")));
    expense_account_combo = new QComboBox;
    for (const auto& [label, code] : einvoice_import_dialog::EXPENSE_ACCOUNTS)
        expense_account_combo->addItem(label, code);
    account_row->addWidget(expense_account_combo, 1);
    expense_layout->addLayout(account_row);
    auto* payment_row = new QHBoxLayout;
    payment_row->addWidget(new QLabel(QStringLiteral("Hình thức thanh toán:")));
    payment_cash_radio = new QRadioButton(QStringLiteral("Tiền mặt (lập Phiếu chi)"));
    // One of the two is checked from the start and the group keeps them exclusive. That is why
    // do_import_expense can read the cash button alone and take "not cash" as a debt to the
    // supplier.
    payment_cash_radio->setChecked(true);
    payment_debt_radio = new QRadioButton(QStringLiteral("Công nợ - chưa trả (lập Phiếu kế toán khác, ghi nợ NCC)"));
    payment_method_group = new QButtonGroup(this);
    payment_method_group->addButton(payment_cash_radio);
    payment_method_group->addButton(payment_debt_radio);
    payment_row->addWidget(payment_cash_radio);
    payment_row->addWidget(payment_debt_radio);
    payment_row->addStretch(1);
    expense_layout->addLayout(payment_row);
    auto* explain = new QLabel(QStringLiteral(
        "Toàn bộ các dòng trên hóa đơn sẽ được gộp thành 1 khoản chi phí duy nhất (không cần khớp từng dòng với danh "
        "mục hàng hóa): Nợ TK chi phí đã chọn + Nợ 1331 (thuế GTGT được khấu trừ, nếu có) / Có 111 (tiền mặt) hoặc "
        "331 (phải trả NCC)."));
    explain->setWordWrap(true);
    expense_layout->addWidget(explain);
    expense_btn = new QPushButton(QStringLiteral("Lập phiếu chi phí"));
    connect(expense_btn, &QPushButton::clicked, this, [this] { do_import_expense(); });
    expense_layout->addWidget(expense_btn);
    layout->addWidget(expense_mode_widget);
    expense_mode_widget->hide();

    // Placed in the dialog's own layout, outside both mode containers, so an invoice can be passed
    // over in either mode.
    skip_btn = new QPushButton(QStringLiteral("Bỏ qua hóa đơn này, chuyển file tiếp theo »"));
    skip_btn->hide();
    connect(skip_btn, &QPushButton::clicked, this, [this] { skip_current_file(); });
    layout->addWidget(skip_btn);
}

// Rebuilds the combo and _supplier_rows from one query, so both show the same state of the
// catalog. The selection is lost on the way; create_supplier_from_invoice calls try_match_supplier
// right after to set it again.
void EInvoiceImportDialog::reload_partners() {
    partner_combo->clear();
    // The invalid QVariant is what data_id, and through it _chosen_supplier, reads as "no
    // supplier".
    partner_combo->addItem(QStringLiteral("(Chưa chọn)"), QVariant());
    _supplier_rows.clear();
    // The combo offers the suppliers followed; the match by tax code finds
    // one no longer followed too, since the invoice is its own.
    for (const db::Row& r : db::query(conn, QStringLiteral("SELECT id, code, name, tax_code, active FROM partners "
                                                           "WHERE partner_type='supplier' ORDER BY code"))) {
        SupplierRow row{r.integer(QStringLiteral("id")), r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                        r.text(QStringLiteral("tax_code")), r.integer(QStringLiteral("active")) != 0};
        // Has to come before the push_back, which moves the strings out of `row`.
        if (row.active) partner_combo->addItem(row.code + QStringLiteral(" - ") + row.name, row.id);
        _supplier_rows.push_back(std::move(row));
    }
    partner_combo->setCurrentIndex(0);
}

std::optional<qint64> EInvoiceImportDialog::_chosen_supplier() const { return data_id(partner_combo); }

// ================================================================ the file queue

void EInvoiceImportDialog::pick_file() {
    const QStringList files = prompts().open_files(
        this, QStringLiteral("Chọn file hóa đơn điện tử (có thể chọn nhiều file)"), QString(),
        QStringLiteral("Hóa đơn điện tử (*.xml *.pdf *.zip);;File XML (*.xml);;File PDF (*.pdf);;File ZIP tải từ trang "
                       "tra cứu (*.zip)"));
    // A cancelled pick leaves the present queue and the invoice on screen as they are. A new pick
    // replaces the queue; it does not add to it.
    if (files.isEmpty()) return;
    file_queue = files;
    file_queue_index = 0;
    load_current_file();
}

void EInvoiceImportDialog::download_from_gdt() {
    GdtInvoiceDownloadDialog dialog(conn, QStringLiteral("purchase"), this);
    // The queue is replaced only when the download was accepted and brought at least one file. The
    // paths are read from the dialog object, which still exists after exec() returns.
    if (dialog.exec() != QDialog::Accepted || dialog.downloaded_xml_paths.isEmpty()) return;
    file_queue = dialog.downloaded_xml_paths;
    file_queue_index = 0;
    load_current_file();
}

// Shows the step and skip buttons for a queue of two or more and enables each step button only
// where there is a file to step to. With three files, index 0 leaves only "next" enabled, index 1
// both, and index 2 only "previous".
void EInvoiceImportDialog::update_file_nav_visibility() {
    const int n = static_cast<int>(file_queue.size());
    const bool several = n > 1;
    prev_file_btn->setVisible(several);
    next_file_btn->setVisible(several);
    skip_btn->setVisible(several);
    prev_file_btn->setEnabled(file_queue_index > 0);
    next_file_btn->setEnabled(file_queue_index < n - 1);
}

void EInvoiceImportDialog::go_to_previous_file() {
    // The same bound that disables the button, kept here as well because the method is public and
    // can be called without it. The index moves first, since load_current_file reads the file it
    // points at.
    if (file_queue_index <= 0) return;
    --file_queue_index;
    load_current_file();
}

void EInvoiceImportDialog::go_to_next_file() {
    if (file_queue_index >= file_queue.size() - 1) return;
    ++file_queue_index;
    load_current_file();
}

void EInvoiceImportDialog::skip_current_file() {
    // Nothing is booked for the file passed over. With two files, index 0 moves on to 1, and index
    // 1 ends the dialog as accepted.
    if (file_queue_index < file_queue.size() - 1) {
        ++file_queue_index;
        load_current_file();
    } else {
        accept();
    }
}

// Does not check the end of the queue itself: _after_import calls it only while a file is left,
// and load_current_file ignores an index past the end.
void EInvoiceImportDialog::advance_to_next_file_after_import() {
    ++file_queue_index;
    load_current_file();
}

void EInvoiceImportDialog::load_current_file() {
    // Covers the starting index of -1 with its empty queue as well as an index past the last file.
    if (file_queue_index < 0 || file_queue_index >= file_queue.size()) return;
    const QString path = file_queue.at(file_queue_index);
    // Parsed into a local first. `parsed` is assigned only after the read has succeeded, so an
    // exception leaves the earlier invoice in place. From there on the order counts: the supplier
    // match and populate_lines both read `parsed`.
    ParsedInvoice inv;
    try {
        inv = read_off_gui_thread([&] { return einvoice_import::parse_invoice_file(path); });
    } catch (const std::exception& e) {
        // Unreadable content or a file that cannot be opened: the form keeps
        // the file shown before.
        prompts().warning(this, QStringLiteral("Không đọc được file"), path + QStringLiteral("\n\n") + error_text(e));
        return;
    }
    // Shown and booked in đồng.
    parsed = einvoice_import::in_dong(inv);

    const int n = static_cast<int>(file_queue.size());
    // The second of three files shows as "[2/3] " and its path. The path is appended after the
    // arg() calls, so a "%1" within a file name is not taken for a placeholder.
    file_label->setText(n > 1 ? QStringLiteral("[%1/%2] ").arg(file_queue_index + 1).arg(n) + path : path);
    update_file_nav_visibility();

    QString info = QStringLiteral("Số HĐ: ") + or_unknown(parsed->invoice_no) + QStringLiteral("    Người bán: ") +
                   or_unknown(parsed->seller_name);
    // Tax code and address are left out when absent, while the number and the seller above show a
    // placeholder.
    if (parsed->seller_tax_code && !parsed->seller_tax_code->isEmpty())
        info += QStringLiteral("    MST: ") + *parsed->seller_tax_code;
    if (parsed->seller_address && !parsed->seller_address->isEmpty())
        info += QStringLiteral("    Địa chỉ: ") + *parsed->seller_address;
    // The amounts in `parsed` are in đồng by now; its currency field still names the one the
    // invoice was written in. Both texts go into a single arg() call, which fills the two places
    // in one pass, so a percent sign in the note is not replaced again.
    if (parsed->currency)
        info += QStringLiteral(
                    "\nHóa đơn ghi bằng %1%2: các số tiền dưới đây đã quy đổi ra đồng theo tỷ giá của "
                    "hóa đơn.")
                    .arg(parsed->currency->code, einvoice_booking::currency_note(*parsed));
    info_label->setText(info);
    fee_row->setVisible(!parsed->fees.empty());
    if (!parsed->fees.empty()) {
        // As the voucher books them, one per name; the first few named.
        constexpr size_t NAMED_FEES = 3;
        const std::vector<einvoice_import::InvoiceFee> named = einvoice_booking::fees_by_name(*parsed);
        QStringList fees;
        for (size_t i = 0; i < named.size() && i < NAMED_FEES; ++i)
            fees << named[i].name + QStringLiteral(" ") + numtext::money(named[i].amount);
        // With five names, three are listed and the rest is given as "2 khoản phí khác". The total
        // that follows covers the invoice's fees as a whole, the three named ones included. With
        // three names or fewer this part is left out.
        if (named.size() > NAMED_FEES)
            fees << QStringLiteral("và %1 khoản phí khác; tổng các khoản phí %2")
                        .arg(named.size() - NAMED_FEES)
                        .arg(numtext::money(einvoice_import::fees_total(*parsed)));
        fee_label->setText(QStringLiteral("Phí trên hóa đơn (") + fees.join(QStringLiteral("; ")) +
                           QStringLiteral(") ghi vào tài khoản:"));
    }

    // An invoice without a usable calendar date leaves the date box as it stands.
    if (const auto date = einvoice_import::calendar_invoice_date(parsed->invoice_date))
        date_input->setDate(QDate::fromString(*date, QStringLiteral("yyyy-MM-dd")));

    // The previous invoice's supplier must go before the match: if the match finds none, the old
    // choice would otherwise remain, keep the block below from creating a supplier and be booked
    // with this invoice.
    partner_combo->setCurrentIndex(0);
    try_match_supplier();
    // The seller's name is checked here because create_supplier_from_invoice warns about a missing
    // one even when silent, and loading a file should not raise that prompt.
    if (!_chosen_supplier() && parsed->seller_name && !parsed->seller_name->isEmpty()) {
        guard(this, QStringLiteral("Không thể tạo nhà cung cấp"), [this] { create_supplier_from_invoice(true); });
        if (_chosen_supplier()) info_label->setText(info + QStringLiteral("  →  Đã tự động tạo nhà cung cấp mới."));
    }
    populate_lines();
}

// ================================================================ the supplier

void EInvoiceImportDialog::try_match_supplier() {
    // Only the tax code is compared, never the name. Without a code, or without a match, the
    // selection is left alone, so callers first put the combo back on its empty entry, as
    // load_current_file and reload_partners do.
    if (!parsed || !parsed->seller_tax_code || parsed->seller_tax_code->isEmpty()) return;
    // One code however it is written ("0101234567001", "0101234567-001").
    const QString wanted = partners::canonical_tax_code(*parsed->seller_tax_code);
    // A supplier followed first, then one no longer followed.
    for (const bool followed : {true, false})
        for (const SupplierRow& row : _supplier_rows) {
            // Both sides are brought to the same form before comparing. A supplier stored without
            // a code is skipped. If an inactive and an active supplier share a code, the active
            // one is taken even when it comes later in the list, because the first pass accepts
            // active rows only.
            const QString code = partners::canonical_tax_code(row.tax_code);
            if (row.active == followed && !code.isEmpty() && code == wanted) {
                // An inactive supplier has no entry in the combo, so looking its id up there would
                // fail; the helper is given the connection and the id instead.
                show_stored_partner(partner_combo, conn, row.id);
                return;
            }
        }
}

// Adds the invoice's seller to the partners, or falls back to matching when the code is already
// taken. `silent` drops the two notices about the outcome, for the call made while a file loads.
// What insert_partner throws is not caught here but passes to the guard around either call.
void EInvoiceImportDialog::create_supplier_from_invoice(bool silent) {
    if (!parsed || !parsed->seller_name || parsed->seller_name->isEmpty()) {
        prompts().warning(this, NO_INVOICE_TITLE, NO_INVOICE_TEXT);
        return;
    }
    const QString name = *parsed->seller_name;
    const bool has_tax = parsed->seller_tax_code && !parsed->seller_tax_code->isEmpty();
    // The tax code, else the name's first 20 characters (code points).
    const QString code = has_tax ? partners::canonical_tax_code(*parsed->seller_tax_code)
                                 : QString::fromStdU32String(name.toStdU32String().substr(0, 20));
    // The list in memory may be older than the database, so the code is looked up there before
    // inserting. When it is taken, reloading and matching again can select a supplier that was
    // added since the last reload.
    if (db::query_one(conn, QStringLiteral("SELECT id FROM partners WHERE code=?"), {code})) {
        if (!silent)
            prompts().information(this, QStringLiteral("Đã tồn tại"),
                                  QStringLiteral("Nhà cung cấp với mã này đã có trong danh mục."));
        reload_partners();
        try_match_supplier();
        return;
    }
    partners::Partner p;
    p.code = code;
    p.name = name;
    p.partner_type = QStringLiteral("supplier");
    // Stored as the invoice writes it, unlike the partner code above, which is in canonical form.
    // The match still works because try_match_supplier converts the stored code too.
    p.tax_code = parsed->seller_tax_code;
    p.address = parsed->seller_address.value_or(QString());
    partners::insert_partner(conn, p);
    // The reload comes first: try_match_supplier searches _supplier_rows and would not find the
    // new supplier in the old list.
    reload_partners();
    try_match_supplier();
    if (!silent)
        prompts().information(this, QStringLiteral("Đã tạo"),
                              QStringLiteral("Đã tạo nhà cung cấp '") + name + QStringLiteral("'."));
}

// ================================================================ the lines

std::vector<EInvoiceImportDialog::ItemRow> EInvoiceImportDialog::_active_items() {
    // The order by code fixes the order of the combo entries, and _item_combo relies on the
    // position in this list for its proposal.
    std::vector<ItemRow> items;
    for (const db::Row& r :
         db::query(conn, QStringLiteral("SELECT id, code, name, unit FROM items WHERE active=1 ORDER BY code")))
        items.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("code")),
                         r.text(QStringLiteral("name")), r.text(QStringLiteral("unit"))});
    return items;
}

QComboBox* EInvoiceImportDialog::_item_combo(const std::vector<ItemRow>& items, const QString& invoice_name) {
    // Made without a parent; the caller hands it to the table, which takes ownership through
    // setCellWidget.
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("(Chưa khớp - bỏ qua)"), QVariant());
    const QString wanted = invoice_name.trimmed().toLower();
    // Index 0 is the "not matched" entry, so items[k] stands at index k + 1: a match at k = 4
    // selects entry 5. Names are compared whole, ignoring case and outer spaces. The loop runs on
    // after a hit, so of several items with the same name the last by code is proposed.
    int proposal = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const ItemRow& item = items[k];
        combo->addItem(
            item.code + QStringLiteral(" - ") + item.name + QStringLiteral(" (") + item.unit + QStringLiteral(")"),
            item.id);
        if (item.name.trimmed().toLower() == wanted) proposal = static_cast<int>(k) + 1;
    }
    combo->setCurrentIndex(proposal);
    return combo;
}

QComboBox* EInvoiceImportDialog::make_item_combo(const QString& invoice_name) {
    // Reads the items afresh on each call, which is how an item just added gets into the combo.
    return _item_combo(_active_items(), invoice_name);
}

void EInvoiceImportDialog::populate_lines() {
    // From here on table row r stands for item_rows[r]. The add button and do_import both rely on
    // that pairing, so turning on sorting in the table would attach items to the wrong lines.
    item_rows = parsed ? parsed->lines : std::vector<einvoice_import::ParsedInvoiceLine>{};
    table->setRowCount(static_cast<int>(item_rows.size()));
    // Read once for the whole table; calling make_item_combo per row would run the query again for
    // each line of the invoice.
    const std::vector<ItemRow> items = _active_items();
    for (int r = 0; r < static_cast<int>(item_rows.size()); ++r) {
        const auto& line = item_rows[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(line.name));
        table->setItem(r, 1, new QTableWidgetItem(line.unit));
        table->setItem(r, 2, qty_item(line.quantity));
        table->setItem(r, 3, money_item(line.unit_price));
        table->setItem(r, 4, new QTableWidgetItem(numtext::fixed(line.vat_rate, 0) + QStringLiteral("%")));
        table->setItem(r, 5, money_item(line.amount));
        table->setCellWidget(r, 6, _item_combo(items, line.name));
        auto* add = new QPushButton(QStringLiteral("Thêm mới"));
        // The row is captured by value because the loop variable is gone by the time of a click.
        // Each load makes new buttons, so the number fits the table on screen.
        connect(add, &QPushButton::clicked, this, [this, r] {
            guard(this, QStringLiteral("Không thể thêm mới"), [this, r] { create_item_from_line(r); });
        });
        table->setCellWidget(r, 7, add);
    }
}

void EInvoiceImportDialog::create_item_from_line(int row) {
    if (row < 0 || row >= static_cast<int>(item_rows.size())) return;
    // A copy, so the line stays valid while the dialog below runs its own event loop, whatever
    // happens to item_rows meanwhile.
    const auto line = item_rows[static_cast<size_t>(row)];
    AddItemFromInvoiceDialog dialog(conn, line.name, line.unit);
    if (dialog.exec() != QDialog::Accepted || !dialog.new_item_id) return;
    // The combo in the row was filled before the item existed, so a new one is built. The item is
    // then selected by id, which works even if it was saved under a name other than the line's.
    // The other rows keep their combos and the choices made in them.
    QComboBox* combo = make_item_combo(line.name);
    const int index = combo->findData(*dialog.new_item_id);
    if (index >= 0) combo->setCurrentIndex(index);
    // The table deletes the row's former combo when the new one takes its cell.
    table->setCellWidget(row, 6, combo);
    prompts().information(
        this, QStringLiteral("Đã tạo"),
        QStringLiteral("Đã thêm '") + line.name + QStringLiteral("' vào danh mục và khớp cho dòng này."));
}

// The item columns are hidden, not cleared, so the matches chosen are still there when the box is
// unchecked. The fee row is left alone: both imports read its account.
void EInvoiceImportDialog::on_expense_mode_toggled(bool checked) {
    goods_mode_widget->setVisible(!checked);
    expense_mode_widget->setVisible(checked);
    table->setColumnHidden(6, checked);
    table->setColumnHidden(7, checked);
}

// ================================================================ the imports

void EInvoiceImportDialog::_after_import() {
    // With three files, indexes 0 and 1 lead to the next file and index 2 closes the dialog as
    // accepted.
    if (file_queue_index < file_queue.size() - 1)
        advance_to_next_file_after_import();
    else
        accept();
}

// Checks the input without touching the database, then asks about rate and duplicates, and posts
// last. A refusal or a "no" at any step keeps the same invoice on screen to be corrected or
// skipped.
void EInvoiceImportDialog::do_import() {
    if (!parsed) {
        prompts().warning(this, NO_INVOICE_TITLE, NO_INVOICE_TEXT);
        return;
    }
    const std::optional<qint64> partner = _chosen_supplier();
    if (!partner) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn Nhà cung cấp trước khi lập phiếu."));
        return;
    }
    // Taken once, so that the rate question and the voucher use the same date.
    const QString date = iso(date_input);
    // One entry per table row, empty for an unmatched line. The positions must agree with
    // inv.lines, since receipt_lines pairs the two lists.
    std::vector<std::optional<qint64>> items;
    for (int r = 0; r < table->rowCount(); ++r)
        items.push_back(data_id(qobject_cast<QComboBox*>(table->cellWidget(r, 6))));
    ParsedInvoice inv = *parsed;
    inv.lines = item_rows;
    const einvoice_booking::ReceiptLines planned = einvoice_booking::receipt_lines(inv, items);
    // Checked before the questions, so nobody has to answer them for a receipt that would have no
    // lines.
    if (planned.lines.empty()) {
        prompts().warning(this, QStringLiteral("Chưa lập được phiếu nào"),
                          QStringLiteral("Vui lòng khớp ít nhất 1 dòng hàng hóa với danh mục trước khi nhập."));
        return;
    }

    // Two separate outcomes: `posted` is whether the guarded block ran through, `go_on` whether
    // the user agreed. A "no" leaves the block by a plain return, which guard cannot tell from
    // success, so without this flag the dialog would move on with nothing booked.
    bool go_on = true;
    const bool posted = guard(this, POST_REFUSED_TITLE, [&] {
        if (!rate_taken(this, conn, inv, date)) {
            go_on = false;
            return;
        }
        // The same invoice of this supplier; else the same number and total
        // under another supplier or serial.
        const auto same = entered_invoices::find_input_invoice(conn, partner, inv.invoice_no, inv.invoice_serial);
        // At most one of the two questions is asked. If the exact invoice is found, its answer
        // decides and the looser search by number and gross total is not run; that search is made
        // only when `same` is empty.
        const bool ahead =
            same ? go_on_despite(this, conn, same,
                                 [&](const db::Row& found) {
                                     return entered_before_text(found, inv.invoice_no, inv.invoice_serial,
                                                                QStringLiteral("phiếu nhập mua mới"));
                                 })
                 : go_on_despite(this, conn,
                                 trading_vouchers::find_possible_duplicate_purchase_invoice(
                                     conn, inv.invoice_no, einvoice_booking::invoice_gross_total(inv)),
                                 [&](const db::Row& found) {
                                     return QStringLiteral("Đã có phiếu nhập mua ") +
                                            found.text(QStringLiteral("voucher_no")) + QStringLiteral(" (ngày ") +
                                            voucher_date_vn(found) + QStringLiteral(") cùng số hóa đơn ") +
                                            inv.invoice_no.value_or(QString()) +
                                            QStringLiteral(
                                                " và cùng số tiền, nhưng khác nhà cung cấp/ký hiệu - có thể là CÙNG 1 "
                                                "hóa đơn bị nhập 2 lần.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 phiếu "
                                                "nhập mua mới. Bạn có chắc chắn muốn tiếp tục?");
                                 });
        if (!ahead) {
            go_on = false;
            return;
        }
        // Read here and captured as text, because widgets may be used only on the GUI thread and
        // the posting runs on another one.
        const QString fee_account = fee_account_combo->currentData().toString();
        // Off the window's thread: an invoice of thousands of lines takes seconds.
        const einvoice_booking::Posted result = write_off_gui_thread(conn, [&](db::Connection& own) {
            // The worker posts through `own`, the connection handed to it, and not through the
            // dialog's conn.
            return einvoice_booking::post_receipt(own, inv, planned.lines, *partner, date, fee_account);
        });
        QString text = QStringLiteral("Đã lập phiếu nhập mua ") + result.voucher_no + QStringLiteral(" với ") +
                       QString::number(planned.lines.size()) + QStringLiteral(" dòng hàng hóa.");
        // The fees are booked on a voucher separate from the receipt, so its number is reported
        // only when there is one.
        if (result.fee_voucher_id)
            text += QStringLiteral("\nĐã lập Phiếu kế toán khác ") + result.fee_voucher_no +
                    QStringLiteral(" cho các khoản phí ") + numtext::money(einvoice_import::fees_total(inv)) +
                    QStringLiteral(" (Nợ TK ") + fee_account + QStringLiteral(" / Có TK 331).");
        if (planned.skipped > 0)
            text += QStringLiteral("\nBỏ qua ") + QString::number(planned.skipped) +
                    QStringLiteral(" dòng chưa khớp với danh mục hoặc số liệu không hợp lệ.");
        prompts().information(this, QStringLiteral("Thành công"), text);
    });
    // Outside the guard, so that trouble with the next file is not reported under the title of a
    // refused posting.
    if (posted && go_on) _after_import();
}

// Books the whole invoice as one expense, whatever items are chosen in the table. The checks that
// need no question come first, then rate, duplicate and, for cash, the fund, and the posting comes
// last.
void EInvoiceImportDialog::do_import_expense() {
    if (!parsed) {
        prompts().warning(this, NO_INVOICE_TITLE, NO_INVOICE_TEXT);
        return;
    }
    const bool cash = payment_cash_radio->isChecked();
    const std::optional<qint64> partner = _chosen_supplier();
    // Only the debt needs a supplier, because account 331 must show who is owed. A cash payment
    // may go through with none, and `partner` then stays empty in the duplicate search and the
    // posting.
    if (!cash && !partner) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Ghi nợ công nợ cần chọn Nhà cung cấp trước khi lập phiếu."));
        return;
    }
    ParsedInvoice inv = *parsed;
    inv.lines = item_rows;
    const einvoice_booking::ExpenseSummary summary = einvoice_booking::expense_summary(inv);
    // A positive total is not enough by itself: 1,000,000 at one rate and -100,000 at another give
    // 900,000 and pass here, but the second group is stopped by the next check.
    if (summary.goods_total <= 0) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Hóa đơn không có dòng chi phí hợp lệ nào để lập phiếu."));
        return;
    }
    // A rate group below zero (a discount at a rate of its own) cannot be
    // booked as an expense, and leaving it out would misstate the invoice.
    if (const auto negative = einvoice_booking::negative_group(summary)) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Nhóm thuế suất ") + einvoice_booking::rate_label(*negative) +
                              QStringLiteral(" của hóa đơn có tổng tiền âm (") + numtext::money(negative->goods) +
                              QStringLiteral("), không lập được phiếu chi phí tự động. Vui lòng lập phiếu thủ công."));
        return;
    }
    const QString date = iso(date_input);
    // Voucher type and credit account go together: PC with 111 for cash, PKT with 331 for debt.
    // Both follow the same flag, so they cannot disagree.
    const QString voucher_type = cash ? QStringLiteral("PC") : QStringLiteral("PKT");
    const QString credit = cash ? QStringLiteral("111") : QStringLiteral("331");
    const QString account = expense_account_combo->currentData().toString();

    bool go_on = true;
    const bool posted = guard(this, POST_REFUSED_TITLE, [&] {
        if (!rate_taken(this, conn, inv, date)) {
            go_on = false;
            return;
        }
        // The same invoice on a voucher of any kind that records its input
        // VAT, of this supplier where one is chosen.
        const auto same = entered_invoices::find_input_invoice(conn, partner, inv.invoice_no, inv.invoice_serial);
        // Only the exact invoice is looked for here; the search by number and total that do_import
        // adds covers purchase receipts.
        if (!go_on_despite(this, conn, same, [&](const db::Row& found) {
                return entered_before_text(found, inv.invoice_no, inv.invoice_serial, QStringLiteral("phiếu mới"));
            })) {
            go_on = false;
            return;
        }
        auto lines =
            einvoice_booking::expense_lines(summary, account, credit, einvoice_booking::expense_description(inv));
        // The fees join the expense lines on the same voucher and use the same credit account, so
        // a cash payment covers them too. They have to be in `lines` before the trial posting and
        // the fund question, which both work on the full list.
        for (voucher_approval::PostingLine& fee :
             einvoice_booking::fee_lines(inv, fee_account_combo->currentData().toString(), credit))
            lines.push_back(std::move(fee));
        // Paid from the cash fund: refused before anything is asked (tried
        // rolled back, off the window's thread as the posting is: an invoice
        // of thousands of lines takes seconds), then a fund left below zero
        // on its day is asked about, as the payment forms ask.
        if (cash) {
            // The trial gets the same arguments as the real posting below, so a refusal shows up
            // before the user is asked about the fund. As it is rolled back, answering "no" leaves
            // nothing written.
            run_write_off_gui_thread(conn, [&](db::Connection& own) {
                db::rolled_back(own,
                                [&] { einvoice_booking::post_expense(own, inv, voucher_type, date, partner, lines); });
            });
            if (!confirm_funds_cover(this, conn, lines, date)) {
                go_on = false;
                return;
            }
        }
        const einvoice_booking::Posted result = write_off_gui_thread(conn, [&](db::Connection& own) {
            return einvoice_booking::post_expense(own, inv, voucher_type, date, partner, lines);
        });
        QString text = QStringLiteral("Đã lập ") +
                       (cash ? QStringLiteral("Phiếu chi") : QStringLiteral("Phiếu kế toán khác")) +
                       QStringLiteral(" ") + result.voucher_no + QStringLiteral(" - tổng chi phí ") +
                       numtext::money(summary.goods_total);
        // The total named before this is without VAT, so the tax and the fees are added as amounts
        // of their own, each only when the invoice has it.
        if (summary.vat_total > 0) text += QStringLiteral(", thuế GTGT ") + numtext::money(summary.vat_total);
        if (!inv.fees.empty()) text += QStringLiteral(", phí ") + numtext::money(einvoice_import::fees_total(inv));
        text += QStringLiteral(".");
        prompts().information(this, QStringLiteral("Thành công"), text);
    });
    // As in do_import, both flags are needed: a declined question ends the guarded block without
    // an error.
    if (posted && go_on) _after_import();
}

}  // namespace ui
