#pragma once
// A host of report pages: the reports in one WrapTabWidget (`sub_tabs`), in
// the order added (`sub_widgets`), the first page current. set_fiscal_year
// hands the year to every page that takes it, in page order. Report frames
// added here load when first shown, so opening a host loads only the page on
// view.

#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace ui {

class ReportHost : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    WrapTabWidget* sub_tabs = nullptr;
    std::vector<QWidget*> sub_widgets;

    void set_fiscal_year(int year) override;

protected:
    explicit ReportHost(QWidget* parent = nullptr);
    // Appends a page with its title in the list.
    void add_report(QWidget* report, const QString& title);
};

}  // namespace ui
