/*
 * Books an extra purchase cost, such as transport, onto a stock receipt chosen from a list. reload
 * reads the receipts through the loader and _show_rows puts them in the table, keeping each
 * voucher's id hidden on its first cell. The tool bar, the save key, the button and the
 * unsaved-work tracking all lead to save, which checks the entries and the chosen row before _post
 * runs. _post first tries the booking and rolls it back, then asks about the fund, and only then
 * stores it, clears the form and reloads the list.
 */
#include "ui/trading/purchase_cost_tab.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "trading/trading_vouchers.h"
#include "ui/cash/fund_question.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

// A form row of two labelled fields, each field stretching.
QHBoxLayout* field_pair(const QString& label1, QWidget* field1, const QString& label2, QWidget* field2) {
    // Both fields get stretch 1 and share the spare width equally while the labels keep their own.
    // The layout is returned without a parent; the form it is added to takes it over.
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label1));
    row->addWidget(field1, 1);
    row->addWidget(new QLabel(label2));
    row->addWidget(field2, 1);
    return row;
}

}  // namespace

// The loader is made with this tab as parent and in the initialiser list, so it exists before
// anything in the body can ask for a reload.
PurchaseCostTab::PurchaseCostTab(db::Connection& conn) : conn(conn), loader_(new ReportLoader(conn, nullptr, this)) {
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);

    auto* help = new QLabel(QStringLiteral(
        "Chọn phiếu nhập kho đã lập, nhập chi phí thu mua phát sinh thêm (vận chuyển, bốc xếp...). Chi phí sẽ được "
        "phân bổ theo tỷ lệ giá trị hàng và cộng vào giá vốn tồn kho. Lưu ý: chỉ chính xác nếu hàng của phiếu đó CHƯA "
        "bị xuất dùng/bán."));
    help->setWordWrap(true);
    layout->addWidget(help);

    table = new QTableWidget(0, 3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Số phiếu"), QStringLiteral("Ngày"), QStringLiteral("Giá trị hàng nhập")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    keep_chosen_row(table);
    layout->addWidget(table);

    date_input = date_box(app_clock::today(), 115);
    cost_input = new AmountBox;
    credit_account_input = new QComboBox;
    // The data beside each label is the bare account code, and that is what _post books: picking
    // the first entry gives "111", not the text shown.
    credit_account_input->addItem(QStringLiteral("111 - Tiền mặt"), QStringLiteral("111"));
    credit_account_input->addItem(QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112"));
    credit_account_input->addItem(QStringLiteral("331 - Phải trả người bán"), QStringLiteral("331"));
    // Made after the accounts are in the combo, because the partner choice is given that combo to
    // work with.
    partner = inventory_tab::make_partner_choice(conn, credit_account_input);
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Diễn giải (vd: Chi phí vận chuyển)"));

    auto* form = new QFormLayout;
    form->addRow(field_pair(QStringLiteral("Ngày ghi nhận:"), date_input, QStringLiteral("TK đối ứng (Có):"),
                            credit_account_input));
    form->addRow(
        field_pair(QStringLiteral("Chi phí phân bổ:"), cost_input, QStringLiteral("Diễn giải:"), description_input));
    form->addRow(partner.label, partner.row);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    reload_button = new QPushButton(QStringLiteral("Tải lại danh sách phiếu"));
    allocate_button = new QPushButton(QStringLiteral("Phân bổ chi phí mua"));
    connect(reload_button, &QPushButton::clicked, this, [this] { reload(); });
    connect(allocate_button, &QPushButton::clicked, this, [this] { save(); });
    add_save_key(this, [this] { save(); });
    buttons->addWidget(reload_button);
    buttons->addWidget(allocate_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The first read of the list is left to load_when_shown and not made here, since the section's
    // constructor builds this page together with all its others.
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

// The reading step uses the connection handed to it, which hides the member of the same name, and
// captures nothing of the tab. Keep it so: widgets are touched only in _show_rows, once the rows
// are there. At most 100 is passed as the number of receipts to list.
void PurchaseCostTab::reload() {
    start_read<std::vector<db::Row>>(
        *loader_, [](db::Connection& conn) { return trading_vouchers::purchase_vouchers_with_stock_in(conn, 100); },
        [this](std::vector<db::Row>& rows) { _show_rows(rows); },
        [this](const std::function<void()>& shown) { run_reload(this, shown); });
}

void PurchaseCostTab::finish_load() { loader_->wait(); }

// Setting the row count first makes the cells exist, as setItem on a row outside the table puts
// nothing there. The id goes into the user data of column 0, where _post looks for it, so the
// number must stay in that column. No rows leave an empty table, and save then stops at the
// missing choice.
void PurchaseCostTab::_show_rows(const std::vector<db::Row>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        auto* number = new QTableWidgetItem(row.text(QStringLiteral("voucher_no")));
        number->setData(Qt::UserRole, row.integer(QStringLiteral("id")));
        table->setItem(r, 0, number);
        table->setItem(r, 1, date_item(row.text(QStringLiteral("voucher_date"))));
        table->setItem(r, 2, money_item(row.real(QStringLiteral("total_value"))));
    }
}

// Each check stops the save with its own message, and nothing is written before the last line.
// Text typed but not understood is refused first, so no later step works with an older value still
// held by a field.
void PurchaseCostTab::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    if (chosen_row(table) < 0) {
        prompts().warning(this, QStringLiteral("Chưa chọn phiếu"),
                          QStringLiteral("Vui lòng chọn 1 phiếu nhập kho trong danh sách."));
        return;
    }
    double cost = 0;
    // Reading the amount can itself be refused, hence the guard; `cost` then stays 0 and the
    // method ends here without a second message.
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { cost = cost_input->amount(); })) return;
    // Catches an empty field as well as a zero or negative amount.
    if (cost <= 0) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập số tiền chi phí phân bổ."));
        return;
    }
    guard(this, QStringLiteral("Không thể phân bổ"), [this, cost] { _post(cost); });
}

