/*
 * Shows the state of the business on one screen: key figures on cards, two painted charts, a list
 * of findings that need attention, quick action buttons and a question box. A reload starts two
 * separate loads, one for the findings and one for the figures; each gathers its data in a shared
 * object and touches the widgets only in its closing callback. The charts keep just their data and
 * work out their geometry at each paint with the layout functions. Quick buttons and links in the
 * findings leave through the same `navigate` callback, and loaded() is emitted once neither load
 * is running.
 */
#include "ui/insights/dashboard_tab.h"

#include "core/numtext.h"
#include "insights/qa_assistant.h"
#include "insights/smart_assistant.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/scroll_page.h"
#include "ui/widgets/style.h"

#include <QColor>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace ui {

namespace dashboard_charts {

namespace {
// Space in pixels kept around the plot for the amounts on the left, the month names below and the
// legend above. LABEL_W is the label column of the debt bars.
constexpr int MARGIN_LEFT = 60;
constexpr int MARGIN_BOTTOM = 30;
constexpr int MARGIN_TOP = 20;
constexpr int LABEL_W = 130;
}  // namespace

QString _fmt(double v) { return numtext::money(v); }

// Pure geometry without a painter. For 680 by 240 pixels and six months, the plot is 600 by 190,
// its base line lies at y = 210, and each month gets a group 100 wide.
BarChartLayout bar_chart_layout(int w, int h, const std::vector<dashboard::MonthFigures>& data) {
    BarChartLayout l;
    l.chart_w = w - MARGIN_LEFT - 20;
    l.chart_h = h - MARGIN_BOTTOM - MARGIN_TOP;
    // Leaves `empty` set for the painter to test, and keeps the division by the number of months
    // below from dividing by zero.
    if (data.empty()) return l;
    l.empty = false;
    // Revenue and cost share one maximum, so that their bars can be compared with each other and
    // across months.
    for (const auto& m : data) l.max_val = std::max({l.max_val, m.revenue, m.cost});
    l.group_w = l.chart_w / static_cast<double>(data.size());
    // In a group 100 wide, the bars run from 15 to 47 and from 53 to 85: a gap of 6 between them
    // and 15 free on either side.
    l.bar_w = l.group_w * 0.32;
    const double base = MARGIN_TOP + l.chart_h;
    l.axis_y = QLineF(MARGIN_LEFT, MARGIN_TOP, MARGIN_LEFT, base);
    l.axis_x = QLineF(MARGIN_LEFT, base, MARGIN_LEFT + l.chart_w, base);
    // Five grid lines, from zero up to the maximum in quarters. With a maximum of 200 million, the
    // line for i = 1 stands for 50 million, and its label is formatted from 50.
    for (int i = 0; i <= 4; ++i) {
        const double y = base - l.chart_h * i / 4.0;
        const double val = l.max_val * i / 4.0;
        // The grid line is put on a whole pixel row, 162.5 becoming 162. The label keeps the exact
        // y, as it is centred on it.
        const double whole_y = static_cast<int>(y);
        l.ticks.push_back({QLineF(MARGIN_LEFT, whole_y, MARGIN_LEFT + l.chart_w, whole_y),
                           QRectF(0, y - 8, MARGIN_LEFT - 5, 16), _fmt(val / 1000000.0) + QStringLiteral("tr")});
    }
    for (size_t i = 0; i < data.size(); ++i) {
        const double x0 = MARGIN_LEFT + static_cast<double>(i) * l.group_w;
        // A negative figure gives a negative height. At -10 of a maximum of 100 and a plot 190
        // high, the height is -19 and the top lies 19 below the base line; the painter has to
        // normalize the rectangle.
        const double rev_h = data[i].revenue / l.max_val * l.chart_h;
        const double cost_h = data[i].cost / l.max_val * l.chart_h;
        l.months.push_back({QRectF(x0 + l.group_w * 0.15, base - rev_h, l.bar_w, rev_h),
                            QRectF(x0 + l.group_w * 0.53, base - cost_h, l.bar_w, cost_h),
                            QRectF(x0, base + 4, l.group_w, 20), data[i].month});
    }
    // The legend lies at the very top, 16 high, so it stays inside the top margin of 20 and clear
    // of the plot.
    l.legend_revenue = QRectF(MARGIN_LEFT, 0, 120, 16);
    l.legend_cost = QRectF(MARGIN_LEFT + 110, 0, 120, 16);
    return l;
}

// Both bars are scaled to the larger amount. At a width of 620 the bar area is 400, so 300
// receivable and 150 payable give bars of 400 and 200, and the payable amount is written from x =
// 336, just past its bar.
DebtBarLayout debt_bar_layout(int w, double receivable, double payable) {
    DebtBarLayout l;
    // The floor of 1.0 avoids dividing by zero when nothing is owed either way; both bars then
    // have no width.
    const double max_val = std::max({receivable, payable, 1.0});
    l.bar_area = w - LABEL_W - 90;
    const double bar1 = receivable / max_val * l.bar_area;
    const double bar2 = payable / max_val * l.bar_area;
    l.receivable_label = QRectF(0, 10, LABEL_W, 24);
    l.receivable_bar = QRectF(LABEL_W, 10, bar1, 24);
    l.receivable_text = QRectF(LABEL_W + bar1 + 6, 10, 90, 24);
    l.payable_label = QRectF(0, 44, LABEL_W, 24);
    l.payable_bar = QRectF(LABEL_W, 44, bar2, 24);
    l.payable_text = QRectF(LABEL_W + bar2 + 6, 44, 90, 24);
    return l;
}

}  // namespace dashboard_charts

