// Deletion of a posted voucher.
#include "core/db_voucher_delete.h"

#include "core/date_utils.h"
#include "core/db_stock_guard.h"
#include "core/errors.h"

namespace db {

void check_voucher_deletion(Connection& conn, qint64 voucher_id, bool check_stock) {
    const auto voucher = query_one(conn, QStringLiteral("SELECT voucher_date FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ (có thể đã bị xóa)."));

    const QString voucher_date = voucher->text(QStringLiteral("voucher_date"));
    if (is_date_locked(conn, voucher_date)) {
        throw RefusalError(QStringLiteral("Ngày ") + date_utils::format_date_vn(voucher_date) +
                           QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể xóa chứng từ."));
    }

    if (check_stock) {
        // Only its receipts can matter: removing an issue can only raise stock.
        std::vector<qint64> item_ids;
        for (const auto& row : query(conn,
                                     QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves "
                                                    "WHERE voucher_id=? AND move_type='IN'"),
                                     {voucher_id}))
            item_ids.push_back(row.integer(QStringLiteral("item_id")));
        check_stock_timeline(conn, item_ids, voucher_id, {}, QStringLiteral("xóa chứng từ này"));
    }

    check_voucher_links(conn, voucher_id);
}

void delete_voucher(Connection& conn, qint64 voucher_id, bool check_stock) {
    Tx tx(conn);
    check_voucher_deletion(conn, voucher_id, check_stock);
    exec(conn, QStringLiteral("DELETE FROM vouchers WHERE id=?"), {voucher_id});
    tx.commit();
}

void check_einvoice_not_sent(Connection& conn, qint64 voucher_id) {
    if (query_one(conn, QStringLiteral("SELECT id FROM vouchers WHERE id=? AND einvoice_status IN ('sent', 'sending')"),
                  {voucher_id})) {
        throw RefusalError(
            QStringLiteral("Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa hoặc xóa. "
                           "Hãy lập hóa đơn điều chỉnh hoặc hóa đơn thay thế cho hóa đơn đã phát hành."));
    }
}

void check_voucher_links(Connection& conn, qint64 voucher_id) {
    check_einvoice_not_sent(conn, voucher_id);

    if (query_one(conn,
                  QStringLiteral("SELECT bsl.id FROM bank_statement_lines bsl "
                                 "JOIN journal_lines jl ON jl.id = bsl.matched_journal_line_id "
                                 "WHERE jl.voucher_id = ?"),
                  {voucher_id})) {
        throw RefusalError(
            QStringLiteral("Chứng từ này đã được khớp với sao kê ngân hàng (mục Đối chiếu ngân hàng). "
                           "Hãy bỏ khớp sao kê liên quan trước khi xóa chứng từ."));
    }

    // A voided voucher goes only after its voiding voucher: alone, the
    // reversal would undo a voucher no longer in the books.
    if (const auto voiding = query_one(
            conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE voided_voucher_id = ? ORDER BY id LIMIT 1"),
            {voucher_id})) {
        throw RefusalError(QStringLiteral("Chứng từ này đã được hủy bằng chứng từ %1. Hãy xóa chứng từ hủy trước khi "
                                          "xóa chứng từ này.")
                               .arg(voiding->text(QStringLiteral("voucher_no"))));
    }

    if (const auto quote = query_one(
            conn, QStringLiteral("SELECT doc_no FROM sales_quotes WHERE converted_voucher_id = ?"), {voucher_id})) {
        throw RefusalError(QStringLiteral("Chứng từ này được tạo từ Báo giá bán hàng '") +
                           quote->text(QStringLiteral("doc_no")) +
                           QStringLiteral("'. Hãy hủy liên kết ở Báo giá trước khi xóa chứng từ."));
    }

    // A purchase cost spread over its receipts would lose the receipts it
    // raised: that voucher goes first.
    if (const auto allocation = query_one(conn,
                                          QStringLiteral("SELECT v.voucher_no FROM inventory_moves im "
                                                         "JOIN purchase_cost_allocations a ON a.move_id = im.id "
                                                         "JOIN vouchers v ON v.id = a.voucher_id "
                                                         "WHERE im.voucher_id = ? ORDER BY v.id LIMIT 1"),
                                          {voucher_id})) {
        throw RefusalError(QStringLiteral("Chứng từ này đã được phân bổ chi phí mua ở phiếu '") +
                           allocation->text(QStringLiteral("voucher_no")) +
                           QStringLiteral("'. Hãy xóa phiếu chi phí mua đó trước khi xóa hoặc sửa chứng từ."));
    }

    if (const auto order = query_one(
            conn, QStringLiteral("SELECT doc_no FROM purchase_orders WHERE converted_voucher_id = ?"), {voucher_id})) {
        throw RefusalError(QStringLiteral("Chứng từ này được tạo từ Đơn đặt hàng mua '") +
                           order->text(QStringLiteral("doc_no")) +
                           QStringLiteral("'. Hãy hủy liên kết ở Đơn đặt hàng trước khi xóa chứng từ."));
    }
}

}  // namespace db
