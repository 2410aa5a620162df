// The trading posting engine.
#include "trading/trading_vouchers.h"

#include "ledger/entered_invoices.h"
#include "trading/fee_vouchers.h"

#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/register_purchases.h"
#include "core/stock_moves.h"
#include "core/vat_invoices.h"
#include "ledger/partner_accounts.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace trading_vouchers {

namespace {

// An absent id becomes an invalid QVariant, so it stays distinct from a real id of 0 when it is
// bound to a statement.
QVariant opt(std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); }

// A line's mark as it is stored: no value for none or an empty text.
std::optional<QString> stored_mark(const std::optional<QString>& mark) {
    // Screens may hand over an empty text where no mark was chosen; folding it into no value here
    // lets the callers below test one case instead of two.
    if (!mark || mark->isEmpty()) return std::nullopt;
    return mark;
}

// Two texts for one refusal: the first speaks of one among several lines and serves the postings
// of many lines, the second serves the postings of a single item.
const QString MISSING_LINE_ITEM = QStringLiteral("Không tìm thấy vật tư/hàng hóa cho 1 trong các dòng đã chọn.");
const QString MISSING_ITEM = QStringLiteral("Không tìm thấy vật tư/hàng hóa đã chọn.");
const QString SALE_ACTION = QStringLiteral("bán hàng");
const QString SALE_QUANTITY = QStringLiteral("Số lượng bán");

// The row is moved out of the local optional and returned by value, so the caller owns it and may
// keep it past later statements.
db::Row item_or_refuse(db::Connection& conn, qint64 item_id, const QString& message) {
    std::optional<db::Row> item = _get_item(conn, item_id);
    if (!item) throw RefusalError(message);
    return std::move(*item);
}

// The items rows of the lines' items, by id, read in one statement. An item
// id that no row has is missing from the map.
std::map<qint64, db::Row> items_of_lines(db::Connection& conn, const std::vector<TradingLine>& lines) {
    // An item that stands on two lines puts its id in the list twice; IN still returns its row
    // once, so the map holds one row per item. The callers refuse an empty list of lines before
    // they come here, so the IN list has at least one id.
    std::vector<qint64> ids;
    for (const TradingLine& line : lines) ids.push_back(line.item_id);
    // db::placeholders fills params while it writes the question marks, so the text must be built
    // before the query is run with them.
    db::Params params;
    const QString sql =
        QStringLiteral("SELECT * FROM items WHERE id IN (") + db::placeholders(ids, params) + QStringLiteral(")");
    std::map<qint64, db::Row> items;
    for (db::Row& row : db::query(conn, sql, params)) {
        // The id is read before the row is moved into the map; after the move the row no longer
        // holds its columns.
        const qint64 id = row.integer(QStringLiteral("id"));
        items.emplace(id, std::move(row));
    }
    return items;
}

// The line's item row; an item that no row has ends the posting.
const db::Row& line_item(const std::map<qint64, db::Row>& items, const TradingLine& line) {
    // The reference returned points into the map, so the map must outlive its use. Both callers
    // keep it in a local that lasts through their loop. By then the voucher's header is already
    // written, and it is the uncommitted db::Tx that takes it back when this throws.
    const auto found = items.find(line.item_id);
    if (found == items.end()) throw RefusalError(MISSING_LINE_ITEM);
    return found->second;
}

// The line's warehouse, or the default one when it names none (or 0).
std::optional<qint64> line_warehouse(const std::optional<qint64>& warehouse_id,
                                     const std::optional<qint64>& default_warehouse) {
    // A 0 counts as no choice, as a missing value does. When there is no default warehouse either,
    // the result is no value and the move is written without a warehouse.
    if (warehouse_id && *warehouse_id != 0) return warehouse_id;
    return default_warehouse;
}

// One "OUT" move of a sale, carrying the line's rate and mark, and the sale
// price it was made at.
void write_sale_issue(db::Connection& conn, qint64 voucher_id, const QString& voucher_no, const QString& date,
                      qint64 item_id, double quantity, double unit_price, double unit_cost,
                      const std::optional<QString>& lot_no, std::optional<qint64> warehouse_id, double vat_rate,
                      const std::optional<QString>& vat_mark = std::nullopt) {
    // unit_cost, not the sale price, is the value the goods leave the stock at. The sale price
    // goes to the price history below.
    db::write_stock_move(conn, {.item_id = item_id,
                                .date = date,
                                .type = QStringLiteral("OUT"),
                                .quantity = quantity,
                                .unit_cost = unit_cost,
                                .voucher_id = voucher_id,
                                .note = QStringLiteral("Xuất bán hàng"),
                                .warehouse_id = warehouse_id,
                                .lot_no = lot_no,
                                .vat_mark = vat_mark,
                                .vat_rate = vat_rate});
    // One history row is written per sold line, so an item sold on two lines of one invoice at two
    // prices leaves both prices, tied to the voucher by its id as well as its number.
    db::exec_kept(conn,
                  QStringLiteral("INSERT INTO item_price_history (item_id, price_date, sale_price, voucher_no, "
                                 "voucher_id) VALUES (?, ?, ?, ?, ?)"),
                  {item_id, date, unit_price, voucher_no, voucher_id});
}

