/*
 * Fills the accounting database with a week of demonstration trading, and takes that week out
 * again on request. Loading notes the highest id of the tables in TABLES, posts through the ledger
 * and trading functions inside one transaction, then records the rows with higher ids in
 * sample_data_records. That registry is the shared state: a non-empty one blocks a second load,
 * and removal finds its vouchers, partners and items there and nowhere else. Removal runs its
 * checks before its first delete, then works from vouchers down to the catalogues they refer to,
 * and clears the registry last. The start-up offer relies on two small questions: whether those
 * tables are empty, and whether the prompt setting exists.
 */
#include "admin/sample_data.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/vat_offset_guard.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "trading/trading_vouchers.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QStringList>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace sample_data {
namespace {

using trading_vouchers::TradingLine;
using voucher_approval::PostingLine;

// These names must be spelled as in TABLES, because _register stores that spelling in table_name
// and registered() looks it up by equality.
const QString VOUCHERS = QStringLiteral("vouchers");
const QString PARTNERS_TABLE = QStringLiteral("partners");
const QString ITEMS_TABLE = QStringLiteral("items");

QString u8(const char* text) { return QString::fromUtf8(text); }
QString prefixed(const char* code) { return u8(CODE_PREFIX) + u8(code); }
// Zero-padded year-month-day text sorts in date order, which the string comparison with the lock
// date in remove_sample_data depends on.
QString iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Copies the ids out in ascending order, so callers can delete rows while walking the result
// without a query still open on the registry.
std::vector<qint64> registered(db::Connection& conn, const QString& table) {
    std::vector<qint64> ids;
    for (const db::Row& row :
         db::query(conn, "SELECT record_id FROM sample_data_records WHERE table_name=? ORDER BY record_id", {table}))
        ids.push_back(row.integer("record_id"));
    return ids;
}

// A delete the database refuses because another row still refers to the one
// deleted.
bool is_foreign_key_refusal(const SQLite::Exception& e) {
    // The extended code is needed here: the primary code SQLITE_CONSTRAINT is shared with unique,
    // not-null and check violations, which must not pass for a row still in use.
    return e.getExtendedErrorCode() == SQLITE_CONSTRAINT_FOREIGNKEY;
}

// Deletes the registered rows of a catalogue table that nothing refers to any
// more; each refused delete is undone alone and counted as kept.
std::pair<int, int> delete_catalogue_rows(db::Connection& conn, const QString& table) {
    int deleted = 0;
    int kept = 0;
    // The table name comes from TABLES, never from input.
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE id=?").arg(table);
    for (const qint64 id : registered(conn, table)) {
        try {
            // One Tx for each row. When exec throws, this object is destroyed uncommitted before
            // the handler runs, so the enclosing removal can carry on with the next id.
            db::Tx row(conn);
            db::exec(conn, sql, {id});
            row.commit();
            ++deleted;
        } catch (const SQLite::Exception& e) {
            // Any other database error leaves the loop and aborts the whole removal, since the
            // caller's Tx is then never committed.
            if (!is_foreign_key_refusal(e)) throw;
            ++kept;
        }
    }
    return {deleted, kept};
}

// The working state of one week.
class Week {
public:
    // Keeps references to the connection and the day list, so both must outlive the object. Call
    // insert_catalogues first: the other steps look ids and prices up in the maps it fills. The
    // day arguments are indexes into days, from 0 for the oldest to 6 for the last.
    Week(db::Connection& conn, const std::vector<QString>& days, const QString& opening_day,
         const std::optional<QString>& created_by)
        : conn(conn), days(days), opening_day(opening_day), created_by(created_by) {}

