#pragma once
// The connection of the Viettel S-Invoice service, entered by an
// administrator: the account, the seller's tax code, the invoice template and
// series and the service's address. One set for the installation, kept in
// the settings, the password in protected form; nothing is checked here (the
// publication refuses incomplete settings).

#include "core/db.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class ViettelEInvoiceSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit ViettelEInvoiceSettingsTab(db::Connection& conn, QWidget* parent = nullptr);

    // Fills the fields from the stored settings.
    void load();
    // Stores the fields; tells when the password could not be kept.
    void save();

    db::Connection& conn;
    QLineEdit* username_input;
    QLineEdit* password_input;
    QLineEdit* supplier_tax_code_input;
    QLineEdit* template_code_input;
    QLineEdit* invoice_series_input;
    QLineEdit* base_url_input;
    QPushButton* save_btn;
    QLabel* lost_label;               // shown when the stored password can no longer be read
    QLabel* missing_label = nullptr;  // only when the TLS library is missing
};

}  // namespace ui