// The three journal lines of one sold line: revenue, output VAT, cost of
// sales. `item_name` is appended to the notes when given.
void write_sale_lines(db::Connection& conn, qint64 voucher_id, const QString& receivable_account,
                      const QString& inventory_account, double revenue, double vat, double cost,
                      const std::optional<QString>& item_name, const std::optional<QString>& department) {
    // Takes the base text as UTF-8 bytes because the notes are Vietnamese. With an item name the
    // note reads "Giá vốn hàng bán: <name>", without one it is the base text alone.
    auto note = [&](const char* text) {
        const QString base = QString::fromUtf8(text);
        return item_name ? base + QStringLiteral(": ") + *item_name : base;
    };
    // The receivable is debited twice, once against revenue and once against VAT. Ten units at
    // 100000 with VAT of 10 percent give 1000000 against 511 and 100000 against 3331, so the
    // customer owes 1100000. At a rate of 0 the second call writes nothing, because _add_line
    // drops a zero amount.
    _add_line(conn, voucher_id, receivable_account, QStringLiteral("511"), revenue, note("Doanh thu bán hàng"),
              std::nullopt, department);
    _add_line(conn, voucher_id, receivable_account, QStringLiteral("3331"), vat, note("Thuế GTGT đầu ra"), std::nullopt,
              department);
    // Cost of sales stands apart from the customer's debt: it moves the value from the item's own
    // inventory account to 632, and the receivable is not touched.
    _add_line(conn, voucher_id, QStringLiteral("632"), inventory_account, cost, note("Giá vốn hàng bán"), std::nullopt,
              department);
}

// No warehouse gives more than it holds on the invoice date or still holds
// after a later day: the lines of one item and warehouse count together.
void refuse_beyond_warehouses(db::Connection& conn, const std::vector<TradingLine>& lines, const QString& date) {
    // The default is resolved before the sums are made, so a line that names the default warehouse
    // and a line that names none fall under the same key.
    const std::optional<qint64> default_warehouse = inventory::default_warehouse_id(conn);
    // Quantities are added up per item and warehouse first because lines tested singly could pass
    // together wrongly: with 10 in the warehouse, two lines of 6 each fit on their own, but their
    // sum of 12 is what has to be judged.
    std::map<std::pair<qint64, std::optional<qint64>>, double> issued;
    for (const TradingLine& line : lines)
        issued[{line.item_id, line_warehouse(line.warehouse_id, default_warehouse)}] += line.quantity;
    for (const auto& [place, quantity] : issued)
        inventory::refuse_beyond_position(conn, place.first, date, quantity, {.warehouse_id = place.second},
                                          SALE_QUANTITY, inventory::warehouse_words(conn, place.second));
}

}  // namespace

// No mark, or an empty one, passes at whatever rate the line has; the rate itself is checked by
// the callers. A mark must be one of the two known codes and must come with a rate of 0.
void refuse_invalid_vat_mark(double vat_rate, const std::optional<QString>& vat_mark) {
    const std::optional<QString> mark = stored_mark(vat_mark);
    if (!mark) return;
    if (*mark != vat_invoices::NOT_TAXED && *mark != vat_invoices::NOT_DECLARED)
        throw RefusalError(QStringLiteral("Thuế suất GTGT không hợp lệ: %1.").arg(*mark));
    // VAT is worked out from the rate, not from the mark, so a marked line with a rate of 10 would
    // charge tax on goods declared as carrying none. With the rate held at 0 the two agree.
    if (vat_rate != 0)
        throw RefusalError(
            QStringLiteral("Dòng hàng %1 phải có thuế suất 0%, không phải %2%.").arg(*mark, numtext::g(vat_rate)));
}

// Run on a line before anything of the voucher is written, by the postings here and by the returns
// of goods. The optional amounts are checked only when given, since without them the posting works
// the figures out from quantity, price and rate.
void _refuse_invalid_line(const TradingLine& line) {
    db::refuse_invalid_quantity(line.quantity, QStringLiteral("Số lượng"));
    db::refuse_invalid_figure(line.unit_price, QStringLiteral("Đơn giá"));
    db::refuse_invalid_figure(line.vat_rate, QStringLiteral("Thuế suất GTGT"));
    if (line.amount) db::refuse_invalid_amount(*line.amount, QStringLiteral("Thành tiền"));
    if (line.vat_amount) db::refuse_invalid_amount(*line.vat_amount, QStringLiteral("Tiền thuế GTGT"));
    refuse_invalid_vat_mark(line.vat_rate, line.vat_mark);
}

// The mark wins over the rate. A marked line has a rate of 0, so writing the rate would make it
// look the same as a line really taxed at 0 percent, and the register of invoices has to tell them
// apart.
QString rate_written(double vat_rate, const std::optional<QString>& vat_mark) {
    if (const std::optional<QString> mark = stored_mark(vat_mark)) return *mark;
    return vat_invoices::rate_text(vat_rate);
}

QString rate_written(const TradingLine& line) { return rate_written(line.vat_rate, line.vat_mark); }

// Works from quantity, unit price and rate, and does not read a line's own amount or VAT amount.
// Two units at 50000 with VAT of 8 percent count as 108000. Nothing is rounded here, and no lines
// give 0.
double gross_total(const std::vector<TradingLine>& lines) {
    double total = 0;
    for (const TradingLine& l : lines) total += l.quantity * l.unit_price * (1 + l.vat_rate / 100);
    return total;
}

// Rounds the sum once, at the end: two lines of 0.4 make 0.8 and give 1. The journal rounds line
// by line instead, so the two can differ by small amounts, which is why post_payment_now reads its
// amount from the journal and not from here.
qint64 rounded_total(const std::vector<TradingLine>& lines) {
    // The default rounding mode: to nearest, a half to the even neighbour.
    return static_cast<qint64>(std::nearbyint(gross_total(lines)));
}

// A missing item is an empty result and not an error; the callers decide which refusal to raise.
std::optional<db::Row> _get_item(db::Connection& conn, qint64 item_id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM items WHERE id=?"), {item_id});
}

