#pragma once
// The question put before a voucher is saved whose VAT lines record a rate
// that does not give their VAT on their goods (voucher_entry::misfit_rate):
// the voucher is saved as typed only when the user says so.

#include <QStringList>

class QWidget;

namespace ui {

// Asks about `misfits` ("Dòng 3: thuế suất 8% ..."), "Không" the default;
// true to save. True at once when there are none.
bool confirm_misfit_rates(QWidget* parent, const QStringList& misfits);

}  // namespace ui
