/*
 * Keeps the standard quantity of a material that one unit of a product consumes, with an optional
 * group, and lists the entries in a table. The constructor reads the items and groups for the
 * combos, then reload fills rows_cache and the table together, so a table row number is also an
 * index into the cache. Saving and deleting go through the bom functions and end in reload, which
 * keeps the two in step.
 */
#include "ui/production/bom_tab.h"

#include "core/numtext.h"
#include "production/bom.h"
#include "ui/production/production_widgets.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::production_tab {

BomTab::BomTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Khai báo định mức tiêu hao NVL cho 1 đơn vị sản phẩm. Dùng để so sánh giá thành kế hoạch (định mức) với giá "
        "thành thực tế ở báo cáo 'BC Kế toán sản xuất - giá thành'."));
    note->setWordWrap(true);
    layout->addWidget(note);

    // One read serves both combos, so the same item can be picked as product and as material;
    // save_entry has to refuse that pair. reload does not read this list again.
    const std::vector<db::Row> items = bom::active_items(conn);
    product_combo = new QComboBox;
    fill_items(product_combo, items, true);
    material_combo = new QComboBox;
    fill_items(material_combo, items, true);
    group_combo = new QComboBox;
    // The invalid QVariant stands for no group: save_entry tests it with isValid and passes an
    // empty optional. Being the first item, it is also the starting choice.
    group_combo->addItem(QStringLiteral("(Không phân nhóm)"), QVariant());
    for (const db::Row& group :
         db::query(conn, QStringLiteral("SELECT code, name FROM bom_groups WHERE active=1 ORDER BY code")))
        group_combo->addItem(
            group.text(QStringLiteral("code")) + QStringLiteral(" - ") + group.text(QStringLiteral("name")),
            group.text(QStringLiteral("code")));
    qty_input = new NumberBox;
    qty_input->setRange(0, 1000000);
    // Norms per unit can be small: 0.0125 survives with four decimals, where two would round it to
    // 0.01. The table formats the quantity with four as well.
    qty_input->setDecimals(4);
    qty_input->setSingleStep(1);
    save_button = new QPushButton(QStringLiteral("Thêm / Cập nhật định mức"));
    connect(save_button, &QPushButton::clicked, this, [this] { save_entry(); });
    delete_button = new QPushButton(QStringLiteral("Xóa dòng đã chọn"));
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_entry(); });
    // The row wraps where the window is narrow, each label with its field.
    auto* form = new FlowLayout;
    form->addWidget(labelled(QStringLiteral("Sản phẩm:"), product_combo));
    form->addWidget(labelled(QStringLiteral("NVL:"), material_combo));
    form->addWidget(labelled(QStringLiteral("Nhóm định mức:"), group_combo));
    form->addWidget(labelled(QStringLiteral("Định mức (SL NVL / 1 SP):"), qty_input));
    form->addWidget(save_button);
    form->addWidget(delete_button);
    layout->addLayout(form);

    table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã SP"), QStringLiteral("Tên SP"), QStringLiteral("Mã NVL"),
                                      QStringLiteral("Tên NVL"), QStringLiteral("Định mức"), QStringLiteral("Nhóm")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    keep_chosen_row(table);
    layout->addWidget(table);
    track_unsaved_work(this, [this] { save_entry(); });
    reload();
}

// Row r of the table must show rows_cache[r], because delete_entry finds its record by row number.
// Turning on sorting in the table would break that pairing.
void BomTab::reload() {
    rows_cache = bom::list_bom(conn);
    table->setRowCount(static_cast<int>(rows_cache.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = rows_cache[static_cast<size_t>(r)];
        // c runs over the four text columns, 0 to 3; it is 0 only for the product code, whose item
        // carries the record id. Columns 4 and 5 are then set by number.
        int c = 0;
        for (const char* column : {"product_code", "product_name", "material_code", "material_name"}) {
            auto* item = new QTableWidgetItem(row.text(QString::fromLatin1(column)));
            // The norms of one product are told apart by their ids.
            if (c == 0) item->setData(RECORD_ID_ROLE, row.integer(QStringLiteral("id")));
            table->setItem(r, c++, item);
        }
        // The units make the ratio readable: a material in kg for a product counted in m ends in
        // "kg / m".
        table->setItem(r, 4,
                       new QTableWidgetItem(numtext::money(row.real(QStringLiteral("standard_qty")), 4) +
                                            QStringLiteral(" ") + row.text(QStringLiteral("material_unit")) +
                                            QStringLiteral(" / ") + row.text(QStringLiteral("product_unit"))));
        table->setItem(r, 5, new QTableWidgetItem(row.text(QStringLiteral("group_code"))));
    }
}

void BomTab::save_entry() {
    const QVariant product = product_combo->currentData();
    const QVariant material = material_combo->currentData();
    // currentData is invalid when a combo has no current item, as with an empty item list. This
    // test precedes the comparison because two invalid values would compare equal and bring up the
    // wrong message.
    if (!product.isValid() || !material.isValid()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng chọn sản phẩm và NVL."));
        return;
    }
    if (product == material) {
        prompts().warning(this, QStringLiteral("Không hợp lệ"),
                          QStringLiteral("Sản phẩm và NVL định mức không được trùng nhau."));
        return;
    }
    const QVariant group = group_combo->currentData();
    // A quantity of 0 is not stopped here but passed on to set_bom_entry. If the call fails, the
    // method ends with the fields as typed.
    if (!guard(this, QStringLiteral("Không thể lưu"), [&] {
            bom::set_bom_entry(conn, product.toLongLong(), material.toLongLong(), qty_input->value(),
                               group.isValid() ? std::optional<QString>(group.toString()) : std::nullopt);
        }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã lưu định mức."));
    // Product, material and group stay chosen, so the next material of the same product needs just
    // a new pick and quantity. work_saved follows the reset so that setting 0 is not left behind
    // as an unsaved change.
    qty_input->setValue(0);
    work_saved(this);
    reload();
}

void BomTab::delete_entry() {
    const int row = chosen_row(table);
    // Both bounds are tested because the row is used as an index into the cache; a negative row
    // means there is nothing to delete.
    if (row < 0 || row >= static_cast<int>(rows_cache.size())) {
        prompts().warning(this, QStringLiteral("Chưa chọn"), QStringLiteral("Vui lòng chọn 1 dòng định mức để xóa."));
        return;
    }
    const db::Row& entry = rows_cache[static_cast<size_t>(row)];
    // entry refers into rows_cache, which reload replaces. The codes are copied here so that
    // nothing needs entry after that.
    const QString material_code = entry.text(QStringLiteral("material_code"));
    const QString product_code = entry.text(QStringLiteral("product_code"));
    if (!prompts().question(this, QStringLiteral("Xác nhận"),
                            QStringLiteral("Xóa định mức %1 cho %2?").arg(material_code, product_code)))
        return;
    // The cached rows are used here for their codes, while delete_bom_entry takes item ids, so
    // each code is looked up in items.
    const auto id_of = [this](const QString& code) {
        return db::scalar(conn, QStringLiteral("SELECT id FROM items WHERE code=?"), {code}).toLongLong();
    };
    // Lookup, deletion and reload share one guard: a failure in the lookup or the deletion skips
    // the reload, and the table keeps showing the entry. Nothing follows, so the result of guard
    // is not needed.
    guard(this, QStringLiteral("Không thể xóa"), [&] {
        bom::delete_bom_entry(conn, id_of(product_code), id_of(material_code));
        reload();
    });
}

}  // namespace ui::production_tab
