/*
 * Lets the user compute one month's charges, look at them and then post exactly those records, or
 * delete what a month has posted. preview() fills preview_rows and preview_period together, and
 * post() works from that pair rather than from the date box. Choosing another month, posting and
 * deleting all end in _drop_preview(), so amounts worked out for an earlier state are not left to
 * be posted.
 */
#include "ui/assets/monthly_posting_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "ui/assets/kind_texts.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

MonthlyPostingTab::MonthlyPostingTab(db::Connection& conn, fixed_assets::Kind kind) : kind(kind), conn(conn) {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    auto* layout = new QVBoxLayout(this);
    auto* row = new FieldRow;
    period_input = month_box(app_clock::today());
    auto* preview_button = new QPushButton(texts.preview_button);
    connect(preview_button, &QPushButton::clicked, this, [this] { preview(); });
    auto* post_button = new QPushButton(texts.post_button);
    connect(post_button, &QPushButton::clicked, this, [this] { post(); });
    row->addWidget(new QLabel(texts.period_label));
    row->addWidget(period_input);
    row->addWidget(preview_button);
    row->addWidget(post_button);
    auto* delete_button = new QPushButton(texts.delete_button);
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_month(); });
    row->addWidget(delete_button);
    row->addStretch();
    layout->addLayout(row);

    table = make_list_table(texts.posting_headers, 1);
    layout->addWidget(table);
    total_label = new QLabel;
    layout->addWidget(total_label);

    connect(period_input, &QDateEdit::dateChanged, this, [this] {
        // dateChanged also fires when only the day moves, so the months are compared: with 2025-03
        // held, going to another day of March keeps the preview, going to April drops it. An empty
        // preview_period means that nothing is held.
        if (!preview_period.isEmpty() && current_period() != preview_period) _drop_preview();
    });
}

QString MonthlyPostingTab::current_period() const { return period_input->date().toString(QStringLiteral("yyyy-MM")); }

void MonthlyPostingTab::preview() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const QString period = current_period();
    std::vector<fixed_assets::DepreciationPreview> rows;
    // Reads into a local list, so that a failed read returns with the earlier preview, its month
    // and the table still in step.
    if (!guard(this, QStringLiteral("Lỗi"), [&] { rows = fixed_assets::preview(conn, kind, period); })) return;
    preview_rows = std::move(rows);
    preview_period = period;
    table->setRowCount(static_cast<int>(preview_rows.size()));
    double total = 0;
    for (int i = 0; i < table->rowCount(); ++i) {
        const fixed_assets::DepreciationPreview& r = preview_rows[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(r.row.text(QStringLiteral("code"))));
        table->setItem(i, 1, new QTableWidgetItem(r.row.text(QStringLiteral("name"))));
        table->setItem(i, 2, money_item(r.amount));
        total += r.amount;
    }
    const QString month = date_utils::format_month_vn(period);
    // A month with nothing due is held as a period without rows: the label says so, and post()
    // refuses it as it would with no preview at all.
    total_label->setText(preview_rows.empty() ? texts.nothing_due.arg(month)
                                              : texts.total.arg(month, numtext::money(total)));
}

void MonthlyPostingTab::post() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    if (preview_rows.empty()) {
        prompts().warning(this, QStringLiteral("Chưa có dữ liệu"), texts.preview_first);
        return;
    }
    // The month comes from the preview, not from the date box. When the posting fails the preview
    // stays, so the user can try again without computing it anew.
    const QString period = preview_period;
    if (!guard(this, QStringLiteral("Không thể lập chứng từ"),
               [&] { fixed_assets::post(conn, kind, period, preview_rows); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), texts.posted.arg(date_utils::format_month_vn(period)));
    _drop_preview();
}

void MonthlyPostingTab::delete_month() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const QString period = current_period();
    const QString month = date_utils::format_month_vn(period);
    fixed_assets::MonthVouchers found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = fixed_assets::check_month_deletion(conn, kind, period); }))
        return;
    const QString numbers = found.voucher_numbers.join(QStringLiteral(", "));
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"),
                            texts.delete_question.arg(month, numbers).arg(found.items)))
        return;
    // The result replaces the one from the check, so the closing message names the vouchers this
    // call reports and not those listed in the question.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { found = fixed_assets::delete_month(conn, kind, period); }))
        return;
    prompts().information(this, QStringLiteral("Đã xóa"),
                          texts.deleted.arg(month, found.voucher_numbers.join(QStringLiteral(", "))));
    _drop_preview();
}

// Clears the rows, their month, the table and the total as one step; the handler of the date box
// and post() rely on the rows and the month being emptied together.
void MonthlyPostingTab::_drop_preview() {
    preview_rows.clear();
    preview_period.clear();
    table->setRowCount(0);
    total_label->clear();
}

}  // namespace ui
