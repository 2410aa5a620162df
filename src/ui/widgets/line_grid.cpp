#include "ui/widgets/line_grid.h"

#include "ui/widgets/amount_box.h"
#include "ui/widgets/voucher_keys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// Above the text: the widget's frame and a little air.
constexpr int ROW_PADDING = 8;
// Around a widget in its cell.
constexpr int CELL_MARGIN = 6;
// What the column that takes the rest keeps at least.
constexpr int FILL_MIN_WIDTH = 160;
// The widest a combo's column grows to show its entry: room for a long
// item name "code - name (unit)".
constexpr int COMBO_MAX_WIDTH = 420;
// Around the text of a list of choices: its frame and its arrow.
constexpr int COMBO_CHROME = 34;
// The automatic column fitting's mark of a table it looks after.
constexpr const char* AUTOFIT_PROPERTY = "_autofit_attached";

// Whether `combo` holds names of a catalogue (partners, items, warehouses,
// accounts), or takes typed names: its column grows to show them.
bool names_combo(const QComboBox* combo) { return combo->isEditable() || combo->property("catalog").isValid(); }

// What a combo of names takes around its text, as its style draws it: its
// frame, padding and arrow, and the margins of its line edit (two pixels on
// each side, and the cursor) or of its label (a pixel on each side).
int names_chrome(const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QSize content(0, combo->fontMetrics().height());
    const int styled = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
    return styled + (combo->isEditable() ? 5 : 2);
}

// The width a combo needs to show what it shows: a combo of names its whole
// text, at least LINE_GRID_COMBO_WIDTH (room to type) and at most
// COMBO_MAX_WIDTH; a list of choices (its list shows them whole) at most
// LINE_GRID_COMBO_WIDTH.
int combo_need(const QComboBox* combo) {
    const int text = combo->fontMetrics().horizontalAdvance(combo->currentText());
    if (names_combo(combo)) return std::clamp(text + names_chrome(combo), LINE_GRID_COMBO_WIDTH, COMBO_MAX_WIDTH);
    return std::clamp(text + COMBO_CHROME, LINE_GRID_MIN_COLUMN, LINE_GRID_COMBO_WIDTH);
}

// The width a box of figures (a price, a quantity) needs to show its figure
// whole: its text and what the style draws around it, as the box measures
// its own size.
int figure_need(const QAbstractSpinBox* box) {
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    // A blank after the text and the cursor's room, as the box has them.
    const QSize content(box->fontMetrics().horizontalAdvance(box->text() + QLatin1Char(' ')) + 2,
                        box->fontMetrics().height());
    return box->style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, box).width();
}

// The width `widget` needs in its cell.
int widget_need(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->sizeHint().width();
    if (const auto* date = qobject_cast<const QDateEdit*>(widget)) return date->minimumSizeHint().width();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo_need(combo);
    // An amount reads whole up to ten billion đồng, and a larger one whole
    // too; a price or a quantity shows its figure whole.
    if (const auto* amount = qobject_cast<const AmountBox*>(widget))
        return std::max(figure_box_width(amount), figure_text_width(amount, amount->text()));
    if (const auto* figure = qobject_cast<const QAbstractSpinBox*>(widget)) return figure_need(figure);
    return 0;
}

