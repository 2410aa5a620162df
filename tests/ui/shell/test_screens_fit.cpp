// Every screen the screen factory makes, as the user meets it on a 1366×768
// screen: the sidebar sections inside the main window, every page of them
// shown in turn, and the menu screens in their dialog, every page too. None
// asks for more room than the window has, every date box shows dd/MM/yyyy
// or MM/yyyy, and every column of figures, dates or voucher numbers shows
// each of them whole.
#include "admin/sample_data.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/export_files.h"
#include "core/simple_dictionaries.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/insights/dashboard_tab.h"
#include "ui/reports/report_frame.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screen_factory.h"
#include "ui/tax/vat_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/widgets/combo_fit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/style.h"
#include "ui/widgets/table_autofit.h"
#include "ui/widgets/voucher_toolbar.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEngine>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

#include <functional>
#include <limits>
#include <set>

using testing_support::book;
using testing_support::DbTest;

namespace {

// What a window has of a 1366×768 screen once the title bar and a desktop
// panel have taken theirs, and the main window as it opens there.
const QSize WINDOW(1366, 768 - 60);
const QRect AVAILABLE(0, 0, WINDOW.width(), WINDOW.height());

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

    // Whether `screen` fits `room`; when it does not, names it.
    void check_fit(const QWidget* screen, const QSize& room, const QString& where) {
        if (fits(needed(screen), room)) return;
        fit_faults << where + QStringLiteral(": needs ") + size_text(needed(screen)) + QStringLiteral(", has ") +
                          size_text(room);
    }
    // Whether `page`, which a scroll area holds (a page of a page list, a
    // screen in its dialog), fits the room its scroll area has in its window
    // sized WINDOW: at 1366×768 none may have to scroll.
    void check_page_fit(const QWidget* page, const QString& where) {
        for (const QWidget* up = page->parentWidget(); up; up = up->parentWidget())
            if (const auto* area = qobject_cast<const QScrollArea*>(up); area && area->widget() == page) {
                const QSize around = page->window()->size() - area->maximumViewportSize();
                check_fit(page, WINDOW - around, where);
                return;
            }
    }
    // The same for the page on view of each page list under `root`.
    void check_pages_fit(const QWidget* root, const QString& where) {
        for (const ui::WrapTabWidget* tabs : root->findChildren<ui::WrapTabWidget*>())
            if (tabs->isVisible() && tabs->currentIndex() >= 0)
                check_page_fit(tabs->widget(tabs->currentIndex()),
                               where + QStringLiteral(" / ") + tabs->tabText(tabs->currentIndex()));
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
                if (tabs->isVisible())
                    check_page_fit(tabs->widget(i), where + QStringLiteral(" / ") + tabs->tabText(i));
            }
        }
    }

    // The administrator's main window as it opens on a screen whose
    // available area is `available`, shown: its size is the one it opens at.
    std::unique_ptr<ui::MainWindow> open_window(const QRect& available) {
        auto window = std::make_unique<ui::MainWindow>(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
        const QSize opened = ui::MainWindow::size_for(available);
        window->resize(opened);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->size(), opened) << size_text(needed(window.get())).toStdString();
        return window;
    }

    ui::ScriptedPrompts prompts;
    QStringList fit_faults, date_faults, figure_faults;
};

using Opener = std::function<void(ui::MainWindow&)>;
template <void (ui::MainWindow::*open)()>
Opener opener() {
    return [](ui::MainWindow& w) { (w.*open)(); };
}

