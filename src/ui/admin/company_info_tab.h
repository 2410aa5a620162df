#pragma once
// "Thông tin đơn vị": the particulars of the company whose books the
// logged-in account keeps (name, address, tax code, unit type, the five
// signers), and the loading and removal of the sample week.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

// The unit types, (label, stored value), in the combo's order.
const std::vector<std::pair<QString, QString>>& LOAI_HINH_OPTIONS();

class CompanyInfoTab : public QWidget {
public:
    explicit CompanyInfoTab(db::Connection& conn, QWidget* parent = nullptr);

    void load();
    void refresh_sample_state();
    void load_sample();
    void remove_sample();
    void save();

    db::Connection& conn;
    QLineEdit* name_input;
    QLineEdit* address_input;
    QLineEdit* tax_code_input;
    QComboBox* loai_hinh_combo;
    QLineEdit* director_input;
    QLineEdit* chief_accountant_input;
    QLineEdit* accountant_input;
    QLineEdit* cashier_input;
    QLineEdit* warehouse_keeper_input;
    QLabel* sample_status;
    QPushButton* load_sample_btn;
    QPushButton* remove_sample_btn;
};

}  // namespace ui
