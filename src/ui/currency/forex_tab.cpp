/*
 * Runs three foreign currency screens over the forex module: a currency list, daily rates for a
 * chosen currency, and the revaluation of an account's balance at a closing rate. The first two
 * load their tables through load_when_shown and again after each successful save. On the third, a
 * preview must succeed before a voucher can be posted, and a successful posting or deletion
 * discards that preview. Database actions started from the buttons run inside guard(), and a false
 * result ends the method before any success message or clearing of inputs.
 */
#include "ui/currency/forex_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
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

// An amount or rate box limited to 0 to 1,000,000,000, so a negative figure cannot be entered. Its
// resting value 0 doubles as "nothing entered" for rates: save() and preview() both refuse a rate
// that is not above 0.
QDoubleSpinBox* two_decimals_box() {
    auto* box = new NumberBox;
    box->setDecimals(2);
    box->setRange(0, 1e9);
    box->setGroupSeparatorShown(true);
    return box;
}

// The fixed year-first form matters beyond storage: the revaluation takes its first 7 characters
// as the period, so "2024-03-31" gives "2024-03".
QString iso(const QDateEdit* edit) { return edit->date().toString(QStringLiteral("yyyy-MM-dd")); }

// Needs at least one header, because the last column's index is taken as size - 1: two headers
// give index 1, while none would give -1.
QTableWidget* read_only_table(const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(headers.size() - 1, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return table;
}

}  // namespace

// With no currencies the combo is empty and currentData() is invalid. ExchangeRateTab tests for
// that directly; RevaluationTab sees it as an empty string after toString().
QComboBox* make_currency_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    for (const auto& c : forex::list_currencies(conn)) combo->addItem(c.code + QStringLiteral(" - ") + c.name, c.code);
    return combo;
}

// ---------------------------------------------------------------- currencies

CurrenciesTab::CurrenciesTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = read_only_table({QStringLiteral("Mã ngoại tệ"), QStringLiteral("Tên")});
    layout->addWidget(table);
    auto* row = new FieldRow;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã (vd: GBP)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên ngoại tệ"));
    auto* add_btn = new QPushButton(QStringLiteral("Thêm ngoại tệ"));
    connect(add_btn, &QPushButton::clicked, this, [this] { add_currency(); });
    row->addWidget(code_input);
    row->addWidget(name_input);
    row->addWidget(add_btn);
    layout->addLayout(row);
    // The constructor itself reads nothing from the database; the table has headers but no rows
    // until this reload runs.
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void CurrenciesTab::reload() {
    // The list is fetched before the row count changes, so a failing read leaves the old rows in
    // place.
    const auto rows = forex::list_currencies(conn);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(rows[static_cast<size_t>(r)].code));
        table->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].name));
    }
}

// Both fields are required after trimming, so a code of spaces counts as missing. The inputs are
// cleared only after the registration succeeds; a refused code stays in the form to be corrected.
void CurrenciesTab::add_currency() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập Mã và Tên ngoại tệ."));
        return;
    }
    if (!guard(this, QStringLiteral("Không thể thêm"), [&] { forex::register_currency(conn, code, name); })) return;
    code_input->clear();
    name_input->clear();
    // Guarded apart from the registration: the currency is already stored here, so a failing
    // refresh is reported as a plain error and not as a currency that could not be added.
    guard(this, QStringLiteral("Lỗi"), [this] { reload(); });
}

// ---------------------------------------------------------------- rates

