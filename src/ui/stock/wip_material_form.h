#pragma once
// Material issued from stock to work in progress (a production order, a
// construction project: the "target") and surplus material taken back from
// it. One form serves every such screen: target, item, date, quantity,
// description and an information line (the item's stock and average cost on
// an issue form; what the target used, returned and may still return on a
// return form). Each save posts one voucher under a number taken inside the
// posting (post_numbered) and clears the quantity and the description; the
// target, the item and the date stay. The first read of the lists waits for
// the first show of the form.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class VoucherToolBar;

namespace inventory_tab {

// What tells one material form from another.
struct WipMaterialConfig {
    QString target_label;         // "Lệnh sản xuất:"
    QString item_label;           // "Nguyên vật liệu:"
    QString missing_text;         // without a target, an item or a quantity
    QString date_label;           // "Ngày xuất:"
    QString qty_label;            // "Số lượng:"
    QString button_text;          // the save button under the form
    QString voucher_type;         // "PXK" / "NLNVL"
    QString default_description;  // when the description is left empty
    QString refusal_title;        // the title of the posting's refusal
    bool line_follows_target;     // whether the information line depends on the target
    // Refills the target combo; the first entry ends current.
    void (*fill_targets)(db::Connection& conn, QComboBox* combo);
    // The items offered (id, code, name, unit).
    std::vector<db::Row> (*items)(db::Connection& conn);
    // The information line of the chosen target and item; called only with
    // an item chosen.
    QString (*line)(db::Connection& conn, std::optional<qint64> target_id, qint64 item_id);
    // Posts and returns the success message, given the voucher number.
    QString (*post)(db::Connection& conn, qint64 target_id, qint64 item_id, double quantity, const QString& date,
                    const QString& voucher_no, const QString& description);
    // What a target is called when a typed text names none ("order", "project").
    QString target_kind;
};

// "Tồn kho hiện tại: <quantity>    Giá bình quân: <average>/đvt" of the item,
// over every warehouse and move.
QString stock_line(db::Connection& conn, std::optional<qint64> target_id, qint64 item_id);
// "Đã xuất dùng: ...    Đã nhập lại: ...    Còn có thể nhập lại: ...".
QString returnable_line(double issued_qty, double returned_qty);

class WipMaterialForm : public QWidget {
    Q_OBJECT
public:
    WipMaterialForm(db::Connection& conn, WipMaterialConfig config);

    void load_targets();
    void load_items();
    // Recomputes the information line from the chosen target and item.
    void update_info();
    void save();
    // Clears the quantity and the description and refreshes the line.
    void reset_form();

    db::Connection& conn;
    const WipMaterialConfig config;
    VoucherToolBar* toolbar = nullptr;
    QComboBox* target_combo = nullptr;
    QComboBox* item_combo = nullptr;
    QDateEdit* date_input = nullptr;
    QDoubleSpinBox* qty_input = nullptr;
    QLineEdit* description_input = nullptr;
    QLabel* info_label = nullptr;
    QPushButton* save_button = nullptr;
};

}  // namespace inventory_tab
}  // namespace ui
