/*
 * Lays out a report screen from a Setup and runs its loads. The filter button, picker changes and
 * set_fiscal_year end in reload(), which asks on_show_ to run _start_load() now or at the next
 * show. That step takes the query from the derived load(), fixes the export titles and hands both
 * to loader_, whose result comes back through _loaded(). Exports read the model, the label and
 * shown_, so they finish any load first. build() must have run before a load starts, because it
 * creates the model and the loader.
 */
#include "ui/reports/report_frame.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaProperty>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

namespace {

// DAY_FORMAT is for text people read; ISO_DAY is for the values period() and as_of() return.
const QString DAY_FORMAT = QStringLiteral("dd/MM/yyyy");
const QString ISO_DAY = QStringLiteral("yyyy-MM-dd");

// Each picker after its label (kept together on one row); an empty label puts none.
void add_labelled(QLayout* row, const std::vector<std::pair<QString, QWidget*>>& pickers) {
    for (const auto& [text, widget] : pickers) row->addWidget(text.isEmpty() ? widget : labelled(text, widget));
}

QDate first_of_month(const QDate& day) { return QDate(day.year(), day.month(), 1); }

}  // namespace

QLabel* report_note(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ReportFrame::ReportFrame(db::Connection& connection, QWidget* parent) : QWidget(parent), conn(connection) {
    // Made here and not in build(), so set_load_when_shown() and has_pending_load() work before
    // the screen is laid out. The callback reaches the pure virtual load(), so it must not run
    // from this constructor.
    on_show_ = new LoadOnShow(this, QString::fromUtf8(REPORT_LOAD_TITLE), [this] { _start_load(); });
}

void ReportFrame::build(Setup setup) {
    exports_ = std::move(setup.exports);
    period_ = setup.period;
    // Without a period there are no date pickers for set_fiscal_year() to fill, so the year is
    // ignored whatever the setup asks.
    year_ = setup.period == Period::none ? Year::ignored : setup.year;
    as_of_today_ = setup.as_of_today;
    // The order here, above first and then before, is the order subject_text() prints. The pickers
    // after the period have no label and stay out.
    labelled_ = setup.pickers_above;
    labelled_.insert(labelled_.end(), setup.pickers_before.begin(), setup.pickers_before.end());

    // The layout belongs to this frame, so widgets created below without a parent become its
    // children when they are added.
    auto* layout = new QVBoxLayout(this);
    if (!setup.pickers_above.empty()) {
        auto* above = new QHBoxLayout();
        add_labelled(above, setup.pickers_above);
        above->addStretch();
        layout->addLayout(above);
    }
    // The filters wrap onto a second row where the window is narrow.
    auto* row = new FlowLayout();
    add_labelled(row, setup.pickers_before);
    const QDate today = app_clock::today();
    switch (setup.period) {
        case Period::range:
            // addMonths keeps to the end of a shorter month: on 31 March the range starts on the
            // last day of February.
            from_date = date_box(setup.range_start.value_or(today.addMonths(-1)));
            to_date = date_box(today);
            row->addWidget(labelled(QStringLiteral("Từ ngày:"), from_date));
            row->addWidget(labelled(QStringLiteral("Đến ngày:"), to_date));
            break;
        case Period::month:
            period_input = month_box(today);
            row->addWidget(labelled(setup.month_label, period_input));
            break;
        case Period::month_range:
            // Month pickers hold day 1. Without a range_start both start at the current month, so
            // the range covers one month.
            from_month = month_box(first_of_month(setup.range_start.value_or(today)));
            to_month = month_box(first_of_month(today));
            row->addWidget(labelled(setup.month_range_labels.first, from_month));
            row->addWidget(labelled(setup.month_range_labels.second, to_month));
            break;
        case Period::date:
            as_of_date = date_box(today);
            row->addWidget(labelled(QStringLiteral("Tại ngày:"), as_of_date));
            break;
        case Period::none:
            break;
    }
    for (QWidget* widget : setup.pickers_after) row->addWidget(widget);
    filter_button = new QPushButton(setup.filter_text);
    pdf_button = new QPushButton(QStringLiteral("Xuất PDF"));
    excel_button = new QPushButton(QStringLiteral("Xuất Excel"));
    connect(filter_button, &QPushButton::clicked, this, [this] { _guarded_reload(); });
    // finish_load() and the writing both run inside the guard, so an exception from either is
    // handled there and does not leave the slot.
    connect(pdf_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xuất file"), [this] { export_pdf(); }); });
    connect(excel_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xuất file"), [this] { export_excel(); }); });
    row->addWidget(filter_button);
    row->addWidget(pdf_button);
    row->addWidget(excel_button);
    layout->addLayout(row);

    if (!setup.note.isEmpty()) {
        note_label = report_note(setup.note);
        layout->addWidget(note_label);
    }
    if (setup.label == Label::info) {
        info_label = report_note(QString());
        layout->addWidget(info_label);
    }

    model = new ReportModel(this);
    model->set_columns(std::move(setup.columns));
    table = new QTableView();
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(table);

    auto* loading_row = new QHBoxLayout();
    loading_label = new QLabel();
    cancel_button = new QPushButton(QStringLiteral("Hủy"));
    // Hidden explicitly, because otherwise showing the frame would show these two with it.
    loading_label->hide();
    cancel_button->hide();
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_load(); });
    loading_row->addWidget(loading_label);
    loading_row->addWidget(cancel_button);
    loading_row->addStretch();
    layout->addLayout(loading_row);

    // The loads' labels may quote names from the books.
    if (setup.label == Label::total) {
        total_label = new QLabel();
        total_label->setTextFormat(Qt::PlainText);
        layout->addWidget(total_label);
    } else if (setup.label == Label::summary) {
        summary_label = new QLabel();
        summary_label->setTextFormat(Qt::PlainText);
        layout->addWidget(summary_label);
    }

    // Needs the model made above, and must exist before the first load at the end of build().
    loader_ = new ReportLoader(conn, model, this);
    connect(loader_, &ReportLoader::progress, this, [this](int rows) { _show_progress(rows); });

    for (QWidget* picker : setup.reload_on_change) {
        // The index signal is used because the user property of a combo is its text, which in an
        // editable combo changes with each key typed.
        if (auto* combo = qobject_cast<QComboBox*>(picker)) {
            connect(combo, &QComboBox::currentIndexChanged, this, &ReportFrame::_picker_changed);
            continue;
        }
        // Other widgets are wired through their class's user property, such as the checked state
        // of a check box. One without a change signal gets no connection.
        const QMetaProperty value = picker->metaObject()->userProperty();
        if (value.hasNotifySignal())
            connect(picker, value.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("_picker_changed()")));
    }

    if (setup.load_at_construction) _guarded_reload();  // waits for the show inside a host
}

