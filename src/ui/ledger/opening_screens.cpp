/*
 * Lets the user type opening balances into tables and writes the changed rows to the books.
 * OpeningScreen is the common frame: a date, a save button, a table, and a Setup that says which
 * columns hold values and how rows are treated. Each derived screen calls build() to lay itself
 * out and reload() to run its fill(), which loads the rows. Saving goes the other way: save_all()
 * reads the value cells, drops rows that are unreadable or unchanged, and hands the rest to the
 * screen's save_row() in one transaction. What was loaded is remembered on the cells themselves,
 * so fill() and save_all() must agree on their roles.
 */
#include "ui/ledger/opening_screens.h"

#include "catalogs/partners.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "stock/inventory.h"
#include "ui/catalogs/items_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/combo_id.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// On a value cell: the stored value and the text it was shown with.
constexpr int STORED_ROLE = Qt::UserRole + 2;
// Its presence also marks a cell as made by value_item(). A cell without it is never taken for
// unchanged, whatever its text.
constexpr int SHOWN_ROLE = Qt::UserRole + 3;

// A value cell as read at save time: no value for an empty cell, an error for
// an unreadable one.
struct CellRead {
    // Kept apart from the value because an empty cell and a typed 0 both read as 0, while
    // save_all() may skip a row only when its cells are empty.
    bool empty = false;
    bool readable = true;
    double value = 0;
};

// Reads one value cell without throwing; a missing cell counts as empty. The caller must look at
// readable before using value, which is 0 for unreadable text.
CellRead read_cell(const QTableWidgetItem* cell, bool with_decimals) {
    const QString text = cell ? cell->text() : QString();
    // Text still as shown gives back the stored number instead of parsing the text again. If a
    // stored 12.345 is shown rounded and only the neighbouring cell is edited, the row is saved
    // with 12.345, not with the rounded figure.
    if (cell && cell->data(SHOWN_ROLE).isValid() && text == cell->data(SHOWN_ROLE).toString())
        return {text.trimmed().isEmpty(), true, cell->data(STORED_ROLE).toDouble()};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {true, true, 0};
    std::optional<double> value = numtext::parse_amount(trimmed);
    // For a decimal column the result of parse_figure() replaces that of parse_amount()
    // altogether, even when only the latter could read the text.
    if (with_decimals) {
        const std::optional<numtext::Figure> figure = numtext::parse_figure(trimmed);
        value = figure ? std::optional<double>(figure->value) : std::nullopt;
    }
    // A parsed infinity or NaN is refused like unreadable text, so neither reaches save_row().
    if (!value || !std::isfinite(*value)) return {false, false, 0};
    return {false, true, *value};
}

QString iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

}  // namespace

// ================================================================ the frame

OpeningScreen::OpeningScreen(db::Connection& conn, Setup setup, QWidget* parent)
    : QWidget(parent), conn(conn), setup(std::move(setup)) {
    // opening_date_of() gives the date as ISO text, hence the conversion. The starting year is the
    // current one of app_clock, until set_fiscal_year() gives another.
    opening_date =
        date_box(QDate::fromString(opening_balance::opening_date_of(app_clock::today().year()), Qt::ISODate));
    opening_date->setToolTip(
        QStringLiteral("Số dư đầu kỳ của một năm ghi vào ngày cuối cùng của năm trước. Sửa một số dư đã nhập "
                       "thì số dư đó giữ nguyên ngày của nó; một số dư nhập thêm ghi cùng ngày với các số dư đầu kỳ "
                       "đã có."));
    // The parameter setup has been moved into the member of the same name, so from here on the
    // body must read this->setup; plain setup would be the emptied parameter.
    save_button = new QPushButton(this->setup.save_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save_all(); });
    if (this->setup.with_reload_button) {
        reload_button = new QPushButton(QStringLiteral("Tải lại"));
        connect(reload_button, &QPushButton::clicked, this, [this] { reload(); });
    }
    table = new QTableWidget(0, static_cast<int>(this->setup.headers.size()));
    table->setHorizontalHeaderLabels(this->setup.headers);
}