namespace {

const QString COST_COLOR = QStringLiteral("#f5a623");

// QPainter draws text in the colour of the pen, so these pens serve the labels as well as the
// lines.
QPen pen_of(const QString& color) { return QPen(QColor(color), 1); }

}  // namespace

// ---------------------------------------------------------------- card and charts

KpiCard::KpiCard(const QString& title, const QString& value_text, const QString& color) {
    // QLabel is itself a QFrame, so the first rule matches the labels inside the card too; the
    // second one gives them back a transparent background.
    setStyleSheet(QStringLiteral("QFrame { background-color: %1; border-radius: 6px; } "
                                 "QLabel { color: %2; background: transparent; }")
                      .arg(color, QString::fromLatin1(COLOR_WHITE)));
    auto* layout = new QVBoxLayout(this);
    auto* title_label = new QLabel(title);
    title_label->setWordWrap(true);
    value_label = new QLabel(value_text);
    QFont font;
    font.setPointSize(16);
    font.setBold(true);
    value_label->setFont(font);
    layout->addWidget(title_label);
    layout->addWidget(value_label);
}

void KpiCard::set_value(const QString& value_text) { value_label->setText(value_text); }

BarChartWidget::BarChartWidget() { setMinimumHeight(240); }

// update() only schedules a repaint, so several calls in a row may end in one painting.
void BarChartWidget::set_data(std::vector<dashboard::MonthFigures> figures) {
    data = std::move(figures);
    update();
}

// The layout is computed anew from the current size, so resizing needs no handling of its own and
// there is no stored geometry to keep in step with `data`.
void BarChartWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto l = dashboard_charts::bar_chart_layout(width(), height(), data);
    if (l.empty) {
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Chưa có dữ liệu"));
        return;
    }
    const QString text_color = QString::fromLatin1(COLOR_TEXT);
    p.setPen(pen_of(QStringLiteral("#888888")));
    p.drawLine(l.axis_y);
    p.drawLine(l.axis_x);
    for (const auto& tick : l.ticks) {
        p.setPen(pen_of(QStringLiteral("#cccccc")));
        p.drawLine(tick.grid);
        p.setPen(pen_of(text_color));
        p.drawText(tick.label, Qt::AlignRight | Qt::AlignVCenter, tick.text);
    }
    for (const auto& month : l.months) {
        // Bars are drawn without an outline. The pen has to be set again before the month's name,
        // or the text would not be drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QString::fromLatin1(COLOR_HEADER)));
        // Turns the negative height of a negative figure into a proper rectangle hanging below the
        // base line.
        p.drawRect(month.revenue.normalized());
        p.setBrush(QColor(COST_COLOR));
        p.drawRect(month.cost.normalized());
        p.setPen(pen_of(text_color));
        p.drawText(month.label, Qt::AlignCenter, month.text);
    }
    p.setPen(pen_of(text_color));
    p.drawText(l.legend_revenue, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("■ Doanh thu"));
    p.setPen(pen_of(COST_COLOR));
    p.drawText(l.legend_cost, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("■ Giá vốn"));
}

