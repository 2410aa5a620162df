#include "ui/reports/report_frame.h"

#include "core/app_clock.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"

#include <QAbstractItemView>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {

ReportFrame::ReportFrame(db::Connection& connection, QWidget* parent)
    : QWidget(parent), conn(connection), load_when_shown_(LoadWhenShownScope::active()) {}

void ReportFrame::build(Setup setup) {
    exports_ = std::move(setup.exports);
    year_ = setup.period == Period::none ? Year::ignored : setup.year;

    auto* layout = new QVBoxLayout(this);
    // The filters wrap onto a second row where the window is narrow.
    auto* row = new FlowLayout();
    for (const auto& [text, widget] : setup.pickers_before) row->addWidget(labelled(text, widget));
    const QDate today = app_clock::today();
    if (setup.period == Period::range) {
        from_date = date_box(setup.range_start.value_or(today.addMonths(-1)));
        to_date = date_box(today);
        row->addWidget(labelled(QStringLiteral("Từ ngày:"), from_date));
        row->addWidget(labelled(QStringLiteral("Đến ngày:"), to_date));
    } else if (setup.period == Period::month) {
        period_input = month_box(today);
        row->addWidget(labelled(setup.month_label, period_input));
    } else if (setup.period == Period::date) {
        as_of_date = date_box(today);
        row->addWidget(labelled(QStringLiteral("Tại ngày:"), as_of_date));
    }
    for (QWidget* widget : setup.pickers_after) row->addWidget(widget);
    filter_button = new QPushButton(setup.filter_text);
    pdf_button = new QPushButton(QStringLiteral("Xuất PDF"));
    excel_button = new QPushButton(QStringLiteral("Xuất Excel"));
    connect(filter_button, &QPushButton::clicked, this, [this] { _guarded_reload(); });
    connect(pdf_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xuất file"), [this] { export_pdf(); }); });
    connect(excel_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xuất file"), [this] { export_excel(); }); });
    row->addWidget(filter_button);
    row->addWidget(pdf_button);
    row->addWidget(excel_button);
    layout->addLayout(row);

    model = new ReportModel(this);
    model->set_columns(std::move(setup.columns));
    table = new QTableView();
    table->setModel(model);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    layout->addWidget(table);

    if (setup.label == Label::total) {
        total_label = new QLabel();
        layout->addWidget(total_label);
    } else if (setup.label == Label::summary) {
        summary_label = new QLabel();
        layout->addWidget(summary_label);
    }

    if (setup.load_at_construction) _guarded_reload();  // waits for the show inside a host
}

void ReportFrame::reload() {
    if (load_when_shown_ && !isVisible()) {
        pending_ = true;
        return;
    }
    pending_ = false;
    _load_and_show();
}

void ReportFrame::_load_and_show() {
    std::optional<ReportLoad> loaded = load();
    if (!loaded) return;
    model->set_rows(std::move(loaded->rows));
    if (QLabel* under = label()) under->setText(loaded->label);
}

void ReportFrame::_guarded_reload() {
    guard(this, QString::fromUtf8(REPORT_LOAD_TITLE), [this] { reload(); });
}

void ReportFrame::load_pending() {
    if (!pending_) return;
    pending_ = false;
    _load_and_show();
}

void ReportFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pending_) guard(this, QString::fromUtf8(REPORT_LOAD_TITLE), [this] { load_pending(); });
}

void ReportFrame::export_pdf() {
    load_pending();
    const ReportExport spec = export_spec();
    export_table_to_pdf(this, model, spec.title, spec.subtitle, spec.pdf_name, &conn, spec.form_code);
}

void ReportFrame::export_excel() {
    load_pending();
    const ReportExport spec = export_spec();
    export_table_to_excel(this, model, spec.title, spec.subtitle, spec.xlsx_name, &conn, spec.form_code);
}

void ReportFrame::set_fiscal_year(int year) {
    if (year_ == Year::ignored) return;
    if (as_of_date) {
        as_of_date->setDate(QDate(year, 12, 31));
    } else {
        from_date->setDate(QDate(year, 1, 1));
        to_date->setDate(QDate(year, 12, 31));
    }
    _guarded_reload();
}

std::pair<QString, QString> ReportFrame::period() const {
    if (!from_date) return {};
    return {from_date->date().toString(QStringLiteral("yyyy-MM-dd")),
            to_date->date().toString(QStringLiteral("yyyy-MM-dd"))};
}

QString ReportFrame::month() const {
    return period_input ? period_input->date().toString(QStringLiteral("yyyy-MM")) : QString();
}

QString ReportFrame::as_of() const {
    return as_of_date ? as_of_date->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString ReportFrame::range_subtitle() const {
    if (!from_date) return QString();
    return QStringLiteral("Từ ngày ") + from_date->date().toString(QStringLiteral("dd/MM/yyyy")) +
           QStringLiteral(" đến ngày ") + to_date->date().toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace ui
