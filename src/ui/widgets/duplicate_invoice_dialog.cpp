// The question about an invoice booked before.
#include "ui/widgets/duplicate_invoice_dialog.h"

#include "ui/widgets/prompts.h"
#include "ui/widgets/voucher_detail_dialog.h"

namespace ui {

bool confirm_continue_despite_duplicate(QWidget* parent, db::Connection& conn, const db::Row& existing,
                                        const QString& message) {
    enum { view, go_on, cancel };
    const std::vector<ChoiceButton> buttons{{QStringLiteral("Xem phiếu đã có..."), ChoiceRole::action},
                                            {QStringLiteral("Vẫn tiếp tục"), ChoiceRole::yes},
                                            {QStringLiteral("Hủy"), ChoiceRole::no}};
    for (;;) {
        const int answer =
            prompts().choose(parent, QStringLiteral("Hóa đơn có thể đã được nhập trước đó"), message, buttons, cancel);
        if (answer != view) return answer == go_on;
        VoucherDetailDialog detail(conn, existing.integer(QStringLiteral("id")));
        detail.exec();
    }
}

}  // namespace ui
