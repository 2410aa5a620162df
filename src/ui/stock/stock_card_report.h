#pragma once
// The stock card (S12-DNN) of one item on the report frame: every movement
// of its whole history in all warehouses, the running quantity, and the
// closing quantity and value, exported as PDF or XLSX under the form code
// "Mẫu số S12-DNN". The card has no period and takes no fiscal year: its
// exports print "Tại ngày" the day of the load. It is
// shown only when "Xem thẻ kho" is pressed; choosing another item changes
// nothing until then, and the exports name the item of the card shown.

#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>

class QComboBox;

namespace ui {

class StockCardReport : public ReportFrame, public LoadsItems {
    Q_OBJECT
public:
    explicit StockCardReport(db::Connection& conn);

    // Every active item "code - name" by code, whatever its account.
    void load_items() override;
    QComboBox* loaded_item_combo() const override { return item_combo; }

    QComboBox* item_combo = nullptr;
    QPushButton* view_button = nullptr;  // the frame's load button, "Xem thẻ kho"

protected:
    // Nothing without an item: the card on view stays.
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

}  // namespace ui
