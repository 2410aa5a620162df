/*
 * Reads the two date boxes afresh for each action and passes them as ISO text to the closing calls
 * on the shared connection. A preview fills preview_lines, the table and the proposed voucher
 * number; saving needs such a preview but computes the lines again before it writes. The two tax
 * postings read an amount, ask, post under a new number and then reread the checklist, leaving the
 * previewed lines alone. Database steps that belong to a posting run inside guard, and a false
 * result from it ends the action.
 */
#include "ui/ledger/closing_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_party_fields.h"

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

QString amount_text(double value) { return numtext::money(value); }
// Takes the rate as a fraction: 0.17 is multiplied to 17 and shown as "17%", without decimals.
QString rate_text(double rate) { return numtext::fixed(rate * 100.0, 0) + QLatin1Char('%'); }

// Shared by preview() and save_closing(), so a period without lines gets the same message in both.
const QString NO_MOVEMENT = QStringLiteral("Không có phát sinh doanh thu/chi phí nào trong kỳ để kết chuyển.");

}  // namespace

// Only builds and connects the widgets. Nothing is read from the books here, so the table, the
// labels and the voucher number stay empty until preview(), refresh_todo() or refresh_checklist()
// runs. The connection is kept as a reference and must outlive the tab.
ClosingTab::ClosingTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Chức năng này lập bút toán kết chuyển doanh thu (511,515,711), các khoản giảm trừ (521) và chi phí "
        "(632,635,642,811,821) phát sinh trong kỳ về TK 911, sau đó kết chuyển lãi/lỗ về TK 4212. Chỉ thực hiện "
        "MỘT LẦN cho mỗi kỳ (tháng/quý/năm) sau khi đã hạch toán đầy đủ nghiệp vụ phát sinh trong kỳ đó."));
    note->setWordWrap(true);
    layout->addWidget(note);

    // The period starts as 1 January of the current year up to today, so a tab opened in mid-May
    // covers four and a half months until the dates are changed.
    const QDate today = app_clock::today();
    from_date = date_box(QDate(today.year(), 1, 1));
    to_date = date_box(today);
    auto* period_row = new QHBoxLayout;
    period_row->addWidget(new QLabel(QStringLiteral("Từ ngày:")));
    period_row->addWidget(from_date);
    period_row->addWidget(new QLabel(QStringLiteral("Đến ngày:")));
    period_row->addWidget(to_date);
    auto* preview_button = new QPushButton(QStringLiteral("Xem trước bút toán kết chuyển"));
    // preview() has no guard of its own, so the handler supplies one. The posting buttons are
    // connected directly because those methods guard their own steps, each with its own title.
    connect(preview_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { preview(); }); });
    period_row->addWidget(preview_button);
    period_row->addStretch();
    layout->addLayout(period_row);

    // The tax steps wrap where the page is too narrow for them.
    auto* tax_box = new QWidget;
    auto* tax_row = new FlowLayout(tax_box);
    tax_row->setContentsMargins(0, 0, 0, 0);
    auto* vat_button = new QPushButton(QStringLiteral("1. Khấu trừ thuế GTGT (Nợ 3331/Có 1331)..."));
    connect(vat_button, &QPushButton::clicked, this, [this] { post_vat_offset(); });
    tax_row->addWidget(vat_button);
    cit_rate_input = new NumberBox;
    // The box holds percent while the closing calls use fractions: post_cit() divides by 100 and
    // suggest_cit_rate() multiplies by 100, so 20 here stands for 0.2 there. Keep both conversions
    // in step with the unit of this box.
    cit_rate_input->setRange(0, 50);
    cit_rate_input->setDecimals(2);
    cit_rate_input->setSuffix(QStringLiteral(" %"));
    cit_rate_input->setValue(20);
    tax_row->addWidget(labelled(QStringLiteral("   2. Thuế suất TNDN:"), cit_rate_input));
    auto* suggest_button = new QPushButton(QStringLiteral("Gợi ý"));
    connect(suggest_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { suggest_cit_rate(); }); });
    tax_row->addWidget(suggest_button);
    auto* cit_button = new QPushButton(QStringLiteral("Tạm tính thuế TNDN (Nợ 821/Có 3334)..."));
    connect(cit_button, &QPushButton::clicked, this, [this] { post_cit(); });
    tax_row->addWidget(cit_button);
    layout->addWidget(tax_box);

    todo_label = new QLabel;
    todo_label->setWordWrap(true);
    // Rich text is needed for the coloured marks and line breaks that show_todo() writes as HTML.
    todo_label->setTextFormat(Qt::RichText);
    layout->addWidget(todo_label);
    check_label = new QLabel;
    check_label->setWordWrap(true);
    // Plain text, so that a "<" or "&" in a warning appears as itself and the "\n" between
    // warnings breaks the line.
    check_label->setTextFormat(Qt::PlainText);
    check_label->setStyleSheet(QStringLiteral("color: #b35900;"));
    layout->addWidget(check_label);

    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("TK Nợ"), QStringLiteral("TK Có"), QStringLiteral("Số tiền"), QStringLiteral("Diễn giải")});
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Interactive);
    // The cells only mirror preview_lines. An edit made in the table would reach neither that
    // vector nor the voucher.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);
    result_label = new QLabel;
    layout->addWidget(result_label);

    auto* save_row = new QHBoxLayout;
    save_row->addWidget(new QLabel(QStringLiteral("Số chứng từ:")));
    voucher_no_input = new QLineEdit;
    voucher_no_input->setPlaceholderText(QStringLiteral("Số chứng từ kết chuyển"));
    save_row->addWidget(voucher_no_input);
    auto* save_button = new QPushButton(QStringLiteral("Lập chứng từ kết chuyển"));
    connect(save_button, &QPushButton::clicked, this, [this] { save_closing(); });
    save_row->addWidget(save_button);
    save_row->addStretch();
    layout->addLayout(save_row);
}

