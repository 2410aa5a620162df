#include "ui/widgets/line_grid.h"

#include "ui/widgets/amount_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace ui {

namespace {

// Above the text: the widget's frame and a little air.
constexpr int ROW_PADDING = 8;
// The frame and margins of a line edit around its text.
constexpr int AMOUNT_PADDING = 16;
// Around a widget in its cell.
constexpr int CELL_MARGIN = 6;
// What the column that takes the rest keeps at least.
constexpr int FILL_MIN_WIDTH = 160;
// The automatic column fitting's mark of a table it looks after.
constexpr const char* AUTOFIT_PROPERTY = "_autofit_attached";

// The width `widget` needs in its cell.
int widget_need(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->sizeHint().width();
    if (const auto* date = qobject_cast<const QDateEdit*>(widget)) return date->minimumSizeHint().width();
    if (qobject_cast<const QComboBox*>(widget)) return LINE_GRID_COMBO_WIDTH;
    // An amount reads whole up to ten billion đồng.
    if (const auto* amount = qobject_cast<const AmountBox*>(widget))
        return amount->fontMetrics().horizontalAdvance(QStringLiteral("9,999,999,999")) + AMOUNT_PADDING;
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

    void fit_columns() {
        const QHeaderView* header = _table->horizontalHeader();
        int used = 0;
        for (int c = 0; c < _table->columnCount(); ++c) {
            if (c == _fill || _table->isColumnHidden(c)) continue;
            int width = std::max(LINE_GRID_MIN_COLUMN, header->sectionSizeHint(c));
            for (int r = 0; r < _table->rowCount(); ++r)
                if (const QWidget* cell = _table->cellWidget(r, c))
                    width = std::max(width, widget_need(cell) + CELL_MARGIN);
            _table->setColumnWidth(c, width);
            used += width;
        }
        _table->setColumnWidth(_fill, std::max(FILL_MIN_WIDTH, _table->viewport()->width() - used));
    }

    QTableWidget* _table;
    int _fill;
    int _rows;
};

}  // namespace

int line_grid_row_height(const QFontMetrics& metrics) { return metrics.height() + ROW_PADDING; }

void make_line_grid(QTableWidget* table, int fill_column, int rows) { new LineGridFit(table, fill_column, rows); }

}  // namespace ui