qint64 _create_voucher(db::Connection& conn, const QString& voucher_no, const QString& date,
                       const QString& voucher_type, const std::optional<QString>& description,
                       std::optional<qint64> partner_id, const VoucherHeader& h) {
    // The date is checked here as well as by the posting methods, so a caller that comes straight
    // to this method cannot store a header with a malformed date.
    db::refuse_invalid_date(date);
    // The values are bound by position: their order must follow the column list exactly, and a new
    // column needs its name, its question mark and its value in the same place.
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, "
                            "department, contract_id, invoice_no, invoice_serial, invoice_date, due_date, "
                            "contact_person, transaction_address, cost_item) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {voucher_no, date, voucher_type, db::opt_value(description), opt(partner_id), db::opt_value(h.department),
              opt(h.contract_id), db::opt_value(h.invoice_no), db::opt_value(h.invoice_serial),
              db::opt_value(h.invoice_date), db::opt_value(h.due_date), db::opt_value(h.contact_person),
              db::opt_value(h.transaction_address), db::opt_value(h.cost_item)});
    // Must be read straight after the insert on the same connection, since another insert in
    // between would change the id it gives.
    return db::last_insert_id(conn);
}

// One row holds a debit account, a credit account and one amount, so a line balances by itself and
// a voucher built from such lines balances too. The caller is expected to hold the transaction
// that also wrote the voucher's header.
void _add_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
               const QString& note, const std::optional<QString>& cost_item, const std::optional<QString>& department) {
    // Checked before the test for zero below, so that an invalid amount is refused instead of
    // being quietly left out. Among valid amounts, 0.4 rounds to 0 and writes no line, while 0.6
    // rounds to 1 and is written.
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền"));
    // The database stores whole đồng: a line that would be stored as 0 moves
    // nothing and is not written (the journal would list it, the trial
    // balance not); the stock move keeps its value.
    if (!(numtext::sql_round(amount, 0) > 0)) return;
    // Comes after the test for zero, so an amount that writes no line is not held against a
    // revaluation either. Both accounts are passed, as either side of the line may matter.
    db::refuse_inside_revaluation(conn, std::nullopt, voucher_id, debit, credit);
    // The line is written with its voucher's date at once, so the dating
    // trigger has nothing to correct afterwards. A posting of many lines
    // compiles the statement and its triggers once.
    db::exec_kept(
        conn,
        QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, "
                       "cost_item, department, line_date) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, (SELECT voucher_date FROM vouchers WHERE id=?))"),
        {voucher_id, debit, credit, amount, note, db::opt_value(cost_item), db::opt_value(department), voucher_id});
}

// ================================================================ purchases

qint64 purchase_in_multi(db::Connection& conn, const std::vector<TradingLine>& lines, std::optional<qint64> partner_id,
                         const QString& date, const QString& voucher_no, const std::optional<QString>& description,
                         const QString& payable_account, const VoucherHeader& header) {
    // Books a receipt of several lines: all lines are checked first, then the header is written,
    // then each line gives its journal lines, its stock move and its row for the register of
    // invoices. Refusals may still come after the first write, so the work has to stay inside the
    // transaction opened next.
    if (lines.empty()) throw RefusalError(QStringLiteral("Phiếu nhập mua phải có ít nhất 1 dòng hàng hóa hợp lệ."));
    // Also runs inside the transaction of replace_posted when a receipt is edited; a throw before
    // the commit below leaves nothing of this voucher.
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    for (const TradingLine& line : lines) _refuse_invalid_line(line);
    partner_accounts::refuse_missing_partner(partner_id, payable_account);
    // Read once for the whole voucher, so a long receipt does not query the items table line by
    // line.
    const std::map<qint64, db::Row> items = items_of_lines(conn, lines);
    const std::optional<qint64> default_warehouse = inventory::default_warehouse_id(conn);
    // Made before the first write and asked at the end, after the last stock move, so that it
    // spans the whole change to the stock. Keep the moves between the two.
    stock_guard::Watch watch(conn);
    const qint64 voucher_id =
        _create_voucher(conn, voucher_no, date, QStringLiteral("PNM"), description, partner_id, header);
    db::StockMoveWriter moves(conn);
    // Gathered over the loop and recorded in one call after it, so that the register receives the
    // invoice as a whole.
    std::vector<vat_invoices::Row> invoice;
    for (const TradingLine& line : lines) {
        const db::Row& item = line_item(items, line);
        const QString name = item.text(QStringLiteral("name"));
        // The invoice's own amount, when the line has one, replaces the product. Three units at a
        // printed price of 33333 on an invoice of 100000 are booked at 100000 and not at 99999.
        const double goods = line.amount ? *line.amount : line.quantity * line.unit_price;
        // Falls back independently of the goods amount: a line may give its amount without its
        // VAT, and the VAT is then worked out from that amount and not from quantity times price.
        const double vat = line.vat_amount ? *line.vat_amount : goods * line.vat_rate / 100;
        // A line without VAT is handed to the register too, although it gets no 1331 line in the
        // journal; its rate or mark has to appear there.
        invoice.push_back({vat_invoices::Side::input, vat_invoices::Kind::invoice, rate_written(line),
                           vat_invoices::as_stored(goods), vat_invoices::as_stored(vat)});
        // The goods go to the item's own inventory account, and together with the VAT line below
        // they make up what is owed on the payable account.
        _add_line(conn, voucher_id, item.text(QStringLiteral("account_code")), payable_account, goods,
                  QStringLiteral("Giá trị hàng nhập mua: ") + name, header.cost_item, header.department);
        _add_line(conn, voucher_id, QStringLiteral("1331"), payable_account, vat,
                  QStringLiteral("Thuế GTGT đầu vào được khấu trừ: ") + name, header.cost_item, header.department);
        // With the invoice's own amount the stock takes that value, and the
        // invoice's unit price is kept beside it.
        const double unit_cost = line.amount ? goods / line.quantity : line.unit_price;
        // The cost given here follows the amount booked: in the example of 3 units for 100000 it
        // is about 33333.33, so quantity times cost gives the journal's value again, while
        // invoice_unit_price keeps the printed 33333. Without an own amount the unit price serves
        // as cost and no separate price is kept.
        moves.write({.item_id = line.item_id,
                     .date = date,
                     .type = QStringLiteral("IN"),
                     .quantity = line.quantity,
                     .unit_cost = unit_cost,
                     .voucher_id = voucher_id,
                     .note = QStringLiteral("Nhập mua"),
                     .warehouse_id = line_warehouse(line.warehouse_id, default_warehouse),
                     .lot_no = line.lot_no,
                     .expiry_date = line.expiry_date,
                     .invoice_unit_price = line.amount ? std::optional<double>(line.unit_price) : std::nullopt,
                     .vat_mark = line.vat_mark,
                     .vat_rate = line.vat_rate});
    }
    // Register first, then the stock check, then the commit: a refusal from either of the first
    // two still undoes the header, the journal lines and the moves.
    vat_invoices::record(conn, voucher_id, invoice);
    watch.check(QStringLiteral("lập phiếu nhập mua"));
    tx.commit();
    return voucher_id;
}

