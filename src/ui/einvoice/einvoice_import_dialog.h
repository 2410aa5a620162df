#pragma once
// Books suppliers' e-invoice files, one after another from a queue, as
// purchase receipts of the matched goods lines or as single expense
// vouchers. An invoice is shown and booked in đồng (an invoice in another
// currency converted at its stated rate); its fees go to the account chosen.
//
// The queue comes from a multi-file pick or from the tax-portal download.
// Loading a file fills the voucher date, finds or creates the supplier by
// tax code and proposes an item per line by name. Each import asks the
// duplicate-invoice question first, posts and commits its own voucher and
// moves on to the next file; the last file (imported or skipped) closes the
// dialog accepted. Closing it otherwise ends it rejected.

#include "core/db.h"
#include "einvoice/einvoice_import.h"
#include "ui/catalogs/quick_add_item_dialog.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace ui {

namespace einvoice_import_dialog {

// The expense accounts offered in expense mode: (label, account code).
inline const std::array<std::pair<QString, QString>, 5> EXPENSE_ACCOUNTS = {{
    {QStringLiteral("6421 - Chi phí bán hàng"), QStringLiteral("6421")},
    {QStringLiteral("6422 - Chi phí quản lý doanh nghiệp"), QStringLiteral("6422")},
    {QStringLiteral("154 - Chi phí SXKD dở dang"), QStringLiteral("154")},
    {QStringLiteral("627 - Chi phí sản xuất chung"), QStringLiteral("627")},
    {QStringLiteral("811 - Chi phí khác"), QStringLiteral("811")},
}};

}  // namespace einvoice_import_dialog

// The item quick-add, opened from an invoice line with its name and unit.
using AddItemFromInvoiceDialog = QuickAddItemDialog;

class EInvoiceImportDialog : public QDialog {
    Q_OBJECT
public:
    // Built without parent; reads the suppliers once and writes nothing.
    explicit EInvoiceImportDialog(db::Connection& conn);

    struct SupplierRow {
        qint64 id = 0;
        QString code;
        QString name;
        QString tax_code;
        bool active = true;  // offered in the supplier combo
    };

    db::Connection& conn;
    std::optional<einvoice_import::ParsedInvoice> parsed;
    std::vector<einvoice_import::ParsedInvoiceLine> item_rows;
    QStringList file_queue;
    int file_queue_index = -1;
    std::vector<SupplierRow> _supplier_rows;

    QPushButton* pick_file_btn;
    QPushButton* download_btn;
    QLabel* file_label;
    QPushButton* prev_file_btn;
    QPushButton* next_file_btn;
    QComboBox* partner_combo;
    QPushButton* create_supplier_btn;
    QDateEdit* date_input;
    QLabel* info_label;
    QTableWidget* table;
    // The account of the invoice's fees (6422 proposed), shown only for an
    // invoice that charges any.
    QWidget* fee_row;
    QLabel* fee_label;
    QComboBox* fee_account_combo;
    QCheckBox* expense_mode_check;
    QWidget* goods_mode_widget;
    QPushButton* import_btn;
    QWidget* expense_mode_widget;
    QComboBox* expense_account_combo;
    QRadioButton* payment_cash_radio;
    QRadioButton* payment_debt_radio;
    QButtonGroup* payment_method_group;
    QPushButton* expense_btn;
    QPushButton* skip_btn;

    // Suppliers by code behind "(Chưa chọn)"; the combo shows its first entry.
    void reload_partners();

    // The file queue.
    void pick_file();
    void download_from_gdt();
    void go_to_previous_file();
    void go_to_next_file();
    void skip_current_file();
    void advance_to_next_file_after_import();
    void update_file_nav_visibility();
    void load_current_file();

    // The supplier.
    void try_match_supplier();
    void create_supplier_from_invoice(bool silent = false);

    // The lines.
    void populate_lines();
    QComboBox* make_item_combo(const QString& invoice_name);
    void create_item_from_line(int row);
    void on_expense_mode_toggled(bool checked);

    // The imports.
    void do_import();
    void do_import_expense();

private:
    struct ItemRow {
        qint64 id = 0;
        QString code;
        QString name;
        QString unit;
    };
    std::vector<ItemRow> _active_items();
    QComboBox* _item_combo(const std::vector<ItemRow>& items, const QString& invoice_name);
    std::optional<qint64> _chosen_supplier() const;
    // After a successful import: the next file, or the end.
    void _after_import();
};

}  // namespace ui
