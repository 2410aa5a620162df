#pragma once
// The question put before a voucher is posted for an invoice that looks
// booked already: the user may open the earlier voucher as often as they
// like, then post anyway or cancel.

#include "core/db.h"

#include <QString>

#include <optional>

class QWidget;

namespace ui {

// Asks `message` (composed by the caller: which invoice, which earlier
// voucher) with the buttons "Xem phiếu đã có...", "Vẫn tiếp tục" and "Hủy",
// "Hủy" the default and the answer to Esc. "Xem phiếu đã có..." shows the
// voucher `existing` (its column `id`) read-only and asks again. True only
// for "Vẫn tiếp tục".
bool confirm_continue_despite_duplicate(QWidget* parent, db::Connection& conn, const db::Row& existing,
                                        const QString& message);

// "Hóa đơn số <number>[ - Ký hiệu <serial>] của nhà cung cấp này đã được lập
// thành phiếu nhập mua <voucher> (ngày dd/MM/yyyy) trước đó." (without the
// supplier's words where the voucher found has no partner; of another
// voucher than a receipt: "đã được ghi ở chứng từ <voucher>"), then what
// going on makes ("phiếu nhập mua mới") and the question.
QString entered_before_text(const db::Row& found, const std::optional<QString>& number,
                            const std::optional<QString>& serial, const QString& made);

// Before a voucher that records input VAT of the supplier's invoice is saved:
// where the same invoice (number, serial, partner) stands in the books
// already, on a voucher of any kind (entered_invoices::
// find_input_invoice, `exclude` the voucher being replaced), the
// question above with entered_before_text. True to go on, also when none
// does or no number is given.
bool confirm_input_invoice_once(QWidget* parent, db::Connection& conn, std::optional<qint64> partner_id,
                                const std::optional<QString>& number, const std::optional<QString>& serial,
                                std::optional<qint64> exclude, const QString& made);

}  // namespace ui
