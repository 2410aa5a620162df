#include "ui/widgets/guard.h"

#include "core/errors.h"
#include "ui/widgets/prompts.h"

#include <exception>

namespace ui {

bool guard(QWidget* parent, const QString& title, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const AppError& e) {
        prompts().warning(parent, title, e.message());
    } catch (const std::exception& e) {
        prompts().critical(parent, QStringLiteral("Lỗi"),
                           QStringLiteral("Đã xảy ra lỗi không mong muốn:\n%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        prompts().critical(parent, QStringLiteral("Lỗi"), QStringLiteral("Đã xảy ra lỗi không mong muốn."));
    }
    return false;
}

}  // namespace ui
