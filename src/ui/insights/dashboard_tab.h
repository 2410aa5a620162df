#pragma once
// The sidebar section "Tổng quan": quick actions, the question box, seven key
// figures on coloured cards, the assistant's list of what needs attention,
// six months of revenue against cost of sales, and receivables against
// payables. It only reads. Its quick actions and the links of the findings
// hand an action key to `navigate`, which the main window sets.
//
// The two charts paint what a pure layout function computes from their
// size and figures, so the geometry is checked without painting.
//
// The figures and the findings are read off the GUI thread, each by a
// ui::ReportLoader on a read-only connection of its own, so the window paints
// at once and they arrive when read; closing the screen stops the reads.

#include "core/db.h"
#include "insights/dashboard.h"
#include "insights/smart_assistant.h"
#include "ui/widgets/screen_protocol.h"

#include <QFrame>
#include <QLineF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui {

class ReportLoader;

namespace dashboard_charts {

// A whole amount with "," between thousands, no unit (ties to even).
QString _fmt(double v);

// The bar chart of the month records in a widget of w x h pixels: axes,
// five grid lines with their value labels in millions ("42tr"), per month a
// revenue and a cost bar and the month under them, the legend on top.
// `empty` when there is no record: only "Chưa có dữ liệu" is drawn.
struct BarChartLayout {
    bool empty = true;
    double chart_w = 0;
    double chart_h = 0;
    double group_w = 0;
    double bar_w = 0;
    double max_val = 1;
    QLineF axis_y;
    QLineF axis_x;
    struct Tick {
        QLineF grid;
        QRectF label;
        QString text;
    };
    std::vector<Tick> ticks;  // from the base line up
    struct Month {
        QRectF revenue;  // a negative figure gives a negative height
        QRectF cost;
        QRectF label;
        QString text;
    };
    std::vector<Month> months;
    QRectF legend_revenue;
    QRectF legend_cost;
};
BarChartLayout bar_chart_layout(int w, int h, const std::vector<dashboard::MonthFigures>& data);

// The two horizontal bars in a widget `w` pixels wide, both scaled against
// the larger figure; each value is written 6 pixels after its bar's end.
struct DebtBarLayout {
    double bar_area = 0;
    QRectF receivable_label;
    QRectF receivable_bar;
    QRectF receivable_text;
    QRectF payable_label;
    QRectF payable_bar;
    QRectF payable_text;
};
DebtBarLayout debt_bar_layout(int w, double receivable, double payable);

}  // namespace dashboard_charts

// A coloured card with a title and a value.
class KpiCard : public QFrame {
    Q_OBJECT
public:
    KpiCard(const QString& title, const QString& value_text, const QString& color);
    void set_value(const QString& value_text);

    QLabel* value_label;
};

class BarChartWidget : public QWidget {
    Q_OBJECT
public:
    BarChartWidget();
    void set_data(std::vector<dashboard::MonthFigures> data);

    std::vector<dashboard::MonthFigures> data;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DebtBarWidget : public QWidget {
    Q_OBJECT
public:
    DebtBarWidget();
    void set_data(double receivable, double payable);

    double receivable = 0;
    double payable = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DashboardTab : public QWidget, public TakesFiscalYear, public Navigates {
    Q_OBJECT
public:
    static constexpr int ASSISTANT_MAX_ITEMS = 8;
    // Severity -> icon (ui::icon name) and colour of a finding's title.
    static const std::map<QString, std::pair<QString, QString>> ASSISTANT_COLORS;
    // The quick actions, in order: button text, action key, icon.
    struct QuickAction {
        QString text;
        QString action;
        QString icon;
    };
    static const std::vector<QuickAction> QUICK_ACTIONS;

    // The first read of the books waits for the first show when built inside
    // a LoadWhenShownScope (the main window's sections).
    explicit DashboardTab(db::Connection& conn, bool is_admin = true);

    void ask_question();
    void _on_assistant_link(const QString& action);
    // Starts reading the assistant's findings; a failing check is said, never
    // hidden.
    void reload_assistant();
    // Starts reading the findings and the cards and charts, each load
    // replacing the one under way, and returns. Figures that cannot be read
    // leave the cards and charts as they were and are reported.
    void reload();
    void set_fiscal_year(int year) override;
    // Whether a read is under way; finish_load() waits until both have ended
    // and are shown (tests, benchmarks).
    bool loading() const;
    void finish_load();

    QLineEdit* ask_input;
    QPushButton* ask_button;
    QLabel* answer_label;
    QPushButton* refresh_button;
    QWidget* quick_actions_row;  // the buttons, wrapped onto more lines where the page is narrow
    std::vector<QPushButton*> quick_buttons;
    KpiCard* card_cash;
    KpiCard* card_receivable;
    KpiCard* card_payable;
    KpiCard* card_inventory;
    KpiCard* card_revenue;
    KpiCard* card_profit;
    KpiCard* card_pending;
    QGroupBox* assistant_box;
    QVBoxLayout* assistant_layout;
    BarChartWidget* bar_chart;
    DebtBarWidget* debt_bar;

signals:
    // Both reads have ended and what they read is shown.
    void loaded();

private:
    void reload_figures();
    void show_assistant(const smart_assistant::InsightList& found);
    void show_figures(const dashboard::KpiSummary& k, std::vector<dashboard::MonthFigures> months);
    void after_load();

    db::Connection& conn;
    bool is_admin;
    ReportLoader* figures_loader;
    ReportLoader* assistant_loader;
};

}  // namespace ui
