#pragma once
// Automatic column widths for every table of the program.
//
// When a table is shown, resized or refilled, each column is made just wide
// enough for its content and the width left over is shared out in proportion
// to the content widths; when the content is wider than the table, columns
// narrow towards a floor and the rows wrap. Either way the shares are whole
// pixels that add up to the table's width, so the columns end at its edge. A column of figures (amounts,
// prices, quantities: every filled cell of the rows read is a number) keeps
// the width of its widest figure, so a figure is never cut or wrapped; when
// even the floors do not fit, the table scrolls sideways. The rows read are
// the first MAX_ROWS_SAMPLED and the last few, where totals stand. The columns stay interactive: once
// a column width changes while the table is visible (the user dragged a
// border, or a screen's code set a width) that table is left alone for good.
//
// Screens do nothing for this: install_global_autofit() at start-up attaches
// every table widget and table view the program makes.

#include <QObject>

class QEvent;
class QTableView;
class QTimer;

namespace ui {

inline constexpr int MIN_COLUMN_WIDTH = 60;
inline constexpr int MAX_COLUMN_WIDTH = 520;
inline constexpr int CONTENT_PADDING = 14;
inline constexpr int MAX_ROWS_SAMPLED = 300;
inline constexpr int MAX_ROWS_FOR_WRAP = 1500;
inline constexpr int MIN_WRAP_WIDTH = 90;
inline constexpr int MIN_WIDGET_WIDTH = 105;

// One per table, living as the table's child.
class TableAutoFit : public QObject {
    Q_OBJECT
public:
    explicit TableAutoFit(QTableView* table);

    QTableView* const table;
    bool user_adjusted = false;

    bool eventFilter(QObject* obj, QEvent* event) override;

public slots:
    void schedule();
    void fit();

private slots:
    void _on_section_resized(int logical_index, int old_size, int new_size);

private:
    int _row_count() const;
    int _column_count() const;
    // True when column `column` holds a cell widget in one of the first rows.
    bool _has_cell_widget(int column) const;
    int _column_content_width(int column, bool figure) const;
    // True when every filled cell of the rows read holds a number.
    bool _is_figure_column(int column) const;
    // True when every filled cell of the rows read is kept on one line
    // (dates, voucher numbers, codes: export_files::keeps_one_line).
    bool _is_one_line_column(int column) const;
    // True when some cell of the rows read is filled and `test` holds for
    // every filled one; false for a column of cell widgets.
    template <class Test>
    bool _every_filled_cell(int column, Test test) const;
    template <class Visit>
    void _for_sampled_rows(Visit visit) const;
    int _column_min_width(int column, int content_width) const;
    void _update_row_heights(bool wrapped);

    bool _applying = false;
    int _last_width = -1;
    QTimer* _timer = nullptr;
    bool _rows_wrapped = false;
};

// Gives `table` its TableAutoFit, once: a table whose "_autofit_attached"
// property is already true is left alone.
void attach(QTableView* table);

// Called once at start-up, before any window exists: from then on every
// QTableWidget and QTableView that the program makes (subclasses included) is
// attached before it is first shown. Table views that Qt builds inside its
// own composite widgets (the calendar popup's grid, for one) are left alone.
// A second call changes nothing.
void install_global_autofit();

// True for a table view that Qt made for one of its own composite widgets.
bool is_qt_internal_table(const QTableView* table);

}  // namespace ui