// Needs a chosen row and a cost above 0, both checked by save; without a chosen row there would be
// no cell to read the id from. What it throws is reported by the guard around the call in save.
void PurchaseCostTab::_post(double cost) {
    const qint64 voucher_id = table->item(chosen_row(table), 0)->data(Qt::UserRole).toLongLong();
    const QString date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString credit = credit_account_input->currentData().toString();
    QString description = description_input->text().trimmed();
    // A description of only spaces counts as empty after trimming and gets the standard text.
    if (description.isEmpty()) description = QStringLiteral("Chi phí thu mua hàng hóa");
    // The number read and the voucher stored are one unit.
    const auto allocate = [&] {
        // This runs twice, once for the trial and once for good, and reads the number anew each
        // time. The trial's number is thrown away with its rollback, so only the one returned by
        // the second run may be shown to the user.
        const QString no = db::next_voucher_no(conn, QStringLiteral("PCPM"));
        trading_vouchers::allocate_purchase_cost(conn, voucher_id, cost, credit, date, no, description, partner.id());
        return no;
    };
    // Refused before anything is asked; then a cost paid from a fund that
    // would leave it below zero on its day is asked about, as the cash forms
    // ask.
    db::rolled_back(conn, allocate);
    // Answering no leaves the entries as they are and stores nothing, as the trial above was
    // rolled back. The one payment asked about is the whole cost on the chosen account, for
    // example 500000 on "111".
    if (!confirm_funds_cover(this, conn, {{QString(), credit, cost}}, date)) return;
    const QString number = db::in_transaction(conn, allocate);
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập phiếu chi phí mua ") + number + QStringLiteral("."));
    // Reached only after the transaction went through; a failure before it leaves by exception and
    // keeps what was typed for another try.
    reset_form();
    reload();
}

// Clears only the cost and the description. The date, the account, the partner and the chosen
// receipt stay, so a second cost for the same receipt needs just its amount and text. It serves
// both the tool bar and the end of _post, so it must not reload the list itself.
void PurchaseCostTab::reset_form() {
    cost_input->setValue(0);
    description_input->clear();
    work_saved(this);
}

}  // namespace ui
