/*
 * Runs the two sides of voucher approval: a queue of pending entries to post or delete, and a list
 * of posted vouchers to pull back into that queue. Each page loads its records into a vector and
 * fills its table in the same order, so a table row number leads back to a record id. An action
 * takes that id, warns if there is none, asks the user, changes the books through voucher_approval
 * inside guard(), reports the result and reloads its own list. Posting has one more stage: a trial
 * run finds the funds the voucher would draw on, before the real posting.
 */
#include "ui/ledger/approval_tab.h"

#include "cash/cash_vouchers.h"
#include "ledger/voucher_approval.h"
#include "ui/cash/fund_question.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Builds an empty read-only grid with one column per header. `interactive_column` is a zero-based
// index the user may resize by dragging, so it has to be below the number of headers.
QTableWidget* make_table(const QStringList& headers, int interactive_column) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(interactive_column, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keep_chosen_row(table);
    return table;
}

// Without wrapping, a long note would stay on one line and force a large minimum width on the
// page.
QLabel* note_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// Buttons in a row at the left.
QHBoxLayout* button_row(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return row;
}

// The order must match the column numbers in set_voucher_cells(). Each page appends its own
// headers after these five, so its extra columns start at index 5.
const QStringList VOUCHER_HEADERS = {QStringLiteral("Số CT"), QStringLiteral("Loại CT"), QStringLiteral("Ngày CT"),
                                     QStringLiteral("Diễn giải"), QStringLiteral("Người lập")};

// The first five columns both lists share: number, type, date, description
// and creator.
void set_voucher_cells(QTableWidget* table, int r, const db::Row& row) {
    // setItem() hands the new item to the table, which deletes the one it replaces, so a reload
    // over existing rows does not leak.
    table->setItem(r, 0, new QTableWidgetItem(row.text(QStringLiteral("voucher_no"))));
    table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("voucher_type"))));
    table->setItem(r, 2, date_item(row.text(QStringLiteral("voucher_date"))));
    table->setItem(r, 3, new QTableWidgetItem(row.text(QStringLiteral("description"))));
    table->setItem(r, 4, new QTableWidgetItem(row.text(QStringLiteral("created_by"))));
}

// The id of the record on the row chosen, from the last load.
std::optional<qint64> current_id(const QTableWidget* table, const std::vector<db::Row>& rows) {
    // Row r of the table is taken to be rows[r], which holds because both reload() methods fill in
    // vector order and nothing here sorts the table. With three records, r = 2 gives the last one,
    // while r = -1 or r = 3 gives no id. Sorting the table would make actions hit the wrong
    // voucher.
    const int r = chosen_row(table);
    if (r < 0 || r >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<size_t>(r)].integer(QStringLiteral("id"));
}

const QString LOAD_FAILED = QStringLiteral("Không tải được danh sách");

// Warns when no row is chosen for the action `verb` ("duyệt", ...); true when
// one is.
bool chosen(QWidget* parent, const std::optional<qint64>& id, const QString& verb) {
    // Callers must return on false, since they dereference the id right afterwards.
    if (!id)
        prompts().warning(parent, QStringLiteral("Chưa chọn"),
                          QStringLiteral("Vui lòng chọn 1 chứng từ để %1.").arg(verb));
    return id.has_value();
}

}  // namespace

// ================================================================ reject reason

RejectReasonDialog::RejectReasonDialog() : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("Lý do từ chối duyệt"));
    reason_input = new QLineEdit;
    confirm_button = new QPushButton(QStringLiteral("Xác nhận từ chối"));
    cancel_button = new QPushButton(QStringLiteral("Hủy"));
    connect(confirm_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(confirm_button);
    buttons->addWidget(cancel_button);
    // The form layout is installed on the dialog, so the input and both buttons become its
    // children and are deleted with it.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Lý do:"), reason_input);
    form->addRow(buttons);
}

// Input made only of blanks comes back as an empty string.
QString RejectReasonDialog::reason() const { return reason_input->text().trimmed(); }