// Called once by each derived constructor, after it has made its own widgets. The layout takes the
// widgets made in the base constructor and gives them this screen as parent. The order in the row
// is leading widgets, date, buttons, extra widgets, then the stretch that keeps them to the left.
void OpeningScreen::build(const Parts& parts) {
    auto* layout = new QVBoxLayout(this);
    if (!parts.note.isEmpty()) {
        auto* note = new QLabel(parts.note);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* row = new QHBoxLayout;
    for (QWidget* w : parts.leading) row->addWidget(w);
    row->addWidget(new QLabel(setup.date_label));
    row->addWidget(opening_date);
    row->addWidget(save_button);
    if (reload_button) row->addWidget(reload_button);
    for (QWidget* w : parts.extra) row->addWidget(w);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(table);
    if (parts.under_table) layout->addWidget(parts.under_table);
}

// Replaces the table's contents with what the books hold, so figures typed but not saved do not
// survive it. The derived constructors call it themselves: during the base constructor a virtual
// call would not reach their fill().
void OpeningScreen::reload() {
    guard(this, QStringLiteral("Lỗi"), [this] { fill(); });
}

// Only the date of the next save changes: 2025 gives 2024-12-31. The table is not read again,
// since the fill() functions do not depend on the year.
void OpeningScreen::set_fiscal_year(int year) {
    opening_date->setDate(QDate::fromString(opening_balance::opening_date_of(year), Qt::ISODate));
}

QString OpeningScreen::row_code(int row) const { return table->item(row, 0) ? table->item(row, 0)->text() : QString(); }

// The key put on column 0 by fixed_item(), which save_row() uses to find the record. Without a
// cell it is an invalid QVariant, which toLongLong() turns into 0.
QVariant OpeningScreen::row_key(int row) const {
    return table->item(row, 0) ? table->item(row, 0)->data(Qt::UserRole) : QVariant();
}

// Sorts the rows into unreadable, skipped and to be written before anything is written. One date
// serves the whole save, and since it plays no part in finding changed rows, altering the date
// alone writes nothing.
void OpeningScreen::save_all() {
    // Comes before any cell is read: when the check refuses, the save ends with nothing written
    // and no success message.
    if (!guard(this, QStringLiteral("Không hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const QString date = iso(opening_date->date());
    QStringList invalid;
    std::vector<std::pair<int, std::vector<double>>> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        std::vector<double> values;
        bool readable = true;
        bool empty = true;
        bool untouched = true;
        // The values are collected in the order of value_columns, and save_row() relies on it:
        // with columns {2, 3}, values[0] is column 2 and values[1] is column 3. A row is
        // unreadable as soon as one cell is, but empty or untouched only when all its value cells
        // are.
        for (const int c : setup.value_columns) {
            const QTableWidgetItem* item = table->item(r, c);
            const bool with_decimals =
                std::find(setup.decimal_columns.begin(), setup.decimal_columns.end(), c) != setup.decimal_columns.end();
            const CellRead cell = read_cell(item, with_decimals);
            readable = readable && cell.readable;
            empty = empty && cell.empty;
            // Compares the text, not the number, so retyping the same text still counts as
            // untouched. Clearing a loaded figure counts as a change: the row is written with 0,
            // unless all its value cells are empty and empty_skips_row is set.
            untouched = untouched && item && item->data(SHOWN_ROLE).isValid() &&
                        item->text() == item->data(SHOWN_ROLE).toString();
            values.push_back(cell.value);
        }
        // A row left as it was loaded is not written again: its stored
        // opening stays the very same voucher.
        if (!readable)
            invalid << row_code(r);
        else if (!untouched && !(empty && setup.empty_skips_row))
            rows.emplace_back(r, std::move(values));
    }
    // All rows or none: a refusal leaves every opening as it was.
    const bool saved = guard(this, QStringLiteral("Không thể lưu"), [&] {
        // An exception from any save_row() leaves the block before commit(), and guard() then
        // returns false. The row numbers in rows still fit, because the table is not rebuilt
        // before the reload at the end.
        db::Tx tx(conn);
        for (const auto& [r, values] : rows) save_row(r, values, date);
        tx.commit();
    });
    if (!saved) return;
    // Unreadable rows do not hold back the others. With three edited rows of which one is
    // unreadable, two are written, this warning names the third, and the message after it counts
    // 2.
    if (!invalid.isEmpty())
        prompts().warning(this, QStringLiteral("Dữ liệu không hợp lệ"), setup.invalid_prefix + invalid.join(", "));
    // Every save that was not refused says so, with what it wrote (nothing,
    // when every row was unreadable or left as loaded).
    prompts().information(this, QStringLiteral("Thành công"),
                          setup.success + QStringLiteral(" Số dòng đã ghi: %1.").arg(rows.size()));
    // Rebuilding the cells renews the stored values and shown texts. Without it the rows just
    // written would still differ from their shown text and be written again by the next save.
    if (setup.reload_after_save) reload();
}

// The key travels with the cell, so a row keeps its record's id whatever text it displays.
QTableWidgetItem* OpeningScreen::fixed_item(const QString& text, const QVariant& key) {
    auto* item = fixed_item(text);
    item->setData(Qt::UserRole, key);
    return item;
}

QTableWidgetItem* OpeningScreen::fixed_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// Zero is shown as an empty cell, so a row without an opening looks blank rather than filled with
// zeros.
QString OpeningScreen::shown(double value, int decimals) {
    return value == 0 ? QString() : numtext::money(value, decimals);
}

// SHOWN_ROLE is taken from the cell's own text, so a fresh cell compares equal to it. A stored 0
// gives an empty text on both sides and reads as empty and untouched, which keeps blank rows out
// of a save.
QTableWidgetItem* OpeningScreen::value_item(double stored, int decimals) {
    auto* item = new QTableWidgetItem(shown(stored, decimals));
    item->setData(STORED_ROLE, stored);
    item->setData(SHOWN_ROLE, item->text());
    return item;
}

// Fills the first two columns for both stock screens and returns the items in table order, so the
// caller may use items[r] for row r. Only active items are listed. The caller still has to fill
// the remaining columns, whose old cells stay in place until replaced.
std::vector<db::Row> OpeningScreen::list_items(QLabel* hint) {
    auto items = db::query(conn, "SELECT id, code, name FROM items WHERE active=1 ORDER BY code");
    table->setRowCount(static_cast<int>(items.size()));
    hint->setVisible(items.empty());
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& item = items[static_cast<size_t>(r)];
        table->setItem(r, 0, fixed_item(item.text("code"), item.integer("id")));
        table->setItem(r, 1, fixed_item(item.text("name")));
    }
    return items;
}

// Starts hidden; list_items() shows it when there is no active item and hides it again once there
// is one.
QLabel* OpeningScreen::empty_items_hint(const QString& text) {
    auto* hint = new QLabel(text);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #c0392b;"));
    hint->hide();
    return hint;
}

// ================================================================ accounts

const QStringList AccountOpeningTab::EXCLUDE_PREFIXES = {QStringLiteral("131"), QStringLiteral("331"),
                                                         QStringLiteral("00")};

AccountOpeningTab::AccountOpeningTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày số dư đầu kỳ:"),
                     QStringLiteral("Lưu số dư đầu kỳ"),
                     {QStringLiteral("Số hiệu TK"), QStringLiteral("Tên tài khoản"), QStringLiteral("Dư Nợ đầu kỳ"),
                      QStringLiteral("Dư Có đầu kỳ")},
                     {2, 3},
                     QStringLiteral("Số tiền không hợp lệ ở TK: "),
                     QStringLiteral("Đã lưu số dư đầu kỳ tài khoản.")},
                    parent) {
    // Must exist before reload(), because fill() ends by writing the balance to it.
    balance_label = new QLabel;
    build({{}, {}, {}, balance_label});
    const int widths[] = {90, 320, 130, 130};
    for (int c = 0; c < 4; ++c) table->setColumnWidth(c, widths[c]);
    reload();
}