// The menu screens, each opened in its dialog, under the names the tests
// give them.
std::vector<std::pair<QString, Opener>> menu_screens() {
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
    return menus;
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
            check_pages_fit(section, label);
        }
        check_fit(section, page_room, label);
        check_dates(section, label);
    }
    if (!fits(needed(&window), WINDOW))
        fit_faults << QStringLiteral("the main window: needs ") + size_text(needed(&window));

    // ---- the menu screens, each in its dialog
    const std::vector<std::pair<QString, Opener>> menus = menu_screens();
    for (const auto& [name, open] : menus) {
        int opened = 0;
        testing_support::ModalWatcher watcher([&, name = name](QWidget* dialog) {
            ++opened;
            walk_pages(dialog, name);
            check_fit(dialog, WINDOW, name);
            if (auto* page = dialog->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
                check_page_fit(page->widget(), name);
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

namespace {

// The fields, labels and buttons on view under `root` (outside its grids
// and lists) that reach beyond the right edge of a scroll area holding them
// or of the window, and the scroll areas that scroll sideways: a form whose
// header the user has to scroll to.
QStringList beyond_the_width(QWidget* root, const QString& where) {
    QStringList faults;
    for (const QScrollArea* area : root->findChildren<QScrollArea*>())
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            faults << where + QStringLiteral(": the page scrolls sideways");
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (!field || !w->isVisible()) continue;
        bool in_view = false;
        for (const QWidget* up = w->parentWidget(); up && !in_view; up = up->parentWidget())
            in_view = qobject_cast<const QAbstractItemView*>(up) || qobject_cast<const QComboBox*>(up) ||
                      qobject_cast<const QAbstractSpinBox*>(up);
        if (in_view) continue;
        QString name = w->metaObject()->className();
        if (auto* label = qobject_cast<QLabel*>(w)) name = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) name = button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->placeholderText().isEmpty())
            name += QStringLiteral(" \"") + edit->placeholderText() + QStringLiteral("\"");
        const auto beyond = [&](const QWidget* around) {
            return w->mapTo(around, QPoint(w->width(), 0)).x() > around->width();
        };
        bool cut = beyond(w->window());
        for (QWidget* up = w->parentWidget(); up && !cut; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) cut = beyond(area->viewport());
        if (cut) faults << where + QStringLiteral(": \"%1\" beyond the width in view").arg(name);
    }
    return faults;
}

}  // namespace

// On a 1024×600 screen the main window fits as it opens, every section and
// page in it, and every menu screen in its dialog: what needs more room
// scrolls in its page, downwards; no field, label or button of a page lies
// beyond the width in view (a form's header flows onto more rows, only a
// grid's own columns may scroll sideways).
TEST_F(ScreensFit, TheMainWindowAndEveryScreenFitA1024x600Screen) {
    // The screen less a title bar and a desktop panel.
    const QRect available(0, 0, 1024, 600 - 60);
    const std::unique_ptr<ui::MainWindow> shown = open_window(available);
    ui::MainWindow& window = *shown;
    const QSize opened = window.size();
    ui::HomeScreen* home = window.home;
    QStringList width_faults;
    for (int s = 0; s < home->nav_tree->topLevelItemCount(); ++s) {
        const QTreeWidgetItem* item = home->nav_tree->topLevelItem(s);
        const QString label = item->text(0);
        ASSERT_TRUE(home->go_to(label));
        settle(window.nav_widgets.at(static_cast<size_t>(s)));
        check_fit(&window, opened, label);
        QWidget* section = window.nav_widgets.at(static_cast<size_t>(s));
        if (item->childCount() == 0) width_faults << beyond_the_width(section, label);
        for (int p = 0; p < item->childCount(); ++p) {
            const QString where = label + QStringLiteral(" / ") + item->child(p)->text(0);
            ASSERT_TRUE(home->go_to(label, item->child(p)->text(0)));
            settle(section);
            check_fit(&window, opened, where);
            width_faults << beyond_the_width(section, where);
        }
    }
    EXPECT_EQ(window.size(), opened);
    const QSize dialog = ui::MainWindow::screen_dialog_size(available, std::nullopt);
    for (const auto& [name, open] : menu_screens()) {
        testing_support::ModalWatcher watcher([&, name = name](QWidget* shown) {
            settle(shown);
            check_fit(shown, dialog, name);
        });
        open(window);
    }
    EXPECT_TRUE(fit_faults.isEmpty()) << fit_faults.join('\n').toStdString();
    EXPECT_TRUE(width_faults.isEmpty()) << width_faults.join('\n').toStdString();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
}

// ---------------------------------------------------------------- room for the work

namespace {

// The faults of the line grids under `page`: fewer than LINE_GRID_ROWS rows
// in view, a header cut, columns wider than the grid's view, a button of a
// line cut.
QStringList line_grid_faults(const QWidget* page, const QString& where) {
    QStringList faults;
    for (const QTableWidget* grid : page->findChildren<QTableWidget*>()) {
        if (!grid->isVisible() || !grid->property(ui::LINE_GRID_PROPERTY).toBool()) continue;
        const int row = grid->verticalHeader()->defaultSectionSize();
        if (grid->viewport()->height() < ui::LINE_GRID_ROWS * row)
            faults << where + QStringLiteral(": %1 line rows in view").arg(grid->viewport()->height() / row);
        int width = 0;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->isColumnHidden(c)) continue;
            width += grid->columnWidth(c);
            const QString header = grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text() : QString();
            if (grid->columnWidth(c) < grid->horizontalHeader()->sectionSizeHint(c))
                faults << where + QStringLiteral(": header \"%1\" cut").arg(header);
            for (int r = 0; r < grid->rowCount(); ++r)
                if (auto* button = qobject_cast<QAbstractButton*>(grid->cellWidget(r, c));
                    button && button->width() < button->sizeHint().width())
                    faults << where + QStringLiteral(": button \"%1\" cut").arg(button->text());
        }
        if (width > grid->viewport()->width())
            faults << where +
                          QStringLiteral(": lines %1 wide in a view of %2").arg(width).arg(grid->viewport()->width());
    }
    return faults;
}

