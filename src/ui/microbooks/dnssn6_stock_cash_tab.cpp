/*
 * Holds two catalogue tabs, for stock items and cash accounts, and the two books kept on them, S2c
 * for stock movements and S2d for money. The catalogue tabs pass their extra input and their
 * database calls to BookCatalogTab. The book tabs share ChosenBookScreen, whose chooser and year
 * box select what reload reads. Reload fills the opening boxes, the table and the summary, then
 * keeps the report in _last_report, which print_report prints without reading the database again.
 * Saving an opening or adding an entry ends in another reload, so screen and print follow what is
 * stored.
 */
#include "ui/microbooks/dnssn6_stock_cash_tab.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

using book_frame::label;
using book_frame::line_edit;
using book_frame::money;

namespace {

// A quantity box: 0 to 10^9 with two decimals.
NumberBox* quantity_box() {
    auto* box = new NumberBox;
    box->setDecimals(2);
    box->setRange(0, 1e9);
    return box;
}

QString quantity(double value) { return numtext::qty(value); }

// The first cell of a printed entry: its document number and date.
QString document_cell(const db::Row& row, const char* date_column) {
    // The date column is a parameter because stock movements keep their date in move_date and cash
    // entries in entry_date.
    return row.text(QStringLiteral("doc_no")) + QStringLiteral(" - ") +
           date_utils::format_date_vn(row.text(QString::fromLatin1(date_column)));
}

}  // namespace

// ---------------------------------------------------------------- stock items

Dnssn6InventoryItemsTab::Dnssn6InventoryItemsTab(db::Connection& conn, QWidget* parent)
    : BookCatalogTab(conn,
                     {QString(),
                      {QStringLiteral("Mã"), QStringLiteral("Tên"), QStringLiteral("ĐVT")},
                      QStringLiteral("Mã"),
                      QStringLiteral("Tên vật liệu/dụng cụ/sản phẩm/hàng hóa")},
                     parent) {
    // Must exist before finish, which places it in the form row, and before any of the calls below
    // reads it.
    unit_input = line_edit("ĐVT");
    // In this constructor plain conn names the parameter, which the lambdas do not capture;
    // this->conn reaches the member. The input texts are read when a call runs, not when it is set
    // up here.
    finish({unit_input},
           {[this] { return dnssn6::list_inventory_items(this->conn); },
            [](const db::Row& row) { return QStringList{row.text(QStringLiteral("unit"))}; },
            [this] {
                // The unit is trimmed here, while code and name are handed on as typed.
                dnssn6::add_inventory_item(this->conn, code_input->text(), name_input->text(),
                                           unit_input->text().trimmed());
            },
            [this](qint64 id) { dnssn6::deactivate_inventory_item(this->conn, id); }, [this] { unit_input->clear(); }});
}

// ---------------------------------------------------------------- cash accounts

Dnssn6CashAccountsTab::Dnssn6CashAccountsTab(db::Connection& conn, QWidget* parent)
    : BookCatalogTab(conn,
                     {QString(),
                      {QStringLiteral("Mã"), QStringLiteral("Tên"), QStringLiteral("Loại")},
                      QStringLiteral("Mã"),
                      QStringLiteral("Tên (Tiền mặt / tên ngân hàng)")},
                     parent) {
    kind_combo = new QComboBox;
    // The item data, "cash" or "bank", is what add_cash_account receives; the Vietnamese text is
    // for display.
    kind_combo->addItem(QStringLiteral("Tiền mặt"), QStringLiteral("cash"));
    kind_combo->addItem(QStringLiteral("Tiền gửi không kỳ hạn"), QStringLiteral("bank"));
    finish({kind_combo}, {[this] { return dnssn6::list_cash_accounts(this->conn); },
                          [](const db::Row& row) {
                              // Any kind other than "cash" is shown as a deposit, so a further
                              // kind would need its own case here as well as an item in the combo.
                              return QStringList{row.text(QStringLiteral("kind")) == QLatin1String("cash")
                                                     ? QStringLiteral("Tiền mặt")
                                                     : QStringLiteral("Tiền gửi")};
                          },
                          [this] {
                              dnssn6::add_cash_account(this->conn, code_input->text(), name_input->text(),
                                                       kind_combo->currentData().toString());
                          },
                          [this](qint64 id) { dnssn6::deactivate_cash_account(this->conn, id); },
                          [] {}});  // the kind chooser keeps its entry
}

