/*
 * Compares a bank account's imported statement lines with the book entries over a range of dates,
 * and lets the user pair them, undo a pair or remove a whole import. reload() fetches one report
 * and draws both tables from it row by row, and the actions on a selection look the chosen row up
 * in that same report. Each action that changes the stored data therefore ends by calling
 * reload(). Apart from the import, which guards itself, the actions let errors through to the
 * guard placed around them where their buttons are connected.
 */
#include "ui/cash/bank_reconciliation_tab.h"
#include "core/date_utils.h"

#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/date_order_question.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace br = bank_reconciliation;

namespace {

// Makes an empty table with one column per header that shows whole rows as selected and cannot be
// edited, because its cells only mirror the report.
QTableWidget* make_table(const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMaximumHeight(200);
    keep_chosen_row(table);
    return table;
}

QString dong(double v) { return numtext::money(v) + QStringLiteral("đ"); }

// A label that does not wrap asks for the width of its whole text, so the long instructions here
// would force the window that wide.
QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Lists the active bank accounts, showing "code - name" and keeping the bare code as the item's
// data, which account() reads. With no such account the combo stays empty and account() gives an
// empty string.
QComboBox* make_bank_account_combo(db::Connection& conn) {
    // Where the bank notes post, and the sub-accounts under it.
    db::Params params;
    QStringList bank;
    // Collects the accounts under 112 that the voucher kinds post to. Several kinds may share one,
    // but a repeated code inside IN (...) does no harm, as each account row is still returned
    // once.
    for (const auto& spec : cash_vouchers::VOUCHER_SPECS)
        if (QString::fromLatin1(spec.fixed_account).startsWith(QLatin1String("112")))
            bank << QString::fromLatin1(spec.fixed_account);
    const QString marks = db::placeholders(bank, params);
    auto* combo = new QComboBox;
    // The codes compare as text: 1121 lies between '112' and '113' and is longer than three
    // characters, so it is taken, while 112 itself comes in only when a voucher kind posts
    // straight to it. Only the placeholders are put into the SQL; the codes themselves are bound
    // through params.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT code, name FROM accounts WHERE active = 1 AND "
                                  "((code >= '112' AND code < '113' AND length(code) > 3) OR code IN (%1)) "
                                  "ORDER BY code")
                       .arg(marks),
                   params))
        combo->addItem(r.text(QStringLiteral("code")) + QStringLiteral(" - ") + r.text(QStringLiteral("name")),
                       r.text(QStringLiteral("code")));
    return combo;
}

