/*
 * Gathers costs on construction projects and closes a project by transferring its total. The
 * issue, return, cost and allocation pages are shared forms set up here by configs, which supply
 * labels, a voucher type and callbacks; the callbacks pass what the form collected to the
 * construction module. CloseProjectTab works in both directions: save hands a project over,
 * delete_handover reopens it. ConstructionTab owns the pages and refreshes the one that comes to
 * the front, because work on one page changes what another has to offer.
 */
#include "ui/construction/construction_tab.h"

#include "construction/construction.h"
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "ui/construction/projects_tab.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace ui {
namespace construction_tab {

using inventory_tab::current_id;

namespace {

const QString MISSING_TITLE = QStringLiteral("Thiếu dữ liệu");
const QString SUCCESS_TITLE = QStringLiteral("Thành công");
const QString LOAD_FAILED_TITLE = QStringLiteral("Lỗi");

// ---------------------------------------------------------------- material lines and postings

void fill_open_projects(db::Connection& conn, QComboBox* combo) {
    // Offers open projects alone, so a project already handed over cannot be picked for an issue
    // or a return. Both material configs use this as their project loader.
    fill_projects(combo, construction::list_open_projects(conn));
}

// Gives the text about what can still be returned, built from the issued and returned quantities
// of this item on this project. Without a project there is nothing to count against, and the text
// is empty.
QString returnable(db::Connection& conn, std::optional<qint64> project_id, qint64 item_id) {
    if (!project_id) return QString();
    const construction::IssuedAndReturned used = construction::material_issued_and_returned(conn, *project_id, item_id);
    return inventory_tab::returnable_line(used.issued_qty, used.returned_qty);
}

// Posts the issue and words the success message. The unit cost is not an input: the posting works
// it out and returns it, so the message can be built only afterwards. An exception from the
// posting passes through and no message results.
QString post_issue(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity, const QString& date,
                   const QString& voucher_no, const QString& description) {
    const double unit_cost =
        construction::issue_material_to_project(conn, project_id, item_id, quantity, date, voucher_no, description)
            .unit_cost;
    return QStringLiteral("Đã xuất NVL, phiếu %1, giá vốn %2/đvt.").arg(voucher_no, numtext::money(unit_cost));
}

// Counterpart of post_issue with the same parameters, so that either fits the same slot of
// WipMaterialConfig. Its message carries no cost.
QString post_return(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity, const QString& date,
                    const QString& voucher_no, const QString& description) {
    construction::return_material_from_project(conn, project_id, item_id, quantity, date, voucher_no, description);
    return QStringLiteral("Đã lập phiếu nhập lại NVL %1.").arg(voucher_no);
}

}  // namespace

// ---------------------------------------------------------------- material issue and return

const QString PROJECT_LABEL = QStringLiteral("Công trình:");
const QString ITEM_LABEL = QStringLiteral("Vật tư:");
const QString MISSING_MATERIAL = QStringLiteral("Vui lòng chọn công trình, vật tư và nhập số lượng.");

// The values are matched to the fields by position, so swapping two strings would compile and
// silently mislabel the page. The shared labels must stay defined above both configs: objects at
// namespace scope in one source file that need dynamic initialisation are initialised in order of
// definition.
const inventory_tab::WipMaterialConfig IssueMaterialTab::CONFIG = {
    PROJECT_LABEL,
    ITEM_LABEL,
    MISSING_MATERIAL,
    QStringLiteral("Ngày xuất:"),
    QStringLiteral("Số lượng:"),
    QStringLiteral("Xuất NVL cho công trình"),
    QStringLiteral("PXK"),
    QStringLiteral("Xuất NVL cho công trình"),
    QStringLiteral("Không thể xuất kho"),
    false,
    &fill_open_projects,
    &inventory::wip_materials,
    &inventory_tab::stock_line,
    &post_issue,
    QStringLiteral("project"),
};

// Uses the same project and item loaders as the issue page. The difference in behaviour comes from
// the flag, from returnable in place of the stock line, and from post_return as the posting.
const inventory_tab::WipMaterialConfig ReturnMaterialTab::CONFIG = {
    PROJECT_LABEL,
    ITEM_LABEL,
    MISSING_MATERIAL,
    QStringLiteral("Ngày nhập lại:"),
    QStringLiteral("Số lượng nhập lại:"),
    QStringLiteral("Nhập lại NVL thừa"),
    QStringLiteral("NLNVL"),
    QStringLiteral("Nhập lại NVL thừa"),
    QStringLiteral("Không thể nhập lại"),
    true,
    &fill_open_projects,
    &inventory::wip_materials,
    &returnable,
    &post_return,
    QStringLiteral("project"),
};

// ---------------------------------------------------------------- one project

namespace {

// Builds the config of a direct cost page. The source is captured by value because the lambda is
// kept in the config and runs long after this function has returned; a reference to the parameter
// could dangle by then.
inventory_tab::WipCostConfig cost_config(const QString& source) {
    return {PROJECT_LABEL,
            QStringLiteral("Vui lòng chọn công trình và nhập số tiền."),
            QStringLiteral("CPCT"),
            &COST_ACCOUNT_OPTIONS,
            [source](db::Connection& conn, qint64 project_id, const QString& date, double amount,
                     const QString& credit_account, const QString& voucher_no, const QString& description,
                     std::optional<qint64> partner_id) {
                // The source goes along with each posting, which is how costs entered on two
                // otherwise identical pages can be told apart.
                construction::add_other_cost(conn, project_id, date, amount, credit_account, voucher_no, description,
                                             source, partner_id);
            },
            QStringLiteral("project")};
}

// These two fill the leading columns of the allocation grid, so the rows returned by the targets
// callback must carry "code" and "name".
QString project_code(const db::Row& project) { return project.text(QStringLiteral("code")); }
QString project_name(const db::Row& project) { return project.text(QStringLiteral("name")); }

// The source an allocation page records: its mode, anything but
// "coefficient" counting as "ratio".
QString allocation_source(const QString& mode) {
    return mode == QStringLiteral("coefficient") ? mode : QStringLiteral("ratio");
}

// Builds the config of an allocation page. As in cost_config, the source is copied into the
// posting lambda, which outlives this call.
inventory_tab::WipAllocationConfig allocation_config(const QString& source) {
    inventory_tab::WipAllocationConfig config;
    config.first_header = QStringLiteral("Mã CT");
    config.second_header = QStringLiteral("Tên công trình");
    config.voucher_type = QStringLiteral("PBCP");
    config.no_weight_text = QStringLiteral("Vui lòng nhập hệ số/tỷ lệ cho ít nhất một công trình.");
    config.ratio_text = QStringLiteral("Tổng tỷ lệ % của các công trình phải bằng 100%.");
    config.credit_accounts = &COST_ACCOUNT_OPTIONS;
    // Runs a new query on each call, so a project opened or closed in the meantime is taken into
    // account at the next load.
    config.targets = [](db::Connection& conn) { return construction::list_open_projects(conn); };
    config.first_cell = &project_code;
    config.second_cell = &project_name;
    config.post = [source](db::Connection& conn, const std::vector<inventory_tab::TargetShare>& shares,
                           const QString& date, const QString& credit_account, const QString& voucher_no,
                           const QString& description, std::optional<qint64> partner_id) {
        // The shares arrive as pairs of project id and amount and go out in a single allocate_cost
        // call under one voucher number. For example, shares (3, 600000) and (5, 400000) become
        // two allocations of one voucher, not two vouchers.
        std::vector<construction::Allocation> allocations;
        for (const auto& [project_id, amount] : shares) allocations.push_back({project_id, amount});
        construction::allocate_cost(conn, allocations, date, credit_account, voucher_no, description, source,
                                    partner_id);
    };
    return config;
}

}  // namespace

// The combo box is created in the call to the base constructor, which runs before the members are
// initialised. project_combo can therefore take over target_combo: both names point to the same
// widget, and refilling one refills the other.
OtherCostTab::OtherCostTab(db::Connection& conn, const QString& source, const QString& button_text,
                           const QString& default_description)
    : WipCostForm(conn, cost_config(source), new QComboBox, button_text, default_description),
      source(source),
      project_combo(target_combo) {
    // The member is written this->conn because a plain conn would name the constructor's
    // parameter, which the lambda does not capture.
    load_when_shown({this}, LOAD_FAILED_TITLE,
                    [this] { fill_projects(project_combo, construction::list_open_projects(this->conn)); });
}

// ---------------------------------------------------------------- allocation over projects

AllocationTab::AllocationTab(db::Connection& conn, const QString& mode, const QString& button_text,
                             const QString& weight_label)
    : WipAllocationForm(conn, allocation_config(allocation_source(mode)), mode == QStringLiteral("ratio"), button_text,
                        weight_label, construction::source_label(allocation_source(mode))),
      mode(mode) {}

// ---------------------------------------------------------------- allocation entries

namespace {

// Turns the allocation entries into six report columns. The indexes 0 to 5 have to follow the
// column order in AllocationEntriesTab::CONFIG. The stored source is replaced by its label, and
// code and name are joined, so "CT01" and "Kho A" read "CT01 - Kho A".
ReportRows read_allocation_entries(db::Connection& conn) {
    const std::vector<db::Row> rows = construction::list_allocation_entries(conn);
    ReportRows out(6);
    out.reserve(rows.size());
    for (const db::Row& row : rows)
        out.text(0, row.text(QStringLiteral("entry_date")))
            .text(1, row.text(QStringLiteral("voucher_no")))
            .text(2, construction::source_label(row.text(QStringLiteral("source"))))
            .text(3, row.text(QStringLiteral("project_code")) + QStringLiteral(" - ") +
                         row.text(QStringLiteral("project_name")))
            .text(4, row.text(QStringLiteral("description")))
            .number(5, row.real(QStringLiteral("amount")))
            .add();
    return out;
}

}  // namespace

// The headers stand in the order in which read_allocation_entries writes its cells. A column added
// or moved here needs the same change there, or values appear under the wrong heading.
const EntryListConfig AllocationEntriesTab::CONFIG = {
    {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
     text_column(QStringLiteral("Loại phân bổ")), text_column(QStringLiteral("Công trình")),
     text_column(QStringLiteral("Diễn giải")), amount_column(QStringLiteral("Số tiền"))},
    4,
    &read_allocation_entries,
};

// ---------------------------------------------------------------- handover

CloseProjectTab::CloseProjectTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    project_combo = new QComboBox;
    search_own_entries(project_combo, QStringLiteral("project"));
    date_input = date_box(app_clock::today(), 115);
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Công trình:"), project_combo);
    form->addRow(QStringLiteral("Ngày nghiệm thu:"), date_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    cost_label = new QLabel;
    layout->addWidget(cost_label);
    save_button = new QPushButton(QStringLiteral("Kết chuyển giá thành công trình"));
    // The button and the save key added below both run save, so its checks hold for either.
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    // A handover deleted reopens its project, to post a cost and hand over again.
    handed_over_combo = new QComboBox;
    delete_button = new QPushButton(QStringLiteral("Xóa bàn giao"));
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_handover(); });
    auto* handed_over = new QHBoxLayout;
    handed_over->addWidget(new QLabel(QStringLiteral("Công trình đã bàn giao:")));
    handed_over->addWidget(handed_over_combo, 1);
    handed_over->addWidget(delete_button);
    layout->addLayout(handed_over);
    layout->addStretch();
    add_save_key(this, [this] { save(); });
    // The lists are filled inside this callback and not in the constructor body, so a database
    // failure here is reported under the load title given with it.
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] {
        fill_projects(project_combo, construction::list_open_projects(this->conn));
        // Connected after the fill above, so index changes caused by that fill do not trigger a
        // cost query. The explicit update that follows then sets the label once for the project
        // that ended up current.
        connect(project_combo, &QComboBox::currentIndexChanged, this, [this] { update_cost_info(); });
        update_cost_info();
        load_handed_over();
    });
}

