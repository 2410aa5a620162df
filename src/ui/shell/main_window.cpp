#include "ui/shell/main_window.h"

#include "admin/update_check.h"
#include "core/app_branding.h"
#include "core/app_clock.h"
#include "core/auth.h"
#include "core/backup_restore.h"
#include "core/db_company.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/simple_dictionaries.h"
#include "core/storage_errors.h"
#include "ui/admin/backup_tab.h"
#include "ui/admin/feedback_dialog.h"
#include "ui/admin/update_notifier.h"
#include "ui/insights/dashboard_tab.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/change_password_dialog.h"
#include "ui/shell/global_search_dialog.h"
#include "ui/shell/help_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/input_rules.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/style.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>

#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <utility>

#include <set>
#include <thread>

namespace ui {

namespace {

const QString ADMIN = QStringLiteral("admin");
const QString USER = QStringLiteral("user");
const QString VIEWER = QStringLiteral("viewer");
const QString OPEN_FAILED_TITLE = QStringLiteral("Không thể mở");

}  // namespace

// ================================================================ year box

ComboKhongCuonNham::ComboKhongCuonNham(QWidget* parent) : QComboBox(parent) {
    // Not Qt::WheelFocus: a wheel turn over the box must not give it the
    // focus and change the year in the same turn.
    setFocusPolicy(Qt::StrongFocus);
    // The one list the wheel steps, while it holds the cursor.
    setProperty(WHEEL_STEPS_PROPERTY, true);
}

void ComboKhongCuonNham::wheelEvent(QWheelEvent* event) {
    // The rule of every box (ui/widgets/input_rules.h), kept by the box too.
    if (wheel_steps(this)) {
        QComboBox::wheelEvent(event);
        return;
    }
    event->ignore();
}

// ================================================================ closing

bool MainWindow::_may_close_forms() {
    // Once a restore took the connection the program ends without a form.
    return connection_handed_over_ || may_close_work(this, WorkLeaving::close_program, [this](QWidget* form) {
               if (home) home->show_section_of(form);
           });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A restore under way is let end first: the window closes once it has
    // been undone (a finished one ends the program itself).
    if (restore_under_way()) {
        note_close_during_restore();
        close_when_restore_ends_ = true;
        event->ignore();
        return;
    }
    if (!_may_close_forms()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// ================================================================ construction

MainWindow::MainWindow(db::Connection& conn, const db::Row& user) : QMainWindow(nullptr), conn(conn), user(user) {
    role_ = auth::effective_role(user.text(QStringLiteral("role")));
    const bool is_admin = role_ == ADMIN;
    restore_hooks().take_connection = [this] { return hand_over_connection(); };
    restore_hooks().give_back_connection = [this] { take_back_connection(); };
    idle_checkpoint_ = std::make_unique<db::IdleCheckpoint>(conn);

    setWindowTitle(app_branding::APP_NAME + QStringLiteral(" - ") + app_branding::APP_TAGLINE +
                   QStringLiteral(" (Đăng nhập: ") + user.text(QStringLiteral("username")) + QStringLiteral(" - ") +
                   ROLE_LABELS.at(role_) + QStringLiteral(")"));
    setWindowIcon(QIcon(app_branding::logo_path_32()));

    QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) resize(size_for(screen->availableGeometry()));

    // The sidebar sections, each built once now. Held here until the home
    // screen takes them over, so that a section failing to build leaves
    // nothing behind.
    std::vector<std::pair<QString, std::unique_ptr<QWidget>>> sections;
    // Their pages read the books when first shown, not at login.
    LoadWhenShownScope when_shown;
    auto add = [&sections](const QString& label, QWidget* widget) { sections.emplace_back(label, widget); };
    if (role_ != VIEWER) {
        add(QStringLiteral("Tổng quan"), screens::dashboard(conn, is_admin, QStringLiteral("Tổng quan")));
        const std::vector<std::pair<QString, ScreenMaker>> common = {
            {QStringLiteral("Kế toán tiền mặt, tiền gửi"), &screens::cash_bank},
            {QStringLiteral("Kế toán vật tư, hàng hóa"), &screens::materials_goods},
            {QStringLiteral("Nhập chứng từ"), &screens::voucher},
            {QStringLiteral("Sản xuất - giá thành"), &screens::production},
            {QStringLiteral("Kế toán công trình"), &screens::construction},
            {QStringLiteral("Tài sản, công cụ, chi phí"), &screens::assets},
            {QStringLiteral("Nhân sự, tiền lương"), &screens::payroll},
            {QStringLiteral("Kê khai hóa đơn GTGT"), &screens::vat},
            {QStringLiteral("Kế toán tổng hợp"), &screens::general_ledger},
            {QStringLiteral("Quản lý kho"), &screens::warehouse_management},
            {QStringLiteral("Đa tiền tệ"), &screens::forex},
            {QStringLiteral("Kết chuyển cuối kỳ"), &screens::closing},
            {QStringLiteral("Khóa sổ"), &screens::lock},
        };
        for (const auto& [label, make] : common) add(label, make(conn, label));
    }
    if (is_admin) {
        add(QStringLiteral("Duyệt / Bỏ duyệt chứng từ"),
            screens::approval(conn, QStringLiteral("Duyệt / Bỏ duyệt chứng từ")));
        add(QStringLiteral("Quản trị hệ thống"),
            screens::system_admin(conn, this->user, QStringLiteral("Quản trị hệ thống")));
    }

    std::vector<HomeScreen::NavItem> nav_items;
    for (auto& [label, widget] : sections) {
        nav_widgets.push_back(widget.get());
        nav_items.emplace_back(label, widget.release());
    }

    QString banner = app_branding::APP_NAME + QStringLiteral(" - ") + app_branding::APP_TAGLINE.toUpper();
    if (role_ == VIEWER) banner += QStringLiteral(" (Tài khoản chỉ xem báo cáo — dùng menu 'Báo cáo' phía trên)");
    home = new HomeScreen(nav_items, banner, app_branding::logo_path(), &conn, this);

    for (QWidget* widget : nav_widgets) {
        if (auto* navigating = dynamic_cast<Navigates*>(widget)) {
            navigating->navigate = [this](const QString& action) {
                guard(this, OPEN_FAILED_TITLE, [this, action] { handle_assistant_action(action); });
            };
        }
    }
    setCentralWidget(home);

    build_menu();
    build_toolbar();

    // The stored row from now on (the company information may have changed
    // since the login); the login record when the account is gone.
    if (auto row = auth::get_user(conn, user.integer(QStringLiteral("id")))) this->user = *row;

    copyright_label = new QLabel(app_branding::COPYRIGHT_TEXT, this);
    copyright_label->setStyleSheet(QStringLiteral("color: #888888; padding-right: 8px;"));
    statusBar()->addPermanentWidget(copyright_label);
}

const QString MainWindow::AUTO_BACKUP_RUNNING_TEXT = QStringLiteral("đang sao lưu");

MainWindow::~MainWindow() {
    restore_hooks().take_connection = nullptr;
    restore_hooks().give_back_connection = nullptr;
    stop_background_check(_update_worker);
    stop_auto_backup();
    // A change of the file that marked no save gets its key before the last
    // checkpoint (a file copied afterwards is a state of its own).
    if (!connection_handed_over_) {
        try {
            db::mark_unmarked_writes(conn);
        } catch (const std::exception&) {
            // A file that takes no write now keeps the mark it has.
        }
    }
    idle_checkpoint_.reset();  // the last checkpoint, as the program closes
}

std::unique_ptr<db::Connection>* MainWindow::hand_over_connection() {
    if (!connection_owner) return nullptr;
    stop_auto_backup();
    // Nothing of the window touches the data file from now on.
    idle_checkpoint_->stop();
    connection_handed_over_ = true;
    return connection_owner;
}

void MainWindow::take_back_connection() {
    if (!connection_handed_over_ || !connection_owner || !*connection_owner) return;
    connection_handed_over_ = false;
    idle_checkpoint_ = std::make_unique<db::IdleCheckpoint>(conn);
    backup_stopped_ = false;
    backup_cancel_ = false;
    // A backup stopped half-way is still due; one made is not.
    if (backup_started_) _start_auto_backup();
}

void MainWindow::stop_auto_backup() {
    backup_stopped_ = true;
    backup_cancel_ = true;
    ++backup_run_;
    if (backup_worker_.joinable()) backup_worker_.join();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        // The title bar and frame count too: the window manager may know
        // them only once the window is mapped.
        fit_frame_on_screen();
        QTimer::singleShot(0, this, [this] { fit_frame_on_screen(); });
    }
    if (backup_started_ || backup_stopped_) return;
    backup_started_ = true;
    _start_auto_backup();
}

void MainWindow::_start_auto_backup() {
    using backup_restore::AutoBackupResult;
    std::optional<backup_restore::AutoBackupJob> job;
    try {
        job = backup_restore::auto_backup_job(conn);
    } catch (const std::exception& e) {
        _auto_backup_done(
            {AutoBackupResult::Status::Failed, QString(), storage_errors::describe(e, db::db_path()), QString()},
            std::nullopt);
        return;
    }
    if (!job) return;

    statusBar()->showMessage(AUTO_BACKUP_RUNNING_TEXT);
    // Said once: the backup made today stores today's date.
    if (const QString note = backup_restore::clock_note(*job); !note.isEmpty())
        QTimer::singleShot(0, this, [this, note] { prompts().warning(this, app_branding::APP_NAME, note); });
    // The worker never touches the window or the program's connection: it
    // hands its result to the GUI thread. The destructor cancels and joins it
    // before anything of the window goes, so the posted result never outlives
    // its receiver.
    const QString file = QString::fromStdString(conn.getFilename());
    const int run = ++backup_run_;
    backup_worker_ = std::thread([this, file, job = *job, run] {
        AutoBackupResult result;
        try {
            result.path = backup_restore::make_auto_backup(file, job, backup_cancel_);
            result.status = AutoBackupResult::Status::Made;
        } catch (const backup_restore::BackupCancelled&) {
            return;
        } catch (const std::exception& e) {
            result.status = AutoBackupResult::Status::Failed;
            result.error = storage_errors::describe(e, file);
        }
        QMetaObject::invokeMethod(
            this,
            [this, result, job, run] {
                if (run == backup_run_) _auto_backup_done(result, job);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::_auto_backup_done(const backup_restore::AutoBackupResult& made,
                                   const std::optional<backup_restore::AutoBackupJob>& job) {
    if (backup_stopped_) return;  // a result posted just before the stop
    if (backup_worker_.joinable()) backup_worker_.join();
    backup_restore::AutoBackupResult result = made;
    if (job && result.status == backup_restore::AutoBackupResult::Status::Made) {
        // The date moves on only once the backup is made.
        try {
            backup_restore::record_auto_backup(conn, *job);
        } catch (const std::exception& e) {
            result.status = backup_restore::AutoBackupResult::Status::Failed;
            result.error = storage_errors::describe(e, db::db_path());
        }
    }
    statusBar()->showMessage(backup_note(result));
    // The dashboard's finding about backups was read before this one was made.
    if (result.status == backup_restore::AutoBackupResult::Status::Made)
        for (QWidget* widget : nav_widgets)
            if (auto* dashboard = dynamic_cast<DashboardTab*>(widget)) dashboard->reload_assistant();
    emit auto_backup_finished();
}

QSize MainWindow::frame_fit(const QSize& size, const QMargins& frame, const QRect& available) {
    // A window sized for the screen's width leaves room for its side frame;
    // one made wider than the screen stays as it was made.
    const int width = size.width() <= available.width()
                          ? std::min(size.width(), available.width() - frame.left() - frame.right())
                          : size.width();
    return {width, std::min(size.height(), available.height() - frame.top() - frame.bottom())};
}

void MainWindow::fit_frame_on_screen() {
    if (isMaximized() || isFullScreen() || !windowHandle() || !screen()) return;
    const QRect available = screen()->availableGeometry();
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) return;  // no frame drawn: the size given fits already
    const QSize fitted = frame_fit(size(), frame, available);
    if (fitted != size()) resize(fitted);
    const QRect outer = frameGeometry();
    int left = x(), top = y();
    if (outer.right() > available.right() || outer.left() < available.left())
        left = std::max(available.left(), available.right() - outer.width() + 1);
    if (outer.bottom() > available.bottom() || outer.top() < available.top())
        top = std::max(available.top(), available.bottom() - outer.height() + 1);
    if (left != x() || top != y()) move(left, top);
}

QSize MainWindow::size_for(const QRect& available) {
    const int width = available.width() < FULL_WIDTH_BELOW ? available.width() : PREFERRED_WIDTH;
    return {width, std::min(PREFERRED_HEIGHT, available.height())};
}

QString MainWindow::backup_note(const backup_restore::AutoBackupResult& result) {
    using Status = backup_restore::AutoBackupResult::Status;
    switch (result.status) {
        case Status::Made:
            return QStringLiteral("Đã tự động sao lưu dữ liệu: ") + result.path;
        case Status::Failed:
            return QStringLiteral("Tự động sao lưu dữ liệu không thành công: ") + result.error;
        case Status::NotDue:
            break;
    }
    return QString();
}

// ================================================================ toolbar

void MainWindow::build_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("Năm tài chính"), this);
    toolbar->setMovable(false);
    addToolBar(toolbar);
    toolbar->addWidget(new QLabel(QStringLiteral(" Năm tài chính: "), toolbar));

    year_combo = new ComboKhongCuonNham(toolbar);
    const int this_year = app_clock::today().year();
    std::set<int> years;
    for (int y = this_year - 5; y <= this_year + 1; ++y) years.insert(y);
    const int stored_year = db::get_fiscal_year(conn);
    years.insert(stored_year);
    for (int y : years) year_combo->addItem(QString::number(y), y);
    year_combo->setCurrentIndex(year_combo->findData(stored_year));
    // Connected only now: filling the box stores nothing and tells no section.
    connect(year_combo, &QComboBox::currentIndexChanged, this, [this](int) {
        guard(this, QStringLiteral("Không thể đổi năm tài chính"), [this] { change_fiscal_year(); });
    });
    toolbar->addWidget(year_combo);

    toolbar->addWidget(new QLabel(QStringLiteral("     Tìm kiếm: "), toolbar));
    search_input = new QLineEdit(toolbar);
    search_input->setPlaceholderText(QStringLiteral("Số CT, đối tượng, tài khoản, hàng hóa, hợp đồng... (Ctrl+F)"));
    search_input->setFixedWidth(320);
    auto search = [this] { guard(this, OPEN_FAILED_TITLE, [this] { open_global_search(); }); };
    connect(search_input, &QLineEdit::returnPressed, this, search);
    toolbar->addWidget(search_input);
    auto* search_button = new QPushButton(QStringLiteral("Tìm"), toolbar);
    connect(search_button, &QPushButton::clicked, this, search);
    toolbar->addWidget(search_button);

    // Ctrl+F: on the window itself, no visible entry.
    auto* find_action = new QAction(QStringLiteral("Tìm kiếm"), this);
    find_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    connect(find_action, &QAction::triggered, this, [this] { focus_search(); });
    addAction(find_action);
}

void MainWindow::change_fiscal_year() {
    const int year = year_combo->currentData().toInt();
    {
        const session::OwnWrite own;      // the year the screens show: a screen setting
        db::set_fiscal_year(conn, year);  // stored first; a failing section below leaves it stored
    }
    for (QWidget* widget : nav_widgets) give_fiscal_year(widget, year);
}

// ================================================================ menus

QAction* MainWindow::_add_entry(QMenu* menu, const QString& text, std::function<void()> handler) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this,
            [this, handler = std::move(handler)] { guard(this, OPEN_FAILED_TITLE, handler); });
    return action;
}

void MainWindow::build_menu() {
    if (role_ != VIEWER) {
        QAction* opening = menuBar()->addAction(QStringLiteral("Nhập số dư đầu kỳ"));
        connect(opening, &QAction::triggered, this,
                [this] { guard(this, OPEN_FAILED_TITLE, [this] { open_opening_balance(); }); });

        QMenu* category_menu = menuBar()->addMenu(QStringLiteral("Danh mục"));
        _add_entry(category_menu, QStringLiteral("Danh mục tài khoản"), [this] { open_accounts(); });
        _add_entry(category_menu, QStringLiteral("Đối tượng công nợ"), [this] { open_partners(); });
        _add_entry(category_menu, QStringLiteral("Danh mục hàng hóa"), [this] { open_items(); });
        _add_entry(category_menu, QStringLiteral("Danh mục kho"), [this] { open_warehouses(); });
        _add_entry(category_menu, QStringLiteral("Danh mục kệ hàng"), [this] { open_shelves(); });
        category_menu->addSeparator();
        _add_entry(category_menu, QStringLiteral("Danh mục hợp đồng"), [this] { open_contracts(); });
        _add_entry(category_menu, QStringLiteral("Danh mục công trình"), [this] { open_projects(); });
        _add_entry(category_menu, QStringLiteral("Định mức sản phẩm"), [this] { open_bom(); });
        for (const auto& entry : simple_dictionaries::TABLES) {
            const QString table = QString::fromUtf8(entry.table);
            const QString label = QString::fromUtf8(entry.label);
            _add_entry(category_menu, QStringLiteral("Danh mục ") + label,
                       [this, table, label] { open_simple_dictionary(table, label); });
        }
    }
    build_report_menu();
    if (_nen_hien_menu_hkd_dnssn()) build_hkd_dnssn_menu();
    build_system_menu();
}

bool MainWindow::_nen_hien_menu_hkd_dnssn() {
    return db::get_company_info(conn).loai_hinh_don_vi != QLatin1String(db::UNIT_TYPE_DOANH_NGHIEP);
}

void MainWindow::build_hkd_dnssn_menu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Hệ thống báo cáo HKD và DNSSN"));
    build_dnssn_dieu5_menu(menu);
    build_dnssn_dieu6_menu(menu);
    menu->addSeparator();
    _add_entry(menu, QStringLiteral("Công cụ tính thuế TNCN/GTGT (Luật 109/2025)..."),
               [this] { open_hkd_tax_calculator(); });
}

