#pragma once
// The quick entry form of one cash or bank voucher type (cash receipt "PT",
// cash payment "PC", bank credit note "BC", bank debit note "BN"). Every
// voucher it posts has one journal line between the form's fixed account
// (111 or 112) and the counter account the user picks; the side comes from
// the type (cash_vouchers). The form saves new vouchers and replaces a posted
// one loaded through "Sửa", lists the posted vouchers of its type in `table`
// with the actions on its rows in `row_actions` (both shown by the section's
// list page, not by the form), deletes, copies,
// prints receipts and payments, and proposes the counter account,
// description and outstanding amount from the books.
//
// Every widget is created before any signal is connected. Each public action
// shows its own messages and lets no error escape, so it can be wired to a
// signal or called by its owner as it is.

#include "cash/cash_vouchers.h"
#include "core/db.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class RowActions;
class VoucherAttachmentsWidget;
class VoucherToolBar;

class CashBankVoucherTab : public QWidget, public LoadsPartners {
    Q_OBJECT
public:
    CashBankVoucherTab(db::Connection& conn, const QString& voucher_type, const QString& title,
                       const QString& fixed_account, const QString& fixed_label, const QString& other_label,
                       const QString& fixed_side);

    // Lists of the form.
    void load_accounts();
    void load_partners() override;
    QComboBox* loaded_partner_combo() const override { return partner_input; }
    void update_partner_info();
    void update_voucher_no();

    // Suggestions from the books.
    void refresh_description_suggestions();
    void suggest_accounts();
    void suggest_amount();

    // The posted-voucher list and deletion.
    void reload();
    void view_voucher(qint64 voucher_id);
    void delete_current_edit();
    void delete_voucher(qint64 voucher_id, const QString& voucher_no);

    // Editing and copying.
    void edit_voucher(qint64 voucher_id);
    void cancel_edit();
    void copy_from_existing();

    // Printing (PT and PC).
    void print_voucher(qint64 voucher_id);
    void print_batch(const std::vector<qint64>& voucher_ids);

    void save_voucher();

    db::Connection& conn;
    const QString voucher_type;
    const QString fixed_account;
    const QString fixed_side;
    QStringList account_codes;
    QString _save_label;
    std::optional<qint64> _editing_voucher_id;
    // Set by the section: makes this form its current page.
    std::function<void()> on_edit_start;

    VoucherToolBar* toolbar;
    QLineEdit* voucher_no_input;
    QDateEdit* date_input;
    QComboBox* partner_input;
    QLineEdit* partner_tax_code_display;
    QLineEdit* partner_address_display;
    QDateEdit* invoice_date_input;
    QLineEdit* invoice_no_input;
    QLineEdit* invoice_serial_input;
    QCheckBox* has_due_date_check;
    QDateEdit* due_date_input;
    QLineEdit* contact_person_input;
    QLineEdit* transaction_address_input;
    QComboBox* other_account_input;
    AmountBox* amount_input;
    // What the line records of its invoice: the rate (blank: none, or not
    // known on a VAT line) and, when the counter account holds VAT, the goods
    // value it is the VAT of.
    QComboBox* vat_rate_input;
    AmountBox* vat_goods_input;
    QLineEdit* description_input;
    QPushButton* copy_btn;
    QPushButton* save_btn;
    QPushButton* cancel_edit_btn;
    VoucherAttachmentsWidget* attachments_widget;
    QTableWidget* table;
    // "In phiếu" (receipts and payments), "Xem", "Sửa" and "Xóa" of the row
    // chosen in `table`, placed above it by the list page.
    RowActions* row_actions;

    // Opens the goods value on a VAT counter account only.
    void update_vat_fields();
    // Shows what a stored line records (nothing for a new voucher).
    void show_vat_record(const cash_vouchers::FormLine& line);

private:
    // The partner, invoice, due-date, contact and address fields.
    VoucherPartyFields _party;
    void _reload_body();
    void _fill_row(int row, const db::Row& line);
    // The partner id of the current entry; none for "(Không có)".
    std::optional<qint64> _current_partner_id() const;
    // Reads a voucher and its first line on the form's side; false when the
    // reading failed (and was reported).
    bool _read_voucher(qint64 voucher_id, std::optional<db::Row>& voucher,
                       std::optional<cash_vouchers::FormLine>& line);
    // Selects the entry carrying the partner id; false when none does.
    bool _select_partner(qint64 partner_id);
    // A payment that leaves the fund below zero on its date asks first,
    // showing the fund's balance then; true when the save goes on.
    bool _fund_may_go_below_zero(const cash_vouchers::CashVoucher& v);
};

}  // namespace ui
