// The production section.
#include "ui/production/production_tab.h"

#include "core/errors.h"
#include "production/production.h"
#include "ui/production/advanced_costing_tab.h"
#include "ui/production/assembly_tabs.h"
#include "ui/production/cost_tabs.h"
#include "ui/production/entry_lists.h"
#include "ui/production/material_tabs.h"
#include "ui/production/orders_tab.h"
#include "ui/production/receive_tabs.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace ui {
namespace production_tab {
namespace {

// Reloads the page on view of `tabs`.
void refresh_shown(const WrapTabWidget* tabs) {
    // The cast goes sideways from QWidget to the SectionPage interface, which a page inherits
    // beside its widget base. It gives null for a widget without that interface, and such a page
    // is simply not reloaded.
    if (auto* page = dynamic_cast<SectionPage*>(tabs->widget(tabs->currentIndex()))) page->refresh_page();
}

// Runs the reload of a change of page. Nothing leaves the delivery of the
// signal: a failure goes to the error output and the section stays as it is.
void run_pass(const char* section, const std::function<void()>& pass) {
    // Qt does not support exceptions passing through signal delivery, and both tab change handlers
    // run their reload through here.
    try {
        pass();
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("%1: không tải lại được trang: %2").arg(QString::fromUtf8(section), error_text(e));
    }
}

// The check at run time gives null when the widget is of another class than Page, where a static
// cast would give a pointer that must not be used.
template <class Page>
Page* page_as(QWidget* page) {
    return dynamic_cast<Page*>(page);
}

}  // namespace

// Builds a direct form and a split form for each of the two cost elements, plus the list of
// recorded entries. The codes "labor" and "overhead" are what the forms pass on with each posting,
// so they must match the codes the production module knows; the Vietnamese texts are for display
// only.
ProductionCostAllocationTab::ProductionCostAllocationTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    labor_tab = new OrderCostTab(conn, QStringLiteral("labor"), QStringLiteral("Ghi nhận chi phí nhân công"),
                                 QStringLiteral("Chi phí nhân công trực tiếp"));
    overhead_tab = new OrderCostTab(conn, QStringLiteral("overhead"), QStringLiteral("Ghi nhận chi phí SXC"),
                                    QStringLiteral("Chi phí sản xuất chung"));
    labor_alloc_tab = new OrderCostAllocationTab(conn, QStringLiteral("labor"), production::METHOD_COEFFICIENT,
                                                 QStringLiteral("Phân bổ tiền lương"), QStringLiteral("Hệ số"));
    overhead_alloc_tab = new OrderCostAllocationTab(conn, QStringLiteral("overhead"), production::METHOD_COEFFICIENT,
                                                    QStringLiteral("Phân bổ chi phí SXC"), QStringLiteral("Hệ số"));
    entries_tab = new OrderCostEntriesTab(conn);
    // The tabs are grouped by cost element, one order first and several orders second, which
    // differs from the order of construction above.
    sub_tabs->addTab(labor_tab, QStringLiteral("Chi phí nhân công (1 lệnh)"));
    sub_tabs->addTab(labor_alloc_tab, QStringLiteral("Phân bổ tiền lương (nhiều lệnh)"));
    sub_tabs->addTab(overhead_tab, QStringLiteral("Chi phí SXC (1 lệnh)"));
    sub_tabs->addTab(overhead_alloc_tab, QStringLiteral("Phân bổ chi phí SXC (nhiều lệnh)"));
    sub_tabs->addTab(entries_tab, QStringLiteral("Chứng từ phân bổ CPSX"));
    // Connected once the pages are in: building reloads nothing.
    connect(sub_tabs, &WrapTabWidget::currentChanged, this,
            [this] { run_pass("Phân bổ chi phí sản xuất", [this] { refresh_page(); }); });
    layout->addWidget(sub_tabs);
}

// Passes the reload down to the sub-page on view. The others are left alone and are read again
// when the user turns to them.
void ProductionCostAllocationTab::refresh_page() { refresh_shown(sub_tabs); }

}  // namespace production_tab

namespace production_pages {

using namespace production_tab;

// These functions share one signature so that the section can keep them in a table of function
// pointers. The second argument, the page's title, is unused by all of them. Each page is created
// without a parent and joins the section when it is added as a tab.
QWidget* orders(db::Connection& conn, const QString&) { return new OrdersTab(conn); }
QWidget* issue_material(db::Connection& conn, const QString&) { return new IssueMaterialTab(conn); }
QWidget* return_material(db::Connection& conn, const QString&) { return new ReturnMaterialTab(conn); }
QWidget* cost_allocation(db::Connection& conn, const QString&) { return new ProductionCostAllocationTab(conn); }
QWidget* receive_finished_goods(db::Connection& conn, const QString&) { return new ReceiveFinishedGoodsTab(conn); }
QWidget* transfer_finished_goods(db::Connection& conn, const QString&) { return new TransferFinishedGoodsTab(conn); }
QWidget* assemble(db::Connection& conn, const QString&) { return new AssembleTab(conn); }
QWidget* disassemble(db::Connection& conn, const QString&) { return new DisassembleTab(conn); }
QWidget* advanced_costing(db::Connection& conn, const QString&) { return new AdvancedCostingTab(conn); }
QWidget* output_entries(db::Connection& conn, const QString&) { return new OutputEntriesTab(conn); }

}  // namespace production_pages