// The short form for one item. It takes no VAT mark, no own amounts and no warehouse, so the
// values come straight from quantity, price and rate; the journal notes leave out the item's name.
qint64 purchase_in(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                   std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                   const std::optional<QString>& description, const QString& payable_account,
                   const std::optional<QString>& lot_no, const std::optional<QString>& expiry_date) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    _refuse_invalid_line({.item_id = item_id, .quantity = quantity, .unit_price = unit_price, .vat_rate = vat_rate});
    partner_accounts::refuse_missing_partner(partner_id, payable_account);
    // Read before the header is written, so an unknown item is refused while nothing has been
    // stored yet.
    const db::Row item = item_or_refuse(conn, item_id, MISSING_ITEM);
    const double goods = quantity * unit_price;
    const qint64 voucher_id = _create_voucher(conn, voucher_no, date, QStringLiteral("PNM"), description, partner_id);
    _add_line(conn, voucher_id, item.text(QStringLiteral("account_code")), payable_account, goods,
              QStringLiteral("Giá trị hàng nhập mua"));
    _add_line(conn, voucher_id, QStringLiteral("1331"), payable_account, goods * vat_rate / 100,
              QStringLiteral("Thuế GTGT đầu vào được khấu trừ"));
    // Uses the same two figures as the journal lines above. Change one formula and the other must
    // follow, or the register and the journal part ways.
    vat_invoices::record(conn, voucher_id,
                         {{vat_invoices::Side::input, vat_invoices::Kind::invoice, vat_invoices::rate_text(vat_rate),
                           vat_invoices::as_stored(goods), vat_invoices::as_stored(goods * vat_rate / 100)}});
    // No warehouse is named on this move, unlike the moves of purchase_in_multi, which fall back
    // on the default one themselves. The unit price is the cost, since this form has no invoice
    // amount that could differ from it.
    inventory::write_unplaced_move(conn, {.item_id = item_id,
                                          .date = date,
                                          .type = QStringLiteral("IN"),
                                          .quantity = quantity,
                                          .unit_cost = unit_price,
                                          .voucher_id = voucher_id,
                                          .note = QStringLiteral("Nhập mua"),
                                          .lot_no = lot_no,
                                          .expiry_date = expiry_date,
                                          .vat_rate = vat_rate});
    tx.commit();
    return voucher_id;
}

// ================================================================ sales

void check_sales_stock(db::Connection& conn, const std::vector<TradingLine>& lines, const QString& date,
                       std::optional<qint64> exclude_voucher_id) {
    // Turns the lines into planned issues on the invoice date and lets the stock timeline judge
    // them before anything is written. It looks at items as a whole, not at warehouses;
    // refuse_beyond_warehouses does that separately.
    std::vector<stock_guard::StockChange> changes;
    std::vector<qint64> item_ids;
    // Repeated items give one id but keep a change for each line: lines of 4 and 6 of the same
    // item make two changes that count as 10 and one item to check. The vector beside the set
    // keeps the order in which the items first appear.
    std::set<qint64> seen;
    for (const TradingLine& line : lines) {
        changes.push_back(stock_guard::StockChange{line.item_id, date, QStringLiteral("OUT"), line.quantity});
        if (seen.insert(line.item_id).second) item_ids.push_back(line.item_id);
    }
    stock_guard::check_stock_timeline(conn, item_ids, exclude_voucher_id, changes, SALE_ACTION);
}

