/*
 * Builds the ledger section as one page holding six sub-tabs, and decides which off-balance
 * accounts its last two tabs offer. Each tab pairs a title with a function that creates its
 * screen; build_page() receives both and returns the widget that is added. The accounts are split
 * so that 002 has its own tab and the others share one, both shown by the same OffBalanceTab
 * class.
 */
#include "ui/ledger/general_ledger_tab.h"

#include "ledger/general_ledger_extras.h"
#include "ui/ledger/debt_offset_tab.h"
#include "ui/ledger/expense_allocation_tab.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QVBoxLayout>

namespace ui {

// The list must not be empty: OffBalanceTab takes an empty list to mean every off-balance account.
AccountList material_off_balance_accounts() {
    return {{QStringLiteral("002"), QStringLiteral("Vật tư, hàng hóa nhận giữ hộ, nhận gia công")}};
}

AccountList general_off_balance_accounts() {
    AccountList out;
    // The codes are compared as QLatin1String so that their characters are compared, not pointers.
    // Dropping 002 here keeps it from being offered on both off-balance tabs.
    for (const auto& [code, name] : general_ledger_extras::OFF_BALANCE_ACCOUNTS)
        if (QLatin1String(code) != QLatin1String("002"))
            out.emplace_back(QString::fromUtf8(code), QString::fromUtf8(name));
    return out;
}

GeneralLedgerTab::GeneralLedgerTab(db::Connection& conn, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    // The title goes both to build_page() and to the tab, so the two cannot differ.
    const auto add = [this](const QString& title, const std::function<QWidget*()>& make) {
        sub_tabs->addTab(build_page(title, make), title);
    };
    add(QStringLiteral("Phân bổ chi phí bằng tiền"), [&]() -> QWidget* { return new ExpenseAllocationTab(conn); });
    add(QStringLiteral("Bù trừ công nợ"), [&]() -> QWidget* { return new DebtOffsetTab(conn); });
    add(QStringLiteral("Hoá đơn huỷ"), [&]() -> QWidget* { return new VoidInvoiceTab(conn); });
    add(QStringLiteral("Hoá đơn bổ sung"), [&]() -> QWidget* { return new SupplementInvoiceTab(conn); });
    add(QStringLiteral("Kế toán ngoài bảng"), [&]() -> QWidget* {
        return new OffBalanceTab(conn, general_off_balance_accounts(),
                                 QStringLiteral("Theo dõi các khoản ngoài bảng cân đối kế toán (tài sản thuê ngoài, "
                                                "hàng nhận bán hộ, nợ khó đòi đã xử lý, ngoại tệ, nguồn vốn khấu "
                                                "hao...)."));
    });
    add(QStringLiteral("Vật tư ngoài bảng"), [&]() -> QWidget* {
        return new OffBalanceTab(conn, material_off_balance_accounts(),
                                 QStringLiteral("Theo dõi vật tư, hàng hóa nhận giữ hộ hoặc nhận gia công cho bên "
                                                "khác (TK 002) - không thuộc quyền sở hữu của đơn vị."));
    });
    layout->addWidget(sub_tabs);
}

}  // namespace ui
