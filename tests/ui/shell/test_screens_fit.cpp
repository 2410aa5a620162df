// Every screen the screen factory makes, as the user meets it on a 1366×768
// screen: the sidebar sections inside the main window, every page of them
// shown in turn, and the menu screens in their dialog, every page too. None
// asks for more room than the window has, every date box shows dd/MM/yyyy
// or MM/yyyy, and every column of figures, dates or voucher numbers shows
// each of them whole.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/export_files.h"
#include "core/simple_dictionaries.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/reports/report_frame.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/tax/vat_tab.h"
#include "ui/widgets/combo_fit.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/style.h"
#include "ui/widgets/table_autofit.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <functional>

using testing_support::book;
using testing_support::DbTest;

namespace {

// What a window has of a 1366×768 screen once the title bar and a desktop
// panel have taken theirs.
const QSize WINDOW(1366, 768 - 60);

const QStringList DATE_FORMATS = {"dd/MM/yyyy", "MM/yyyy"};

QString size_text(const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

// The smallest size a layout gives the widget: its own minimum where one is
// set, else its minimum size hint.
QSize needed(const QWidget* w) {
    const QSize hint = w->minimumSizeHint();
    const QSize set = w->minimumSize();
    return {set.width() > 0 ? set.width() : std::max(hint.width(), 0),
            set.height() > 0 ? set.height() : std::max(hint.height(), 0)};
}

bool fits(const QSize& size, const QSize& room) {
    return size.width() <= room.width() && size.height() <= room.height();
}

// Lets the reports on view under `root` load whole, then the tables fit.
void settle(QWidget* root) {
    QList<ui::ReportFrame*> reports = root->findChildren<ui::ReportFrame*>();
    if (auto* report = qobject_cast<ui::ReportFrame*>(root)) reports << report;
    for (ui::ReportFrame* report : reports)
        if (report->isVisible()) report->finish_load();
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets << root;
    for (QWidget* widget : widgets)
        if (auto* tab = dynamic_cast<ui::VatTab*>(widget); tab && tab->isVisible()) tab->finish_load();
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

class ScreensFit : public DbTest {
protected:
    void SetUp() override {
        ui::apply_style(*qApp);
        ui::apply_font_size(*qApp, db::DEFAULT_FONT_SIZE);
        ui::install_global_autofit();
        ui::install_combo_fit();
        app_clock::set_today(QDate(2026, 3, 10));
        db::set_current_username(conn, "admin");
        // Figures of thirteen digits in the books, a long partner name.
        const qint64 partner = testing_support::add_partner(
            conn, "KH0001", "Công ty TNHH Thương mại và Dịch vụ Xuất nhập khẩu Nước giải khát Miền Bắc");
        book(conn, "PT", "PT2602001", "2026-02-05", {{"1111", "131", 2498100611234}}, partner,
             QStringLiteral("Thu tiền bán hàng"));
        book(conn, "PC", "PC2602001", "2026-02-06", {{"642", "1111", 1250000000}}, std::nullopt,
             QStringLiteral("Chi phí quản lý"));
        book(conn, "PKT", "PKT2602001", "2026-02-07", {{"156", "331", 987654321098}}, partner,
             QStringLiteral("Nhập hàng"));
        book(conn, "PKT", "PKT2602002", "2026-02-08", {{"131", "511", 3100000000000}, {"632", "156", 987654321098}},
             partner, QStringLiteral("Bán hàng"));
    }

    // The faults of the date boxes under `root`.
    void check_dates(const QWidget* root, const QString& where) {
        for (const QDateEdit* box : root->findChildren<QDateEdit*>()) {
            if (!DATE_FORMATS.contains(box->displayFormat()))
                date_faults << where + QStringLiteral(": a date box shows ") + box->displayFormat();
        }
    }

    // The faults of the columns of figures, dates and voucher numbers of
    // the tables on view under `root`: a column whose filled cells (of the
    // first rows) are all such short texts without blanks, and each of them
    // must fit.
    void check_figures(const QWidget* root, const QString& where) {
        for (const QTableView* table : root->findChildren<QTableView*>()) {
            if (!table->isVisible() || !table->model() || ui::is_qt_internal_table(table)) continue;
            const QAbstractItemModel* model = table->model();
            const int rows = std::min(model->rowCount(table->rootIndex()), ui::MAX_ROWS_SAMPLED);
            for (int c = 0; c < model->columnCount(table->rootIndex()); ++c) {
                if (table->isColumnHidden(c)) continue;
                bool any = false, all = true;
                for (int r = 0; r < rows && all; ++r) {
                    const QString text = model->index(r, c, table->rootIndex()).data().toString().trimmed();
                    if (text.isEmpty()) continue;
                    any = true;
                    all = export_files::keeps_one_line(text);
                }
                if (!any || !all) continue;
                for (int r = 0; r < rows; ++r) {
                    const QModelIndex index = model->index(r, c, table->rootIndex());
                    if (table->sizeHintForIndex(index).width() > table->columnWidth(c))
                        figure_faults << where + QStringLiteral(": column \"") +
                                             model->headerData(c, Qt::Horizontal).toString() +
                                             QStringLiteral("\" cuts ") + index.data().toString();
                }
            }
        }
    }

    // Whether `screen` fits `room`; when it does not, names it, and names
    // each page of its page lists that asks for more than its share.
    void check_fit(const QWidget* screen, const QSize& room, const QString& where) {
        if (fits(needed(screen), room)) return;
        fit_faults << where + QStringLiteral(": needs ") + size_text(needed(screen)) + QStringLiteral(", has ") +
                          size_text(room);
        for (const ui::WrapTabWidget* tabs : screen->findChildren<ui::WrapTabWidget*>()) {
            if (tabs->count() == 0) continue;
            const QWidget* stack = tabs->widget(0)->parentWidget();
            const QSize around = needed(screen) - needed(stack);
            for (int i = 0; i < tabs->count(); ++i) {
                if (!fits(needed(tabs->widget(i)), room - around))
                    fit_faults << QStringLiteral("    page ") + tabs->tabText(i) + QStringLiteral(": needs ") +
                                      size_text(needed(tabs->widget(i)));
            }
        }
    }

    // Shows each page of every page list under `root` in turn and checks
    // its figures.
    void walk_pages(QWidget* root, const QString& where) {
        settle(root);
        check_figures(root, where);
        for (ui::WrapTabWidget* tabs : root->findChildren<ui::WrapTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                settle(tabs->widget(i));
                check_figures(tabs->widget(i), where + QStringLiteral(" / ") + tabs->tabText(i));
            }
        }
    }

    ui::ScriptedPrompts prompts;
    QStringList fit_faults, date_faults, figure_faults;
};

using Opener = std::function<void(ui::MainWindow&)>;
template <void (ui::MainWindow::*open)()>
Opener opener() {
    return [](ui::MainWindow& w) { (w.*open)(); };
}

}  // namespace

TEST_F(ScreensFit, EveryScreenFitsShowsItsDatesAndItsFiguresWhole) {
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, admin);
    window.resize(WINDOW);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // ---- the sidebar sections, in the main window
    ui::HomeScreen* home = window.home;
    const QSize chrome = needed(&window) - needed(home->page_stack);
    const QSize page_room = WINDOW - chrome;
    for (int s = 0; s < home->nav_tree->topLevelItemCount(); ++s) {
        const QTreeWidgetItem* item = home->nav_tree->topLevelItem(s);
        const QString label = item->text(0);
        ASSERT_TRUE(home->go_to(label));
        QWidget* section = window.nav_widgets.at(static_cast<size_t>(s));
        settle(section);
        check_figures(section, label);
        for (int p = 0; p < item->childCount(); ++p) {
            ASSERT_TRUE(home->go_to(label, item->child(p)->text(0)));
            settle(section);
            check_figures(section, label + QStringLiteral(" / ") + item->child(p)->text(0));
        }
        check_fit(section, page_room, label);
        check_dates(section, label);
    }
    if (!fits(needed(&window), WINDOW))
        fit_faults << QStringLiteral("the main window: needs ") + size_text(needed(&window));