// ---------------------------------------------------------------- a book of a chosen row

ChosenBookScreen::ChosenBookScreen(db::Connection& conn, bool read_only, const QString& print_text,
                                   const QString& chooser_label, const QString& none_hint, QWidget* parent)
    : BookScreen(conn, read_only, print_text, parent), none_hint(none_hint) {
    chooser = new QComboBox;
    // The two buttons are created here so that finish can connect them, but the derived screen
    // places them in its own rows.
    save_opening_btn = new QPushButton(QStringLiteral("Lưu tồn đầu kỳ"));
    add_btn = new QPushButton(QStringLiteral("Ghi"));
    // Installed on the screen itself. The derived constructors fetch it with layout() and cast it
    // back to QVBoxLayout, so its type must stay in step with those casts.
    auto* layout = new QVBoxLayout(this);
    auto* first = new QHBoxLayout;
    first->addWidget(new QLabel(chooser_label));
    first->addWidget(chooser, 1);
    first->addWidget(label("Năm:"));
    first->addWidget(year_input);
    layout->addLayout(first);
}

std::optional<qint64> ChosenBookScreen::current_choice() const { return book_frame::current_id(chooser); }

// Has to come after the derived constructor has made its table and inputs, because it ends in the
// derived reload, which writes to them. The choices are passed in since each book lists a
// different catalogue.
void ChosenBookScreen::finish(const std::vector<db::Row>& choices) {
    connect(chooser, &QComboBox::currentIndexChanged, this, [this] { guarded_reload(); });
    connect(year_input, &NumberBox::valueChanged, this, [this] { guarded_reload(); });
    connect(save_opening_btn, &QPushButton::clicked, this, [this] { save_opening(); });
    connect(add_btn, &QPushButton::clicked, this, [this] { add_entry(); });
    connect(print_btn, &QPushButton::clicked, this, [this] { print_report(); });
    {
        // The chooser is already connected, so without the blocker filling it would start a reload
        // of its own. Signals come back at the end of this block, and the one reload below then
        // shows the first choice.
        const QSignalBlocker quiet(chooser);
        book_frame::fill_code_name_combo(chooser, choices);
    }
    reload();
}

// Used by the chooser and year signals: an exception must not leave a Qt slot, so a failed reading
// becomes a message and the screen stays open.
void ChosenBookScreen::guarded_reload() {
    guard(this, book_frame::VIEW_FAILED, [this] { reload(); });
}

// Gives reload its early exit. When it returns false there is a current choice, which is why
// reload may dereference the optional id straight after it. When it returns true the table is
// empty and the summary line tells the user where to declare the first row.
bool ChosenBookScreen::show_none(QTableWidget* table) {
    if (current_choice()) return false;
    table->setRowCount(0);
    summary_label->setText(none_hint);
    return true;
}

// ---------------------------------------------------------------- book S2c

