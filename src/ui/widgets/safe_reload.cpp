/*
 * Runs a reload body under two handlers that differ only in where the error text comes from. Both
 * end in the same warning box over the widget, and run_reload then returns normally.
 */
#include "ui/widgets/safe_reload.h"

#include "core/db.h"
#include "core/errors.h"
#include "core/storage_errors.h"
#include "ui/widgets/prompts.h"

#include <QString>

#include <exception>

namespace ui {

namespace {
void report(QWidget* widget, const QString& error_text) {
    prompts().warning(
        widget, QStringLiteral("Không làm mới được danh sách"),
        QStringLiteral("Chứng từ đã được lưu vào cơ sở dữ liệu, nhưng phần mềm gặp lỗi khi làm mới danh sách "
                       "hiển thị:") +
            QStringLiteral("\n\n") + error_text + QStringLiteral("\n\n") +
            QStringLiteral("Hãy chuyển sang tab khác rồi quay lại để thử lại, hoặc thoát và mở lại phần mềm nếu "
                           "vẫn không thấy chứng từ vừa lưu."));
}
}  // namespace

void run_reload(QWidget* widget, const std::function<void()>& reload_body) {
    try {
        // Whatever the body changed before it threw stays as it is; nothing is undone here.
        reload_body();
    } catch (const AppError& e) {
        // The exception's own message is shown unchanged.
        report(widget, e.message());
    } catch (const std::exception& e) {
        report(widget, storage_errors::describe(e, db::db_path()));
    }
}

}  // namespace ui