// Gives the first and last day as yyyy-MM-dd text, taken from the boxes at the moment of the call.
// A caller that needs the same period in several steps has to keep the result.
std::pair<QString, QString> ClosingTab::_period() const {
    return {from_date->date().toString(Qt::ISODate), to_date->date().toString(Qt::ISODate)};
}

// Computes the lines, keeps and shows them, proposes a number and ends with the checklist. Nothing
// is written to the books. Whatever the reads throw goes on to the caller.
void ClosingTab::preview() {
    const auto [start, end] = _period();
    const closing::ClosingResult result = closing::compute_closing_lines(conn, start, end);
    // Kept beyond this call because save_closing() takes an empty vector as the sign that there is
    // no preview to act on.
    preview_lines = result.lines;
    // A later preview overwrites the earlier one: setItem() deletes the item it replaces, and a
    // smaller row count drops the rest. Going from five lines to three leaves no old rows behind.
    table->setRowCount(static_cast<int>(preview_lines.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const closing::ClosingLine& line = preview_lines[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(line.debit_account));
        table->setItem(i, 1, new QTableWidgetItem(line.credit_account));
        table->setItem(i, 2, money_item(line.amount));
        table->setItem(i, 3, new QTableWidgetItem(line.description));
    }
    // The word carries the sign and the amount is shown without it: a result of -2 million reads
    // LỖ with 2 million, and exactly zero counts as LÃI.
    if (!preview_lines.empty())
        result_label->setText(QStringLiteral("Kết quả kinh doanh trong kỳ: %1 %2")
                                  .arg(result.profit >= 0 ? QStringLiteral("LÃI") : QStringLiteral("LỖ"),
                                       amount_text(std::fabs(result.profit))));
    else
        result_label->setText(NO_MOVEMENT);
    // Each preview replaces whatever was typed in this box. The number is a proposal: the user may
    // change it, and save_closing() uses the text it finds there.
    voucher_no_input->setText(db::next_voucher_no(conn, QStringLiteral("KC")));
    refresh_checklist();
}

// Updates the to-do list alone and leaves the warnings label as it is. It has no guard, so a
// failed read reaches the caller.
void ClosingTab::refresh_todo() {
    const auto [start, end] = _period();
    show_todo(closing::month_end_checklist(conn, start, end));
}

// Shows a finished item with a green tick and nothing more, an open one with a red cross and the
// place where the work is done. Both refresh_todo() and refresh_checklist() draw the list through
// here.
void ClosingTab::show_todo(const std::vector<closing::ChecklistItem>& items) {
    QStringList rows;
    for (const closing::ChecklistItem& item : items) {
        const QString mark = item.done ? QStringLiteral("<span style=\"color:#15803d\">&#10003;</span>")
                                       : QStringLiteral("<span style=\"color:#b91c1c\"><b>&#10007;</b></span>");
        const QString where =
            item.done ? QString() : QStringLiteral(" <i style=\"color:#555\">- thực hiện tại: %1</i>").arg(item.where);
        // The + operators bind tighter than <<, so the joined text goes in as one row, not as
        // separate entries.
        rows << mark + QLatin1Char(' ') + item.label + where;
    }
    todo_label->setText(QStringLiteral("<b>Việc cần làm cuối kỳ:</b><br>") + rows.join(QStringLiteral("<br>")));
}

// Updates both labels and also returns the warnings, which save_closing() needs for its question;
// the other callers ignore them. An empty list means that nothing is open. Exceptions are left to
// the caller.
QStringList ClosingTab::refresh_checklist() {
    // The to-do list and the warnings read the same facts: read them once.
    const auto [start, end] = _period();
    const closing::PeriodEndReview review = closing::review_period_end(conn, start, end);
    show_todo(review.checklist);
    if (review.warnings.isEmpty())
        check_label->setText(QStringLiteral("Kiểm tra trước khi kết chuyển: đã đủ các bút toán cuối kỳ."));
    else
        check_label->setText(QStringLiteral("Kiểm tra trước khi kết chuyển:\n• ") +
                             review.warnings.join(QStringLiteral("\n• ")));
    return review.warnings;
}

// Reads the amounts, asks, then posts. The end date and the figures are read once and kept, so the
// voucher carries the date and the amount that the question showed, even though the dialog stays
// open in between.
void ClosingTab::post_vat_offset() {
    closing::VatOffset v;
    QString end;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            end = _period().second;
            v = closing::vat_offset_amount(conn, end);
        }))
        return;
    // Written as a negated comparison so that zero, a negative amount and NaN all stop here; a
    // plain "<= 0" would let NaN through.
    if (!(v.offset > 0)) {
        prompts().information(
            this, QStringLiteral("Không có số để khấu trừ"),
            QStringLiteral("Đến ngày %1: thuế GTGT đầu vào còn %2đ, đầu ra còn %3đ - không có số "
                           "để khấu trừ.")
                .arg(date_utils::format_date_vn(end), amount_text(v.input_vat), amount_text(v.output_vat)));
        return;
    }
    QString question = QStringLiteral(
                           "Thuế GTGT đầu vào (133): %1đ\nThuế GTGT đầu ra (3331): %2đ\n\nLập bút toán Nợ "
                           "3331 / Có 133 số tiền %3đ ngày %4?")
                           .arg(amount_text(v.input_vat), amount_text(v.output_vat), amount_text(v.offset),
                                date_utils::format_date_vn(end));
    // A mismatch does not stop the posting. Its text is added below a blank line, and the user
    // decides with it in view.
    if (const auto mismatch = closing::vat_offset_mismatch(v)) question += QStringLiteral("\n\n") + *mismatch;
    if (!prompts().question(this, QStringLiteral("Khấu trừ thuế GTGT"), question)) return;
    // The number is fetched only after the user has agreed, directly before the posting, so
    // declining the question asks for none.
    if (!guard(this, QStringLiteral("Không lập được"), [&] {
            const QString no = db::next_voucher_no(conn, QStringLiteral("KTGT"));
            closing::post_vat_offset(conn, end, no, v.offset);
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã khấu trừ thuế GTGT %1đ.").arg(amount_text(v.offset)));
    // The voucher is already stored at this point. A guard of its own reports a failed reread as a
    // separate error, not as a failed posting.
    guard(this, QStringLiteral("Lỗi"), [this] { refresh_checklist(); });
}

// Sets the rate box and explains the choice; nothing is posted. The revenue is that of the chosen
// dates, passed on without scaling to a full year, so the length of the period affects the
// suggestion.
void ClosingTab::suggest_cit_rate() {
    const auto [start, end] = _period();
    // Only the revenue is wanted from the estimate, hence the rate of 0.
    const double revenue = closing::cit_estimate(conn, start, end, 0).revenue;
    const double rate = closing::suggest_cit_rate(revenue);
    // Turns the fraction back into the percent of the box, 0.17 into 17, and replaces a rate the
    // user had typed.
    cit_rate_input->setValue(rate * 100.0);
    prompts().information(
        this, QStringLiteral("Gợi ý thuế suất TNDN"),
        QStringLiteral("Tổng doanh thu trong kỳ đã chọn: %1đ → gợi ý thuế suất %2.\n\nCăn cứ: Luật Thuế TNDN số "
                       "67/2025/QH15 (15% nếu doanh thu năm ≤ 3 tỷ, 17% nếu ≤ 50 tỷ, 20% thông thường) và NĐ "
                       "141/2026/NĐ-CP (miễn thuế nếu doanh thu năm ≤ 1 tỷ). Luật xác định theo doanh thu NĂM TRƯỚC "
                       "liền kề và có điều kiện loại trừ (vd công ty con/liên kết) - kế toán cần tự xác nhận lại "
                       "thuế suất áp dụng.")
            .arg(amount_text(revenue), rate_text(rate)));
}

// Follows the same path as post_vat_offset(): read under guard, stop if there is nothing to post,
// ask, post, reread the checklist. The figures in the question are the ones posted.
void ClosingTab::post_cit() {
    closing::CitEstimate e;
    QString start;
    QString end;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            // Has to run before the rate box is read. If it throws, guard returns false and no
            // estimate is made from that entry.
            refuse_unread_entries(this);
            std::tie(start, end) = _period();
            e = closing::cit_estimate(conn, start, end, cit_rate_input->value() / 100.0);
        }))
        return;
    // Without a positive tax there is nothing to post. The message shows the profit and the rate,
    // so the user can see which of them led to this.
    if (!(e.tax > 0)) {
        prompts().information(this, QStringLiteral("Không phát sinh thuế TNDN"),
                              QStringLiteral("Lợi nhuận trước thuế trong kỳ: %1đ, thuế suất %2 → không phát sinh "
                                             "thuế TNDN phải tạm tính.")
                                  .arg(amount_text(e.profit_before_tax), rate_text(e.rate)));
        return;
    }
    const QString question =
        QStringLiteral(
            "Lợi nhuận kế toán trước thuế: %1đ\nThuế suất: %2\nThuế TNDN tạm tính: %3đ\n\nLập bút toán Nợ "
            "821 / Có 3334 ngày %4?\n(Tạm tính theo lợi nhuận kế toán, chưa điều chỉnh chi phí không "
            "được trừ khi quyết toán.)")
            .arg(amount_text(e.profit_before_tax), rate_text(e.rate), amount_text(e.tax),
                 date_utils::format_date_vn(end));
    if (!prompts().question(this, QStringLiteral("Tạm tính thuế TNDN"), question)) return;
    if (!guard(this, QStringLiteral("Không lập được"), [&] {
            const QString no = db::next_voucher_no(conn, QStringLiteral("TNDN"));
            // The voucher is dated on the last day of the period, as the question states, and the
            // first day is passed along too.
            closing::post_cit(conn, end, no, e.tax, start);
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã hạch toán thuế TNDN tạm tính %1đ.").arg(amount_text(e.tax)));
    // Only the checklist is reread. Lines previewed before this posting stay in the table, but
    // save_closing() computes its own from the books as they are by then.
    guard(this, QStringLiteral("Lỗi"), [this] { refresh_checklist(); });
}

// Moves both dates to cover the whole year and recomputes nothing. Lines from an earlier period
// stay on screen until the next preview.
void ClosingTab::set_fiscal_year(int year) {
    from_date->setDate(QDate(year, 1, 1));
    to_date->setDate(QDate(year, 12, 31));
}

// Checks the preview and the number first, then the warnings, then computes the lines and writes
// them. Each early return leaves the books untouched and the preview in place.
void ClosingTab::save_closing() {
    // Also true after a preview that found nothing and after a successful save, which clears the
    // vector. A second click therefore cannot write again without a new preview.
    if (preview_lines.empty()) {
        prompts().warning(this, QStringLiteral("Chưa có dữ liệu"),
                          QStringLiteral("Vui lòng bấm 'Xem trước bút toán kết chuyển' trước."));
        return;
    }
    const QString voucher_no = voucher_no_input->text().trimmed();
    if (voucher_no.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập số chứng từ."));
        return;
    }
    const QString end = _period().second;
    QStringList warnings;
    // The warnings are read again here because work may have been posted since the preview. They
    // do not block: with none the question is skipped, otherwise the user may still go on.
    if (!guard(this, QStringLiteral("Lỗi"), [&] { warnings = refresh_checklist(); })) return;
    if (!warnings.isEmpty() && !prompts().question(this, QStringLiteral("Còn bút toán cuối kỳ chưa lập"),
                                                   QStringLiteral("Phát hiện các việc sau chưa hoàn tất:\n• ") +
                                                       warnings.join(QStringLiteral("\n• ")) +
                                                       QStringLiteral("\n\nVẫn tiếp tục lập chứng từ kết chuyển?")))
        return;
    // These lines, not the previewed ones, go into the voucher, so entries posted after the
    // preview are counted. preview_lines serves only as the check at the top.
    std::vector<closing::ClosingLine> fresh;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            const auto [start, now_end] = _period();
            fresh = closing::compute_closing_lines(conn, start, now_end).lines;
        }))
        return;
    // The period may have changed since the preview: nothing to close, nothing written.
    if (fresh.empty()) {
        prompts().warning(this, QStringLiteral("Chưa có dữ liệu"), NO_MOVEMENT);
        return;
    }
    // If the voucher is refused, the return keeps the preview and the number, and the user can try
    // again without starting over.
    if (!guard(this, QStringLiteral("Kỳ đã khóa sổ"),
               [&] { closing::save_closing_voucher(conn, voucher_no, end, fresh); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập chứng từ kết chuyển %1.").arg(voucher_no));
    // Cleared only once the voucher is stored, which makes a new preview necessary before the next
    // save. The old number stays in its box until that preview replaces it.
    preview_lines.clear();
    table->setRowCount(0);
    result_label->setText(QString());
}

}  // namespace ui