Dnssn6S2cTab::Dnssn6S2cTab(db::Connection& conn, bool read_only, QWidget* parent)
    : ChosenBookScreen(conn, read_only, QStringLiteral("Xuất PDF Sổ S2c-DNSN"), QStringLiteral("Vật liệu/hàng hóa:"),
                       QStringLiteral("Chưa có vật liệu/hàng hóa - vào 'Danh mục vật liệu, dụng cụ, sản phẩm, hàng "
                                      "hóa' để khai báo."),
                       parent) {
    // Another name for the base class's chooser, not a second combo; both pointers refer to the
    // same widget.
    item_combo = chooser;
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    opening_qty_input = quantity_box();
    opening_amount_input = book_frame::book_amount_box();
    auto* second = new QHBoxLayout;
    second->addWidget(label("SL tồn đầu kỳ:"));
    second->addWidget(opening_qty_input);
    second->addWidget(label("Giá trị tồn đầu kỳ:"));
    second->addWidget(opening_amount_input);
    second->addWidget(save_opening_btn);
    second->addStretch();
    layout->addLayout(second);

    move_type_combo = new QComboBox;
    // The item data is the movement type that is stored, and toggle_price and add_entry compare it
    // with MOVE_IN.
    move_type_combo->addItem(QStringLiteral("Nhập"), dnssn6::MOVE_IN);
    move_type_combo->addItem(QStringLiteral("Xuất"), dnssn6::MOVE_OUT);
    move_date = date_box(app_clock::today());
    doc_no_input = line_edit("Số hiệu chứng từ");
    qty_input = quantity_box();
    price_input = book_frame::book_amount_box();
    auto* third = new QHBoxLayout;
    third->addWidget(move_type_combo);
    third->addWidget(label("Ngày:"));
    third->addWidget(move_date);
    third->addWidget(label("Số CT:"));
    third->addWidget(doc_no_input);
    third->addWidget(label("SL:"));
    third->addWidget(qty_input);
    third->addWidget(label("Đơn giá (nhập):"));
    third->addWidget(price_input);
    third->addWidget(add_btn);
    layout->addLayout(third);

    table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Loại"),
                             QStringLiteral("Số lượng"), QStringLiteral("Đơn giá"), QStringLiteral("Thành tiền")},
                            1);
    layout->addWidget(table);
    layout->addWidget(summary_label);
    layout->addWidget(print_btn);

    connect(move_type_combo, &QComboBox::currentIndexChanged, this, [this] { toggle_price(); });
    // The chooser, the year box and the print button are left out on purpose of this list, so a
    // viewer can still browse and print the book.
    lock_when_read_only({opening_qty_input, opening_amount_input, save_opening_btn, move_type_combo, move_date,
                         doc_no_input, qty_input, price_input, add_btn});
    finish(dnssn6::list_inventory_items(conn));
    // The combo got its first item before the signal was connected, so the starting state of the
    // price box has to be set by hand.
    toggle_price();
}

// Brings the chooser in line with the catalogue after items were added or deactivated. Refilling
// makes the first item current again, whatever was chosen before.
void Dnssn6S2cTab::reload_items() {
    {
        // Clearing and refilling would otherwise each trigger a reload, the first of them with
        // nothing chosen. The single reload below does the work once the list is complete.
        const QSignalBlocker quiet(item_combo);
        book_frame::fill_code_name_combo(item_combo, dnssn6::list_inventory_items(conn));
    }
    reload();
}

void Dnssn6S2cTab::toggle_price() {
    // Issues take the average cost, so they have no price to type. The read_only test is needed
    // because this runs after lock_when_read_only and would otherwise enable the box again for a
    // viewer.
    price_input->setEnabled(!read_only && move_type_combo->currentData().toString() == dnssn6::MOVE_IN);
}

