/*
 * Screens that correct or add to posted entries: voiding a voucher, adjusting its value, and
 * recording off-balance amounts. The first two share `OriginalVoucherPicker`, which searches
 * through a loader and fills its list when the result arrives, and `post_against_original()`,
 * which tries the posting, asks, then posts for real. Because the list can lag behind the text
 * typed, their `save()` must call `refuse_while_replaced()` before it trusts `chosen()`. The
 * off-balance screen has no original to pick and posts directly in one transaction. After a
 * successful posting each screen clears its inputs and reloads.
 */
#include "ui/ledger/general_ledger_extras_tab.h"

#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "ledger/general_ledger_extras.h"
#include "ui/cash/fund_question.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

namespace gle = general_ledger_extras;

// The form in which dates go to the posting functions, for example 2026-03-05; text meant for the
// user goes through `format_date_vn()` instead.
QString iso(const QDateEdit* edit) { return edit->date().toString(Qt::ISODate); }

// Created without a parent: the layout it is added to gives it one, and with it an owner.
QLabel* wrapped_note(const QString& text) {
    auto* note = new QLabel(text);
    note->setWordWrap(true);
    return note;
}

// Text made of spaces alone counts as empty and gives the fallback; other text comes back trimmed.
QString or_default(const QString& text, const QString& fallback) {
    const QString t = text.trimmed();
    return t.isEmpty() ? fallback : t;
}

// The row of buttons under a form, at its left.
QHBoxLayout* buttons_at_left(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return row;
}

// `owner` is the context of the connection, so Qt drops the connection when that widget is
// destroyed and an action that captured it cannot run afterwards.
QPushButton* button(QWidget* owner, const QString& text, std::function<void()> action) {
    auto* b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, owner, std::move(action));
    return b;
}

// Posts what the void or the adjusting invoice makes of the original `id`
// on `date` (`post`, one unit), asking first: refused before anything is
// asked (the posting tried rolled back, a refusal shown under `refused`),
// then the original named (`title`, the text `ask` makes of it), then a fund
// the posting takes from that it would leave below zero on its date (a cash
// sale's or receipt's money taken back out). True once posted; "Không" to
// either question posts nothing.
bool post_against_original(QWidget* screen, db::Connection& conn, qint64 id, const QString& date,
                           const QString& refused, const QString& title,
                           const std::function<QString(const gle::OriginalSubject&)>& ask,
                           const std::function<void()>& post) {
    // Stays empty when no subject is found for the id; the function then returns false without
    // asking anything.
    std::optional<gle::OriginalSubject> subject;
    std::vector<cash_vouchers::FundTaken> funds;
    // `post` runs here once as a trial and again in the last line, so it must be repeatable: it
    // may assign to the variables it captures but must not append to them. The trial comes first
    // so that a posting bound to be refused is reported before the user has to answer a question.
    if (!guard(screen, refused,
               [&] {
                   funds = cash_vouchers::funds_taken_by(conn, post);
                   subject = gle::original_subject(conn, id);
               }) ||
        !subject)
        return false;
    if (!prompts().question(screen, title, ask(*subject))) return false;
    // Carries the user's answer out of the lambda, because the result of `guard()` tells whether
    // the step failed, not what was answered. Either one stops the posting.
    bool go_on = true;
    if (!guard(screen, refused, [&] { go_on = confirm_funds_taken(screen, conn, funds, date); }) || !go_on)
        return false;
    // The real posting, in a single transaction, so a failure halfway leaves nothing behind.
    // Values that `post` assigns now replace those of the trial, and these are what the caller
    // reports.
    return guard(screen, refused, [&] { db::in_transaction(conn, post); });
}

}  // namespace