// The save and new-voucher buttons under `page` (those of its voucher
// toolbar, and those that save: "Lập ...", "Lưu ...") that are not whole in
// view (below the fold of a scrolled page, or cut by its edge); with
// `every_button`, every button outside a table.
QStringList hidden_buttons(const QWidget* page, const QString& where, bool every_button = false) {
    QStringList faults;
    for (const QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) continue;
        bool in_table = false, in_toolbar = false;
        for (const QWidget* w = button->parentWidget(); w && w != page; w = w->parentWidget()) {
            in_table = in_table || qobject_cast<const QAbstractItemView*>(w);
            in_toolbar = in_toolbar || qobject_cast<const ui::VoucherToolBar*>(w);
        }
        const bool saves =
            button->text().startsWith(QStringLiteral("Lập ")) || button->text().startsWith(QStringLiteral("Lưu"));
        if (in_table || !(every_button || in_toolbar || saves)) continue;
        if (button->visibleRegion().boundingRect() != button->rect())
            faults << where + QStringLiteral(": \"%1\" is not whole in view").arg(button->text());
    }
    return faults;
}

// A partner's address as people write it.
const QString TYPICAL_ADDRESS = QStringLiteral("Số 12 Nguyễn Trãi, Phường Bến Thành, Quận 1, TP. Hồ Chí Minh");

// Chooses a partner of the sample company in the partner combo of `page`,
// if it has one, and names each field showing the partner's address that
// does not show it whole (its end is not where it would be without
// scrolling the text sideways); `fields` counts the fields seen.
QStringList address_faults(QWidget* page, const QString& where, int& fields) {
    QStringList faults;
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        if (!combo->isVisible()) continue;
        for (const QString& partner : {QStringLiteral("MAU-NCC01"), QStringLiteral("MAU-KH05")})
            if (const int index = combo->findText(partner, Qt::MatchStartsWith); index >= 0)
                combo->setCurrentIndex(index);
    }
    QApplication::processEvents();
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
        if (!field->isVisible() || field->text() != TYPICAL_ADDRESS) continue;
        ++fields;
        field->setCursorPosition(0);
        field->grab();
        const int start = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        field->setCursorPosition(static_cast<int>(TYPICAL_ADDRESS.size()));
        field->grab();
        const int shown = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - start;
        const int whole = field->fontMetrics().horizontalAdvance(TYPICAL_ADDRESS);
        if (shown < whole - 2)
            faults << where + QStringLiteral(": the partner's address shows %1 of its %2 pixels").arg(shown).arg(whole);
    }
    return faults;
}