// build() looks this slot up by the text "_picker_changed()", so a rename must be made there too,
// and it must stay a declared slot.
void ReportFrame::_picker_changed() { _guarded_reload(); }

void ReportFrame::set_load_when_shown(bool on) { on_show_->set_deferring(on); }

bool ReportFrame::has_pending_load() const { return on_show_->pending(); }

// loader_ is null until build() has run.
bool ReportFrame::is_loading() const { return loader_ && loader_->running(); }

void ReportFrame::reload() { on_show_->request(); }

void ReportFrame::_guarded_reload() {
    // For calls from signals, which have no caller to catch an exception; reload() itself lets
    // errors of load() through.
    guard(this, QString::fromUtf8(REPORT_LOAD_TITLE), [this] { reload(); });
}

void ReportFrame::_start_load() {
    // Asked before the older load is cancelled: when load() returns nothing or throws, a load
    // under way goes on undisturbed.
    std::optional<ReportQuery> query = load();
    if (!query) return;
    // Taken now and copied into the callback, so pickers changed while the rows arrive do not
    // alter the titles of this load.
    const ReportExport spec = _export_now();
    loader_->cancel();  // the older load gives its place back first
    // Must follow the cancel. Say "A" is shown and a running load has cleared it: the cancel puts
    // "A" back, and "A" is what is kept. Read earlier, the text would be empty and a later cancel
    // would restore nothing.
    kept_label_ = label() ? label()->text() : QString();
    loader_->start(std::move(*query), [this, spec](const ReportLoader::Outcome& outcome) { _loaded(outcome, spec); });
    // Here _loaded() has already run. Going on would show the loading row and disable the exports
    // with nothing left to undo it.
    if (!loader_->running()) return;  // read at once (a database without a file)
    _show_progress(0);
    loading_label->show();
    cancel_button->show();
    pdf_button->setEnabled(false);
    excel_button->setEnabled(false);
}

void ReportFrame::_show_progress(int rows) {
    loading_label->setText(QStringLiteral("Đang tải… %1 dòng").arg(numtext::money(rows)));
    // The label belongs to the whole load: it comes back with the last row.
    if (rows > 0 && label()) label()->clear();
}

// Ends each load, whether done, failed or cancelled. The loading row and the buttons are reset
// first, whatever the outcome.
void ReportFrame::_loaded(const ReportLoader::Outcome& outcome, const ReportExport& spec) {
    loading_label->hide();
    loading_label->clear();
    cancel_button->hide();
    pdf_button->setEnabled(true);
    excel_button->setEnabled(true);
    using Kind = ReportLoader::Outcome::Kind;
    if (outcome.kind == Kind::done) {
        // Set only by a completed load, so after a failure or a cancel the export titles still
        // match the rows put back in the table.
        shown_ = spec;
        if (label()) label()->setText(outcome.label);
        return;
    }
    if (label()) label()->setText(kept_label_);
    // Comes last, once the screen is restored. Rethrowing inside the guard treats an error of the
    // query like one thrown by load().
    if (outcome.kind == Kind::failed)
        guard(this, QString::fromUtf8(REPORT_LOAD_TITLE), [&] { std::rethrow_exception(outcome.error); });
}

void ReportFrame::finish_load() {
    // This order matters: the pending request may start the very load that wait() then waits for.
    on_show_->run_pending();
    loader_->wait();
}

