/*
 * Fills the partner type combo and asks about a possible duplicate partner before a save; when
 * find_duplicate returns nothing, the caller may go on without a question.
 */
#include "ui/catalogs/partner_forms.h"

#include "catalogs/partners.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>

namespace ui {

void fill_partner_type_combo(QComboBox* combo) {
    for (const partners::PartnerType& type : partners::PARTNER_TYPES)
        combo->addItem(QString::fromUtf8(type.label), QString::fromLatin1(type.key));
}

bool _confirm_no_duplicate_partner(db::Connection& conn, QWidget* parent, const QString& name, const QString& tax_code,
                                   const QString& exclude_code) {
    const std::optional<partners::Duplicate> found = partners::find_duplicate(conn, name, tax_code, exclude_code);
    if (!found) return true;
    return prompts().question(parent, QStringLiteral("Có thể đã trùng lặp"), partners::duplicate_question(*found));
}

}  // namespace ui
