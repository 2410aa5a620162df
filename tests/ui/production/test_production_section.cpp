/*
 * Drives the production section through its real widgets inside a home screen, checking its page
 * order, when each page reads the database and what a failed reload leaves behind. The fixture
 * splits construction from showing, so a test can watch the statements sent between the two. Tests
 * then turn pages through the home screen and compare combo boxes, tables and labels with what was
 * written through the production functions. Every test body must call build(), or build_section()
 * and then show(), before it touches a page.
 */
#include "production_fixture.h"
#include "statement_watch.h"

#include "ui/production/advanced_costing_tab.h"
#include "ui/production/assembly_tabs.h"
#include "ui/production/cost_tabs.h"
#include "ui/production/entry_lists.h"
#include "ui/production/material_tabs.h"
#include "ui/production/orders_tab.h"
#include "ui/production/production_tab.h"
#include "ui/production/receive_tabs.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTreeWidget>

namespace {

using namespace production_screens;
namespace pt = ui::production_tab;

const QString SECTION = "Sản xuất - giá thành";
const QStringList TITLES = {"Lệnh sản xuất",
                            "Xuất nguyên vật liệu",
                            "Nhập lại nguyên vật liệu",
                            "Phân bổ chi phí sản xuất",
                            "Nhập thành phẩm",
                            "Chuyển thành phẩm",
                            "Lắp ráp",
                            "Tháo dỡ",
                            "Phân bổ, tính giá thành",
                            "Chứng từ phân bổ"};
const QStringList COST_TITLES = {"Chi phí nhân công (1 lệnh)", "Phân bổ tiền lương (nhiều lệnh)",
                                 "Chi phí SXC (1 lệnh)", "Phân bổ chi phí SXC (nhiều lệnh)", "Chứng từ phân bổ CPSX"};

QStringList titles(const ui::WrapTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i) out << tabs->tabText(i);
    return out;
}

// What the program writes to its error output while one lives.
class ErrorOutput {
public:
    // The handler is a plain function pointer, so the lambda can capture nothing and reaches the
    // list through the static lines_. That pointer is shared by the class, so keep one instance
    // alive at a time. It is set before the handler is installed, because a message may arrive at
    // once.
    ErrorOutput() {
        lines_ = &lines;
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // The offscreen platform's own notes are not the program's.
            if (type != QtDebugMsg && !text.contains("propagateSizeHints")) lines_->push_back(text);
        });
    }
    // Puts back the handler that was in force before, so later messages no longer go to a list
    // that is about to be destroyed.
    ~ErrorOutput() { qInstallMessageHandler(previous_); }
    QStringList lines;

private:
    static inline QStringList* lines_ = nullptr;
    QtMessageHandler previous_;
};

class ProductionSection : public ProductionScreenTest {
protected:
    // The section as the main window builds it, then shown in a home screen.
    void build() {
        build_section();
        show();
    }
    void build_section() {
        // The scope object lives just for the factory call, so the pages are built under it while
        // show() runs after it has ended.
        ui::LoadWhenShownScope when_shown;
        section = ui::screens::production(conn, SECTION);
    }
    void show() {
        home =
            std::make_unique<ui::HomeScreen>(std::vector<ui::HomeScreen::NavItem>{{SECTION, section}}, "", "", &conn);
        home->show();
        tab = dynamic_cast<ui::ProductionTab*>(section);
        ASSERT_TRUE(tab);
    }
    QStringList tree_children() const {
        QStringList out;
        // The home screen is given a single section, so its first top-level item is this section
        // and the children are its pages.
        const QTreeWidgetItem* top = home->nav_tree->topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i) out << top->child(i)->text(0);
        return out;
    }

    QWidget* section = nullptr;
    std::unique_ptr<ui::HomeScreen> home;
    // The same object as section, seen as its own type. It stays null until show() has made the
    // cast.
    ui::ProductionTab* tab = nullptr;
};