    void insert_catalogues() {
        for (const SamplePartner& p : PARTNERS) {
            // A partner without a tax code is stored with a null QVariant instead of empty text.
            const QString tax = u8(p.tax_code);
            db::exec(conn, "INSERT INTO partners (code, name, tax_code, partner_type) VALUES (?, ?, ?, ?)",
                     {prefixed(p.code), u8(p.name), tax.isEmpty() ? QVariant() : QVariant(tax), u8(p.partner_type)});
            // Read straight after the insert, before another insert changes the last id. The map
            // key is the bare code, while the table holds the prefixed one.
            pid[u8(p.code)] = db::last_insert_id(conn);
        }
        for (const SampleItem& item : ITEMS) {
            db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, '156')",
                     {prefixed(item.code), u8(item.name), u8(item.unit)});
            iid[u8(item.code)] = db::last_insert_id(conn);
            // Points into ITEMS itself, so prices and VAT rates are read from the one table of
            // constants.
            info[u8(item.code)] = &item;
        }
    }

    // Keeps the opening balanced: the credit on 4111 is the sum of the debits on 111 and 112 plus
    // the opening stock at buying price. With stock worth 10,000,000 it would be 160,000,000.
    // Changing one of the amounts means changing the 4111 line with it.
    void post_openings() {
        double stock_value = 0;
        for (const SampleItem& item : ITEMS) stock_value += OPENING_QTY * item.buying_price;
        account_opening(QStringLiteral("111"), 30000000, 0);
        account_opening(QStringLiteral("112"), 120000000, 0);
        account_opening(QStringLiteral("4111"), 0, 30000000 + 120000000 + stock_value);
        for (const SampleItem& item : ITEMS)
            opening_balance::set_item_opening_balance(conn, iid[u8(item.code)], OPENING_QTY, item.buying_price,
                                                      opening_day);
    }

    using Goods = std::vector<std::pair<const char*, double>>;

    void purchase(int day, const char* supplier, const Goods& goods, const char* invoice_no) {
        trading_vouchers::VoucherHeader header;
        header.invoice_no = u8(invoice_no);
        header.invoice_serial = QStringLiteral("C26TAA");
        // The supplier's invoice carries the same date as the voucher that receives the goods.
        header.invoice_date = days[day];
        trading_vouchers::purchase_in_multi(conn, lines(goods, true), pid[u8(supplier)], days[day], no("PNM"),
                                            QStringLiteral("Nhập hàng bán lẻ (dữ liệu mẫu)"), QStringLiteral("331"),
                                            header);
        ++count.purchases;
    }

    // With paid_by empty the sale stays on the customer's account. Otherwise it names the account
    // to debit, and a receipt for the full total follows on the same day, worked out from the very
    // lines that were invoiced.
    void sale(int day, const char* customer, const Goods& goods, const std::optional<QString>& paid_by = {}) {
        const std::vector<TradingLine> sold = lines(goods, false);
        trading_vouchers::sales_invoice_multi(conn, sold, pid[u8(customer)], days[day], no("HDBH"),
                                              QStringLiteral("Bán hàng (dữ liệu mẫu)"));
        ++count.sales;
        if (!paid_by) return;
        receipt(day, customer, QStringLiteral("Thu tiền bán hàng (dữ liệu mẫu)"), *paid_by, total(sold),
                QStringLiteral("Thu tiền hóa đơn bán hàng"));
    }

    // Debits the given money account and credits 131, reducing what the customer owes.
    void receipt(int day, const char* customer, const QString& description, const QString& debit, double amount,
                 const QString& note) {
        voucher_approval::submit_or_post(
            conn, QStringLiteral("PT"), no("PT"), days[day], description, pid[u8(customer)],
            {PostingLine{debit, QStringLiteral("131"), amount, std::nullopt, note}}, created_by);
        ++count.receipts;
    }

    // The text serves twice: with the sample suffix as the voucher description, and bare as the
    // note of the posting line. A null partner, as for the running expenses, posts without one.
    void pay(int day, const QString& text, const QString& debit, const QString& credit, double amount,
             const char* partner = nullptr) {
        voucher_approval::submit_or_post(conn, QStringLiteral("PC"), no("PC"), days[day],
                                         text + QStringLiteral(" (dữ liệu mẫu)"),
                                         partner ? std::optional<qint64>(pid[u8(partner)]) : std::nullopt,
                                         {PostingLine{debit, credit, amount, std::nullopt, text}}, created_by);
        ++count.payments;
    }

    // Uses the rounding of trading_vouchers through _total, so that a receipt does not drift from
    // the invoice by a sum rounded differently here.
    double total(const std::vector<TradingLine>& sold) const { return static_cast<double>(_total(sold)); }

    // Prices the goods from ITEMS without posting or using up a number, so it can be called again
    // merely to work out an amount. The codes must exist in info: operator[] yields a null pointer
    // for an unknown one.
    std::vector<TradingLine> lines(const Goods& goods, bool buying) {
        std::vector<TradingLine> out;
        for (const auto& [code, quantity] : goods) {
            const SampleItem& item = *info[u8(code)];
            TradingLine line;
            line.item_id = iid[u8(code)];
            line.quantity = quantity;
            line.unit_price = buying ? item.buying_price : item.selling_price;
            line.vat_rate = item.vat_rate;
            out.push_back(line);
        }
        return out;
    }

    db::Connection& conn;
    const std::vector<QString>& days;
    const QString opening_day;
    const std::optional<QString> created_by;
    std::map<QString, qint64> pid;
    std::map<QString, qint64> iid;
    std::map<QString, const SampleItem*> info;
    // Last number used for each voucher kind, counted from zero within one load.
    std::map<QString, int> seq;
    SampleLoadCounts count;