// A paint device that keeps the texts painted on it, as drawn: a text the
// style shortens shows here with its ellipsis.
class DrawnTexts : public QPaintDevice {
public:
    explicit DrawnTexts(const QWidget* like) : _like(like) {}
    QPaintEngine* paintEngine() const override { return &_engine; }
    QStringList& texts() { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 100000;
            case PdmDpiX:
            case PdmPhysicalDpiX:
                return _like->logicalDpiX();
            case PdmDpiY:
            case PdmPhysicalDpiY:
                return _like->logicalDpiY();
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return std::numeric_limits<int>::max();
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    const QWidget* _like;
    mutable Engine _engine;
};

// The faults of the entries of `view` (a page list or the navigation tree)
// at its font, as the view paints them: an entry drawn shortened (with an
// ellipsis) or not whole, and an entry that shows as another of its list (or
// of its section of the tree) does.
QStringList entry_faults(QAbstractItemView* view, const QString& where) {
    QStringList faults;
    const QAbstractItemModel* model = view->model();
    const auto squeezed = [](QString text) { return text.remove(QLatin1Char(' ')); };
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        std::set<QString> seen;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            const QString text = index.data().toString();
            if (!seen.insert(text).second) faults << where + QStringLiteral(": \"%1\" twice").arg(text);
            view->scrollTo(index);
            DrawnTexts drawn(view);
            view->viewport()->render(&drawn, QPoint(), QRegion(view->visualRect(index)));
            const QString shown = drawn.texts().join(QString());
            if (shown.contains(QChar(0x2026)) || !squeezed(shown).contains(squeezed(text)))
                faults << where + QStringLiteral(": \"%1\" shows as \"%2\"")
                                      .arg(text, drawn.texts().join(QLatin1Char('|')));
            if (model->hasChildren(index)) walk(index);
        }
    };
    walk(view->rootIndex());
    view->scrollToTop();
    return faults;
}

}  // namespace