void MainWindow::build_dnssn_dieu5_menu(QMenu* parent_menu) {
    QMenu* menu = parent_menu->addMenu(QStringLiteral("Điều 5: GTGT + TNDN theo % doanh thu"));
    if (role_ != VIEWER) {
        _add_entry(menu, QStringLiteral("Nhóm hàng hóa, dịch vụ, ngành nghề..."), [this] { open_dnssn_groups(); });
        _add_entry(menu, QStringLiteral("Nhập doanh thu (Sổ S1-DNSN)..."), [this] { open_dnssn_entry(); });
        menu->addSeparator();
    }
    _add_entry(menu, QStringLiteral("Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S1-DNSN)"),
               [this] { open_dnssn_report(); });
}

void MainWindow::build_dnssn_dieu6_menu(QMenu* parent_menu) {
    QMenu* menu = parent_menu->addMenu(QStringLiteral("Điều 6: GTGT theo %, TNDN theo thu nhập tính thuế"));
    const bool editor = role_ != VIEWER;
    if (editor) {
        _add_entry(menu, QStringLiteral("Nhóm hàng hóa, dịch vụ theo % GTGT..."), [this] { open_dnssn6_vat_groups(); });
        menu->addSeparator();
    }
    _add_entry(menu, QStringLiteral("Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S2a-DNSN)"),
               [this] { open_dnssn6_s2a(); });
    _add_entry(menu, QStringLiteral("Sổ chi tiết doanh thu, chi phí (Mẫu S2b-DNSN)"), [this] { open_dnssn6_s2b(); });
    if (editor) {
        menu->addSeparator();
        _add_entry(menu, QStringLiteral("Danh mục vật liệu, dụng cụ, sản phẩm, hàng hóa..."),
                   [this] { open_dnssn6_inventory_items(); });
    }
    _add_entry(menu, QStringLiteral("Sổ chi tiết vật liệu, dụng cụ, sản phẩm, hàng hóa (Mẫu S2c-DNSN)"),
               [this] { open_dnssn6_s2c(); });
    if (editor) {
        menu->addSeparator();
        _add_entry(menu, QStringLiteral("Danh mục tiền mặt, ngân hàng..."), [this] { open_dnssn6_cash_accounts(); });
    }
    _add_entry(menu, QStringLiteral("Sổ chi tiết tiền (Mẫu S2d-DNSN)"), [this] { open_dnssn6_s2d(); });
}

