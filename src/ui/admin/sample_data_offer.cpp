/*
 * Goes through three exits before asking anything: a session without write access, a database
 * already marked as asked, and one that holds data. From the first database read on, the work sits
 * in one try block, so a std::exception from any step ends as a warning.
 */
#include "ui/admin/sample_data_offer.h"

#include "admin/sample_data.h"
#include "core/errors.h"
#include "core/session.h"
#include "ui/widgets/prompts.h"

#include <exception>

namespace ui {

void offer_sample_data(db::Connection& conn, QWidget* parent) {
    const QString title = QStringLiteral("Dữ liệu mẫu");
    // An account that only reads could load nothing: it is not asked.
    if (!session::may_write()) return;
    try {
        if (sample_data::was_prompted(conn)) return;
        if (!sample_data::is_database_empty(conn)) {
            sample_data::mark_prompted(conn);
            return;
        }
        const bool yes = prompts().question(
            parent, title,
            QStringLiteral("Dữ liệu đang trống. Bạn có muốn nạp dữ liệu mẫu (1 tuần bán hàng của cửa hàng tạp hóa: "
                           "số dư đầu kỳ, mua hàng, bán hàng, thu chi) để xem phần mềm hoạt động không?\n\n"
                           "Có thể xóa toàn bộ dữ liệu mẫu bất cứ lúc nào ở Hệ thống → Thông tin đơn vị."));
        // Marked whatever the answer and before the load: a load that throws is reported below and
        // not offered again.
        sample_data::mark_prompted(conn);
        if (yes) sample_data::load_sample_data(conn);
    } catch (const std::exception& e) {
        prompts().warning(parent, title, QStringLiteral("Không thể nạp dữ liệu mẫu:\n") + error_text(e));
    }
}

}  // namespace ui