qint64 sales_invoice_multi(db::Connection& conn, const std::vector<TradingLine>& lines,
                           std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                           const std::optional<QString>& description, const QString& receivable_account,
                           const SalesHeader& header) {
    // Books a sale of several lines. The stock is tested for all lines together before the header
    // is written, and once more line by line in the loop, where the issues of the earlier lines
    // already count.
    if (lines.empty()) throw RefusalError(QStringLiteral("Hóa đơn bán hàng phải có ít nhất 1 dòng hàng hóa hợp lệ."));
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    for (const TradingLine& line : lines) _refuse_invalid_line(line);
    partner_accounts::refuse_missing_partner(partner_id, receivable_account);
    // No voucher is excluded here. When a sale is posted again by replace_posted, the old voucher
    // has already been deleted, so its moves are not there to be left out.
    check_sales_stock(conn, lines, date);
    // In an edit the edit's watch judges the warehouses (stock_guard::Edit).
    if (!stock_guard::in_edit()) refuse_beyond_warehouses(conn, lines, date);
    stock_guard::Watch watch(conn);
    // The assignment through the cast copies just the VoucherExtras part of the sale's header into
    // the voucher's header, and the department is then set on its own. Fields outside these keep
    // their defaults.
    VoucherHeader voucher_header;
    static_cast<voucher_approval::VoucherExtras&>(voucher_header) = header;
    voucher_header.department = header.department;
    const std::map<qint64, db::Row> items = items_of_lines(conn, lines);
    const std::optional<qint64> default_warehouse = inventory::default_warehouse_id(conn);
    const qint64 voucher_id =
        _create_voucher(conn, voucher_no, date, QStringLiteral("HDBH"), description, partner_id, voucher_header);
    std::vector<vat_invoices::Row> invoice;
    for (const TradingLine& line : lines) {
        const db::Row& item = line_item(items, line);
        // The cost of the invoice date counts the issues of the lines
        // already written, which leave the average as it was.
        inventory::refuse_short_as_read_now(conn, line.item_id, date, line.quantity, SALE_QUANTITY);
        // Read inside the loop and before this line's own issue is written. The same unit cost
        // goes into the 632 line and into the stock move: 5 units at a cost of 80000 take 400000
        // from the inventory account and the same value from the stock.
        const double unit_cost = inventory::issue_unit_cost(conn, line.item_id, date, line.quantity);
        // An invoice's own amounts, where the line gives them (a sold
        // e-invoice booked from its file), as a receipt takes them.
        const double revenue = line.amount ? *line.amount : line.quantity * line.unit_price;
        // As with a receipt, a missing VAT amount is worked out from the revenue chosen above, so
        // an own amount of 100000 at 8 percent gives 8000 whatever quantity times price comes to.
        const double vat = line.vat_amount ? *line.vat_amount : revenue * line.vat_rate / 100;
        // Takes the same revenue and VAT as the journal lines, but on the output side. The rate is
        // written out with its mark, which the journal lines do not carry.
        invoice.push_back({vat_invoices::Side::output, vat_invoices::Kind::invoice, rate_written(line),
                           vat_invoices::as_stored(revenue), vat_invoices::as_stored(vat)});
        write_sale_lines(conn, voucher_id, receivable_account, item.text(QStringLiteral("account_code")), revenue, vat,
                         line.quantity * unit_cost, item.text(QStringLiteral("name")), header.department);
        // Written after the cost was read and before the next line starts, so the next line of the
        // same item sees this issue when its stock is tested.
        write_sale_issue(conn, voucher_id, voucher_no, date, line.item_id, line.quantity, line.unit_price, unit_cost,
                         line.lot_no, line_warehouse(line.warehouse_id, default_warehouse), line.vat_rate,
                         line.vat_mark);
    }
    // The register needs the rows of every line, so it is written after the loop; the watch then
    // sees the stock with all issues in place, and only after it does the sale become final.
    vat_invoices::record(conn, voucher_id, invoice);
    watch.check(SALE_ACTION);
    tx.commit();
    return voucher_id;
}

// The short form for one item, always from the default warehouse. It also returns the unit cost
// the goods left at, which the caller could not work out reliably afterwards, since later postings
// may change the average.
SaleResult sales_invoice(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                         std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                         const std::optional<QString>& description, const QString& receivable_account,
                         const std::optional<QString>& department, const std::optional<QString>& lot_no) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    _refuse_invalid_line({.item_id = item_id, .quantity = quantity, .unit_price = unit_price, .vat_rate = vat_rate});
    partner_accounts::refuse_missing_partner(partner_id, receivable_account);
    // One call both refuses a short stock and gives the cost. It is asked about the default
    // warehouse because that is where the issue below takes the goods from; the two must name the
    // same place.
    const double unit_cost = inventory::check_issue_stock(conn, item_id, date, quantity, SALE_QUANTITY, SALE_ACTION,
                                                          inventory::default_warehouse_id(conn));
    stock_guard::Watch watch(conn);
    const db::Row item = item_or_refuse(conn, item_id, MISSING_ITEM);
    // The department is kept on the voucher's header; the journal lines of this form are written
    // without it and without the item's name.
    VoucherHeader header;
    header.department = department;
    const qint64 voucher_id =
        _create_voucher(conn, voucher_no, date, QStringLiteral("HDBH"), description, partner_id, header);
    const double revenue = quantity * unit_price;
    write_sale_lines(conn, voucher_id, receivable_account, item.text(QStringLiteral("account_code")), revenue,
                     revenue * vat_rate / 100, quantity * unit_cost, std::nullopt, std::nullopt);
    vat_invoices::record(conn, voucher_id,
                         {{vat_invoices::Side::output, vat_invoices::Kind::invoice, vat_invoices::rate_text(vat_rate),
                           vat_invoices::as_stored(revenue), vat_invoices::as_stored(revenue * vat_rate / 100)}});
    // Unit price and unit cost stand side by side and are both plain numbers: the first goes to
    // the price history, the second values the stock move. Swapping them would still compile.
    write_sale_issue(conn, voucher_id, voucher_no, date, item_id, quantity, unit_price, unit_cost, lot_no,
                     inventory::default_warehouse_id(conn), vat_rate);
    watch.check(SALE_ACTION);
    tx.commit();
    return SaleResult{voucher_id, unit_cost};
}

// ================================================================ paying at once

