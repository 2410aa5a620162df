#include "ui/widgets/table_autofit.h"

#include "core/export_files.h"
#include "core/numtext.h"
#include "ui/widgets/app_event_filter.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ui {

namespace {

constexpr const char* ATTACHED_PROPERTY = "_autofit_attached";
constexpr int RESIZE_TOLERANCE = 2;
constexpr int MIN_FITTED_VIEWPORT = 120;
constexpr int CELL_WIDGET_MARGIN = 8;
// The last rows, where totals stand, are read as well as the first ones.
constexpr int TAIL_ROWS_SAMPLED = 50;

// Sets a flag for the lifetime of the object, clears it on every exit.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// A class name of Qt's own (QCalendarView, QtPrivate::...), as opposed to
// the public table classes and the program's classes.
bool is_qt_private_class(const char* name) {
    const QByteArray n(name);
    if (n == "QTableWidget" || n == "QTableView") return false;
    if (n.startsWith("QtPrivate::")) return true;
    return n.size() > 1 && n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z';
}

// Qt's composite widgets that build and lay out views of their own.
constexpr const char* QT_COMPOSITES[] = {
    "QCalendarWidget", "QComboBoxPrivateContainer", "QFileDialog",      "QColorDialog",
    "QFontDialog",     "QAbstractPrintDialog",      "QPageSetupDialog", "QPrintPreviewDialog",
};

// Attaches each program-made table when it is first polished (which happens
// before its first show); a Show is watched too, for a table polished before
// the filter was installed.
class GlobalAutoFit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::Show) {
            if (auto* table = qobject_cast<QTableView*>(obj)) {
                if (!table->property(ATTACHED_PROPERTY).toBool() && !is_qt_internal_table(table)) attach(table);
            }
        }
        return false;
    }
};

}  // namespace

bool is_qt_internal_table(const QTableView* table) {
    for (const QMetaObject* m = table->metaObject(); m && m != &QTableView::staticMetaObject; m = m->superClass()) {
        if (is_qt_private_class(m->className())) return true;
    }
    // Qt names its internal parts "qt_..."; only the table's own name tells,
    // since program tables sit inside such parts too (a tab page's stack, a
    // scroll area's viewport).
    if (table->objectName().startsWith(QLatin1String("qt_"))) return true;
    for (const QObject* o = table->parent(); o; o = o->parent()) {
        for (const char* composite : QT_COMPOSITES) {
            if (o->inherits(composite)) return true;
        }
    }
    return false;
}

void attach(QTableView* table) {
    if (!table || table->property(ATTACHED_PROPERTY).toBool()) return;
    table->setProperty(ATTACHED_PROPERTY, true);
    new TableAutoFit(table);
}

void install_global_autofit() { install_app_event_filter<GlobalAutoFit>(); }

// ---------------------------------------------------------------- TableAutoFit

TableAutoFit::TableAutoFit(QTableView* t) : QObject(t), table(t) {
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(0);
    connect(_timer, &QTimer::timeout, this, &TableAutoFit::fit);

    table->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, &TableAutoFit::_on_section_resized);

    if (QAbstractItemModel* model = table->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TableAutoFit::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TableAutoFit::schedule);
        connect(model, &QAbstractItemModel::modelReset, this, &TableAutoFit::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TableAutoFit::schedule);
        connect(model, &QAbstractItemModel::columnsInserted, this, &TableAutoFit::schedule);
    }
}

bool TableAutoFit::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
            schedule();
            break;
        case QEvent::Resize:
            if (!_applying && std::abs(table->viewport()->width() - _last_width) > RESIZE_TOLERANCE) schedule();
            break;
        default:
            break;
    }
    return false;
}

void TableAutoFit::schedule() {
    if (user_adjusted) return;
    _timer->start();
}

void TableAutoFit::_on_section_resized(int logical_index, int old_size, int new_size) {
    if (_applying || !table->isVisible()) return;
    // Only what a user could have done by dragging a border counts. Hiding
    // or showing a column resizes its section from or to 0; a section in a
    // mode other than interactive, and the stretched last section, are
    // resized by the header itself whenever the table changes size.
    if (old_size == 0 || new_size == 0) return;
    const QHeaderView* header = table->horizontalHeader();
    if (header->sectionResizeMode(logical_index) != QHeaderView::Interactive) return;
    if (header->stretchLastSection()) {
        for (int v = header->count() - 1; v >= 0; --v) {
            const int logical = header->logicalIndex(v);
            if (header->isSectionHidden(logical)) continue;
            if (logical == logical_index) return;
            break;
        }
    }
    user_adjusted = true;
}

int TableAutoFit::_row_count() const {
    const QAbstractItemModel* model = table->model();
    return model ? model->rowCount(table->rootIndex()) : 0;
}

int TableAutoFit::_column_count() const {
    const QAbstractItemModel* model = table->model();
    return model ? model->columnCount(table->rootIndex()) : 0;
}

bool TableAutoFit::_has_cell_widget(int column) const {
    const auto* widget_table = qobject_cast<const QTableWidget*>(table);
    if (!widget_table) return false;
    const int rows = std::min(widget_table->rowCount(), MAX_ROWS_SAMPLED);
    for (int r = 0; r < rows; ++r) {
        if (widget_table->cellWidget(r, column)) return true;
    }
    return false;
}

template <class Visit>
void TableAutoFit::_for_sampled_rows(Visit visit) const {
    const int rows = _row_count();
    const int head = std::min(rows, MAX_ROWS_SAMPLED);
    for (int r = 0; r < head; ++r) visit(r);
    for (int r = std::max(head, rows - TAIL_ROWS_SAMPLED); r < rows; ++r) visit(r);
}

