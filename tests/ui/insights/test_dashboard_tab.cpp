// "Tổng quan" driven through its widgets on a real database: the findings
// panel, the quick actions and links, the question box, the cards and the two
// charts, alone and inside the main window.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/auth.h"
#include "core/backup_restore.h"
#include "insights/qa_assistant.h"
#include "insights/smart_assistant.h"
#include "support.h"
#include "table_texts.h"
#include "ui/insights/dashboard_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/style.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace {

using testing_support::book;
using ui::dashboard_charts::_fmt;
using ui::dashboard_charts::bar_chart_layout;
using ui::dashboard_charts::debt_bar_layout;

dashboard::MonthFigures month(const char* key, double revenue, double cost) {
    return {QString::fromLatin1(key), revenue, cost, revenue - cost};
}

TEST(DashboardCharts, AmountsAndTheLayoutOfBothCharts) {
    const std::pair<double, const char*> amounts[] = {
        {0, "0"}, {-0.4, "0"}, {999.5, "1,000"}, {1234567.4, "1,234,567"}, {-987.6, "-988"}, {2.5, "2"}};
    for (const auto& [v, text] : amounts) EXPECT_EQ(_fmt(v), text) << v;

    // Six months 300 pixels wide: each revenue bar from 5.5 to 17.23 pixels
    // after its group's start, each cost bar from 19.43 to 31.17.
    std::vector<dashboard::MonthFigures> six;
    for (int i = 0; i < 6; ++i) six.push_back(month("2025-01", 85000000.0 * i / 5, 1000000));
    auto l = bar_chart_layout(300, 240, six);
    ASSERT_FALSE(l.empty);
    EXPECT_DOUBLE_EQ(l.chart_w, 220);
    EXPECT_NEAR(l.group_w, 36.67, 0.005);
    ASSERT_EQ(l.months.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const double x0 = 60 + l.group_w * static_cast<double>(i);
        EXPECT_NEAR(l.months[i].revenue.left() - x0, 5.5, 0.005);
        EXPECT_NEAR(l.months[i].revenue.right() - x0, 17.23, 0.005);
        EXPECT_NEAR(l.months[i].cost.left() - x0, 19.43, 0.005);
        EXPECT_NEAR(l.months[i].cost.right() - x0, 31.17, 0.005);
    }
    QStringList ticks;
    for (const auto& t : l.ticks) ticks << t.text;
    EXPECT_EQ(ticks, (QStringList{"0tr", "21tr", "42tr", "64tr", "85tr"}));
    EXPECT_DOUBLE_EQ(l.months[5].revenue.top(), 20);  // the largest figure fills the height
    EXPECT_DOUBLE_EQ(l.ticks[0].grid.y1(), 210);

    // All zero: the scale of 1, no visible bar; a negative revenue hangs below
    // the base line and leaves the scale alone.
    std::vector<dashboard::MonthFigures> zeros(6, month("2025-01", 0, 0));
    zeros[2].revenue = -500000;
    l = bar_chart_layout(300, 240, zeros);
    EXPECT_DOUBLE_EQ(l.max_val, 1);
    for (const auto& t : l.ticks) EXPECT_EQ(t.text, "0tr");
    EXPECT_DOUBLE_EQ(l.months[0].revenue.height(), 0);
    EXPECT_GT(l.months[2].revenue.normalized().bottom(), 210);
    EXPECT_TRUE(bar_chart_layout(300, 240, {}).empty);

    // Debt bars 400 pixels wide.
    auto d = debt_bar_layout(400, 50000000, 20000000);
    EXPECT_DOUBLE_EQ(d.bar_area, 180);
    EXPECT_DOUBLE_EQ(d.receivable_bar.width(), 180);
    EXPECT_DOUBLE_EQ(d.receivable_text.left(), 316);
    EXPECT_DOUBLE_EQ(d.payable_bar.width(), 72);
    EXPECT_DOUBLE_EQ(d.payable_text.left(), 208);
    d = debt_bar_layout(400, 0, 0);
    EXPECT_DOUBLE_EQ(d.receivable_text.left(), 136);
    EXPECT_DOUBLE_EQ(d.payable_text.left(), 136);
}