// At 1366×768, with the main window as it opens, from the sample company:
// the voucher forms show eight line rows, their headers, buttons and chosen
// names whole, and their save buttons without scrolling; a menu screen opens
// nearly as large as the screen, keeps the size it is given and shows the
// journal's descriptions on two lines at most, without scrolling sideways;
// a partner's address reads whole; a sidebar section shows its arrow and opens with a click on its label;
// the dashboard's quick actions wrap within the page.
TEST_F(ScreensFit, TheWorkHasRoomAt1366x768) {
    sample_data::load_sample_data(conn, QDate(2026, 3, 8));
    db::exec(conn, "UPDATE partners SET address=?", {TYPICAL_ADDRESS});
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'túi', '156')",
             {QStringLiteral("GAO-ST25"), QStringLiteral("Gạo thơm ST25 đặc sản Sóc Trăng túi 5kg loại một")});
    const std::unique_ptr<ui::MainWindow> shown = open_window(AVAILABLE);
    ui::MainWindow& window = *shown;
    ui::HomeScreen* home = window.home;
    QStringList faults;

    // ---- the voucher forms
    const std::vector<std::pair<QString, QStringList>> forms = {
        {"Kế toán tiền mặt, tiền gửi", {"Phiếu thu", "Phiếu chi"}},
        {"Kế toán vật tư, hàng hóa",
         {"Đơn mua hàng", "Phiếu nhập mua", "Phiếu nhập nội bộ", "Phiếu xuất", "Báo giá / Đơn đặt hàng",
          "Hoá đơn bán hàng", "Hàng bán bị trả lại", "Xuất trả lại người bán"}},
        {"Nhập chứng từ", {"Phiếu kế toán (nghiệp vụ khác)"}},
        {"Sản xuất - giá thành", {"Xuất nguyên vật liệu", "Nhập lại nguyên vật liệu"}},
        {"Kế toán công trình", {"Phiếu nhập xuất thẳng", "Xuất nguyên vật liệu", "Nhập lại nguyên vật liệu"}},
        {"Quản lý kho", {"Phiếu nhập kho"}},
    };
    int grids = 0, address_fields = 0;
    for (const auto& [section, pages] : forms) {
        for (const QString& page_name : pages) {
            ASSERT_TRUE(home->go_to(section, page_name)) << page_name.toStdString();
            QWidget* page = ui::sub_tabs_of(home->page_stack->currentWidget())
                                ->widget(ui::sub_tabs_of(home->page_stack->currentWidget())->currentIndex());
            settle(page);
            const QString where = section + QStringLiteral(" / ") + page_name;
            // A partner chosen (with its debt note, where it has one): its
            // address reads whole.
            faults << address_faults(page, where, address_fields);
            // The longest item name chosen on the first line reads from its start.
            for (QTableWidget* grid : page->findChildren<QTableWidget*>()) {
                if (!grid->property(ui::LINE_GRID_PROPERTY).toBool() || grid->rowCount() == 0) continue;
                ++grids;
                for (int c = 0; c < grid->columnCount(); ++c) {
                    auto* combo = qobject_cast<QComboBox*>(grid->cellWidget(0, c));
                    if (!combo || !combo->isEditable()) continue;
                    const int index = combo->findText(QStringLiteral("Gạo thơm ST25"), Qt::MatchContains);
                    if (index < 0) continue;
                    combo->setCurrentIndex(index);
                    if (combo->lineEdit()->cursorPosition() != 0 || combo->toolTip() != combo->currentText())
                        faults << where + QStringLiteral(": the item's name does not read from its start");
                }
            }
            settle(page);
            faults << line_grid_faults(page, where) << hidden_buttons(page, where);
        }
    }
    EXPECT_GE(grids, 5);
    EXPECT_GE(address_fields, 7);

    // ---- the sidebar: an arrow beside each section that holds pages (the
    // dark pixels of the branch area), its pages shown by a click on its label
    QTreeWidget* tree = home->nav_tree;
    tree->collapseAll();
    tree->scrollToTop();
    QApplication::processEvents();
    QTreeWidgetItem* cash = tree->topLevelItem(1);
    ASSERT_GT(cash->childCount(), 0);
    const QRect label = tree->visualItemRect(cash);
    const QImage shot = tree->viewport()->grab().toImage();
    int dark_pixels = 0;
    for (int x = 0; x < tree->indentation() && x < shot.width(); ++x)
        for (int y = label.top(); y <= label.bottom(); ++y)
            if (QColor(shot.pixel(x, y)).lightness() < 100) ++dark_pixels;
    EXPECT_GT(dark_pixels, 10) << "no arrow beside " << cash->text(0).toStdString();
    EXPECT_FALSE(cash->isExpanded());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, label.center());
    EXPECT_TRUE(cash->isExpanded());

    // ---- the dashboard's quick actions wrap within the page
    ASSERT_TRUE(home->go_to(QStringLiteral("Tổng quan")));
    auto* dashboard = dynamic_cast<ui::DashboardTab*>(window.nav_widgets.front());
    ASSERT_TRUE(dashboard);
    dashboard->finish_load();
    settle(dashboard);
    const QScrollArea* dashboard_scroll = dashboard->findChild<QScrollArea*>();
    ASSERT_TRUE(dashboard_scroll);
    EXPECT_FALSE(dashboard_scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(dashboard->quick_actions_row->width(), dashboard_scroll->viewport()->width());
    faults << hidden_buttons(dashboard->quick_actions_row, QStringLiteral("Tổng quan"), true);
    for (const QAbstractButton* button : dashboard->quick_buttons) EXPECT_FALSE(button->icon().isNull());

    // ---- a menu screen: nearly the whole screen, the size it was given
    // kept for the next one, the journal's descriptions on two lines at most
    // (the sample week's, up to 54 letters) with every column in view
    constexpr int JOURNAL_MAX_LINES = 2;
    QScreen* screen = window.screen();
    const QRect available = screen->availableGeometry();
    const QSize large = ui::MainWindow::screen_dialog_size(AVAILABLE, std::nullopt);
    EXPECT_GE(large.width(), AVAILABLE.width() * 9 / 10);
    EXPECT_GE(large.height(), AVAILABLE.height() * 9 / 10);
    QSize first_size;
    {
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            first_size = dialog->size();
            dialog->resize(large);  // as it opens at 1366×768
            settle(dialog);
            ui::ReportFrame* journal = nullptr;
            for (ui::ReportFrame* frame : dialog->findChildren<ui::ReportFrame*>())
                if (frame->isVisible() && !journal) journal = frame;
            ASSERT_TRUE(journal && journal->table);
            journal->finish_load();
            settle(dialog);
            QTableView* table = journal->table;
            int description = -1;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                if (table->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Diễn giải"))
                    description = c;
            ASSERT_GE(description, 0);
            int rows = 0;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QString text = table->model()->index(r, description).data().toString();
                QTextLayout layout(text, table->font());
                layout.beginLayout();
                int lines = 0;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(table->columnWidth(description) - ui::CONTENT_PADDING);
                    ++lines;
                }
                layout.endLayout();
                ++rows;
                if (lines > JOURNAL_MAX_LINES)
                    faults << QStringLiteral("the journal: \"%1\" takes %2 lines in %3 pixels")
                                  .arg(text)
                                  .arg(lines)
                                  .arg(table->columnWidth(description));
            }
            EXPECT_GT(rows, 20);
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
            dialog->resize(700, 500);  // the user's size
        });
        window.open_reports();
    }
    EXPECT_GE(first_size.width(), available.width() * 9 / 10);
    EXPECT_GE(first_size.height(), available.height() * 9 / 10);
    QSize second_size;
    {
        testing_support::ModalWatcher watcher([&](QWidget* dialog) { second_size = dialog->size(); });
        window.open_debt_reports();
    }
    EXPECT_EQ(second_size, QSize(700, 500));

    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
}

