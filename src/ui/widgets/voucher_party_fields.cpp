/*
 * Builds the header widgets the voucher forms share, lays them out in rows on request and converts
 * between them and voucher data. Construction only makes the fields; a form then picks the rows it
 * wants, and their layouts place the widgets. After that extras() reads the fields for a posting,
 * show_stored() fills them from a voucher row and clear() empties them for the next voucher.
 * Methods that change the fields can be const because the structs hold only pointers to the
 * widgets.
 */
#include "ui/widgets/voucher_party_fields.h"

#include "ui/widgets/field_row.h"
#include "ui/widgets/field_text.h"

#include "core/app_clock.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace ui {

namespace {

// One format for both directions: extras() writes dates with it and show_stored() parses them with
// it, so a change must suit the rows already stored.
const QString ISO = QStringLiteral("yyyy-MM-dd");
// The address's parts of a row it shares with the contact's one.
constexpr int ADDRESS_STRETCH = 3;

// A `max_width` of 0 leaves the width unlimited, as for the contact person, which stretches with
// its row.
QLineEdit* line_edit(const QString& placeholder, int max_width) {
    auto* edit = new QLineEdit;
    if (!placeholder.isEmpty()) edit->setPlaceholderText(placeholder);
    if (max_width > 0) edit->setMaximumWidth(max_width);
    return edit;
}

// A box never narrower than the code it holds (a tax code, an invoice's
// number or serial), so that a short row moves it onto the next row rather
// than cutting what the clerk types or reads.
QLineEdit* code_edit(const QString& placeholder, int max_width, const QString& widest_code) {
    QLineEdit* edit = line_edit(placeholder, max_width);
    // The size hint less the width of 17 "x" estimates what the box needs around its text; the
    // floor of 12 below covers a style that yields less.
    const int frame = edit->sizeHint().width() - edit->fontMetrics().horizontalAdvance(QStringLiteral("x")) * 17;
    // Capped so that the minimum never exceeds the maximum: with a limit of 150, a code 100 wide
    // and a frame of 8 give 100 + 12 = 112, while a code 145 wide gives 150 instead of 157.
    edit->setMinimumWidth(
        std::min(max_width, edit->fontMetrics().horizontalAdvance(widest_code) + std::max(frame, 12)));
    return edit;
}

}  // namespace