void ReportFrame::cancel_load() { loader_->cancel(); }

// Before the first completed load there is nothing stored, so the pickers as they stand decide.
ReportExport ReportFrame::shown_export() const { return shown_ ? *shown_ : _export_now(); }

ReportExport ReportFrame::_export_now() const {
    ReportExport spec = export_spec();
    QStringList lines;
    // An empty part is dropped, so the subtitle has no blank line. A subtitle set by export_spec()
    // is overwritten.
    for (const QString& line : {period_text(), subject_text()})
        if (!line.isEmpty()) lines << line;
    spec.subtitle = lines.join(QChar('\n'));
    return spec;
}

void ReportFrame::export_pdf() {
    finish_load();
    // Read after finish_load(), so that the titles, rows and label come from the same load.
    const ReportExport spec = shown_export();
    export_table_to_pdf(this, model, spec.title, spec.subtitle, spec.pdf_name, &conn, spec.form_code,
                        label() ? label()->text() : QString());
}

void ReportFrame::export_excel() {
    finish_load();
    const ReportExport spec = shown_export();
    export_table_to_excel(this, model, spec.title, spec.subtitle, spec.xlsx_name, &conn, spec.form_code,
                          label() ? label()->text() : QString());
}

void ReportFrame::set_fiscal_year(int year) {
    if (year_ == Year::ignored) return;
    switch (period_) {
        case Period::range:
            // build() connects no reload to the period pickers, so setting both dates leads to the
            // one reload at the end.
            from_date->setDate(QDate(year, 1, 1));
            to_date->setDate(QDate(year, 12, 31));
            break;
        case Period::month:  // the year's last month
            period_input->setDate(QDate(year, 12, 1));
            break;
        case Period::month_range:
            from_month->setDate(QDate(year, 1, 1));
            to_month->setDate(QDate(year, 12, 1));
            break;
        case Period::date:
            as_of_date->setDate(QDate(year, 12, 31));
            break;
        case Period::none:
            return;
    }
    _guarded_reload();
}

std::pair<QString, QString> ReportFrame::period() const {
    // The picker that exists tells the kind of period. A single date or no period gives two empty
    // texts; as_of() serves the single date.
    QDate from, to;
    if (from_date) {
        from = from_date->date();
        to = to_date->date();
    } else if (period_input) {
        from = first_of_month(period_input->date());
        // Going from day 1 gives the right month length: 15/02/2024 becomes 2024-02-01, a month
        // later is 2024-03-01, and one day back is 2024-02-29.
        to = from.addMonths(1).addDays(-1);
    } else if (from_month) {
        from = first_of_month(from_month->date());
        to = first_of_month(to_month->date()).addMonths(1).addDays(-1);
    } else {
        return {};
    }
    return {from.toString(ISO_DAY), to.toString(ISO_DAY)};
}

QString ReportFrame::month() const {
    return period_input ? period_input->date().toString(QStringLiteral("yyyy-MM")) : QString();
}

std::pair<QString, QString> ReportFrame::months() const {
    if (!from_month) return {};
    return {from_month->date().toString(QStringLiteral("yyyy-MM")),
            to_month->date().toString(QStringLiteral("yyyy-MM"))};
}

QString ReportFrame::as_of() const { return as_of_date ? as_of_date->date().toString(ISO_DAY) : QString(); }

QString ReportFrame::period_text() const {
    const auto day = [](const QDate& date) { return date.toString(DAY_FORMAT); };
    const auto month_of = [](const QDate& date) { return date.toString(QStringLiteral("MM/yyyy")); };
    switch (period_) {
        case Period::range:
            return QStringLiteral("Từ ngày ") + day(from_date->date()) + QStringLiteral(" đến ngày ") +
                   day(to_date->date());
        case Period::month:
            return QStringLiteral("Tháng ") + month_of(period_input->date());
        case Period::month_range:
            // Compared as month texts, so the day does not count: 01/03/2024 and 15/03/2024 both
            // give "Tháng 03/2024".
            if (month_of(from_month->date()) == month_of(to_month->date()))
                return QStringLiteral("Tháng ") + month_of(from_month->date());
            return QStringLiteral("Từ tháng ") + month_of(from_month->date()) + QStringLiteral(" đến tháng ") +
                   month_of(to_month->date());
        case Period::date:
            return QStringLiteral("Tại ngày ") + day(as_of_date->date());
        case Period::none:
            break;
    }
    // Reached only without a period. The date is that of the call; _export_now() fixes it when a
    // load starts.
    return as_of_today_ ? QStringLiteral("Tại ngày ") + day(app_clock::today()) : QString();
}

QString ReportFrame::subject_text() const {
    QStringList parts;
    for (const auto& [label, widget] : labelled_) {
        QString chosen;
        // Only combos have a choice to print; another kind of widget leaves the text empty and is
        // skipped below.
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) chosen = combo->currentText().trimmed();
        if (chosen.isEmpty() || label.isEmpty()) continue;
        // The label brings its own colon: "Tài khoản:" and "131" give "Tài khoản: 131".
        parts << label + QChar(' ') + chosen;
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace ui
