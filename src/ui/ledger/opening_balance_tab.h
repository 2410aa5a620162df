#pragma once
// The opening balances: the six opening screens side by side, with a note on
// how to use them. The host reads and writes nothing itself.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

namespace ui {

class AccountOpeningTab;
class OffBalanceOpeningTab;
class ItemOpeningTab;
class ItemOpeningActualTab;
class ProjectOpeningTab;
class PartnerOpeningTab;
class WrapTabWidget;

class OpeningBalanceTab : public QWidget, public TakesFiscalYear, public HasSubTabs {
    Q_OBJECT
public:
    explicit OpeningBalanceTab(db::Connection& conn, QWidget* parent = nullptr);
    // Every screen dates its next save the day before `year`.
    void set_fiscal_year(int year) override;
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
    AccountOpeningTab* account_tab;
    OffBalanceOpeningTab* off_balance_tab;
    ItemOpeningTab* item_tab;
    ItemOpeningActualTab* item_actual_tab;
    ProjectOpeningTab* project_tab;
    PartnerOpeningTab* partner_tab;
};

}  // namespace ui