void CloseProjectTab::load_handed_over() {
    // addItem appends, so without the clear a second load would list the same projects twice.
    handed_over_combo->clear();
    // The four values are passed in one arg call, which substitutes them in a single pass. With
    // chained calls, a project name containing "%3" would have part of itself replaced. The id
    // stored as item data is what delete_handover reads back.
    for (const db::Row& p : construction::list_handed_over_projects(conn))
        handed_over_combo->addItem(QStringLiteral("%1 - %2 (%3, %4)")
                                       .arg(p.text(QStringLiteral("code")), p.text(QStringLiteral("name")),
                                            p.text(QStringLiteral("voucher_no")),
                                            date_utils::format_date_vn(p.text(QStringLiteral("voucher_date")))),
                                   p.integer(QStringLiteral("id")));
}

// Works in three steps: check, question, deletion. Leaving at either of the first two changes
// nothing.
void CloseProjectTab::delete_handover() {
    const std::optional<qint64> project_id = current_id(handed_over_combo);
    if (!project_id) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn công trình đã bàn giao."));
        return;
    }
    // Filled twice: the check supplies the voucher number, project code and cost for the question,
    // then the deletion overwrites it with its own result for the closing message.
    construction::HandoverVoucher found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = construction::check_handover_deletion(conn, *project_id); }))
        return;
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"),
                            QStringLiteral("Xóa chứng từ bàn giao %1 của công trình %2 (kết chuyển %3 sang giá vốn)? "
                                           "Công trình được mở lại để ghi thêm chi phí rồi bàn giao lại.")
                                .arg(found.voucher_no, found.code, numtext::money(found.total_cost))))
        return;
    // Guarded again although the check has passed, because the deletion can still fail by itself,
    // for instance on a database error.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = construction::delete_handover(conn, *project_id); }))
        return;
    prompts().information(
        this, QStringLiteral("Đã xóa"),
        QStringLiteral("Đã xóa chứng từ bàn giao %1, công trình %2 được mở lại.").arg(found.voucher_no, found.code));
    // The reopened project has to appear among the open ones and leave the handed-over list, so
    // both are reloaded. The deletion is already done here, and a failing reload is therefore
    // reported under the load title and not as a failed deletion.
    guard(this, LOAD_FAILED_TITLE, [this] {
        fill_projects(project_combo, construction::list_open_projects(conn));
        update_cost_info();
        load_handed_over();
    });
}

