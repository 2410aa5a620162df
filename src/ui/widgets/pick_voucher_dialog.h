#pragma once
// The voucher picker: searches posted vouchers (of one type, or of every
// type) by number or description and lets the user pick one, newest first.
// Voucher forms open it to copy the entries of an earlier voucher. The caller
// runs it with exec() and, when that returns Accepted, asks
// selected_voucher_id().

#include "core/db.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace ui {

class PickVoucherDialog : public QDialog {
    Q_OBJECT
public:
    // Opens with the result of an empty search. No parent.
    explicit PickVoucherDialog(db::Connection& conn, const QString& voucher_type = QString());

    // Searches with the trimmed text of search_input and refills the table.
    void search();
    // The id of the record on the table's current row, or no value.
    std::optional<qint64> selected_voucher_id() const;

    db::Connection& conn;
    QString voucher_type;
    std::vector<db::Row> rows;  // of the last search, in table order
    QLineEdit* search_input;
    QTableWidget* table;
};

}  // namespace ui
