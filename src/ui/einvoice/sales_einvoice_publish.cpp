// Publishing a sales invoice as an e-invoice.
#include "ui/einvoice/sales_einvoice_publish.h"

#include "core/db_company.h"
#include "core/db_credentials.h"
#include "core/secure_storage.h"
#include "einvoice/sales_einvoice.h"
#include "einvoice/viettel_einvoice.h"
#include "ui/widgets/prompts.h"

namespace ui {

namespace {

// Shared by the failures of reading the lines and of the sending itself, so the user sees one
// title whichever of them stopped the publication.
const QString FAILED_TITLE = QStringLiteral("Không phát hành được hóa đơn");

}  // namespace

// Works in three stages. First come the checks and questions, each of which returns false with the
// voucher unchanged. Then the call to the service runs, during which the voucher is marked as
// sending. Last, the answer is stored and shown. Keep new checks before the call, where leaving
// early needs nothing undone.
bool publish_sales_einvoice(QWidget* parent, db::Connection& conn, qint64 voucher_id) {
    const std::optional<db::Row> voucher = sales_einvoice::read_voucher(conn, voucher_id);
    if (!voucher) {
        prompts().warning(parent, QStringLiteral("Không tìm thấy"),
                          QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        return false;
    }
    const QString voucher_no = voucher->text(QStringLiteral("voucher_no"));
    // The question is asked only for a voucher that counts as published already; the && skips it
    // for a first publication. Answering no ends here, before any line is read.
    if (sales_einvoice::was_published(*voucher) &&
        !prompts().question(parent, QStringLiteral("Hóa đơn đã từng phát hành"),
                            QStringLiteral("Hóa đơn ") + voucher_no +
                                QStringLiteral(" đã được phát hành qua Viettel S-Invoice trước đó (mã giao dịch: ") +
                                voucher->text(QStringLiteral("einvoice_transaction_id")) +
                                QStringLiteral(").\n\nPhát hành lại có thể tạo ra 1 hóa đơn TRÙNG trên hệ thống "
                                               "thuế. Bạn có chắc chắn muốn tiếp tục?")))
        return false;

    // Declared outside the try block because the lines are needed again for the call to the
    // service.
    std::vector<viettel_einvoice::EInvoiceLine> lines;
    try {
        lines = sales_einvoice::invoice_lines(conn, voucher_id);
    } catch (const RefusalError& e) {
        prompts().warning(parent, FAILED_TITLE, e.message());
        return false;
    }
    // An invoice may be read without error and still have no goods lines; it is stopped here
    // rather than sent empty.
    if (lines.empty()) {
        prompts().warning(parent, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Hóa đơn này không có dòng hàng hóa để phát hành."));
        return false;
    }
    const viettel_einvoice::CustomerInfo customer =
        sales_einvoice::buyer(conn, voucher->opt_integer(QStringLiteral("partner_id")));
    const db::CompanyInfo company = db::get_company_info(conn);
    const db::ViettelSettings settings = db::get_viettel_einvoice_settings(conn);
    // A stored password that can no longer be read is reported before the final question, so the
    // user is not asked to confirm a sending that could not log in.
    if (settings.password_lost) {
        prompts().warning(parent, QStringLiteral("Cần nhập lại mật khẩu"),
                          secure_storage::lost_message(QStringLiteral("Viettel")) +
                              QStringLiteral("\n\nVào Hệ thống > Hóa đơn điện tử Viettel để nhập lại mật khẩu."));
        return false;
    }

    if (!prompts().question(parent, QStringLiteral("Xác nhận phát hành"),
                            QStringLiteral("Phát hành hóa đơn điện tử cho '") + voucher_no +
                                QStringLiteral("' - khách hàng '") + customer.name +
                                QStringLiteral("' qua Viettel S-Invoice?\n\nThao tác này gửi dữ liệu THẬT lên hệ thống "
                                               "hóa đơn điện tử, không thể hoàn tác.")))
        return false;

    // The voucher is marked before the invoice leaves, so that a publication
    // whose answer never comes still counts as sent.
    bool marked = false;
    // Holds the status the voucher had before the mark. It can be empty for a voucher too, which
    // is why `marked`, and not this value, tells whether there is something to put back.
    std::optional<QString> status_before;
    viettel_einvoice::EInvoiceResult result;
    try {
        // The callback is handed over rather than run first, so a refusal raised before it is
        // called leaves the voucher untouched. `marked` is set after mark_sending returns: if the
        // marking itself throws, no restore is tried.
        result = viettel_einvoice::publish_sales_invoice(*voucher, lines, company, customer, settings, [&] {
            status_before = sales_einvoice::mark_sending(conn, voucher_id);
            marked = true;
        });
    } catch (const viettel_einvoice::OutcomeUnknown& e) {
        // The earlier status is not restored here. The invoice may exist at the service, and the
        // sending mark is what makes the next attempt ask about a second publication.
        prompts().warning(
            parent, FAILED_TITLE,
            e.message() + QStringLiteral("\n\nKhông rõ hóa đơn đã được lập trên Viettel S-Invoice hay chưa: hóa "
                                         "đơn được giữ ở trạng thái đang gửi. Hãy tra cứu trên trang Viettel "
                                         "S-Invoice trước khi phát hành lại."));
        return false;
    } catch (const viettel_einvoice::ViettelEInvoiceError& e) {
        // Without the test, a refusal that came before the marking would overwrite the voucher's
        // real status with the empty `status_before`.
        if (marked) sales_einvoice::restore_status(conn, voucher_id, status_before);
        prompts().warning(parent, FAILED_TITLE, e.message());
        return false;
    }

    db::mark_voucher_einvoice_published(conn, voucher_id, result.transaction_id, result.reservation_code,
                                        result.code_of_tax, result.invoice_no);

    QString text = QStringLiteral("Đã gửi phát hành hóa đơn ") + voucher_no +
                   QStringLiteral(" qua Viettel S-Invoice.\nSố hóa đơn: ") +
                   (result.invoice_no.isEmpty() ? QStringLiteral("(chưa có)") : result.invoice_no) +
                   QStringLiteral("\nMã giao dịch: ") + result.transaction_id;
    // A missing invoice number still counts as success: the answer is recorded, the function
    // returns true, and the transaction id in the text lets the user look the number up later.
    if (result.invoice_no.isEmpty())
        text += QStringLiteral(
            "\n\nHệ thống xử lý bất đồng bộ nên chưa trả về số hóa đơn ngay - tra cứu lại sau ít "
            "phút bằng mã giao dịch để lấy số hóa đơn chính thức.");
    prompts().information(parent, QStringLiteral("Đã gửi phát hành"), text);
    return true;
}

}  // namespace ui
