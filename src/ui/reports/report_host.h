#pragma once
// A host of report pages: the reports in one WrapTabWidget (`sub_tabs`), in
// the order added (`sub_widgets`), the first page current, under an optional
// note line. set_fiscal_year hands the year to every page that takes it, in
// page order. Each page is built through ui::build_page, so a report that
// fails while it is built becomes a page showing the error and the other
// pages work; report frames load when first shown, so opening a host loads
// only the page on view.

#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace ui {

class ReportHost : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    WrapTabWidget* sub_tabs = nullptr;
    std::vector<QWidget*> sub_widgets;
    QLabel* note_label = nullptr;  // set_note

    void set_fiscal_year(int year) override;

protected:
    explicit ReportHost(QWidget* parent = nullptr);
    // Builds a page with `make` and appends it with its title in the list.
    // Returns the page as `make` built it; nullptr when building failed (the
    // page then shows the error).
    template <class Make>
    auto add_report(const QString& title, Make make) -> decltype(make()) {
        return dynamic_cast<decltype(make())>(_add_page(title, [&make]() -> QWidget* { return make(); }));
    }
    // The note line above the pages (word-wrapped).
    QLabel* set_note(const QString& text);

private:
    QWidget* _add_page(const QString& title, const std::function<QWidget*()>& make);
};

}  // namespace ui
