// Taking a posted voucher out of the books.
#include "core/db_voucher_delete.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/register_purchases.h"
#include "core/vat_invoices.h"
#include "core/vat_offset_guard.h"

namespace db {
namespace {

// The removals a rule refuses, as bits.
enum : unsigned { DELETION = 1U, UNAPPROVAL = 2U, VOIDING = 4U };
constexpr unsigned EVERY_REMOVAL = DELETION | UNAPPROVAL | VOIDING;

unsigned bit(Removal removal) {
    switch (removal) {
        case Removal::deletion:
            return DELETION;
        case Removal::unapproval:
            return UNAPPROVAL;
        case Removal::voiding:
            return VOIDING;
    }
    return 0;
}

// One rule of the list: a statement that gives a row when the rule holds for
// the voucher (every "?" is the voucher's id) and the removals it refuses.
// A rule about what depends on the voucher has its own message, whose %1,
// %2, ... are the row's columns; a rule about rows the voucher owns has the
// label the owned-rows refusal names them by. Every text is a constant of
// the program. A column named "month" holds a stored month, shown MM/yyyy;
// one named "day" a stored date, shown dd/MM/yyyy.
struct Rule {
    unsigned refuses;
    const char* sql;
    const char* message;
    const char* label = nullptr;
    // What to do instead of a void the reversal cannot carry, or an
    // un-approval the queue cannot, added to the owned-rows refusal of
    // either in place of the general advice.
    const char* instead = nullptr;
    // A refusal whose words depend on more than one row can give: its
    // message composed from the voucher's id, in place of `message`.
    QString (*compose)(Connection&, qint64 voucher_id) = nullptr;
};

// Rows the voucher owns: the queue never carries them, the reversal of a
// void only when `reversed` says so, deletion always (cascades and triggers).
constexpr Rule owned(const char* sql, const char* label, bool reversed = false, const char* instead = nullptr) {
    return {reversed ? UNAPPROVAL : UNAPPROVAL | VOIDING, sql, nullptr, label, instead};
}

// A production voucher goes by deletion, from its order's list of
// vouchers: its order's cost and goods go with it, which no reversal
// carries. %1 is the order's number.
const char* const DELETE_PRODUCTION_INSTEAD =
    "Hãy xóa chứng từ này (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh %1, chọn chứng từ ở "
    "\"Chứng từ của lệnh đang chọn\" rồi bấm \"Xóa chứng từ đã chọn\"), rồi lập lại chứng từ đúng; nếu lệnh %1 đã "
    "nhập thành phẩm, hãy xóa chứng từ nhập thành phẩm đó trước, ở cùng nơi.";

// A disposal goes by deletion, from the list of items disposed of under the
// edit list: the item is held again. %1 is the item's code.
const char* const DELETE_ASSET_DISPOSAL_INSTEAD =
    "Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi phí > Sửa tài sản: chọn %1 ở \"Tài sản đã thanh "
    "lý\" rồi bấm \"Xóa chứng từ thanh lý\"), rồi thanh lý lại nếu cần.";
const char* const DELETE_TOOL_DISPOSAL_INSTEAD =
    "Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn %1 ở \"Công cụ "
    "đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\"), rồi thanh lý lại nếu cần.";

// A month's depreciation or allocation goes whole, from the monthly page.
// %1 is the month.
const char* const DELETE_DEPRECIATION_INSTEAD =
    "Hãy xóa chứng từ khấu hao kỳ %1 (Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: "
    "chọn kỳ rồi bấm \"Xóa chứng từ khấu hao kỳ này\"), rồi trích lại khấu hao kỳ đó.";
const char* const DELETE_ALLOCATION_INSTEAD =
    "Hãy xóa chứng từ phân bổ kỳ %1 (Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: "
    "chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"), rồi phân bổ lại kỳ đó.";

// The two halves of a debt offset between two partner records (Dr 331 / Cr
// 3388 and Dr 3388 / Cr 131) name the first in operation_id and go only
// together: one alone would leave 3388 holding what belongs to no partner.
// Deletion takes both (vouchers_deleted_with); an edit, un-approval or void
// of one is refused.
const Rule OFFSET_HALF{
    UNAPPROVAL | VOIDING,
    "SELECT o.voucher_no FROM vouchers v JOIN vouchers o ON o.operation_id = v.operation_id AND o.id <> v.id "
    "WHERE v.id = ? AND v.voucher_type = 'PKT' ORDER BY o.id LIMIT 1",
    "Chứng từ này là một nửa của bút toán bù trừ công nợ giữa hai đối tượng, cùng với chứng từ %1: sửa, bỏ duyệt "
    "hay hủy riêng một nửa sẽ để TK 3388 giữ một khoản không thuộc đối tượng nào. Hãy xóa chứng từ này (chứng từ "
    "%1 được xóa cùng) rồi lập lại bút toán bù trừ."};

// The accounting voucher of an e-invoice's fees and the receipt it was
// booked beside (fee_of_voucher_id; the void of one names the void of the
// other) are one document: deletion takes both (vouchers_deleted_with), a
// void of the receipt voids its fees (general_ledger_extras::void_voucher),
// an edit of the receipt moves them with it; the fee voucher is not
// un-approved, voided or edited alone while its receipt stands.
const Rule FEE_OF_RECEIPT{
    UNAPPROVAL | VOIDING,
    "SELECT r.voucher_no FROM vouchers f JOIN vouchers r ON r.id = f.fee_of_voucher_id WHERE f.id = ? "
    "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = r.id)",
    "Chứng từ này ghi phí của hóa đơn điện tử cùng phiếu nhập %1, là một chứng từ với phiếu nhập đó: sửa, bỏ duyệt "
    "hay hủy riêng phiếu phí sẽ để TK 331 và phiếu nhập không còn khớp với hóa đơn. Hãy sửa ngày hoặc nhà cung cấp "
    "ở phiếu nhập %1 (phiếu phí theo cùng), hủy phiếu nhập %1 (phiếu phí được hủy cùng), hoặc xóa phiếu nhập (phiếu "
    "phí được xóa cùng) rồi nhập lại hóa đơn."};

// What an invoice holds at a rate after a decrease counted a voucher's rows
// that raise it (an adjusting invoice's increase, the void of a decrease):
// the voucher taken out (deleted, un-approved or voided) would leave the
// invoice below nothing at the rate. The rows of the invoice, of its
// adjustments and of their voids, and the decreases waiting in the queue,
// as supplement_invoice reads what is left to lower.
const char* const RAISES_LOWERED_SQL =
    "WITH raised AS (SELECT x.side, x.rate, x.kind, x.goods, x.related_voucher_id AS related, CASE x.kind "
    "WHEN 'adjustment' THEN x.related_voucher_id ELSE (SELECT a.adjusted_voucher_id FROM vouchers a WHERE a.id = "
    "x.related_voucher_id) END AS invoice FROM vat_invoices x WHERE x.voucher_id = ? AND x.goods > 0 "
    "AND x.kind IN ('adjustment', 'void')) "
    "SELECT r.invoice, r.side, r.rate, r.kind, r.related FROM raised r WHERE r.invoice IS NOT NULL "
    "AND (SELECT TOTAL(h.goods) FROM vat_invoices h WHERE h.side = r.side AND h.rate = r.rate "
    "AND ((h.voucher_id = r.invoice AND h.kind = 'invoice') OR (h.related_voucher_id = r.invoice AND h.kind = "
    "'adjustment') OR (h.kind = 'void' AND h.related_voucher_id IN (SELECT id FROM vouchers "
    "WHERE adjusted_voucher_id = r.invoice)))) + (SELECT TOTAL(q.goods) FROM pending_vouchers p "
    "JOIN pending_vat_invoices q ON q.pending_voucher_id = p.id WHERE p.adjusted_voucher_id = r.invoice "
    "AND q.kind = 'adjustment' AND q.related_voucher_id = r.invoice AND q.side = r.side AND q.rate = r.rate "
    "AND q.goods < 0) - r.goods < -0.5 LIMIT 1";

QString raises_lowered(Connection& conn, qint64 voucher_id) {
    const Row r = *query_one(conn, QString::fromLatin1(RAISES_LOWERED_SQL), {voucher_id});
    const QString invoice = scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id = ?"),
                                   {r.integer(QStringLiteral("invoice"))})
                                .toString();
    const QString rate = vat_invoices::rate_label(r.text(QStringLiteral("rate")));
    if (r.text(QStringLiteral("kind")) == QLatin1String("void")) {
        const QString decrease = scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id = ?"),
                                        {r.integer(QStringLiteral("related"))})
                                     .toString();
        return QStringLiteral(
                   "Chứng từ này hủy hóa đơn điều chỉnh giảm %1 của hóa đơn %2: bỏ nó đi, %1 lại giảm hóa đơn %2 ở "
                   "thuế suất %3 quá giá trị hàng hóa đơn còn lại, và hóa đơn sẽ còn giá trị hàng âm trên bảng kê. "
                   "Hãy để nguyên chứng từ hủy này; nếu cần, lập hóa đơn điều chỉnh giảm mới trong giá trị hóa đơn "
                   "còn lại.")
            .arg(decrease, invoice, rate);
    }
    // The decrease standing in the books that lowered it, else the one
    // waiting in the queue.
    const auto standing = query_one(
        conn,
        QStringLiteral("SELECT d.voucher_no FROM vouchers d JOIN vat_invoices x ON x.voucher_id = d.id "
                       "WHERE x.related_voucher_id = ?1 AND x.kind = 'adjustment' AND x.side = ?2 AND x.rate = ?3 "
                       "AND x.goods < 0 AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = d.id) "
                       "ORDER BY d.id LIMIT 1"),
        {r.integer(QStringLiteral("invoice")), r.text(QStringLiteral("side")), r.text(QStringLiteral("rate"))});
    if (standing)
        return QStringLiteral(
                   "Hóa đơn %1 đã được điều chỉnh giảm ở thuế suất %2 bởi hóa đơn %3, tính cả giá trị hàng mà chứng "
                   "từ này cộng thêm: bỏ chứng từ này đi, hóa đơn %1 sẽ còn giá trị hàng âm ở thuế suất %2 trên bảng "
                   "kê. Hãy hủy (hoặc xóa) hóa đơn điều chỉnh giảm %3 trước, rồi lập lại hóa đơn điều chỉnh nếu "
                   "cần.")
            .arg(invoice, rate, standing->text(QStringLiteral("voucher_no")));
    const QString waiting =
        scalar(conn,
               QStringLiteral("SELECT p.voucher_no FROM pending_vouchers p JOIN pending_vat_invoices q "
                              "ON q.pending_voucher_id = p.id WHERE p.adjusted_voucher_id = ?1 AND q.kind = "
                              "'adjustment' AND q.side = ?2 AND q.rate = ?3 AND q.goods < 0 ORDER BY p.id LIMIT 1"),
               {r.integer(QStringLiteral("invoice")), r.text(QStringLiteral("side")), r.text(QStringLiteral("rate"))})
            .toString();
    return QStringLiteral(
               "Hóa đơn %1 đang chờ duyệt hóa đơn điều chỉnh giảm %3 ở thuế suất %2, tính cả giá trị hàng mà chứng từ "
               "này cộng thêm: bỏ chứng từ này đi, duyệt %3 sẽ để hóa đơn %1 còn giá trị hàng âm ở thuế suất %2 trên "
               "bảng kê. Hãy từ chối hóa đơn điều chỉnh giảm %3 (Duyệt / Bỏ duyệt chứng từ) trước, rồi lập lại hóa "
               "đơn điều chỉnh nếu cần.")
        .arg(invoice, rate, waiting);
}

