/*
 * Lists construction projects in combo boxes and in a register table, and creates new ones from a
 * row of inputs. The tab's constructor builds the widgets, loads the partners, registers the
 * create action with the unsaved-work tracking and then fills the table. Creating runs from the
 * form through its checks to the construction module; after a success the typed texts are cleared,
 * the work is marked as saved and the table is read again. A failed check or a refused creation
 * returns early with the inputs as typed, so the user can correct them and try again.
 */
#include "ui/construction/projects_tab.h"

#include "construction/construction.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "ui/catalogs/quick_add.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::construction_tab {

QComboBox* make_open_project_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    fill_projects(combo, construction::list_open_projects(conn));
    return combo;
}

void fill_projects(QComboBox* combo, const std::vector<db::Row>& projects) {
    // Clearing drops the user's choice, and Qt makes the first entry added to an empty combo
    // current. Slots on currentIndexChanged therefore run during a refill, and with no projects
    // the index stays -1 and currentData() is invalid.
    combo->clear();
    for (const db::Row& project : projects)
        combo->addItem(
            project.text(QStringLiteral("code")) + QStringLiteral(" - ") + project.text(QStringLiteral("name")),
            project.integer(QStringLiteral("id")));
    // Only a combo that was already searchable has its search set up again over the new entries; a
    // plain one stays plain.
    if (is_searchable(combo)) search_own_entries(combo);
}

ProjectsTab::ProjectsTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã CT"), QStringLiteral("Tên công trình"),
                                      QStringLiteral("Chủ đầu tư"), QStringLiteral("Giá trị HĐ"),
                                      QStringLiteral("CP đã tập hợp"), QStringLiteral("Trạng thái")});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table);

    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã CT (vd: CT001)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên công trình"));
    partner_combo = new QComboBox;
    search_own_entries(partner_combo, QStringLiteral("partner"));
    contract_value_input = new QLineEdit;
    contract_value_input->setPlaceholderText(QStringLiteral("Giá trị hợp đồng"));
    date_input = date_box(app_clock::today(), 115);
    auto* create_button = new QPushButton(QStringLiteral("Tạo công trình"));
    connect(create_button, &QPushButton::clicked, this, [this] { create_project(); });
    auto* form = new QHBoxLayout;
    form->addWidget(code_input);
    form->addWidget(name_input);
    form->addWidget(partner_row(conn, partner_combo, QStringLiteral("customer"), QStringLiteral("+ KH mới...")));
    form->addWidget(contract_value_input);
    form->addWidget(date_input);
    form->addWidget(create_button);
    layout->addLayout(form);

    load_partners();
    // The tracking gets the same action as the button; work_saved() at the end of create_project()
    // is its counterpart.
    track_unsaved_work(this, [this] { create_project(); });
    reload();
}

void ProjectsTab::load_partners() {
    partner_combo->clear();
    // The invalid QVariant marks "no investor": create_project() turns it into an empty optional
    // instead of a partner id.
    partner_combo->addItem(QStringLiteral("(Không có)"), QVariant());
    add_catalog_entries(partner_combo, conn, QStringLiteral("partner"));
    search_own_entries(partner_combo);
}

void ProjectsTab::reload() {
    // Read before the table is touched, so a read that throws leaves the rows on screen as they
    // were.
    const std::vector<db::Row> projects = construction::list_projects(conn);
    table->setRowCount(static_cast<int>(projects.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& project = projects[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(project.text(QStringLiteral("code"))));
        table->setItem(r, 1, new QTableWidgetItem(project.text(QStringLiteral("name"))));
        table->setItem(r, 2, new QTableWidgetItem(project.text(QStringLiteral("partner_name"))));
        const double value = project.real(QStringLiteral("contract_value"));
        // A contract value of 0 gives a blank cell, while a collected cost of 0 still goes through
        // money_item().
        table->setItem(r, 3, value != 0 ? money_item(value) : new QTableWidgetItem);
        table->setItem(r, 4, money_item(project.real(QStringLiteral("total_cost"))));
        // Any status other than "closed" is shown as under construction.
        table->setItem(r, 5,
                       new QTableWidgetItem(project.text(QStringLiteral("status")) == QStringLiteral("closed")
                                                ? QStringLiteral("Đã nghiệm thu")
                                                : QStringLiteral("Đang thi công")));
    }
}

void ProjectsTab::create_project() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập Mã công trình và Tên công trình."));
        return;
    }
    // Runs before the amount and the date are taken from their inputs, so that no value is used
    // from an entry refused here.
    if (!guard(this, QStringLiteral("Không hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const QString value_text = contract_value_input->text().trimmed();
    // Stays empty when the field is blank or holds only spaces, which keeps "no contract value"
    // apart from a typed 0. Text that parse_figure() cannot read ends the creation with a warning.
    std::optional<double> value;
    if (!value_text.isEmpty()) {
        const std::optional<numtext::Figure> figure = numtext::parse_figure(value_text);
        if (figure) value = figure->value;
        if (!figure) {
            prompts().warning(this, QStringLiteral("Không hợp lệ"), QStringLiteral("Giá trị hợp đồng phải là số."));
            return;
        }
    }
    const QVariant partner = partner_combo->currentData();
    const QString start = date_input->date().toString(Qt::ISODate);
    if (!guard(this, QStringLiteral("Không thể tạo"), [&] {
            construction::create_project(conn, code, name,
                                         partner.isValid() ? std::optional<qint64>(partner.toLongLong()) : std::nullopt,
                                         start, value);
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã tạo công trình %1.").arg(code));
    // Reached only once the project is created. The partner and the start date are not reset here.
    code_input->clear();
    name_input->clear();
    contract_value_input->clear();
    work_saved(this);
    reload();
}

}  // namespace ui::construction_tab