// Lists the active accounts except those kept on other screens: 131 and 331 are entered by
// partner, and codes starting with 00 on the off-balance screen.
void AccountOpeningTab::fill() {
    std::vector<db::Row> kept;
    for (db::Row& row : db::query(conn, "SELECT code, name FROM accounts WHERE active=1 ORDER BY code")) {
        const QString code = row.text("code");
        // The prefixes are matched at the start of the code, so 1311 is left out with 131, while
        // 3331 is kept because it does not start with 331.
        if (std::none_of(EXCLUDE_PREFIXES.begin(), EXCLUDE_PREFIXES.end(),
                         [&](const QString& prefix) { return code.startsWith(prefix); }))
            kept.push_back(std::move(row));
    }
    const auto openings = opening_balance::account_opening_balances(conn);
    table->setRowCount(static_cast<int>(kept.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString code = kept[static_cast<size_t>(r)].text("code");
        // An account without an opening gets 0 on both sides, which value_item() shows as two
        // empty cells.
        const auto [debit, credit] = openings.value(code, opening_balance::DebitCredit(0, 0));
        table->setItem(r, 0, fixed_item(code));
        table->setItem(r, 1, fixed_item(kept[static_cast<size_t>(r)].text("name")));
        table->setItem(r, 2, value_item(debit, 0));
        table->setItem(r, 3, value_item(credit, 0));
    }
    update_balance_label();
}

// Reads the balance from the books, not from the table, so figures typed but not saved do not
// count. As fill() calls it, an opening saved on another tab shows here after the next reload.
void AccountOpeningTab::update_balance_label() {
    const double balance = opening_balance::clearing_account_balance(conn);
    // A difference below 1 in either direction is taken for rounding: 0.4 counts as balanced,
    // while 1 and -1 are reported.
    if (std::abs(balance) < 1)
        balance_label->setText(QStringLiteral("✔ Số dư đầu kỳ đã cân đối (Tài sản = Nguồn vốn)."));
    else
        balance_label->setText(QStringLiteral("⚠ Chênh lệch số dư đầu kỳ: ") + numtext::money(balance) +
                               QStringLiteral(" — kiểm tra lại các tài khoản đã nhập (bao gồm cả công nợ và tồn kho "
                                              "đầu kỳ ở các tab khác)."));
}

void AccountOpeningTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    opening_balance::set_account_opening_balance(conn, row_code(row), values[0], values[1], date);
}

