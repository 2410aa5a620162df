#pragma once
// Publishing a posted sales invoice as an e-invoice from the sales invoice
// list: the questions, the call to the service and the recording of its
// answer on the voucher.

#include "core/db.h"

class QWidget;

namespace ui {

// Publishes the sales invoice `voucher_id`: reads it afresh, asks before a
// second publication (also when the outcome of an earlier one is not known)
// and before sending, marks it "sending", publishes it through the settings
// of the service, records the answer and reports it. Returns whether an
// answer was recorded (the caller then refreshes its list). Refusals of the
// service and unreadable lines are shown as warnings; other errors pass.
bool publish_sales_einvoice(QWidget* parent, db::Connection& conn, qint64 voucher_id);

}  // namespace ui
