#pragma once
// The opening-balance screens. They stand on one frame: a date row (date
// label, `opening_date`, the save button, "Tải lại", the screen's extra
// buttons), `table`, and optionally a note above and a label under it. Each
// row carries its record's key on its first cell under Qt::UserRole; the value
// cells are typed into.
//
// A save reads every row first: a value cell left as shown saves the stored
// value (not its rounded display); a typed one must read as a number, an
// empty one is 0. An amount cell reads whole đồng as numtext::parse_amount
// does ("1.234.567" and "1,234,567" alike; "12.5" and "1,5" do not read); a
// quantity or price cell reads "." as the decimal point ("12.5" and
// "1,234,567" read, "1,5" and "1.234.567" do not). Then every readable row is written in one transaction: a refusal (a
// locked date) writes nothing and shows one "Không thể lưu" box. The
// unreadable rows are named in a warning, "Thành công" follows every save
// that was not refused with the number of rows written ("Số dòng đã ghi: N.",
// 0 included), and the table reloads.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QVariant;

namespace ui {

class OpeningScreen : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    // Rebuilds every row from the database; what was typed is dropped.
    void reload();
    void save_all();
    // Dates the next save the day before `year` (its openings' date; a
    // replaced opening keeps its own); reloads nothing. Until then the
    // date is the day before the current year.
    void set_fiscal_year(int year) override;

    QDateEdit* opening_date;
    QTableWidget* table;
    QPushButton* save_button;
    QPushButton* reload_button = nullptr;  // none on the partner screen

protected:
    struct Setup {
        QString date_label;
        QString save_text;
        QStringList headers;
        std::vector<int> value_columns;
        QString invalid_prefix;
        QString success;
        bool with_reload_button = true;
        bool empty_skips_row = false;  // else an empty value cell is 0
        bool reload_after_save = true;
        // Value columns of quantities and prices, read with "." as the
        // decimal point; the others hold whole-đồng amounts.
        std::vector<int> decimal_columns = {};
    };
    struct Parts {
        QString note;                   // above the date row
        std::vector<QWidget*> leading;  // before the date label
        std::vector<QWidget*> extra;    // after the buttons
        QWidget* under_table = nullptr;
    };

    OpeningScreen(db::Connection& conn, Setup setup, QWidget* parent);
    // Lays the screen out; the subclass's constructor calls it, then reload().
    void build(const Parts& parts);

    virtual void fill() = 0;
    virtual void save_row(int row, const std::vector<double>& values, const QString& date) = 0;
    // The row as named in the warning on unreadable values.
    virtual QString row_code(int row) const;

    // A read-only cell, with the row's key under Qt::UserRole when given.
    static QTableWidgetItem* fixed_item(const QString& text, const QVariant& key);
    static QTableWidgetItem* fixed_item(const QString& text);
    // A value cell showing `stored` with `decimals` (empty for 0); the
    // stored value is saved again while the text is left as shown.
    static QTableWidgetItem* value_item(double stored, int decimals);
    // The number shown for a stored value: empty for 0.
    static QString shown(double value, int decimals);
    QVariant row_key(int row) const;
    // Fills columns 0 (code, the item id as key) and 1 (name) with the active
    // items by code; `hint` shows while there is none.
    std::vector<db::Row> list_items(QLabel* hint);
    // The red hint under an item list, hidden at first.
    static QLabel* empty_items_hint(const QString& text);

    db::Connection& conn;
    const Setup setup;
};

// Opening debit and credit of every account but 131, 331 (entered per
// partner), the clearing account and the off-balance accounts; the line under
// the table tells whether the clearing account nets to zero.
class AccountOpeningTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit AccountOpeningTab(db::Connection& conn, QWidget* parent = nullptr);
    void update_balance_label();

    // "00" covers the clearing account 000 and the off-balance accounts 001-009.
    static const QStringList EXCLUDE_PREFIXES;
    QLabel* balance_label;

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
};

// Opening of each off-balance account: an off-balance entry, no journal line.
class OffBalanceOpeningTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit OffBalanceOpeningTab(db::Connection& conn, QWidget* parent = nullptr);

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
    QString row_code(int row) const override;
};

// Opening quantity and unit cost of every active item; the item catalogue
// opens from the screen.
class ItemOpeningTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit ItemOpeningTab(db::Connection& conn, QWidget* parent = nullptr);
    void open_items_dialog();

    QLabel* empty_hint;
    // "Kho:": where the openings saved lie; the default warehouse at first.
    QComboBox* warehouse_combo;

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
};

// The stock physically counted at the opening date, item by item, recorded
// beside the book quantity; the books are not adjusted. The count column is
// empty at every load, an empty count records nothing, and the typed counts
// stay on screen after a save.
class ItemOpeningActualTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit ItemOpeningActualTab(db::Connection& conn, QWidget* parent = nullptr);

    QLabel* empty_hint;

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
};

// Opening work in progress of every construction project (debit 154).
class ProjectOpeningTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit ProjectOpeningTab(db::Connection& conn, QWidget* parent = nullptr);

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
};

// Opening receivable (131) or payable (331) of every partner.
class PartnerOpeningTab : public OpeningScreen {
    Q_OBJECT
public:
    explicit PartnerOpeningTab(db::Connection& conn, QWidget* parent = nullptr);

    QComboBox* account_combo;

protected:
    void fill() override;
    void save_row(int row, const std::vector<double>& values, const QString& date) override;
};

}  // namespace ui
