// The question about an invoice booked before.
#include "ui/widgets/duplicate_invoice_dialog.h"

#include "core/date_utils.h"
#include "ledger/entered_invoices.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/voucher_detail_dialog.h"

namespace ui {

// Loops until the answer is something other than viewing, so looking at the earlier voucher never
// counts as a decision.
bool confirm_continue_despite_duplicate(QWidget* parent, db::Connection& conn, const db::Row& existing,
                                        const QString& message) {
    // These values are compared with the index of the button chosen, so they must keep the order
    // of `buttons` below.
    enum { view, go_on, cancel };
    const std::vector<ChoiceButton> buttons{{QStringLiteral("Xem phiếu đã có..."), ChoiceRole::action},
                                            {QStringLiteral("Vẫn tiếp tục"), ChoiceRole::yes},
                                            {QStringLiteral("Hủy"), ChoiceRole::no}};
    for (;;) {
        const int answer =
            prompts().choose(parent, QStringLiteral("Hóa đơn có thể đã được nhập trước đó"), message, buttons, cancel);
        if (answer != view) return answer == go_on;
        // A new dialog is built on each pass from the voucher's id; exec() returns once it is
        // closed, and the question is then put again.
        VoucherDetailDialog detail(conn, existing.integer(QStringLiteral("id")));
        detail.exec();
    }
}

// Builds the message from the voucher found and the invoice as typed. Number "12" with serial "AB"
// opens as "Hóa đơn số 12 - Ký hiệu AB"; a missing or empty serial leaves its part out.
QString entered_before_text(const db::Row& found, const std::optional<QString>& number,
                            const std::optional<QString>& serial, const QString& made) {
    QString text = QStringLiteral("Hóa đơn số ") + number.value_or(QString());
    if (serial && !serial->isEmpty()) text += QStringLiteral(" - Ký hiệu ") + *serial;
    if (!found.is_null(QStringLiteral("partner_id"))) text += QStringLiteral(" của nhà cung cấp này");
    // Voucher type PNM is named as a purchase receipt; every other type gets the neutral wording.
    text += found.text(QStringLiteral("voucher_type")) == QLatin1String("PNM")
                ? QStringLiteral(" đã được lập thành phiếu nhập mua ")
                : QStringLiteral(" đã được ghi ở chứng từ ");
    // `made` lands directly after "THÊM 1", so it must be a noun phrase that reads on from there.
    return text + found.text(QStringLiteral("voucher_no")) + QStringLiteral(" (ngày ") +
           date_utils::format_date_vn(found.text(QStringLiteral("voucher_date"))) +
           QStringLiteral(") trước đó.\n\nNếu tiếp tục, phần mềm sẽ lập THÊM 1 ") + made +
           QStringLiteral(" - có thể gây trùng số liệu. Bạn có chắc chắn muốn tiếp tục?");
}

// Joins the search, the wording and the question; the caller saves only on true.
bool confirm_input_invoice_once(QWidget* parent, db::Connection& conn, std::optional<qint64> partner_id,
                                const std::optional<QString>& number, const std::optional<QString>& serial,
                                std::optional<qint64> exclude, const QString& made) {
    const std::optional<db::Row> found =
        entered_invoices::find_input_invoice(conn, partner_id, number, serial, exclude);
    // With nothing found the left side is already true, so no question appears and `found` is not
    // dereferenced.
    return !found ||
           confirm_continue_despite_duplicate(parent, conn, *found, entered_before_text(*found, number, serial, made));
}

}  // namespace ui
