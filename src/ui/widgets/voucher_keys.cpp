#include "ui/widgets/voucher_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTableWidget>

#include "ui/widgets/date_box.h"

#include <algorithm>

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

// Puts the cursor in the cell at `row`, `column`: its widget (entered as by
// Tab, so that its text is selected) or the grid's editor of its item.
void focus_cell(QTableWidget* grid, int row, int column, Qt::FocusReason reason) {
    grid->setCurrentCell(row, column);
    grid->scrollTo(grid->model()->index(row, column));
    if (QWidget* cell = grid->cellWidget(row, column))
        cell->setFocus(reason);
    else
        grid->editItem(grid->item(row, column));
}

// Selects the whole text of an entry widget.
void select_text(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        spin->selectAll();
}

// How the cursor enters the cells of a line grid: see enter_cells_whole.
class CellEntry : public QObject {
public:
    explicit CellEntry(QTableWidget* grid) : QObject(grid), _grid(grid) {
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        for (QWidget* child : grid->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _grid->viewport()) {
            if (event->type() == QEvent::ChildAdded)
                if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                    child->installEventFilter(this);
            return false;
        }
        if (watched == _grid) return _on_grid(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (event->type() == QEvent::FocusIn) return _on_cell_entered(widget, static_cast<QFocusEvent*>(event));
        if (event->type() == QEvent::MouseButtonRelease) return _on_release(widget, static_cast<QMouseEvent*>(event));
        return false;
    }

private:
    // A cell widget, or the grid's editor of an item, takes the cursor.
    bool _on_cell_entered(QWidget* cell, QFocusEvent* event) {
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
        // A date box selects what it selects itself (the section clicked).
        if (qobject_cast<DateBox*>(cell)) return false;
        // The click that gives the focus places the cursor when it is
        // released; the text is selected then.
        for (QLineEdit* edit : cell->findChildren<QLineEdit*>()) edit->installEventFilter(this);
        if (reason == Qt::MouseFocusReason) {
            _clicked = cell;
            return false;
        }
        static_cast<QObject*>(cell)->event(event);
        select_text(cell);
        return true;
    }

    bool _on_release(QWidget* widget, QMouseEvent* event) {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        if (!edit || !_clicked || event->button() != Qt::LeftButton ||
            (edit != _clicked && !_clicked->isAncestorOf(edit)))
            return false;
        _clicked = nullptr;
        static_cast<QObject*>(edit)->event(event);
        if (!edit->hasSelectedText()) edit->selectAll();
        return true;
    }

    bool _on_grid(QEvent* event) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) return false;
            static_cast<QObject*>(_grid)->event(event);
            // Tab never leaves the cursor on the grid itself, where what is
            // typed would go nowhere: on into the first cell of the current
            // line (of the first), back into the last cell of the last line.
            if (QApplication::focusWidget() != _grid || _grid->rowCount() == 0) return true;
            if (reason == Qt::TabFocusReason) {
                const int row = std::max(_grid->currentRow(), 0);
                const int column = _grid->currentRow() >= 0 ? _grid->currentColumn() : -1;
                if (column >= 0 && entry_at(_grid, row, column))
                    focus_cell(_grid, row, column, Qt::TabFocusReason);
                else
                    focus_line(_grid, row);
            } else {
                const int row = _grid->rowCount() - 1;
                if (const int last = entry_columns(_grid, row).second; last >= 0)
                    focus_cell(_grid, row, last, Qt::BacktabFocusReason);
            }
            return true;
        }
        if (event->type() != QEvent::KeyPress || QApplication::focusWidget() != _grid) return false;
        // A key typed while the grid itself holds the cursor goes to the cell
        // it stands on (the first of the first line when none), never nowhere.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().isEmpty() || !key->text().at(0).isPrint() ||
            (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) || _grid->rowCount() == 0)
            return false;
        const int row = _grid->currentRow(), column = _grid->currentColumn();
        const bool on_widget =
            row >= 0 && column >= 0 && _grid->cellWidget(row, column) && entry_cell(_grid->cellWidget(row, column));
        if (row >= 0 && column >= 0 && !on_widget) return false;  // an item: the grid edits it
        if (on_widget)
            focus_cell(_grid, row, column, Qt::TabFocusReason);
        else
            focus_line(_grid, 0);
        QWidget* target = QApplication::focusWidget();
        if (!target || target == _grid) return false;
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                        static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(target, &again);
        return true;
    }

    QTableWidget* _grid;
    QPointer<QWidget> _clicked;  // the cell a click is giving the cursor
};

}  // namespace

void enter_cells_whole(QTableWidget* grid) { new CellEntry(grid); }

QShortcut* add_save_key(QWidget* form, const std::function<void()>& save) {
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), form);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, form, save);
    return shortcut;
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
    focus_cell(grid, row, column, Qt::TabFocusReason);
    if (QWidget* cell = grid->cellWidget(row, column)) select_text(cell);
}

}  // namespace ui