namespace {

// The widest entry of `combo` in its font.
int widest_entry(const QComboBox* combo) {
    int widest = -1, width = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (const int w = combo->fontMetrics().horizontalAdvance(combo->itemText(i)); w > width) {
            width = w;
            widest = i;
        }
    return widest;
}

// The pixels of its current text that `combo` shows: an editable one as its
// line edit shows it (the distance from the text's start to its end in
// view), another one the width of its text field.
int shown_pixels(QComboBox* combo) {
    if (QLineEdit* edit = combo->lineEdit()) {
        edit->setCursorPosition(0);
        edit->grab();
        const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        edit->grab();
        const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        edit->setCursorPosition(0);
        return end - start;
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    option.currentText = combo->currentText();
    option.subControls = QStyle::SC_All;
    // The label is drawn a pixel inside the text field on each side.
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width() -
           2;
}

}  // namespace

// At 1366×768 the main window fits the screen. With the navigation tree as
// it opens, the sales invoice shows the sample company's longest item name
// whole in the warehouse that holds it; with the tree folded away (and it
// opens again), the purchase receipt and the sales invoice show the longest
// item and the longest warehouse names whole, in one-line rows, with every
// column in view and the line's buttons whole.
TEST_F(ScreensFit, TheGoodsLinesShowTheLongestNamesWholeAt1366x768) {
    sample_data::load_sample_data(conn, QDate(2026, 3, 8));
    const std::unique_ptr<ui::MainWindow> shown = open_window(AVAILABLE);
    ui::MainWindow& window = *shown;
    const QSize opened = window.size();
    EXPECT_TRUE(fits(opened, AVAILABLE.size())) << size_text(opened).toStdString();
    QSplitter* splitter = window.home->nav_splitter;
    EXPECT_EQ(splitter->sizes().front(), ui::HomeScreen::NAV_WIDTH);

    const struct {
        const char* page;
        bool folded;
        bool longest_warehouse;  // on a second line
    } cases[] = {
        {"Hoá đơn bán hàng", false, false},
        {"Phiếu nhập mua", true, true},
        {"Hoá đơn bán hàng", true, true},
    };
    QStringList faults;
    for (const auto& c : cases) {
        const QString page_name = QString::fromUtf8(c.page) + (c.folded ? " (tree folded)" : "");
        splitter->setSizes({c.folded ? 0 : ui::HomeScreen::NAV_WIDTH, splitter->width()});
        ASSERT_TRUE(window.home->go_to(QStringLiteral("Kế toán vật tư, hàng hóa"), QString::fromUtf8(c.page)));
        ui::WrapTabWidget* tabs = ui::sub_tabs_of(window.home->page_stack->currentWidget());
        QWidget* page = tabs->widget(tabs->currentIndex());
        settle(page);
        EXPECT_EQ(splitter->sizes().front(), c.folded ? 0 : ui::HomeScreen::NAV_WIDTH) << page_name.toStdString();
        QTableWidget* grid = nullptr;
        for (QTableWidget* table : page->findChildren<QTableWidget*>())
            if (table->isVisible() && table->property(ui::LINE_GRID_PROPERTY).toBool()) grid = table;
        ASSERT_TRUE(grid) << page_name.toStdString();
        // The longest item on the first line (in the warehouse of goods it
        // opens on), the longest warehouse on the second.
        if (auto* form = qobject_cast<ui::PurchaseInTab*>(page))
            while (grid->rowCount() < 2) form->add_line();
        if (auto* form = qobject_cast<ui::SalesInvoiceTab*>(page))
            while (grid->rowCount() < 2) form->add_line();
        ASSERT_GE(grid->rowCount(), 2) << page_name.toStdString();
        std::vector<QComboBox*> pickers = {qobject_cast<QComboBox*>(grid->cellWidget(0, 0))};
        if (c.longest_warehouse) pickers.push_back(qobject_cast<QComboBox*>(grid->cellWidget(1, 1)));
        for (QComboBox* picker : pickers) {
            ASSERT_TRUE(picker);
            picker->setCurrentIndex(widest_entry(picker));
        }
        EXPECT_EQ(pickers.front()->currentText(), QStringLiteral("MAU-H06 - Nước ngọt thùng 24 lon (Thùng)"));
        if (c.longest_warehouse)
            EXPECT_EQ(pickers.back()->currentText(), QStringLiteral("KHO002 - Kho Nguyên Vật Liệu"));
        settle(page);
        for (QComboBox* combo : pickers) {
            const int whole = combo->fontMetrics().horizontalAdvance(combo->currentText());
            const int shown = shown_pixels(combo);
            if (shown < whole)
                faults << page_name + QStringLiteral(": \"%1\" shows %2 of its %3 pixels (columns %4, %5 of %6)")
                                          .arg(combo->currentText())
                                          .arg(shown)
                                          .arg(whole)
                                          .arg(grid->columnWidth(0))
                                          .arg(grid->columnWidth(1))
                                          .arg(grid->viewport()->width());
        }
        EXPECT_EQ(grid->rowHeight(0), ui::line_grid_row_height(grid->fontMetrics()));
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << page_name.toStdString();
        faults << line_grid_faults(page, page_name) << hidden_buttons(page, page_name);
    }
    // The tree opens again as wide as before.
    splitter->setSizes({ui::HomeScreen::NAV_WIDTH, splitter->width()});
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().front(), ui::HomeScreen::NAV_WIDTH);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// Every page name of the sidebar and of the report hosts' page lists is
// painted whole (no ellipsis, no word cut) at every font size the program
// offers, and no two entries of a list read alike: as the program shows them
// at that size (a size set takes effect in the windows made after it: the
// main window at the next start, a report host at its next opening).
TEST_F(ScreensFit, EveryPageNameReadsWholeAtEveryFontSize) {
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    const QSize opened = ui::MainWindow::size_for(AVAILABLE);
    const QSize large = ui::MainWindow::screen_dialog_size(AVAILABLE, std::nullopt);
    QStringList faults;
    for (int size = db::MIN_FONT_SIZE; size <= db::MAX_FONT_SIZE; ++size) {
        ui::apply_font_size(*qApp, size);
        const QString at = QStringLiteral(" at %1 pt").arg(size);
        ui::MainWindow started(conn, admin);
        started.stop_auto_backup();  // one backup is enough
        started.resize(opened);
        started.show();
        started.home->nav_tree->expandAll();
        QApplication::processEvents();
        faults << entry_faults(started.home->nav_tree, QStringLiteral("the sidebar") + at);
        EXPECT_EQ(started.home->nav_tree->font().pointSize(), size);
        for (auto make :
             {&ui::screens::reports, &ui::screens::debt_reports, &ui::screens::materials_reports,
              &ui::screens::financial_statements, &ui::screens::tax_reports, &ui::screens::warehouse_reports,
              &ui::screens::cash_bank_reports, &ui::screens::general_ledger_reports, &ui::screens::production_reports,
              &ui::screens::asset_reports, &ui::screens::payroll_reports}) {
            const std::unique_ptr<QWidget> host(make(conn, QString()));
            host->resize(large);
            host->show();
            QApplication::processEvents();
            for (const ui::WrapTabWidget* tabs : host->findChildren<ui::WrapTabWidget*>())
                for (QListWidget* list : tabs->findChildren<QListWidget*>())
                    if (list->isVisible()) faults << entry_faults(list, QStringLiteral("a report host") + at);
        }
    }
    ui::apply_font_size(*qApp, db::DEFAULT_FONT_SIZE);

    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(prompts.asked.empty()) << prompts.asked.front().text.toStdString();
}