// The completer works on its own copy of the list, so descriptions used later appear only after
// another call. It belongs to `edit` and goes with it.
void set_description_completer(QLineEdit* edit, const QStringList& descriptions) {
    auto* completer = new QCompleter(descriptions, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    edit->setCompleter(completer);
}

// The sample codes only set the minimum widths; longer numbers and serials can still be typed.
InvoiceFields::InvoiceFields()
    : date_input(date_box(app_clock::today(), 115)),
      number_input(code_edit(QStringLiteral("Số hóa đơn"), 150, QStringLiteral("00000000"))),
      serial_input(code_edit(QStringLiteral("Ký hiệu hóa đơn"), 150, QStringLiteral("1C26TAA"))) {}

QHBoxLayout* InvoiceFields::row() const {
    auto* row = new FieldRow;
    row->addWidget(new QLabel(QStringLiteral("Ngày hóa đơn:")));
    row->addWidget(date_input);
    row->addWidget(new QLabel(QStringLiteral("Số hóa đơn:")));
    row->addWidget(number_input);
    row->addWidget(new QLabel(QStringLiteral("Ký hiệu:")));
    row->addWidget(serial_input);
    row->addStretch(1);
    return row;
}

void InvoiceFields::clear() const {
    number_input->clear();
    serial_input->clear();
    date_input->setDate(app_clock::today());
}

// `invoice` is declared before the three invoice pointers and so is built first; they are second
// names for its widgets, not further fields. Moving its declaration below them would copy pointers
// not yet set.
VoucherPartyFields::VoucherPartyFields()
    : partner_tax_code_display(code_edit(QString(), 150, QStringLiteral("0000000000-000"))),
      partner_address_display(new QLineEdit),
      invoice_date_input(invoice.date_input),
      invoice_no_input(invoice.number_input),
      invoice_serial_input(invoice.serial_input),
      has_due_date_check(new QCheckBox(QStringLiteral("Có hạn thanh toán"))),
      due_date_input(date_box(app_clock::today().addDays(30), 115)),
      contact_person_input(line_edit(QStringLiteral("Ông/bà..."), 0)),
      transaction_address_input(new QLineEdit) {
    read_only_display(partner_tax_code_display);
    read_only_display(partner_address_display);
    // toggled fires only on a change, so the date that goes with the initially unticked box has to
    // be disabled by hand.
    due_date_input->setEnabled(false);
    QObject::connect(has_due_date_check, &QCheckBox::toggled, due_date_input, &QWidget::setEnabled);
}

// Places the same tax code and address widgets as add_tax_code() and address_contact_row(). A
// widget has one place in a form, so a form uses either this row or those two.
QHBoxLayout* VoucherPartyFields::partner_info_row(const QString& tax_code_label, const QString& address_label) const {
    auto* row = new FieldRow;
    row->addWidget(new QLabel(tax_code_label));
    row->addWidget(partner_tax_code_display);
    row->addWidget(new QLabel(address_label));
    row->addWidget(partner_address_display, 1);
    return row;
}

QHBoxLayout* VoucherPartyFields::invoice_row() const { return invoice.row(); }

// Extends due_date_row() with the contact, which address_contact_row() places too; a form that
// uses that one takes due_date_row() instead.
QHBoxLayout* VoucherPartyFields::due_row() const {
    QHBoxLayout* row = due_date_row();
    row->addWidget(new QLabel(QStringLiteral("Người liên hệ:")));
    row->addWidget(contact_person_input, 1);
    return row;
}

QHBoxLayout* VoucherPartyFields::due_date_row() const {
    auto* row = new FieldRow;
    row->addWidget(has_due_date_check);
    row->addWidget(due_date_input);
    return row;
}

void VoucherPartyFields::add_tax_code(QHBoxLayout* partner_row, const QString& label) const {
    partner_row->addWidget(new QLabel(label));
    partner_row->addWidget(partner_tax_code_display);
}

QHBoxLayout* VoucherPartyFields::address_contact_row() const {
    auto* row = new FieldRow;
    row->addWidget(partner_address_display, ADDRESS_STRETCH);
    row->addWidget(new QLabel(QStringLiteral("Người liên hệ:")));
    row->addWidget(contact_person_input, 1);
    return row;
}

voucher_approval::VoucherExtras VoucherPartyFields::extras() const {
    voucher_approval::VoucherExtras extras;
    extras.invoice_no = trimmed_or_none(invoice_no_input);
    extras.invoice_serial = trimmed_or_none(invoice_serial_input);
    // Relies on the number read above. The date box always holds some date, so without a number
    // its date means nothing and is left out; a serial alone is still passed on.
    if (extras.invoice_no) extras.invoice_date = invoice_date_input->date().toString(ISO);
    if (has_due_date_check->isChecked()) extras.due_date = due_date_input->date().toString(ISO);
    extras.contact_person = trimmed_or_none(contact_person_input);
    extras.transaction_address = trimmed_or_none(transaction_address_input);
    return extras;
}

void VoucherPartyFields::show_stored(const db::Row& voucher) const {
    invoice_no_input->setText(voucher.text(QStringLiteral("invoice_no")));
    invoice_serial_input->setText(voucher.text(QStringLiteral("invoice_serial")));
    const QString invoice_date = voucher.text(QStringLiteral("invoice_date"));
    invoice_date_input->setDate(invoice_date.isEmpty() ? app_clock::today() : QDate::fromString(invoice_date, ISO));
    const QString due_date = voucher.text(QStringLiteral("due_date"));
    // Ticking or unticking also enables or disables the date through the toggled connection. The
    // partner's tax code and address are not filled here.
    has_due_date_check->setChecked(!due_date.isEmpty());
    if (!due_date.isEmpty()) due_date_input->setDate(QDate::fromString(due_date, ISO));
    contact_person_input->setText(voucher.text(QStringLiteral("contact_person")));
    transaction_address_input->setText(voucher.text(QStringLiteral("transaction_address")));
}

// Leaves the partner's tax code and address displays as they are; the form that shows a partner
// resets them.
void VoucherPartyFields::clear() const {
    invoice.clear();
    has_due_date_check->setChecked(false);
    contact_person_input->clear();
    transaction_address_input->clear();
}

}  // namespace ui
