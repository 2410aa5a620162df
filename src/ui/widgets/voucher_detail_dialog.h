#pragma once
// The read-only view of one posted voucher: its header, its goods lines when
// it moved stock, and its journal lines. Built without a parent; callers run
// it modally and read no result. It changes nothing.

#include "core/db.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QLabel;
class QTableWidget;

namespace ui {

class VoucherDetailDialog : public QDialog {
    Q_OBJECT
public:
    VoucherDetailDialog(db::Connection& conn, qint64 voucher_id);

    // Shown alone when no voucher has the id.
    static QString not_found_text() { return QStringLiteral("Không tìm thấy chứng từ (có thể đã bị xóa/bỏ duyệt)."); }

    // The shown value of a header line, by its caption ("Số chứng từ:" ...);
    // the empty text for an unknown caption.
    QString header_value(const QString& caption) const;

    QLabel* not_found_label = nullptr;    // only when the voucher was not found
    QTableWidget* goods_table = nullptr;  // only when the voucher has stock moves
    QTableWidget* lines_table = nullptr;  // only when the voucher was found

private:
    QMap<QString, QLabel*> header_;
};

}  // namespace ui