TEST(DashboardCharts, BothChartsPaintOffscreen) {
    const auto paint = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        w.render(&image);
        return image;
    };
    ui::BarChartWidget bars;
    bars.resize(300, 240);
    const QColor axis("#888888");
    EXPECT_NE(paint(bars).pixelColor(60, 120), axis);  // no data: no axis
    bars.set_data({month("2025-01", 10000000, 4000000), month("2025-02", 20000000, 0)});
    const auto l = bar_chart_layout(300, 240, bars.data);
    QImage image = paint(bars);
    EXPECT_EQ(image.pixelColor(l.months[1].revenue.center().toPoint()), QColor(ui::COLOR_HEADER));
    EXPECT_EQ(image.pixelColor(l.months[0].cost.center().toPoint()), QColor("#f5a623"));

    ui::DebtBarWidget debts;
    debts.resize(400, 90);
    debts.set_data(50000000, 20000000);
    image = paint(debts);
    EXPECT_EQ(image.pixelColor(300, 22), QColor(ui::COLOR_HEADER));
    EXPECT_EQ(image.pixelColor(190, 56), QColor("#f5a623"));
    EXPECT_NE(image.pixelColor(230, 56), QColor("#f5a623"));
}

class DashboardScreen : public testing_support::DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 17)); }

    // Eleven findings for an administrator: three "high" (cash below zero,
    // the forecast, a customer over its limit) and eight "medium". The
    // customer's name is markup.
    void eleven_findings() {
        db::exec(conn, "INSERT INTO partners (code, name, credit_limit) VALUES ('KH1', '<b>X</b>', 1000)");
        const qint64 x = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO partners (code, name) VALUES ('NCC1', 'Sơn')");
        const qint64 son = db::last_insert_id(conn);
        due(book(conn, "HDBH", "HD1", "2025-02-20", {{"131", "511", 8000}}, x), "2025-03-10");
        due(book(conn, "PNM", "NK1", "2025-02-15", {{"156", "331", 3000}}, son), "2025-03-01");
        due(book(conn, "PNM", "NK2", "2025-03-13", {{"156", "331", 2000}}, son), "2025-03-20");
        book(conn, "PC", "PC1", "2025-03-02", {{"642", "1111", 10}});
        db::exec(conn, "INSERT INTO items (code, name, min_stock) VALUES ('VT1', 'Gạo', 10)");
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                 "VALUES (?, '2025-03-01', 'IN', 5, 100)",
                 {db::last_insert_id(conn)});
        pending(1);
        ASSERT_EQ(smart_assistant::build_insights(conn).insights.size(), 11u);
    }
    void due(qint64 voucher, const char* date) {
        db::exec(conn, "UPDATE vouchers SET due_date=? WHERE id=?", {date, voucher});
    }
    void pending(int n) {
        db::exec(conn,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                 "INSERT INTO pending_vouchers (voucher_no, voucher_date, voucher_type, created_by) "
                 "SELECT 'PT' || i, '2025-03-16', 'PT', 'admin' FROM n",
                 {n});
    }
    // The texts of the panel's labels, each icon written as its name in
    // brackets ("[warning]"), once it is known to show.
    static QStringList panel_texts(const ui::DashboardTab& tab) {
        static const QRegularExpression image(QStringLiteral("<img src=\"([^\"]*)\"[^>]*>"));
        QStringList out;
        for (int i = 0; i < tab.assistant_layout->count(); ++i) {
            QString text = qobject_cast<QLabel*>(tab.assistant_layout->itemAt(i)->widget())->text();
            for (QRegularExpressionMatch m = image.match(text); m.hasMatch(); m = image.match(text)) {
                const QString file = QUrl(m.captured(1)).toLocalFile();
                EXPECT_FALSE(QPixmap(file).isNull()) << file.toStdString();
                text.replace(m.capturedStart(), m.capturedLength(),
                             QLatin1Char('[') + QFileInfo(file).baseName() + QLatin1Char(']'));
            }
            out << text;
        }
        return out;
    }
    static QString shown_text(const QString& rich) {
        QTextDocument doc;
        doc.setHtml(rich);
        return doc.toPlainText();
    }
    std::unique_ptr<ui::MainWindow> open_as(const QString& role) {
        db::exec(conn, "UPDATE users SET role=? WHERE id=1", {role});
        tmp.login_as_role(role);
        return std::make_unique<ui::MainWindow>(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(DashboardScreen, FindingsPanelCardsAndRefresh) {
    {
        app_clock::set_today(QDate(2025, 3, 5));  // before the VAT reminder's days
        ui::DashboardTab empty(conn);
        empty.finish_load();
        EXPECT_EQ(panel_texts(empty), QStringList{"[all_clear] Hiện chưa có việc nào cần chú ý. Mọi thứ đang ổn!"});
    }
    app_clock::set_today(QDate(2025, 3, 17));
    eleven_findings();
    ui::DashboardTab tab(conn);
    tab.finish_load();
    QStringList texts = panel_texts(tab);
    ASSERT_EQ(texts.size(), 9);
    EXPECT_EQ(texts.back(), "… và 3 mục khác (mức độ thấp hơn).");
    EXPECT_EQ(shown_text(texts[0]),
              "[severity_high] Số dư tiền bị âm: quỹ tiền mặt âm 10đ\n"
              "Thường do chưa nhập phiếu thu, nhập sai ngày hoặc sai tài khoản.\n"
              "→ Kiểm tra Sổ quỹ tiền mặt / Sổ tiền gửi ngân hàng. (bấm để mở)");
    EXPECT_TRUE(texts[0].contains("<a href='cash_reports'"));
    // The customer's name shows as the text it is.
    EXPECT_EQ(shown_text(texts[2]).split('\n')[1], "<b>X</b> (vượt 7,000đ).");
    EXPECT_TRUE(shown_text(texts[3]).startsWith("[severity_medium] 1 khách hàng nợ quá hạn - 8,000đ"));
    EXPECT_TRUE(shown_text(texts[7]).startsWith("[severity_medium] 1 chứng từ đang chờ duyệt"));

    EXPECT_EQ(tab.card_cash->value_label->text(), "-10");
    EXPECT_EQ(tab.card_receivable->value_label->text(), "8,000");
    EXPECT_EQ(tab.card_payable->value_label->text(), "5,000");
    EXPECT_EQ(tab.card_pending->value_label->text(), "1");
    EXPECT_EQ(tab.debt_bar->receivable, 8000);
    ASSERT_EQ(tab.bar_chart->data.size(), 6u);
    EXPECT_EQ(tab.bar_chart->data[4].month, "2025-02");
    EXPECT_EQ(tab.bar_chart->data[4].revenue, 8000);

    // Four cards in the first row, three in the second.
    QGridLayout* grid = nullptr;
    for (auto* g : tab.findChildren<QGridLayout*>())
        if (g->indexOf(tab.card_cash) >= 0) grid = g;
    ASSERT_TRUE(grid);
    const std::vector<ui::KpiCard*> cards = {tab.card_cash,      tab.card_receivable, tab.card_payable,
                                             tab.card_inventory, tab.card_revenue,    tab.card_profit,
                                             tab.card_pending};
    for (int i = 0; i < 7; ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(cards[static_cast<size_t>(i)]), &row, &column, &rows, &columns);
        EXPECT_EQ(std::make_pair(row, column), std::make_pair(i / 4, i % 4));
    }

    // Refreshing twice leaves one set of findings (the second read replaces
    // the first); a count shows without separators; a year change refreshes
    // like "Làm mới".
    QTest::mouseClick(tab.refresh_button, Qt::LeftButton);
    QTest::mouseClick(tab.refresh_button, Qt::LeftButton);
    tab.finish_load();
    EXPECT_EQ(panel_texts(tab), texts);
    pending(1000);
    QTest::mouseClick(tab.refresh_button, Qt::LeftButton);
    tab.finish_load();
    EXPECT_EQ(tab.card_pending->value_label->text(), "1001");
    book(conn, "PT", "PT9", "2025-03-16", {{"1111", "131", 110}});
    tab.set_fiscal_year(2024);
    tab.finish_load();
    EXPECT_EQ(tab.card_cash->value_label->text(), "100");
    EXPECT_EQ(panel_texts(tab).size(), 9);
    EXPECT_FALSE(panel_texts(tab).contains(texts[0]));
    EXPECT_EQ(prompts.asked.size(), 0u);
}

TEST_F(DashboardScreen, QuickActionsLinksAndQuestions) {
    eleven_findings();
    ui::DashboardTab tab(conn);
    tab.finish_load();
    // Nothing happens while `navigate` is not set.
    for (QPushButton* button : tab.quick_buttons) QTest::mouseClick(button, Qt::LeftButton);
    QStringList went;
    tab.navigate = [&went](const QString& action) { went << action; };
    for (QPushButton* button : tab.quick_buttons) QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(went, (QStringList{"sales_invoice", "purchase_in", "receipt", "payment", "debt_reports"}));
    EXPECT_EQ(testing_support::button_with_text(&tab, "Báo cáo công nợ"), tab.quick_buttons.back());
    went.clear();
    auto* first = qobject_cast<QLabel*>(tab.assistant_layout->itemAt(0)->widget());
    emit first->linkActivated("cash_reports");
    EXPECT_EQ(went, QStringList{"cash_reports"});

    // With or without accents, by the button or by Enter.
    EXPECT_TRUE(tab.answer_label->isHidden());
    tab.ask_input->setText("  doanh thu tháng trước ");
    QTest::mouseClick(tab.ask_button, Qt::LeftButton);
    EXPECT_FALSE(tab.answer_label->isHidden());
    EXPECT_EQ(tab.answer_label->text(), "Doanh thu thuần tháng 2/2025: 8,000đ");
    tab.answer_label->clear();
    tab.ask_input->setText("DOANH THU THANG TRUOC");
    QTest::keyClick(tab.ask_input, Qt::Key_Return);
    EXPECT_EQ(tab.answer_label->text(), "Doanh thu thuần tháng 2/2025: 8,000đ");
    // Lines become breaks; names stay text.
    tab.ask_input->setText("ai nợ nhiều nhất");
    QTest::mouseClick(tab.ask_button, Qt::LeftButton);
    EXPECT_EQ(tab.answer_label->text(), "Khách nợ nhiều nhất:<br>1. &lt;b&gt;X&lt;/b&gt;: 8,000đ (quá hạn 8,000đ)");
    EXPECT_EQ(tab.answer_label->textFormat(), Qt::RichText);
    // A question not understood gets the help text; a blank one changes
    // nothing.
    tab.ask_input->setText("thời tiết");
    QTest::mouseClick(tab.ask_button, Qt::LeftButton);
    const QString help = shown_text(tab.answer_label->text());
    EXPECT_EQ(help, "Mình chưa hiểu câu hỏi này. " + qa_assistant::help_text());
    tab.ask_input->setText("   ");
    QTest::mouseClick(tab.ask_button, Qt::LeftButton);
    EXPECT_EQ(shown_text(tab.answer_label->text()), help);
    EXPECT_TRUE(tab.ask_input->toolTip().endsWith(". Câu hỏi được xử lý ngay trong máy, không gửi đi đâu."));
}

// Inside the main window: the first section of an administrator and of a
// user, read at its first show off the GUI thread (the window paints before
// the figures arrive through its event loop), its actions opening the
// window's screens.
TEST_F(DashboardScreen, TheFirstSectionOfTheMainWindow) {
    eleven_findings();
    db::set_setting(conn, backup_restore::AUTO_BACKUP_ENABLED_KEY, "0");  // no backup at these starts
    for (const QString role : {"admin", "user"}) {
        SCOPED_TRACE(role.toStdString());
        auto w = open_as(role);
        auto* tab = dynamic_cast<ui::DashboardTab*>(w->nav_widgets.front());
        ASSERT_TRUE(tab);
        EXPECT_TRUE(tab->navigate);
        EXPECT_EQ(tab->card_cash->value_label->text(), "0");  // nothing read before the first show
        EXPECT_EQ(tab->assistant_layout->count(), 0);
        w->show();
        ASSERT_TRUE(tab->loading());
        EXPECT_EQ(tab->card_cash->value_label->text(), "0");
        QEventLoop until_loaded;
        QObject::connect(tab, &ui::DashboardTab::loaded, &until_loaded, &QEventLoop::quit);
        until_loaded.exec();
        EXPECT_FALSE(tab->loading());
        EXPECT_EQ(tab->card_cash->value_label->text(), "-10");
        const QStringList texts = panel_texts(*tab);
        // A user is not told of the backup.
        EXPECT_EQ(texts.back(),
                  role == "admin" ? "… và 3 mục khác (mức độ thấp hơn)." : "… và 2 mục khác (mức độ thấp hơn).");

        QTest::mouseClick(testing_support::button_with_text(tab, "Lập phiếu nhập mua"), Qt::LeftButton);
        EXPECT_EQ(w->home->page_stack->currentWidget(), w->nav_widgets.at(2));
        EXPECT_EQ(prompts.asked.size(), 0u);
    }
}

// The finding about backups, read when the window shows, is read again once
// the automatic backup of that start is made: the panel does not say there
// is none while the status bar names the new one.
TEST_F(DashboardScreen, TheBackupFindingIsReadAgainOnceTheAutomaticBackupIsMade) {
    auto w = open_as("admin");
    auto* tab = dynamic_cast<ui::DashboardTab*>(w->nav_widgets.front());
    ASSERT_TRUE(tab);
    QSignalSpy backup_done(w.get(), &ui::MainWindow::auto_backup_finished);
    w->show();
    ASSERT_TRUE(backup_done.count() > 0 || backup_done.wait(60000));
    tab->finish_load();
    EXPECT_TRUE(w->statusBar()->currentMessage().startsWith("Đã tự động sao lưu dữ liệu: "));
    EXPECT_FALSE(panel_texts(*tab).join('\n').contains("Chưa có bản sao lưu nào"))
        << panel_texts(*tab).join('\n').toStdString();
}

// Figures that cannot be read are reported; the window opens all the same,
// the cards keep what they showed and the panel says what it could not check.
TEST_F(DashboardScreen, FailingFiguresLeaveTheWindowOpen) {
    book(conn, "PC", "PC1", "2025-03-02", {{"642", "1111", 10}});
    db::exec(conn, "DROP TABLE pending_vouchers");
    auto w = open_as("user");
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    auto* tab = dynamic_cast<ui::DashboardTab*>(w->nav_widgets.front());
    ASSERT_TRUE(tab);
    tab->finish_load();
    EXPECT_EQ(prompts.count("critical"), 1);
    EXPECT_EQ(tab->card_cash->value_label->text(), "0");
    EXPECT_TRUE(tab->bar_chart->data.empty());
    const QStringList texts = panel_texts(*tab);
    EXPECT_EQ(texts.back(), "[warning] Không kiểm tra được 1 mục.");
    EXPECT_FALSE(texts.contains("[all_clear] Hiện chưa có việc nào cần chú ý. Mọi thứ đang ổn!"));
    EXPECT_TRUE(shown_text(texts.front()).startsWith("[severity_high] Số dư tiền bị âm"));
}

// Closing the screen, or the window holding it, while its reads run stops
// them: the stopped reads show nothing and leave no thread behind, and the
// window that follows reads afresh.
TEST_F(DashboardScreen, ClosingWhileReadingStopsTheReads) {
    eleven_findings();
    auto alone = std::make_unique<ui::DashboardTab>(conn);
    ASSERT_TRUE(alone->loading());
    alone.reset();

    auto w = open_as("admin");
    w->show();
    auto* tab = dynamic_cast<ui::DashboardTab*>(w->nav_widgets.front());
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->loading());
    w.reset();
    QApplication::processEvents();  // whatever the stopped reads handed on goes nowhere
    EXPECT_EQ(prompts.asked.size(), 0u);

    w = open_as("admin");
    w->show();
    tab = dynamic_cast<ui::DashboardTab*>(w->nav_widgets.front());
    tab->finish_load();
    EXPECT_EQ(tab->card_cash->value_label->text(), "-10");
    EXPECT_EQ(panel_texts(*tab).back(), "… và 3 mục khác (mức độ thấp hơn).");
}

}  // namespace
