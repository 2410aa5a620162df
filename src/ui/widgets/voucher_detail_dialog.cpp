/*
 * Builds a read-only view of one voucher: header fields, goods if it has them, and its accounting
 * lines. All data is fetched once in the constructor and copied into labels and table items, so
 * the dialog does not follow later changes to the voucher. Header labels are also kept by caption,
 * which is how header_value finds them again.
 */
#include "ui/widgets/voucher_detail_dialog.h"

#include "core/date_utils.h"
#include "core/global_search.h"
#include "ui/widgets/table_items.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

// The row count is fixed here, so callers must pass the exact number of records and fill each row
// themselves.
QTableWidget* read_only_table(const QStringList& headers, int rows, QWidget* parent) {
    auto* t = new QTableWidget(rows, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

// Unit costs are whole đồng as a rule; a weighted-average cost keeps its
// decimals visible.
QTableWidgetItem* price_item(double v) {
    // A difference under 0.005 would vanish at two decimals anyway. 1500.004 is 0.004 from 1500
    // and shows no decimals; 1234.57 is 0.43 from 1235 and shows two.
    const bool whole = std::fabs(v - std::round(v)) < 0.005;
    return money_item(v, whole ? 0 : 2);
}

}  // namespace

// The dialog has no parent, so its lifetime is up to the caller. The connection is used only while
// constructing.
VoucherDetailDialog::VoucherDetailDialog(db::Connection& conn, qint64 voucher_id) : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("Chi tiết chứng từ"));
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);

    const auto detail = global_search::get_voucher_detail(conn, voucher_id);
    // For an unknown id the dialog holds just this label: neither table is created, and
    // header_value returns an empty string for whatever caption it is given.
    if (!detail) {
        not_found_label = new QLabel(not_found_text(), this);
        layout->addWidget(not_found_label);
        return;
    }

    // The header in two columns: the voucher and its invoice on the left,
    // the partner and the description on the right.
    auto* header_row = new QHBoxLayout;
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    header_row->addLayout(left, 1);
    header_row->addSpacing(16);
    header_row->addLayout(right, 1);
    // The caption is both the visible row title and the key in header_, so each caption must be
    // unique across the two columns or one label would replace another there.
    auto add = [&](QFormLayout* form, const QString& caption, const QString& value) {
        auto* label = new QLabel(value, this);
        // QLabel guesses the format by default and would render a value that looks like markup;
        // plain text shows it exactly as stored.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        form->addRow(caption, label);
        header_.insert(caption, label);
    };
    add(left, QStringLiteral("Số chứng từ:"), detail->voucher_no);
    add(left, QStringLiteral("Loại chứng từ:"), detail->voucher_type);
    add(left, QStringLiteral("Ngày chứng từ:"), date_utils::format_date_vn(detail->voucher_date));
    add(left, QStringLiteral("Số hóa đơn:"), detail->invoice_no);
    add(left, QStringLiteral("Ký hiệu hóa đơn:"), detail->invoice_serial);
    add(left, QStringLiteral("Ngày hóa đơn:"), date_utils::format_date_vn(detail->invoice_date));
    add(right, QStringLiteral("Đối tượng:"), detail->partner_name);
    add(right, QStringLiteral("Mã số thuế:"), detail->partner_tax_code);
    add(right, QStringLiteral("Địa chỉ:"), detail->partner_address);
    add(right, QStringLiteral("Diễn giải:"), detail->description);
    layout->addLayout(header_row);

    // goods_table is created only when there are goods, so code that uses it must allow for
    // vouchers without them.
    if (!detail->goods.empty()) {
        layout->addWidget(new QLabel(QStringLiteral("Chi tiết hàng hóa:"), this));
        goods_table = read_only_table({QStringLiteral("Mã"), QStringLiteral("Tên"), QStringLiteral("ĐVT"),
                                       QStringLiteral("Kho"), QStringLiteral("Số lượng"), QStringLiteral("Đơn giá")},
                                      static_cast<int>(detail->goods.size()), this);
        int r = 0;
        for (const auto& g : detail->goods) {
            goods_table->setItem(r, 0, text_item(g.item_code));
            goods_table->setItem(r, 1, text_item(g.item_name));
            goods_table->setItem(r, 2, text_item(g.unit));
            goods_table->setItem(r, 3, text_item(g.warehouse));
            goods_table->setItem(r, 4, qty_item(g.quantity));
            goods_table->setItem(r, 5, price_item(g.unit_cost));
            ++r;
        }
        // The same stretch of 1 is given to the lines table, so the two share the spare height;
        // without goods the lines table takes all of it.
        layout->addWidget(goods_table, 1);
    }

    // Unlike the goods, this section is shown even when there are no lines, as a table with
    // headers only.
    layout->addWidget(new QLabel(QStringLiteral("Định khoản:"), this));
    lines_table = read_only_table({QStringLiteral("TK Nợ"), QStringLiteral("TK Có"), QStringLiteral("Số tiền"),
                                   QStringLiteral("Khoản mục CP"), QStringLiteral("Ghi chú")},
                                  static_cast<int>(detail->lines.size()), this);
    int r = 0;
    for (const auto& l : detail->lines) {
        lines_table->setItem(r, 0, text_item(l.debit_account));
        lines_table->setItem(r, 1, text_item(l.credit_account));
        lines_table->setItem(r, 2, money_item(l.amount));
        lines_table->setItem(r, 3, text_item(l.cost_item));
        lines_table->setItem(r, 4, text_item(l.note));
        ++r;
    }
    layout->addWidget(lines_table, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Đóng"), QDialogButtonBox::RejectRole);
    // The button itself is connected to reject(), so the button box's own rejected signal is not
    // needed.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The caption must match exactly, colon included, as in "Số hóa đơn:". An unknown caption gives an
// empty string, which looks the same as a field that is empty.
QString VoucherDetailDialog::header_value(const QString& caption) const {
    const QLabel* l = header_.value(caption, nullptr);
    return l ? l->text() : QString();
}

}  // namespace ui
