/*
 * Fills a grid row by row with label and box pairs.
 */
#include "ui/widgets/field_grid.h"

#include <QGridLayout>
#include <QLabel>

namespace ui {

QGridLayout* field_grid(const std::vector<Field>& fields, int per_row) {
    // Has no parent yet, so the caller must install or delete it.
    auto* grid = new QGridLayout;
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        const auto& [label, box] = fields[static_cast<size_t>(i)];
        // `per_row` must not be 0; at 2, index 3 lands in row 1, columns 2 and 3.
        const int row = i / per_row, column = 2 * (i % per_row);
        grid->addWidget(new QLabel(label), row, column);
        grid->addWidget(box, row, column + 1);
    }
    for (int c = 0; c < per_row; ++c) grid->setColumnStretch(2 * c + 1, 1);
    return grid;
}

}  // namespace ui
