/*
 * Supplies shared widgets for the fixed-asset kinds: the item list, an amount box, and combos for
 * purchases and reasons. List rows go from the read function through start_read into
 * fill_item_list, then on to the caller's callback. The purchase combo keeps its meaning in item
 * data: none for the prompt, 0 for an item brought in from before, otherwise the voucher id.
 * fill_purchase_combo writes that data and the chosen_ functions read it back, so they must change
 * together.
 */
#include "ui/assets/asset_widgets.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/simple_dictionaries.h"
#include "ui/assets/kind_texts.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QTableWidget>

namespace ui {

// The headers come from the texts of the kind and have to match the seven columns, 0 to 6, that
// fill_item_list writes.
QTableWidget* make_item_list_table(fixed_assets::Kind kind) {
    return make_list_table(asset_kinds::texts(kind).list_headers, 1);
}

void fill_item_list(QTableWidget* table, fixed_assets::Kind kind, const std::vector<db::Row>& rows) {
    const QString months = fixed_assets::months_column(kind);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const db::Row& row = rows[static_cast<size_t>(i)];
        const double cost = row.real(QStringLiteral("original_cost"));
        const double done = row.real(QStringLiteral("accumulated"));
        table->setItem(i, 0, new QTableWidgetItem(row.text(QStringLiteral("code"))));
        table->setItem(i, 1, new QTableWidgetItem(row.text(QStringLiteral("name"))));
        table->setItem(i, 2, money_item(cost));
        table->setItem(i, 3, date_item(row.text(QStringLiteral("start_date"))));
        table->setItem(i, 4, new QTableWidgetItem(numtext::integer(row.integer(months))));
        table->setItem(i, 5, money_item(done));
        // The remaining value is worked out here, not read: a cost of 12,000,000 with 3,000,000
        // accumulated shows 9,000,000.
        table->setItem(i, 6, money_item(cost - done));
    }
}

// The read lambda captures only the kind and uses the connection it is handed; widgets are touched
// only in the second lambda. That one holds `table` as a plain pointer, so the table must still
// exist when the rows arrive.
void load_item_list(ReportLoader& loader, QWidget* screen, QTableWidget* table, fixed_assets::Kind kind,
                    std::function<void(std::vector<db::Row>)> shown) {
    start_read<std::vector<db::Row>>(
        loader, [kind](db::Connection& conn) { return fixed_assets::list_in_use(conn, kind); },
        [table, kind, shown = std::move(shown)](std::vector<db::Row>& rows) {
            fill_item_list(table, kind, rows);
            // The rows are moved away here, so the table has to be filled first. An empty `shown`
            // is allowed.
            if (shown) shown(std::move(rows));
        },
        [screen](const std::function<void()>& show) { run_reload(screen, show); });
}

NumberBox* make_figure_box(double value) {
    auto* box = new NumberBox;
    // Set before the value, because a spin box rounds a value to the decimals it has at that
    // moment; 0.1234 would otherwise lose digits.
    box->setDecimals(4);
    box->setRange(0, numtext::MAX_AMOUNT);
    box->setValue(value);
    box->setMinimumWidth(figure_box_width(box));
    return box;
}

// Keeps digits the box cannot show. A stored 1234.56789 appears as 1234.5679; if the box still
// holds that, the stored figure is returned unchanged, while an entered 1234.6 is returned as
// entered. Without this, saving an untouched form would alter the figure.
double figure_kept(const NumberBox* box, double stored) {
    // As the spin box rounds a value set.
    const double shown = QString::number(stored, 'f', box->decimals()).toDouble();
    return box->value() == shown ? stored : box->value();
}

namespace {
// The roles of a purchase entry beside its id: what the voucher leaves and
// its date.
constexpr int REST_ROLE = Qt::UserRole + 1;
constexpr int DATE_ROLE = Qt::UserRole + 2;
}  // namespace

QComboBox* make_purchase_combo() {
    auto* combo = new QComboBox;
    // With the size policy below, the width follows this length and not the longest voucher label.
    combo->setMinimumContentsLength(40);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

void fill_purchase_combo(QComboBox* combo, const std::vector<db::Row>& choices, const fixed_assets::Purchase& current) {
    // The choice on view stays chosen while it is offered.
    std::optional<fixed_assets::Purchase> keep = chosen_purchase(combo);
    // A combo not yet filled has no choice, so the first fill takes the item's own purchase. If
    // that has neither a voucher nor brought_in, `keep` stays empty and the prompt is added.
    if (!keep && (current.voucher_id || current.brought_in)) keep = current;
    combo->clear();
    // Added without data, which is how chosen_purchase recognises that nothing is chosen.
    if (!keep) combo->addItem(QStringLiteral("Chọn chứng từ mua..."));
    combo->addItem(QStringLiteral("Có từ trước khi dùng chương trình (số dư đầu kỳ)"), qint64{0});
    for (const db::Row& r : choices) {
        QString label = QStringLiteral("%1 ngày %2")
                            .arg(r.text(QStringLiteral("voucher_no")),
                                 date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))));
        const QString description = r.text(QStringLiteral("description")).trimmed();
        if (!description.isEmpty()) label += QStringLiteral(" - ") + description;
        label += QStringLiteral(" (còn %1)").arg(numtext::money(r.real(QStringLiteral("rest"))));
        combo->addItem(label, r.integer(QStringLiteral("id")));
        // Only voucher entries get these two roles, set on the entry just appended at count() - 1.
        combo->setItemData(combo->count() - 1, r.real(QStringLiteral("rest")), REST_ROLE);
        combo->setItemData(combo->count() - 1, r.text(QStringLiteral("voucher_date")), DATE_ROLE);
    }
    int index = 0;
    if (keep) {
        index = combo->findData(keep->voucher_id ? *keep->voucher_id : qint64{0});
        // The kept voucher is no longer among the choices. The prompt is put on top and selected,
        // so another purchase is not taken silently in its place.
        if (index < 0) {
            combo->insertItem(0, QStringLiteral("Chọn chứng từ mua..."));
            index = 0;
        }
    }
    combo->setCurrentIndex(index);
}

std::optional<fixed_assets::Purchase> chosen_purchase(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid()) return std::nullopt;
    const qint64 id = data.toLongLong();
    if (id == 0) return fixed_assets::Purchase{std::nullopt, true};
    return fixed_assets::Purchase{id, false};
}

// Empty for the prompt and the brought-in entry, which keeps them apart from a voucher with a rest
// of 0.
std::optional<double> chosen_purchase_rest(const QComboBox* combo) {
    const QVariant rest = combo->currentData(REST_ROLE);
    if (!rest.isValid()) return std::nullopt;
    return rest.toDouble();
}

QString chosen_purchase_date(const QComboBox* combo) { return combo->currentData(DATE_ROLE).toString(); }

// The reason's name serves as both label and data. The list is read once, so later changes to the
// dictionary show only in a newly made combo.
QComboBox* make_reason_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    for (const db::Row& row : simple_dictionaries::list_entries(conn, QStringLiteral("asset_change_reasons"))) {
        const QString reason = row.text(QStringLiteral("name"));
        combo->addItem(reason, reason);
    }
    return combo;
}

}  // namespace ui
