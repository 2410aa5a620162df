/*
 * Lets a starting number be entered for each voucher type with its own numbering, for one month.
 * The row index ties the parts together: the constructor, reload and save_all all use it to index
 * VOUCHER_TYPE_LABELS, so that list must not change while the page lives. Column 2 shows what is
 * stored and column 3 holds the entry boxes, where 0 means no entry. save_all writes the entries
 * in one transaction, then zeroes the boxes and calls reload.
 */
#include "ui/admin/voucher_params_tab.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/voucher_types.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// The lambda runs once, on the first call; later calls return the same list by reference. It keeps
// the order of voucher_types::ALL and skips types whose own_numbering is false.
const std::vector<std::pair<QString, QString>>& VOUCHER_TYPE_LABELS() {
    static const std::vector<std::pair<QString, QString>> labels = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const voucher_types::VoucherType& t : voucher_types::ALL)
            if (t.own_numbering) out.emplace_back(QString::fromUtf8(t.code), QString::fromUtf8(t.name));
        return out;
    }();
    return labels;
}

namespace {

// Table items are editable by default. Removing that one flag keeps the cell selectable but stops
// typing into it.
QTableWidgetItem* fixed_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// A day in March 2025 gives the period "2503". It is fixed here, so the note, the reads and the
// writes all speak of the same month.
VoucherParamsTab::VoucherParamsTab(db::Connection& conn, QWidget* parent)
    : QWidget(parent), conn(conn), period(app_clock::today().toString(QStringLiteral("yyMM"))) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("Kỳ hiện tại: %1 (YYMM). Đặt số bắt đầu cho loại chứng từ tương ứng - chứng "
                                           "từ mới lập trong kỳ này sẽ lấy số lớn hơn hoặc bằng giá trị này (không lùi "
                                           "số nếu đã có chứng từ với số lớn hơn).")
                                .arg(period));
    note->setWordWrap(true);
    layout->addWidget(note);

    const auto& labels = VOUCHER_TYPE_LABELS();
    table = new QTableWidget(static_cast<int>(labels.size()), 4);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã loại"), QStringLiteral("Tên chứng từ"),
                                      QStringLiteral("Số bắt đầu hiện tại"), QStringLiteral("Đặt số bắt đầu mới")});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        table->setItem(i, 0, fixed_item(labels[static_cast<size_t>(i)].first));
        table->setItem(i, 1, fixed_item(labels[static_cast<size_t>(i)].second));
        // The empty item must exist, because reload calls setText on it without testing for null.
        table->setItem(i, 2, fixed_item(QString()));
        table->setCellWidget(i, 3, whole_number_box(0, 999, 0));
    }
    layout->addWidget(table);

    auto* row = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("Lưu tham số chứng từ"));
    connect(save, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save_all(); }); });
    row->addWidget(save);
    row->addStretch(1);
    layout->addLayout(row);
    reload();
}

void VoucherParamsTab::reload() {
    const auto& labels = VOUCHER_TYPE_LABELS();
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        const auto stored = db::get_voucher_number_override(conn, labels[static_cast<size_t>(i)].first, period);
        // No stored number and a stored 0 are shown alike, as the default.
        table->item(i, 2)->setText(stored && *stored != 0 ? QString::number(*stored) : QStringLiteral("(mặc định)"));
    }
}

void VoucherParamsTab::save_all() {
    const auto& labels = VOUCHER_TYPE_LABELS();
    std::vector<NumberBox*> entered;
    {
        // The inner block ends the transaction before any message box opens. Leaving it by an
        // exception skips the commit, so none of the numbers is kept.
        db::Tx tx(conn);
        for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
            // The cast is unchecked and relies on the constructor having put a number box in
            // column 3 of every row.
            auto* spin = static_cast<NumberBox*>(table->cellWidget(i, 3));
            // A row left at 0 keeps its stored number. With 50 in one row and 0 in the others, one
            // number is written and the message reports 1.
            if (spin->whole() <= 0) continue;
            db::set_voucher_number_override(conn, labels[static_cast<size_t>(i)].first, period, spin->whole());
            entered.push_back(spin);
        }
        tx.commit();
    }
    if (entered.empty()) {
        prompts().information(this, QStringLiteral("Không có thay đổi"),
                              QStringLiteral("Vui lòng nhập số bắt đầu (>0) cho ít nhất 1 loại chứng từ."));
        return;
    }
    // Zeroed only after the commit, so a failed save keeps the entries and a second click does not
    // write the same numbers again.
    for (NumberBox* spin : entered) spin->setValue(0);
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã cập nhật số bắt đầu cho %1 loại chứng từ.").arg(entered.size()));
    reload();
}

}  // namespace ui
