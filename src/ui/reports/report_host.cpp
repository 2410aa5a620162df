#include "ui/reports/report_host.h"

#include "ui/reports/report_frame.h"

#include <QVBoxLayout>

namespace ui {

ReportHost::ReportHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget();
    layout->addWidget(sub_tabs);
}

void ReportHost::add_report(QWidget* report, const QString& title) {
    if (auto* frame = dynamic_cast<ReportFrame*>(report)) frame->set_load_when_shown(true);
    sub_widgets.push_back(report);
    sub_tabs->addTab(report, title);
}

void ReportHost::set_fiscal_year(int year) {
    for (QWidget* report : sub_widgets) give_fiscal_year(report, year);
}

}  // namespace ui
