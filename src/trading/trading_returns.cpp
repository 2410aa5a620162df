// Returns and price reductions: the corrections of a trade already booked.
#include "core/errors.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "ledger/partner_accounts.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "trading/trading_vouchers.h"

#include <algorithm>

namespace trading_vouchers {

namespace {

// The item's inventory account; an unknown item is refused.
QString item_account(db::Connection& conn, qint64 item_id) {
    const std::optional<db::Row> item = _get_item(conn, item_id);
    if (!item) throw RefusalError(QStringLiteral("Không tìm thấy vật tư/hàng hóa đã chọn."));
    return item->text(QStringLiteral("account_code"));
}

void refuse_no_amount(double goods_amount, double vat_rate, const std::optional<QString>& vat_mark) {
    db::refuse_invalid_amount(goods_amount, QStringLiteral("Số tiền giảm giá"));
    // The books keep whole đồng: an amount that rounds to 0 is 0.
    if (!(numtext::sql_round(goods_amount, 0) > 0))
        throw RefusalError(QStringLiteral("Số tiền giảm giá phải lớn hơn 0."));
    db::refuse_invalid_figure(vat_rate, QStringLiteral("Thuế suất GTGT"));
    refuse_invalid_vat_mark(vat_rate, vat_mark);
}

// The one stock movement of a return, in the warehouse given, carrying the
// return's mark.
void add_return_move(db::Connection& conn, qint64 item_id, const QString& date, const QString& type, double quantity,
                     double unit_cost, qint64 voucher_id, const QString& note, const std::optional<QString>& vat_mark,
                     std::optional<qint64> warehouse_id) {
    db::write_stock_move(conn, {.item_id = item_id,
                                .date = date,
                                .type = type,
                                .quantity = quantity,
                                .unit_cost = unit_cost,
                                .voucher_id = voucher_id,
                                .note = note,
                                .warehouse_id = warehouse_id,
                                .vat_mark = vat_mark});
}

// The register row of a return or reduction: the document's goods value and
// VAT at its own rate (or mark), lowering the invoices of its side.
void record_reduction(db::Connection& conn, qint64 voucher_id, vat_invoices::Side side, double vat_rate,
                      const std::optional<QString>& vat_mark, double goods, double vat) {
    vat_invoices::record(conn, voucher_id,
                         {{side, vat_invoices::Kind::adjustment, rate_written(vat_rate, vat_mark),
                           0.0 - vat_invoices::as_stored(goods), 0.0 - vat_invoices::as_stored(vat)}});
    // Its lines keep what it recorded, so that its records say it again.
    vat_invoices::stamp_document(conn, voucher_id, rate_written(vat_rate, vat_mark), goods);
}

// Where a return to the supplier leaves from: the warehouse chosen, which
// must hold it on the date and after, or the warehouses holding the goods
// (inventory::issue_parts). Inside an edit its watch judges the warehouses.
std::vector<inventory::IssuePart> return_parts(db::Connection& conn, qint64 item_id, const QString& date,
                                               double quantity, const QString& label,
                                               std::optional<qint64> warehouse_id) {
    const bool edit = stock_guard::in_edit();
    if (!warehouse_id) return inventory::issue_parts(conn, item_id, date, quantity, label, !edit);
    if (edit) return {{warehouse_id, quantity}};
    try {
        inventory::refuse_beyond_position(conn, item_id, date, quantity, {.warehouse_id = warehouse_id}, label,
                                          inventory::warehouse_words(conn, warehouse_id));
    } catch (const RefusalError& e) {
        // The way round: another warehouse, or the ones holding the goods.
        throw RefusalError(e.message() +
                           QStringLiteral(" Hãy chọn kho khác, hoặc chọn xuất từ các kho đang giữ hàng."));
    }
    return {{warehouse_id, quantity}};
}

const QString OUTPUT_VAT_NOTE = QStringLiteral("Giảm thuế GTGT đầu ra");
const QString INPUT_VAT_NOTE = QStringLiteral("Giảm thuế GTGT đầu vào");

}  // namespace

qint64 sales_return(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                    std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                    const QString& description, const QString& payment_account,
                    const std::optional<QString>& vat_mark) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    _refuse_invalid_line({.item_id = item_id,
                          .quantity = quantity,
                          .unit_price = unit_price,
                          .vat_rate = vat_rate,
                          .vat_mark = vat_mark});
    const QString account = item_account(conn, item_id);
    partner_accounts::refuse_missing_partner(partner_id, payment_account);

    // Goods with nothing on hand (or held at no value) come back at the
    // price they were sold at.
    double restock_cost = inventory::average_cost(conn, item_id, date);
    if (restock_cost == 0) restock_cost = unit_price;
    if (const auto kept = inventory::kept_cost(item_id, date, QStringLiteral("IN"), quantity)) restock_cost = *kept;
    const double goods_value = quantity * unit_price;
    const double vat = goods_value * vat_rate / 100;

    stock_guard::Watch watch(conn);
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("HBTL"), description, partner_id);
    _add_line(conn, voucher_id, QStringLiteral("521"), payment_account, goods_value,
              QStringLiteral("Hàng bán bị trả lại"));
    _add_line(conn, voucher_id, QStringLiteral("3331"), payment_account, vat, OUTPUT_VAT_NOTE);
    _add_line(conn, voucher_id, account, QStringLiteral("632"), quantity * restock_cost,
              QStringLiteral("Nhập lại kho hàng bị trả lại"));
    add_return_move(conn, item_id, date, QStringLiteral("IN"), quantity, restock_cost, voucher_id,
                    QStringLiteral("Hàng bán bị trả lại nhập kho"), vat_mark, inventory::default_warehouse_id(conn));
    record_reduction(conn, voucher_id, vat_invoices::Side::output, vat_rate, vat_mark, goods_value, vat);
    watch.check(QStringLiteral("nhập hàng bán bị trả lại"));
    tx.commit();
    return voucher_id;
}