// Builds all the pages from one table, adds them as tabs in a different order, then keeps a typed
// pointer to each. The change of tab is connected last.
ProductionTab::ProductionTab(db::Connection& conn) {
    namespace pages = production_pages;
    using namespace production_tab;
    auto* layout = new QVBoxLayout(this);
    // For example, material of 6,000,000, labour of 3,000,000 and overhead of 1,000,000 over 100
    // finished units give 10,000,000 / 100 = 100,000 per unit by the formula in this note.
    note_label = new QLabel(QStringLiteral(
        "Kế toán sản xuất - giá thành: giá thành đơn vị = (chi phí NVL trực tiếp + chi phí nhân công + chi phí sản "
        "xuất chung đã ghi nhận cho lệnh) / số lượng thành phẩm nhập kho. Ghi nhận chi phí nhân công/SXC ở mục "
        "'Phân bổ chi phí sản xuất' trước khi nhập thành phẩm. Mỗi lệnh sản xuất chỉ nhập kho thành phẩm một lần."));
    note_label->setWordWrap(true);
    layout->addWidget(note_label);
    sub_tabs = new WrapTabWidget;

    // Ties a tab's title to the function that makes its page. built stays null until the loop
    // below fills it in.
    struct Page {
        const char* title;
        QWidget* (*make)(db::Connection&, const QString&);
        QWidget* built = nullptr;
    };
    // In the order of construction; shown in the order of `shown` below.
    Page built[] = {{"Lệnh sản xuất", &pages::orders},
                    {"Xuất nguyên vật liệu", &pages::issue_material},
                    {"Nhập lại nguyên vật liệu", &pages::return_material},
                    {"Nhập thành phẩm", &pages::receive_finished_goods},
                    {"Chuyển thành phẩm", &pages::transfer_finished_goods},
                    {"Lắp ráp", &pages::assemble},
                    {"Tháo dỡ", &pages::disassemble},
                    {"Phân bổ chi phí sản xuất", &pages::cost_allocation},
                    {"Phân bổ, tính giá thành", &pages::advanced_costing},
                    {"Chứng từ phân bổ", &pages::output_entries}};
    for (Page& page : built) {
        // The titles are plain char literals in UTF-8, so they are decoded explicitly to keep the
        // Vietnamese letters.
        const QString title = QString::fromUtf8(page.title);
        page.built = build_page(title, [&] { return page.make(conn, title); });
    }
    // The numbers are positions in built, not tab positions. The cost allocation page, built[7],
    // is shown as the fourth tab, before the receipt of finished goods, and this moves entries 3
    // to 6 one place to the right. A page added to the table must be added here too, or it is
    // built without ever being shown.
    for (int i : {0, 1, 2, 7, 3, 4, 5, 6, 8, 9}) sub_tabs->addTab(built[i].built, QString::fromUtf8(built[i].title));

    // The indexes follow the table above and not the order of the tabs. Inserting an entry into
    // the table shifts those after it, and a pointer left on the wrong index becomes null through
    // page_as.
    orders_tab = page_as<OrdersTab>(built[0].built);
    issue_tab = page_as<IssueMaterialTab>(built[1].built);
    return_tab = page_as<ReturnMaterialTab>(built[2].built);
    receive_tab = page_as<ReceiveFinishedGoodsTab>(built[3].built);
    transfer_tab = page_as<TransferFinishedGoodsTab>(built[4].built);
    assemble_tab = page_as<AssembleTab>(built[5].built);
    disassemble_tab = page_as<DisassembleTab>(built[6].built);
    cost_allocation_tab = page_as<ProductionCostAllocationTab>(built[7].built);
    advanced_tab = page_as<AdvancedCostingTab>(built[8].built);
    output_entries_tab = page_as<OutputEntriesTab>(built[9].built);

    // Connected once the pages are in: building reloads nothing.
    connect(sub_tabs, &WrapTabWidget::currentChanged, this,
            [this] { production_tab::run_pass("Sản xuất - giá thành", [this] { refresh_shown(); }); });
    layout->addWidget(sub_tabs);
}

// The namespace has to be written out: inside the class the plain name finds this method, which
// takes no argument, and hides the free function.
void ProductionTab::refresh_shown() { production_tab::refresh_shown(sub_tabs); }

}  // namespace ui