// The search function is held in the member `find` rather than called by name, so each read uses
// whatever the member holds at that moment.
OriginalVoucherPicker::OriginalVoucherPicker(db::Connection& conn, QWidget* parent)
    : QWidget(parent),
      find(gle::find_originals),
      search_timer(new QTimer(this)),
      loader(new ReportLoader(conn, nullptr, this)) {
    search_input = new QLineEdit;
    search_input->setPlaceholderText(QStringLiteral("Tìm theo số CT, số hóa đơn, đối tượng hoặc ngày..."));
    search_input->setToolTip(
        QStringLiteral("Tìm trong mọi chứng từ đã ghi sổ: gõ số chứng từ, số hóa đơn, mã hoặc tên đối tượng, hoặc "
                       "ngày (dd/MM/yyyy, hay một phần như 03/2026)."));
    combo = new QComboBox;
    searching_label = new QLabel(QStringLiteral("Đang tìm…"));
    // Its room is kept while hidden, so that the row does not move.
    QSizePolicy keep = searching_label->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    searching_label->setSizePolicy(keep);
    searching_label->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(search_input, 2);
    row->addWidget(combo, 3);
    row->addWidget(searching_label);
    // The list follows the text typed, once the typing pauses.
    search_timer->setSingleShot(true);
    // Each edit restarts the single shot: with keys at 0, 100 and 200 ms, one search starts at
    // about 450 ms.
    search_timer->setInterval(250);
    connect(search_timer, &QTimer::timeout, this,
            [this] { guard(this, QStringLiteral("Không thể tải"), [this] { reload(); }); });
    // `textEdited` fires for the user's typing but not for `setText()`, so text set by code starts
    // no search by itself. The timer is started before `show_searching()`, which looks at whether
    // it is active.
    connect(search_input, &QLineEdit::textEdited, this, [this] {
        search_timer->start();
        show_searching();
    });
    // Enter searches at once; `reload()` stops the timer, so the same text is not searched a
    // second time when the pause ends.
    connect(search_input, &QLineEdit::returnPressed, this,
            [this] { guard(this, QStringLiteral("Không thể tải"), [this] { reload(); }); });
    // A choice made by the user in the list is passed on as the picker's own signal. Refills are
    // silent here and are announced by `show_found()`.
    connect(combo, &QComboBox::currentIndexChanged, this, &OriginalVoucherPicker::voucher_changed);
}

void OriginalVoucherPicker::reload() {
    // Cancels a search still waiting for the pause, since this read already takes the current
    // text.
    search_timer->stop();
    const QString text = search_input->text();
    // The text is captured once and travels with the read, so the result is recorded under the
    // text it answers, even if the box has changed since. The query uses copies of the text and of
    // `find`, and the connection it is given.
    start_read<std::vector<db::Row>>(
        *loader,
        [text, find = find](db::Connection& conn) { return find(conn, text, db::get_search_recent_limit(conn)); },
        [this, text](std::vector<db::Row>& found) { show_found(text, found); },
        [this, text](const std::function<void()>& shown) {
            // When the read fails, the list is emptied but still recorded for this text. Otherwise
            // the list would keep counting as out of date, or would offer vouchers that belong to
            // another search.
            if (!guard(this, QStringLiteral("Không thể tải"), shown)) show_found(text, {});
            show_searching();
        });
    show_searching();
}

// Waits for a read already under way; it does not start a search whose typing pause is still
// running.
void OriginalVoucherPicker::finish_load() { loader->wait(); }

void OriginalVoucherPicker::show_found(const QString& text, const std::vector<db::Row>& found) {
    // The id is remembered before the list is cleared, both to select the same voucher again and
    // to tell afterwards whether the choice changed.
    const QVariant chosen = combo->currentData();
    {
        // The list filled again without a word: only another voucher chosen
        // is told.
        const QSignalBlocker quiet(combo);
        combo->clear();
        for (const db::Row& r : found) {
            const QString partner = r.text(QStringLiteral("partner_name"));
            combo->addItem(r.text(QStringLiteral("voucher_no")) + QStringLiteral(" (") +
                               date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))) +
                               QStringLiteral(") - ") +
                               (partner.isEmpty() ? QString() : partner + QStringLiteral(" - ")) +
                               r.text(QStringLiteral("description")),
                           r.integer(QStringLiteral("id")));
        }
        // With voucher 7 chosen, a new list 9, 7, 3 keeps 7 at index 1, while a list 9, 3 falls
        // back to 9 at index 0. An empty list leaves nothing selected.
        const int again = chosen.isValid() ? combo->findData(chosen) : -1;
        combo->setCurrentIndex(again >= 0 ? again : (combo->count() > 0 ? 0 : -1));
    }
    // Set before the signal, so that a slot asking `replacing()` or `chosen()` is answered for
    // this list and not for the one before.
    shown_text = text;
    // Told once, after the refill is complete. An empty list that follows an empty list compares
    // equal and stays silent.
    if (combo->currentData() != chosen) emit voucher_changed();
}