    // ---- the menu screens, each in its dialog
    std::vector<std::pair<QString, Opener>> menus = {
        {"Nhập số dư đầu kỳ", opener<&ui::MainWindow::open_opening_balance>()},
        {"Danh mục tài khoản", opener<&ui::MainWindow::open_accounts>()},
        {"Đối tượng công nợ", opener<&ui::MainWindow::open_partners>()},
        {"Danh mục hàng hóa", opener<&ui::MainWindow::open_items>()},
        {"Danh mục kho", opener<&ui::MainWindow::open_warehouses>()},
        {"Danh mục kệ hàng", opener<&ui::MainWindow::open_shelves>()},
        {"Danh mục hợp đồng", opener<&ui::MainWindow::open_contracts>()},
        {"Danh mục công trình", opener<&ui::MainWindow::open_projects>()},
        {"Định mức sản phẩm", opener<&ui::MainWindow::open_bom>()},
        {"Sổ sách kế toán", opener<&ui::MainWindow::open_reports>()},
        {"Báo cáo công nợ", opener<&ui::MainWindow::open_debt_reports>()},
        {"BC Kế toán vật tư, hàng hoá", opener<&ui::MainWindow::open_materials_reports>()},
        {"BC Kế toán công trình", opener<&ui::MainWindow::open_construction_reports>()},
        {"BC Kế toán sản xuất - giá thành", opener<&ui::MainWindow::open_production_reports>()},
        {"BC Kế toán tài sản, công cụ, chi phí", opener<&ui::MainWindow::open_asset_reports>()},
        {"Báo cáo thuế", opener<&ui::MainWindow::open_tax_reports>()},
        {"Báo cáo tài chính", opener<&ui::MainWindow::open_financial_statements>()},
        {"BC Quản lý kho", opener<&ui::MainWindow::open_warehouse_reports>()},
        {"BC Kế toán tiền mặt và ngân hàng", opener<&ui::MainWindow::open_cash_bank_reports>()},
        {"BC Kế toán tổng hợp", opener<&ui::MainWindow::open_general_ledger_reports>()},
        {"BC Nhân sự, tiền lương", opener<&ui::MainWindow::open_payroll_reports>()},
        {"Thông tin đơn vị", opener<&ui::MainWindow::open_company_info>()},
        {"Hóa đơn điện tử Viettel", opener<&ui::MainWindow::open_viettel_einvoice_settings>()},
        {"Quản lý người dùng", opener<&ui::MainWindow::open_users>()},
        {"Sao lưu - Phục hồi", opener<&ui::MainWindow::open_backup>()},
        {"Cập nhật danh mục từ Excel", opener<&ui::MainWindow::open_import_excel>()},
        {"Nhật ký thao tác", opener<&ui::MainWindow::open_audit_log>()},
        {"Kiểm tra dữ liệu", opener<&ui::MainWindow::open_data_check>()},
        {"Truyền/nhận dữ liệu chi nhánh", opener<&ui::MainWindow::open_branch_transfer>()},
        {"Điều 5 - Nhóm hàng hóa", opener<&ui::MainWindow::open_dnssn_groups>()},
        {"Điều 5 - Nhập doanh thu", opener<&ui::MainWindow::open_dnssn_entry>()},
        {"Điều 5 - Sổ S1-DNSN", opener<&ui::MainWindow::open_dnssn_report>()},
        {"Điều 6 - Nhóm theo % GTGT", opener<&ui::MainWindow::open_dnssn6_vat_groups>()},
        {"Điều 6 - Sổ S2a-DNSN", opener<&ui::MainWindow::open_dnssn6_s2a>()},
        {"Điều 6 - Sổ S2b-DNSN", opener<&ui::MainWindow::open_dnssn6_s2b>()},
        {"Điều 6 - Danh mục vật liệu", opener<&ui::MainWindow::open_dnssn6_inventory_items>()},
        {"Điều 6 - Sổ S2c-DNSN", opener<&ui::MainWindow::open_dnssn6_s2c>()},
        {"Điều 6 - Danh mục tiền", opener<&ui::MainWindow::open_dnssn6_cash_accounts>()},
        {"Điều 6 - Sổ S2d-DNSN", opener<&ui::MainWindow::open_dnssn6_s2d>()},
        {"Công cụ tính thuế", opener<&ui::MainWindow::open_hkd_tax_calculator>()},
    };
    for (const auto& entry : simple_dictionaries::TABLES) {
        const QString table = QString::fromUtf8(entry.table), label = QString::fromUtf8(entry.label);
        menus.emplace_back(QStringLiteral("Danh mục ") + label,
                           [table, label](ui::MainWindow& w) { w.open_simple_dictionary(table, label); });
    }
    for (const auto& [name, open] : menus) {
        int opened = 0;
        testing_support::ModalWatcher watcher([&, name = name](QWidget* dialog) {
            ++opened;
            walk_pages(dialog, name);
            check_fit(dialog, WINDOW, name);
            check_dates(dialog, name);
        });
        open(window);
        EXPECT_EQ(opened, 1) << name.toStdString();
    }

    EXPECT_TRUE(fit_faults.isEmpty()) << fit_faults.join('\n').toStdString();
    EXPECT_TRUE(figure_faults.isEmpty()) << figure_faults.join('\n').toStdString();
    EXPECT_TRUE(date_faults.isEmpty()) << date_faults.join('\n').toStdString();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
}