PaymentNowResult post_payment_now(db::Connection& conn, const QString& kind, qint64 voucher_id, const QString& account,
                                  const std::optional<QString>& created_by) {
    // Settles a trading voucher in full right after its posting: the amount is read back from its
    // journal lines, and a receipt or payment voucher for it is handed to the approval step, dated
    // and numbered to go with the original.
    db::Tx tx(conn);
    const std::optional<db::Row> voucher = db::query_one(
        conn, QStringLiteral("SELECT voucher_no, voucher_date, partner_id FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ (có thể đã bị xóa)."));
    // Whatever is not "receipt" is handled as a payment to a supplier; no other value is refused.
    const bool receipt = kind == QStringLiteral("receipt");
    // What the trading voucher left open on the partner's account, as stored
    // (whole đồng per line).
    const double open = db::scalar(conn,
                                   receipt ? QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM journal_lines "
                                                            "WHERE voucher_id=? AND debit_account='131'")
                                           : QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM journal_lines "
                                                            "WHERE voucher_id=? AND credit_account='331'"),
                                   {voucher_id})
                            .toDouble();
    // The stored lines are whole, so this clears what a floating-point sum may leave behind and
    // gives an integer to return.
    const qint64 amount = static_cast<qint64>(std::nearbyint(open));
    // Covers a voucher with no line on the partner's account as well, for which COALESCE turns the
    // empty sum into 0.
    if (amount <= 0) throw RefusalError(QStringLiteral("Giá trị hóa đơn bằng 0."));
    if (account != QStringLiteral("111") && account != QStringLiteral("112"))
        throw RefusalError(QStringLiteral("Tài khoản thanh toán phải là 111 hoặc 112."));

    const QString number = voucher->text(QStringLiteral("voucher_no"));
    // The payment takes the trading voucher's own date and not today's, so that debt and
    // settlement fall on the same day.
    const QString date = voucher->text(QStringLiteral("voucher_date"));
    const QString type = receipt ? QStringLiteral("PT") : QStringLiteral("PC");
    voucher_approval::PostingLine line;
    line.amount = static_cast<double>(amount);
    QString description;
    // The partner's account goes on the side opposite to the one it had in the trading voucher:
    // 131 was debited by the sale and is credited here, 331 was credited by the purchase and is
    // debited here. That is what brings the open amount to 0.
    if (receipt) {
        line.debit_account = account;
        line.credit_account = QStringLiteral("131");
        line.note = QStringLiteral("Thu tiền hóa đơn ") + number;
        description = QStringLiteral("Thu tiền ngay hóa đơn bán hàng ") + number;
    } else {
        line.debit_account = QStringLiteral("331");
        line.credit_account = account;
        line.note = QStringLiteral("Trả tiền phiếu nhập ") + number;
        description = QStringLiteral("Trả tiền ngay phiếu nhập mua ") + number;
    }
    // Taken after the refusals above and inside the same transaction as the posting that uses it.
    const QString payment_no = db::next_voucher_no(conn, type);
    // An empty name counts as no creator, so it is not passed on as if somebody had been named.
    const std::optional<QString> creator = created_by && !created_by->isEmpty() ? created_by : std::optional<QString>();
    // The partner comes from the trading voucher, so the settlement falls on the account of the
    // partner who holds the debt. It may be absent there, and is then absent here.
    voucher_approval::submit_or_post(conn, type, payment_no, date, description,
                                     voucher->opt_integer(QStringLiteral("partner_id")), {line}, creator);
    tx.commit();
    return PaymentNowResult{payment_no, amount};
}

// ================================================================ replacing a posted voucher

namespace {

// The later purchase costs spread over a voucher's receipts while it is
// replaced: held apart from its moves while they go, so that the deletion's
// rule about them passes, then given the new version's receipts of the same
// item, date, quantity, cost and warehouse (an edit of the supplier, the
// invoice number or the description). A receipt that changed keeps its
// refusal: the cost's shares were worked out on it. Costs of an earlier
// version, inside the receipts' unit cost, are not held: the deletion
// refuses them as before.
class KeptCostAllocations {
public:
    KeptCostAllocations(db::Connection& conn, qint64 old_id) : conn_(conn) {
        // The inner NOT EXISTS looks at the old voucher as a whole: one allocation already inside
        // a receipt's cost makes the query return nothing, not just skip that row. Nothing is then
        // held or deleted, and the deletion's own rule meets the allocations as they stand. Item,
        // date, quantity, cost and warehouse are read along because the old moves will be gone
        // when to() compares them.
        held_ =
            db::query(conn,
                      QStringLiteral("SELECT a.id, a.voucher_id, a.move_id, a.amount, v.voucher_no, im.item_id, "
                                     "im.move_date, im.quantity, im.unit_cost, COALESCE(im.warehouse_id, 0) AS w "
                                     "FROM purchase_cost_allocations a JOIN inventory_moves im ON im.id = a.move_id "
                                     "JOIN vouchers v ON v.id = a.voucher_id WHERE im.voucher_id = ? "
                                     "AND NOT EXISTS (SELECT 1 FROM purchase_cost_allocations b JOIN "
                                     "inventory_moves bm ON bm.id = b.move_id WHERE bm.voucher_id = ? AND "
                                     "b.in_receipt_cost = 1) ORDER BY a.id"),
                      {old_id, old_id});
        // From here until to() the allocations exist only in held_. The transaction of
        // replace_posted must therefore enclose both steps, so that a refusal in between puts the
        // rows back.
        for (const db::Row& a : held_)
            db::exec(conn, QStringLiteral("DELETE FROM purchase_cost_allocations WHERE id=?"),
                     {a.integer(QStringLiteral("id"))});
    }
    // Call it once the new version's moves are written. It pairs each old receipt with a new one,
    // then writes the held allocations again on the new move ids.
    void to(qint64 new_id) {
        if (held_.empty()) return;
        // Only real receipts can carry a cost over: moves that change just the value are left out.
        // The order by id makes the pairing the same on each run.
        std::vector<db::Row> receipts = db::query(
            conn_,
            QStringLiteral("SELECT id, item_id, move_date, quantity, unit_cost, COALESCE(warehouse_id, 0) AS w "
                           "FROM inventory_moves WHERE voucher_id = ? AND move_type = 'IN' AND value_only = 0 "
                           "ORDER BY id"),
            {new_id});
        // Several cost vouchers may have been spread over one receipt. The first of them finds the
        // new move, and the others reuse it, so that all shares of a receipt stay together.
        std::map<qint64, qint64> new_of;  // old move, new move
        // Two equal lines of the old voucher look the same in the comparison. When the first has
        // taken new move 21, the second must go on to move 22 and not put both shares on 21.
        std::set<qint64> taken;
        for (const db::Row& a : held_) {
            const qint64 old_move = a.integer(QStringLiteral("move_id"));
            if (!new_of.contains(old_move)) {
                // Quantities may differ by the stock's tolerance, but the unit cost must be
                // exactly equal: the shares were worked out on the value, so a changed price
                // counts as another receipt. A missing warehouse was read as 0 on both sides, so
                // two missing ones match.
                const auto same = std::find_if(receipts.begin(), receipts.end(), [&](const db::Row& r) {
                    const qint64 id = r.integer(QStringLiteral("id"));
                    return !taken.contains(id) &&
                           r.integer(QStringLiteral("item_id")) == a.integer(QStringLiteral("item_id")) &&
                           r.text(QStringLiteral("move_date")) == a.text(QStringLiteral("move_date")) &&
                           std::abs(r.real(QStringLiteral("quantity")) - a.real(QStringLiteral("quantity"))) <=
                               inventory::STOCK_EPSILON &&
                           r.real(QStringLiteral("unit_cost")) == a.real(QStringLiteral("unit_cost")) &&
                           r.integer(QStringLiteral("w")) == a.integer(QStringLiteral("w"));
                });
                // No equal receipt is left: the edit changed what the cost was spread over. The
                // text names the cost voucher to delete first, and the caller turns the refusal
                // into a ReplaceRefused.
                if (same == receipts.end())
                    throw RefusalError(QStringLiteral("Chứng từ này đã được phân bổ chi phí mua ở phiếu '%1'. Hãy xóa "
                                                      "phiếu chi phí mua đó trước khi xóa, sửa hoặc hủy chứng từ.")
                                           .arg(a.text(QStringLiteral("voucher_no"))));
                taken.insert(same->integer(QStringLiteral("id")));
                new_of[old_move] = same->integer(QStringLiteral("id"));
            }
            // The allocation keeps its old id, cost voucher and amount; the move id is what
            // changes. A flag of 0 is right for each row held, since the constructor holds nothing
            // when one of the voucher's allocations is marked 1.
            db::exec(conn_,
                     QStringLiteral("INSERT INTO purchase_cost_allocations (id, voucher_id, move_id, amount, "
                                    "in_receipt_cost) VALUES (?, ?, ?, ?, 0)"),
                     {a.integer(QStringLiteral("id")), a.integer(QStringLiteral("voucher_id")), new_of.at(old_move),
                      a.real(QStringLiteral("amount"))});
        }
    }

private:
    // Held by reference, so the connection must outlive this object.
    db::Connection& conn_;
    std::vector<db::Row> held_;
};

}  // namespace