TEST_F(ProductionSection, HoldsItsTenPagesUnderTheNote) {
    build();
    EXPECT_TRUE(tab->note_label->text().startsWith("Kế toán sản xuất - giá thành: giá thành đơn vị = (chi phí NVL"));
    EXPECT_TRUE(tab->note_label->text().endsWith("Mỗi lệnh sản xuất chỉ nhập kho thành phẩm một lần."));
    EXPECT_EQ(ui::sub_tabs_of(tab), tab->sub_tabs);
    EXPECT_EQ(titles(tab->sub_tabs), TITLES);
    EXPECT_EQ(tree_children(), TITLES);
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 0);
    // Titles alone would not notice two pages swapped under the right captions, so each index is
    // also tied to the page object itself.
    const std::vector<std::pair<int, QWidget*>> pages = {
        {0, tab->orders_tab},   {1, tab->issue_tab},         {2, tab->return_tab},   {3, tab->cost_allocation_tab},
        {4, tab->receive_tab},  {5, tab->transfer_tab},      {6, tab->assemble_tab}, {7, tab->disassemble_tab},
        {8, tab->advanced_tab}, {9, tab->output_entries_tab}};
    for (const auto& [index, page] : pages) {
        ASSERT_TRUE(page) << index;
        EXPECT_EQ(tab->sub_tabs->widget(index), page);
    }
    EXPECT_EQ(titles(tab->cost_allocation_tab->sub_tabs), COST_TITLES);
    // The section does not take a fiscal year, so code that looks for this interface by a cast
    // gets null here.
    EXPECT_FALSE(dynamic_cast<ui::TakesFiscalYear*>(section));
}

// Built as the main window builds it, the section reads none of the books;
// each page reads its own when first shown.
TEST_F(ProductionSection, ReadsTheBooksOnlyWhenAPageIsShown) {
    // Written before the section exists. The 700,000 must then turn up in the orders table and in
    // the receive page's cost label, each read at its own time.
    production::add_order_cost(conn, lsx10, "2025-03-02", 700000, "334", "CP1", "x");
    {
        testing_support::StatementWatch watch(conn);
        build_section();
        // The underscore counts as a word character, so \b matches whole table names:
        // order_outputs matches, while a longer name such as order_outputs_old would not.
        const QRegularExpression books(
            R"(\b(vouchers|journal_lines|inventory_moves|order_cost_entries|order_outputs)\b)");
        for (const QString& sql : watch.statements) EXPECT_FALSE(sql.contains(books)) << sql.toStdString();
    }
    show();
    tab->orders_tab->finish_load();  // its list is read off the GUI thread
    EXPECT_EQ(column(tab->orders_tab->table, 4), (QStringList{"0", "700,000", "0"}));  // the page on view
    EXPECT_TRUE(home->go_to(SECTION, QString("Nhập thành phẩm")));
    EXPECT_TRUE(tab->receive_tab->cost_label->text().endsWith("700,000"));
}