// Sets the row height, the minimum height and the column widths of its
// table whenever the table is polished, shown or resized, or its font or
// style changes.
class LineGridFit : public QObject {
public:
    LineGridFit(QTableWidget* table, int fill_column, int rows)
        : QObject(table), _table(table), _fill(fill_column), _rows(rows) {
        table->setProperty(AUTOFIT_PROPERTY, true);
        table->setProperty(LINE_GRID_PROPERTY, true);
        table->horizontalHeader()->setStretchLastSection(false);
        table->installEventFilter(this);
        table->viewport()->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Polish:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::Show:
                if (watched == _table) apply();
                break;
            case QEvent::Resize:
                if (watched == _table->viewport()) fit_columns();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void apply() {
        const int row = line_grid_row_height(_table->fontMetrics());
        _table->verticalHeader()->setMinimumSectionSize(row);
        _table->verticalHeader()->setDefaultSectionSize(row);
        for (int r = 0; r < _table->rowCount(); ++r) _table->setRowHeight(r, row);
        const int header = _table->horizontalHeader()->sizeHint().height();
        const int scroll_bar = _table->horizontalScrollBar()->sizeHint().height();
        _table->setMinimumHeight(2 * _table->frameWidth() + header + _rows * row + scroll_bar);
        fit_columns();
    }

    // Whether column `c` holds combos of names.
    bool holds_names(int c) const {
        for (int r = 0; r < _table->rowCount(); ++r)
            if (const auto* combo = qobject_cast<const QComboBox*>(_table->cellWidget(r, c));
                combo && names_combo(combo))
                return true;
        return false;
    }

    // The width column `c` needs: its header and its widgets.
    int column_need(int c) const {
        int width = std::max(LINE_GRID_MIN_COLUMN, _table->horizontalHeader()->sectionSizeHint(c));
        for (int r = 0; r < _table->rowCount(); ++r)
            if (const QWidget* cell = _table->cellWidget(r, c))
                width = std::max(width, widget_need(cell) + CELL_MARGIN);
        return width;
    }

    // Every column as wide as it needs. The column taking the rest and the
    // columns of names (combos wider than COMBO_WIDTH) share what the others
    // leave: each what it needs when that fits, else in proportion to what
    // it needs, never under its least (FILL_MIN_WIDTH, COMBO_WIDTH); a name
    // longer than its column reads whole as its tooltip. An entry picked
    // fits the columns again.
    void fit_columns() {
        const int combo_width = LINE_GRID_COMBO_WIDTH + CELL_MARGIN;
        std::vector<int> need(static_cast<size_t>(_table->columnCount()), 0);
        std::vector<bool> shares(need.size(), false);
        int others = 0, shared_need = 0;
        for (int c = 0; c < _table->columnCount(); ++c) {
            if (_table->isColumnHidden(c)) continue;
            watch_cells(c);
            int& n = need[static_cast<size_t>(c)];
            n = column_need(c);
            if (c == _fill) n = std::max(n, FILL_MIN_WIDTH);
            shares[static_cast<size_t>(c)] = c == _fill || (n > combo_width && holds_names(c));
            if (shares[static_cast<size_t>(c)])
                shared_need += n;
            else
                others += n;
        }
        const int room = _table->viewport()->width() - others;
        int used = 0;
        for (int c = 0; c < _table->columnCount(); ++c) {
            if (c == _fill || _table->isColumnHidden(c)) continue;
            int width = need[static_cast<size_t>(c)];
            if (shares[static_cast<size_t>(c)] && room < shared_need)
                width = std::max(combo_width, static_cast<int>(static_cast<qint64>(width) * room / shared_need));
            _table->setColumnWidth(c, width);
            used += width;
        }
        _table->setColumnWidth(_fill, std::max(FILL_MIN_WIDTH, _table->viewport()->width() - used));
    }

    // Fits the columns again when a combo in column `c` shows another entry,
    // and when a figure typed or shown there no longer fits its column (or
    // once it is left, so that the column narrows again).
    void watch_cells(int c) {
        for (int r = 0; r < _table->rowCount(); ++r) {
            QWidget* cell = _table->cellWidget(r, c);
            if (!cell || cell->property(WATCHED).toBool()) continue;
            if (auto* combo = qobject_cast<QComboBox*>(cell))
                QObject::connect(combo, &QComboBox::currentIndexChanged, this, [this] { fit_columns(); });
            cell->setProperty(WATCHED, true);
            // A figure box shows its figure again (its text with group
            // separators) without a signal of its line edit: the box's own
            // signals tell.
            const auto grown = [this, cell] {
                const int column = column_of(cell);
                if (column >= 0 && widget_need(cell) + CELL_MARGIN > _table->columnWidth(column)) fit_columns();
            };
            if (auto* amount = qobject_cast<AmountBox*>(cell)) {
                QObject::connect(amount, &QLineEdit::textChanged, this, grown);
                QObject::connect(amount, &QLineEdit::editingFinished, this, [this] { fit_columns(); });
            } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(cell)) {
                QObject::connect(spin, &QDoubleSpinBox::textChanged, this, grown);
                QObject::connect(spin, &QAbstractSpinBox::editingFinished, this, [this] { fit_columns(); });
            }
        }
    }

    // The column of the cell widget `cell`; -1 when it is in none.
    int column_of(const QWidget* cell) const {
        for (int r = 0; r < _table->rowCount(); ++r)
            for (int c = 0; c < _table->columnCount(); ++c)
                if (_table->cellWidget(r, c) == cell) return c;
        return -1;
    }

    static constexpr const char* WATCHED = "_line_grid_watched";

    QTableWidget* _table;
    int _fill;
    int _rows;
};

}  // namespace

int line_grid_row_height(const QFontMetrics& metrics) { return metrics.height() + ROW_PADDING; }

void make_line_grid(QTableWidget* table, int fill_column, int rows) {
    new LineGridFit(table, fill_column, rows);
    enter_cells_whole(table);
}

}  // namespace ui