qint64 sales_discount(db::Connection& conn, double goods_amount, double vat_rate, std::optional<qint64> partner_id,
                      const QString& date, const QString& voucher_no, const QString& description,
                      const QString& payment_account, const std::optional<QString>& vat_mark) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    refuse_no_amount(goods_amount, vat_rate, vat_mark);
    partner_accounts::refuse_missing_partner(partner_id, payment_account);
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("GGHB"), description, partner_id);
    _add_line(conn, voucher_id, QStringLiteral("521"), payment_account, goods_amount,
              QStringLiteral("Giảm giá hàng bán"));
    _add_line(conn, voucher_id, QStringLiteral("3331"), payment_account, goods_amount * vat_rate / 100,
              OUTPUT_VAT_NOTE);
    record_reduction(conn, voucher_id, vat_invoices::Side::output, vat_rate, vat_mark, goods_amount,
                     goods_amount * vat_rate / 100);
    tx.commit();
    return voucher_id;
}

qint64 purchase_discount(db::Connection& conn, qint64 item_id, double goods_amount, double vat_rate,
                         std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                         const QString& description, const QString& payable_account,
                         const std::optional<QString>& vat_mark) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    refuse_no_amount(goods_amount, vat_rate, vat_mark);
    // The item's own account: a reduction on materials or tools lowers 152
    // or 153, not 156.
    const QString account = item_account(conn, item_id);
    partner_accounts::refuse_missing_partner(partner_id, payable_account);
    stock_guard::Watch watch(conn);
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("GGHM"), description, partner_id);
    // The units held on its date take the reduction by their number: those
    // still held from then on are worth less by their part, as far as they
    // hold value; the part of the units sold since lowers their cost of
    // sales.
    const QString note = QStringLiteral("Giảm giá hàng mua");
    const double reduction = numtext::sql_round(goods_amount, 0);
    const double held = inventory::lower_stock_value(conn, item_id, date, reduction, voucher_id, note, true);
    _add_line(conn, voucher_id, payable_account, account, held, note);
    _add_line(conn, voucher_id, payable_account, QStringLiteral("632"), reduction - held,
              QStringLiteral("Giảm giá hàng mua đã bán"));
    _add_line(conn, voucher_id, payable_account, QStringLiteral("1331"), goods_amount * vat_rate / 100, INPUT_VAT_NOTE);
    record_reduction(conn, voucher_id, vat_invoices::Side::input, vat_rate, vat_mark, reduction,
                     goods_amount * vat_rate / 100);
    watch.check(QStringLiteral("giảm giá hàng mua"));
    tx.commit();
    return voucher_id;
}

qint64 purchase_return(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                       std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                       const QString& description, const QString& payable_account,
                       const std::optional<QString>& vat_mark, std::optional<qint64> warehouse_id) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    _refuse_invalid_line({.item_id = item_id,
                          .quantity = quantity,
                          .unit_price = unit_price,
                          .vat_rate = vat_rate,
                          .vat_mark = vat_mark});
    const QString action = QStringLiteral("xuất trả lại người bán");
    const QString label = QStringLiteral("Số lượng trả lại");
    const double unit_cost = inventory::check_issue_stock(conn, item_id, date, quantity, label, action);
    const std::vector<inventory::IssuePart> parts = return_parts(conn, item_id, date, quantity, label, warehouse_id);
    stock_guard::Watch watch(conn);
    const QString account = item_account(conn, item_id);
    partner_accounts::refuse_missing_partner(partner_id, payable_account);

    const double goods_value = quantity * unit_price;
    const double stock_out = quantity * unit_cost;
    const QString difference_note = QStringLiteral("Chênh lệch giá trả lại so với giá vốn");

    // The item account loses exactly the stock-out value; the supplier is
    // debited with the goods value; the difference goes to 632.
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("XTL"), description, partner_id);
    // Each figure is booked in whole đồng as the journal keeps it, and the
    // difference from them, so that the supplier's lines add up to the goods
    // value the register of invoices records.
    const double booked = numtext::sql_round(std::min(goods_value, stock_out), 0);
    _add_line(conn, voucher_id, payable_account, account, booked, QStringLiteral("Xuất trả lại hàng cho NCC"));
    if (goods_value > stock_out)
        _add_line(conn, voucher_id, payable_account, QStringLiteral("632"), numtext::sql_round(goods_value, 0) - booked,
                  difference_note);
    else if (stock_out > goods_value)
        _add_line(conn, voucher_id, QStringLiteral("632"), account, numtext::sql_round(stock_out, 0) - booked,
                  difference_note);
    _add_line(conn, voucher_id, payable_account, QStringLiteral("1331"), goods_value * vat_rate / 100, INPUT_VAT_NOTE);
    record_reduction(conn, voucher_id, vat_invoices::Side::input, vat_rate, vat_mark, goods_value,
                     goods_value * vat_rate / 100);
    for (const inventory::IssuePart& part : parts)
        add_return_move(conn, item_id, date, QStringLiteral("OUT"), part.quantity, unit_cost, voucher_id,
                        QStringLiteral("Xuất trả lại NCC"), vat_mark, part.warehouse_id);
    watch.check(action);
    tx.commit();
    return voucher_id;
}

}  // namespace trading_vouchers
