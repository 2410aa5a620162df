#pragma once
// The screens of the books kept by a business paying VAT and income tax as
// percentages of revenue: the revenue groups, the revenue entry, and book
// S1-DNSN with its printout.

#include "core/db.h"
#include "microbooks/dnssn.h"
#include "ui/microbooks/book_catalog_tab.h"
#include "ui/microbooks/book_frame.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class AmountBox;

inline const QString MAU_SO_S1 = QStringLiteral("Mẫu số S1-DNSN");

// The revenue groups, each with its VAT and income tax rates.
class DnssnGroupsTab : public BookCatalogTab {
public:
    explicit DnssnGroupsTab(db::Connection& conn, QWidget* parent = nullptr);

    QDoubleSpinBox* vat_rate_input;
    QDoubleSpinBox* cit_rate_input;
};

// The active groups, "code - name" carrying the id, the first current.
QComboBox* make_group_combo(db::Connection& conn);

// The revenue entry, invoice by invoice, and the list of this calendar
// year's entries, each with its "Xóa".
class DnssnRevenueEntryTab : public QWidget {
public:
    explicit DnssnRevenueEntryTab(db::Connection& conn, QWidget* parent = nullptr);

    void reload();
    void save_entry();
    void delete_entry(qint64 entry_id);

    db::Connection& conn;
    QLabel* no_group_label = nullptr;  // only when no group was active at construction
    QComboBox* group_combo;
    QDateEdit* entry_date;
    QLineEdit* doc_no_input;
    QLineEdit* description_input;
    AmountBox* amount_input;
    QPushButton* save_button;
    QTableWidget* table;
};

// Book S1-DNSN of a year: one row per group with its revenue and taxes, the
// totals under the table; printed entry by entry.
class DnssnS1ReportTab : public QWidget, public TakesFiscalYear {
public:
    explicit DnssnS1ReportTab(db::Connection& conn, QWidget* parent = nullptr);

    void set_fiscal_year(int year) override;
    void reload();
    void print_report();
    // The printed book's table; print_report prints the book last shown,
    // else the year in the box.
    static book_frame::BookTable print_table(const dnssn::S1Report& report);

    db::Connection& conn;
    NumberBox* year_input;
    QPushButton* view_button;
    QPushButton* pdf_button;
    QTableWidget* table;
    QLabel* total_label;
    std::optional<dnssn::S1Report> _last_report;
};

}  // namespace ui
