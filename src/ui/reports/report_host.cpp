/*
 * Puts report pages under one tab widget. _add_page appends each built page to sub_widgets and
 * sub_tabs together, so both get the same order, and set_fiscal_year walks that list to pass the
 * year on. _add_page and set_note rely on the tabs and layout the constructor creates.
 */
#include "ui/reports/report_host.h"

#include "ui/reports/report_frame.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/section_pages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

ReportHost::ReportHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget();
    layout->addWidget(sub_tabs);
}

QLabel* ReportHost::set_note(const QString& text) {
    if (!note_label) {
        note_label = report_note(text);
        // The cast holds because the constructor installs a QVBoxLayout; index 0 puts the note
        // above the tabs.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, note_label);
    }
    note_label->setText(text);
    return note_label;
}

QWidget* ReportHost::_add_page(const QString& title, const std::function<QWidget*()>& make) {
    QWidget* page = nullptr;
    {
        LoadWhenShownScope when_shown;  // a page's first load waits for its show
        page = build_page(title, make);
    }
    if (auto* frame = dynamic_cast<ReportFrame*>(page)) frame->set_load_when_shown(true);
    sub_widgets.push_back(page);
    sub_tabs->addTab(page, title);
    return page;
}

void ReportHost::set_fiscal_year(int year) {
    for (QWidget* report : sub_widgets) give_fiscal_year(report, year);
}

}  // namespace ui
