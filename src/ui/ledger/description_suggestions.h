#pragma once
// The description proposals of an entry form: the distinct descriptions of
// the vouchers of its types, latest first (smart_assistant::
// recent_descriptions), offered by a completer on its description box.
//
// Books of many vouchers with few texts are read to their end, so the
// proposals are read off the GUI thread, by a report loader of the box's own
// (ui/reports/report_loader.h); the completer follows once they are read,
// and a newer read replaces the one under way.

#include "core/db.h"

#include <QStringList>

class QLineEdit;

namespace ui {

void load_description_suggestions(db::Connection& conn, QLineEdit* description_box, const QStringList& voucher_types);

}  // namespace ui