ExchangeRateTab::ExchangeRateTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new FieldRow;
    currency_combo = make_currency_combo(conn);
    // The combo arrives already filled, so filling it does not trigger this slot. The slot uses
    // table, which is created further down and has no initial value, so nothing between here and
    // that line may change the current currency.
    connect(currency_combo, &QComboBox::currentIndexChanged, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { reload(); }); });
    date_input = date_box(app_clock::today());
    rate_input = two_decimals_box();
    auto* save_btn = new QPushButton(QStringLiteral("Lưu tỷ giá"));
    connect(save_btn, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(new QLabel(QStringLiteral("Ngoại tệ:")));
    row->addWidget(currency_combo);
    row->addWidget(new QLabel(QStringLiteral("Ngày:")));
    row->addWidget(date_input);
    row->addWidget(new QLabel(QStringLiteral("Tỷ giá (1 ngoại tệ = ? VND):")));
    row->addWidget(rate_input);
    row->addWidget(save_btn);
    layout->addLayout(row);
    table = read_only_table({QStringLiteral("Ngày"), QStringLiteral("Tỷ giá")});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    layout->addWidget(table);
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void ExchangeRateTab::reload() {
    const QVariant code = currency_combo->currentData();
    // Without a chosen currency there is nothing to ask the database for, and emptying the table
    // keeps rates of an earlier choice from staying on view.
    if (code.isNull() || !code.isValid()) {
        table->setRowCount(0);
        return;
    }
    const auto rates = forex::list_exchange_rates(conn, code.toString());
    table->setRowCount(static_cast<int>(rates.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setItem(r, 0, date_item(rates[static_cast<size_t>(r)].rate_date));
        table->setItem(r, 1, money_item(rates[static_cast<size_t>(r)].rate, 2));
    }
}

// Stores one rate for the chosen currency and day, then shows it in the table. Unreadable entries
// are refused before the rate is taken from its box, and the code, date and rate are fixed in
// locals, so the confirmation names exactly what was passed to the forex module.
void ExchangeRateTab::save() {
    const QVariant code = currency_combo->currentData();
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const double rate = rate_input->value();
    // Written as !(rate > 0) so that an untouched box, which holds 0, is refused along with a
    // missing currency.
    if (code.isNull() || !code.isValid() || !(rate > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng chọn ngoại tệ và nhập tỷ giá."));
        return;
    }
    const QString date = iso(date_input);
    if (!guard(this, QStringLiteral("Không thể lưu"),
               [&] { forex::set_exchange_rate(conn, code.toString(), date, rate); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lưu tỷ giá %1 ngày %2: %3")
                              .arg(code.toString(), date_utils::format_date_vn(date), numtext::money(rate, 2)));
    // Back to 0 so that a second click on save is stopped by the check above until a new rate is
    // entered; the currency and the date stay for the next entry.
    rate_input->setValue(0);
    // The rate is already stored, so a failure to refresh gets its own guard and title and does
    // not read as a failed save.
    guard(this, QStringLiteral("Lỗi"), [this] { reload(); });
}

// ---------------------------------------------------------------- revaluation

RevaluationTab::RevaluationTab(db::Connection& conn) : conn(conn) {
    // Unlike the other two screens this one loads nothing when shown: its combos are filled here,
    // and the result label stays empty until a preview succeeds. preview_data also starts empty,
    // so posting is refused at first.
    auto* layout = new QVBoxLayout(this);
    auto* note =
        new QLabel(QStringLiteral("Đánh giá lại số dư ngoại tệ (TK 1112/1122) theo tỷ giá cuối kỳ. Chênh "
                                  "lệch tỷ giá (lãi/lỗ chưa thực hiện) được ghi nhận vào TK 413."));
    note->setWordWrap(true);
    layout->addWidget(note);

    account_combo = new QComboBox;
    for (const auto& a : forex::REVALUATION_ACCOUNTS())
        account_combo->addItem(a.code + QStringLiteral(" - ") + a.name, a.code);
    currency_combo = make_currency_combo(conn);
    auto* first = new FieldRow;
    first->addWidget(new QLabel(QStringLiteral("TK:")));
    first->addWidget(account_combo);
    first->addWidget(new QLabel(QStringLiteral("Ngoại tệ:")));
    first->addWidget(currency_combo);
    layout->addLayout(first);

    foreign_amount_input = two_decimals_box();
    rate_input = two_decimals_box();
    date_input = date_box(app_clock::today());
    auto* second = new FieldRow;
    second->addWidget(new QLabel(QStringLiteral("Số dư ngoại tệ hiện có:")));
    second->addWidget(foreign_amount_input);
    second->addWidget(new QLabel(QStringLiteral("Tỷ giá cuối kỳ:")));
    second->addWidget(rate_input);
    second->addWidget(new QLabel(QStringLiteral("Ngày đánh giá:")));
    second->addWidget(date_input);
    layout->addLayout(second);

    auto* buttons = new QHBoxLayout;
    auto* preview_btn = new QPushButton(QStringLiteral("Xem trước"));
    auto* post_btn = new QPushButton(QStringLiteral("Lập chứng từ đánh giá lại"));
    connect(preview_btn, &QPushButton::clicked, this, [this] { preview(); });
    connect(post_btn, &QPushButton::clicked, this, [this] { post(); });
    auto* delete_btn = new QPushButton(QStringLiteral("Xóa đánh giá lại kỳ này"));
    connect(delete_btn, &QPushButton::clicked, this, [this] { delete_revaluation(); });
    buttons->addWidget(preview_btn);
    buttons->addWidget(post_btn);
    buttons->addWidget(delete_btn);
    buttons->addStretch();
    layout->addLayout(buttons);
    result_label = new QLabel;
    layout->addWidget(result_label);
    layout->addStretch();
}

// Computes the revaluation from the form and shows the book balance, the revalued amount and the
// difference. Keeping the result in preview_data is what opens the way for post().
void RevaluationTab::preview() {
    const QString account = account_combo->currentData().toString();
    const QString currency = currency_combo->currentData().toString();
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const double rate = rate_input->value();
    // Only the account, the currency and the rate are required. A foreign balance of 0 is not
    // refused here but passed on to the forex module as it is.
    if (account.isEmpty() || currency.isEmpty() || !(rate > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập đầy đủ thông tin."));
        return;
    }
    // Filled inside the guarded call and copied to preview_data only after it succeeds, so a
    // failed preview changes neither the stored result nor the label.
    std::optional<forex::Preview> p;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            p = forex::preview_revaluation(conn, account, currency, foreign_amount_input->value(), rate,
                                           iso(date_input));
        }))
        return;
    preview_data = p;
    // The word carries the sign and the amount is printed without one: a gain_loss of -500000
    // reads "LỖ" followed by the amount 500000. A difference of exactly 0 falls on the "LÃI" side.
    const QString word = p->gain_loss >= 0 ? QStringLiteral("LÃI") : QStringLiteral("LỖ");
    result_label->setText(QStringLiteral("Số dư sổ sách hiện tại: ") + numtext::money(p->current_vnd_balance) +
                          QStringLiteral("    Đánh giá lại: ") + numtext::money(p->revalued_vnd) +
                          QStringLiteral("    Chênh lệch: ") + word + QLatin1Char(' ') +
                          numtext::money(std::abs(p->gain_loss)));
}

// Uses preview_data only as proof that a preview took place; its figures are not posted. The
// account, currency, amount, rate and date are read from the form again and the forex module works
// out the difference anew, so the message reports the result of the posting itself.
void RevaluationTab::post() {
    if (!preview_data) {
        prompts().warning(this, QStringLiteral("Chưa xem trước"), QStringLiteral("Vui lòng bấm 'Xem trước' trước."));
        return;
    }
    const QString account = account_combo->currentData().toString();
    const QString currency = currency_combo->currentData().toString();
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const QString date = iso(date_input);
    // The period is the month of the chosen date: "2024-03-31" becomes "2024-03". It is passed
    // beside the full date and also goes into the voucher's description.
    const QString period = date.left(7);
    QString voucher_no;
    double gain_loss = 0;
    if (!guard(this, QStringLiteral("Không thể đánh giá lại"), [&] {
            // The number read and the voucher stored are one unit.
            db::Tx tx(conn);
            voucher_no = db::next_voucher_no(conn, QStringLiteral("DGTG"));
            // The call returns a pair, of which only the second part, the exchange difference, is
            // kept for the message.
            gain_loss = forex::revalue_account(
                            conn, account, currency, period, foreign_amount_input->value(), rate_input->value(), date,
                            voucher_no,
                            QStringLiteral("Đánh giá lại tỷ giá cuối kỳ ") + period + QStringLiteral(" - ") + account)
                            .second;
            // Reached only when both the numbering and the posting have returned; an exception
            // from either leaves the block before the commit.
            tx.commit();
        }))
        return;
    prompts().information(
        this, QStringLiteral("Thành công"),
        QStringLiteral("Đã lập chứng từ %1, chênh lệch %2.").arg(voucher_no, numtext::money(gain_loss)));
    // One preview allows one posting: a second click on the post button is turned away until the
    // user previews again.
    preview_data.reset();
    result_label->clear();
}

// Finds the revaluation by account and month alone; the currency, amount and rate on the form play
// no part. Any day of the month serves, as 2024-03-05 and 2024-03-31 both give "2024-03".
void RevaluationTab::delete_revaluation() {
    const QString account = account_combo->currentData().toString();
    const QString period = iso(date_input).left(7);
    const QString month = date_utils::format_month_vn(period);
    // Filled first by the check, to give the question its voucher number and difference, and then
    // again by the deletion, so the closing message names the voucher that the deletion returned.
    forex::Revaluation found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = forex::check_revaluation_deletion(conn, account, period); }))
        return;
    // Any answer but yes leaves here with the form and the preview untouched.
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"),
                            QStringLiteral("Xóa chứng từ đánh giá lại %1 (TK %2 kỳ %3, chênh lệch %4)? Sau khi sửa "
                                           "các chứng từ ngoại tệ của kỳ, hãy đánh giá lại tỷ giá kỳ này.")
                                .arg(found.voucher_no, account, month, numtext::money(found.gain_loss))))
        return;
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = forex::delete_revaluation(conn, account, period); }))
        return;
    prompts().information(
        this, QStringLiteral("Đã xóa"),
        QStringLiteral("Đã xóa chứng từ đánh giá lại %1 (TK %2 kỳ %3).").arg(found.voucher_no, account, month));
    // The preview on screen was computed before the deletion, so it is dropped and a new posting
    // has to start from a fresh one.
    preview_data.reset();
    result_label->clear();
}

// ---------------------------------------------------------------- section

ForexTab::ForexTab(db::Connection& conn) {
    // The three pages share only the database connection and hold no pointers to one another, so a
    // change on one page does not by itself refresh the next. Each title is used twice, for
    // building the page and as the tab's label.
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    const QString currencies = QStringLiteral("Danh mục ngoại tệ");
    const QString rates = QStringLiteral("Tỷ giá");
    const QString revaluation = QStringLiteral("Đánh giá lại cuối kỳ");
    sub_tabs->addTab(build_page(currencies, [&]() -> QWidget* { return new CurrenciesTab(conn); }), currencies);
    sub_tabs->addTab(build_page(rates, [&]() -> QWidget* { return new ExchangeRateTab(conn); }), rates);
    sub_tabs->addTab(build_page(revaluation, [&]() -> QWidget* { return new RevaluationTab(conn); }), revaluation);
    layout->addWidget(sub_tabs);
}

}  // namespace ui