DebtBarWidget::DebtBarWidget() { setMinimumHeight(90); }

void DebtBarWidget::set_data(double receivable_amount, double payable_amount) {
    receivable = receivable_amount;
    payable = payable_amount;
    update();
}

void DebtBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto l = dashboard_charts::debt_bar_layout(width(), receivable, payable);
    const QPen text_pen = pen_of(QString::fromLatin1(COLOR_TEXT));
    // Draws one line of the chart: label, bar, amount. It sets pen and brush itself each time, so
    // the two calls below do not depend on each other's painter state.
    const auto row = [&](const QRectF& label_rect, const QString& label, const QRectF& bar, const QString& color,
                         const QRectF& value_rect, double value) {
        p.setPen(text_pen);
        p.drawText(label_rect, Qt::AlignLeft | Qt::AlignVCenter, label);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(color));
        p.drawRect(bar.normalized());
        p.setPen(text_pen);
        p.drawText(value_rect, Qt::AlignLeft | Qt::AlignVCenter, dashboard_charts::_fmt(value));
    };
    row(l.receivable_label, QStringLiteral("Phải thu (131)"), l.receivable_bar, QString::fromLatin1(COLOR_HEADER),
        l.receivable_text, receivable);
    row(l.payable_label, QStringLiteral("Phải trả (331)"), l.payable_bar, COST_COLOR, l.payable_text, payable);
}

// ---------------------------------------------------------------- the screen

const std::map<QString, std::pair<QString, QString>> DashboardTab::ASSISTANT_COLORS = {
    {QStringLiteral("high"), {QStringLiteral("severity_high"), QStringLiteral("#c0392b")}},
    {QStringLiteral("medium"), {QStringLiteral("severity_medium"), QStringLiteral("#d97706")}},
    {QStringLiteral("info"), {QStringLiteral("severity_info"), QStringLiteral("#2563eb")}},
};

// Each entry holds the button's text, the action handed to `navigate` and the icon's name. The
// order here is the order of the buttons on the screen.
const std::vector<DashboardTab::QuickAction> DashboardTab::QUICK_ACTIONS = {
    {QStringLiteral("Lập hóa đơn bán hàng"), QStringLiteral("sales_invoice"), QStringLiteral("sales_invoice")},
    {QStringLiteral("Lập phiếu nhập mua"), QStringLiteral("purchase_in"), QStringLiteral("purchase_receipt")},
    {QStringLiteral("Lập phiếu thu"), QStringLiteral("receipt"), QStringLiteral("cash_receipt")},
    {QStringLiteral("Lập phiếu chi"), QStringLiteral("payment"), QStringLiteral("cash_payment")},
    {QStringLiteral("Báo cáo công nợ"), QStringLiteral("debt_reports"), QStringLiteral("report")},
};