// ================================================================ off-balance accounts

OffBalanceOpeningTab::OffBalanceOpeningTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày số dư đầu kỳ:"),
                     QStringLiteral("Lưu số dư đầu kỳ"),
                     {QStringLiteral("Tài khoản ngoài bảng"), QStringLiteral("Số dư đầu kỳ")},
                     {1},
                     QStringLiteral("Số tiền không hợp lệ ở TK: "),
                     QStringLiteral("Đã lưu số dư đầu kỳ TK ngoài bảng."),
                     true,
                     false,
                     true,
                     {1}},  // 007 holds foreign currency in its own units
                    parent) {
    build({});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    reload();
}

// The rows come from the fixed list OFF_BALANCE_ACCOUNTS, not from the accounts table, so their
// number and order are the same on every load.
void OffBalanceOpeningTab::fill() {
    const auto& accounts = general_ledger_extras::OFF_BALANCE_ACCOUNTS;
    const auto openings = opening_balance::off_balance_openings(conn);
    table->setRowCount(static_cast<int>(accounts.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString code = QString::fromUtf8(accounts[static_cast<size_t>(r)].first);
        table->setItem(
            r, 0,
            fixed_item(code + QStringLiteral(" - ") + QString::fromUtf8(accounts[static_cast<size_t>(r)].second),
                       code));
        table->setItem(r, 1, value_item(openings.value(code, 0), 0));
    }
}

// Column 0 shows code and name together, such as "007 - ...", so the bare code is taken from the
// key. save_row() needs it that way to name the account.
QString OffBalanceOpeningTab::row_code(int row) const { return row_key(row).toString(); }

void OffBalanceOpeningTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    opening_balance::set_off_balance_opening(conn, row_code(row), values[0], date);
}

// ================================================================ items

ItemOpeningTab::ItemOpeningTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày tồn đầu kỳ:"),
                     QStringLiteral("Lưu tồn kho đầu kỳ"),
                     {QStringLiteral("Mã hàng"), QStringLiteral("Tên hàng"), QStringLiteral("Số lượng đầu kỳ"),
                      QStringLiteral("Đơn giá đầu kỳ"), QStringLiteral("Thành tiền")},
                     {2, 3},
                     QStringLiteral("Giá trị không hợp lệ ở hàng: "),
                     QStringLiteral("Đã lưu tồn kho đầu kỳ."),
                     true,
                     false,
                     true,
                     {2, 3}},
                    parent) {
    auto* add_items = new QPushButton(QStringLiteral("Thêm hàng hóa mới..."));
    connect(add_items, &QPushButton::clicked, this, [this] { open_items_dialog(); });
    // The warehouse that holds the openings saved, the default one at first.
    warehouse_combo = new QComboBox;
    add_catalog_entries(warehouse_combo, conn, QStringLiteral("warehouse"));
    // If there is no default warehouse, or the combo does not list it, the combo keeps the
    // selection it already has.
    if (const std::optional<qint64> warehouse = inventory::default_warehouse_id(conn)) {
        const int index = warehouse_combo->findData(*warehouse);
        if (index >= 0) warehouse_combo->setCurrentIndex(index);
    }
    empty_hint = empty_items_hint(
        QStringLiteral("Chưa có hàng hóa nào trong Danh mục. Bấm 'Thêm hàng hóa mới...' ở trên để thêm, sau đó quay "
                       "lại đây nhập số lượng/đơn giá tồn đầu kỳ."));
    build({QStringLiteral("Danh sách hàng hóa dưới đây lấy từ 'Danh mục hàng hóa'. Nhập trực tiếp Số lượng và Đơn "
                          "giá đầu kỳ vào từng ô trong bảng (không cần nút thêm dòng), rồi bấm 'Lưu tồn kho đầu kỳ'."),
           {new QLabel(QStringLiteral("Kho:")), warehouse_combo},
           {add_items},
           empty_hint});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    reload();
}