template <class Test>
bool TableAutoFit::_every_filled_cell(int column, Test test) const {
    if (_has_cell_widget(column)) return false;
    const QAbstractItemModel* model = table->model();
    bool any = false, all = true;
    _for_sampled_rows([&](int r) {
        if (!all) return;
        const QString text = model->index(r, column, table->rootIndex()).data(Qt::DisplayRole).toString().trimmed();
        if (text.isEmpty()) return;
        any = true;
        all = test(text);
    });
    return any && all;
}

bool TableAutoFit::_is_figure_column(int column) const {
    return _every_filled_cell(column, [](const QString& text) { return numtext::parse_number(text).has_value(); });
}

bool TableAutoFit::_is_one_line_column(int column) const {
    return _every_filled_cell(column, [](const QString& text) { return export_files::keeps_one_line(text); });
}

int TableAutoFit::_column_content_width(int column, bool figure) const {
    // sizeHintForColumn is public on the item view; QTableView narrows it.
    const QAbstractItemView* view = table;
    int w =
        std::max(table->horizontalHeader()->sectionSizeHint(column), view->sizeHintForColumn(column) + CONTENT_PADDING);
    if (const auto* widget_table = qobject_cast<const QTableWidget*>(table)) {
        const int rows = std::min(widget_table->rowCount(), MAX_ROWS_SAMPLED);
        for (int r = 0; r < rows; ++r) {
            if (const QWidget* cell = widget_table->cellWidget(r, column))
                w = std::max(w, cell->sizeHint().width() + CELL_WIDGET_MARGIN);
        }
    }
    // The view measures the first rows only; a total at the end of a long
    // list of figures may be the widest.
    const int rows = figure ? _row_count() : 0;
    for (int r = std::max(0, rows - TAIL_ROWS_SAMPLED); r < rows; ++r)
        w = std::max(
            w, view->sizeHintForIndex(table->model()->index(r, column, table->rootIndex())).width() + CONTENT_PADDING);
    return std::clamp(w, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH);
}

int TableAutoFit::_column_min_width(int column, int content_width) const {
    if (!_has_cell_widget(column)) return std::min(content_width, MIN_WRAP_WIDTH);
    // A column of entry widgets (the lines of a voucher form) keeps its
    // header whole, and a button in it its whole text.
    int floor = std::max(MIN_WIDGET_WIDTH, table->horizontalHeader()->sectionSizeHint(column));
    const auto* widget_table = qobject_cast<const QTableWidget*>(table);
    const int rows = std::min(widget_table->rowCount(), MAX_ROWS_SAMPLED);
    for (int r = 0; r < rows; ++r)
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget_table->cellWidget(r, column)))
            floor = std::max(floor, button->sizeHint().width() + CELL_WIDGET_MARGIN);
    return std::min(content_width, floor);
}

void TableAutoFit::_update_row_heights(bool wrapped) {
    table->setWordWrap(true);
    const int rows = _row_count();
    if (wrapped && rows <= MAX_ROWS_FOR_WRAP) {
        table->resizeRowsToContents();
        _rows_wrapped = true;
    } else if (_rows_wrapped) {
        const int height = table->verticalHeader()->defaultSectionSize();
        for (int r = 0; r < rows; ++r) table->setRowHeight(r, height);
        _rows_wrapped = false;
    }
}

void TableAutoFit::fit() {
    if (user_adjusted || _applying || !table->isVisible()) return;
    const int available = table->viewport()->width();
    _last_width = available;
    const int columns = _column_count();
    if (available < MIN_FITTED_VIEWPORT || columns <= 0) return;

    const QHeaderView* header = table->horizontalHeader();
    std::vector<int> fitted;
    int fixed_width = 0;
    for (int c = 0; c < columns; ++c) {
        if (table->isColumnHidden(c)) continue;
        if (header->sectionResizeMode(c) == QHeaderView::Interactive)
            fitted.push_back(c);
        else
            fixed_width += table->columnWidth(c);
    }
    if (fitted.empty()) return;

    const size_t n = fitted.size();
    std::vector<int> base(n), floor(n), width(n);
    long long total = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool figure = _is_figure_column(fitted[i]);
        base[i] = _column_content_width(fitted[i], figure);
        // A figure, a date or a voucher number is never cut or wrapped: its
        // column keeps its width.
        floor[i] = figure || _is_one_line_column(fitted[i]) ? base[i] : _column_min_width(fitted[i], base[i]);
        total += base[i];
    }
    const long long extra = available - fixed_width - total;
    width = base;
    bool wrapped = false;

    if (extra > 0 && total > 0) {
        for (size_t i = 0; i < n; ++i)
            width[i] = base[i] + static_cast<int>(static_cast<double>(extra) * base[i] / static_cast<double>(total));
    } else if (extra < 0) {
        std::vector<int> reducible(n);
        long long total_reducible = 0;
        for (size_t i = 0; i < n; ++i) {
            reducible[i] = std::max(base[i] - floor[i], 0);
            total_reducible += reducible[i];
        }
        if (total_reducible > 0) {
            const long long cut = std::min(-extra, total_reducible);
            for (size_t i = 0; i < n; ++i)
                width[i] = base[i] - static_cast<int>(static_cast<double>(cut) * reducible[i] /
                                                      static_cast<double>(total_reducible));
            wrapped = true;
        }
    }

    FlagScope applying(_applying);
    for (size_t i = 0; i < n; ++i) table->setColumnWidth(fitted[i], width[i]);
    _update_row_heights(wrapped);
}

}  // namespace ui