// Shows the cost gathered so far on the current project, which is the total a handover would
// concern. The figure is queried anew on each call; with no project chosen the label is emptied,
// so the total of an earlier project does not linger.
void CloseProjectTab::update_cost_info() {
    const std::optional<qint64> project_id = current_id(project_combo);
    cost_label->setText(project_id ? QStringLiteral("Tổng chi phí đã tập hợp cho công trình: ") +
                                         numtext::money(construction::project_total_cost(conn, *project_id))
                                   : QString());
}

// Hands the chosen project over. The checks come first, then post_numbered supplies the voucher
// number that close_project is called with, and the messages follow once a number has come back.
void CloseProjectTab::save() {
    // Runs before any field is read, so a refused entry stops the save while nothing has been
    // posted.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> project_id = current_id(project_combo);
    if (!project_id) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn công trình."));
        return;
    }
    const QString date = inventory_tab::date_text(date_input);
    const QString description =
        inventory_tab::trimmed_or(description_input, QStringLiteral("Nghiệm thu, kết chuyển giá thành công trình"));
    // Declared outside the lambda because post_numbered returns just the voucher number. The
    // posting fills it by reference, and the total for the message is taken from it afterwards.
    construction::Handover handover;
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("KCCT"), QStringLiteral("Không thể kết chuyển"), [&](const QString& number) {
            handover = construction::close_project(conn, *project_id, date, number, description);
        });
    // Without a number there was no successful posting, so no success is announced and the
    // description stays for another try.
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE,
                          QStringLiteral("Đã kết chuyển giá thành công trình %1, phiếu %2. Công trình đã đóng.")
                              .arg(numtext::money(handover.total_cost), *voucher_no));
    description_input->clear();
    // The handover is complete at this point, so the refresh has a guard and title of its own. The
    // reload is what makes the new handover available for deletion in the lower list.
    guard(this, LOAD_FAILED_TITLE, [this] { load_handed_over(); });
}

}  // namespace construction_tab