private:
    // The next number of a kind: "PNM-MAU01", "HDBH-MAU10".
    QString no(const char* kind) {
        // A new kind starts at 0 in the map, so the increment makes its first number 1, padded to
        // 01. The "-MAU" part must stay in the result, as the removal recognises price history by
        // it.
        const int n = ++seq[u8(kind)];
        return u8(kind) + QStringLiteral("-MAU") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }

    // The opening of an account through the opening-balance setter, unless
    // the user has entered one for it: then a voucher of its own, which the
    // opening screens and setters neither read nor replace.
    void account_opening(const QString& account, double debit, double credit) {
        if (opening_balance::get_account_opening_balance(conn, account) == opening_balance::DebitCredit{0, 0}) {
            opening_balance::set_account_opening_balance(conn, account, debit, credit, opening_day);
            return;
        }
        const QString clearing = u8(opening_balance::CLEARING_ACCOUNT);
        // The sign picks the side, and the amount posted is positive either way. For 111, net is
        // 30,000,000 and the account is debited against clearing; for 4111, net is negative, so
        // clearing is debited and the account credited with -net.
        const double net = debit - credit;
        voucher_approval::submit_or_post(
            conn, QStringLiteral("PKT"), QStringLiteral("SDDK-%1-MAU").arg(account), opening_day,
            QStringLiteral("Số dư đầu kỳ tài khoản %1 (dữ liệu mẫu)").arg(account), std::nullopt,
            {net > 0 ? PostingLine{account, clearing, net, std::nullopt, QStringLiteral("Số dư đầu kỳ")}
                     : PostingLine{clearing, account, -net, std::nullopt, QStringLiteral("Số dư đầu kỳ")}},
            created_by);
    }
};

}  // namespace

// ---------------------------------------------------------------- registry

void _ensure_registry(db::Connection& conn) {
    // Runs ahead of the registry queries and may be repeated freely, as an existing table is left
    // alone. The two-column key lets the same id be registered for different tables, but only once
    // for each.
    db::Tx tx(conn);
    db::exec(conn,
             "CREATE TABLE IF NOT EXISTS sample_data_records (table_name TEXT NOT NULL, record_id INTEGER NOT NULL, "
             "PRIMARY KEY (table_name, record_id))");
    tx.commit();
}

bool has_sample_data(db::Connection& conn) {
    // Without this the query below would fail on a database that has never had the table, so even
    // this question may write to the database.
    _ensure_registry(conn);
    return db::query_one(conn, "SELECT 1 FROM sample_data_records LIMIT 1").has_value();
}

// An empty table gives 0 instead of NULL, so that its first row, with id 1, already counts as new.
IdBounds _max_ids(db::Connection& conn) {
    IdBounds bounds;
    for (const char* table : TABLES)
        bounds[u8(table)] =
            db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id),0) AS m FROM %1").arg(u8(table))).toLongLong();
    return bounds;
}

// Registers the ids above the old maximum up to the current one: with 12 before and 15 now, rows
// 13, 14 and 15. It cannot tell who wrote them, so it has to run in the same transaction as the
// load; rows a user added in between would otherwise be taken for sample data and deleted with it.
void _register(db::Connection& conn, const IdBounds& before) {
    db::Tx tx(conn);
    _ensure_registry(conn);
    const IdBounds after = _max_ids(conn);
    for (const char* name : TABLES) {
        const QString table = u8(name);
        // The table name comes from TABLES, never from input.
        db::exec(conn,
                 QStringLiteral("INSERT OR IGNORE INTO sample_data_records (table_name, record_id) "
                                "SELECT ?, id FROM %1 WHERE id > ? AND id <= ?")
                     .arg(table),
                 {table, before.at(table), after.at(table)});
    }
    tx.commit();
}

// ---------------------------------------------------------------- the start-up offer

bool is_database_empty(db::Connection& conn) {
    // A single row in one of the tables is enough to answer no, whether the user or a sample load
    // put it there.
    for (const char* table : TABLES)
        if (db::query_one(conn, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(u8(table)))) return false;
    return true;
}

