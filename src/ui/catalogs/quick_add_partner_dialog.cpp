/*
 * Collects one new partner, proposes a code for the chosen type, can fill name and address from
 * the tax code, and inserts the partner when OK is pressed. Type changes go through _suggest_code,
 * which writes a new code until the user has edited the field once. try_accept then passes the
 * trimmed fields through a chain of guarded checks, asks about a likely duplicate, and only after
 * that inserts. new_partner_id is set just before the dialog is accepted, so callers read it after
 * exec().
 */
#include "ui/catalogs/quick_add_partner_dialog.h"

#include "catalogs/catalog_codes.h"
#include "catalogs/partners.h"
#include "ui/catalogs/partner_forms.h"
#include "ui/catalogs/tax_lookup_helper.h"
#include "ui/widgets/guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace ui {

QuickAddPartnerDialog::QuickAddPartnerDialog(db::Connection& conn, const QString& name, const QString& partner_type)
    : WorkDialog(nullptr), conn(conn) {
    setWindowTitle(QStringLiteral("Thêm mới đối tượng công nợ"));
    auto* form = new QFormLayout(this);

    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã (vd: NCC001)"));
    // textEdited is used rather than textChanged because setText() does not emit it; a lookup or
    // proposal made by the program leaves the flag alone.
    connect(code_input, &QLineEdit::textEdited, this, [this] { _on_code_edited_by_user(); });
    name_input = new QLineEdit(name);

    type_input = new QComboBox;
    fill_partner_type_combo(type_input);
    // findData gives -1 for a key that is not listed, and the combo then keeps the choice it had
    // after filling.
    const int type_index = type_input->findData(partner_type);
    if (type_index >= 0) type_input->setCurrentIndex(type_index);
    // Connected only now: the initial choice proposes nothing by itself.
    connect(type_input, &QComboBox::currentIndexChanged, this, [this] { _suggest_code(); });

    address_input = new QLineEdit;
    tax_input = new QLineEdit;
    lookup_button = new QPushButton(QString::fromUtf8(LOOKUP_BUTTON_TEXT));
    lookup_button->setToolTip(QString::fromUtf8(LOOKUP_BUTTON_TOOLTIP));
    connect(lookup_button, &QPushButton::clicked, this, [this] {
        // this->conn names the member. Inside the constructor a plain conn would mean the
        // parameter, which the lambda does not capture.
        guard(this, QStringLiteral("Tra cứu mã số thuế"),
              [this] { fill_from_tax_code(this->conn, this, tax_input, name_input, address_input); });
    });
    auto* tax_row = new QHBoxLayout;
    tax_row->addWidget(tax_input, 1);
    tax_row->addWidget(lookup_button);

    individual_check = new QCheckBox(QString::fromUtf8(INDIVIDUAL_TEXT));
    individual_check->setToolTip(QString::fromUtf8(INDIVIDUAL_TOOLTIP));

    button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(button_box, &QDialogButtonBox::accepted, this, [this] { try_accept(); });
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    form->addRow(QStringLiteral("Mã (tự gợi ý theo loại):"), code_input);
    form->addRow(QStringLiteral("Tên đối tượng:"), name_input);
    form->addRow(QStringLiteral("Loại:"), type_input);
    form->addRow(QStringLiteral("Địa chỉ (bắt buộc):"), address_input);
    form->addRow(QStringLiteral("Mã số thuế (bắt buộc):"), tax_row);
    // The empty label fills the label column, so the checkbox lines up with the input fields above
    // it.
    form->addRow(new QLabel, individual_check);
    form->addRow(button_box);

    // Makes the first proposal for the initial type, whose selection happened before the signal
    // was connected.
    _suggest_code();
    // What is typed and not added is asked about before the dialog closes.
    track_unsaved_work(this, [this] { try_accept(); });
}

void QuickAddPartnerDialog::_on_code_edited_by_user() { _code_auto_filled = false; }

// Before any edit, switching the type replaces the proposed code; after a single typed character,
// switching it changes nothing in the code field.
void QuickAddPartnerDialog::_suggest_code() {
    if (!_code_auto_filled) return;
    guard(this, QStringLiteral("Lỗi"), [this] {
        const QString code = partners::suggest_code(conn, type_input->currentData().toString());
        // The code is fetched before the field is touched, so a failed proposal keeps the old
        // text. The blocker holds back the textChanged signal that setText() would otherwise emit.
        const QSignalBlocker block(code_input);
        code_input->setText(code);
    });
}

// The checks run from the code and name to the address and tax code, and each returns at its first
// failure with the fields left as typed. The duplicate question comes last because it needs an
// answer from the user.
void QuickAddPartnerDialog::try_accept() {
    const QString missing = QString::fromUtf8(partners::MISSING_TITLE);
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (!guard(this, missing, [&] { partners::require_code_and_name(code, name); })) return;
    const QString taken = QString::fromUtf8(partners::CODE_TAKEN_TITLE);
    if (!guard(this, taken, [&] { partners::require_code_free(conn, code); })) return;
    if (!guard(this, QString::fromUtf8(catalog_codes::TITLE), [&] { catalog_codes::require_plain(code); })) return;
    const QString tax_code = tax_input->text().trimmed();
    const QString address = address_input->text().trimmed();
    // Whether the partner is an individual matters to this check alone; the checkbox is not copied
    // into the partner built below.
    if (!guard(this, missing,
               [&] { partners::require_address_and_tax(address, tax_code, individual_check->isChecked()); }))
        return;
    if (!guard(this, QString::fromUtf8(partners::TAX_CODE_TITLE), [&] { partners::require_tax_code_form(tax_code); }))
        return;
    // Starts false so that the insert needs an explicit go-ahead: a failed check returns through
    // guard, and a declined question returns through go_on.
    bool go_on = false;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { go_on = _confirm_no_duplicate_partner(conn, this, name, tax_code); }))
        return;
    if (!go_on) return;

    partners::Partner partner;
    partner.code = code;
    partner.name = name;
    partner.partner_type = type_input->currentData().toString();
    partner.address = address;
    // With a blank tax code the member keeps its default instead of being assigned an empty text.
    if (!tax_code.isEmpty()) partner.tax_code = tax_code;
    // A code saved elsewhere since the check above is refused here.
    std::optional<qint64> id;
    if (!guard(this, taken, [&] { id = partners::insert_partner(conn, partner); })) return;
    new_partner_id = id;
    work_saved(this);
    accept();
}

}  // namespace ui