// The openings are read without regard to the warehouse chosen, so changing the combo does not
// call for a reload.
void ItemOpeningTab::fill() {
    const auto items = list_items(empty_hint);
    const auto openings = opening_balance::item_opening_balances(conn);
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto [quantity, unit_cost] =
            openings.value(items[static_cast<size_t>(r)].integer("id"), opening_balance::QuantityCost(0, 0));
        table->setItem(r, 2, value_item(quantity, 2));
        table->setItem(r, 3, value_item(unit_cost, 0));
        // Worked out from the stored figures when the table is filled: 10 at 1500 gives 15000. It
        // is not among the value columns, so it is never saved, and it follows an edit only after
        // the next reload.
        table->setItem(r, 4, fixed_item(quantity == 0 ? QString() : numtext::money(quantity * unit_cost)));
    }
}

// All rows of a save go to the warehouse selected at that moment. Choosing another warehouse
// without editing a row writes nothing, because untouched rows never get here.
void ItemOpeningTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    opening_balance::set_item_opening_balance(conn, row_key(row).toLongLong(), values[0], values[1], date,
                                              current_id(warehouse_combo));
}

// exec() returns only when the dialog is closed, so the reload after it picks up items added or
// changed there. The dialog lives on the stack and owns the ItemsTab through its layout, so both
// are gone when the method returns.
void ItemOpeningTab::open_items_dialog() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Danh mục hàng hóa"));
    dialog.resize(900, 600);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new ItemsTab(conn));
    dialog.exec();
    reload();
}

// ================================================================ opening stock count

ItemOpeningActualTab::ItemOpeningActualTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày kiểm kê đầu kỳ:"),
                     QStringLiteral("Lưu kiểm kê đầu kỳ"),
                     {QStringLiteral("Mã hàng"), QStringLiteral("Tên hàng"), QStringLiteral("SL sổ sách (kế toán)"),
                      QStringLiteral("SL thực tế kiểm kê")},
                     {3},
                     QStringLiteral("Số lượng không hợp lệ ở hàng: "),
                     QStringLiteral("Đã lưu kết quả kiểm kê đầu kỳ."),
                     true,
                     true,
                     false,
                     {3}},
                    parent) {
    empty_hint = empty_items_hint(
        QStringLiteral("Chưa có hàng hóa nào trong Danh mục. Vào tab 'Tồn kho đầu kỳ kế toán' để thêm hàng hóa trước, "
                       "sau đó quay lại đây nhập số lượng kiểm kê thực tế."));
    build({QStringLiteral("Nhập số lượng kiểm đếm thực tế tại thời điểm đầu kỳ để đối chiếu với số liệu sổ sách đã "
                          "nhập ở tab 'Tồn kho đầu kỳ'. Không tự động điều chỉnh sổ sách."),
           {},
           {},
           empty_hint});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    reload();
}

// Puts the book quantity beside an empty cell for the count. Counts recorded earlier are not read
// back, so the count column starts blank on every load.
void ItemOpeningActualTab::fill() {
    const auto items = list_items(empty_hint);
    const auto openings = opening_balance::item_opening_balances(conn);
    for (int r = 0; r < table->rowCount(); ++r) {
        const double quantity =
            openings.value(items[static_cast<size_t>(r)].integer("id"), opening_balance::QuantityCost(0, 0)).first;
        table->setItem(r, 2, fixed_item(shown(quantity, 2)));
        // A plain cell, without the roles value_item() sets, so its row is never untouched. Only
        // empty_skips_row keeps a blank cell from being recorded as a count of 0; a typed 0 is a
        // real count and is written.
        table->setItem(r, 3, new QTableWidgetItem);
    }
}

// Records a stocktake and does not call set_item_opening_balance(), in keeping with the note that
// the books are not adjusted.
void ItemOpeningActualTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    inventory::record_stocktake(conn, row_key(row).toLongLong(), date, values[0], QStringLiteral("Kiểm kê đầu kỳ"));
}

