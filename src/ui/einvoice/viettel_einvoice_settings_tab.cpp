// The settings of the e-invoice service.
#include "ui/einvoice/viettel_einvoice_settings_tab.h"

#include "core/secure_storage.h"
#include "ui/widgets/notice_label.h"

#include "core/db_credentials.h"
#include "einvoice/viettel_einvoice.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// The service's own site, named in the note.
const QString SERVICE_SITE = QStringLiteral("https://sinvoice.viettel.vn");

}  // namespace

// Builds the note, the form and the button from top to bottom, then fills the fields with load().
// The child widgets belong to the tab through its layouts, so the pointers kept as members need no
// deletion of their own.
ViettelEInvoiceSettingsTab::ViettelEInvoiceSettingsTab(db::Connection& conn, QWidget* parent)
    : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("Cấu hình tài khoản/mẫu hóa đơn đã đăng ký trên hệ thống Viettel S-Invoice (") + SERVICE_SITE +
        QStringLiteral(
            ") để phần mềm có thể tự phát hành Hóa đơn bán hàng qua API. CHỈ hỗ trợ hóa đơn dùng chữ ký số "
            "kiểu Server/HSM - nếu công ty đang dùng USB-Token hoặc CloudCA, liên hệ Viettel để chuyển sang "
            "chữ ký Server trước khi dùng tính năng này. Mật khẩu được mã hóa khi lưu, bằng khóa riêng của "
            "tài khoản người dùng đang đăng nhập trên máy này (khóa không nằm trong file dữ liệu) - nếu chép "
            "file dữ liệu sang máy khác sẽ không đọc được mật khẩu cũ."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* form = new QFormLayout;
    username_input = new QLineEdit;
    password_input = new QLineEdit;
    // The stored password is put into this field by load(), so the echo mode is what keeps it from
    // being readable on the screen.
    password_input->setEchoMode(QLineEdit::Password);
    supplier_tax_code_input = new QLineEdit;
    supplier_tax_code_input->setPlaceholderText(QStringLiteral("VD: 0100109106-503"));
    template_code_input = new QLineEdit;
    template_code_input->setPlaceholderText(QStringLiteral("VD: 1/0173"));
    invoice_series_input = new QLineEdit;
    invoice_series_input->setPlaceholderText(QStringLiteral("VD: K24TJS"));
    base_url_input = new QLineEdit;
    form->addRow(QStringLiteral("Tên đăng nhập Viettel:"), username_input);
    form->addRow(QStringLiteral("Mật khẩu:"), password_input);
    // Sits in the form directly under the password it speaks of, with an empty row label. load()
    // decides its text.
    lost_label = notice_label();
    form->addRow(QString(), lost_label);
    form->addRow(QStringLiteral("MST người bán:"), supplier_tax_code_input);
    form->addRow(QStringLiteral("Ký hiệu mẫu hóa đơn:"), template_code_input);
    form->addRow(QStringLiteral("Ký hiệu hóa đơn:"), invoice_series_input);
    form->addRow(QStringLiteral("Địa chỉ API:"), base_url_input);
    layout->addLayout(form);

    save_btn = new QPushButton(QStringLiteral("Lưu cấu hình"));
    // save() runs through guard, so that an error from storing the settings is handled under this
    // title instead of leaving the click handler.
    connect(save_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save(); }); });
    layout->addWidget(save_btn);

    // The settings can be entered and stored even when the library is missing; only the notice is
    // added. Otherwise `missing_label` stays null, so test it before use.
    if (!viettel_einvoice::dependencies_available()) {
        missing_label = notice_label(QStringLiteral("⚠ ") + viettel_einvoice::missing_dependencies_message());
        layout->addWidget(missing_label);
    }
    layout->addStretch(1);
    // Must come after all the fields exist, since load() writes to each of them, and to
    // `lost_label`.
    load();
}

// Overwrites whatever is in the fields, including entries not yet saved.
void ViettelEInvoiceSettingsTab::load() {
    const db::ViettelSettings s = db::get_viettel_einvoice_settings(conn);
    username_input->setText(s.username);
    password_input->setText(s.password);
    // The empty text is passed when the password is readable, so that a notice from an earlier
    // load does not stay.
    set_notice(lost_label, s.password_lost ? secure_storage::lost_message(QStringLiteral("Viettel")) : QString());
    supplier_tax_code_input->setText(s.supplier_tax_code);
    template_code_input->setText(s.template_code);
    invoice_series_input->setText(s.invoice_series);
    base_url_input->setText(s.base_url);
}

// Stores all fields together, then picks one of two messages by whether the password was kept. The
// fields are not loaded again afterwards, so a default address put in for an empty one shows only
// after the next load().
void ViettelEInvoiceSettingsTab::save() {
    QString base_url = base_url_input->text().trimmed();
    // An address of blanks only is empty after trimming and also becomes the default, so no empty
    // address is stored from here.
    if (base_url.isEmpty()) base_url = QLatin1String(db::VIETTEL_DEFAULT_BASE_URL);
    // The password is the one field passed untrimmed, because spaces at its ends may belong to it.
    // The result speaks only of the password.
    const bool password_kept = db::set_viettel_einvoice_settings(
        conn, username_input->text().trimmed(), password_input->text(), supplier_tax_code_input->text().trimmed(),
        template_code_input->text().trimmed(), invoice_series_input->text().trimmed(), base_url);
    if (password_kept) {
        prompts().information(this, QStringLiteral("Thành công"),
                              QStringLiteral("Đã lưu cấu hình kết nối Viettel S-Invoice."));
        return;
    }
    // Reached when the other settings were stored but the password was not. It is a warning and
    // not an error: the user has to save again to complete the account.
    prompts().warning(this, QStringLiteral("Chưa lưu được mật khẩu"),
                      QStringLiteral("Đã lưu cấu hình kết nối Viettel S-Invoice, nhưng không lưu được mật khẩu trên "
                                     "máy này (không tạo được khóa bảo vệ mật khẩu): mật khẩu đang để trống. Hãy kiểm "
                                     "tra thư mục cấu hình của tài khoản người dùng rồi lưu lại."));
}

}  // namespace ui
