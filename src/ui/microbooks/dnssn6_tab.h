#pragma once
// The screens of the books kept by a business paying VAT as a percentage of
// revenue and income tax on its taxable income: the VAT groups, book S2a
// (revenue by VAT group, the VAT still payable) and book S2b (revenue and
// expenses, taxable income and income tax). The stock and cash books are in
// dnssn6_stock_cash_tab.h.
//
// A book screen starts at the working fiscal year and reloads whenever its
// year changes; built read-only (for a viewer) it shows and prints but its
// period and entry controls are disabled and it stores nothing.

#include "core/db.h"
#include "microbooks/dnssn6.h"
#include "ui/microbooks/book_catalog_tab.h"
#include "ui/microbooks/book_frame.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

// The VAT groups, each with its rate in percent of revenue.
class Dnssn6VatGroupsTab : public BookCatalogTab {
public:
    explicit Dnssn6VatGroupsTab(db::Connection& conn, QWidget* parent = nullptr);

    QDoubleSpinBox* vat_rate_input;
};

// Book S2a: revenue recorded by VAT group; the year's opening VAT payable
// and VAT paid; one row per group with revenue in the year.
class Dnssn6S2aTab : public BookScreen {
public:
    explicit Dnssn6S2aTab(db::Connection& conn, bool read_only = false, QWidget* parent = nullptr);

    void reload_groups();
    void reload();
    void save_period();
    void add_entry();
    void print_report();

    AmountBox* opening_input;
    AmountBox* paid_input;
    QPushButton* save_period_btn;
    QComboBox* group_combo;
    QDateEdit* entry_date;
    QLineEdit* doc_no_input;
    QLineEdit* description_input;
    AmountBox* amount_input;
    QPushButton* add_btn;
    QTableWidget* table;
    std::optional<dnssn6::S2aReport> _last_report;
};

// Book S2b: the year's revenue and expense lines, taxable income and income
// tax from the year's opening, paid tax and rate.
class Dnssn6S2bTab : public BookScreen {
public:
    explicit Dnssn6S2bTab(db::Connection& conn, bool read_only = false, QWidget* parent = nullptr);

    void toggle_category();
    void reload();
    void save_period();
    void add_entry();
    void print_report();

    AmountBox* opening_input;
    AmountBox* paid_input;
    QDoubleSpinBox* rate_input;
    QPushButton* save_period_btn;
    QComboBox* type_combo;
    QComboBox* category_combo;
    QDateEdit* entry_date;
    QLineEdit* doc_no_input;
    QLineEdit* description_input;
    AmountBox* amount_input;
    QPushButton* add_btn;
    QTableWidget* table;
    std::optional<dnssn6::S2bReport> _last_report;
};

}  // namespace ui
