/*
 * Shows the active contracts in a table and adds new ones from a row of inputs under it. The
 * constructor builds the widgets, starts the tracking of unsaved work and fills the table. A save
 * started by the button or by the tracker goes through add_contract, which reads the inputs,
 * checks them, stores the contract, empties the text fields and reloads the table.
 */
#include "ui/catalogs/contracts_tab.h"

#include "catalogs/contracts.h"
#include "catalogs/partners.h"
#include "core/app_clock.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

ContractsTab::ContractsTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã HĐ"), QStringLiteral("Tên hợp đồng"),
                                      QStringLiteral("Đối tác"), QStringLiteral("Giá trị"),
                                      QStringLiteral("Thời hạn")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    auto* row = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã HĐ (vd: HD001)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên hợp đồng"));
    partner_combo = new QComboBox;
    // partner_combo must exist before this call, which clears and fills it.
    load_partners();
    value_input = new QLineEdit;
    value_input->setPlaceholderText(QStringLiteral("Giá trị HĐ"));
    // Read once, so that the start date and the default end date derive from the same day even
    // around midnight.
    const QDate today = app_clock::today();
    start_date_input = date_box(today);
    end_date_input = date_box(contracts::default_end_date(today));
    add_button = new QPushButton(QStringLiteral("Thêm hợp đồng"));
    // The outer guard is for what add_contract throws outside its own guards, which carry more
    // exact titles.
    connect(add_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { add_contract(); }); });
    for (QWidget* w : std::initializer_list<QWidget*>{code_input, name_input, partner_combo, value_input,
                                                      start_date_input, end_date_input, add_button})
        row->addWidget(w);
    layout->addLayout(row);

    track_unsaved_work(this, [this] { guard(this, QStringLiteral("Lỗi"), [this] { add_contract(); }); });
    reload();
}

void ContractsTab::load_partners() {
    partner_combo->clear();
    // The null item data is what add_contract tests to leave partner_id unset.
    partner_combo->addItem(QStringLiteral("(Không có)"), QVariant());
    for (const db::Row& p : partners::partner_choices(conn))
        partner_combo->addItem(p.text(QStringLiteral("code")) + QStringLiteral(" - ") + p.text(QStringLiteral("name")),
                               p.integer(QStringLiteral("id")));
}

void ContractsTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void ContractsTab::_reload_body() {
    const std::vector<db::Row> rows = contracts::list_active(conn);
    // Surplus rows are dropped with their items; the cells of the remaining rows are replaced
    // below, and setItem deletes the item it replaces.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& c = rows[static_cast<size_t>(r)];
        auto* code = new QTableWidgetItem(c.text(QStringLiteral("code")));
        code->setData(Qt::UserRole + 1, c.integer(QStringLiteral("id")));
        table->setItem(r, 0, code);
        table->setItem(r, 1, new QTableWidgetItem(c.text(QStringLiteral("name"))));
        table->setItem(r, 2, new QTableWidgetItem(c.text(QStringLiteral("partner_name"))));
        // A missing value stays apart from 0: a null column gives nullopt, a stored 0 gives 0.0,
        // and value_text receives the difference.
        const std::optional<double> value =
            c.is_null(QStringLiteral("value")) ? std::nullopt : std::optional<double>(c.real(QStringLiteral("value")));
        table->setItem(r, 3, new QTableWidgetItem(contracts::value_text(value)));
        table->setItem(r, 4,
                       new QTableWidgetItem(contracts::term_text(c.opt_text(QStringLiteral("start_date")),
                                                                 c.opt_text(QStringLiteral("end_date")))));
    }
}

// Stores the typed contract in steps that stop at the first refusal: code and name, then the
// value, then the database. An early return leaves the inputs as typed, so the user can correct
// them and try again.
void ContractsTab::add_contract() {
    contracts::NewContract c;
    c.code = code_input->text().trimmed();
    c.name = name_input->text().trimmed();
    if (!guard(this, QString::fromUtf8(contracts::MISSING_TITLE),
               [&] { contracts::require_code_and_name(c.code, c.name); }))
        return;
    if (!guard(this, QString::fromUtf8(contracts::INVALID_TITLE),
               [&] { c.value = contracts::read_value(value_input->text()); }))
        return;
    if (!partner_combo->currentData().isNull()) c.partner_id = partner_combo->currentData().toLongLong();
    // ISO text with the year first: 5 March 2030 becomes 2030-03-05.
    c.start_date = start_date_input->date().toString(Qt::ISODate);
    c.end_date = end_date_input->date().toString(Qt::ISODate);
    if (!guard(this, QString::fromUtf8(contracts::ADD_REFUSED_TITLE), [&] { contracts::add_contract(conn, c); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã thêm hợp đồng %1.").arg(c.code));
    // Partner and dates keep their choice for the next contract. The text fields are emptied
    // before work_saved, so the state reported as saved is the cleared form.
    code_input->clear();
    name_input->clear();
    value_input->clear();
    work_saved(this);
    reload();
}

}  // namespace ui
