/*
 * Fills a four-column table with the vouchers that attachments::find_vouchers returns for the
 * typed text, and hands back the id of the chosen one. The constructor builds the widgets, wires
 * them and runs a first search; the search button runs it again. The `rows` of the last search and
 * the table are filled in step, so a table row number is also an index into `rows`. The id comes
 * from there, since no cell holds it.
 */
#include "ui/widgets/pick_voucher_dialog.h"

#include "ledger/attachments.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/table_items.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

PickVoucherDialog::PickVoucherDialog(db::Connection& conn, const QString& voucher_type)
    : QDialog(nullptr), conn(conn), voucher_type(voucher_type) {
    setWindowTitle(QStringLiteral("Sao chép từ chứng từ đã có"));
    resize(600, 400);

    search_input = new QLineEdit;
    search_input->setPlaceholderText(QStringLiteral("Tìm theo số CT hoặc diễn giải..."));
    auto* search_btn = new QPushButton(QStringLiteral("Tìm"));
    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Số CT"), QStringLiteral("Loại CT"), QStringLiteral("Ngày CT"), QStringLiteral("Diễn giải")});
    table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Set before the first fill, so that a later search that lists the chosen voucher again,
    // perhaps on another row, can move the choice along with it.
    keep_chosen_row(table);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(search_input);
    search_row->addWidget(search_btn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search_row);
    layout->addWidget(table);
    layout->addWidget(buttons);

    connect(search_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không tìm được chứng từ"), [this] { search(); }); });
    // Accepting does not check the choice: OK with no row chosen still gives Accepted, and
    // selected_voucher_id() then has no value.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    // Runs outside guard(): an error of this first search leaves the constructor and reaches
    // whoever opens the picker.
    search();
}

void PickVoucherDialog::search() {
    const QString text = search_input->text().trimmed();
    // If the search throws, neither `rows` nor the table has been touched yet, so the two still
    // match. An empty voucher_type is passed as no value, which leaves the type open.
    rows = attachments::find_vouchers(conn, text, std::nullopt, std::nullopt,
                                      voucher_type.isEmpty() ? std::nullopt : std::optional<QString>(voucher_type));
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(row.text(QStringLiteral("voucher_no"))));
        table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("voucher_type"))));
        table->setItem(r, 2, date_item(row.text(QStringLiteral("voucher_date"))));
        table->setItem(r, 3, new QTableWidgetItem(row.text(QStringLiteral("description"))));
    }
}

std::optional<qint64> PickVoucherDialog::selected_voucher_id() const {
    const int r = chosen_row(table);
    // chosen_row() answers -1 when the current row is not selected or is hidden; the upper bound
    // keeps the index inside `rows`.
    if (r < 0 || r >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<size_t>(r)].integer(QStringLiteral("id"));
}

}  // namespace ui