// ---------------------------------------------------------------- the section

ConstructionTab::ConstructionTab(db::Connection& conn) : conn(conn) {
    using namespace construction_tab;
    auto* layout = new QVBoxLayout(this);
    note_label = new QLabel(QStringLiteral(
        "Kế toán công trình (đơn giản hoá): chi phí NVL, nhân công, máy thi công được tập hợp vào TK 154 theo từng "
        "công trình. Khi nghiệm thu bàn giao, toàn bộ chi phí được kết chuyển sang giá vốn (TK 632). Doanh thu công "
        "trình ghi nhận riêng qua màn hình Chứng từ mua bán / Nhập chứng từ."));
    note_label->setWordWrap(true);
    layout->addWidget(note_label);
    sub_tabs = new WrapTabWidget;

    // This page and the direct allocation page below share one class. They differ in the source
    // string recorded with their postings and in their texts, so the two source values must stay
    // distinct.
    direct_material_tab =
        new OtherCostTab(conn, QStringLiteral("direct_material"), QStringLiteral("Lập phiếu nhập xuất thẳng"),
                         QStringLiteral("Nhập xuất thẳng cho công trình"));
    issue_tab = new IssueMaterialTab(conn);
    return_tab = new ReturnMaterialTab(conn);
    direct_alloc_tab = new OtherCostTab(conn, QStringLiteral("direct_alloc"), QStringLiteral("Phân bổ trực tiếp"),
                                        QStringLiteral("Phân bổ trực tiếp chi phí công trình"));
    // The mode string does two jobs in AllocationTab: allocation_source turns it into the recorded
    // source, and a comparison with "ratio" sets the flag passed to WipAllocationForm. Here the
    // flag is false, on the ratio page it is true.
    coefficient_tab = new AllocationTab(conn, QStringLiteral("coefficient"), QStringLiteral("Phân bổ theo hệ số"),
                                        QStringLiteral("Hệ số"));
    ratio_tab = new AllocationTab(conn, QStringLiteral("ratio"), QStringLiteral("Phân bổ theo tỷ lệ"),
                                  QStringLiteral("Tỷ lệ (%)"));
    close_tab = new CloseProjectTab(conn);
    allocation_entries_tab = new AllocationEntriesTab(conn);
    sub_tabs->addTab(direct_material_tab, QStringLiteral("Phiếu nhập xuất thẳng"));
    sub_tabs->addTab(issue_tab, QStringLiteral("Xuất nguyên vật liệu"));
    sub_tabs->addTab(return_tab, QStringLiteral("Nhập lại nguyên vật liệu"));
    sub_tabs->addTab(direct_alloc_tab, QStringLiteral("Phân bổ trực tiếp"));
    sub_tabs->addTab(coefficient_tab, QStringLiteral("Phân bổ hệ số"));
    sub_tabs->addTab(ratio_tab, QStringLiteral("Phân bổ tỷ lệ"));
    sub_tabs->addTab(close_tab, QStringLiteral("Kết chuyển giá thành"));
    sub_tabs->addTab(allocation_entries_tab, QStringLiteral("Chứng từ phân bổ"));
    // Connected once the pages are in: building reloads nothing. Nothing
    // leaves the delivery of the signal: a failure goes to the error output.
    connect(sub_tabs, &WrapTabWidget::currentChanged, this, [this] {
        try {
            refresh_shown();
        } catch (const std::exception& e) {
            qWarning().noquote()
                << QStringLiteral("Kế toán công trình: không tải lại được trang: %1").arg(error_text(e));
        }
    });
    layout->addWidget(sub_tabs);
}

