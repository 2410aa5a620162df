/*
 * Connects a description box to past texts, using one loader kept as a child of that box.
 */
#include "ui/ledger/description_suggestions.h"

#include "insights/smart_assistant.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QLineEdit>

namespace ui {

void load_description_suggestions(db::Connection& conn, QLineEdit* description_box, const QStringList& voucher_types) {
    // The first call for a box creates the loader and later calls find it again, which lets a new
    // read replace the old one. As a child, it is deleted with the box.
    auto* loader = description_box->findChild<ReportLoader*>(QString(), Qt::FindDirectChildrenOnly);
    if (!loader) loader = new ReportLoader(conn, nullptr, description_box);
    start_read<QStringList>(
        *loader, description_box, QStringLiteral("Lỗi"),
        [voucher_types](db::Connection& conn) { return smart_assistant::recent_descriptions(conn, voucher_types); },
        [description_box](QStringList& texts) { set_description_completer(description_box, texts); });
}

}  // namespace ui
