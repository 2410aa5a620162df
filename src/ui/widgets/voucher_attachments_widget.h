#pragma once
// The panel of source files attached to a posted voucher, embedded in a
// voucher entry form under the name attachments_widget. It works on the
// voucher the form saved last: until the form binds it with set_voucher, its
// attach button is disabled and its table empty. It lists the files (oldest
// first), attaches one more and opens a listed file with the desktop's
// application; it removes nothing.
//
// Only files inside the attachments folder are opened: a record pointing
// elsewhere is refused with a warning.

#include "core/db.h"

#include <QWidget>

#include <optional>

class QPushButton;
class QTableWidget;

namespace ui {

class VoucherAttachmentsWidget : public QWidget {
    Q_OBJECT
public:
    // Reads nothing from the database.
    explicit VoucherAttachmentsWidget(db::Connection& conn);

    // Binds the panel to the voucher (or unbinds it), enables the attach
    // button exactly when bound, and reloads.
    void set_voucher(std::optional<qint64> voucher_id);
    // Fills the table from the store; empty when unbound.
    void reload();
    // Opens one stored file; warns when it is gone or lies outside the
    // attachments folder.
    void open_file(const QString& path);
    // The attach button: asks for a file, stores it and reloads.
    void attach_file();

    db::Connection& conn;
    std::optional<qint64> voucher_id;
    QPushButton* attach_btn;
    QTableWidget* table;
};

}  // namespace ui