void MainWindow::build_report_menu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Báo cáo"));
    _add_entry(menu, QStringLiteral("1. Sổ sách kế toán"), [this] { open_reports(); });
    _add_entry(menu, QStringLiteral("2. Báo cáo công nợ"), [this] { open_debt_reports(); });
    _add_entry(menu, QStringLiteral("3. Báo cáo vật tư hàng hoá"), [this] { open_materials_reports(); });
    _add_entry(menu, QStringLiteral("4. Báo cáo công trình"), [this] { open_construction_reports(); });
    _add_entry(menu, QStringLiteral("5. Báo cáo giá thành"), [this] { open_production_reports(); });
    _add_entry(menu, QStringLiteral("6. Báo cáo tài sản, công cụ"), [this] { open_asset_reports(); });
    _add_entry(menu, QStringLiteral("7. Báo cáo thuế"), [this] { open_tax_reports(); });
    _add_entry(menu, QStringLiteral("8. Báo cáo tài chính"), [this] { open_financial_statements(); });
    _add_entry(menu, QStringLiteral("9. Báo cáo kho hàng"), [this] { open_warehouse_reports(); });
    menu->addSeparator();
    _add_entry(menu, QStringLiteral("BC Kế toán tiền mặt và ngân hàng"), [this] { open_cash_bank_reports(); });
    _add_entry(menu, QStringLiteral("BC Kế toán tổng hợp"), [this] { open_general_ledger_reports(); });
    _add_entry(menu, QStringLiteral("BC Nhân sự, tiền lương"), [this] { open_payroll_reports(); });
}

