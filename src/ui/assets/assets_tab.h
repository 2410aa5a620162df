#pragma once
// The sidebar section "Tài sản, công cụ, chi phí": registration and
// correction of fixed assets and of tools and costs spread over months, and
// the monthly allocation vouchers. Each change of page reloads the list of
// the page turned to (off the GUI thread), so that what one page registered,
// corrected or disposed of shows on every page the user turns to.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

namespace ui {

class AssetRegisterTab;
class AssetEditListTab;
class ToolRegisterTab;
class ToolEditListTab;
class DepreciationTab;
class ToolAllocationTab;
class WrapTabWidget;

// Chứng từ phân bổ: tính & lập chứng từ khấu hao TSCĐ và phân bổ CCDC theo kỳ.
class AllocationVouchersTab : public QWidget {
    Q_OBJECT
public:
    explicit AllocationVouchersTab(db::Connection& conn);

    WrapTabWidget* sub_tabs;
    DepreciationTab* depreciation_tab;
    ToolAllocationTab* tool_allocation_tab;
};

class AssetsTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit AssetsTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }
    // Reloads the list of the page on view.
    void refresh_shown();

    WrapTabWidget* sub_tabs;
    AssetRegisterTab* register_asset_tab;
    AssetEditListTab* edit_asset_tab;
    ToolRegisterTab* register_tool_tab;
    ToolEditListTab* edit_tool_tab;
    AllocationVouchersTab* allocation_vouchers_tab;
};

}  // namespace ui
