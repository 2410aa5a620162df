#pragma once
// Pieces the asset and tool screens share: the list of items in use, the
// box of a cost, the choice of the purchase and the disposal reasons.

#include "assets/fixed_assets.h"
#include "core/db.h"
#include "ui/widgets/number_box.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QTableWidget;
class QWidget;

namespace ui {

class ReportLoader;

// The list of items in use: seven read-only columns headed for the kind
// (code, name, cost, start, months, accumulated, remaining), the name's
// column in the interactive resize mode.
QTableWidget* make_item_list_table(fixed_assets::Kind kind);
// Puts `rows` (as fixed_assets::list_in_use gives them) into such a table,
// row i showing rows[i]; the remaining value is the cost minus the
// accumulated amount, unrounded and unbounded.
void fill_item_list(QTableWidget* table, fixed_assets::Kind kind, const std::vector<db::Row>& rows);
// Starts reading the items of `kind` in use (fixed_assets::list_in_use) off
// the GUI thread through `loader` (ui::start_read) and returns; once read
// they fill `table` and `shown`, when given, takes the rows. A failure says
// on `screen` that the list was not refreshed (ui::run_reload).
void load_item_list(ReportLoader& loader, QWidget* screen, QTableWidget* table, fixed_assets::Kind kind,
                    std::function<void(std::vector<db::Row>)> shown = {});

// The box of an item's cost and of what it was charged before the books:
// the figure box of every form (NumberBox) with four decimals, since the
// registers keep costs with decimals ("12,500,000.5"), from 0 to the
// largest amount, showing `value` ("36,000,000"), never narrower than a
// figure of ten billion. What it cannot read is refused where it was typed
// and at the save (ui::refuse_unread_entries).
NumberBox* make_figure_box(double value = 0);
// What `box` holds, or `stored` while the box still shows it as it was put
// there: the box keeps four decimals where a register row of an older
// version may hold more, and a figure left alone is written back as stored.
double figure_kept(const NumberBox* box, double stored);

// The choice of an item's purchase ("Chứng từ mua"): not editable; first
// "Chọn chứng từ mua..." (no data) unless `current` names one, then "Có từ
// trước khi dùng chương trình (số dư đầu kỳ)" (data 0), then each voucher
// of `choices` (fixed_assets::purchase_choices) as "PC2501003 ngày
// 05/01/2025 - <description> (còn 24,000,000)", its id as data, the one
// `current` names chosen. Filling it again keeps the choice while it is
// there.
QComboBox* make_purchase_combo();
void fill_purchase_combo(QComboBox* combo, const std::vector<db::Row>& choices,
                         const fixed_assets::Purchase& current = {});
// The purchase chosen, or none while nothing is.
std::optional<fixed_assets::Purchase> chosen_purchase(const QComboBox* combo);
// The amount the voucher chosen leaves (its "rest"), or none; its date
// ("yyyy-MM-dd"), or empty.
std::optional<double> chosen_purchase_rest(const QComboBox* combo);
QString chosen_purchase_date(const QComboBox* combo);

// A combo, not editable, of the active reasons of asset changes by code,
// each showing its name and carrying it as item data; empty (no current
// data) when there is none.
QComboBox* make_reason_combo(db::Connection& conn);

}  // namespace ui