// Both loaders are made before any widget and are children of the tab, so they end with it.
// Separate loaders let the findings and the figures load and fail independently.
DashboardTab::DashboardTab(db::Connection& conn, bool is_admin)
    : conn(conn),
      is_admin(is_admin),
      figures_loader(new ReportLoader(conn, nullptr, this)),
      assistant_loader(new ReportLoader(conn, nullptr, this)) {
    QVBoxLayout* main = scrolled_layout(this);

    auto* title_row = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("TỔNG QUAN"));
    QFont title_font;
    title_font.setPointSize(14);
    title_font.setBold(true);
    title->setFont(title_font);
    title_row->addWidget(title);
    title_row->addStretch();
    refresh_button = new QPushButton(QStringLiteral("Làm mới"));
    connect(refresh_button, &QPushButton::clicked, this, [this] { reload(); });
    title_row->addWidget(refresh_button);
    main->addLayout(title_row);

    // The row wraps where the page is too narrow for it.
    quick_actions_row = new QWidget;
    auto* actions_row = new FlowLayout(quick_actions_row);
    actions_row->setContentsMargins(0, 0, 0, 0);
    actions_row->addWidget(new QLabel(QStringLiteral("Thao tác nhanh:")));
    for (const auto& [text, action, icon_name] : QUICK_ACTIONS) {
        auto* button = new QPushButton(icon(icon_name), text);
        // The action is captured by an initializer because it is a structured binding, which a
        // lambda cannot capture by name before C++20.
        connect(button, &QPushButton::clicked, this, [this, action = action] { _on_assistant_link(action); });
        actions_row->addWidget(button);
        quick_buttons.push_back(button);
    }
    main->addWidget(quick_actions_row);

    auto* ask_row = new QHBoxLayout;
    ask_input = new QLineEdit;
    ask_input->setPlaceholderText(QStringLiteral("Hỏi nhanh: doanh thu tháng này, ai nợ nhiều nhất, tồn kho ..."));
    ask_input->setToolTip(qa_assistant::help_text() +
                          QStringLiteral(" Câu hỏi được xử lý ngay trong máy, không gửi đi đâu."));
    connect(ask_input, &QLineEdit::returnPressed, this, [this] { ask_question(); });
    ask_row->addWidget(ask_input, 1);
    ask_button = new QPushButton(QStringLiteral("Hỏi"));
    connect(ask_button, &QPushButton::clicked, this, [this] { ask_question(); });
    ask_row->addWidget(ask_button);
    main->addLayout(ask_row);

    answer_label = new QLabel;
    answer_label->setWordWrap(true);
    answer_label->setStyleSheet(
        QStringLiteral("background:#eff6ff;border:1px solid #bfdbfe;border-radius:4px;padding:6px;"));
    answer_label->hide();
    main->addWidget(answer_label);

    const QString header = QString::fromLatin1(COLOR_HEADER);
    // Pairs the address of each card member with its title and colour, so the loop below can both
    // create the card and store it in its member.
    const std::vector<std::pair<KpiCard**, std::pair<QString, QString>>> cards = {
        {&card_cash, {QStringLiteral("Tiền mặt + Tiền gửi ngân hàng"), header}},
        {&card_receivable, {QStringLiteral("Công nợ phải thu"), QString::fromLatin1(COLOR_HEADER_DARK)}},
        {&card_payable, {QStringLiteral("Công nợ phải trả"), QStringLiteral("#c0392b")}},
        {&card_inventory, {QStringLiteral("Giá trị tồn kho"), QStringLiteral("#2e7d32")}},
        {&card_revenue, {QStringLiteral("Doanh thu tháng này"), header}},
        {&card_profit, {QStringLiteral("Lợi nhuận tháng này"), QStringLiteral("#2e7d32")}},
        {&card_pending, {QStringLiteral("Chứng từ chờ duyệt"), QStringLiteral("#f5a623")}},
    };
    auto* grid = new QGridLayout;
    for (size_t i = 0; i < cards.size(); ++i) {
        *cards[i].first = new KpiCard(cards[i].second.first, QStringLiteral("0"), cards[i].second.second);
        // Four cards to a row: the card at index 5 goes to row 1, column 1. The seven cards fill
        // one row and three places of the next.
        grid->addWidget(*cards[i].first, static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    main->addLayout(grid);

    assistant_box = new QGroupBox(QStringLiteral("Trợ lý thông minh - việc cần chú ý"));
    assistant_layout = new QVBoxLayout(assistant_box);
    main->addWidget(assistant_box);

    main->addWidget(new QLabel(QStringLiteral("Doanh thu - Giá vốn 6 tháng gần nhất:")));
    bar_chart = new BarChartWidget;
    main->addWidget(bar_chart);
    main->addWidget(new QLabel(QStringLiteral("Công nợ phải thu / phải trả:")));
    debt_bar = new DebtBarWidget;
    main->addWidget(debt_bar);
    main->addStretch();

    // Comes last because reload() ends up writing to the cards, the charts and the findings box
    // built above.
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

// Answers directly on the tab's own connection, without a loader, so the screen waits for the
// answer. A blank question leaves the previous answer standing.
void DashboardTab::ask_question() {
    const QString text = ask_input->text().trimmed();
    if (text.isEmpty()) return;
    std::optional<QString> answer;
    try {
        answer = qa_assistant::quick_answer(conn, text);
    } catch (const std::exception&) {
        answer.reset();  // answered as a question not understood
    }
    const QString shown = answer ? *answer : QStringLiteral("Mình chưa hiểu câu hỏi này. ") + qa_assistant::help_text();
    // Escaping must come before the line breaks are replaced; the other way round, the <br> tags
    // would be escaped and shown as text.
    answer_label->setText(shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    answer_label->setTextFormat(Qt::RichText);
    answer_label->show();
}

void DashboardTab::_on_assistant_link(const QString& action) {
    // `navigate` is set from outside the tab; while it is unset, clicks do nothing.
    if (navigate) navigate(action);
}

// Errors never reach the user as a message box here. A failure, in the query or in the load around
// it, is turned into an empty list with every check counted as failed, and show_assistant()
// reports that number.
void DashboardTab::reload_assistant() {
    // The query keeps the findings in `found`; it never touches the screen.
    auto found = std::make_shared<smart_assistant::InsightList>();
    // Copied so that the query needs no access to the tab. It also uses the connection it is
    // handed, not the member of the same name.
    const bool admin = is_admin;
    assistant_loader->start(
        [found, admin](db::Connection& conn, ReportRows&) {
            try {
                *found = smart_assistant::build_insights(conn, std::nullopt, admin);
            } catch (const std::exception&) {
                *found = {{}, smart_assistant::insight_builder_count()};
            }
            return QString();
        },
        [this, found](const ReportLoader::Outcome& outcome) {
            // A cancelled load leaves the old findings on the screen and does not call
            // after_load().
            if (outcome.kind == ReportLoader::Outcome::Kind::cancelled) return;
            if (outcome.kind == ReportLoader::Outcome::Kind::failed)
                *found = {{}, smart_assistant::insight_builder_count()};
            show_assistant(*found);
            after_load();
        });
}

// Rebuilds the box from nothing at each call, in this order: the all-clear line or the findings,
// the number left out, the number of failed checks.
void DashboardTab::show_assistant(const smart_assistant::InsightList& found) {
    while (QLayoutItem* item = assistant_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() acts only when control is back in the event loop, so the old label is
            // hidden now to keep it from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller. Deleting the item does not delete its
        // widget, which is why the two are disposed of separately.
        delete item;
    }
    const auto add = [this](const QString& text) {
        auto* label = new QLabel(text);
        label->setTextFormat(Qt::RichText);
        assistant_layout->addWidget(label);
        return label;
    };
    // An icon as high as a line of the label's text.
    const int icon_size = fontMetrics().height();
    const auto with_icon = [icon_size](const char* name, const QString& text) {
        return icon_html(QString::fromLatin1(name), icon_size) + QStringLiteral(" ") + text.toHtmlEscaped();
    };
    // Both conditions matter: with no findings but failed checks, saying that all is well would be
    // wrong, and only the failure line appears.
    if (found.insights.empty() && found.failed == 0)
        add(with_icon("all_clear", QStringLiteral("Hiện chưa có việc nào cần chú ý. Mọi thứ đang ổn!")))
            ->setStyleSheet(QStringLiteral("color:#2e7d32;"));
    const size_t shown = std::min<size_t>(found.insights.size(), ASSISTANT_MAX_ITEMS);
    for (size_t i = 0; i < shown; ++i) {
        const smart_assistant::Insight& insight = found.insights[i];
        // at() throws for a severity missing from the map, so a new severity needs an entry in
        // ASSISTANT_COLORS first.
        const auto& [icon, color] = ASSISTANT_COLORS.at(insight.severity);
        // The hint is escaped before it may be wrapped in a link, so that its text cannot break
        // the markup while the link's own tags still work.
        QString hint = insight.hint.toHtmlEscaped();
        if (insight.action && !insight.action->isEmpty())
            hint = QStringLiteral("<a href='%1' style='color:#2563eb'>%2 (bấm để mở)</a>")
                       .arg(insight.action->toHtmlEscaped(), hint);
        // All five values go in through one arg() call, which replaces them in a single pass; a
        // "%1" inside a title or detail therefore stays as it is.
        QLabel* label = add(QStringLiteral("<b style='color:%1'>%2 %3</b><br><span>%4</span><br>"
                                           "<span style='color:#6b7280'>→ %5</span>")
                                .arg(color, icon_html(icon, icon_size), insight.title.toHtmlEscaped(),
                                     insight.detail.toHtmlEscaped(), hint));
        label->setWordWrap(true);
        label->setTextFormat(Qt::RichText);
        // The link's href is the finding's action, so a click takes the same way as a quick
        // button.
        connect(label, &QLabel::linkActivated, this, [this](const QString& link) { _on_assistant_link(link); });
    }
    // Computed as a signed number: with fewer findings than the limit it is negative, and no line
    // is added.
    const qsizetype surplus = static_cast<qsizetype>(found.insights.size()) - ASSISTANT_MAX_ITEMS;
    if (surplus > 0) add(QStringLiteral("… và %1 mục khác (mức độ thấp hơn).").arg(surplus));
    if (found.failed > 0)
        add(with_icon("warning", QStringLiteral("Không kiểm tra được %1 mục.").arg(found.failed)))
            ->setStyleSheet(QStringLiteral("color:#c0392b;"));
}

void DashboardTab::reload() {
    reload_assistant();
    reload_figures();
}

// Reads the card figures and six months of revenue and cost together, then shows them in one go.
void DashboardTab::reload_figures() {
    // Both read before anything changes, so a failure leaves all as it was.
    struct Figures {
        dashboard::KpiSummary k;
        std::vector<dashboard::MonthFigures> months;
    };
    // Shared by both callbacks, so the data lives until the later of them is done with it.
    auto read = std::make_shared<Figures>();
    figures_loader->start(
        [read](db::Connection& conn, ReportRows&) {
            read->k = dashboard::kpi_summary(conn);
            read->months = dashboard::revenue_expense_last_months(conn, 6);
            return QString();
        },
        [this, read](const ReportLoader::Outcome& outcome) {
            if (outcome.kind == ReportLoader::Outcome::Kind::cancelled) return;
            // Rethrowing inside guard hands the error over under this title and skips
            // show_figures(), so the previous figures stay on the screen.
            guard(this, QStringLiteral("Lỗi"), [&] {
                if (outcome.error) std::rethrow_exception(outcome.error);
                show_figures(read->k, std::move(read->months));
            });
            after_load();
        });
}

// Cards and debt chart take receivable and payable from the same summary, so they cannot disagree.
void DashboardTab::show_figures(const dashboard::KpiSummary& k, std::vector<dashboard::MonthFigures> months) {
    using dashboard_charts::_fmt;
    card_cash->set_value(_fmt(k.cash_balance));
    card_receivable->set_value(_fmt(k.receivable));
    card_payable->set_value(_fmt(k.payable));
    card_inventory->set_value(_fmt(k.inventory_value));
    card_revenue->set_value(_fmt(k.revenue_month));
    card_profit->set_value(_fmt(k.profit_month));
    // A count of vouchers, so it is not formatted as money like the others.
    card_pending->set_value(QString::number(k.pending_count));
    bar_chart->set_data(std::move(months));
    debt_bar->set_data(k.receivable, k.payable);
}

// Both loads call this when they end. While the other one still runs nothing is emitted, so
// loaded() means that both parts are up to date or have failed.
void DashboardTab::after_load() {
    if (!loading()) emit loaded();
}

bool DashboardTab::loading() const { return figures_loader->running() || assistant_loader->running(); }

// Blocks until each loader's wait has returned; the order of the two does not matter.
void DashboardTab::finish_load() {
    assistant_loader->wait();
    figures_loader->wait();
}

// The year is ignored because neither read takes one; the screen is simply loaded again.
void DashboardTab::set_fiscal_year(int) { reload(); }

}  // namespace ui