const char* const EINVOICE_SENT_SQL = "SELECT 1 FROM vouchers WHERE id = ? AND einvoice_status IN ('sent', 'sending')";
const char* const EINVOICE_SENT =
    "Hóa đơn này đã được phát hành hóa đơn điện tử, không thể sửa, xóa hoặc hủy. Hãy lập hóa đơn điều chỉnh hoặc "
    "hóa đơn thay thế cho hóa đơn đã phát hành.";

// In the order they are asked: what depends on the voucher first, then what
// it owns. Production orders are closed by their finished-goods receipt,
// whose moves carry the note "Nhập thành phẩm".
const Rule RULES[] = {
    {EVERY_REMOVAL, EINVOICE_SENT_SQL, EINVOICE_SENT},
    {DELETION | UNAPPROVAL,
     "SELECT bsl.id FROM bank_statement_lines bsl JOIN journal_lines jl ON jl.id = bsl.matched_journal_line_id "
     "WHERE jl.voucher_id = ?",
     "Chứng từ này đã được khớp với sao kê ngân hàng (mục Đối chiếu ngân hàng). Hãy bỏ khớp sao kê liên quan trước "
     "khi xóa chứng từ."},
    // A voided voucher goes only after its voiding voucher: alone, the
    // reversal would undo a voucher no longer in the books. (A second void
    // is the void's own refusal.)
    {DELETION | UNAPPROVAL, "SELECT voucher_no FROM vouchers WHERE voided_voucher_id = ? ORDER BY id LIMIT 1",
     "Chứng từ này đã được hủy bằng chứng từ %1. Hãy xóa chứng từ hủy trước khi xóa chứng từ này."},
    // The void of a later purchase cost or of an adjusting invoice goes only
    // after the void of the receipt (the invoice) it was spread over or
    // adjusted: that void took the receipt out as if the cost or the
    // adjustment had never been, and back alone it would rest on goods that
    // are not its own.
    {DELETION | UNAPPROVAL,
     "SELECT rv.voucher_no, r.voucher_no FROM vouchers h JOIN purchase_cost_allocations a "
     "ON a.voucher_id = h.voided_voucher_id JOIN inventory_moves im ON im.id = a.move_id "
     "JOIN vouchers r ON r.id = im.voucher_id JOIN vouchers rv ON rv.voided_voucher_id = r.id WHERE h.id = ? "
     "UNION ALL SELECT rv.voucher_no, r.voucher_no FROM vouchers h JOIN vouchers a ON a.id = h.voided_voucher_id "
     "JOIN vouchers r ON r.id = a.adjusted_voucher_id JOIN vouchers rv ON rv.voided_voucher_id = r.id "
     "WHERE h.id = ? LIMIT 1",
     "Chứng từ hủy này hủy chi phí mua hoặc hóa đơn điều chỉnh của chứng từ %2, mà chứng từ đó đã được hủy bằng "
     "chứng từ %1. Hãy xóa chứng từ hủy %1 trước khi xóa chứng từ hủy này."},
    // An invoice goes only after the adjusting invoices that stand against
    // it (in the books or waiting in the queue): alone, they would adjust an
    // invoice no longer there. An edit keeps them (KeptAdjustments).
    {EVERY_REMOVAL,
     "SELECT a.voucher_no FROM vouchers a WHERE a.adjusted_voucher_id = ? AND NOT EXISTS "
     "(SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = a.id) "
     "UNION ALL SELECT voucher_no FROM pending_vouchers WHERE adjusted_voucher_id = ? LIMIT 1",
     "Hóa đơn này đang được điều chỉnh bởi hóa đơn %1. Hãy xóa (hoặc hủy) hóa đơn điều chỉnh đó trước khi xóa, bỏ "
     "duyệt hoặc hủy hóa đơn này."},
    // A voided adjusting invoice and its void still name the invoice in the
    // register: they go before it does, or they would name no invoice.
    {DELETION | UNAPPROVAL,
     "SELECT a.voucher_no, h.voucher_no FROM vouchers a JOIN vouchers h ON h.voided_voucher_id = a.id "
     "WHERE a.adjusted_voucher_id = ? ORDER BY a.id LIMIT 1",
     "Hóa đơn này đã được điều chỉnh bởi hóa đơn %1 (đã hủy bằng chứng từ %2), mà sổ hóa đơn GTGT vẫn ghi hai chứng "
     "từ đó theo hóa đơn này. Hãy xóa chứng từ hủy %2 rồi hóa đơn điều chỉnh %1 trước khi xóa hoặc bỏ duyệt hóa đơn "
     "này."},
    // A purchase cost spread over its receipts would lose the receipts it
    // raised: that voucher goes first. A reversal would take them out at the
    // raised cost unless the cost is voided first: a voided cost's own void
    // has taken back what it gave the goods held.
    {DELETION | UNAPPROVAL,
     "SELECT v.voucher_no FROM inventory_moves im JOIN purchase_cost_allocations a ON a.move_id = im.id "
     "JOIN vouchers v ON v.id = a.voucher_id WHERE im.voucher_id = ? ORDER BY v.id LIMIT 1",
     "Chứng từ này đã được phân bổ chi phí mua ở phiếu '%1'. Hãy xóa phiếu chi phí mua đó trước khi xóa, sửa hoặc "
     "hủy chứng từ."},
    {VOIDING,
     "SELECT v.voucher_no FROM inventory_moves im JOIN purchase_cost_allocations a ON a.move_id = im.id "
     "JOIN vouchers v ON v.id = a.voucher_id WHERE im.voucher_id = ? AND NOT EXISTS "
     "(SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) ORDER BY v.id LIMIT 1",
     "Chứng từ này đã được phân bổ chi phí mua ở phiếu '%1'. Hãy hủy (hoặc xóa) phiếu chi phí mua đó trước khi hủy "
     "chứng từ này."},
    // A purchase cost of an earlier version sits in the unit cost of its
    // receipts: deleting it would change their value on their own day, which
    // a locked period must keep.
    {DELETION | UNAPPROVAL,
     "SELECT v.voucher_no FROM purchase_cost_allocations a JOIN inventory_moves im ON im.id = a.move_id "
     "JOIN vouchers v ON v.id = im.voucher_id WHERE a.voucher_id = ? AND a.in_receipt_cost = 1 "
     "AND im.move_date <= (SELECT value FROM settings WHERE key = 'locked_until') ORDER BY im.id LIMIT 1",
     "Chi phí mua của phiếu này đã được cộng vào giá nhập kho của phiếu '%1' trong kỳ đã khóa sổ, nên không thể xóa: "
     "xóa sẽ làm thay đổi số liệu kỳ đã khóa."},
    // A later purchase cost raised the goods on hand on its date in each
    // warehouse holding them; issues and transfers since may have taken the
    // raised cost out of it. Taking the cost away must not leave a later day
    // of that warehouse with goods worth less than nothing.
    {DELETION,
     "WITH raised AS (SELECT im.item_id, COALESCE(im.warehouse_id, 0) AS w, MIN(im.move_date) AS day, "
     "TOTAL(CASE im.move_type WHEN 'IN' THEN 1 ELSE -1 END * im.quantity * im.unit_cost) AS amount "
     "FROM inventory_moves im JOIN vouchers v ON v.id = im.voucher_id "
     "WHERE im.voucher_id = ? AND v.voucher_type = 'PCPM' GROUP BY im.item_id, w HAVING amount > 0.5), "
     "days AS (SELECT m.item_id, COALESCE(m.warehouse_id, 0) AS w, m.move_date, "
     "SUM(TOTAL(CASE m.move_type WHEN 'IN' THEN 1 ELSE -1 END * m.quantity * m.unit_cost)) "
     "OVER (PARTITION BY m.item_id, COALESCE(m.warehouse_id, 0) ORDER BY m.move_date) AS value "
     "FROM inventory_moves m WHERE m.item_id IN (SELECT item_id FROM raised) "
     "GROUP BY m.item_id, COALESCE(m.warehouse_id, 0), m.move_date) "
     "SELECT i.code, i.name, d.move_date AS day FROM days d JOIN raised r ON r.item_id = d.item_id AND r.w = d.w "
     "JOIN items i ON i.id = d.item_id WHERE d.move_date >= r.day AND d.value - r.amount < -0.5 "
     "ORDER BY d.move_date LIMIT 1",
     "Hàng %1 - %2 đã được xuất kho theo giá vốn có cộng chi phí mua của phiếu này, nên không thể xóa: xóa sẽ làm "
     "giá trị tồn kho của hàng âm từ ngày %3. Hãy hủy chứng từ bằng hóa đơn hủy (phần của hàng đã xuất được ghi vào "
     "632 ngày hủy), hoặc xóa/sửa các phiếu xuất đó trước."},
    // A voiding voucher that goes brings back the conversion its void undid,
    // unless the document was converted again meanwhile.
    {DELETION,
     "SELECT d.doc_no, COALESCE(v.voucher_no, '') FROM vouchers h "
     "JOIN sales_quotes d ON d.voided_conversion_id = h.voided_voucher_id "
     "LEFT JOIN vouchers v ON v.id = d.converted_voucher_id WHERE h.id = ? AND d.converted_voucher_id IS NOT NULL "
     "ORDER BY d.id LIMIT 1",
     "Báo giá bán hàng '%1' đã được chuyển lại thành chứng từ %2 sau khi hủy. Hãy xóa chứng từ %2 trước khi xóa "
     "chứng từ hủy này."},
    {DELETION,
     "SELECT d.doc_no, COALESCE(v.voucher_no, '') FROM vouchers h "
     "JOIN purchase_orders d ON d.voided_conversion_id = h.voided_voucher_id "
     "LEFT JOIN vouchers v ON v.id = d.converted_voucher_id WHERE h.id = ? AND d.converted_voucher_id IS NOT NULL "
     "ORDER BY d.id LIMIT 1",
     "Đơn đặt hàng mua '%1' đã được chuyển lại thành chứng từ %2 sau khi hủy. Hãy xóa chứng từ %2 trước khi xóa "
     "chứng từ hủy này."},
    // The receipt took the whole collected cost off work in progress: a cost
    // of the order that went afterwards would leave 154 short.
    {DELETION,
     "SELECT po.order_no, COALESCE(' (chứng từ ' || (SELECT v.voucher_no FROM inventory_moves m "
     "JOIN vouchers v ON v.id = m.voucher_id WHERE m.production_order_id = po.id AND m.move_type = 'IN' "
     "AND m.note = 'Nhập thành phẩm' ORDER BY m.id LIMIT 1) || ')', '') FROM production_orders po WHERE po.status = "
     "'closed' AND po.id IN ("
     "SELECT order_id FROM order_cost_entries WHERE voucher_id = ? UNION "
     "SELECT production_order_id FROM inventory_moves WHERE voucher_id = ? AND production_order_id IS NOT NULL "
     "AND NOT (move_type = 'IN' AND note = 'Nhập thành phẩm')) "
     "AND po.id NOT IN (SELECT production_order_id FROM inventory_moves WHERE voucher_id = ? "
     "AND production_order_id IS NOT NULL AND move_type = 'IN' AND note = 'Nhập thành phẩm') "
     "ORDER BY po.order_no LIMIT 1",
     "Lệnh sản xuất %1 đã nhập thành phẩm%2; hãy xóa chứng từ nhập thành phẩm đó trước (Sản xuất - giá thành > Lệnh "
     "sản xuất: chọn lệnh %1, chọn chứng từ nhập thành phẩm rồi bấm \"Xóa chứng từ đã chọn\")."},
    // An issue that goes must leave the order holding what it returned
    // since: on no day may it have given back more of a material than it
    // was issued (issues less returns of the order and material, by day).
    {DELETION,
     "WITH gone AS (SELECT DISTINCT production_order_id AS o, item_id FROM inventory_moves WHERE voucher_id = ? "
     "AND move_type = 'OUT' AND production_order_id IS NOT NULL), "
     "held AS (SELECT m.production_order_id AS o, m.item_id, m.move_date, "
     "SUM(SUM(CASE WHEN m.move_type = 'OUT' THEN m.quantity WHEN m.note = 'Nhập lại NVL thừa' THEN -m.quantity "
     "ELSE 0 END)) OVER (PARTITION BY m.production_order_id, m.item_id ORDER BY m.move_date) AS qty "
     "FROM inventory_moves m JOIN gone g ON g.o = m.production_order_id AND g.item_id = m.item_id "
     "WHERE m.voucher_id IS NOT ? GROUP BY m.production_order_id, m.item_id, m.move_date) "
     "SELECT po.order_no, i.code, h.move_date AS day, COALESCE((SELECT v.voucher_no FROM inventory_moves r "
     "JOIN vouchers v ON v.id = r.voucher_id WHERE r.production_order_id = h.o AND r.item_id = h.item_id "
     "AND r.move_date = h.move_date AND r.move_type = 'IN' AND r.note = 'Nhập lại NVL thừa' ORDER BY r.id LIMIT 1), "
     "'') FROM held h JOIN production_orders po ON po.id = h.o JOIN items i ON i.id = h.item_id "
     "WHERE h.qty < -0.000001 ORDER BY h.move_date LIMIT 1",
     "Lệnh sản xuất %1 đã nhập lại %2 ngày %3 (chứng từ %4): xóa chứng từ xuất này sẽ để lệnh trả lại nhiều hơn số "
     "đã nhận. Hãy xóa chứng từ nhập lại đó trước (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh %1, chọn chứng "
     "từ %4 rồi bấm \"Xóa chứng từ đã chọn\")."},
    // A return goes back at the average of what the order was issued of the
    // material before it: an issue counted in that average that goes would
    // leave the return at a value the order no longer holds (its cost, and
    // 154, below what it was charged; the stock above it).
    {DELETION,
     "WITH returns AS (SELECT r.id, r.production_order_id AS o, r.item_id, r.move_date, r.voucher_id, r.quantity "
     "FROM inventory_moves r WHERE r.move_type = 'IN' AND r.note = 'Nhập lại NVL thừa' AND EXISTS (SELECT 1 "
     "FROM inventory_moves g WHERE g.voucher_id = ? AND g.move_type = 'OUT' AND g.production_order_id = "
     "r.production_order_id AND g.item_id = r.item_id AND g.id < r.id)), "
     "changes AS (SELECT t.id, t.quantity * (TOTAL(m.quantity * m.unit_cost) / TOTAL(m.quantity) - COALESCE("
     "TOTAL(CASE WHEN m.voucher_id IS NOT ? THEN m.quantity * m.unit_cost END) / "
     "NULLIF(TOTAL(CASE WHEN m.voucher_id IS NOT ? THEN m.quantity END), 0), 0)) AS amount "
     "FROM returns t JOIN inventory_moves m ON m.production_order_id = t.o AND m.item_id = t.item_id "
     "AND m.move_type = 'OUT' AND m.id < t.id GROUP BY t.id) "
     "SELECT po.order_no, i.code, t.move_date AS day, v.voucher_no FROM returns t JOIN changes c ON c.id = t.id "
     "JOIN vouchers v ON v.id = t.voucher_id JOIN production_orders po ON po.id = t.o JOIN items i ON i.id = t.item_id "
     "WHERE ABS(c.amount) >= 0.5 ORDER BY t.move_date, t.id LIMIT 1",
     "Lệnh sản xuất %1 đã nhập lại %2 ngày %3 (chứng từ %4) theo giá xuất bình quân có tính cả chứng từ xuất này: "
     "xóa chứng từ xuất này sẽ để giá trị nhập lại khác với giá lệnh đã nhận. Hãy xóa chứng từ nhập lại đó trước "
     "(Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh %1, chọn chứng từ %4 rồi bấm \"Xóa chứng từ đã chọn\"), xóa "
     "chứng từ xuất này, rồi lập lại chứng từ nhập lại."},
    // A receipt's closing work in progress opened a follow-on order, which
    // goes with the receipt: not while it holds vouchers of its own, whose
    // order would be left without the cost it was carried.
    {DELETION,
     "SELECT po.order_no, v.voucher_no FROM order_cost_entries e JOIN vouchers x ON x.id = e.voucher_id "
     "JOIN production_orders po ON po.id = e.order_id JOIN vouchers v ON v.id = (SELECT o.voucher_id FROM ("
     "SELECT voucher_id FROM inventory_moves WHERE production_order_id = po.id UNION ALL "
     "SELECT voucher_id FROM order_cost_entries WHERE order_id = po.id) o WHERE o.voucher_id <> x.id "
     "ORDER BY o.voucher_id LIMIT 1) "
     "WHERE e.voucher_id = ? AND x.voucher_type = 'NTP' AND e.amount > 0 ORDER BY po.order_no LIMIT 1",
     "Lệnh sản xuất %1 nhận chi phí dở dang chuyển tiếp từ chứng từ nhập thành phẩm này và đã có chứng từ %2 của "
     "riêng nó: xóa chứng từ này sẽ để lại lệnh %1 mà không có chi phí dở dang nó đã nhận. Hãy xóa các chứng từ "
     "khác của lệnh %1 trước (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh %1, chọn chứng từ rồi bấm \"Xóa chứng "
     "từ đã chọn\")."},
    // Likewise the handover for a project.
    {DELETION,
     "SELECT p.code, COALESCE(' (chứng từ ' || v.voucher_no || ')', '') FROM construction_projects p "
     "LEFT JOIN vouchers v ON v.id = p.handover_voucher_id WHERE p.status = 'closed' "
     "AND p.id IN (SELECT project_id FROM project_cost_entries WHERE voucher_id = ?) ORDER BY p.code LIMIT 1",
     "Công trình %1 đã bàn giao%2; hãy xóa chứng từ bàn giao đó trước."},
    // A voucher that bought an asset or tool still in its register: its cost
    // would stay in the register, and be charged, with nothing on the books.
    {EVERY_REMOVAL,
     "SELECT 1 FROM fixed_assets WHERE purchase_voucher_id = ? UNION ALL "
     "SELECT 1 FROM tools WHERE purchase_voucher_id = ? LIMIT 1",
     nullptr, nullptr, nullptr, &register_purchases::removal_refusal},
    // A disposal wrote off what the register had accumulated, this month
    // included, and the item is never proposed again.
    {DELETION,
     "SELECT a.code, COALESCE(' (chứng từ ' || v.voucher_no || ')', '') FROM fixed_assets a LEFT JOIN vouchers v ON "
     "v.id = "
     "a.disposal_voucher_id WHERE a.active = 0 AND a.id IN (SELECT asset_id FROM depreciation_entries "
     "WHERE voucher_id = ?) ORDER BY a.code LIMIT 1",
     "Tài sản %1 của chứng từ này đã được thanh lý%2; hãy xóa chứng từ thanh lý đó trước (Tài sản, công cụ, chi phí > "
     "Sửa tài sản: chọn %1 ở \"Tài sản đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\")."},
    {DELETION,
     "SELECT t.code, COALESCE(' (chứng từ ' || v.voucher_no || ')', '') FROM tools t LEFT JOIN vouchers v ON v.id = "
     "t.disposal_voucher_id "
     "WHERE t.active = 0 AND t.id IN (SELECT tool_id FROM tool_allocation_entries WHERE voucher_id = ?) "
     "ORDER BY t.code LIMIT 1",
     "Công cụ %1 của chứng từ này đã được thanh lý%2; hãy xóa chứng từ thanh lý đó trước (Tài sản, công cụ, chi phí > "
     "Sửa công cụ, chi phí: chọn %1 ở \"Công cụ đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\")."},
    // A later revaluation of the account restated the balance this one left.
    {DELETION,
     "SELECT r.account_code, l.period AS month, COALESCE(v.voucher_no, '') FROM fx_revaluations r "
     "JOIN fx_revaluations l ON l.account_code = r.account_code AND l.period > r.period "
     "LEFT JOIN vouchers v ON v.id = l.voucher_id WHERE r.voucher_id = ? ORDER BY l.period LIMIT 1",
     "Tài khoản %1 đã được đánh giá lại ở kỳ sau (kỳ %2, chứng từ %3); hãy xóa chứng từ đó trước."},
    // A voucher moving an account inside a month revalued since (on or
    // before the revaluation's date, or in its month or an earlier one): the
    // revaluation restated the balance it counted. A new posting there is
    // refused alike (db::refuse_inside_revaluation).
    {EVERY_REMOVAL,
     "SELECT r.account_code, r.period AS month, rv.voucher_no FROM vouchers x CROSS JOIN fx_revaluations r "
     "JOIN vouchers rv ON rv.id = r.voucher_id WHERE x.id = ? "
     "AND (rv.voucher_date >= x.voucher_date OR r.period >= substr(x.voucher_date, 1, 7)) "
     "AND (EXISTS (SELECT 1 FROM journal_lines l WHERE l.voucher_id = x.id AND l.debit_account = r.account_code) "
     "OR EXISTS (SELECT 1 FROM journal_lines l WHERE l.voucher_id = x.id AND l.credit_account = r.account_code)) "
     "AND NOT EXISTS (SELECT 1 FROM fx_revaluations o WHERE o.voucher_id = x.id) "
     "ORDER BY r.period LIMIT 1",
     "Chứng từ này ghi vào TK %1, đã được đánh giá lại tỷ giá kỳ %2 (chứng từ %3): xóa, sửa, bỏ duyệt hay hủy "
     "chứng từ sẽ làm số dư ngoại tệ mà lần đánh giá lại đó đã tính không còn đúng. Hãy xóa chứng từ đánh giá lại "
     "%3 (và các lần đánh giá lại TK %1 của các kỳ sau, nếu có) trước (Đa tiền tệ > Đánh giá lại cuối kỳ: chọn TK "
     "và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ này\"), sửa chứng từ rồi đánh giá lại tỷ giá."},
    OFFSET_HALF,
    FEE_OF_RECEIPT,
    {EVERY_REMOVAL, RAISES_LOWERED_SQL, nullptr, nullptr, nullptr, &raises_lowered},
    // The vouchers of an assembly go together, so no reversal takes one alone.
    {VOIDING, "SELECT voucher_no FROM vouchers WHERE id = ? AND operation_id IS NOT NULL AND voucher_type <> 'PKT'",
     "Chứng từ này thuộc phiếu lắp ráp/tháo dỡ %1 gồm nhiều chứng từ cùng số; hủy riêng chứng từ này sẽ để lại "
     "giá trị trên tài khoản dở dang. Hãy xóa phiếu %1 (các chứng từ cùng số được xóa cùng)."},

    owned("SELECT 1 FROM sales_quotes WHERE converted_voucher_id = ?", "liên kết với báo giá bán hàng", true),
    owned("SELECT 1 FROM purchase_orders WHERE converted_voucher_id = ?", "liên kết với đơn đặt hàng mua", true),
    owned("SELECT 1 FROM vouchers h WHERE h.id = ? AND h.voided_voucher_id IN ("
          "SELECT voided_conversion_id FROM sales_quotes UNION SELECT voided_conversion_id FROM purchase_orders)",
          "liên kết với báo giá/đơn đặt hàng đã trả lại khi hủy", true),
    owned("SELECT po.order_no FROM inventory_moves m JOIN production_orders po ON po.id = m.production_order_id "
          "WHERE m.voucher_id = ? ORDER BY po.order_no LIMIT 1",
          "dòng nhập/xuất kho của lệnh sản xuất", false, DELETE_PRODUCTION_INSTEAD),
    owned("SELECT 1 FROM inventory_moves WHERE voucher_id = ?", "dòng nhập/xuất kho", true),
    // A void of a voucher that moved stock stands where it was written among
    // the moves, even one that wrote none: the queue would post it again
    // after every move since.
    owned("SELECT 1 FROM vouchers h JOIN inventory_moves m ON m.voucher_id = h.voided_voucher_id WHERE h.id = ?",
          "dòng nhập/xuất kho của chứng từ được hủy", true),
    // A payroll voucher goes whole with its month's rows, from the payroll
    // page: a reversal would leave the employees paid.
    {VOIDING, "SELECT period AS month FROM payroll_entries WHERE voucher_id = ? LIMIT 1",
     "Chứng từ này là bảng lương kỳ %1: hóa đơn hủy không đảo ngược được các dòng lương của nhân viên, nên không thể "
     "hủy. Hãy xóa bảng lương kỳ %1 (Nhân sự, tiền lương > Bảng lương, nút \"Xóa bảng lương kỳ này\"; các dòng lương "
     "được xóa cùng) rồi lập lại nếu cần."},
    {UNAPPROVAL, "SELECT 1 FROM payroll_entries WHERE voucher_id = ?", nullptr, "bút toán lương"},
    owned("SELECT po.order_no FROM order_cost_entries e JOIN production_orders po ON po.id = e.order_id "
          "WHERE e.voucher_id = ? ORDER BY po.order_no LIMIT 1",
          "chi phí lệnh sản xuất", false, DELETE_PRODUCTION_INSTEAD),
    owned("SELECT po.order_no FROM order_outputs o JOIN production_orders po ON po.id = o.order_id "
          "WHERE o.voucher_id = ? ORDER BY po.order_no LIMIT 1",
          "thành phẩm của lệnh sản xuất", false, DELETE_PRODUCTION_INSTEAD),
    owned("SELECT 1 FROM project_cost_entries WHERE voucher_id = ?", "chi phí công trình"),
    owned("SELECT 1 FROM fx_revaluations WHERE voucher_id = ?", "đánh giá lại ngoại tệ"),
    owned("SELECT 1 FROM off_balance_entries WHERE voucher_id = ?", "bút toán tài khoản ngoài bảng"),
    owned("SELECT period AS month FROM depreciation_entries WHERE voucher_id = ? LIMIT 1", "khấu hao tài sản cố định",
          false, DELETE_DEPRECIATION_INSTEAD),
    owned("SELECT period AS month FROM tool_allocation_entries WHERE voucher_id = ? LIMIT 1", "phân bổ công cụ dụng cụ",
          false, DELETE_ALLOCATION_INSTEAD),
    // A later cost of before sits in its receipts' unit cost, which no
    // reversal takes off; one that entered the stock on its own date is
    // reversed on the void's.
    owned("SELECT 1 FROM purchase_cost_allocations WHERE voucher_id = ? AND in_receipt_cost = 1",
          "phân bổ chi phí thu mua vào giá nhập kho"),
    owned("SELECT 1 FROM purchase_cost_allocations WHERE voucher_id = ?", "phân bổ chi phí thu mua vào giá nhập kho",
          true),
    owned("SELECT code FROM fixed_assets WHERE disposal_voucher_id = ? ORDER BY code LIMIT 1",
          "tài sản cố định đã thanh lý", false, DELETE_ASSET_DISPOSAL_INSTEAD),
    owned("SELECT code FROM tools WHERE disposal_voucher_id = ? ORDER BY code LIMIT 1", "công cụ dụng cụ đã thanh lý",
          false, DELETE_TOOL_DISPOSAL_INSTEAD),
    owned("SELECT 1 FROM construction_projects WHERE handover_voucher_id = ?", "công trình đã kết chuyển giá thành"),
};

