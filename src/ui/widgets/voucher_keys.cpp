#include "ui/widgets/voucher_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <QTableWidget>

namespace ui {

namespace {

// Whether `widget` takes typed entries (not a button).
bool entry_cell(const QWidget* widget) {
    if (!widget || !widget->isEnabled() || widget->isHidden()) return false;
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

// Whether the cell at `row`, `column` takes typed entries: an entry widget,
// or an item the grid lets the user edit (the grid's own editor).
bool entry_at(const QTableWidget* grid, int row, int column) {
    if (const QWidget* widget = grid->cellWidget(row, column)) return entry_cell(widget);
    const QTableWidgetItem* item = grid->item(row, column);
    return item && (item->flags() & Qt::ItemIsEditable) && (item->flags() & Qt::ItemIsEnabled) &&
           grid->editTriggers() != QAbstractItemView::NoEditTriggers;
}

// The entry cells of `row`, first and last column; -1 when it has none.
std::pair<int, int> entry_columns(const QTableWidget* grid, int row) {
    int first = -1, last = -1;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || !entry_at(grid, row, c)) continue;
        if (first < 0) first = c;
        last = c;
    }
    return {first, last};
}

// The row and column of the cell holding `widget` (a cell widget or the
// grid's editor of an item), or -1, -1.
std::pair<int, int> cell_of(const QTableWidget* grid, const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget->parentWidget() != grid->viewport()) continue;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->cellWidget(r, c) == widget) return {r, c};
        // Not a cell widget: the editor the grid opened on its current item.
        const int row = grid->currentRow(), column = grid->currentColumn();
        if (row >= 0 && column >= 0 && !grid->cellWidget(row, column) && grid->item(row, column) &&
            grid->visualItemRect(grid->item(row, column)).contains(widget->geometry().center()))
            return {row, column};
        return {-1, -1};
    }
    return {-1, -1};
}

// Enter in the last entry cell of a row: on to the next row.
class EnterMovesOn : public QObject {
public:
    EnterMovesOn(QTableWidget* grid, std::function<int()> add_line)
        : QObject(grid), _grid(grid), _add_line(std::move(add_line)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        const auto [row, column] = cell_of(_grid, QApplication::focusWidget());
        if (row < 0 || column != entry_columns(_grid, row).second) return false;
        const int next = row + 1 < _grid->rowCount() ? row + 1 : _add_line();
        focus_line(_grid, next);
        return true;
    }

private:
    QTableWidget* _grid;
    std::function<int()> _add_line;
};

}  // namespace

void add_save_key(QWidget* form, const std::function<void()>& save) {
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), form);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, form, save);
}

void add_line_keys(QWidget* form, QTableWidget* grid, const std::function<int()>& add_line) {
    for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), form);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, grid, [grid, add_line] { focus_line(grid, add_line()); });
    }
    // The key reaches the grid from the cell that did not take it.
    grid->installEventFilter(new EnterMovesOn(grid, add_line));
}

void focus_line(QTableWidget* grid, int row) {
    if (row < 0 || row >= grid->rowCount()) return;
    const int column = entry_columns(grid, row).first;
    if (column < 0) return;
    grid->setCurrentCell(row, column);
    QWidget* cell = grid->cellWidget(row, column);
    grid->scrollTo(grid->model()->index(row, column));
    if (!cell) {
        grid->editItem(grid->item(row, column));
        return;
    }
    cell->setFocus(Qt::TabFocusReason);
    if (auto* combo = qobject_cast<QComboBox*>(cell); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}

}  // namespace ui
