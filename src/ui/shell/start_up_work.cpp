#include "ui/shell/start_up_work.h"

#include "core/app_branding.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/work_progress.h"

namespace ui {

void init_db_with_progress(const std::function<void(QWidget& window)>& on_shown) {
    QStringList notes;
    run_with_progress([&](const db::ProgressReport& report) { notes = db::init_db(report); }, on_shown);
    // What the work did that the user must know, once it has ended.
    for (const QString& note : notes) prompts().warning(nullptr, app_branding::APP_NAME, note);
}

std::optional<db::InitialAdmin> ask_on_gui_thread(const db::InitialAdminProvider& ask) {
    std::optional<db::InitialAdmin> answer;
    on_gui_thread([&] { answer = ask(); });
    return answer;
}

}  // namespace ui