// The rule's row for the voucher, when the rule holds.
std::optional<Row> holds(Connection& conn, const Rule& rule, qint64 voucher_id) {
    const QString sql = QString::fromUtf8(rule.sql);
    const Params params(static_cast<size_t>(sql.count(QLatin1Char('?'))), voucher_id);
    return query_one(conn, sql, params);
}

// `text` with each %1, %2, ... replaced by the row's column of that place,
// in one pass over the text, so that a column holding "%2" stays as it is.
QString filled(const char* text_utf8, const Row& row) {
    const QString text = QString::fromUtf8(text_utf8);
    QString message;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int column = i + 1 < text.size() ? text.at(i + 1).digitValue() : -1;
        if (text.at(i) == QLatin1Char('%') && column >= 1 && column <= row.size()) {
            const QString value = row[column - 1].toString();
            const QString& name = row.columns().at(column - 1);
            message += name == QLatin1String("month") ? date_utils::format_month_vn(value)
                       : name == QLatin1String("day") ? date_utils::format_date_vn(value)
                                                      : value;
            ++i;
        } else {
            message += text.at(i);
        }
    }
    return message;
}

[[noreturn]] void refuse(const Rule& rule, const Row& row, Removal removal) {
    if (rule.message) throw RefusalError(filled(rule.message, row));
    const QString label = QString::fromUtf8(rule.label);
    if (removal == Removal::voiding)
        throw RefusalError(QStringLiteral("Chứng từ này có %1 đi kèm mà hóa đơn hủy không đảo ngược được, nên không "
                                          "thể hủy.")
                               .arg(label) +
                           (rule.instead ? QStringLiteral(" ") + filled(rule.instead, row) : QString()));
    throw RefusalError(QStringLiteral("Chứng từ này có %1 đi kèm mà hàng chờ duyệt không giữ được, nên không thể bỏ "
                                      "duyệt. ")
                           .arg(label) +
                       (rule.instead ? filled(rule.instead, row)
                                     : QStringLiteral("Hãy sửa hoặc xóa chứng từ ở màn hình đã lập ra nó.")));
}

}  // namespace