// ================================================================ pending queue

PendingApprovalWidget::PendingApprovalWidget(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    reload_button = new QPushButton(QStringLiteral("Tải lại"));
    // Seven columns: the five shared ones, then line count at 5 and total at 6. Column 3, the
    // description, is the resizable one.
    table = make_table(VOUCHER_HEADERS + QStringList{QStringLiteral("Số dòng ĐK"), QStringLiteral("Tổng tiền")}, 3);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    detail_table = make_table(JOURNAL_LINE_HEADERS, 4);
    detail_table->setMaximumHeight(160);
    approve_button = new QPushButton(QStringLiteral("Duyệt lại chứng từ đã chọn"));
    reject_button = new QPushButton(QStringLiteral("Từ chối (xóa hẳn) chứng từ đã chọn"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note_label(QStringLiteral(
        "Chứng từ nhập tay (Phiếu thu/Phiếu chi/Phiếu kế toán) được ghi sổ NGAY khi lưu. Danh sách dưới đây chỉ chứa "
        "chứng từ vừa được 'Bỏ duyệt' (rút về để sửa/kiểm tra lại) - Duyệt lại để ghi sổ lại, hoặc Từ chối để xóa "
        "hẳn.")));
    layout->addLayout(button_row({reload_button}));
    layout->addWidget(table);
    layout->addWidget(new QLabel(QStringLiteral("Chi tiết định khoản:")));
    layout->addWidget(detail_table);
    layout->addLayout(button_row({approve_button, reject_button}));

    connect(reload_button, &QPushButton::clicked, this, [this] { guard(this, LOAD_FAILED, [this] { reload(); }); });
    // Choosing another row refreshes the journal lines. The handler reads pending_rows, so the
    // vector has to be in step with the table whenever the selection can change.
    connect(table, &QTableWidget::itemSelectionChanged, this,
            [this] { guard(this, LOAD_FAILED, [this] { show_detail(); }); });
    connect(approve_button, &QPushButton::clicked, this, [this] { approve_selected(); });
    connect(reject_button, &QPushButton::clicked, this, [this] { reject_selected(); });
    // Comes last because reload() writes to both tables, which must exist by then. This page reads
    // at construction, whereas UnapproveWidget hands its first read to load_when_shown().
    reload();
}

void PendingApprovalWidget::reload() {
    // The records are replaced before the table is touched: shrinking the table can change the
    // selection and so run show_detail(), which must already see the new list. If the read throws,
    // the old records and rows both stay.
    pending_rows = voucher_approval::list_pending(conn);
    table->setRowCount(static_cast<int>(pending_rows.size()));
    for (int r = 0; r < static_cast<int>(pending_rows.size()); ++r) {
        const db::Row& row = pending_rows[static_cast<size_t>(r)];
        set_voucher_cells(table, r, row);
        table->setItem(r, 5, new QTableWidgetItem(QString::number(row.integer(QStringLiteral("line_count")))));
        table->setItem(r, 6, money_item(row.real(QStringLiteral("total_amount"))));
    }
    // The lines on display may belong to an entry that has just left the queue.
    detail_table->setRowCount(0);
}

std::optional<qint64> PendingApprovalWidget::selected_pending_id() const { return current_id(table, pending_rows); }

void PendingApprovalWidget::show_detail() {
    const std::optional<qint64> id = selected_pending_id();
    if (!id) {
        detail_table->setRowCount(0);
        return;
    }
    fill_journal_lines(detail_table, voucher_approval::get_pending_lines(conn, *id));
}

void PendingApprovalWidget::approve_selected() {
    // The id is fixed before any dialog opens, so the trial, the posting and the user's answer all
    // concern the same entry.
    const std::optional<qint64> id = selected_pending_id();
    if (!chosen(this, id, QStringLiteral("duyệt"))) return;
    if (!prompts().question(this, QStringLiteral("Xác nhận duyệt"),
                            QStringLiteral("Duyệt chứng từ này sẽ ghi chính thức vào sổ sách. Bạn có chắc chắn?")))
        return;
    // A voucher paying out of a fund is refused before anything more is
    // asked; then a fund it would leave below zero on its date is asked
    // about, as the forms it was entered on ask.
    QString date;
    std::vector<cash_vouchers::FundTaken> funds;
    // Stays true for a voucher that credits no fund, which then goes straight to posting. Only a
    // refusal in the fund question turns it false.
    bool go_on = true;
    if (!guard(this, QStringLiteral("Không thể duyệt"),
               [&] {
                   // A fund is paid out of on the credit side, so a voucher that only debits one
                   // needs no question. The return below leaves just this lambda, not
                   // approve_selected().
                   const std::vector<db::Row> lines = voucher_approval::get_pending_lines(conn, *id);
                   if (std::none_of(lines.begin(), lines.end(), [](const db::Row& line) {
                           return cash_vouchers::is_fund(line.text(QStringLiteral("credit_account")));
                       }))
                       return;
                   // The approval in here is a trial to see which funds it draws on. The same
                   // pending id is approved again further down, so this step relies on
                   // funds_taken_by() not keeping the trial's posting. The date is read inside the
                   // trial because the voucher id it returns belongs to that posting.
                   funds = cash_vouchers::funds_taken_by(conn, [&] {
                       const voucher_approval::Approval trial = voucher_approval::approve_pending(conn, *id);
                       date = db::scalar(conn, QStringLiteral("SELECT voucher_date FROM vouchers WHERE id = ?"),
                                         {trial.voucher_id})
                                  .toString();
                   });
                   // A "no" ends the method without an error message, as the user made that
                   // choice; the queue is left as it was.
                   go_on = confirm_funds_taken(this, conn, funds, date);
               }) ||
        !go_on)
        return;
    voucher_approval::Approval approval;
    // This is the posting that counts. `approval` is declared outside the lambda because the
    // message below needs its numbers.
    if (!guard(this, QStringLiteral("Không thể duyệt"),
               [&] { approval = voucher_approval::approve_pending(conn, *id); }))
        return;
    // When the stored number was already taken, the message shows both the old and the new one.
    // The multi-argument arg() fills the places in one pass, so a "%" inside a voucher number is
    // not taken for a placeholder.
    prompts().information(
        this, QStringLiteral("Đã duyệt"),
        approval.renumbered()
            ? QStringLiteral("Số %1 đã có chứng từ khác trong sổ, nên chứng từ được ghi sổ với số mới %2 (id=%3).")
                  .arg(approval.stored_no, approval.voucher_no, QString::number(approval.voucher_id))
            : QStringLiteral("Đã ghi sổ chứng từ %1 (id=%2).")
                  .arg(approval.voucher_no, QString::number(approval.voucher_id)));
    // Kept out of the guard above, so a list that fails to load is not reported as a failed
    // approval.
    run_reload(this, [this] { reload(); });
}

void PendingApprovalWidget::reject_selected() {
    const std::optional<qint64> id = selected_pending_id();
    if (!chosen(this, id, QStringLiteral("từ chối"))) return;
    // Cancelling or closing the dialog leaves before anything is deleted. The reason is read after
    // exec() returns, while the dialog still exists on the stack.
    RejectReasonDialog dialog;
    if (dialog.exec() != QDialog::Accepted) return;
    const QString reason = dialog.reason();
    if (!guard(this, QStringLiteral("Không thể từ chối"), [&] { voucher_approval::reject_pending(conn, *id, reason); }))
        return;
    prompts().information(this, QStringLiteral("Đã từ chối"), QStringLiteral("Đã từ chối chứng từ này."));
    run_reload(this, [this] { reload(); });
}

// ================================================================ un-approval

UnapproveWidget::UnapproveWidget(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    search_input = new QLineEdit;
    search_input->setPlaceholderText(QStringLiteral("Tìm theo số CT hoặc diễn giải..."));
    search_button = new QPushButton(QStringLiteral("Tìm"));
    table = make_table(VOUCHER_HEADERS + QStringList{QStringLiteral("Tổng tiền")}, 3);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    unapprove_button = new QPushButton(QStringLiteral("Bỏ duyệt chứng từ đã chọn"));

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(search_input);
    search_row->addWidget(search_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note_label(
        QStringLiteral("Chọn 1 chứng từ đã ghi sổ bên dưới rồi bấm 'Bỏ duyệt' để rút về hàng chờ duyệt (sửa lại số "
                       "liệu, sau đó duyệt lại ở tab 'Chờ duyệt').")));
    layout->addLayout(search_row);
    layout->addWidget(table);
    layout->addWidget(unapprove_button);

    // One handler serves both the button and the Enter key, so they search in the same way.
    auto search = [this] { guard(this, LOAD_FAILED, [this] { reload(); }); };
    connect(search_button, &QPushButton::clicked, this, search);
    connect(search_input, &QLineEdit::returnPressed, this, search);
    connect(unapprove_button, &QPushButton::clicked, this, [this] { unapprove_selected(); });
    load_when_shown({this}, LOAD_FAILED, [this] { reload(); });
}

void UnapproveWidget::reload() {
    // The search box is read at each load, so the filter still applies after a voucher has been
    // taken back. An empty box passes an empty search text.
    voucher_rows = voucher_approval::list_manual_vouchers(conn, search_input->text().trimmed());
    table->setRowCount(static_cast<int>(voucher_rows.size()));
    for (int r = 0; r < static_cast<int>(voucher_rows.size()); ++r) {
        const db::Row& row = voucher_rows[static_cast<size_t>(r)];
        set_voucher_cells(table, r, row);
        // The total is at index 5 here, not 6 as in the queue, because this list has no line count
        // column.
        table->setItem(r, 5, money_item(row.real(QStringLiteral("total_amount"))));
    }
}

std::optional<qint64> UnapproveWidget::selected_voucher_id() const { return current_id(table, voucher_rows); }

void UnapproveWidget::unapprove_selected() {
    const std::optional<qint64> id = selected_voucher_id();
    if (!chosen(this, id, QStringLiteral("bỏ duyệt"))) return;
    if (!prompts().question(this, QStringLiteral("Xác nhận bỏ duyệt"),
                            QStringLiteral("Bỏ duyệt sẽ rút chứng từ này ra khỏi sổ sách chính thức và đưa về hàng "
                                           "chờ duyệt để sửa lại. Bạn có chắc chắn?")))
        return;
    if (!guard(this, QStringLiteral("Không thể bỏ duyệt"), [&] { voucher_approval::unapprove_voucher(conn, *id); }))
        return;
    prompts().information(
        this, QStringLiteral("Đã bỏ duyệt"),
        QStringLiteral("Đã rút chứng từ về hàng chờ duyệt. Vào tab 'Chờ duyệt' để sửa và duyệt lại."));
    // Refreshes this list only; the queue page shows the returned voucher after its own next
    // reload.
    run_reload(this, [this] { reload(); });
}

// ================================================================ section

ApprovalTab::ApprovalTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    sub_tabs = new WrapTabWidget;
    // Both pages work on the connection given to the section and keep a reference to it, so it
    // must outlive them.
    pending_widget = new PendingApprovalWidget(conn);
    unapprove_widget = new UnapproveWidget(conn);
    sub_tabs->addTab(pending_widget, QStringLiteral("Chờ duyệt"));
    sub_tabs->addTab(unapprove_widget, QStringLiteral("Bỏ duyệt chứng từ đã ghi sổ"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sub_tabs);
}

// Nothing to pass on: the queue is read with the connection alone, and the posted list with the
// connection and the search text.
void ApprovalTab::set_fiscal_year(int /*year*/) {}

}  // namespace ui
