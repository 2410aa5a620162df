#pragma once
// The question put before a voucher is posted for an invoice that looks
// booked already: the user may open the earlier voucher as often as they
// like, then post anyway or cancel.

#include "core/db.h"

#include <QString>

class QWidget;

namespace ui {

// Asks `message` (composed by the caller: which invoice, which earlier
// voucher) with the buttons "Xem phiếu đã có...", "Vẫn tiếp tục" and "Hủy",
// "Hủy" the default and the answer to Esc. "Xem phiếu đã có..." shows the
// voucher `existing` (its column `id`) read-only and asks again. True only
// for "Vẫn tiếp tục".
bool confirm_continue_despite_duplicate(QWidget* parent, db::Connection& conn, const db::Row& existing,
                                        const QString& message);

}  // namespace ui