void OriginalVoucherPicker::show_searching() {
    // Covers both stages of a search, the pause after typing and the read itself, so it has to be
    // called again whenever either begins or ends.
    searching_label->setVisible(search_timer->isActive() || loader->running());
}

bool OriginalVoucherPicker::replacing() const {
    // True while the pause runs, before the first list is in, and whenever the box no longer holds
    // the text the list was read for. A reload with unchanged text does not count, so the list on
    // screen stays usable during it.
    return search_timer->isActive() || !shown_text || *shown_text != search_input->text();
}

std::optional<qint64> OriginalVoucherPicker::chosen() const {
    const QVariant id = combo->currentData();
    // An empty result can mean either a list out of date or no voucher selected; callers rule out
    // the first with `refuse_while_replaced()`, so that they can word the second properly.
    if (replacing() || !id.isValid()) return std::nullopt;
    return id.toLongLong();
}

bool OriginalVoucherPicker::refuse_while_replaced(QWidget* screen) const {
    // True means the user has been told to wait, and the caller must stop there.
    if (!replacing()) return false;
    prompts().warning(screen, QStringLiteral("Đang tìm chứng từ"),
                      QStringLiteral("Danh sách chứng từ chưa tìm xong theo ô tìm kiếm. Vui lòng chờ danh sách hiện "
                                     "ra, kiểm tra chứng từ đã chọn rồi bấm lại."));
    return true;
}

void OriginalVoucherPicker::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, such as a window restored after being
    // minimised, and does not trigger another read.
    QWidget::showEvent(event);
    // A voucher posted elsewhere since the list was last read is there.
    if (!event->spontaneous()) guard(this, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// ================================================================ void

VoidInvoiceTab::VoidInvoiceTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped_note(QStringLiteral(
        "Chọn chứng từ đã lập cần hủy. Hệ thống sẽ tự lập bút toán đảo ngược toàn bộ định khoản và hoàn trả kho "
        "(nếu có), không xóa chứng từ gốc (để giữ dấu vết kiểm toán).")));
    picker = new OriginalVoucherPicker(conn);
    // An alias for the picker's own list, not a second one; the picker owns it.
    voucher_combo = picker->combo;
    date_input = date_box(app_clock::today());
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Lý do hủy"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chứng từ cần hủy:"), picker);
    form->addRow(QStringLiteral("Ngày hủy:"), date_input);
    form->addRow(QStringLiteral("Lý do:"), description_input);
    layout->addLayout(form);
    layout->addLayout(
        buttons_at_left({button(this, QStringLiteral("Tải lại danh sách"),
                                [this] { guard(this, QStringLiteral("Không thể tải"), [this] { reload(); }); }),
                         button(this, QStringLiteral("Lập hóa đơn hủy"), [this] { save(); })}));
    layout->addStretch();
    load_when_shown({this}, QStringLiteral("Không thể tải"), [this] { reload(); });
}

void VoidInvoiceTab::reload() { picker->reload(); }