BankReconciliationTab::BankReconciliationTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(QStringLiteral(
        "File CSV sao kê cần có 3 cột: Ngày (dd/MM/yyyy hoặc yyyy-MM-dd), Diễn giải, Số tiền (dương = tiền vào, âm = "
        "tiền ra). Tải sao kê từ Internet Banking, xuất/lưu dạng CSV rồi bấm 'Nhập file sao kê (Excel/CSV)...'. Có "
        "thể nhập nhiều lần, dòng đã nhập được lưu lại; dòng đã có từ trước (cùng ngày, số tiền, diễn giải) được bỏ "
        "qua. Một lần nhập chưa có dòng nào khớp có thể xóa đi.")));

    account_combo = make_bank_account_combo(conn);
    // The first view covers the month up to today. Changing a date or the account does not refresh
    // the tables by itself; the next reload reads the boxes again.
    from_date = date_box(app_clock::today().addMonths(-1));
    to_date = date_box(app_clock::today());
    auto* import_button = new QPushButton(QStringLiteral("Nhập file sao kê (Excel/CSV)..."));
    auto* auto_button = new QPushButton(QStringLiteral("Tự động khớp"));
    auto* reload_button = new QPushButton(QStringLiteral("Đối chiếu"));
    auto* filters = new FlowLayout;
    filters->addWidget(labelled(QStringLiteral("TK ngân hàng:"), account_combo));
    filters->addWidget(labelled(QStringLiteral("Từ ngày:"), from_date));
    filters->addWidget(labelled(QStringLiteral("Đến ngày:"), to_date));
    filters->addWidget(import_button);
    filters->addWidget(auto_button);
    filters->addWidget(reload_button);
    layout->addLayout(filters);

    summary_label = wrapped(QString());
    layout->addWidget(summary_label);
    layout->addWidget(
        wrapped(QStringLiteral("Toàn bộ dòng sao kê trong kỳ (chọn 1 dòng CHƯA khớp rồi bấm 'Khớp thủ "
                               "công với dòng sổ sách đang chọn' ở bảng dưới):")));
    statement_table = make_table({QStringLiteral("Ngày"), QStringLiteral("Diễn giải"), QStringLiteral("Số tiền"),
                                  QStringLiteral("Trạng thái"), QStringLiteral("Số phiếu")});
    layout->addWidget(statement_table);

    auto* match_button = new QPushButton(QStringLiteral("Khớp thủ công với dòng sao kê đang chọn"));
    auto* unmatch_button = new QPushButton(QStringLiteral("Bỏ khớp dòng sao kê đang chọn"));
    auto* remove_button = new QPushButton(QStringLiteral("Xóa lần nhập sao kê của dòng đang chọn"));
    // The buttons go onto another line where the screen is narrow.
    layout->addWidget(
        wrapped(QStringLiteral("Sổ sách CHƯA khớp với sao kê (kiểm tra ghi sai/thừa, hoặc chọn để khớp thủ công):")));
    auto* book_row = new FlowLayout;
    book_row->addWidget(match_button);
    book_row->addWidget(unmatch_button);
    book_row->addWidget(remove_button);
    layout->addLayout(book_row);
    book_table = make_table({QStringLiteral("Ngày"), QStringLiteral("Số phiếu"), QStringLiteral("Số tiền")});
    layout->addWidget(book_table);
    layout->addStretch();

    // A local, so the lambda for the reload button captures it by value: it runs long after the
    // constructor has returned.
    const QString failed = QStringLiteral("Không thể đối chiếu");
    // Connected without a guard, unlike the other buttons, because import_csv() holds its own and
    // gives the reading of the file and the refresh different error titles.
    connect(import_button, &QPushButton::clicked, this, [this] { import_csv(); });
    connect(auto_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể khớp"), [this] { auto_match(); }); });
    connect(reload_button, &QPushButton::clicked, this, [this, failed] { guard(this, failed, [this] { reload(); }); });
    connect(match_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể khớp"), [this] { manual_match_selected(); }); });
    connect(unmatch_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể bỏ khớp"), [this] { unmatch_selected(); }); });
    connect(remove_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xóa sao kê"), [this] { remove_selected_statement(); }); });
    load_when_shown({this}, failed, [this] { reload(); });
}

QString BankReconciliationTab::account() const { return account_combo->currentData().toString(); }
QString BankReconciliationTab::from() const { return from_date->date().toString(Qt::ISODate); }
QString BankReconciliationTab::to() const { return to_date->date().toString(Qt::ISODate); }

// Replaces the held report and redraws both tables from it. Row i of each table stands for element
// i of statement_lines or unmatched_book, so sorting a table, or filling it from elsewhere, would
// make the actions below work on the wrong record.
void BankReconciliationTab::reload() {
    report = br::reconciliation_report(conn, account(), from(), to());
    const auto& r = *report;
    // The calls to arg() must stay in this order. The first fills %1 to %4 at once, as that
    // overload takes only strings, and each later call fills the lowest number left: the count
    // goes to %5, the book total to %6, its count to %7 and the difference to %8.
    summary_label->setText(QStringLiteral("Số dư sổ sách đến %1: %2    |    Tổng sao kê trong kỳ: %3    |    Sao kê "
                                          "chưa khớp: %4 (%5 dòng)    |    Sổ sách chưa khớp: %6 (%7 dòng)    |    "
                                          "Chênh lệch còn treo: %8")
                               .arg(date_utils::format_date_vn(to()), dong(r.book_balance), dong(r.statement_total),
                                    dong(r.unmatched_statement_total))
                               .arg(r.unmatched_statement_count())
                               .arg(dong(r.unmatched_book_total))
                               .arg(r.unmatched_book.size())
                               .arg(dong(r.diff)));
    // setItem() hands each new item to the table, which deletes the one it replaces, so a repeated
    // reload does not pile them up.
    statement_table->setRowCount(static_cast<int>(r.statement_lines.size()));
    for (int i = 0; i < statement_table->rowCount(); ++i) {
        const auto& l = r.statement_lines[static_cast<size_t>(i)];
        // Lines of one day and one text are told apart by their ids.
        QTableWidgetItem* day = date_item(l.stmt_date);
        day->setData(RECORD_ID_ROLE, l.id);
        statement_table->setItem(i, 0, day);
        statement_table->setItem(i, 1, new QTableWidgetItem(l.description.value_or(QString())));
        statement_table->setItem(i, 2, money_item(l.amount));
        statement_table->setItem(
            i, 3,
            new QTableWidgetItem(l.matched_journal_line_id ? QStringLiteral("Đã khớp") : QStringLiteral("Chưa khớp")));
        statement_table->setItem(i, 4, new QTableWidgetItem(l.voucher_no.value_or(QString())));
    }
    // Unlike the statement table, which also shows matched lines, this one has only the entries
    // still without a partner.
    book_table->setRowCount(static_cast<int>(r.unmatched_book.size()));
    for (int i = 0; i < book_table->rowCount(); ++i) {
        const auto& l = r.unmatched_book[static_cast<size_t>(i)];
        QTableWidgetItem* day = date_item(l.voucher_date);
        day->setData(RECORD_ID_ROLE, l.id);
        book_table->setItem(i, 0, day);
        book_table->setItem(i, 1, new QTableWidgetItem(l.voucher_no));
        book_table->setItem(i, 2, money_item(l.signed_amount));
    }
}

// Runs in stages: choose the file, read it, ask for the order of the dates if the file leaves it
// open, store the lines, report, refresh. The results live outside the guarded block because the
// message after it needs them.
void BankReconciliationTab::import_csv() {
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file sao kê"), QString(),
                                             QStringLiteral("Excel/CSV (*.xlsx *.csv);;Excel (*.xlsx);;CSV (*.csv)"));
    // An empty path means that the file dialog was cancelled.
    if (path.isEmpty()) return;
    br::ImportResult result;
    br::StatementFile file;
    std::optional<date_utils::SlashOrder> order;
    bool declined = false;  // the user declined the dates' order: nothing read
    const bool done = guard(this, QStringLiteral("Lỗi đọc file"), [&] {
        if (account().isEmpty()) throw RefusalError(QStringLiteral("Chưa có tài khoản ngân hàng để nhập sao kê."));
        // Read off the GUI thread; dates that read both ways in a file that
        // does not tell their order are read as the user says. Its lines are
        // read and stored off the GUI thread too (a statement of a year's
        // lines takes a second), all or nothing.
        file = read_off_gui_thread([&] { return br::read_statement_file(path); });
        // The question is asked only when the file needs it, thanks to the short circuit.
        // Cancelling leaves order empty and returns from the block without an error, which the
        // guard cannot tell from success; declined carries that difference to the check below.
        if (file.dates.needs_order() && !(order = ask_date_order(this, file.dates))) {
            declined = true;
            return;
        }
        // Read here on the GUI thread, since account() looks at a widget and the function below
        // runs on another thread. That function also writes through the connection it is given,
        // not through the tab's.
        const QString account_code = account();
        result = write_off_gui_thread(conn, [&](db::Connection& own) {
            return br::import_statement_lines(own, account_code, br::statement_rows(file, order), file.file_name);
        });
        // Settles the order actually used, also where no question was asked, because the message
        // below dereferences it.
        order = date_order::order_to_read(file.dates, order);
    });
    if (!done || declined) return;
    QString said = QStringLiteral("Đã nhập %1 dòng sao kê.").arg(result.stored);
    // The order told where it is not the plain day-first of a Vietnamese bank.
    if (*order == date_utils::SlashOrder::month_first || file.dates.needs_order())
        said += QLatin1Char(' ') + date_order::said(file.dates, *order);
    // A row number above 0 marks an opening balance row that was left out; 0 means there was none.
    if (file.opening_row > 0)
        said += QStringLiteral(" Bỏ qua dòng %1 (số dư đầu kỳ, không có số tiền).").arg(file.opening_row);
    if (file.hidden_rows > 0) said += QStringLiteral(" Bỏ qua %1 dòng bị ẩn trong bảng tính.").arg(file.hidden_rows);
    if (const auto& same = result.already_stored; !same.empty()) {
        // Named, the first of them, so that the user sees what was left out.
        constexpr size_t NAMED = 10;
        said += QStringLiteral(" Bỏ qua %1 dòng đã có từ trước (cùng ngày, số tiền và diễn giải với dòng đã nhập):")
                    .arg(same.size());
        // Lists at most ten of the skipped lines. With 13 of them, ten are written out and the
        // tail says 3 more; with exactly ten there is no tail.
        for (size_t i = 0; i < same.size() && i < NAMED; ++i)
            said += QStringLiteral("\n- %1 | %2 | %3")
                        .arg(date_utils::format_date_vn(same[i].stmt_date), same[i].description,
                             numtext::money(same[i].amount));
        if (same.size() > NAMED) said += QStringLiteral("\n... và %1 dòng khác.").arg(same.size() - NAMED);
    }
    prompts().information(this, QStringLiteral("Đã nhập"), said);
    // Guarded apart from the import: the lines are already stored at this point, so a failing
    // refresh must not be shown as a file that could not be read.
    guard(this, QStringLiteral("Không thể đối chiếu"), [this] { reload(); });
}

void BankReconciliationTab::auto_match() {
    const int n = br::auto_match(conn, account(), from(), to());
    prompts().information(this, QStringLiteral("Đã khớp tự động"), QStringLiteral("Đã khớp thêm %1 cặp.").arg(n));
    reload();
}

// Pairs the selected statement line with the selected book entry, whatever their dates or amounts;
// this method compares neither. Without a report, or with a row missing in either table, it only
// warns.
void BankReconciliationTab::manual_match_selected() {
    const int stmt_row = chosen_row(statement_table);
    const int book_row = chosen_row(book_table);
    if (!report || stmt_row < 0 || book_row < 0) {
        prompts().warning(this, QStringLiteral("Chưa chọn đủ"),
                          QStringLiteral("Chọn 1 dòng sao kê và 1 dòng sổ sách để khớp."));
        return;
    }
    // The rows index the report drawn last, and at() throws instead of reading past its end should
    // the two ever differ. The book entry comes from the unmatched list, but the statement line
    // may be one already matched, since that table shows them all.
    br::match_manual(conn, report->statement_lines.at(static_cast<size_t>(stmt_row)).id,
                     report->unmatched_book.at(static_cast<size_t>(book_row)).id);
    reload();
}

// Returns the report's line for the selected row, or null after warning with the caller's hint, so
// a caller only has to stop. The pointer leads into the held report and is dead after the next
// reload(); take what is needed from it first.
const br::StatementReportLine* BankReconciliationTab::chosen_statement_line(const QString& hint) {
    const int row = chosen_row(statement_table);
    if (!report || row < 0) {
        prompts().warning(this, QStringLiteral("Chưa chọn dòng"), hint);
        return nullptr;
    }
    return &report->statement_lines.at(static_cast<size_t>(row));
}

void BankReconciliationTab::unmatch_selected() {
    if (const auto* line = chosen_statement_line(QStringLiteral("Chọn 1 dòng sao kê đã khớp để bỏ khớp."))) {
        br::unmatch(conn, line->id);
        reload();
    }
}

// Removes the whole import that the selected line came in with, not just that line. The import's
// details are read before the deletion, so the final message can still give the number of lines.
void BankReconciliationTab::remove_selected_statement() {
    const auto* chosen = chosen_statement_line(
        QStringLiteral("Chọn 1 dòng của sao kê cần xóa: mọi dòng của lần nhập chứa nó sẽ bị xóa."));
    if (!chosen) return;
    const auto& line = *chosen;
    // Ends the action through an exception, which the guard around the button's call shows to the
    // user.
    if (!line.statement_id) throw RefusalError(QStringLiteral("Dòng sao kê này không thuộc lần nhập nào."));
    const br::StatementImport s = br::statement_import(conn, *line.statement_id);
    // A statement with matched lines is refused as it is, without a question.
    if (s.matched == 0) {
        // Brings its own leading space, so that the sentence has no gap when the import has no
        // file name.
        const QString from = s.file_name.isEmpty() ? QString() : QStringLiteral(" từ file %1").arg(s.file_name);
        // The count fills %1 first, then the five strings fill %2 to %6 in a single pass, so a
        // file name that contains something like %4 is not taken for a placeholder. The time is
        // cut from the stored text: for "2025-03-04 14:25:10" the first 10 characters are the date
        // and the 6 from position 10 are " 14:25", space included.
        if (!prompts().question(this, QStringLiteral("Xóa sao kê đã nhập"),
                                QStringLiteral("Xóa cả %1 dòng sao kê của lần nhập lúc %2%3 (ngày %4 đến %5, tổng "
                                               "%6)? Các dòng này chưa khớp với sổ sách; có thể nhập lại file sau.")
                                    .arg(s.lines)
                                    .arg(date_utils::format_date_vn(s.imported_at.left(10)) + s.imported_at.mid(10, 6),
                                         from, date_utils::format_date_vn(s.first_date),
                                         date_utils::format_date_vn(s.last_date), dong(s.total))))
            return;
    }
    // Also reached with matched lines, for which no question was asked; the refusal comes from
    // this call, and the message and the reload after it are then skipped.
    br::remove_statement(conn, s.id);
    prompts().information(this, QStringLiteral("Đã xóa"), QStringLiteral("Đã xóa %1 dòng sao kê.").arg(s.lines));
    reload();
}

}  // namespace ui
