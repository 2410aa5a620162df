#pragma once
// The program's own icons: PNG pictures in the "icons" folder of its assets,
// so that no screen depends on a colour emoji font being installed.
//
// Names: "sales_invoice", "purchase_receipt", "cash_receipt", "cash_payment",
// "report" (the dashboard's quick actions); "severity_high",
// "severity_medium", "severity_info", "all_clear", "warning" (the
// assistant's findings, and the data check's); "branch_closed",
// "branch_open" (the navigation tree's indicators); "hint" (a trading
// form's note on the partner's debt).

#include <QIcon>
#include <QString>

namespace ui {

// The file of the icon `name`.
QString icon_file(const QString& name);
// The icon `name`; an empty icon when its file is missing.
QIcon icon(const QString& name);
// The icon `name` for a rich-text label: an image `size` pixels square on
// the text's line.
QString icon_html(const QString& name, int size);

}  // namespace ui
