// The cash count screen.
#include "ui/cash/cash_count_tab.h"

#include "cash/cash_count.h"
#include "core/app_clock.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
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
// Dates go to record_cash_count and cash_count_history as text in this one form, so the saved day
// and the limits of the history range are written alike.
const QString COUNT_DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
// Subtracted from today while today itself stays in the range, so the list spans 31 calendar days:
// on 31 March it starts at 1 March.
constexpr int HISTORY_DAYS = 30;
}  // namespace

// The combo is created without a parent, so the caller has to place it in a layout or give it an
// owner. The bare code travels as item data, which spares callers from cutting it out of the "code
// - name" label. Without matching accounts the combo is empty and its current data is invalid, a
// case save_count handles.
QComboBox* make_cash_account_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    for (const db::Row& row : cash_count::cash_accounts(conn)) {
        const QString code = row.text(QStringLiteral("code"));
        combo->addItem(code + QStringLiteral(" - ") + row.text(QStringLiteral("name")), code);
    }
    return combo;
}

// Widgets are created without parents and pass to this screen when the layout takes them in. The
// history is loaded last because reload_history fills `table`, which must exist with its six
// columns by then; a new column has to be added both here and there.
CashCountTab::CashCountTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* intro = new QLabel(
        QStringLiteral("Nhập số tiền mặt đếm được thực tế tại quỹ, phần mềm tự tính số dư sổ sách tại thời điểm đó "
                       "và hiển thị chênh lệch. Nên thực hiện định kỳ (hàng ngày/hàng tuần) để phát hiện sai "
                       "sót/gian lận sớm."));
    intro->setWordWrap(true);
    account_combo = make_cash_account_combo(conn);
    count_date = date_box(app_clock::today());
    actual_input = new AmountBox;
    note_input = new QLineEdit;
    note_input->setPlaceholderText(QStringLiteral("Ghi chú (nếu có)"));
    save_button = new QPushButton(QStringLiteral("Ghi nhận kiểm kê"));
    result_label = new QLabel;
    table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Ngày"), QStringLiteral("Quỹ"), QStringLiteral("Sổ sách"),
                                      QStringLiteral("Thực tế"), QStringLiteral("Chênh lệch"),
                                      QStringLiteral("Ghi chú")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the user drag the width of the note column.
    table->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Interactive);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    auto* input_row = new FieldRow;
    input_row->addWidget(new QLabel(QStringLiteral("Quỹ:")));
    input_row->addWidget(account_combo);
    input_row->addWidget(new QLabel(QStringLiteral("Ngày kiểm kê:")));
    input_row->addWidget(count_date);
    input_row->addWidget(new QLabel(QStringLiteral("Số tiền thực tế:")));
    input_row->addWidget(actual_input);
    input_row->addWidget(note_input);
    input_row->addWidget(save_button);
    layout->addLayout(input_row);
    layout->addWidget(result_label);
    layout->addWidget(new QLabel(QStringLiteral("Lịch sử kiểm kê (30 ngày gần nhất):")));
    layout->addWidget(table);

    connect(save_button, &QPushButton::clicked, this, [this] { save_count(); });
    reload_history();
}

void CashCountTab::save_count() {
    const QVariant account = account_combo->currentData();
    // An empty combo gives an invalid QVariant, which becomes nullopt rather than an empty code,
    // so record_cash_count can tell that no account was chosen.
    const std::optional<QString> account_code =
        account.isValid() ? std::optional<QString>(account.toString()) : std::nullopt;
    const QString date = count_date->date().toString(COUNT_DATE_FORMAT);
    double actual = 0;
    // Reading the amount can throw. The guard then returns false, and the method leaves before
    // anything is recorded or cleared.
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { actual = actual_input->amount(); })) return;
    const QString note = note_input->text().trimmed();

    // A count that cannot be recorded (no cash account, a database error) is
    // a warning, and the screen stays as it was.
    cash_count::CountResult result;
    try {
        // The user name is looked up inside the try as well, so a failure there ends in the same
        // warning instead of escaping from the click handler.
        result = cash_count::record_cash_count(conn, account_code, date, actual, note, db::get_current_username(conn));
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Không thể ghi nhận kiểm kê"), error_text(e));
        return;
    }

    const QString book = QStringLiteral("Sổ sách: ") + numtext::money(result.book_amount);
    // Differences smaller than one đồng in either direction count as a match: 0.4 is reported as
    // no difference, while -1 is reported as THIẾU. The sign picks the word and the amount is
    // shown without it, so -50,000 reads as THIẾU with 50,000.
    if (std::abs(result.variance) < 1) {
        result_label->setText(book + QStringLiteral(". Khớp với thực tế — không chênh lệch."));
    } else {
        const QString word = result.variance > 0 ? QStringLiteral("THỪA") : QStringLiteral("THIẾU");
        result_label->setText(book + QStringLiteral("    Thực tế: ") + numtext::money(actual) +
                              QStringLiteral("    Chênh lệch: ") + word + QStringLiteral(" ") +
                              numtext::money(std::abs(result.variance)));
    }
    // Reached only once the count is recorded. The fund and date stay chosen, and the result text
    // stays visible beside the refreshed history.
    actual_input->setValue(0);
    note_input->clear();
    reload_history();
}

// The query runs before the table is touched, so if it throws, the guard reports it and the rows
// already listed remain.
void CashCountTab::reload_history() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        const QDate today = app_clock::today();
        const auto counts = cash_count::cash_count_history(
            conn, today.addDays(-HISTORY_DAYS).toString(COUNT_DATE_FORMAT), today.toString(COUNT_DATE_FORMAT));
        // Rows must exist before setItem can place anything in them. The table owns its items and
        // deletes those it replaces or drops when it shrinks.
        table->setRowCount(static_cast<int>(counts.size()));
        for (int r = 0; r < static_cast<int>(counts.size()); ++r) {
            const db::Row& count = counts[static_cast<size_t>(r)];
            const double book = count.real(QStringLiteral("book_amount"));
            const double actual = count.real(QStringLiteral("actual_amount"));
            table->setItem(r, 0, date_item(count.text(QStringLiteral("count_date"))));
            table->setItem(r, 1, new QTableWidgetItem(count.text(QStringLiteral("account_code"))));
            table->setItem(r, 2, money_item(book));
            table->setItem(r, 3, money_item(actual));
            // Worked out again from the two stored amounts: 4,950,000 counted against a book
            // balance of 5,000,000 gives -50,000, a shortage. The one-đồng tolerance of save_count
            // is not applied here.
            table->setItem(r, 4, money_item(actual - book));
            table->setItem(r, 5, new QTableWidgetItem(count.text(QStringLiteral("note"))));
        }
    });
}

void CashCountTab::set_fiscal_year(int) {}

}  // namespace ui
