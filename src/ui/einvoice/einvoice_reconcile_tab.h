#pragma once
// The reconciliation of the tax portal's invoice list with the books. The
// user picks the "Danh sách hóa đơn" workbook exported from the portal; each
// invoice of it is shown with its match: booked and agreeing, booked with
// another total, or not booked. A double-click on a booked invoice shows its
// voucher. Two variants: purchase invoices against purchase receipts
// ("purchase"), sold invoices against sales invoices (any other type, the
// section passes "sold").
//
// The purchase variant also repairs old purchase receipts from their invoice
// files (repair_btn): a dry run, the question listing what would change,
// then the real run (admin/voucher_repair.h).

#include "admin/voucher_repair.h"
#include "core/db.h"
#include "einvoice/einvoice_reconcile.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class EInvoiceReconcileTab : public QWidget {
    Q_OBJECT
public:
    explicit EInvoiceReconcileTab(db::Connection& conn, const QString& invoice_type = QStringLiteral("purchase"));

    // Status -> the text of the result column.
    static const QMap<QString, QString>& STATUS_LABELS();

    // Asks for the workbook, reads and matches it, then fills the table.
    void pick_file();
    // Fills the table and the summary from `results`.
    void populate_table();
    // Opens the voucher of a result row; nothing for a row without one.
    void view_selected_voucher(int row, int column);
    // The repair of old purchase receipts from invoice files.
    void repair_from_xml();
    // "Đã sửa: n    Đã đúng sẵn: n    ..." of a repair's results.
    static QString _repair_summary(const std::vector<voucher_repair::ReceiptRepairResult>& results);

    db::Connection& conn;
    const QString invoice_type;
    std::vector<einvoice_reconcile::InvoiceListRow> results;
    QString _cot_ct;

    QPushButton* pick_btn;
    QLabel* file_label;
    QPushButton* repair_btn = nullptr;  // purchase variant only
    QLabel* summary_label;
    QTableWidget* table;

private:
    bool purchase() const;
};

}  // namespace ui
