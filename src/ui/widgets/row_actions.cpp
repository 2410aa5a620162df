#include "ui/widgets/row_actions.h"

#include "ui/widgets/prompts.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <algorithm>

namespace ui {

int chosen_row(const QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || !view->selectionModel() || !view->selectionModel()->isSelected(current)) return -1;
    if (const auto* table = qobject_cast<const QTableView*>(view); table && table->isRowHidden(current.row()))
        return -1;
    return current.row();
}

namespace {

// What tells one record of a list from another: the texts of its first two
// cells (a number and a date, a code and a name) and the data of its first
// (its id under RECORD_ID_ROLE among them).
QVariantList record_of(const QTableWidget* table, int row) {
    QVariantList record;
    for (int column = 0; column < std::min(2, table->columnCount()); ++column) {
        const QTableWidgetItem* item = table->item(row, column);
        record << (item ? item->text() : QString());
    }
    if (const QTableWidgetItem* first = table->item(row, 0))
        for (int role = Qt::UserRole; role <= Qt::UserRole + 2; ++role) record << first->data(role);
    return record;
}

// The record the user chose in a table, followed as the table is filled
// again: the row that now shows another record is no longer chosen, and the
// row that shows the record again is.
class ChosenRecord : public QObject {
public:
    explicit ChosenRecord(QTableWidget* table) : QObject(table), table_(table) {
        setObjectName(QStringLiteral("_chosen_record"));
        connect(table, &QTableWidget::itemSelectionChanged, this, [this] { remember(); });
        connect(table, &QTableWidget::currentCellChanged, this, [this] { remember(); });
        connect(table, &QTableWidget::cellPressed, this, [this] { remember(); });
        QAbstractItemModel* model = table->model();
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { follow(first, last); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) { follow(from.row(), to.row()); });
    }

private:
    void remember() {
        const int row = chosen_row(table_);
        if (row >= 0) record_ = record_of(table_, row);
    }
    // Rows `first` to `last` show what they show now.
    void follow(int first, int last) {
        if (record_.isEmpty()) return;
        const int row = chosen_row(table_);
        if (row >= 0) {
            if (record_of(table_, row) == record_) return;
            const QVariantList sought = record_;
            table_->clearSelection();
            record_ = sought;
        }
        for (int r = std::max(first, 0); r <= last && r < table_->rowCount(); ++r)
            if (record_of(table_, r) == record_) {
                table_->setCurrentCell(r, std::max(table_->currentColumn(), 0));
                return;
            }
    }

    QTableWidget* table_;
    QVariantList record_;
};

ChosenRecord* chosen_record(const QAbstractItemView* view) {
    return view->findChild<ChosenRecord*>(QStringLiteral("_chosen_record"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void keep_chosen_row(QTableWidget* table) {
    if (!chosen_record(table)) new ChosenRecord(table);
}

RowActions::RowActions(QTableWidget* table, QString none_title, QString none_text, QWidget* parent)
    : QWidget(parent), table_(table), none_title_(std::move(none_title)), none_text_(std::move(none_text)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->addStretch(1);
    // A row of the list is chosen whole, by a click on any of its cells.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    keep_chosen_row(table_);
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { update_enabled(); });
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { update_enabled(); });
}

QPushButton* RowActions::add(const QString& text, std::function<void(int row)> act,
                             std::function<bool(int row)> enabled) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, this, [this, act = std::move(act)] {
        const int row = chosen_row(table_);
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
    const int row = chosen_row(table_);
    for (const Action& action : actions_)
        if (action.enabled) action.button->setEnabled(row < 0 || row >= table_->rowCount() || action.enabled(row));
}

}  // namespace ui