// Runs at start, on a change of item or year, and after each successful write.
void Dnssn6S2cTab::reload() {
    if (show_none(table)) return;
    const qint64 item = *current_item_id();
    const int year = year_input->whole();
    const dnssn6::InventoryOpening opening = dnssn6::get_inventory_opening(conn, item, year);
    // Replaces whatever stands in the opening boxes, so an opening typed but not saved is gone
    // after a change of item or year, or after a new movement.
    opening_qty_input->setValue(opening.quantity);
    opening_amount_input->setValue(opening.amount);
    dnssn6::S2cReport r = dnssn6::s2c_report(conn, item, year);
    table->setRowCount(static_cast<int>(r.moves.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const db::Row& move = r.moves[static_cast<size_t>(i)];
        const bool receipt = move.text(QStringLiteral("move_type")) == dnssn6::MOVE_IN;
        const double qty = move.real(QStringLiteral("quantity"));
        // A receipt shows its own price and an issue the report's average, so all issues in the
        // table share one price. With an average of 12,000, an issue of 3 shows 12,000 and an
        // amount of 36,000. print_report makes the same choice, and the two must stay alike.
        const double price = receipt ? move.real(QStringLiteral("unit_price")) : r.avg_unit_cost;
        table->setItem(i, 0, date_item(move.text(QStringLiteral("move_date"))));
        table->setItem(i, 1, new QTableWidgetItem(move.text(QStringLiteral("doc_no"))));
        table->setItem(i, 2, new QTableWidgetItem(receipt ? QStringLiteral("Nhập") : QStringLiteral("Xuất")));
        table->setItem(i, 3, qty_item(qty));
        table->setItem(i, 4, money_item(price));
        table->setItem(i, 5, money_item(qty * price));
    }
    summary_label->setText(QStringLiteral("Đơn giá xuất bình quân kỳ: ") + money(r.avg_unit_cost) +
                           QStringLiteral("    Tồn cuối kỳ: ") + quantity(r.closing_qty) +
                           QStringLiteral(" - giá trị ") + money(r.closing_amount));
    // Comes last because the table and the summary above still read r. If an earlier step throws,
    // the previous report is kept.
    _last_report = std::move(r);
}

// Does nothing without an item, and without a message; the read-only case is caught in write.
void Dnssn6S2cTab::save_opening() {
    const std::optional<qint64> item = current_item_id();
    if (!item) return;
    write(QStringLiteral("Không thể lưu"), [&] {
        dnssn6::set_inventory_opening(conn, *item, year_input->whole(), opening_qty_input->value(),
                                      opening_amount_input->amount());
        // The report carries the opening, so it is read again to bring the summary and the next
        // print up to date.
        reload();
    });
}

void Dnssn6S2cTab::add_entry() {
    // write would refuse as well, but chosen comes before it and would show a viewer a message
    // about a missing item.
    if (read_only) return;
    const std::optional<qint64> item = current_item_id();
    if (!book_frame::chosen(this, item, QStringLiteral("Chưa có vật liệu/hàng hóa được chọn."))) return;
    write(QStringLiteral("Không thể ghi"), [&] {
        // Stored as ISO text, such as 2026-03-05, whatever format the date box displays.
        const QString date = move_date->date().toString(Qt::ISODate);
        const QString kind = move_type_combo->currentData().toString();
        // An issue passes no price at all, even if the disabled box still holds one. Typing 15,000
        // for a receipt and then switching to an issue leaves 15,000 visible but sends nullopt.
        const std::optional<double> price =
            kind == dnssn6::MOVE_IN ? std::optional<double>(price_input->amount()) : std::nullopt;
        // The screen has one date box, so the same date is passed for both date arguments.
        dnssn6::add_inventory_move(conn, item, date, doc_no_input->text().trimmed(), date, QString(), kind,
                                   qty_input->value(), price, book_frame::user_name(conn));
        // Reached only when the movement was accepted; a refusal leaves the typed values in place
        // for correction. The movement type and the date are kept for the next entry.
        doc_no_input->clear();
        qty_input->setValue(0);
        price_input->setValue(0);
        reload();
    });
}

void Dnssn6S2cTab::print_report() {
    // Empty until a first reload has found an item to report on.
    if (!_last_report) return;
    using book_frame::BookTable;
    // Item, year and figures all come from the stored report and not from the controls, so the
    // page matches the table last loaded and an unsaved opening is not printed.
    const dnssn6::S2cReport& r = *_last_report;
    BookTable t(
        {QStringLiteral("Chứng từ"), QStringLiteral("Loại"), QStringLiteral("Số lượng"), QStringLiteral("Đơn giá")});
    t.whole_row(
        QStringLiteral("Số dư đầu kỳ: SL %1 - Giá trị %2").arg(quantity(r.opening.quantity), money(r.opening.amount)));
    for (const db::Row& move : r.moves) {
        const bool receipt = move.text(QStringLiteral("move_type")) == dnssn6::MOVE_IN;
        // Four cells for the four headers. Unlike the screen, the print has no amount column, and
        // number and date share the first cell.
        t.row({{document_cell(move, "move_date")},
               {receipt ? QStringLiteral("Nhập") : QStringLiteral("Xuất")},
               {quantity(move.real(QStringLiteral("quantity"))), true},
               {money(receipt ? move.real(QStringLiteral("unit_price")) : r.avg_unit_cost), true}});
    }
    t.whole_row(QStringLiteral("Tồn cuối kỳ: SL %1 - Giá trị %2").arg(quantity(r.closing_qty), money(r.closing_amount)),
                BookTable::bold);
    // Code VT01 in 2026 proposes so_S2c_DNSN_VT01_2026.pdf. The two-argument form of arg fills
    // both places in one pass, so a code that itself contains "%2" is left as it is.
    print_page(
        QStringLiteral("Mẫu số S2c-DNSN"), QStringLiteral("SỔ CHI TIẾT VẬT LIỆU, DỤNG CỤ, SẢN PHẨM, HÀNG HÓA"),
        QStringLiteral("Tên: ") + r.item.text(QStringLiteral("name")) + QStringLiteral(" - Năm: ") +
            QString::number(r.year),
        t, true,
        QStringLiteral("so_S2c_DNSN_%1_%2.pdf").arg(r.item.text(QStringLiteral("code")), QString::number(r.year)));
}

// ---------------------------------------------------------------- book S2d

Dnssn6S2dTab::Dnssn6S2dTab(db::Connection& conn, bool read_only, QWidget* parent)
    : ChosenBookScreen(conn, read_only, QStringLiteral("Xuất PDF Sổ S2d-DNSN"), QStringLiteral("Tiền mặt/tài khoản:"),
                       QStringLiteral("Chưa có Tiền mặt/tài khoản - vào 'Danh mục tiền mặt, ngân hàng' để khai báo."),
                       parent) {
    account_combo = chooser;
    // The base constructor has already installed a QVBoxLayout holding the chooser row; the rows
    // below are added under it.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    opening_input = book_frame::book_amount_box();
    auto* second = new QHBoxLayout;
    second->addWidget(label("Tồn đầu kỳ:"));
    second->addWidget(opening_input);
    second->addWidget(save_opening_btn);
    second->addStretch();
    layout->addLayout(second);

    entry_type_combo = new QComboBox;
    // The item data is the stored entry type; reload and print_report compare it with CASH_IN to
    // pick the column of the amount.
    entry_type_combo->addItem(QStringLiteral("Thu/gửi vào"), dnssn6::CASH_IN);
    entry_type_combo->addItem(QStringLiteral("Chi/rút ra"), dnssn6::CASH_OUT);
    entry_date = date_box(app_clock::today());
    doc_no_input = line_edit("Số hiệu chứng từ");
    auto* third = new QHBoxLayout;
    third->addWidget(entry_type_combo);
    third->addWidget(label("Ngày:"));
    third->addWidget(entry_date);
    third->addWidget(label("Số CT:"));
    third->addWidget(doc_no_input);
    third->addStretch();
    layout->addLayout(third);

    description_input = line_edit("Diễn giải");
    amount_input = book_frame::book_amount_box();
    auto* fourth = new QHBoxLayout;
    fourth->addWidget(label("Diễn giải:"));
    fourth->addWidget(description_input, 1);
    fourth->addWidget(label("Số tiền:"));
    fourth->addWidget(amount_input);
    fourth->addWidget(add_btn);
    layout->addLayout(fourth);

    table = make_list_table({QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Diễn giải"),
                             QStringLiteral("Thu/Gửi vào"), QStringLiteral("Chi/Rút ra")},
                            2);
    layout->addWidget(table);
    layout->addWidget(summary_label);
    layout->addWidget(print_btn);

    lock_when_read_only({opening_input, save_opening_btn, entry_type_combo, entry_date, doc_no_input, description_input,
                         amount_input, add_btn});
    // Last, since the reload inside it writes to the opening box, the table and the summary made
    // above.
    finish(dnssn6::list_cash_accounts(conn));
}

// The counterpart of reload_items for cash accounts: the first account becomes current again, and
// an empty list leads to the hint from show_none.
void Dnssn6S2dTab::reload_accounts() {
    {
        // Keeps the refill from starting reloads halfway through; the explicit reload below runs
        // even if the first account is the same as before.
        const QSignalBlocker quiet(account_combo);
        book_frame::fill_code_name_combo(account_combo, dnssn6::list_cash_accounts(conn));
    }
    reload();
}

void Dnssn6S2dTab::reload() {
    if (show_none(table)) return;
    const qint64 account = *current_account_id();
    const int year = year_input->whole();
    // As in the stock book, an opening that was typed but not saved is overwritten here.
    opening_input->setValue(dnssn6::get_cash_opening(conn, account, year));
    dnssn6::S2dReport r = dnssn6::s2d_report(conn, account, year);
    table->setRowCount(static_cast<int>(r.entries.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const db::Row& entry = r.entries[static_cast<size_t>(i)];
        const bool in = entry.text(QStringLiteral("entry_type")) == dnssn6::CASH_IN;
        const double amount = entry.real(QStringLiteral("amount"));
        table->setItem(i, 0, date_item(entry.text(QStringLiteral("entry_date"))));
        table->setItem(i, 1, new QTableWidgetItem(entry.text(QStringLiteral("doc_no"))));
        table->setItem(i, 2, new QTableWidgetItem(entry.text(QStringLiteral("description"))));
        // Column 3 holds money in and column 4 money out. An entry of 500,000 going out puts
        // 500,000 in column 4 and a blank in column 3.
        table->setItem(i, in ? 3 : 4, money_item(amount));
        // The blank item is needed because rows are reused between reloads: if the row held an
        // incoming amount before, the old figure would otherwise stay beside the new one.
        table->setItem(i, in ? 4 : 3, new QTableWidgetItem);
    }
    summary_label->setText(QStringLiteral("Tồn đầu kỳ: ") + money(r.opening) +
                           QStringLiteral("    Tổng thu/gửi vào: ") + money(r.total_in) +
                           QStringLiteral("    Tổng chi/rút ra: ") + money(r.total_out) +
                           QStringLiteral("    Tồn cuối kỳ: ") + money(r.closing));
    // Moved only after the last use of r above; print_report works from this copy.
    _last_report = std::move(r);
}

void Dnssn6S2dTab::save_opening() {
    const std::optional<qint64> account = current_account_id();
    if (!account) return;
    write(QStringLiteral("Không thể lưu"), [&] {
        dnssn6::set_cash_opening(conn, *account, year_input->whole(), opening_input->amount());
        // Inside the write, so it is skipped when storing fails and the typed opening stays in the
        // box.
        reload();
    });
}

void Dnssn6S2dTab::add_entry() {
    // Keeps a viewer from getting the message about a missing account, which chosen would show
    // before write is reached.
    if (read_only) return;
    const std::optional<qint64> account = current_account_id();
    if (!book_frame::chosen(this, account, QStringLiteral("Chưa có Tiền mặt/tài khoản được chọn."))) return;
    write(QStringLiteral("Không thể ghi"), [&] {
        const QString date = entry_date->date().toString(Qt::ISODate);
        // The one date box supplies both date arguments. The amount goes in as typed, without a
        // sign, and the entry type carries the direction.
        dnssn6::add_cash_entry(conn, account, date, doc_no_input->text().trimmed(), date,
                               description_input->text().trimmed(), entry_type_combo->currentData().toString(),
                               amount_input->amount(), book_frame::user_name(conn));
        // Runs after the entry was accepted, so a refused one keeps its text and amount. Type and
        // date stay for the next entry.
        book_frame::clear_entry(doc_no_input, description_input, amount_input);
        reload();
    });
}

void Dnssn6S2dTab::print_report() {
    if (!_last_report) return;
    using book_frame::BookTable;
    const dnssn6::S2dReport& r = *_last_report;
    BookTable t({QStringLiteral("Chứng từ"), QStringLiteral("Diễn giải"), QStringLiteral("Thu/gửi vào"),
                 QStringLiteral("Chi/rút ra")});
    t.whole_row(QStringLiteral("Tồn đầu kỳ: %1").arg(money(r.opening)));
    for (const db::Row& entry : r.entries) {
        const bool in = entry.text(QStringLiteral("entry_type")) == dnssn6::CASH_IN;
        const double amount = entry.real(QStringLiteral("amount"));
        // Both amount columns get a figure here, zero on the side that does not apply, where the
        // screen leaves a blank cell.
        t.row({{document_cell(entry, "entry_date")},
               {entry.text(QStringLiteral("description"))},
               {money(in ? amount : 0), true},
               {money(in ? 0 : amount), true}});
    }
    // The label spans the document and description columns, so the totals fall under their own
    // columns: 2 + 1 + 1 makes the 4 headers.
    t.row({{QStringLiteral("Tổng cộng"), false, 2}, {money(r.total_in), true}, {money(r.total_out), true}},
          BookTable::bold);
    t.whole_row(QStringLiteral("Tồn cuối kỳ: %1").arg(money(r.closing)), BookTable::bold);
    // Name, code and year are taken from the report, so heading and file name belong to the
    // printed figures even if the controls have changed since.
    print_page(
        QStringLiteral("Mẫu số S2d-DNSN"), QStringLiteral("SỔ CHI TIẾT TIỀN"),
        r.account.text(QStringLiteral("name")) + QStringLiteral(" - Năm: ") + QString::number(r.year), t, true,
        QStringLiteral("so_S2d_DNSN_%1_%2.pdf").arg(r.account.text(QStringLiteral("code")), QString::number(r.year)));
}

}  // namespace ui