GoneVoucher gone_voucher(Connection& conn, qint64 voucher_id) {
    GoneVoucher gone{false, QStringLiteral("Không tìm thấy chứng từ (có thể đã bị xóa).")};
    // The audit triggers write "Xóa chứng từ <number> (<type>) ngày ..." and
    // "Tạo chứng từ <number> (<type>) ngày ...": a save replacing a voucher
    // deletes it and creates its new version under the same number.
    const QString deleted_verb = QStringLiteral("Xóa chứng từ ");
    const QString created_verb = QStringLiteral("Tạo chứng từ ");
    const auto deletion = query_one(conn,
                                    QStringLiteral("SELECT id, summary, username, logged_at FROM audit_log "
                                                   "WHERE table_name='vouchers' AND action='DELETE' AND record_id=? "
                                                   "ORDER BY id DESC LIMIT 1"),
                                    {voucher_id});
    if (!deletion) return gone;
    const QString summary = deletion->text(QStringLiteral("summary"));
    const qsizetype type_end = summary.indexOf(QLatin1Char(')'));
    if (!summary.startsWith(deleted_verb) || type_end < 0) return gone;
    const QString key = summary.mid(deleted_verb.size(), type_end + 1 - deleted_verb.size());
    const QString number = key.left(key.lastIndexOf(QStringLiteral(" (")));
    // The new version is created in the same save, right after.
    for (const Row& created : query(conn,
                                    QStringLiteral("SELECT summary FROM audit_log WHERE table_name='vouchers' "
                                                   "AND action='INSERT' AND id > ? ORDER BY id LIMIT 20"),
                                    {deletion->integer(QStringLiteral("id"))}))
        if (created.text(QStringLiteral("summary")).startsWith(created_verb + key + QLatin1Char(' '))) {
            gone.replaced = true;
            break;
        }
    const QString user = deletion->text(QStringLiteral("username")).isEmpty()
                             ? QStringLiteral("không rõ")
                             : deletion->text(QStringLiteral("username"));
    const QString when = date_utils::format_stamp_vn(deletion->text(QStringLiteral("logged_at")));
    gone.message = gone.replaced
                       ? QStringLiteral(
                             "Chứng từ %1 đã được sửa và lưu ở nơi khác lúc %2 (người sửa: %3), sau khi form này "
                             "mở nó. Form này không ghi đè lên bản đã lưu đó: hãy mở lại chứng từ %1 để xem rồi sửa "
                             "tiếp.")
                             .arg(number, when, user)
                       : QStringLiteral("Chứng từ %1 không còn trong sổ: đã bị xóa lúc %2 (người xóa: %3).")
                             .arg(number, when, user);
    return gone;
}

