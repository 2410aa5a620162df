#pragma once
// The stock and cash books of the income-tax regime: the list of stock items
// and book S2c (one item's receipts and issues in a year, issues at the
// year's weighted average), the list of cash and bank accounts and book S2d
// (one account's money in and out in a year).
//
// A book screen shows the book of the item or account chosen (active ones
// only) for the year in its box; built read-only (for a viewer) it shows and
// prints but its opening and entry controls are disabled and it stores
// nothing.

#include "core/db.h"
#include "microbooks/dnssn6.h"
#include "ui/microbooks/book_catalog_tab.h"
#include "ui/microbooks/book_frame.h"

#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class NumberBox;

class Dnssn6InventoryItemsTab : public BookCatalogTab {
public:
    explicit Dnssn6InventoryItemsTab(db::Connection& conn, QWidget* parent = nullptr);

    QLineEdit* unit_input;
};

class Dnssn6CashAccountsTab : public BookCatalogTab {
public:
    explicit Dnssn6CashAccountsTab(db::Connection& conn, QWidget* parent = nullptr);

    QComboBox* kind_combo;
};

// A book of one chosen catalogue row (an item, an account): the chooser
// beside the year box, both reloading the book; with nothing to choose the
// table is empty and the line under it says where to declare one.
class ChosenBookScreen : public BookScreen {
public:
    QComboBox* chooser;
    QPushButton* save_opening_btn;
    QPushButton* add_btn;

    // The id of the chosen row; nullopt when there is none.
    std::optional<qint64> current_choice() const;

protected:
    ChosenBookScreen(db::Connection& conn, bool read_only, const QString& print_text, const QString& chooser_label,
                     const QString& none_hint, QWidget* parent);
    // Connects the chooser, the year and the buttons, then fills the chooser
    // (which loads the book).
    void finish(const std::vector<db::Row>& choices);
    // Reloads the book under the slot guard.
    void guarded_reload();
    // With nothing chosen: empties the table, shows the hint; true then.
    bool show_none(QTableWidget* table);

    virtual void reload() = 0;
    virtual void save_opening() = 0;
    virtual void add_entry() = 0;
    virtual void print_report() = 0;

private:
    QString none_hint;
};

// Book S2c.
class Dnssn6S2cTab : public ChosenBookScreen {
public:
    explicit Dnssn6S2cTab(db::Connection& conn, bool read_only = false, QWidget* parent = nullptr);

    void reload_items();
    void toggle_price();
    std::optional<qint64> current_item_id() const { return current_choice(); }
    void reload() override;
    void save_opening() override;
    void add_move() { add_entry(); }
    void print_report() override;

    QComboBox* item_combo;
    NumberBox* opening_qty_input;
    AmountBox* opening_amount_input;
    QComboBox* move_type_combo;
    QDateEdit* move_date;
    QLineEdit* doc_no_input;
    NumberBox* qty_input;
    AmountBox* price_input;
    QTableWidget* table;
    std::optional<dnssn6::S2cReport> _last_report;

protected:
    void add_entry() override;
};

// Book S2d.
class Dnssn6S2dTab : public ChosenBookScreen {
public:
    explicit Dnssn6S2dTab(db::Connection& conn, bool read_only = false, QWidget* parent = nullptr);

    void reload_accounts();
    std::optional<qint64> current_account_id() const { return current_choice(); }
    void reload() override;
    void save_opening() override;
    void add_entry() override;
    void print_report() override;

    QComboBox* account_combo;
    AmountBox* opening_input;
    QComboBox* entry_type_combo;
    QDateEdit* entry_date;
    QLineEdit* doc_no_input;
    QLineEdit* description_input;
    AmountBox* amount_input;
    QTableWidget* table;
    std::optional<dnssn6::S2dReport> _last_report;
};

}  // namespace ui
