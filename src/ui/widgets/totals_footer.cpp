/*
 * Lays out label and value box pairs in a grid and files the boxes by key, through which later
 * values reach them.
 */
#include "ui/widgets/totals_footer.h"

#include "ui/widgets/field_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace ui {

TotalsFooter::TotalsFooter(const std::vector<Field>& fields, int columns) {
    // At least 1, since the loop below divides by it.
    columns = std::max(columns, 1);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);

    for (size_t i = 0; i < fields.size(); ++i) {
        const auto& [key, label] = fields[i];
        // With 3 columns, index 4 gets row 1, slot 1: its label in grid column 2, its box in 3.
        const int row = static_cast<int>(i) / columns;
        const int slot = static_cast<int>(i) % columns;
        grid->addWidget(new QLabel(label + QStringLiteral(":"), this), row, 2 * slot);
        auto* box = new QLineEdit(QStringLiteral("0"), this);
        read_only_display(box);
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(box, row, 2 * slot + 1);
        _value_widgets.insert(key, box);
    }
    for (int s = 0; s < columns; ++s) grid->setColumnStretch(2 * s + 1, 1);
}

void TotalsFooter::set_value(const QString& key, const QString& text) {
    // value() gives a null pointer for a key not in the hash.
    if (QLineEdit* box = _value_widgets.value(key)) box->setText(text);
}

}  // namespace ui
