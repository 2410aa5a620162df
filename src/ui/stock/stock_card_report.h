#pragma once
// The stock card (S12-DNN) of one item: every movement of its whole history
// in all warehouses, the running quantity, and the closing quantity and
// value, exported as PDF or XLSX under the form code "Mẫu số S12-DNN". The
// card is shown only when "Xem thẻ kho" is pressed; choosing another item
// changes nothing until then, and the exports name the item of the card
// shown.

#include "core/db.h"
#include "ui/shell/screen_protocol.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class StockCardReport : public QWidget, public LoadsItems {
    Q_OBJECT
public:
    explicit StockCardReport(db::Connection& conn);

    // Every active item "code - name" by code, whatever its account.
    void load_items() override;
    QComboBox* loaded_item_combo() const override { return item_combo; }
    // Shows the card of the chosen item; nothing without an item.
    void reload();
    void export_pdf();
    void export_excel();

    db::Connection& conn;
    QComboBox* item_combo = nullptr;
    QPushButton* view_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* excel_button = nullptr;
    QTableWidget* table = nullptr;
    QLabel* summary_label = nullptr;
    // The item text of the card on view; empty before the first card.
    QString shown_item_text;
};

}  // namespace ui
