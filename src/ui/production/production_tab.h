#pragma once
// The sidebar section "Sản xuất - giá thành": a note on the costing method
// over ten pages in a fixed order under fixed titles, each built through one
// function below. The fourth page, "Phân bổ chi phí sản xuất", is a host of its own
// with five pages.
//
// Whenever the current page changes the section reloads the page turned to
// (SectionPage::refresh_page; the cost host reloads its own page on view), so
// that what one page saved shows on every page the user turns to, and a
// change of page reads no more than the page shown. A failure of that reload
// is written to the program's error output and the page is shown as it was;
// the lists whose reads grow with the books (the orders, the cost entries,
// the outputs) read them off the GUI thread and show a failure when it comes.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace ui {

class WrapTabWidget;

namespace production_tab {

class OrdersTab;
class MaterialForm;
class IssueMaterialTab;
class ReturnMaterialTab;
class ReceiveFinishedGoodsTab;
class TransferFinishedGoodsTab;
class OrderCostTab;
class OrderCostAllocationTab;
class OrderCostEntriesTab;
class OutputEntriesTab;
class AdvancedCostingTab;
class AssembleTab;
class DisassembleTab;

// "Phân bổ chi phí sản xuất": labour and overhead of one order, their
// allocation over several orders, and the list of the cost entries.
class ProductionCostAllocationTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    explicit ProductionCostAllocationTab(db::Connection& conn);

    // Reloads its page on view. A failure is thrown on.
    void refresh_page() override;

    WrapTabWidget* sub_tabs = nullptr;
    OrderCostTab* labor_tab = nullptr;
    OrderCostTab* overhead_tab = nullptr;
    OrderCostAllocationTab* labor_alloc_tab = nullptr;
    OrderCostAllocationTab* overhead_alloc_tab = nullptr;
    OrderCostEntriesTab* entries_tab = nullptr;
};

}  // namespace production_tab

namespace production_pages {

// Each builds the page shown under `title`.
QWidget* orders(db::Connection& conn, const QString& title);
QWidget* issue_material(db::Connection& conn, const QString& title);
QWidget* return_material(db::Connection& conn, const QString& title);
QWidget* cost_allocation(db::Connection& conn, const QString& title);
QWidget* receive_finished_goods(db::Connection& conn, const QString& title);
QWidget* transfer_finished_goods(db::Connection& conn, const QString& title);
QWidget* assemble(db::Connection& conn, const QString& title);
QWidget* disassemble(db::Connection& conn, const QString& title);
QWidget* advanced_costing(db::Connection& conn, const QString& title);
QWidget* output_entries(db::Connection& conn, const QString& title);

}  // namespace production_pages

class ProductionTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit ProductionTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    // Reloads the page on view; a failure is thrown on (the change of page
    // writes it to the error output).
    void refresh_shown();

    QLabel* note_label = nullptr;
    WrapTabWidget* sub_tabs = nullptr;
    // The pages; a field is null while its page could not be built.
    production_tab::OrdersTab* orders_tab = nullptr;
    production_tab::IssueMaterialTab* issue_tab = nullptr;
    production_tab::ReturnMaterialTab* return_tab = nullptr;
    production_tab::ReceiveFinishedGoodsTab* receive_tab = nullptr;
    production_tab::TransferFinishedGoodsTab* transfer_tab = nullptr;
    production_tab::AssembleTab* assemble_tab = nullptr;
    production_tab::DisassembleTab* disassemble_tab = nullptr;
    production_tab::ProductionCostAllocationTab* cost_allocation_tab = nullptr;
    production_tab::AdvancedCostingTab* advanced_tab = nullptr;
    production_tab::OutputEntriesTab* output_entries_tab = nullptr;
};

}  // namespace ui