void VoidInvoiceTab::save() {
    // Must come first: a voucher picked from a list that no longer matches the search text could
    // be one the user did not mean.
    if (picker->refuse_while_replaced(this)) return;
    // The id and the date are fixed before any question opens, so the voucher named in the
    // question is the one voided, whatever the list does meanwhile.
    const std::optional<qint64> id = picker->chosen();
    if (!id) {
        prompts().warning(this, QStringLiteral("Chưa chọn"), QStringLiteral("Vui lòng chọn chứng từ cần hủy."));
        return;
    }
    const QString date = iso(date_input);
    QString number;
    QStringList with;  // the voids of the vouchers voided with it
    // Run twice by `post_against_original()`, hence plain assignment to `number` and `with`. The
    // number is drawn inside the same unit of work as the posting, so a number drawn in the trial
    // is not used up.
    const auto void_it = [&] {
        number = db::next_voucher_no(conn, QStringLiteral("HDH"));
        const qint64 void_id = gle::void_voucher(conn, *id, date, number,
                                                 or_default(description_input->text(), QStringLiteral("Hủy chứng từ")));
        with = db::numbers_deleted_with(conn, void_id);
    };
    // The voucher the picker shows is named, with its date and amount (and
    // the vouchers voided with it), before it is voided.
    const auto ask = [&](const gle::OriginalSubject& subject) {
        const QString along =
            subject.along.isEmpty()
                ? QString()
                : QStringLiteral(" (cùng chứng từ đi kèm %1)").arg(subject.along.join(QStringLiteral(", ")));
        // The places are filled by number, not by their order in the text: %5, the accompanying
        // vouchers, stands before %4, the voiding date. A single `arg()` call fills them all in
        // one pass, so a percent sign inside a value is not taken for a place.
        return QStringLiteral(
                   "Lập hóa đơn hủy cho chứng từ %1 ngày %2, tổng tiền định khoản %3đ%5?\n\nHệ thống sẽ lập "
                   "bút toán đảo ngược toàn bộ định khoản của chứng từ này và hoàn trả kho (nếu có), ngày "
                   "hủy %4.")
            .arg(subject.voucher_no, date_utils::format_date_vn(subject.voucher_date), numtext::money(subject.amount),
                 date_utils::format_date_vn(date), along);
    };
    // After a refusal or a "Không" the form is left as it was, so the user can correct it and try
    // again.
    if (!post_against_original(this, conn, *id, date, QStringLiteral("Không thể hủy"), QStringLiteral("Xác nhận hủy"),
                               ask, void_it))
        return;
    // `number` and `with` now hold what the real posting assigned, not the trial.
    prompts().information(
        this, QStringLiteral("Thành công"),
        QStringLiteral("Đã lập hóa đơn hủy ") + number +
            (with.isEmpty() ? QString()
                            : QStringLiteral(" cùng %1 hủy chứng từ đi kèm").arg(with.join(QStringLiteral(", ")))) +
            QStringLiteral("."));
    description_input->clear();
    // The list is read again because the posting may have changed which vouchers it offers.
    guard(this, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// ================================================================ supplement

SupplementInvoiceTab::SupplementInvoiceTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped_note(
        QStringLiteral("Điều chỉnh tăng/giảm giá trị so với 1 chứng từ đã lập trước đó (vd: phát hiện sai giá bán "
                       "sau khi đã xuất hóa đơn).")));
    picker = new OriginalVoucherPicker(conn);
    voucher_combo = picker->combo;
    direction_combo = new QComboBox;
    // The direction travels as the item's boolean data and the amount itself stays positive, so a
    // decrease is never entered as a negative number.
    direction_combo->addItem(QStringLiteral("Điều chỉnh tăng"), true);
    direction_combo->addItem(QStringLiteral("Điều chỉnh giảm"), false);
    rate_combo = new QComboBox;
    amount_input = new AmountBox;
    date_input = date_box(app_clock::today());
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Lý do điều chỉnh"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Chứng từ gốc:"), picker);
    form->addRow(QStringLiteral("Loại điều chỉnh:"), direction_combo);
    form->addRow(QStringLiteral("Thuế suất điều chỉnh:"), rate_combo);
    // The rates follow the voucher chosen; a list read again that keeps it
    // keeps the rate chosen too.
    connect(picker, &OriginalVoucherPicker::voucher_changed, this,
            [this] { guard(this, QStringLiteral("Không thể tải"), [this] { load_rates(); }); });
    form->addRow(QStringLiteral("Số tiền chênh lệch:"), amount_input);
    form->addRow(QStringLiteral("Ngày điều chỉnh:"), date_input);
    form->addRow(QStringLiteral("Hóa đơn điều chỉnh:"), invoice.row());
    form->addRow(QStringLiteral("Lý do:"), description_input);
    layout->addLayout(form);
    layout->addLayout(
        buttons_at_left({button(this, QStringLiteral("Tải lại danh sách"),
                                [this] { guard(this, QStringLiteral("Không thể tải"), [this] { reload(); }); }),
                         button(this, QStringLiteral("Lập hóa đơn bổ sung"), [this] { save(); })}));
    layout->addStretch();
    load_when_shown({this}, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// The rates follow the list once it is in (the choice it shows changes).
void SupplementInvoiceTab::reload() { picker->reload(); }

void SupplementInvoiceTab::load_rates() {
    // Cleared before the check for a voucher, so that with none selected no rate of the previous
    // one remains.
    rate_combo->clear();
    // Reads the list directly instead of calling `chosen()`, which gives nothing while newer text
    // is waiting to be searched; the rates would then be missing for the voucher actually shown.
    const QVariant id = voucher_combo->currentData();
    if (!id.isValid()) return;
    // The label is for display, while the rate itself is stored as the item's data, which is what
    // `save()` passes on.
    for (const QString& rate : gle::adjustable_rates(conn, id.toLongLong()))
        rate_combo->addItem(vat_invoices::rate_label(rate), rate);
}

void SupplementInvoiceTab::save() {
    if (picker->refuse_while_replaced(this)) return;
    const std::optional<qint64> id = picker->chosen();
    double amount = 0;
    // Reading the amount can fail on what was typed, so it is guarded by itself and reported as
    // missing data before anything else is checked.
    if (!guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { amount = amount_input->amount(); })) return;
    // Written as a negated comparison so that a value that is not a number is refused along with
    // zero and negative ones.
    if (!id || !(amount > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng chọn chứng từ gốc và nhập số tiền chênh lệch."));
        return;
    }
    const QString date = iso(date_input);
    const bool increase = direction_combo->currentData().toBool();
    // Invalid when the voucher offers no rates; the posting is then given no rate, and the
    // question leaves the rate out.
    const QVariant rate = rate_combo->currentData();
    QString number;
    // Also run twice, once as a trial, so it draws its number and builds the invoice afresh each
    // time.
    const auto adjust = [&] {
        number = db::next_voucher_no(conn, QStringLiteral("HDBS"));
        // This local hides the screen's member of the same name: it holds the values typed, while
        // the member is the group of inputs that is cleared after posting.
        vat_invoices::Invoice invoice{invoice_serial_input->text().trimmed(), invoice_no_input->text().trimmed(),
                                      QString()};
        // The date box always holds some date, so it is taken only when an invoice number was
        // typed; without one the invoice's date stays empty.
        if (!invoice.number.isEmpty()) invoice.date = iso(invoice_date_input);
        gle::supplement_invoice(conn, *id, amount, date, number,
                                or_default(description_input->text(), QStringLiteral("Điều chỉnh hóa đơn")), increase,
                                rate.isValid() ? std::optional<QString>(rate.toString()) : std::nullopt, invoice);
    };
    // The original the picker shows is named, with its date and amount and
    // what is adjusted, before the adjustment is posted.
    const auto ask = [&](const gle::OriginalSubject& subject) {
        // Names the adjustment's direction, amount and rate as well as the original's total, so
        // the user can compare the difference with the amount it corrects.
        return QStringLiteral(
                   "Lập hóa đơn bổ sung %1 %2đ%3 cho chứng từ %4 ngày %5, tổng tiền định khoản %6đ?\n\n"
                   "Ngày điều chỉnh %7.")
            .arg(increase ? QStringLiteral("điều chỉnh tăng") : QStringLiteral("điều chỉnh giảm"),
                 numtext::money(amount),
                 rate.isValid() ? QStringLiteral(" (thuế suất %1)").arg(rate_combo->currentText()) : QString(),
                 subject.voucher_no, date_utils::format_date_vn(subject.voucher_date), numtext::money(subject.amount),
                 date_utils::format_date_vn(date));
    };
    if (!post_against_original(this, conn, *id, date, QStringLiteral("Không thể điều chỉnh"),
                               QStringLiteral("Xác nhận điều chỉnh"), ask, adjust))
        return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập hóa đơn bổ sung ") + number + QStringLiteral("."));
    // Back at 0, the amount makes a second press of the button stop at the check above instead of
    // posting the same adjustment again. Direction and date are kept for the next entry.
    amount_input->setValue(0);
    description_input->clear();
    invoice.clear();
    guard(this, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// ================================================================ off-balance

OffBalanceTab::OffBalanceTab(db::Connection& conn, AccountList list, const QString& note_text, QWidget* parent)
    : QWidget(parent), accounts(std::move(list)), conn(conn) {
    // A caller may supply its own accounts; an empty list means the standard ones. The member is
    // tested, not the parameter, because the parameter has already been moved from.
    if (accounts.empty())
        for (const auto& [code, name] : gle::OFF_BALANCE_ACCOUNTS)
            accounts.emplace_back(QString::fromUtf8(code), QString::fromUtf8(name));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped_note(
        note_text.isEmpty()
            ? QStringLiteral("Ghi nhận theo dõi các khoản ngoài bảng cân đối kế toán (tài sản thuê ngoài, hàng giữ "
                             "hộ, ngoại tệ...). Không ảnh hưởng đến Bảng cân đối kế toán / Kết quả kinh doanh.")
            : note_text));
    table = new QTableWidget(0, 2);
    table->setHorizontalHeaderLabels({QStringLiteral("Tài khoản"), QStringLiteral("Số dư hiện tại")});
    // Balances are shown here but never typed; they change through the form below.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    account_combo = new QComboBox;
    // The account code is stored as the item's data, so `save()` does not have to cut it out of
    // the label.
    for (const auto& [code, name] : accounts) account_combo->addItem(code + QStringLiteral(" - ") + name, code);
    direction_combo = new QComboBox;
    // The stored words "debit" and "credit" are handed to `record_off_balance()` as they stand, so
    // they must remain the ones it accepts, whatever the labels say.
    direction_combo->addItem(QStringLiteral("Ghi Nợ (tăng)"), QStringLiteral("debit"));
    direction_combo->addItem(QStringLiteral("Ghi Có (giảm)"), QStringLiteral("credit"));
    amount_input = new AmountBox;
    date_input = date_box(app_clock::today());
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tài khoản:"), account_combo);
    form->addRow(QStringLiteral("Ghi nhận:"), direction_combo);
    form->addRow(QStringLiteral("Số tiền:"), amount_input);
    form->addRow(QStringLiteral("Ngày:"), date_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    layout->addLayout(buttons_at_left({button(this, QStringLiteral("Lập chứng từ ngoài bảng"), [this] { save(); })}));
    load_when_shown({this}, QStringLiteral("Không thể tải"), [this] { reload(); });
}

void OffBalanceTab::reload() {
    // Row i always shows `accounts[i]`. Existing cells are simply replaced, as the table deletes
    // an item when another is set in its place.
    table->setRowCount(static_cast<int>(accounts.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const auto& [code, name] = accounts[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(code + QStringLiteral(" - ") + name));
        // One balance query per account, run directly on the screen's connection.
        table->setItem(i, 1, money_item(gle::off_balance_balance(conn, code)));
    }
}

void OffBalanceTab::save() {
    double amount = 0;
    if (!guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { amount = amount_input->amount(); })) return;
    // Refuses zero, negative amounts and a value that is not a number; the direction list alone
    // decides between increase and decrease.
    if (!(amount > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập số tiền."));
        return;
    }
    QString number;
    // The guard stands outside the transaction, so an error passes through `in_transaction()`
    // first and is shown afterwards. Drawing the number and recording the entry share that
    // transaction and take effect together or not at all.
    const bool done = guard(this, QStringLiteral("Không thể lập"), [&] {
        db::in_transaction(conn, [&] {
            number = db::next_voucher_no(conn, QStringLiteral("CTNB"));
            gle::record_off_balance(conn, account_combo->currentData().toString(),
                                    direction_combo->currentData().toString(), amount, iso(date_input), number,
                                    or_default(description_input->text(), QStringLiteral("Chứng từ ngoài bảng")));
        });
    });
    // A failed posting keeps everything typed, so it can be corrected and sent again.
    if (!done) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập chứng từ ngoài bảng ") + number + QStringLiteral("."));
    amount_input->setValue(0);
    description_input->clear();
    // Reads the balances again so that the table includes the entry just made; an error here is
    // shown as a loading problem, since the voucher is already posted.
    guard(this, QStringLiteral("Không thể tải"), [this] { reload(); });
}

}  // namespace ui
