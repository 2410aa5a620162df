#include "ui/widgets/guard.h"

#include "core/db.h"
#include "core/errors.h"
#include "core/read_stop.h"
#include "core/storage_errors.h"
#include "ui/widgets/prompts.h"

#include <exception>

namespace ui {

bool guard(QWidget* parent, const QString& title, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const read_stop::Stopped&) {
        // The user stopped a read: nothing to tell him.
    } catch (const AppError& e) {
        prompts().warning(parent, title, e.message());
    } catch (const std::exception& e) {
        // A failure of the disk or of the data file says what happened and
        // what to do; an engine failure names the program's data file.
        if (const std::optional<QString> message = storage_errors::translate(e, db::db_path())) {
            prompts().critical(parent, title, *message);
            return false;
        }
        prompts().critical(parent, QStringLiteral("Lỗi"),
                           QStringLiteral("Đã xảy ra lỗi không mong muốn:\n%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        prompts().critical(parent, QStringLiteral("Lỗi"), QStringLiteral("Đã xảy ra lỗi không mong muốn."));
    }
    return false;
}

}  // namespace ui