// Only the presence of the setting counts; its value is not looked at.
bool was_prompted(db::Connection& conn) { return db::has_setting(conn, u8(PROMPTED_KEY)); }

void mark_prompted(db::Connection& conn) {
    const session::OwnWrite own;  // the offer is made once, whoever saw it
    db::set_setting(conn, u8(PROMPTED_KEY), QStringLiteral("1"));
}

// ---------------------------------------------------------------- loading

qint64 _total(const std::vector<TradingLine>& lines) { return trading_vouchers::rounded_total(lines); }

SampleLoadCounts load_sample_data(db::Connection& conn, const std::optional<QDate>& end_date,
                                  const std::optional<QString>& created_by) {
    // The refusals come first, so a refused load has written nothing beyond the empty registry
    // table.
    _ensure_registry(conn);
    if (has_sample_data(conn))
        throw RefusalError(
            QStringLiteral("Dữ liệu mẫu đã được nạp rồi. Hãy xóa dữ liệu mẫu hiện có trước nếu muốn nạp lại."));
    const QDate end = end_date.value_or(app_clock::today());
    std::vector<QString> days;
    // Oldest day first, ending with the end date. If that is the 10th, the days run from the 4th
    // to the 10th and the openings are dated the 3rd.
    for (int back = 6; back >= 0; --back) days.push_back(iso(end.addDays(-back)));
    const QString opening_day = iso(end.addDays(-7));
    // Testing the earliest date is enough: a lock reaches up to and including one day, so if the
    // opening day is free the later days are too.
    if (db::is_date_locked(conn, opening_day))
        throw RefusalError(QStringLiteral("Khoảng thời gian của dữ liệu mẫu nằm trong kỳ đã khóa sổ, không thể nạp."));
    QStringList codes;
    for (const SamplePartner& p : PARTNERS) codes << prefixed(p.code);
    for (const SampleItem& item : ITEMS) codes << prefixed(item.code);
    // The registry may be empty while such codes still exist, for instance on partners or items
    // that an earlier removal had to keep.
    for (const QString& code : codes)
        if (db::query_one(conn,
                          "SELECT 1 FROM partners WHERE code=? UNION ALL SELECT 1 FROM items WHERE code=? LIMIT 1",
                          {code, code}))
            throw RefusalError(QStringLiteral("Mã dữ liệu mẫu (MAU-...) đã tồn tại trong hệ thống."));

    std::optional<QString> creator = created_by;
    // An empty session name leaves the creator unset instead of recording blank text.
    if (!creator && !session::username().isEmpty()) creator = session::username();

    // The whole week is one unit: a failure anywhere leaves nothing behind.
    db::Tx tx(conn);
    // Has to be read inside the transaction and before the first insert, since it is the line
    // between existing rows and sample rows.
    const IdBounds before = _max_ids(conn);
    SampleLoadCounts counts = _load(conn, end, days, opening_day, creator, before);
    tx.commit();
    return counts;
}