// Queries the database on each call and keeps no copy, so the page being refreshed gets the
// current state.
std::vector<db::Row> ConstructionTab::_open_projects() const { return construction::list_open_projects(conn); }

// Brings the page in front up to date after work elsewhere, for example a project closed on the
// handover page that must no longer be offered for issues. Hidden pages are left alone, which
// saves their queries; they get their turn when they are shown.
void ConstructionTab::refresh_shown() {
    using namespace construction_tab;
    // Pages are recognised by pointer and not by index, so the tabs can be reordered without
    // touching this method. A new page with its own lists needs a branch here.
    const QWidget* page = sub_tabs->widget(sub_tabs->currentIndex());
    const auto projects = [this](QComboBox* combo) { fill_projects(combo, _open_projects()); };
    if (page == direct_material_tab) projects(direct_material_tab->project_combo);
    if (page == direct_alloc_tab) projects(direct_alloc_tab->project_combo);
    if (page == issue_tab) {
        projects(issue_tab->project_combo);
        issue_tab->load_items();
    }
    if (page == return_tab) {
        // What can be returned is computed for a project and an item together, so the project list
        // is brought up to date before the items.
        projects(return_tab->project_combo);
        return_tab->load_items();
    }
    if (page == coefficient_tab) coefficient_tab->load_projects();
    if (page == ratio_tab) ratio_tab->load_projects();
    if (page == close_tab) {
        projects(close_tab->project_combo);
        // Called explicitly because the refill may leave the same project current, in which case
        // no index change need be signalled, while costs posted on other pages have altered its
        // total.
        close_tab->update_cost_info();
        close_tab->load_handed_over();
    }
    // Picks up allocations posted on the coefficient and ratio pages since this list was last
    // read.
    if (page == allocation_entries_tab) allocation_entries_tab->reload();
}

}  // namespace ui
