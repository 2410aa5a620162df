// PALVERO start-up.
#include "app_branding.h"
#include "db.h"
#include "db_seeds.h"
#include "email_utils.h"
#include "errors.h"
#include "session.h"
#include "ui/admin_setup_dialog.h"
#include "ui/change_password_dialog.h"
#include "ui/login_dialog.h"
#include "ui/prompts.h"
#include "ui/style.h"
#include "ui/table_autofit.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>

#include <exception>
#include <optional>

int main(int argc, char** argv) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    ui::apply_style(app);
    QApplication::setApplicationName(app_branding::APP_NAME);
    QApplication::setApplicationVersion(app_branding::APP_VERSION);
    QApplication::setWindowIcon(QIcon(app_branding::logo_path_32()));
    ui::install_global_autofit();

    // A first start on a database without accounts asks for the
    // administrator's password, unless the environment gives it.
    db::set_initial_admin_provider([] { return ui::ask_initial_admin(); });

    std::unique_ptr<db::Connection> conn;
    try {
        db::init_db();
        conn = db::get_connection();
    } catch (const AppError& e) {
        ui::prompts().critical(nullptr, app_branding::APP_NAME, e.message());
        return 1;
    } catch (const std::exception& e) {
        ui::prompts().critical(nullptr, app_branding::APP_NAME,
                               QStringLiteral("Không thể mở cơ sở dữ liệu:\n%1").arg(QString::fromUtf8(e.what())));
        return 1;
    }

    // The login: a refusal (window closed) ends the program.
    std::optional<db::Row> user;
    int refusal_exit_code = 0;
    try {
        const int base_font_size = db::get_font_size(*conn);
        ui::LoginDialog login(*conn, base_font_size);
        if (login.exec() == QDialog::Accepted) user = login.authenticated_user;
    } catch (const std::exception& e) {
        ui::prompts().critical(nullptr, app_branding::APP_NAME, QString::fromUtf8(e.what()));
        refusal_exit_code = 1;
    }
    // A reset mail still being sent when the dialog closed is let finish
    // (each of its network steps is bounded) before the process ends.
    const int mail_wait_msecs = 2 * email_utils::NETWORK_TIMEOUT_SECONDS * 1000;
    if (!user) {
        ui::wait_for_mail_workers(mail_wait_msecs);
        return refusal_exit_code;
    }

    try {
        db::set_current_username(*conn, user->text(QStringLiteral("username")));
        session::set_user(*user);
        ui::warn_initial_admin_password(*conn, *user);
    } catch (const std::exception& e) {
        ui::prompts().critical(nullptr, app_branding::APP_NAME, QString::fromUtf8(e.what()));
        ui::wait_for_mail_workers(mail_wait_msecs);
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(app_branding::APP_FULL_TITLE);
    auto* label = new QLabel(app_branding::APP_FULL_TITLE, &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(900, 600);
    window.show();
    const int exit_code = app.exec();
    ui::wait_for_mail_workers(mail_wait_msecs);
    return exit_code;
}