SampleLoadCounts _load(db::Connection& conn, const QDate& /*end*/, const std::vector<QString>& days,
                       const QString& opening_day, const std::optional<QString>& created_by, const IdBounds& before) {
    // Nested in the caller's Tx, so the commit at the end of this function becomes final only with
    // the outer one.
    db::Tx tx(conn);
    Week w(conn, days, opening_day, created_by);
    w.insert_catalogues();
    w.post_openings();

    // Purchases are posted ahead of the sales, but H06 arrives on day 1 while KH02 buys 4 on day
    // 0. Those come out of the opening stock, so OPENING_QTY must not fall below 4 if stock is to
    // stay above zero.
    w.purchase(0, "NCC01", {{"H01", 40}, {"H02", 30}}, "0001201");
    w.purchase(0, "NCC02", {{"H03", 40}, {"H04", 20}, {"H08", 30}}, "0004502");
    w.purchase(1, "NCC02", {{"H05", 15}, {"H06", 20}}, "0004503");
    w.purchase(1, "NCC03", {{"H07", 20}}, "0000731");
    const QString cash = QStringLiteral("111");
    w.sale(0, "KH01", {{"H01", 6}, {"H02", 4}, {"H03", 5}}, cash);
    // Kept by name because the same goods are priced again below to work out the remaining debt.
    const Week::Goods kh02_sale = {{"H04", 5}, {"H06", 4}};
    w.sale(0, "KH02", kh02_sale);
    w.sale(1, "KH03", {{"H01", 10}, {"H02", 8}, {"H04", 6}});
    w.sale(1, "KH01", {{"H05", 3}, {"H08", 6}}, cash);
    w.sale(2, "KH04", {{"H07", 2}, {"H08", 4}, {"H03", 3}}, cash);
    w.sale(2, "KH05", {{"H06", 6}, {"H05", 4}});
    const SampleItem& noodles = *w.info[QStringLiteral("H04")];
    // Taken back at the price and VAT rate at which it was sold. The number is written out, as
    // this kind occurs once and does not pass through the Week counters.
    trading_vouchers::sales_return(conn, w.iid[QStringLiteral("H04")], 1, noodles.selling_price, noodles.vat_rate,
                                   w.pid[QStringLiteral("KH02")], days[2], QStringLiteral("HBTL-MAU01"),
                                   QStringLiteral("Khách trả lại 1 thùng mì (dữ liệu mẫu)"), QStringLiteral("131"));
    ++w.count.others;
    w.sale(3, "KH01", {{"H01", 8}, {"H02", 5}, {"H06", 3}}, cash);
    w.sale(4, "KH03", {{"H04", 10}, {"H03", 10}, {"H07", 4}});
    w.sale(5, "KH01", {{"H01", 5}, {"H05", 4}, {"H08", 8}}, cash);
    w.sale(6, "KH01", {{"H01", 4}, {"H02", 3}, {"H06", 4}, {"H08", 5}}, cash);

    // What KH02 still owes after the goods it returned.
    const double kh02_due = w.total(w.lines(kh02_sale, false)) - w.total(w.lines({{"H04", 1}}, false));
    const QString bank = QStringLiteral("112");
    // Numbers follow the order of calls, not the dates: six cash sales have already used PT-MAU01
    // to PT-MAU06, so this receipt of day 4 is PT-MAU07, after one dated day 6.
    w.receipt(4, "KH02", QStringLiteral("Quán Hương Việt chuyển khoản thanh toán (dữ liệu mẫu)"), bank, kh02_due,
              QStringLiteral("Thanh toán sau khi trừ hàng trả lại"));
    w.receipt(5, "KH03", QStringLiteral("Khách thu nợ chuyển khoản (dữ liệu mẫu)"), bank, 5000000,
              QStringLiteral("Tạp hóa Bình An trả nợ một phần"));
    w.pay(4, QStringLiteral("Trả tiền hàng nhà cung cấp qua ngân hàng"), QStringLiteral("331"), bank, 4000000, "NCC01");
    const QString expenses = QStringLiteral("6422");
    // The four expense payments debit 6422 and credit cash, together 2,710,000, and carry no
    // partner.
    w.pay(5, QStringLiteral("Tiền thuê mặt bằng (phân bổ 1 tuần)"), expenses, cash, 1500000);
    w.pay(5, QStringLiteral("Tiền điện nước tuần"), expenses, cash, 650000);
    w.pay(5, QStringLiteral("Cước internet"), expenses, cash, 110000);
    w.pay(6, QStringLiteral("Chi phí vận chuyển hàng"), expenses, cash, 450000);
    trading_vouchers::sales_discount(conn, 400000, 8, w.pid[QStringLiteral("KH05")], days[5],
                                     QStringLiteral("GGHB-MAU01"),
                                     QStringLiteral("Giảm giá cho khách mua nhiều (dữ liệu mẫu)"));
    ++w.count.others;
    const SampleItem& biscuits = *w.info[QStringLiteral("H08")];
    trading_vouchers::purchase_return(conn, w.iid[QStringLiteral("H08")], 2, biscuits.buying_price, biscuits.vat_rate,
                                      w.pid[QStringLiteral("NCC02")], days[6], QStringLiteral("XTL-MAU01"),
                                      QStringLiteral("Trả lại 2 hộp bánh móp (dữ liệu mẫu)"));
    ++w.count.others;

    // Must follow the last posting, or later rows would stay behind on removal. Being inside the
    // transaction, a failure here undoes the week as well.
    _register(conn, before);
    tx.commit();
    // The counts cover what purchase, sale, receipt and pay posted, plus the three vouchers
    // counted by hand as others. Opening vouchers are not included, and the period reported below
    // starts at the first trading day, not the opening day.
    SampleLoadCounts count = w.count;
    count.partners = static_cast<int>(PARTNERS.size());
    count.items = static_cast<int>(ITEMS.size());
    count.from_date = days.front();
    count.to_date = days.back();
    return count;
}

// ---------------------------------------------------------------- removal

