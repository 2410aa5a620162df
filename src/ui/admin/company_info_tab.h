#pragma once
// "Thông tin đơn vị": the particulars of the company whose books the
// logged-in account keeps (name, address, tax code, unit type, the five
// signers), how it files its VAT declaration year by year ("Kỳ kê khai thuế
// GTGT", core/vat_filing.h), and the loading and removal of the sample
// week. The particulars typed and not saved are asked about before the
// screen closes (ui/widgets/unsaved_work.h); the filing period has its own
// button.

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
class NumberBox;
}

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
    // The filing period of the year in the year box, and its saving.
    void load_filing();
    void save_filing();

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
    NumberBox* filing_year_input;
    QComboBox* filing_kind_combo;  // "Theo tháng", "Theo quý"
    QLabel* filing_status;         // the years filed quarterly
    QLabel* sample_status;
    QPushButton* load_sample_btn;
    QPushButton* remove_sample_btn;
};

}  // namespace ui
