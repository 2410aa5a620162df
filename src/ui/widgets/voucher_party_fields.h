#pragma once
// The header fields of a voucher that concerns one partner, shared by the
// voucher forms: the chosen partner's tax code and address (read-only), the
// invoice date, number and serial, the payment due date with its check box,
// the contact person and the transaction address. The fields are built here
// with their widths and placeholders; a form keeps the pointers under its
// own member names, places the rows in its header and reads, shows and
// clears the fields through these operations.

#include "core/db.h"
#include "ledger/voucher_approval.h"
#include "ui/widgets/date_box.h"

#include <QStringList>

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;

namespace ui {

// Gives a description field a completer over `descriptions` (those used
// before): case-insensitive, matching anywhere in the text.
void set_description_completer(QLineEdit* edit, const QStringList& descriptions);

// The date, number and serial of a voucher's invoice, as every form takes
// them: the date today, the number and serial empty.
struct InvoiceFields {
    InvoiceFields();
    // "Ngày hóa đơn:" [date] "Số hóa đơn:" [number] "Ký hiệu:" [serial] stretch
    QHBoxLayout* row() const;
    // Number and serial cleared, the date today.
    void clear() const;

    QDateEdit* date_input;
    QLineEdit* number_input;
    QLineEdit* serial_input;
};

struct VoucherPartyFields {
    // The fields, unplaced: invoice date today, due date today plus 30 days
    // and disabled until its box is ticked.
    VoucherPartyFields();

    // "MST:" [tax code] "Địa chỉ:" [address], or the labels given: a row of
    // its own.
    QHBoxLayout* partner_info_row(const QString& tax_code_label = QStringLiteral("MST:"),
                                  const QString& address_label = QStringLiteral("Địa chỉ:")) const;
    // A form that puts the tax code on the partner's row: `label` [tax code]
    // appended to `partner_row`, and the address on the next row, labelled
    // by the form, with the contact: [address] "Người liên hệ:" [contact],
    // the address taking three parts of the room to the contact's one (a
    // street, ward, district and city read whole at 1366×768).
    void add_tax_code(QHBoxLayout* partner_row, const QString& label = QStringLiteral("MST:")) const;
    QHBoxLayout* address_contact_row() const;
    // "Ngày hóa đơn:" [date] "Số hóa đơn:" [number] "Ký hiệu:" [serial] stretch
    QHBoxLayout* invoice_row() const;
    // [x] "Có hạn thanh toán" [due date] "Người liên hệ:" [contact]
    QHBoxLayout* due_row() const;
    // [x] "Có hạn thanh toán" [due date], for a form whose contact stands
    // beside the address; the form adds the rest of the row.
    QHBoxLayout* due_date_row() const;

    // The six optional fields of a posting, trimmed, absent when empty; the
    // invoice date only with an invoice number, the due date only when ticked.
    voucher_approval::VoucherExtras extras() const;
    // Shows the fields of a stored voucher row (dates already checked): the
    // invoice date, or today without one; the due date ticked when stored,
    // else unticked with the field's date kept.
    void show_stored(const db::Row& voucher) const;
    // Back to a new voucher: invoice fields, contact and address cleared, the
    // invoice date today, the due date unticked (its date kept).
    void clear() const;

    InvoiceFields invoice;
    QLineEdit* partner_tax_code_display;
    QLineEdit* partner_address_display;
    QDateEdit* invoice_date_input;
    QLineEdit* invoice_no_input;
    QLineEdit* invoice_serial_input;
    QCheckBox* has_due_date_check;
    QDateEdit* due_date_input;
    QLineEdit* contact_person_input;
    QLineEdit* transaction_address_input;
};

}  // namespace ui