// Replaces a voucher by deleting it and posting its new version under the same number. What hangs
// on the old one is set aside first, then the stock is checked and the voucher deleted, then post
// runs, then the dependents are tied to the new id. The order matters: the deletion must not meet
// the dependents, and they cannot be tied to an id that does not exist yet.
qint64 replace_posted(db::Connection& conn, qint64 old_id, const std::function<void()>& check_stock,
                      const std::function<qint64(const QString& voucher_no)>& post) {
    // Encloses the transactions of the deletion and of post, so a refusal at any later step brings
    // back the old voucher with everything set aside from it.
    db::Tx tx(conn);
    const auto old = db::query_one(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {old_id});
    // Refusals about giving up the old voucher are raised as ReplaceRefused, while those thrown by
    // post pass through unchanged, so a caller can tell the two apart.
    if (!old) throw ReplaceRefused(db::gone_voucher(conn, old_id).message);
    // The deletion would put a document converted into the old voucher back
    // to its earlier status: it is held apart from the voucher meanwhile and
    // given the new one.
    const QStringList documents{QStringLiteral("sales_quotes"), QStringLiteral("purchase_orders")};
    // Runs parallel to documents: converted[t] holds the ids from table documents[t]. The empty
    // list is added before the query, so a table without a match keeps its place and the indexes
    // stay in step.
    std::vector<std::vector<qint64>> converted;
    for (const QString& table : documents) {
        converted.emplace_back();
        for (const db::Row& row :
             db::query(conn, QStringLiteral("SELECT id FROM %1 WHERE converted_voucher_id=?").arg(table), {old_id}))
            converted.back().push_back(row.integer(QStringLiteral("id")));
        // Must come after the ids were read, as they can no longer be found by the old voucher
        // once the link is cleared. The table name comes from the fixed list above and the id is
        // bound.
        db::exec(conn,
                 QStringLiteral("UPDATE %1 SET converted_voucher_id=NULL WHERE converted_voucher_id=?").arg(table),
                 {old_id});
    }
    // The old voucher's items, from its first date: what goes and what
    // comes in its place is checked against their days as they stand.
    std::vector<stock_guard::Touched> touched;
    // One entry per item, with the earliest date on which the voucher moved it. A voucher with
    // moves of an item on the 3rd and the 10th is watched from the 3rd.
    for (const db::Row& m :
         db::query(conn,
                   QStringLiteral("SELECT item_id, MIN(move_date) AS first_date FROM inventory_moves "
                                  "WHERE voucher_id=? GROUP BY item_id"),
                   {old_id}))
        touched.push_back({m.integer(QStringLiteral("item_id")), m.text(QStringLiteral("first_date"))});
    // Made while the old moves are still there, so that the days are known as they stood before
    // the edit.
    stock_guard::Watch watch(conn, touched);
    inventory::ReplacedMoves replaced(conn, old_id);
    // The posting again leaves the tests of its warehouses to this watch.
    const stock_guard::Edit edit;
    // These four take out or note down what belongs to the old voucher, so they must be made
    // before delete_voucher and live until their to() calls below.
    db::KeptAdjustments adjustments(conn, old_id);
    register_purchases::Kept purchases(conn, old_id);
    KeptCostAllocations allocations(conn, old_id);
    fee_vouchers::Kept fees(conn, old_id);
    try {
        // Runs with the old voucher still in place, so the caller's check has to leave its moves
        // out itself, as replace_purchase_in does by passing the old id.
        check_stock();
        db::delete_voucher(conn, old_id, {});
    } catch (const RefusalError& refusal) {
        throw ReplaceRefused(refusal.message());
    }
    // The number was read before the deletion and is handed to post, which must use it for the new
    // version. It stands outside the try blocks, so its refusals keep their own type.
    const qint64 id = post(old->text(QStringLiteral("voucher_no")));
    // Needs the new voucher's moves, so it follows post, and it comes before the final check of
    // the stock.
    replaced.keep_place(id);
    try {
        // The vouchers of its invoice's fees follow it, with what they
        // bought.
        fees.to(id);
        // The adjusting invoices name the new version before the check reads
        // what their split is left with.
        adjustments.to(id);
        // Refuses when a receipt that carried purchase costs came back changed; the block turns
        // that into a ReplaceRefused, and the whole edit is undone.
        allocations.to(id);
        purchases.to(id);
    } catch (const RefusalError& refusal) {
        throw ReplaceRefused(refusal.message());
    }
    // Asked when the new moves and the costs tied to them are in place, so that the stock is
    // judged in its final state and not between the deletion and the new posting.
    watch.check(QStringLiteral("sửa chứng từ này"), stock_guard::Change::edit);
    // Gives the documents their link back, now to the new voucher. Just the link is written, as
    // the deletion did not see these documents and left their status alone.
    for (size_t t = 0; t < documents.size(); ++t)
        for (const qint64 document : converted[t])
            db::exec(conn, QStringLiteral("UPDATE %1 SET converted_voucher_id=? WHERE id=?").arg(documents[t]),
                     {id, document});
    tx.commit();
    return id;
}