std::vector<qint64> vouchers_deleted_with(Connection& conn, qint64 voucher_id) {
    std::vector<qint64> ids{voucher_id};
    // The other vouchers of its operation; a receipt and the vouchers of its
    // fees (or their voids), from either.
    for (const Row& row :
         query(conn,
               QStringLiteral("SELECT o.id FROM vouchers v JOIN vouchers o "
                              "ON o.operation_id = v.operation_id AND o.id <> v.id "
                              "WHERE v.id = ?1 "
                              "UNION SELECT r.id FROM vouchers v JOIN vouchers r "
                              "ON r.id = v.fee_of_voucher_id WHERE v.id = ?1 "
                              "UNION SELECT o.id FROM vouchers o WHERE o.fee_of_voucher_id IS NOT NULL "
                              "AND o.fee_of_voucher_id = COALESCE((SELECT fee_of_voucher_id FROM "
                              "vouchers WHERE id = ?1), ?1) AND o.id <> ?1 ORDER BY 1"),
               {voucher_id}))
        ids.push_back(row[0].toLongLong());
    return ids;
}

QStringList numbers_deleted_with(Connection& conn, qint64 voucher_id) {
    QStringList numbers;
    const std::vector<qint64> together = vouchers_deleted_with(conn, voucher_id);
    for (size_t i = 1; i < together.size(); ++i)
        numbers << scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {together[i]}).toString();
    return numbers;
}

