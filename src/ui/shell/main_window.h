#pragma once
// The main window: built once after the login for the logged-in user. Its
// constructor builds the sidebar sections the user's role allows, the home
// screen, the menu bar, the fiscal-year toolbar with the search box, and the
// status bar. Once it is shown it starts the automatic backup on a worker
// thread (see AUTO_BACKUP_RUNNING_TEXT). For as long as it lives, the data
// file is made whole again (its log written into it) once the program has
// been idle for a second after a save (db::IdleCheckpoint).
//
// Roles: the window acts with the effective role of the account
// (auth::effective_role): a stored role other than "admin", "user" and
// "viewer", the empty one included, acts as "viewer" everywhere.

#include "core/db.h"
#include "ui/admin/users_tab.h"  // ROLE_LABELS

#include <QComboBox>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QApplication;
class QLabel;
class QLineEdit;
class QMenu;
class QCloseEvent;
class QShowEvent;
class QWheelEvent;

namespace backup_restore {
struct AutoBackupJob;
struct AutoBackupResult;
}  // namespace backup_restore

namespace db {
class IdleCheckpoint;
}  // namespace db

namespace ui {

class HomeScreen;
class UpdateCheckWorker;

// The fiscal-year box: the mouse wheel changes the year only while the box
// has the keyboard focus, so that scrolling over the toolbar never changes
// the year by accident. It takes the focus by click or Tab, not by the wheel.
class ComboKhongCuonNham : public QComboBox {
    Q_OBJECT
public:
    explicit ComboKhongCuonNham(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Width and height at most, before the screen's available area limits them.
    static constexpr int PREFERRED_WIDTH = 1250;
    static constexpr int PREFERRED_HEIGHT = 760;
    // On a screen whose available area is narrower than this, the window
    // takes its whole width: the goods lines of the voucher forms need it to
    // show item and warehouse names whole.
    static constexpr int FULL_WIDTH_BELOW = 1440;
    // The share of the screen's available area that the screen dialog, in
    // which menu screens open, takes until the user sizes it, in percent.
    static constexpr int SCREEN_DIALOG_WIDTH_PERCENT = 96;
    static constexpr int SCREEN_DIALOG_HEIGHT_PERCENT = 92;
    // The setting that keeps the size the user last gave the screen dialog,
    // "<width>x<height>".
    static const QString SCREEN_DIALOG_SIZE_KEY;

    // The status bar text while the automatic backup runs.
    static const QString AUTO_BACKUP_RUNNING_TEXT;

    // `user`: the row of the accepted login. Throws what building a section,
    // the menus or the toolbar throws; the window is not shown.
    MainWindow(db::Connection& conn, const db::Row& user);
    // Stops an automatic backup still running and waits for its thread: its
    // unfinished copy is removed, never left under a backup's name.
    ~MainWindow() override;

    // The window size for a screen whose available area is `available`.
    static QSize size_for(const QRect& available);
    // `size` made low enough that with its title bar and frame (`frame`) it
    // fits in the height of `available`, and, when it is no wider than
    // `available`, narrow enough that its side frame fits too.
    static QSize frame_fit(const QSize& size, const QMargins& frame, const QRect& available);
    // The opening size of the screen dialog on a screen whose available area
    // is `available`: the `stored` size ("<width>x<height>") when it reads as
    // one, else the share above of the area; never larger than the area.
    static QSize screen_dialog_size(const QRect& available, const std::optional<QString>& stored);
    // The status bar text of what the automatic backup did; empty when it
    // did nothing.
    static QString backup_note(const backup_restore::AutoBackupResult& result);

    // The role the window acts with ("admin", "user" or "viewer"), read
    // once from the login record when the window is built.
    const QString& role() const { return role_; }

    // The automatic backup starts when the window is first shown: when it is
    // on and due, the status bar says AUTO_BACKUP_RUNNING_TEXT while a worker
    // thread copies and checks the data file through a connection of its
    // own; then the GUI thread stores the date and the status bar shows
    // backup_note. auto_backup_finished follows every start that was due (and
    // a failure to read the settings).
    bool auto_backup_running() const { return backup_worker_.joinable(); }
    // Stops a running automatic backup and waits for its thread; its result
    // is dropped (no date stored, no status text). For whatever must not
    // overlap it, such as a restore that closes the program's connection.
    void stop_auto_backup();

    // The owner of `conn`, which a restore takes over (main sets it). The
    // window answers the restore hooks (ui::restore_hooks) while it lives:
    // it stops the automatic backup and the idle checkpoint and hands over
    // the owner; from then on nothing of the window reads the connection,
    // until a restore refused with the connection unused hands it back: the
    // idle checkpoint, the automatic backup (when still to be made) and the
    // home screen's refresh start again.
    std::unique_ptr<db::Connection>* connection_owner = nullptr;
    std::unique_ptr<db::Connection>* hand_over_connection();
    void take_back_connection();
    bool connection_handed_over() const { return connection_handed_over_; }

    db::Connection& conn;
    db::Row user;
    std::vector<QWidget*> nav_widgets;
    HomeScreen* home = nullptr;
    ComboKhongCuonNham* year_combo = nullptr;
    QLineEdit* search_input = nullptr;
    QAction* auto_update_action = nullptr;
    QLabel* copyright_label = nullptr;

    // Toolbar.
    void build_toolbar();
    void change_fiscal_year();

    // Menu bar.
    void build_menu();
    bool _nen_hien_menu_hkd_dnssn();
    void build_hkd_dnssn_menu();
    void build_dnssn_dieu5_menu(QMenu* parent_menu);
    void build_dnssn_dieu6_menu(QMenu* parent_menu);
    void build_report_menu();
    void build_system_menu();

    // Assistant actions and the screen dialog.
    void handle_assistant_action(const QString& action);
    // Shows `widget` (newly built; the dialog takes it over, scrolling it
    // where it needs more room) in a modal dialog titled `title`, as large as
    // screen_dialog_size gives, which asks before a form in it holding
    // unsaved work is closed (ui::WorkDialog); the size
    // the dialog has when it closes is stored for the next one (not when
    // maximised); afterwards the home screen refreshes the section on view.
    void open_widget_dialog(QWidget* widget, const QString& title);

    // Search, font size, password and log-out.
    void focus_search();
    void open_global_search();
    void open_voucher_detail(qint64 voucher_id);
    void change_font_size(int delta = 0, bool reset = false);
    void open_change_password();
    void logout();

    // Help and the program.
    void open_help();
    void open_about();
    void open_feedback();
    void check_for_update_now();
    // Starts the update check of this run (start-up, once the window shows).
    void start_update_check();

    // Catalogues.
    void open_opening_balance();
    void open_accounts();
    void open_partners();
    void open_items();
    void open_warehouses();
    void open_shelves();
    void open_contracts();
    void open_projects();
    void open_bom();
    void open_simple_dictionary(const QString& table_name, const QString& label);

    // Report hosts: each is given the stored fiscal year before it opens.
    void open_reports();
    void open_debt_reports();
    void open_materials_reports();
    void open_construction_reports();
    void open_production_reports();
    void open_asset_reports();
    void open_tax_reports();
    void open_financial_statements();
    void open_warehouse_reports();
    void open_cash_bank_reports();
    void open_general_ledger_reports();
    void open_payroll_reports();

    // System screens.
    void open_company_info();
    void open_viettel_einvoice_settings();
    void open_users();
    void open_backup();
    void open_import_excel();
    void open_audit_log();
    void open_data_check();
    void open_branch_transfer();

    // Household business and micro-enterprise books.
    void open_dnssn_groups();
    void open_dnssn_entry();
    void open_dnssn_report();
    void open_dnssn6_vat_groups();
    void open_dnssn6_s2a();
    void open_dnssn6_s2b();
    void open_dnssn6_inventory_items();
    void open_dnssn6_s2c();
    void open_dnssn6_cash_accounts();
    void open_dnssn6_s2d();
    void open_hkd_tax_calculator();

signals:
    void auto_backup_finished();

protected:
    void showEvent(QShowEvent* event) override;
    // A form of the sections holding unsaved work asks first, shown on its
    // page; a form whose work is kept keeps the window open.
    void closeEvent(QCloseEvent* event) override;
    // Shrinks and moves the window so that its frame stays on its screen.
    void fit_frame_on_screen();

    // The update check's worker of this run; none while the check is off.
    UpdateCheckWorker* _update_worker = nullptr;

private:
    // Whether every form of the sections may close: those holding unsaved
    // work ask in turn, each shown on its page.
    bool _may_close_forms();
    bool connection_handed_over_ = false;
    // Closing was asked while a restore ran: done once it has been undone.
    bool close_when_restore_ends_ = false;
    QString role_;
    bool backup_started_ = false;
    bool backup_stopped_ = false;
    // Counts the runs of the automatic backup: a result posted by a run
    // stopped since is not taken.
    int backup_run_ = 0;
    std::atomic<bool> backup_cancel_{false};
    std::thread backup_worker_;
    std::unique_ptr<db::IdleCheckpoint> idle_checkpoint_;
    void _start_auto_backup();
    void _auto_backup_done(const backup_restore::AutoBackupResult& result,
                           const std::optional<backup_restore::AutoBackupJob>& job);
    using ScreenMaker = QWidget* (*)(db::Connection&, const QString&);
    // Adds an entry that runs `handler` under the slot guard.
    QAction* _add_entry(QMenu* menu, const QString& text, std::function<void()> handler);
    // Shows a new screen of `make` in the screen dialog titled `title`.
    void _open_screen(ScreenMaker make, const QString& title);
    // A book screen, read-only for a viewer.
    using BookMaker = QWidget* (*)(db::Connection&, bool, const QString&);
    void _open_book(BookMaker make, const QString& title);
    // The same for a screen that is first given the stored fiscal year.
    void _open_report_host(ScreenMaker make, const QString& title);
    void _open_report_host(QWidget* widget, const QString& title);
};

// Builds the main window for the logged-in user. An error while building it
// (a section, the menus, a read of the database) is shown in an error box and
// gives no window: the program then ends with a non-zero code.
std::unique_ptr<MainWindow> build_main_window(db::Connection& conn, const db::Row& user);

}  // namespace ui
