// PALVERO start-up.
#include "app_branding.h"
#include "db.h"
#include "db_seeds.h"
#include "errors.h"
#include "ui/admin_setup_dialog.h"
#include "ui/prompts.h"
#include "ui/style.h"
#include "ui/table_autofit.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>

#include <exception>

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

    QMainWindow window;
    window.setWindowTitle(app_branding::APP_FULL_TITLE);
    auto* label = new QLabel(app_branding::APP_FULL_TITLE, &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(900, 600);
    window.show();
    return app.exec();
}