namespace {

// The refusals of deleting `removed` (a voucher and those that go with it).
void check_deletion_of(Connection& conn, const std::vector<qint64>& removed, const StockCheck& stock_check) {
    for (const qint64 id : removed) {
        const auto voucher = query_one(conn, QStringLiteral("SELECT voucher_date FROM vouchers WHERE id=?"), {id});
        if (!voucher) throw RefusalError(gone_voucher(conn, id).message);
        const QString voucher_date = voucher->text(QStringLiteral("voucher_date"));
        if (is_date_locked(conn, voucher_date)) {
            throw RefusalError(QStringLiteral("Ngày ") + date_utils::format_date_vn(voucher_date) +
                               QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể xóa chứng từ."));
        }
        vat_invoices::refuse_removal_in_lock(conn, id, QStringLiteral("xóa chứng từ"));
        vat_offset_guard::refuse_removal_after_offset(conn, id, QStringLiteral("xóa"));
    }
    if (stock_check) stock_check(removed);
    for (const qint64 id : removed) check_voucher_links(conn, id);
}

}  // namespace

void delete_voucher(Connection& conn, qint64 voucher_id, const StockCheck& stock_check) {
    Tx tx(conn);
    const std::vector<qint64> removed = vouchers_deleted_with(conn, voucher_id);
    check_deletion_of(conn, removed, stock_check);
    for (const qint64 id : removed) exec(conn, QStringLiteral("DELETE FROM vouchers WHERE id=?"), {id});
    tx.commit();
}

void check_einvoice_not_sent(Connection& conn, qint64 voucher_id) {
    const Rule& sent = RULES[0];
    if (const auto row = holds(conn, sent, voucher_id)) refuse(sent, *row, Removal::deletion);
}

void check_voucher_links(Connection& conn, qint64 voucher_id, Removal removal) {
    const unsigned asked = bit(removal);
    for (const Rule& rule : RULES) {
        if ((rule.refuses & asked) == 0) continue;
        if (const auto row = holds(conn, rule, voucher_id)) {
            if (rule.compose) throw RefusalError(rule.compose(conn, voucher_id));
            refuse(rule, *row, removal);
        }
    }
}

void check_replaceable(Connection& conn, qint64 voucher_id) {
    if (const auto row = holds(conn, OFFSET_HALF, voucher_id)) refuse(OFFSET_HALF, *row, Removal::unapproval);
    if (const auto row = holds(conn, FEE_OF_RECEIPT, voucher_id)) refuse(FEE_OF_RECEIPT, *row, Removal::unapproval);
    const std::vector<qint64> together = vouchers_deleted_with(conn, voucher_id);
    if (together.size() > 1)
        throw RefusalError(QStringLiteral("Chứng từ này được lập cùng %1 chứng từ khác và chỉ được xóa cùng chúng, nên "
                                          "không thể sửa riêng. Hãy xóa chứng từ rồi lập lại.")
                               .arg(together.size() - 1));
}

std::optional<QString> owned_rows_label(Connection& conn, qint64 voucher_id) {
    for (const Rule& rule : RULES)
        if (rule.label && holds(conn, rule, voucher_id)) return QString::fromUtf8(rule.label);
    return std::nullopt;
}

namespace {

// Where adjusting invoices are kept, in the books and in the queue: the
// headers naming the invoice, the register's rows and the column naming
// their header.
struct AdjustmentPlace {
    const char* headers;
    const char* rows;
    const char* row_header;
};
constexpr AdjustmentPlace ADJUSTMENT_PLACES[2] = {{"vouchers", "vat_invoices", "voucher_id"},
                                                  {"pending_vouchers", "pending_vat_invoices", "pending_voucher_id"}};

}  // namespace

KeptAdjustments::KeptAdjustments(Connection& conn, qint64 old_id) : conn_(conn) {
    for (size_t i = 0; i < held_.size(); ++i) {
        const QString headers = QString::fromLatin1(ADJUSTMENT_PLACES[i].headers);
        for (const Row& r :
             query(conn, QStringLiteral("SELECT id FROM %1 WHERE adjusted_voucher_id = ?").arg(headers), {old_id}))
            held_[i].push_back(r.integer(QStringLiteral("id")));
        exec(conn,
             QStringLiteral("UPDATE %1 SET adjusted_voucher_id = NULL WHERE adjusted_voucher_id = ?").arg(headers),
             {old_id});
    }
}

void KeptAdjustments::to(qint64 new_id) {
    for (size_t i = 0; i < held_.size(); ++i) {
        const AdjustmentPlace& place = ADJUSTMENT_PLACES[i];
        for (const qint64 id : held_[i]) {
            exec(conn_,
                 QStringLiteral("UPDATE %1 SET adjusted_voucher_id = ? WHERE id = ?")
                     .arg(QString::fromLatin1(place.headers)),
                 {new_id, id});
            exec(conn_,
                 QStringLiteral("UPDATE %1 SET related_voucher_id = ? WHERE %2 = ? AND kind = 'adjustment'")
                     .arg(QString::fromLatin1(place.rows), QString::fromLatin1(place.row_header)),
                 {new_id, id});
        }
    }
    if (!held_[0].empty() || !held_[1].empty()) refuse_unheld_adjustments(new_id);
}

void KeptAdjustments::refuse_unheld_adjustments(qint64 new_id) {
    // Per side and rate of an adjusting invoice that stands (in the books,
    // no void naming it) or waits in the queue: what the new version
    // invoices at the rate, and what it holds with every adjustment of the
    // rate in the books and their voids, and the decreases waiting (approved
    // again, they come off it; an increase waiting may be rejected).
    const auto unheld = query_one(
        conn_,
        QStringLiteral(
            "WITH adjusting AS (SELECT r.side, r.rate, h.id, h.voucher_no, 0 AS waiting, r.goods "
            "FROM vouchers h JOIN vat_invoices r ON r.voucher_id = h.id AND r.kind = 'adjustment' "
            "AND r.related_voucher_id = h.adjusted_voucher_id WHERE h.adjusted_voucher_id = ?1 "
            "AND NOT EXISTS (SELECT 1 FROM vouchers x WHERE x.voided_voucher_id = h.id) "
            "UNION ALL SELECT r.side, r.rate, p.id, p.voucher_no, 1, r.goods FROM pending_vouchers p "
            "JOIN pending_vat_invoices r ON r.pending_voucher_id = p.id AND r.kind = 'adjustment' "
            "AND r.related_voucher_id = p.adjusted_voucher_id WHERE p.adjusted_voucher_id = ?1), "
            "adjusted AS (SELECT side, rate, TOTAL(goods) AS goods, "
            "TOTAL(CASE WHEN waiting = 1 AND goods < 0 THEN goods ELSE 0 END) AS waiting_lowered "
            "FROM adjusting GROUP BY side, rate), "
            "held AS (SELECT a.side, a.rate, a.goods AS adjusted, "
            "(SELECT COUNT(*) FROM vat_invoices i WHERE i.voucher_id = ?1 AND i.kind = 'invoice' AND i.side = a.side "
            "AND i.rate = a.rate) AS invoiced, "
            "a.waiting_lowered + (SELECT TOTAL(r.goods) FROM vat_invoices r WHERE r.side = a.side AND r.rate = a.rate "
            "AND ((r.voucher_id = ?1 AND r.kind = 'invoice') OR (r.related_voucher_id = ?1 AND r.kind = 'adjustment') "
            "OR (r.kind = 'void' AND r.related_voucher_id IN (SELECT id FROM vouchers WHERE adjusted_voucher_id = "
            "?1)))) AS remaining, "
            "(SELECT TOTAL(i.goods) FROM vat_invoices i WHERE i.voucher_id = ?1 AND i.kind = 'invoice' "
            "AND i.side = a.side AND i.rate = a.rate) AS goods FROM adjusted a), "
            "first AS (SELECT side, rate, id, voucher_no, waiting, "
            "ROW_NUMBER() OVER (PARTITION BY side, rate ORDER BY waiting, id) AS n FROM adjusting) "
            "SELECT held.*, f.voucher_no, f.waiting, o.voucher_no AS invoice_no FROM held JOIN first f "
            "ON f.side = held.side AND f.rate = held.rate AND f.n = 1 JOIN vouchers o ON o.id = ?1 "
            "WHERE held.invoiced = 0 OR held.remaining < -0.5 ORDER BY f.waiting, f.id LIMIT 1"),
        {new_id});
    if (!unheld) return;
    const QString rate = vat_invoices::rate_label(unheld->text(QStringLiteral("rate")));
    const double adjusted = unheld->real(QStringLiteral("adjusted"));
    const QString change =
        unheld->integer(QStringLiteral("invoiced")) == 0
            ? QStringLiteral("bản sửa của hóa đơn không còn dòng hàng thuế suất %1").arg(rate)
            : QStringLiteral(
                  "bản sửa của hóa đơn chỉ có %1 giá trị hàng ở thuế suất %2, ít hơn số đã điều chỉnh giảm %3")
                  .arg(numtext::money(unheld->real(QStringLiteral("goods"))), rate,
                       numtext::money(unheld->real(QStringLiteral("goods")) -
                                      unheld->real(QStringLiteral("remaining"))));
    const QString adjusting = unheld->text(QStringLiteral("voucher_no"));
    const bool waiting = unheld->integer(QStringLiteral("waiting")) == 1;
    throw RefusalError(
        QStringLiteral("Hóa đơn %1 đang được điều chỉnh %2 ở thuế suất %3 bởi hóa đơn %4: %5, nên không thể lưu. Hãy "
                       "%6 trước, sửa hóa đơn rồi lập lại hóa đơn điều chỉnh nếu cần.")
            .arg(unheld->text(QStringLiteral("invoice_no")),
                 adjusted < 0 ? QStringLiteral("giảm") : QStringLiteral("tăng"), rate,
                 waiting ? adjusting + QStringLiteral(" đang chờ duyệt") : adjusting, change,
                 waiting ? QStringLiteral("từ chối hóa đơn điều chỉnh %1 (Duyệt / Bỏ duyệt chứng từ)").arg(adjusting)
                         : QStringLiteral("hủy (hoặc xóa) hóa đơn điều chỉnh %1").arg(adjusting)));
}

}  // namespace db
