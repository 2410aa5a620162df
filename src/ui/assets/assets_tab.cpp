/*
 * Builds the nested pages of the assets section and keeps their lists current. The pages are
 * handed only the database connection, so one page learns of another's changes by reading its list
 * again. That happens when the user turns to it, through refresh_shown().
 */
#include "ui/assets/assets_tab.h"

#include "ui/assets/edit_list_tab.h"
#include "ui/assets/monthly_posting_tab.h"
#include "ui/assets/register_tab.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QVBoxLayout>

namespace ui {

AllocationVouchersTab::AllocationVouchersTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    depreciation_tab = new DepreciationTab(conn);
    tool_allocation_tab = new ToolAllocationTab(conn);
    sub_tabs->addTab(depreciation_tab, QStringLiteral("Khấu hao TSCĐ"));
    sub_tabs->addTab(tool_allocation_tab, QStringLiteral("Phân bổ CCDC"));
    layout->addWidget(sub_tabs);
}

AssetsTab::AssetsTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    register_asset_tab = new AssetRegisterTab(conn);
    edit_asset_tab = new AssetEditListTab(conn);
    register_tool_tab = new ToolRegisterTab(conn);
    edit_tool_tab = new ToolEditListTab(conn);
    allocation_vouchers_tab = new AllocationVouchersTab(conn);
    sub_tabs->addTab(register_asset_tab, QStringLiteral("Đăng ký tài sản"));
    sub_tabs->addTab(edit_asset_tab, QStringLiteral("Sửa tài sản"));
    sub_tabs->addTab(register_tool_tab, QStringLiteral("Đăng ký công cụ, chi phí"));
    sub_tabs->addTab(edit_tool_tab, QStringLiteral("Sửa công cụ, chi phí"));
    sub_tabs->addTab(allocation_vouchers_tab, QStringLiteral("Chứng từ phân bổ"));
    // Connected after the pages are added, so a currentChanged sent while they go in starts no
    // reload from a half-built section.
    connect(sub_tabs, &WrapTabWidget::currentChanged, this, [this] { refresh_shown(); });
    layout->addWidget(sub_tabs);
}

void AssetsTab::refresh_shown() {
    QWidget* shown = sub_tabs->widget(sub_tabs->currentIndex());
    // qobject_cast gives null for a page of another type. The allocation vouchers page is neither
    // a RegisterTab nor an EditListTab, so turning to it reloads nothing here.
    if (auto* list = qobject_cast<RegisterTab*>(shown)) list->reload();
    if (auto* list = qobject_cast<EditListTab*>(shown)) list->reload();
}

}  // namespace ui