// ================================================================ projects

ProjectOpeningTab::ProjectOpeningTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày số dư đầu kỳ:"),
                     QStringLiteral("Lưu số dư đầu kỳ công trình"),
                     {QStringLiteral("Mã công trình"), QStringLiteral("Tên công trình"),
                      QStringLiteral("Chi phí dở dang đầu kỳ")},
                     {2},
                     QStringLiteral("Số tiền không hợp lệ ở công trình: "),
                     QStringLiteral("Đã lưu số dư đầu kỳ công trình.")},
                    parent) {
    build({});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    reload();
}

// Every project is listed, with no filter on its state, and one without an opening shows an empty
// cell.
void ProjectOpeningTab::fill() {
    const auto projects = db::query(conn, "SELECT id, code, name FROM construction_projects ORDER BY code");
    const auto openings = opening_balance::project_opening_balances(conn);
    table->setRowCount(static_cast<int>(projects.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& project = projects[static_cast<size_t>(r)];
        table->setItem(r, 0, fixed_item(project.text("code"), project.integer("id")));
        table->setItem(r, 1, fixed_item(project.text("name")));
        table->setItem(r, 2, value_item(openings.value(project.integer("id"), 0), 0));
    }
}

void ProjectOpeningTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    opening_balance::set_project_opening_balance(conn, row_key(row).toLongLong(), values[0], date);
}

// ================================================================ partners

PartnerOpeningTab::PartnerOpeningTab(db::Connection& conn, QWidget* parent)
    : OpeningScreen(conn,
                    {QStringLiteral("Ngày công nợ đầu kỳ:"),
                     QStringLiteral("Lưu công nợ đầu kỳ"),
                     {QStringLiteral("Mã đối tượng"), QStringLiteral("Tên đối tượng"), QStringLiteral("Dư Nợ đầu kỳ"),
                      QStringLiteral("Dư Có đầu kỳ")},
                     {2, 3},
                     QStringLiteral("Số tiền không hợp lệ ở đối tượng: "),
                     QStringLiteral("Đã lưu công nợ đầu kỳ."),
                     false},
                    parent) {
    account_combo = new QComboBox;
    account_combo->addItem(QStringLiteral("131 - Phải thu của khách hàng"), QStringLiteral("131"));
    account_combo->addItem(QStringLiteral("331 - Phải trả cho người bán"), QStringLiteral("331"));
    build({{}, {new QLabel(QStringLiteral("Tài khoản:")), account_combo}, {}, nullptr});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    // Connected only after the accounts are added, because adding the first item to an empty combo
    // already changes the current index and would fill the table too early. The first load is the
    // explicit reload() below.
    connect(account_combo, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    reload();
}

// The table shows one account at a time. Because a change of account reloads it, the rows on
// screen belong to the account that save_row() reads from the combo.
void PartnerOpeningTab::fill() {
    const QString account = account_combo->currentData().toString();
    const auto openings = opening_balance::partner_opening_balances(conn, account);
    // The partners followed, and those no longer followed that hold an
    // opening on the account.
    std::vector<db::Row> partners;
    // Asks for every partner and filters here, since whether an inactive one is kept depends on
    // the openings of the chosen account. The same inactive partner can thus be listed under 131
    // and absent under 331.
    for (db::Row& partner : partners::partner_choices(conn, partners::Choices::every))
        if (partner.integer("active") != 0 || openings.contains(partner.integer("id")))
            partners.push_back(std::move(partner));
    table->setRowCount(static_cast<int>(partners.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& partner = partners[static_cast<size_t>(r)];
        const auto [debit, credit] = openings.value(partner.integer("id"), opening_balance::DebitCredit(0, 0));
        table->setItem(r, 0, fixed_item(partner.text("code"), partner.integer("id")));
        table->setItem(r, 1, fixed_item(partner.text("name")));
        table->setItem(r, 2, value_item(debit, 0));
        table->setItem(r, 3, value_item(credit, 0));
    }
}

// The partner and the account together name the opening, so the same partner can hold one under
// 131 and another under 331.
void PartnerOpeningTab::save_row(int row, const std::vector<double>& values, const QString& date) {
    opening_balance::set_partner_opening_balance(conn, row_key(row).toLongLong(),
                                                 account_combo->currentData().toString(), values[0], values[1], date);
}

}  // namespace ui