qint64 replace_purchase_in(db::Connection& conn, qint64 old_id, const std::vector<TradingLine>& lines,
                           std::optional<qint64> partner_id, const QString& date,
                           const std::optional<QString>& description, const QString& payable_account,
                           const VoucherHeader& header) {
    // Captures by reference, which holds because replace_posted calls it before it returns and
    // does not keep it.
    const auto check_stock = [&] {
        // Taking the old receipts out may leave a later issue short; the new
        // ones are received on the new date.
        std::set<qint64> items;
        // Items of the old receipt are checked even when the new lines no longer have them, since
        // dropping a line is what can leave a later issue without goods.
        for (const db::Row& m : db::query(
                 conn, QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves WHERE voucher_id=?"), {old_id}))
            items.insert(m.integer(QStringLiteral("item_id")));
        // The new receipts are set against the timeline without the old voucher. If the old one
        // brought 10, the new one brings 6 and a later sale took 8, the balance would reach -2 and
        // the edit is refused, assuming no other stock.
        std::vector<stock_guard::StockChange> changes;
        for (const TradingLine& line : lines) {
            items.insert(line.item_id);
            changes.push_back({line.item_id, date, QStringLiteral("IN"), line.quantity});
        }
        stock_guard::check_stock_timeline(conn, std::vector<qint64>(items.begin(), items.end()), old_id, changes,
                                          QStringLiteral("cập nhật phiếu nhập này"));
    };
    // The number comes from the old voucher through replace_posted, so an edit cannot change it.
    // The new version goes through the same checks as a new receipt.
    return replace_posted(conn, old_id, check_stock, [&](const QString& voucher_no) {
        return purchase_in_multi(conn, lines, partner_id, date, voucher_no, description, payable_account, header);
    });
}

// ================================================================ invoices booked before

std::optional<db::Row> find_duplicate_purchase_invoice(db::Connection& conn, std::optional<qint64> partner_id,
                                                       const std::optional<QString>& invoice_no,
                                                       const std::optional<QString>& invoice_serial,
                                                       std::optional<qint64> exclude_voucher_id,
                                                       const QStringList& voucher_types) {
    // The voucher types are bound first, while the condition text is built; params must be
    // complete for that text before it is moved into the search.
    db::Params params;
    const QString which =
        QStringLiteral("voucher_type IN (") + db::placeholders(voucher_types, params) + QLatin1Char(')');
    return entered_invoices::find(conn, which, std::move(params), partner_id, invoice_no, invoice_serial,
                                  exclude_voucher_id);
}

std::optional<db::Row> find_possible_duplicate_purchase_invoice(db::Connection& conn,
                                                                const std::optional<QString>& invoice_no,
                                                                std::optional<double> total_amount,
                                                                std::optional<qint64> exclude_voucher_id,
                                                                const QStringList& voucher_types, double tolerance) {
    // A weaker test than the one above: it asks for no partner and compares number and total
    // instead, for invoices whose supplier is not matched. Without a number or with a total of 0
    // or none there is nothing to compare, and the answer is no match.
    const QString number = invoice_no.value_or(QString()).trimmed();
    if (number.isEmpty() || !total_amount || *total_amount == 0) return std::nullopt;
    db::Params params;
    // Leading zeros are dropped on both sides, so "0000123" finds "123". The LEFT JOIN keeps
    // vouchers without journal lines, which count with a total of 0. The total adds up the amounts
    // of all the voucher's lines, whatever their accounts.
    const QString sql =
        QStringLiteral(
            "SELECT v.*, COALESCE(SUM(jl.amount), 0) AS total_amt FROM vouchers v "
            "LEFT JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.voucher_type IN (") +
        db::placeholders(voucher_types, params) +
        QStringLiteral(") AND LTRIM(v.invoice_no, '0') = LTRIM(?, '0') GROUP BY v.id ORDER BY v.id DESC");
    // Added after the types because its question mark comes after theirs in the text; values are
    // bound by position.
    params.emplace_back(number);
    // The newest voucher comes first, so of several matches the one with the highest id is
    // returned.
    for (db::Row& row : db::query(conn, sql, params)) {
        // Leaves out the voucher being edited, which would otherwise be found as its own
        // duplicate.
        if (exclude_voucher_id && row.integer(QStringLiteral("id")) == *exclude_voucher_id) continue;
        // The limit itself still matches: with a tolerance of 1, totals of 1100000 and 1100001 are
        // taken as the same invoice, and 1100002 is not.
        if (std::abs(row.real(QStringLiteral("total_amt")) - *total_amount) <= tolerance) return std::move(row);
    }
    return std::nullopt;
}

}  // namespace trading_vouchers
