#pragma once
// The sidebar section "Kế toán công trình": a note on how project costs are
// booked over eight pages (purchases used straight on a project, material
// issued and returned, a cost charged to one project, a common cost
// allocated by coefficient or by percentage, the handover, the list of
// allocation entries).
//
// Whenever the current page changes, the section refills what the page
// turned to shows of the books: its project list (the first open project
// current again), the item list of a material page, the handover's cost
// line, an allocation table (the weights typed are dropped) or the list of
// entries, so that what one page saved shows on every page the user turns
// to, and a change of page reads no more than the page shown. A failure is
// written to the program's error output and the page is shown as it was.

#include "core/db.h"
#include "ui/stock/entry_list.h"
#include "ui/stock/wip_cost_forms.h"
#include "ui/stock/wip_material_form.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class AmountBox;
class VoucherToolBar;
class WrapTabWidget;

namespace construction_tab {

// The credit accounts a project cost is charged against (label, account).
inline const inventory_tab::CreditAccounts COST_ACCOUNT_OPTIONS = {
    {QStringLiteral("331 - Phải trả người bán (thuê ngoài)"), QStringLiteral("331")},
    {QStringLiteral("334 - Phải trả người lao động"), QStringLiteral("334")},
    {QStringLiteral("111 - Tiền mặt"), QStringLiteral("111")},
    {QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112")},
};

// Material issued to or returned from an open project, on the shared
// material form (ui/stock/wip_material_form.h) with the open projects as its
// targets and the active materials, tools and goods as its items.
class MaterialForm : public inventory_tab::WipMaterialForm, public LoadsItems {
    Q_OBJECT
public:
    MaterialForm(db::Connection& conn, const inventory_tab::WipMaterialConfig& config)
        : WipMaterialForm(conn, config), project_combo(target_combo) {}

    // Refills the items (152, 153, 156, active, by code).
    void load_items() override { WipMaterialForm::load_items(); }
    QComboBox* loaded_item_combo() const override { return item_combo; }

    QComboBox* const project_combo;
};

// Material issued to a project ("PXK", through the stock engine); the line
// shows the item's whole stock and average cost.
class IssueMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const inventory_tab::WipMaterialConfig CONFIG;
    explicit IssueMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), stock_label(info_label) {}
    void update_stock_info() { update_info(); }

    QLabel* const stock_label;
};

// Surplus material taken back from a project ("NLNVL"); the line shows what
// the project used, returned and may still return of the item.
class ReturnMaterialTab : public MaterialForm {
    Q_OBJECT
public:
    static const inventory_tab::WipMaterialConfig CONFIG;
    explicit ReturnMaterialTab(db::Connection& conn) : MaterialForm(conn, CONFIG), available_label(info_label) {}
    void update_available_info() { update_info(); }

    QLabel* const available_label;
};

// One cost charged to one open project ("CPCT") under the page's source.
class OtherCostTab : public inventory_tab::WipCostForm {
    Q_OBJECT
public:
    OtherCostTab(db::Connection& conn, const QString& source = QStringLiteral("other"),
                 const QString& button_text = QStringLiteral("Ghi nhận chi phí công trình"),
                 const QString& default_description = QStringLiteral("Chi phí công trình"));

    const QString source;
    QComboBox* const project_combo;
};

// One total spread over the open projects ("PBCP") by coefficient or by
// percentage ("coefficient" / "ratio"); the percentages must make 100 within
// 0.01.
class AllocationTab : public inventory_tab::WipAllocationForm {
    Q_OBJECT
public:
    AllocationTab(db::Connection& conn, const QString& mode, const QString& button_text, const QString& weight_label);

    // Reads the open projects again and rebuilds the table: every weight back
    // to 0, the shares empty.
    void load_projects() { load_targets(); }

    const QString mode;
};

// The entries of direct purchases, direct charges and allocations, newest
// first: the shared entry list (ui/stock/entry_list.h), read off the GUI
// thread.
class AllocationEntriesTab : public EntryList {
    Q_OBJECT
public:
    static const EntryListConfig CONFIG;
    explicit AllocationEntriesTab(db::Connection& conn) : EntryList(conn, CONFIG) {}
};

// The handover of a project: its collected cost to 632, the project closed;
// and the deletion of a handover, which reopens its project.
class CloseProjectTab : public QWidget {
    Q_OBJECT
public:
    explicit CloseProjectTab(db::Connection& conn);
    // "Tổng chi phí đã tập hợp cho công trình: <cost>" of the chosen project.
    void update_cost_info();
    void save();
    // Refills the projects handed over: "CT001 - <name> (KCCT..., dd/MM/yyyy)".
    void load_handed_over();
    // "Xóa bàn giao": after the question, deletes the handover of the project
    // chosen among those handed over.
    void delete_handover();

    db::Connection& conn;
    QComboBox* project_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* cost_label = nullptr;
    QPushButton* save_button = nullptr;
    QComboBox* handed_over_combo = nullptr;
    QPushButton* delete_button = nullptr;
};

}  // namespace construction_tab

class ConstructionTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit ConstructionTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }
    // The open projects (id, code, name) by code, read anew.
    std::vector<db::Row> _open_projects() const;
    // Refills the page on view (see above); a failure is thrown on.
    void refresh_shown();

    db::Connection& conn;
    QLabel* note_label = nullptr;
    WrapTabWidget* sub_tabs = nullptr;
    construction_tab::OtherCostTab* direct_material_tab = nullptr;
    construction_tab::IssueMaterialTab* issue_tab = nullptr;
    construction_tab::ReturnMaterialTab* return_tab = nullptr;
    construction_tab::OtherCostTab* direct_alloc_tab = nullptr;
    construction_tab::AllocationTab* coefficient_tab = nullptr;
    construction_tab::AllocationTab* ratio_tab = nullptr;
    construction_tab::CloseProjectTab* close_tab = nullptr;
    construction_tab::AllocationEntriesTab* allocation_entries_tab = nullptr;
};

}  // namespace ui