void MainWindow::build_system_menu() {
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Hệ thống"));
    _add_entry(menu, QStringLiteral("Đổi mật khẩu"), [this] { open_change_password(); });
    _add_entry(menu, QStringLiteral("Đăng xuất"), [this] { logout(); });
    menu->addSeparator();
    _add_entry(menu, QStringLiteral("Tăng cỡ chữ"), [this] {
        change_font_size(1);
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+=")));
    _add_entry(menu, QStringLiteral("Giảm cỡ chữ"), [this] {
        change_font_size(-1);
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+-")));
    _add_entry(menu, QStringLiteral("Cỡ chữ mặc định"), [this] {
        change_font_size(0, true);
    })->setShortcut(QKeySequence(QStringLiteral("Ctrl+0")));
    menu->addSeparator();
    _add_entry(menu, QStringLiteral("Hướng dẫn sử dụng"), [this] {
        open_help();
    })->setShortcut(QKeySequence(QStringLiteral("F1")));
    _add_entry(menu, QStringLiteral("Gửi góp ý / báo lỗi..."), [this] { open_feedback(); });
    _add_entry(menu, QStringLiteral("Kiểm tra bản cập nhật..."), [this] { check_for_update_now(); });

    auto_update_action = menu->addAction(QStringLiteral("Tự động kiểm tra bản mới và gửi tín hiệu ẩn danh"));
    auto_update_action->setCheckable(true);
    auto_update_action->setChecked(update_check::is_enabled(conn));
    // Connected after the first tick, which therefore stores nothing.
    connect(auto_update_action, &QAction::toggled, this, [this](bool on) {
        guard(this, QStringLiteral("Không thể lưu"), [this, on] { update_check::set_enabled(conn, on); });
    });

    _add_entry(menu, QStringLiteral("Giới thiệu && Điều khoản"), [this] { open_about(); });

    if (role_ == ADMIN || role_ == USER) {
        menu->addSeparator();
        _add_entry(menu, QStringLiteral("Thông tin đơn vị"), [this] { open_company_info(); });
    }
    if (role_ == ADMIN) {
        _add_entry(menu, QStringLiteral("Hóa đơn điện tử Viettel"), [this] { open_viettel_einvoice_settings(); });
        _add_entry(menu, QStringLiteral("Quản lý người dùng"), [this] { open_users(); });
        _add_entry(menu, QStringLiteral("Sao lưu - Phục hồi"), [this] { open_backup(); });
        _add_entry(menu, QStringLiteral("Cập nhật danh mục từ Excel"), [this] { open_import_excel(); });
        _add_entry(menu, QStringLiteral("Nhật ký thao tác"), [this] { open_audit_log(); });
        _add_entry(menu, QStringLiteral("Kiểm tra dữ liệu"), [this] { open_data_check(); });
        _add_entry(menu, QStringLiteral("Truyền/nhận dữ liệu chi nhánh"), [this] { open_branch_transfer(); });
    }
}

// ================================================================ assistant actions, screen dialog

void MainWindow::handle_assistant_action(const QString& action) {
    std::map<QString, std::function<void()>> dialogs = {
        {QStringLiteral("debt_reports"), [this] { open_debt_reports(); }},
        {QStringLiteral("cash_reports"), [this] { open_cash_bank_reports(); }},
        {QStringLiteral("warehouse_reports"), [this] { open_warehouse_reports(); }},
        {QStringLiteral("tax_reports"), [this] { open_tax_reports(); }},
        {QStringLiteral("financial_statements"), [this] { open_financial_statements(); }},
    };
    if (role_ == ADMIN) {
        dialogs.emplace(QStringLiteral("backup"), [this] { open_backup(); });
        dialogs.emplace(QStringLiteral("data_check"), [this] { open_data_check(); });
    }
    const std::map<QString, QString> nav_labels = {
        {QStringLiteral("approval"), QStringLiteral("Duyệt / Bỏ duyệt chứng từ")},
        {QStringLiteral("closing"), QStringLiteral("Kết chuyển cuối kỳ")},
    };
    const std::map<QString, std::pair<QString, QString>> nav_children = {
        {QStringLiteral("sales_invoice"),
         {QStringLiteral("Kế toán vật tư, hàng hóa"), QStringLiteral("Hoá đơn bán hàng")}},
        {QStringLiteral("purchase_in"), {QStringLiteral("Kế toán vật tư, hàng hóa"), QStringLiteral("Phiếu nhập mua")}},
        {QStringLiteral("receipt"), {QStringLiteral("Kế toán tiền mặt, tiền gửi"), QStringLiteral("Phiếu thu")}},
        {QStringLiteral("payment"), {QStringLiteral("Kế toán tiền mặt, tiền gửi"), QStringLiteral("Phiếu chi")}},
    };

    if (auto it = dialogs.find(action); it != dialogs.end()) {
        it->second();
    } else if (auto label = nav_labels.find(action); label != nav_labels.end()) {
        home->go_to(label->second);
    } else if (auto child = nav_children.find(action); child != nav_children.end()) {
        home->go_to(child->second.first, child->second.second);
    }
}

const QString MainWindow::SCREEN_DIALOG_SIZE_KEY = QStringLiteral("screen_dialog_size");

QSize MainWindow::screen_dialog_size(const QRect& available, const std::optional<QString>& stored) {
    QSize size(available.width() * SCREEN_DIALOG_WIDTH_PERCENT / 100,
               available.height() * SCREEN_DIALOG_HEIGHT_PERCENT / 100);
    if (stored) {
        const QStringList parts = stored->split(QLatin1Char('x'));
        bool width_ok = false, height_ok = false;
        const int width = parts.size() == 2 ? parts[0].toInt(&width_ok) : 0;
        const int height = parts.size() == 2 ? parts[1].toInt(&height_ok) : 0;
        if (width_ok && height_ok && width > 0 && height > 0) size = QSize(width, height);
    }
    return size.boundedTo(available.size());
}

void MainWindow::open_widget_dialog(QWidget* widget, const QString& title) {
    {
        // A form in it holding unsaved work asks before it closes.
        WorkDialog dialog(this);
        dialog.setWindowTitle(title);
        dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, width(), height());
        const QSize opened = screen_dialog_size(available, db::get_setting(conn, SCREEN_DIALOG_SIZE_KEY));
        dialog.resize(opened);
        // A screen larger than the dialog on a small screen scrolls in it.
        auto* page = new QScrollArea;
        page->setWidgetResizable(true);
        page->setFrameShape(QFrame::NoFrame);
        page->setWidget(widget);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(page);
        dialog.exec();
        // The size the user gave it, for the next one (a restore may have
        // taken the connection: the program is ending).
        const QSize kept = dialog.size();
        if (!connection_handed_over_ && !dialog.isMaximized() && kept != opened) {
            guard(this, QStringLiteral("Không thể lưu"), [&] {
                const session::OwnWrite own;  // a screen setting
                db::set_setting(conn, SCREEN_DIALOG_SIZE_KEY,
                                QStringLiteral("%1x%2").arg(kept.width()).arg(kept.height()));
            });
        }
    }  // the dialog and its screen go as soon as it has closed
    // Catalogue entries changed in the dialog are offered at once (unless a
    // restore took the connection: the program is ending).
    if (home && !connection_handed_over_) home->refresh_current();
    // The close asked while a restore ran, which was undone.
    if (std::exchange(close_when_restore_ends_, false) && !connection_handed_over_) close();
}

// ================================================================ search, font, password, log-out

void MainWindow::focus_search() {
    search_input->setFocus(Qt::ShortcutFocusReason);
    search_input->selectAll();
}

void MainWindow::open_global_search() {
    auto guarded = [this](void (MainWindow::*opener)()) -> std::function<void()> {
        return [this, opener] { guard(this, OPEN_FAILED_TITLE, [this, opener] { (this->*opener)(); }); };
    };
    const GlobalSearchHandlers handlers = main_window_handlers(
        conn, this, role_, guarded(&MainWindow::open_partners), guarded(&MainWindow::open_accounts),
        guarded(&MainWindow::open_items), guarded(&MainWindow::open_contracts));
    ui::open_global_search(conn, handlers, search_input->text(), this);
}

void MainWindow::open_voucher_detail(qint64 voucher_id) {
    VoucherDetailDialog dialog(conn, voucher_id);
    dialog.exec();
}

void MainWindow::change_font_size(int delta, bool reset) {
    const int wanted = reset ? db::DEFAULT_FONT_SIZE : db::get_font_size(conn) + delta;
    const int size = db::set_font_size(conn, wanted);  // kept within 8 to 20
    apply_font_size(*static_cast<QApplication*>(QCoreApplication::instance()), size);
    prompts().information(this, QStringLiteral("Cỡ chữ"),
                          QStringLiteral("Đã đặt cỡ chữ: %1pt. Khởi động lại ứng dụng để áp dụng đầy đủ cho toàn bộ "
                                         "giao diện.")
                              .arg(size));
}

void MainWindow::open_change_password() {
    ChangePasswordDialog dialog(conn, user.integer(QStringLiteral("id")));
    dialog.exec();
}

void MainWindow::logout() {
    // The work not saved first: a form whose work the user keeps keeps the
    // program running, and nothing is said of a restart.
    if (!_may_close_forms()) return;
    prompts().information(this, QStringLiteral("Đăng xuất"),
                          QStringLiteral("Vui lòng khởi động lại ứng dụng để đăng nhập tài khoản khác."));
    if (!close()) return;
    QCoreApplication::quit();
}

// ================================================================ help and the program

void MainWindow::open_help() { open_widget_dialog(new HelpTab, QStringLiteral("Hướng dẫn sử dụng")); }

void MainWindow::open_about() {
    AboutDialog dialog(this);
    dialog.exec();
}

void MainWindow::open_feedback() {
    FeedbackDialog dialog(conn, user, this);
    dialog.exec();
}

void MainWindow::check_for_update_now() { manual_check(conn, this); }

void MainWindow::start_update_check() { _update_worker = start_background_check(conn, this); }

// ================================================================ catalogues

void MainWindow::open_opening_balance() {
    const QString title = QStringLiteral("Nhập số dư đầu kỳ");
    _open_report_host(screens::opening_balance(conn, title), title);
}

void MainWindow::_open_screen(ScreenMaker make, const QString& title) { open_widget_dialog(make(conn, title), title); }

void MainWindow::open_accounts() { _open_screen(&screens::accounts, QStringLiteral("Danh mục tài khoản")); }
void MainWindow::open_partners() { _open_screen(&screens::partners, QStringLiteral("Đối tượng công nợ")); }
void MainWindow::open_items() { _open_screen(&screens::items, QStringLiteral("Danh mục hàng hóa")); }
void MainWindow::open_warehouses() { _open_screen(&screens::warehouses, QStringLiteral("Danh mục kho")); }
void MainWindow::open_shelves() { _open_screen(&screens::shelves, QStringLiteral("Danh mục kệ hàng")); }
void MainWindow::open_contracts() { _open_screen(&screens::contracts, QStringLiteral("Danh mục hợp đồng")); }
void MainWindow::open_projects() { _open_screen(&screens::projects, QStringLiteral("Danh mục công trình")); }
void MainWindow::open_bom() { _open_screen(&screens::bom, QStringLiteral("Định mức sản phẩm")); }

void MainWindow::open_simple_dictionary(const QString& table_name, const QString& label) {
    const QString title = QStringLiteral("Danh mục ") + label;
    open_widget_dialog(screens::simple_dictionary(conn, table_name, title), title);
}

// ================================================================ report hosts

void MainWindow::_open_report_host(QWidget* widget, const QString& title) {
    std::unique_ptr<QWidget> owned(widget);  // until the dialog takes it over
    give_fiscal_year(owned.get(), db::get_fiscal_year(conn));
    open_widget_dialog(owned.release(), title);
}

void MainWindow::_open_report_host(ScreenMaker make, const QString& title) {
    _open_report_host(make(conn, title), title);
}

void MainWindow::open_reports() { _open_report_host(&screens::reports, QStringLiteral("Sổ sách kế toán")); }
void MainWindow::open_debt_reports() { _open_report_host(&screens::debt_reports, QStringLiteral("Báo cáo công nợ")); }
void MainWindow::open_materials_reports() {
    _open_report_host(&screens::materials_reports, QStringLiteral("BC Kế toán vật tư, hàng hoá"));
}
void MainWindow::open_production_reports() {
    _open_report_host(&screens::production_reports, QStringLiteral("BC Kế toán sản xuất - giá thành"));
}
void MainWindow::open_asset_reports() {
    _open_report_host(&screens::asset_reports, QStringLiteral("BC Kế toán tài sản, công cụ, chi phí"));
}
void MainWindow::open_tax_reports() { _open_report_host(&screens::tax_reports, QStringLiteral("Báo cáo thuế")); }
void MainWindow::open_financial_statements() {
    _open_report_host(&screens::financial_statements, QStringLiteral("Báo cáo tài chính"));
}
void MainWindow::open_warehouse_reports() {
    _open_report_host(&screens::warehouse_reports, QStringLiteral("BC Quản lý kho"));
}
void MainWindow::open_cash_bank_reports() {
    _open_report_host(&screens::cash_bank_reports, QStringLiteral("BC Kế toán tiền mặt và ngân hàng"));
}
void MainWindow::open_general_ledger_reports() {
    _open_report_host(&screens::general_ledger_reports, QStringLiteral("BC Kế toán tổng hợp"));
}
void MainWindow::open_payroll_reports() {
    _open_report_host(&screens::payroll_reports, QStringLiteral("BC Nhân sự, tiền lương"));
}

void MainWindow::open_construction_reports() {
    const QString title = QStringLiteral("BC Kế toán công trình");
    _open_report_host(screens::construction_reports(conn, role_ == VIEWER, title), title);
}

// ================================================================ system screens

void MainWindow::open_company_info() { _open_screen(&screens::company_info, QStringLiteral("Thông tin đơn vị")); }
void MainWindow::open_viettel_einvoice_settings() {
    _open_screen(&screens::viettel_einvoice_settings, QStringLiteral("Hóa đơn điện tử Viettel"));
}
void MainWindow::open_users() { _open_screen(&screens::users, QStringLiteral("Quản lý người dùng")); }
void MainWindow::open_backup() { _open_screen(&screens::backup, QStringLiteral("Sao lưu - Phục hồi")); }
void MainWindow::open_import_excel() {
    _open_screen(&screens::import_excel, QStringLiteral("Cập nhật danh mục từ Excel"));
}
void MainWindow::open_audit_log() { _open_screen(&screens::audit_log, QStringLiteral("Nhật ký thao tác")); }
void MainWindow::open_data_check() { _open_screen(&screens::data_check, QStringLiteral("Kiểm tra dữ liệu")); }
void MainWindow::open_branch_transfer() {
    _open_screen(&screens::branch_transfer, QStringLiteral("Truyền/nhận dữ liệu chi nhánh"));
}

// ================================================================ household business, micro-enterprises

// A viewer's book screens show and print but store nothing.
void MainWindow::_open_book(BookMaker make, const QString& title) {
    open_widget_dialog(make(conn, role_ == VIEWER, title), title);
}

void MainWindow::open_dnssn_groups() {
    _open_screen(&screens::dnssn_groups, QStringLiteral("Điều 5 - Nhóm hàng hóa, dịch vụ, ngành nghề (HKD/DNSSN)"));
}
void MainWindow::open_dnssn_entry() {
    _open_screen(&screens::dnssn_revenue_entry, QStringLiteral("Điều 5 - Nhập doanh thu (Sổ S1-DNSN)"));
}
void MainWindow::open_dnssn6_vat_groups() {
    _open_screen(&screens::dnssn6_vat_groups, QStringLiteral("Điều 6 - Nhóm hàng hóa, dịch vụ theo % GTGT"));
}
void MainWindow::open_dnssn6_s2a() {
    _open_book(&screens::dnssn6_s2a, QStringLiteral("Điều 6 - Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S2a-DNSN)"));
}
void MainWindow::open_dnssn6_s2b() {
    _open_book(&screens::dnssn6_s2b, QStringLiteral("Điều 6 - Sổ chi tiết doanh thu, chi phí (Mẫu S2b-DNSN)"));
}
void MainWindow::open_dnssn6_inventory_items() {
    _open_screen(&screens::dnssn6_inventory_items,
                 QStringLiteral("Điều 6 - Danh mục vật liệu, dụng cụ, sản phẩm, hàng hóa"));
}
void MainWindow::open_dnssn6_s2c() {
    _open_book(&screens::dnssn6_s2c,
               QStringLiteral("Điều 6 - Sổ chi tiết vật liệu, dụng cụ, sản phẩm, hàng hóa (Mẫu S2c-DNSN)"));
}
void MainWindow::open_dnssn6_cash_accounts() {
    _open_screen(&screens::dnssn6_cash_accounts, QStringLiteral("Điều 6 - Danh mục tiền mặt, ngân hàng"));
}
void MainWindow::open_dnssn6_s2d() {
    _open_book(&screens::dnssn6_s2d, QStringLiteral("Điều 6 - Sổ chi tiết tiền (Mẫu S2d-DNSN)"));
}

// The S1-DNSN book alone is given the working fiscal year.
void MainWindow::open_dnssn_report() {
    const QString title = QStringLiteral("Điều 5 - Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S1-DNSN)");
    _open_report_host(screens::dnssn_s1_report(conn, title), title);
}

void MainWindow::open_hkd_tax_calculator() {
    const QString title = QStringLiteral("Công cụ tính thuế TNCN/GTGT hộ, cá nhân kinh doanh");
    open_widget_dialog(screens::hkd_tax_calculator(title), title);
}

// ================================================================ start-up

std::unique_ptr<MainWindow> build_main_window(db::Connection& conn, const db::Row& user) {
    QString error;
    try {
        return std::make_unique<MainWindow>(conn, user);
    } catch (const std::exception& e) {
        error = storage_errors::describe(e, db::db_path());
    }
    prompts().critical(nullptr, app_branding::APP_NAME, QStringLiteral("Không thể mở cửa sổ chính:\n") + error);
    return nullptr;
}

}  // namespace ui