// A change of page reloads the page turned to, and that page alone: what one
// page saved is on every page the user turns to.
TEST_F(ProductionSection, AnOrderCreatedOnOnePageIsOfferedOnEachPageTurnedTo) {
    build();
    pt::OrdersTab* orders = tab->orders_tab;
    orders->order_no_input->setText("LSX01");
    orders->qty_input->setValue(10);
    orders->create_order();
    expect_prompt("information", "Thành công", "Đã tạo lệnh sản xuất LSX01.");
    EXPECT_FALSE(entries(tab->issue_tab->order_combo).contains("LSX01"));  // not before the change

    // Order numbers sort as text, not by their number: at the fourth character 0 comes before 1
    // and 1 before 2, so LSX10 stands ahead of LSX2.
    const QStringList three = {"LSX01", "LSX10", "LSX2"};
    EXPECT_TRUE(home->go_to(SECTION, QString("Xuất nguyên vật liệu")));
    EXPECT_EQ(entries(tab->issue_tab->order_combo), three);
    EXPECT_FALSE(entries(tab->return_tab->order_combo).contains("LSX01"));  // not turned to yet
    EXPECT_TRUE(home->go_to(SECTION, QString("Nhập lại nguyên vật liệu")));
    EXPECT_EQ(entries(tab->return_tab->order_combo), three);
    EXPECT_TRUE(home->go_to(SECTION, QString("Nhập thành phẩm")));
    EXPECT_EQ(entries(tab->receive_tab->order_combo), three);
    EXPECT_TRUE(home->go_to(SECTION, QString("Phân bổ, tính giá thành")));
    EXPECT_EQ(entries(tab->advanced_tab->order_combo), three);

    // The cost page reloads its own page on view, and each of its pages when
    // turned to.
    const auto* costs = tab->cost_allocation_tab;
    EXPECT_TRUE(home->go_to(SECTION, QString("Phân bổ chi phí sản xuất")));
    EXPECT_EQ(entries(costs->labor_tab->order_combo).first(), "LSX01 (TP01 - Bàn gỗ)");
    costs->sub_tabs->setCurrentIndex(2);
    EXPECT_EQ(entries(costs->overhead_tab->order_combo).first(), "LSX01 (TP01 - Bàn gỗ)");
    // Pages 1 and 3 spread a cost over many orders, so they list the orders in a table where pages
    // 0 and 2 offer them in a combo box.
    for (const int page : {1, 3}) {
        costs->sub_tabs->setCurrentIndex(page);
        const auto* allocation = page == 1 ? costs->labor_alloc_tab : costs->overhead_alloc_tab;
        EXPECT_EQ(column(allocation->table, 0), three);
    }

    // Choosing the page on view reloads nothing.
    {
        testing_support::StatementWatch watch(conn);
        EXPECT_TRUE(home->go_to(SECTION, QString("Phân bổ chi phí sản xuất")));
        EXPECT_EQ(watch.statements, QStringList());
    }

    // A change inside the cost page reloads the page turned to only.
    production::create_order(conn, "LSX00", tp2, 1, "2025-03-05");
    costs->sub_tabs->setCurrentIndex(0);
    EXPECT_EQ(entries(costs->labor_tab->order_combo).first(), "LSX00 (TP02 - Ghế)");
    // This page was just left and the issue page is out of view. Both still begin with LSX01,
    // which shows that the change reloaded neither.
    EXPECT_EQ(column(costs->overhead_alloc_tab->table, 0).first(), "LSX01");
    EXPECT_EQ(entries(tab->issue_tab->order_combo).first(), "LSX01");
    EXPECT_EQ(prompts.count("warning") + prompts.count("critical"), 0);
}

TEST_F(ProductionSection, AFailedReloadIsWrittenToTheErrorOutputAndTheSectionGoesOn) {
    build();
    // The receive page has to be read once while the table is still there, so that the failure
    // below hits a reload and not the first load.
    EXPECT_TRUE(home->go_to(SECTION, QString("Nhập thành phẩm")));  // read once
    EXPECT_TRUE(home->go_to(SECTION, QString("Xuất nguyên vật liệu")));
    production::create_order(conn, "LSX01", tp1, 10, "2025-03-05");
    // Renaming makes every statement that names the table fail yet keeps its rows, so the rename
    // further down restores the database as it was.
    db::exec(conn, "ALTER TABLE order_cost_entries RENAME TO order_cost_entries_away");
    {
        ErrorOutput errors;
        EXPECT_TRUE(home->go_to(SECTION, QString("Nhập thành phẩm")));
        // Fatal on purpose: the next check indexes the list, and the failure must be reported
        // exactly once.
        ASSERT_EQ(errors.lines.size(), 1);
        EXPECT_TRUE(errors.lines[0].startsWith("Sản xuất - giá thành: không tải lại được trang: "))
            << errors.lines[0].toStdString();
    }
    // The chosen page is shown, no message box.
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 4);
    EXPECT_EQ(prompts.count("warning") + prompts.count("critical"), 0);

    db::exec(conn, "ALTER TABLE order_cost_entries_away RENAME TO order_cost_entries");
    // After the failure the section still reloads: this page was not read since LSX01 was created,
    // so finding it here proves a fresh read.
    EXPECT_TRUE(home->go_to(SECTION, QString("Nhập lại nguyên vật liệu")));
    EXPECT_EQ(entries(tab->return_tab->order_combo), (QStringList{"LSX01", "LSX10", "LSX2"}));
    EXPECT_TRUE(home->go_to(SECTION, QString("Lệnh sản xuất")));
    tab->orders_tab->finish_load();
    EXPECT_EQ(column(tab->orders_tab->table, 0).first(), "LSX01");
}

}  // namespace