SampleRemovalResult remove_sample_data(db::Connection& conn) {
    _ensure_registry(conn);
    // Checks and deletes share one transaction: a refusal or error at any step leaves the
    // vouchers, catalogues and registry as they were.
    db::Tx tx(conn);
    SampleRemovalResult result;
    const std::vector<qint64> vouchers = registered(conn, VOUCHERS);

    // What the lock covers stays as filed, sample or not.
    const QString lock = db::get_locked_until(conn).value_or(QString());
    if (!lock.isEmpty()) {
        // A voucher is held back by its own date or by the VAT period of an invoice attached to
        // it. With a lock up to the 5th, a voucher of the 5th is refused; one of the 6th is
        // refused only if it has an invoice with a period date up to the 5th. The sort puts the
        // earliest first for the message.
        const std::vector<db::Row> locked = db::query(
            conn,
            "SELECT v.voucher_no, v.voucher_date FROM sample_data_records s JOIN vouchers v ON v.id = s.record_id "
            "WHERE s.table_name = ?1 AND (v.voucher_date <= ?2 OR EXISTS (SELECT 1 FROM vat_invoices r "
            "WHERE r.voucher_id = v.id AND r.period_date <= ?2)) ORDER BY v.voucher_date, v.voucher_no",
            {VOUCHERS, lock});
        if (!locked.empty())
            throw RefusalError(
                QStringLiteral("Không thể xóa dữ liệu mẫu: %1 chứng từ mẫu nằm trong kỳ đã khóa sổ (khóa đến hết ngày "
                               "%2), đầu tiên là %3 ngày %4. Số liệu của kỳ đã khóa, và tờ khai thuế GTGT đã lưu khi "
                               "khóa sổ, không được thay đổi. Hãy mở khóa sổ trước (mục \"Khóa sổ\"), xóa dữ liệu "
                               "mẫu rồi khóa sổ lại.")
                    .arg(locked.size())
                    .arg(date_utils::format_date_vn(lock), locked.front().text("voucher_no"),
                         date_utils::format_date_vn(locked.front().text("voucher_date"))));
    }

    // The user's own issues must keep their stock once the sample receipts
    // are gone; and no link from outside may point at a sample voucher.
    std::vector<qint64> items;
    // Collected while the sample stock moves still exist, with each item listed once for the
    // check.
    for (const db::Row& row : db::query(conn,
                                        "SELECT DISTINCT item_id FROM inventory_moves WHERE voucher_id IN "
                                        "(SELECT record_id FROM sample_data_records WHERE table_name=?) "
                                        "ORDER BY item_id",
                                        {VOUCHERS}))
        items.push_back(row.integer("item_id"));
    stock_guard::check_stock_timeline_removing(conn, items, vouchers, QStringLiteral("xóa dữ liệu mẫu"));
    for (const qint64 id : vouchers) db::check_voucher_links(conn, id);
    // Nor may a VAT offset stand that took the sample VAT in its balances.
    try {
        for (const qint64 id : vouchers) vat_offset_guard::refuse_removal_after_offset(conn, id, QStringLiteral("xóa"));
    } catch (const RefusalError& refusal) {
        // Puts the removal in front of the guard's own reason, so the user sees which action was
        // refused. Other exceptions pass through untouched.
        throw RefusalError(QStringLiteral("Không thể xóa dữ liệu mẫu: ") + refusal.message());
    }

    // Vouchers go before partners and items, since a catalogue row that is still referred to would
    // be refused and counted as kept.
    for (const qint64 id : vouchers) {
        db::exec(conn, "DELETE FROM vouchers WHERE id=?", {id});
        ++result.vouchers;
    }
    // Price history is matched by voucher number, not by id. For a sample item, an entry from
    // PNM-MAU01 goes, while one from a user's voucher without "-MAU" in its number stays.
    for (const qint64 id : registered(conn, ITEMS_TABLE))
        db::exec(conn, "DELETE FROM item_price_history WHERE item_id=? AND voucher_no LIKE '%-MAU%'", {id});
    std::tie(result.partners, result.kept_partners) = delete_catalogue_rows(conn, PARTNERS_TABLE);
    std::tie(result.items, result.kept_items) = delete_catalogue_rows(conn, ITEMS_TABLE);
    // Clears the kept partners and items from the registry too, so they become ordinary records.
    // has_sample_data then answers no, yet a new load is still refused while their codes exist.
    db::exec(conn, "DELETE FROM sample_data_records");
    tx.commit();
    return result;
}

}  // namespace sample_data
