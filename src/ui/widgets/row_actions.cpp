#include "ui/widgets/row_actions.h"

#include "ui/widgets/prompts.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>

namespace ui {

RowActions::RowActions(QTableWidget* table, QString none_title, QString none_text, QWidget* parent)
    : QWidget(parent), table_(table), none_title_(std::move(none_title)), none_text_(std::move(none_text)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->addStretch(1);
    // A row of the list is chosen whole, by a click on any of its cells.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { update_enabled(); });
}

QPushButton* RowActions::add(const QString& text, std::function<void(int row)> act,
                             std::function<bool(int row)> enabled) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, [this, act = std::move(act)] {
        const int row = table_->currentRow();
        if (row < 0 || row >= table_->rowCount()) {
            prompts().information(this, none_title_, none_text_);
            return;
        }
        act(row);
    });
    row_->insertWidget(row_->count() - 1, button);
    actions_.push_back({button, std::move(enabled)});
    update_enabled();
    return button;
}

QPushButton* RowActions::button(const QString& text) const {
    for (const Action& action : actions_)
        if (action.button->text() == text) return action.button;
    return nullptr;
}

void RowActions::update_enabled() {
    const int row = table_->currentRow();
    for (const Action& action : actions_)
        if (action.enabled) action.button->setEnabled(row < 0 || row >= table_->rowCount() || action.enabled(row));
}

}  // namespace ui
