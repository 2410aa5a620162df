// The cash and bank section and the list pages of its forms.
#include "ui/cash/cash_bank_tab.h"

#include "cash/cash_vouchers.h"
#include "ui/cash/bank_reconciliation_tab.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/cash/cash_count_tab.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// Builds the tab strip of the cash and bank section and the pages that list posted vouchers. For
// each voucher spec the section adds an entry form and, right after it, a list page that takes the
// form's own table and row actions into its layout, so the form goes on filling widgets that stand
// on another page. Batch printing collects voucher ids from the selected rows and hands them back
// to the form, which does the printing.
CashBankRecentTab::CashBankRecentTab(CashBankVoucherTab* voucher_tab) : voucher_tab(voucher_tab) {
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(
        QStringLiteral("Danh sách phiếu gần đây (đã ghi sổ) - chọn 1 phiếu rồi bấm 'Xem' để xem lại, 'Sửa' để nạp "
                       "lại vào form và chỉnh sửa, 'Xóa' nếu muốn xóa hẳn:"));
    caption->setWordWrap(true);  // a long line never widens the page
    layout->addWidget(caption);
    layout->addWidget(voucher_tab->row_actions);
    layout->addWidget(voucher_tab->table);
    if (voucher_tab->voucher_type == QLatin1String("PT") || voucher_tab->voucher_type == QLatin1String("PC")) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Chọn nhiều dòng (giữ Ctrl/Shift) rồi bấm:")));
        print_button = new QPushButton(QStringLiteral("In hàng loạt các phiếu đã chọn"));
        connect(print_button, &QPushButton::clicked, this, [this] { print_selected(); });
        row->addWidget(print_button);
        row->addStretch();
        layout->addLayout(row);
    }
}

void CashBankRecentTab::print_selected() {
    QTableWidget* table = voucher_tab->table;
    std::vector<qint64> ids;
    // selectedRows() yields one index for each fully selected row; the id is then read from the
    // column 0 item, where the form's _fill_row stored it under Qt::UserRole.
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
        if (const QTableWidgetItem* number = table->item(index.row(), 0))
            ids.push_back(number->data(Qt::UserRole).toLongLong());
    }
    // An empty list is handed over too: print_batch answers it with a message.
    voucher_tab->print_batch(ids);
}

CashBankTab::CashBankTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    for (const cash_vouchers::VoucherSpec& spec : cash_vouchers::VOUCHER_SPECS) {
        const QString title = QString::fromUtf8(spec.title);
        auto* form = new CashBankVoucherTab(conn, QString::fromUtf8(spec.voucher_type), title,
                                            QString::fromUtf8(spec.fixed_account), QString::fromUtf8(spec.fixed_label),
                                            QString::fromUtf8(spec.other_label), QString::fromUtf8(spec.fixed_side));
        sub_tabs->addTab(form, title);
        // Editing starts on the list page, so the form calls this once a voucher is loaded, to
        // bring its own page forward.
        form->on_edit_start = [this, form] { sub_tabs->setCurrentWidget(form); };
        sub_tabs->addTab(new CashBankRecentTab(form), QStringLiteral("Danh sách ") + title.toLower());
    }
    sub_tabs->addTab(new CashCountTab(conn), QStringLiteral("Kiểm kê quỹ tiền mặt"));
    const QString reconciliation = QStringLiteral("Đối chiếu sao kê ngân hàng");
    sub_tabs->addTab(build_page(reconciliation, [&]() -> QWidget* { return new BankReconciliationTab(conn); }),
                     reconciliation);
    layout->addWidget(sub_tabs);
}

}  // namespace ui
