/*
 * Shows the items in use above a form that registers a new one. reload() starts two separate
 * background reads, one for the list and one for the purchase choices, each with its own loader.
 * Choosing a purchase may fill in the cost and the start date, and add_item() checks the form,
 * registers the item by its kind, clears the fields that belong to that item and reloads. The cost
 * box and filled_cost work as a pair: together they tell a cost the form put there from one the
 * user typed.
 */
#include "ui/assets/register_tab.h"

#include "core/app_clock.h"
#include "ui/assets/asset_widgets.h"
#include "ui/assets/kind_texts.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/expense_combos.h"
#include "ui/widgets/field_grid.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

RegisterTab::RegisterTab(db::Connection& conn, fixed_assets::Kind kind)
    : kind(kind),
      conn(conn),
      loader(new ReportLoader(conn, nullptr, this)),
      purchase_loader(new ReportLoader(conn, nullptr, this)) {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    auto* layout = new QVBoxLayout(this);
    table = make_item_list_table(kind);
    layout->addWidget(table);

    code_input = new QLineEdit;
    code_input->setPlaceholderText(texts.code_placeholder);
    name_input = new QLineEdit;
    name_input->setPlaceholderText(texts.name_placeholder);
    cost_input = make_figure_box();
    start_date_input = date_box(app_clock::today());
    months_input = whole_number_box(1, texts.months_max, texts.months_default);
    carried_input = make_figure_box();
    carried_input->setToolTip(texts.carried_placeholder);
    carried_months_input = whole_number_box(0, texts.months_max, 0);
    expense_account_input = make_expense_account_combo();
    purchase_input = make_purchase_combo();
    fill_purchase_combo(purchase_input, {});
    // Qt emits activated only for a choice made by the user, so refilling the combo or clearing it
    // after a registration does not run purchase_chosen().
    connect(purchase_input, &QComboBox::activated, this, [this] { purchase_chosen(); });
    auto* add_button = new QPushButton(texts.register_button);
    connect(add_button, &QPushButton::clicked, this, [this] { add_item(); });
    // Gives add_item() as the action that saves the typed form. An early return from it never
    // reaches work_saved(), so a refused form still counts as unsaved.
    track_unsaved_work(this, [this] { add_item(); });

    // Each field beside its name, two to a row, so that the form fits a
    // small screen.
    QGridLayout* form = field_grid({{texts.list_headers.at(0) + QLatin1Char(':'), code_input},
                                    {texts.name_label, name_input},
                                    {texts.list_headers.at(2) + QLatin1Char(':'), cost_input},
                                    {texts.start_label, start_date_input},
                                    {texts.months_label, months_input},
                                    {QStringLiteral("TK chi phí:"), expense_account_input}});
    // Kept in a constant because adding the label raises rowCount(), and the combo must land in
    // the same row. It spans columns 1 to 3 of the four.
    const int purchase_row = form->rowCount();
    form->addWidget(new QLabel(QStringLiteral("Chứng từ mua:")), purchase_row, 0);
    form->addWidget(purchase_input, purchase_row, 1, 1, 3);
    auto* last = new QHBoxLayout;
    last->addWidget(new QLabel(texts.carried_placeholder + QLatin1Char(':')));
    last->addWidget(carried_input, 1);
    last->addWidget(new QLabel(texts.carried_months_label));
    last->addWidget(carried_months_input);
    form->addLayout(last, form->rowCount(), 0, 1, 4);
    form->addWidget(add_button, form->rowCount(), 3, Qt::AlignRight);
    layout->addLayout(form);

    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void RegisterTab::reload() {
    load_item_list(*loader, this, table, kind);
    // The reading function runs off the GUI thread, so it uses the connection it is handed, which
    // hides the member of the same name, and a copied kind. Only the second function, given the
    // rows, touches the combo.
    start_read<std::vector<db::Row>>(
        *purchase_loader, [kind = kind](db::Connection& conn) { return fixed_assets::purchase_choices(conn, kind); },
        [this](std::vector<db::Row>& rows) { fill_purchase_combo(purchase_input, rows); },
        [this](const std::function<void()>& show) { run_reload(this, show); });
}

void RegisterTab::finish_load() { finish_loads(this); }

void RegisterTab::purchase_chosen() {
    const std::optional<double> rest = chosen_purchase_rest(purchase_input);
    if (!rest) return;
    // A cost typed stays; one an earlier choice put there follows this one,
    // with its date.
    const double shown = cost_input->value();
    // Example: a first choice puts in 12,000,000, which filled_cost remembers. A second choice
    // finds the box unchanged and replaces it. Had the user typed 11,500,000 in between, the
    // values differ and both the cost and the start date stay as they are. A box at 0 takes the
    // new values.
    if (shown != 0 && (!filled_cost || shown != *filled_cost)) return;
    cost_input->setValue(*rest);
    // Read back from the box instead of copied from the purchase, so that the exact comparison
    // above holds even if the box alters a value it is given.
    filled_cost = cost_input->value();
    const QDate date = QDate::fromString(chosen_purchase_date(purchase_input), Qt::ISODate);
    if (date.isValid()) start_date_input->setDate(date);
}

void RegisterTab::add_item() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    // What a box could not read is named before anything else.
    if (!guard(this, QStringLiteral("Không hợp lệ"), [&] { refuse_unread_entries(this); })) return;
    const double cost = cost_input->value();
    // The cost box shows 0 until it is filled, so 0 counts as missing here.
    if (code.isEmpty() || name.isEmpty() || cost == 0) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), texts.missing_data);
        return;
    }
    const fixed_assets::Carried carried{carried_input->value(), carried_months_input->whole()};
    const std::optional<fixed_assets::Purchase> purchase = chosen_purchase(purchase_input);
    if (!purchase) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), texts.missing_purchase);
        return;
    }
    const QString start_date = start_date_input->date().toString(Qt::ISODate);
    const int months = months_input->whole();
    const QString expense_account = expense_account_input->currentData().toString();
    // A refusal returns before anything is cleared, which leaves the form as typed for correction.
    if (!guard(this, QStringLiteral("Không thể đăng ký"), [&] {
            if (kind == fixed_assets::Kind::asset)
                fixed_assets::register_asset(conn, code, name, cost, start_date, months,
                                             {.expense_account = expense_account}, carried, *purchase);
            else
                fixed_assets::register_tool(conn, code, name, cost, start_date, months,
                                            {.expense_account = expense_account}, carried, *purchase);
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), texts.registered + code + QStringLiteral("."));
    code_input->clear();
    name_input->clear();
    cost_input->setValue(0);
    // Without this, the next item's typed cost could equal the old remembered one and be
    // overwritten by a later choice of purchase. The start date, months and expense account are
    // not reset and carry over to the next item.
    filled_cost.reset();
    carried_input->setValue(0);
    carried_months_input->setValue(0);
    purchase_input->setCurrentIndex(-1);
    work_saved(this);
    reload();
}

}  // namespace ui
