/*
 * Hosts the six opening screens as sub-tabs below a note on their use, and passes a change of
 * fiscal year on to each of them.
 */
#include "ui/ledger/opening_balance_tab.h"

#include "ui/ledger/opening_screens.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

OpeningBalanceTab::OpeningBalanceTab(db::Connection& conn, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Nhập số dư đầu kỳ một lần khi bắt đầu sử dụng phần mềm. Sau khi nhập đủ 3 mục (Tài khoản, Tồn kho, Công nợ), "
        "kiểm tra dòng cân đối ở tab 'Số dư đầu kỳ TK' — nếu còn chênh lệch nghĩa là chưa nhập đủ hoặc nhập sai."));
    note->setWordWrap(true);
    layout->addWidget(note);
    sub_tabs = new WrapTabWidget;
    // Each screen fills its table in its own constructor, so the host has no loading step. They
    // are created without a parent; addTab() then places them in the tab widget's ownership.
    account_tab = new AccountOpeningTab(conn);
    off_balance_tab = new OffBalanceOpeningTab(conn);
    item_tab = new ItemOpeningTab(conn);
    item_actual_tab = new ItemOpeningActualTab(conn);
    project_tab = new ProjectOpeningTab(conn);
    partner_tab = new PartnerOpeningTab(conn);
    sub_tabs->addTab(account_tab, QStringLiteral("Số dư đầu kỳ tài khoản"));
    sub_tabs->addTab(off_balance_tab, QStringLiteral("Số dư đầu kỳ TK ngoài bảng"));
    sub_tabs->addTab(item_tab, QStringLiteral("Tồn kho đầu kỳ kế toán"));
    sub_tabs->addTab(item_actual_tab, QStringLiteral("Tồn kho đầu kỳ thực tế"));
    sub_tabs->addTab(project_tab, QStringLiteral("Số dư đầu kỳ công trình"));
    sub_tabs->addTab(partner_tab, QStringLiteral("Công nợ đầu kỳ"));
    layout->addWidget(sub_tabs);
}

void OpeningBalanceTab::set_fiscal_year(int year) {
    // The screens have six different types, so the list names their common base, OpeningScreen. A
    // screen added to the tabs must be added here too, or its date stays on the old year.
    for (OpeningScreen* screen : std::initializer_list<OpeningScreen*>{account_tab, off_balance_tab, item_tab,
                                                                       item_actual_tab, project_tab, partner_tab})
        screen->set_fiscal_year(year);
}

}  // namespace ui
