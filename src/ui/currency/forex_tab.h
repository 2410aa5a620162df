#pragma once
// The sidebar section "Đa tiền tệ": the currency catalogue, the exchange
// rates by day and the period-end revaluation of 1112 / 1122 against 413.
// Each screen reads what it shows when first shown and after its own
// actions; their currency combos are filled once, when built.

#include "core/db.h"
#include "currency/forex.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace ui {

class WrapTabWidget;

// The active currencies as "code - name", the code as data, the first one
// current; no blank entry and no catalogue tag.
QComboBox* make_currency_combo(db::Connection& conn);

class CurrenciesTab : public QWidget {
    Q_OBJECT
public:
    explicit CurrenciesTab(db::Connection& conn);
    void reload();
    void add_currency();

    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;

private:
    db::Connection& conn;
};

// Khai báo tỷ giá theo ngày.
class ExchangeRateTab : public QWidget {
    Q_OBJECT
public:
    explicit ExchangeRateTab(db::Connection& conn);
    // The 50 newest rates of the chosen currency.
    void reload();
    void save();

    QComboBox* currency_combo;
    QDateEdit* date_input;
    QDoubleSpinBox* rate_input;
    QTableWidget* table;

private:
    db::Connection& conn;
};

// Đánh giá lại số dư ngoại tệ cuối kỳ.
class RevaluationTab : public QWidget {
    Q_OBJECT
public:
    explicit RevaluationTab(db::Connection& conn);
    void preview();
    // Posts what the form holds now, once a preview was accepted.
    void post();
    // After the question, deletes the revaluation of the account chosen for
    // the month of the date: the way round of a correction under it.
    void delete_revaluation();

    std::optional<forex::Preview> preview_data;
    QComboBox* account_combo;
    QComboBox* currency_combo;
    QDoubleSpinBox* foreign_amount_input;
    QDoubleSpinBox* rate_input;
    QDateEdit* date_input;
    QLabel* result_label;

private:
    db::Connection& conn;
};

class ForexTab : public QWidget, public HasSubTabs {
    Q_OBJECT
public:
    explicit ForexTab(db::Connection& conn);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs = nullptr;
};

}  // namespace ui
