#pragma once
// The quick estimate of a household business's VAT and personal income tax
// for one year: revenue, trade group (or asset rental), expenses; the result
// as text under "Tính thuế", a refused calculation as "⚠ " and its message.
// Uses no database and stores nothing.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ui {

class AmountBox;

class HkdTaxCalculatorTab : public QWidget {
public:
    explicit HkdTaxCalculatorTab(QWidget* parent = nullptr);

    void calculate();

    QCheckBox* rental_check;
    QComboBox* industry_combo;
    AmountBox* revenue_input;
    AmountBox* expenses_input;
    QPushButton* calculate_button;
    QLabel* result_label;

private:
    void _on_rental_toggled(bool checked);
};

}  // namespace ui
