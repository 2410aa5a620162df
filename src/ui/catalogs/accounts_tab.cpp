/*
 * Shows the chart of accounts in a table and edits it through one row of inputs below. Typing in
 * the search box, a successful save and a successful removal all lead to reload, which queries the
 * accounts again with the current search text. Saving and removing go through chart_of_accounts,
 * and errors from it are shown to the user, leaving the inputs and the table as they were.
 */
#include "ui/catalogs/accounts_tab.h"

#include "catalogs/accounts.h"
#include "core/errors.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// The signals are connected and the first reload runs only after all widgets exist, since the
// handlers read them without null checks. The unsaved-work tracker receives add_account as its
// save action, so that method has to work without a button click; it calls work_saved only after
// the account is stored.
AccountsTab::AccountsTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    search_box = add_search_row(layout);
    search_box->setPlaceholderText(QStringLiteral("Tìm theo mã hoặc tên tài khoản..."));
    table = catalog_table({QStringLiteral("Số hiệu TK"), QStringLiteral("Tên tài khoản"), QStringLiteral("TK cấp trên"),
                           QStringLiteral("Loại tài khoản")});
    layout->addWidget(table);

    auto* form = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Số hiệu TK (vd: 1111)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên tài khoản"));
    parent_input = new QLineEdit;
    parent_input->setPlaceholderText(QStringLiteral("TK cấp trên (nếu có)"));
    type_input = new QComboBox;
    // The type key is stored as item data beside its display name; add_account reads that key back
    // as an integer, so the wording of the names can change freely.
    for (const auto& [type, name] : chart_of_accounts::ACCOUNT_TYPE_NAMES)
        type_input->addItem(QString::fromUtf8(name), type);
    auto* add_button = new QPushButton(QStringLiteral("Thêm / Cập nhật tài khoản"));
    auto* delete_button = new QPushButton(QStringLiteral("Xóa tài khoản"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{code_input, name_input, parent_input, type_input, add_button, delete_button})
        form->addWidget(w);
    layout->addLayout(form);

    connect(search_box, &QLineEdit::textChanged, this, [this] { reload(); });
    connect(add_button, &QPushButton::clicked, this, [this] { add_account(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_account(); });
    track_unsaved_work(this, [this] { add_account(); });
    reload();
}

// Runs on every change of the search text. The rows are fetched before the table is resized, so a
// failed query leaves the previous list in place.
void AccountsTab::reload() {
    guard(this, QStringLiteral("Lỗi"), [this] {
        const auto rows = chart_of_accounts::list_accounts(conn, search_box->text().trimmed());
        table->setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < table->rowCount(); ++r) {
            const db::Row& row = rows[static_cast<size_t>(r)];
            table->setItem(r, 0, new QTableWidgetItem(row.text("code")));
            table->setItem(r, 1, new QTableWidgetItem(row.text("name")));
            table->setItem(r, 2, new QTableWidgetItem(row.text("parent_code")));
            table->setItem(r, 3,
                           new QTableWidgetItem(chart_of_accounts::account_type_name(row.integer("account_type"))));
        }
    });
}

// Code and name are required after trimming, so blanks alone are refused. An empty parent is
// passed as nullopt, which keeps "no parent" distinct from a parent with an empty code.
void AccountsTab::add_account() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    const QString parent = parent_input->text().trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập Số hiệu TK và Tên tài khoản."));
        return;
    }
    try {
        chart_of_accounts::upsert_account(conn, code, name,
                                          parent.isEmpty() ? std::nullopt : std::optional<QString>(parent),
                                          type_input->currentData().toInt());
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Lỗi"), error_text(e));  // the database's own message
        // Leaving here keeps the typed values for another try and does not report the work as
        // saved.
        return;
    }
    code_input->clear();
    name_input->clear();
    parent_input->clear();
    work_saved(this);
    // The search text still applies, so an account that does not match it is saved but not listed.
    reload();
}

// Does nothing when no row is chosen or the row has no code cell. The code is copied out of the
// table before the question opens, so the account named in the question is the one deactivated.
void AccountsTab::delete_account() {
    const int r = chosen_row(table);
    if (r < 0 || !table->item(r, 0)) return;
    const QString code = table->item(r, 0)->text();
    if (!prompts().question(this, QStringLiteral("Xác nhận"),
                            QStringLiteral("Xóa tài khoản ") + code + QStringLiteral("?")))
        return;
    // The list is read again only if the deactivation succeeded; otherwise the guard has reported
    // the error and the row stays.
    if (guard(this, QStringLiteral("Lỗi"), [&] { chart_of_accounts::deactivate_account(conn, code); })) reload();
}

}  // namespace ui
