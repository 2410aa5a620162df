// The asset and tool registers, their monthly postings and their disposal.
#include "assets/fixed_assets.h"

#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_vouchers.h"
#include "ledger/closing.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace fixed_assets {

namespace {

// What differs between the twins. Every table and column name is a constant
// of the program; none comes from input.
struct Register {
    // Joined into SQL text by name(), while values such as ids, periods and codes are bound as
    // parameters.
    const char* table;
    // One row per item and charged month: period, amount and the voucher that posted it. These
    // rows, not the vouchers, decide which months count as charged.
    const char* entries;
    const char* key;              // the entry table's column naming the item
    const char* months;           // the register's column of months
    const char* cost_account;     // carries the cost; credited on disposal
    const char* monthly_credit;   // credited by each month's installment
    bool writes_off_accumulated;  // disposal moves the accumulated amount off the cost account
    // Used both to draw the next voucher number and as the type of the monthly voucher.
    const char* monthly_type;
    // %1 takes the period as stored, such as "2025-03"; post() does not put it into the Vietnamese
    // month form it uses in refusals.
    const char* monthly_description;
    const char* monthly_note;
    const char* disposal_type;
    // %1 is the item's code, %2 the part of the value that the line writes off; an asset's
    // disposal can carry two such lines.
    const char* disposal_note;
    const char* duplicate_code;
    // update_item appends the text of frozen_way_round to this one, so the user reads the refusal
    // and the way out together.
    const char* edit_refused;
    const char* not_found;
    const char* already_disposed;
    const char* posted_before;
    const char* disposed_since;
    const char* changed_since;
    // %1 takes the list of charged months with their vouchers from posted_months.
    const char* frozen_way_round;
    // %1 is the disposal date, %2 the start date, which the text uses twice, and %3 the item's
    // code.
    const char* disposal_before_start;
    // %1 is the code, %2 the month of disposal, %3 the later months already charged, %4 the
    // disposal date.
    const char* disposal_before_months;
    const char* not_disposed;
    const char* disposal_voucher_gone;
};

// The values are matched to the fields of Register by position, and adjacent string pieces form
// one value, so a field added or moved there must be added or moved here and in TOOLS, and a lost
// comma would shift what follows. An asset keeps its cost on asset_account while the months credit
// depreciation_account. A disposal therefore has to clear both: with cost 12,000,000 and 5,000,000
// charged, 5,000,000 goes against depreciation_account and 7,000,000 to the loss account.
const Register ASSETS{
    "fixed_assets",
    "depreciation_entries",
    "asset_id",
    "useful_life_months",
    "asset_account",
    "depreciation_account",
    true,
    "KH",
    "Trích khấu hao TSCĐ kỳ %1",
    "Khấu hao TSCĐ kỳ %1",
    "TLTS",
    "Thanh lý TSCĐ %1 - %2",
    "Mã tài sản '%1' đã tồn tại.",
    "Tài sản đã được trích khấu hao, chỉ có thể sửa Tên tài sản và Bộ phận sử dụng. Không thể sửa nguyên giá, "
    "ngày bắt đầu, số tháng khấu hao hoặc TK chi phí.",
    "Không tìm thấy tài sản.",
    "Tài sản này đã được thanh lý trước đó.",
    "Tài sản %1 đã được trích khấu hao kỳ %2.",
    "Tài sản %1 đã được thanh lý, không thể trích khấu hao kỳ %2.",
    "Tài sản %1 đã được sửa sau khi xem trước khấu hao kỳ %2. Vui lòng bấm 'Xem trước khấu hao' lại.",
    "Muốn sửa nguyên giá, ngày bắt đầu, số tháng khấu hao hoặc TK chi phí phải xóa mọi chứng từ khấu hao của "
    "tài sản, từ kỳ đầu tiên: %1. Mỗi kỳ được xóa ở Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn "
    "kỳ rồi bấm \"Xóa chứng "
    "từ khấu hao kỳ này\". Mỗi chứng từ khấu hao gồm khấu hao của mọi tài sản trong kỳ, nên xóa chúng cũng bỏ khấu "
    "hao các tài sản khác của các kỳ đó; sau khi sửa, hãy trích lại khấu hao các kỳ đó.",
    "Ngày thanh lý %1 trước ngày bắt đầu khấu hao %2 của tài sản %3: tài sản chưa đưa vào sử dụng thì không thể "
    "thanh lý. Hãy chọn ngày thanh lý từ %2 trở đi.",
    "Tài sản %1 đã được trích khấu hao các kỳ sau tháng thanh lý %2: %3. Thanh lý vào ngày %4 sẽ để lại khấu hao "
    "của các kỳ đó trên một tài sản đã không còn. Hãy xóa các chứng từ khấu hao đó trước (ở Tài sản, công cụ, chi phí "
    "> Chứng từ phân bổ > "
    "Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ khấu hao kỳ này\"; mỗi chứng từ gồm khấu hao của mọi tài sản "
    "trong kỳ), thanh lý tài sản, rồi trích lại khấu hao các kỳ đó cho các tài sản còn lại.",
    "Tài sản %1 chưa được thanh lý.",
    "Tài sản %1 không còn chứng từ thanh lý để xóa.",
};

// The cost account and the account credited monthly are the same column here, so each installment
// already lowers the cost account and a disposal has just the rest to write off. With cost
// 1,200,000 and 500,000 allocated, the disposal voucher has one line of 700,000; hence
// writes_off_accumulated is false.
const Register TOOLS{
    "tools",
    "tool_allocation_entries",
    "tool_id",
    "allocation_months",
    "tool_account",
    "tool_account",
    false,
    "PBCC",
    "Phân bổ công cụ, dụng cụ kỳ %1",
    "Phân bổ CCDC kỳ %1",
    "TLCC",
    "Thanh lý CCDC %1 - %2",
    "Mã công cụ '%1' đã tồn tại.",
    "Công cụ đã được phân bổ, chỉ có thể sửa Tên và Bộ phận sử dụng. Không thể sửa nguyên giá, ngày bắt đầu, số "
    "tháng phân bổ hoặc TK chi phí.",
    "Không tìm thấy công cụ.",
    "Công cụ này đã được thanh lý trước đó.",
    "Công cụ %1 đã được phân bổ kỳ %2.",
    "Công cụ %1 đã được thanh lý, không thể phân bổ kỳ %2.",
    "Công cụ %1 đã được sửa sau khi xem trước phân bổ kỳ %2. Vui lòng bấm 'Xem trước phân bổ' lại.",
    "Muốn sửa nguyên giá, ngày bắt đầu, số tháng phân bổ hoặc TK chi phí phải xóa mọi chứng từ phân bổ của "
    "công cụ, từ kỳ đầu tiên: %1. Mỗi kỳ được xóa ở Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn "
    "kỳ rồi bấm \"Xóa chứng "
    "từ phân bổ kỳ này\". Mỗi chứng từ phân bổ gồm phân bổ của mọi công cụ trong kỳ, nên xóa chúng cũng bỏ phân bổ "
    "các công cụ khác của các kỳ đó; sau khi sửa, hãy phân bổ lại các kỳ đó.",
    "Ngày thanh lý %1 trước ngày bắt đầu phân bổ %2 của công cụ %3: công cụ chưa đưa vào sử dụng thì không thể "
    "thanh lý. Hãy chọn ngày thanh lý từ %2 trở đi.",
    "Công cụ %1 đã được phân bổ các kỳ sau tháng thanh lý %2: %3. Thanh lý vào ngày %4 sẽ để lại chi phí phân bổ "
    "của các kỳ đó cho một công cụ đã không còn. Hãy xóa các chứng từ phân bổ đó trước (ở Tài sản, công cụ, chi phí > "
    "Chứng từ phân bổ > Phân "
    "bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"; mỗi chứng từ gồm phân bổ của mọi công cụ trong "
    "kỳ), thanh lý công cụ, rồi phân bổ lại các kỳ đó cho các công cụ còn lại.",
    "Công cụ %1 chưa được thanh lý.",
    "Công cụ %1 không còn chứng từ thanh lý để xóa.",
};

// Returns a reference to one of the two constants. posted_months tells the registers apart by
// address, so a Register must be passed on by reference and not copied.
const Register& of(Kind kind) { return kind == Kind::asset ? ASSETS : TOOLS; }
// The same choice in the terms of register_purchases, which has its own enum for the two
// registers.
register_purchases::Register purchases_of(Kind kind) {
    return kind == Kind::asset ? register_purchases::Register::assets : register_purchases::Register::tools;
}

// For the Vietnamese messages, which are UTF-8 literals; fromLatin1 would garble their accents.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
// For table names, column names and voucher types, which are plain ASCII.
QString name(const char* latin) { return QString::fromLatin1(latin); }

// Every register column with "accumulated" and "months_posted" from one
// pass over the entry table; `month_filter` adds "posted_in_month" for the
// month bound as the first parameter. "kept_amount" and "kept_months" are
// the entries of the months before `restated_from` (none when it has no
// value): those posted before a carried amount was stated on the item.
QString register_with_entries(const Register& reg, bool month_filter) {
    // The LEFT JOIN keeps items without entries, and COALESCE turns their missing sums into 0. The
    // inner join back to the register is there to read restated_from: when that is NULL the
    // comparison is NULL, so neither kept figure counts anything. With restated_from "2025-04" and
    // entries for 2025-01 to 2025-05, kept is 3 and posted is 5. Callers append their WHERE and
    // ORDER BY to the text, using the aliases r and e, so both names and the trailing space
    // matter.
    return QStringLiteral(
               "SELECT r.*, r.prior_accumulated + COALESCE(e.total, 0) AS accumulated, "
               "COALESCE(e.posted, 0) AS months_posted, COALESCE(e.kept_total, 0) AS kept_amount, "
               "COALESCE(e.kept, 0) AS kept_months "
               "FROM %1 r LEFT JOIN (SELECT x.%2 AS item_id, SUM(x.amount) AS total, COUNT(*) AS posted, "
               "TOTAL(CASE WHEN x.period < i.restated_from THEN x.amount END) AS kept_total, "
               "COUNT(CASE WHEN x.period < i.restated_from THEN 1 END) AS kept%4 "
               "FROM %3 x JOIN %1 i ON i.id = x.%2 GROUP BY x.%2) e ON e.item_id = r.id ")
        .arg(name(reg.table), name(reg.key), name(reg.entries),
             month_filter ? QStringLiteral(", MAX(x.period = ?) AS posted_in_month") : QString());
}

// Looks at disposed items too, so a code stays taken after its item has left use. insert_item
// calls it inside its transaction, before the insert.
void check_code_free(db::Connection& conn, const Register& reg, const QString& code) {
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM %1 WHERE code = ?").arg(name(reg.table)), {code}))
        throw RefusalError(text(reg.duplicate_code).arg(code));
}

// Finds the item whether in use or disposed; callers that care must look at "active" themselves.
std::optional<db::Row> find_item(db::Connection& conn, const Register& reg, qint64 id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(name(reg.table)), {id});
}

// The purchase as stored: a voucher, or brought in without one.
QVariant voucher_of(const Purchase& purchase) {
    // An empty QVariant is bound as NULL.
    return purchase.voucher_id ? QVariant(*purchase.voucher_id) : QVariant();
}
// A voucher takes precedence: brought_in is stored as 1 only when no voucher is named, so a row
// never holds both. With neither, the row gets NULL and 0, a purchase not yet stated.
int brought_in(const Purchase& purchase) { return !purchase.voucher_id && purchase.brought_in ? 1 : 0; }
// Opens no transaction and checks nothing. Both callers run register_purchases::check first,
// within the transaction they hold.
void store_purchase(db::Connection& conn, const Register& reg, qint64 id, const Purchase& purchase) {
    db::exec(conn,
             QStringLiteral("UPDATE %1 SET purchase_voucher_id = ?, brought_in = ? WHERE id = ?").arg(name(reg.table)),
             {voucher_of(purchase), brought_in(purchase), id});
}

void check_period(const QString& period) {
    // Four digits and a two-digit month from 01 to 12, so "2025-3" and "2025-13" are refused. The
    // fixed width is what lets periods be compared as text in SQL, by "<" and MAX, and still come
    // out in calendar order.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
    if (!form.match(period).hasMatch()) throw RefusalError(QStringLiteral("Kỳ '%1' không hợp lệ.").arg(period));
}

// Refuses records whose item already holds the month or has left use since
// they were previewed.
void check_still_due(db::Connection& conn, const Register& reg, const QString& period,
                     const std::vector<DepreciationPreview>& rows) {
    std::vector<qint64> ids;
    ids.reserve(rows.size());
    for (const DepreciationPreview& r : rows) ids.push_back(r.row.integer(QStringLiteral("id")));
    // The parameters must follow the order of the question marks in the query: the period for the
    // "posted" column, the ids for the IN list, then the period again for the filter.
    db::Params params{period};
    const QString marks = db::placeholders(ids, params);
    params.emplace_back(period);
    // Fetches one offending item, the first by code, since a single refusal is enough to stop the
    // posting.
    const auto stale = db::query_one(
        conn,
        QStringLiteral("SELECT r.code, EXISTS (SELECT 1 FROM %2 e WHERE e.%3 = r.id AND e.period = ?) AS posted "
                       "FROM %1 r WHERE r.id IN (%4) "
                       "AND (r.active = 0 OR EXISTS (SELECT 1 FROM %2 e WHERE e.%3 = r.id AND e.period = ?)) "
                       "ORDER BY r.code LIMIT 1")
            .arg(name(reg.table), name(reg.entries), name(reg.key), marks),
        params);
    // An item deleted from the register since the preview is not found by this query;
    // check_unchanged, which runs next in post(), refuses it because the new preview lacks it.
    if (!stale) return;
    const QString code = stale->text(QStringLiteral("code"));
    const QString month = date_utils::format_month_vn(period);
    // Tested before disposal, so an item that was both charged for the month and disposed of is
    // reported as already charged.
    if (stale->integer(QStringLiteral("posted")) != 0) throw RefusalError(text(reg.posted_before).arg(code, month));
    throw RefusalError(text(reg.disposed_since).arg(code, month));
}

// The months of an item's entries after `after`, each with its voucher, as a
// refusal names them (register_purchases::charged_months).
QString posted_months(db::Connection& conn, const Register& reg, qint64 id, const QString& after) {
    // An empty `after` is how callers here ask about the whole life of the item; dispose() passes
    // the month of disposal to get the later ones.
    return register_purchases::charged_months(
        conn, &reg == &ASSETS ? register_purchases::Register::assets : register_purchases::Register::tools, id, after);
}

}  // namespace

// ---------------------------------------------------------------- registers

namespace {
// Shared by registration, editing and set_carried, so the same bounds hold however a carried
// amount enters the register.
void check_carried(double original_cost, int months, const Carried& carried) {
    // The finite test has to stand on its own: NaN makes both comparisons false and would
    // otherwise pass.
    if (!std::isfinite(carried.amount) || carried.amount < 0 || carried.amount > original_cost)
        throw RefusalError(QStringLiteral("Giá trị đã trích trước khi dùng chương trình phải từ 0 đến nguyên giá."));
    // The upper bound is the item's own month count. Where that is negative, no carried value
    // passes; the max only keeps the message from naming a negative limit.
    if (carried.months < 0 || carried.months > months)
        throw RefusalError(
            QStringLiteral("Số tháng đã trích trước khi dùng chương trình phải từ 0 đến %1.").arg(std::max(months, 0)));
    // The months matter because preview() spreads the remaining value over the months not yet used
    // up. With 600,000 of 1,200,000 carried over 6 of 12 months, the installment is 100,000; with
    // the months left at 0 it would be 50,000. Months with an amount of 0 are accepted.
    if (carried.amount > 0 && carried.months == 0)
        throw RefusalError(QStringLiteral("Hãy nhập số tháng đã trích trước khi dùng chương trình."));
}

// The common path of register_asset and register_tool. The insert is the last step, so a refusal
// for a duplicate code, a bad carried amount or an unfitting purchase comes before anything is
// written.
void insert_item(db::Connection& conn, Kind kind, const QString& code, const QString& item_name, double original_cost,
                 const QString& start_date, int months, const QString& expense_account, const QString& department,
                 const std::vector<std::pair<const char*, QString>>& accounts, const Carried& carried,
                 const Purchase& purchase) {
    const Register& reg = of(kind);
    db::Tx tx(conn);
    check_code_free(conn, reg, code);
    check_carried(original_cost, months, carried);
    // The cost account is the first of the accounts given.
    register_purchases::check(conn, purchases_of(kind), purchase, accounts.front().second, original_cost, start_date);
    // The fixed columns stand in the same order as the first values of params below; a column
    // added to one must be added at the same place in the other.
    QString columns = QStringLiteral(
                          "code, name, original_cost, start_date, %1, expense_account, department, prior_accumulated, "
                          "prior_months, purchase_voucher_id, brought_in")
                          .arg(name(reg.months));
    db::Params params{
        code,           item_name,      original_cost,        start_date,          months, expense_account, department,
        carried.amount, carried.months, voucher_of(purchase), brought_in(purchase)};
    // The accounts differ between assets and tools, so each pair adds its column and its value in
    // the same step, which keeps the two lists aligned. The number of placeholders is then taken
    // from the params.
    for (const auto& [column, value] : accounts) {
        columns += QStringLiteral(", ") + name(column);
        params.emplace_back(value);
    }
    db::exec(conn,
             QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                 .arg(name(reg.table), columns, db::placeholders(static_cast<qsizetype>(params.size()))),
             params);
    tx.commit();
}
}  // namespace

void register_asset(db::Connection& conn, const QString& code, const QString& name, double original_cost,
                    const QString& start_date, int useful_life_months, const AssetAccounts& accounts,
                    const Carried& carried, const Purchase& purchase) {
    // asset_account must stay first in the list: insert_item checks the purchase against the first
    // account given.
    insert_item(conn, Kind::asset, code, name, original_cost, start_date, useful_life_months, accounts.expense_account,
                accounts.department,
                {{"asset_account", accounts.asset_account}, {"depreciation_account", accounts.depreciation_account}},
                carried, purchase);
}

void register_tool(db::Connection& conn, const QString& code, const QString& name, double original_cost,
                   const QString& start_date, int allocation_months, const ToolAccounts& accounts,
                   const Carried& carried, const Purchase& purchase) {
    // A tool has a single account of its own besides the expense account, since the monthly credit
    // goes to tool_account as well.
    insert_item(conn, Kind::tool, code, name, original_cost, start_date, allocation_months, accounts.expense_account,
                accounts.department, {{"tool_account", accounts.tool_account}}, carried, purchase);
}

std::vector<db::Row> purchase_choices(db::Connection& conn, Kind kind, std::optional<qint64> id) {
    const Register& reg = of(kind);
    // Without an id, or with one that finds no item, the choices are those for the default cost
    // account; an existing item uses the account stored on its row.
    QString account = kind == Kind::asset ? AssetAccounts{}.asset_account : ToolAccounts{}.tool_account;
    if (id)
        if (const auto item = find_item(conn, reg, *id)) account = item->text(name(reg.cost_account));
    return register_purchases::candidates(conn, purchases_of(kind), account, id);
}

// An unknown id gives an empty purchase rather than a refusal. update_item relies on this function
// to test the stored purchase when the caller gives no new one.
Purchase purchase_of(db::Connection& conn, Kind kind, qint64 id) {
    const auto item = find_item(conn, of(kind), id);
    if (!item) return {};
    return {item->opt_integer(QStringLiteral("purchase_voucher_id")), item->integer(QStringLiteral("brought_in")) != 0};
}

void set_purchase(db::Connection& conn, Kind kind, qint64 id, const Purchase& purchase) {
    const Register& reg = of(kind);
    db::Tx tx(conn);
    const auto item = find_item(conn, reg, id);
    if (!item) throw RefusalError(text(reg.not_found));
    // The months charged stand as they were posted: the purchase of an item
    // already charged is named, not held against the start they count from.
    const bool charged = accumulated(conn, kind, id) > item->real(QStringLiteral("prior_accumulated"));
    // An empty date takes the place of the start date for a charged item. The item's id goes
    // along, which insert_item cannot do because its row does not exist yet.
    register_purchases::check(conn, purchases_of(kind), purchase, item->text(name(reg.cost_account)),
                              item->real(QStringLiteral("original_cost")),
                              charged ? QString() : item->text(QStringLiteral("start_date")), id);
    store_purchase(conn, reg, id, purchase);
    tx.commit();
}

namespace {
// Does the real deletion inside a transaction opened by the caller. check_removal undoes it and
// remove_item keeps it, so the check meets the same refusals as the removal itself. Returns the
// code for the caller's message.
QString remove_from_register(db::Connection& conn, Kind kind, qint64 id) {
    const Register& reg = of(kind);
    const auto item = find_item(conn, reg, id);
    if (!item) throw RefusalError(text(reg.not_found));
    const QString code = item->text(QStringLiteral("code"));
    const bool asset = kind == Kind::asset;
    const QString noun = QString::fromUtf8(asset ? "Tài sản" : "Công cụ");
    // Asked for before the tests because both refusals below end with these steps.
    const QString steps = register_purchases::take_out_steps(conn, purchases_of(kind), id);
    // Comes before the test for charged months, so an item that is both disposed and charged is
    // told about its disposal first.
    if (item->integer(QStringLiteral("active")) == 0)
        throw RefusalError(
            QStringLiteral("%1 %2 đã được thanh lý, nên chưa thể xóa khỏi sổ. Hãy %3.").arg(noun, code, steps));
    // A single posted month is enough to keep the item: its entries refer to it by id, and the
    // vouchers carrying them would stay behind.
    if (!posted_months(conn, reg, id, QString()).isEmpty())
        throw RefusalError(QStringLiteral("%1 %2 đã được %3, nên chưa thể xóa khỏi sổ: chỉ %4 chưa %3 kỳ nào mới xóa "
                                          "khỏi sổ được. Hãy %5.")
                               .arg(noun, code, QString::fromUtf8(asset ? "trích khấu hao" : "phân bổ"),
                                    QString::fromUtf8(asset ? "tài sản" : "công cụ"), steps));
    // The log row names the code, name and cost because the register row is about to go and they
    // could not be looked up afterwards. It shares the transaction with the delete, so neither is
    // kept without the other. The user is read from settings and is NULL when that key is missing.
    db::exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) VALUES "
                            "('DELETE', ?, ?, ?, (SELECT value FROM settings WHERE key = 'current_username'))"),
             {name(reg.table), id,
              QStringLiteral("Xóa %1 %2 - %3 (nguyên giá %4) khỏi sổ %5")
                  .arg(QString::fromUtf8(asset ? "tài sản" : "công cụ"), code, item->text(QStringLiteral("name")),
                       numtext::money(item->real(QStringLiteral("original_cost"))),
                       QString::fromUtf8(asset ? "tài sản" : "công cụ"))});
    db::exec(conn, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(name(reg.table)), {id});
    return code;
}
}  // namespace

QString check_removal(db::Connection& conn, Kind kind, qint64 id) {
    // Runs the whole removal and rolls it back, so a caller can show the refusal or the code
    // before asking the user to confirm.
    return db::rolled_back(conn, [&] { return remove_from_register(conn, kind, id); });
}

QString remove_item(db::Connection& conn, Kind kind, qint64 id) {
    return db::in_transaction(conn, [&] { return remove_from_register(conn, kind, id); });
}

double accumulated(db::Connection& conn, Kind kind, qint64 id) {
    const Register& reg = of(kind);
    // ?1 stands in two places but is bound once. The amount carried in is added to the posted
    // entries, the same sum as the "accumulated" column of register_with_entries. An unknown id
    // gives 0.
    return db::scalar(conn,
                      QStringLiteral("SELECT COALESCE((SELECT prior_accumulated FROM %3 WHERE id = ?1), 0) "
                                     "+ (SELECT COALESCE(SUM(amount), 0) FROM %1 WHERE %2 = ?1)")
                          .arg(name(reg.entries), name(reg.key), name(reg.table)),
                      {id})
        .toDouble();
}

// The full edit, open only until the first month is posted; after that update_basic_info changes
// the name and department, and set_carried the carried amount. The code and the accounts other
// than the expense account are not changed here.
void update_item(db::Connection& conn, Kind kind, qint64 id, const QString& item_name, const QString& department,
                 double original_cost, const QString& start_date, int months, const QString& expense_account,
                 const std::optional<Carried>& carried, const std::optional<Purchase>& purchase) {
    const Register& reg = of(kind);
    db::Tx tx(conn);
    const auto item = find_item(conn, reg, id);
    // An unknown id ends quietly with nothing written, where set_purchase and set_carried refuse.
    if (!item) return;
    // The posted installments were worked out from the cost, start, months and accounts as they
    // stood, so these are frozen while entries exist. A carried amount alone does not freeze the
    // item.
    if (accumulated(conn, kind, id) > item->real(QStringLiteral("prior_accumulated")))
        throw RefusalError(text(reg.edit_refused) + QLatin1Char(' ') + frozen_way_round(conn, kind, id));
    // Without a new carried amount the stored one is kept but still checked, because the edit may
    // have lowered the cost or the months beneath it: 5,000,000 carried is refused against a new
    // cost of 4,000,000.
    const Carried kept = carried.value_or(Carried{item->real(QStringLiteral("prior_accumulated")),
                                                  static_cast<int>(item->integer(QStringLiteral("prior_months")))});
    check_carried(original_cost, months, kept);
    // The stored purchase is tested too when none is given, since a new cost or start date may no
    // longer fit it. The cost account comes from the row, as this edit does not change it.
    register_purchases::check(conn, purchases_of(kind), purchase.value_or(purchase_of(conn, kind, id)),
                              item->text(name(reg.cost_account)), original_cost, start_date, id);
    if (purchase) store_purchase(conn, reg, id, *purchase);
    db::exec(conn,
             QStringLiteral("UPDATE %1 SET name = ?, department = ?, original_cost = ?, start_date = ?, %2 = ?, "
                            "expense_account = ?, prior_accumulated = ?, prior_months = ? WHERE id = ?")
                 .arg(name(reg.table), name(reg.months)),
             {item_name, department, original_cost, start_date, months, expense_account, kept.amount, kept.months, id});
    tx.commit();
}

QString frozen_way_round(db::Connection& conn, Kind kind, qint64 id) {
    const Register& reg = of(kind);
    // Lists the months from the first one on, because the edit stays refused until no entry is
    // left.
    QString way = text(reg.frozen_way_round).arg(posted_months(conn, reg, id, QString()));
    // Those vouchers cannot be deleted under the lock.
    const QString lock = register_purchases::lock_step(conn, purchases_of(kind), id);
    // The step for lifting the lock is added only when register_purchases returns one; otherwise
    // the register's own text is enough.
    if (!lock.isEmpty())
        way += QStringLiteral(" Các chứng từ đó không xóa được khi sổ còn khóa: trước hết hãy ") + lock +
               QStringLiteral(", rồi khóa sổ lại sau khi trích lại.");
    return way;
}

// Unlike update_item, this works on an item with months already posted. It leaves their entries
// alone and moves restated_from, so that preview() spreads what is left over the months still to
// come.
void set_carried(db::Connection& conn, Kind kind, qint64 id, const Carried& carried) {
    const Register& reg = of(kind);
    db::Tx tx(conn);
    const auto item = find_item(conn, reg, id);
    if (!item) throw RefusalError(text(reg.not_found));
    if (item->integer(QStringLiteral("active")) == 0) throw RefusalError(text(reg.already_disposed));
    const double cost = item->real(QStringLiteral("original_cost"));
    const int months = static_cast<int>(item->integer(name(reg.months)));
    check_carried(cost, months, carried);
    // An aggregate without GROUP BY returns exactly one row, so dereferencing the result holds
    // even for an item without entries. The row then has amount 0, months 0 and a NULL last
    // period.
    const db::Row posted = *db::query_one(
        conn,
        QStringLiteral("SELECT TOTAL(amount) AS amount, COUNT(*) AS months, MAX(period) AS last FROM %1 WHERE %2 = ?")
            .arg(name(reg.entries), name(reg.key)),
        {id});
    const double posted_amount = posted.real(QStringLiteral("amount"));
    const qint64 posted_months = posted.integer(QStringLiteral("months"));
    // Carried and posted amounts together must fit in the cost. The half đồng of slack absorbs
    // fractions: with cost 1,000 and 600 posted, 400.5 passes and 401 is refused.
    if (carried.amount + posted_amount > cost + 0.5)
        throw RefusalError(
            QStringLiteral("Giá trị đã trích trước khi dùng chương trình (%1) cộng với giá trị đã trích "
                           "trong chương trình (%2) vượt nguyên giá (%3).")
                .arg(numtext::money(carried.amount), numtext::money(posted_amount), numtext::money(cost)));
    // Counted in whole months with no slack: an item of 12 months with 5 posted can take at most 7
    // carried ones.
    if (carried.months + posted_months > months)
        throw RefusalError(
            QStringLiteral("Số tháng đã trích trước khi dùng chương trình (%1) cộng với số tháng đã trích "
                           "trong chương trình (%2) vượt số tháng của %3 (%4).")
                .arg(carried.months)
                .arg(posted_months)
                .arg(QString::fromUtf8(kind == Kind::asset ? "tài sản" : "công cụ"))
                .arg(months));
    // The months posted so far stay as they are: the installments are worked
    // out again from the month after the last one posted.
    QVariant restated_from;
    // Taking the first of the month and adding one month also crosses the year: a last period of
    // "2025-12" gives "2026-01". Without entries the value stays NULL, which clears an earlier
    // one, and no month counts as kept.
    if (posted_months > 0) {
        const QString last = posted.text(QStringLiteral("last"));
        restated_from =
            QDate(last.left(4).toInt(), last.mid(5, 2).toInt(), 1).addMonths(1).toString(QStringLiteral("yyyy-MM"));
    }
    db::exec(conn,
             QStringLiteral("UPDATE %1 SET prior_accumulated = ?, prior_months = ?, restated_from = ? WHERE id = ?")
                 .arg(name(reg.table)),
             {carried.amount, carried.months, restated_from, id});
    tx.commit();
}

// Has no refusals: neither field enters the amounts or the postings, so they may change after
// months are charged or the item is disposed of. An unknown id matches no row.
void update_basic_info(db::Connection& conn, Kind kind, qint64 id, const QString& item_name,
                       const QString& department) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("UPDATE %1 SET name = ?, department = ? WHERE id = ?").arg(name(of(kind).table)),
             {item_name, department, id});
    tx.commit();
}

// Each row also carries the accumulated amount and the number of posted months from
// register_with_entries, so callers need no second query for them.
std::vector<db::Row> list_in_use(db::Connection& conn, Kind kind) {
    return db::query(conn,
                     register_with_entries(of(kind), false) + QStringLiteral("WHERE r.active = 1 ORDER BY r.code"));
}

// Register is private to this source file, so these five functions are how other code obtains its
// table names, column names and voucher type.
QString months_column(Kind kind) { return name(of(kind).months); }
QString register_table(Kind kind) { return name(of(kind).table); }
QString entry_table(Kind kind) { return name(of(kind).entries); }
QString entry_key(Kind kind) { return name(of(kind).key); }
QString monthly_voucher_type(Kind kind) { return name(of(kind).monthly_type); }

// ---------------------------------------------------------------- monthly depreciation and allocation

QString _period_end_date(const QString& period) {
    // Must come first: it guarantees that the fixed positions read below hold a real year and
    // month.
    check_period(period);
    const QDate first(period.left(4).toInt(), period.mid(5, 2).toInt(), 1);
    // Stepping to the next month and back one day finds the right length of each month, so
    // "2024-02" gives "2024-02-29".
    return first.addMonths(1).addDays(-1).toString(Qt::ISODate);
}

// `cost` is the amount to spread, not always the item's full cost, and `months_posted` counts from
// the start of that spread. Spreading 1,000,000 over 3 months gives 333,333 twice, then the last
// month takes the remaining 333,334.
double _installment(double cost, int months, qint64 months_posted, double remaining) {
    // Also keeps the division below from dividing by zero; preview() drops an item whose amount is
    // 0.
    if (months <= 0) return 0;
    const double rest = std::nearbyint(remaining);
    // From the last month on, whatever remains is charged at once, so rounding differences do not
    // stay on the item. With months equal to 1 this already holds for the first installment.
    if (months_posted >= months - 1) return rest;
    // The cap keeps an installment from exceeding what is left, so the accumulated amount does not
    // run past the cost through rounding up.
    return std::min(std::nearbyint(cost / months), rest);
}

// Gives the items due in the month with their amounts and writes nothing. post() takes these rows
// back and calls this function again to see that they still hold.
std::vector<DepreciationPreview> preview(db::Connection& conn, Kind kind, const QString& period) {
    check_period(period);
    const Register& reg = of(kind);
    const QString months = name(reg.months);
    std::vector<DepreciationPreview> out;
    // The period is bound twice: first for posted_in_month inside the joined query, then for the
    // start month. The start is compared by month, so an item started on 2025-03-31 is due a full
    // installment for 2025-03. COALESCE lets items without entries through, whose posted_in_month
    // is NULL.
    for (db::Row& row : db::query(conn,
                                  register_with_entries(reg, true) +
                                      QStringLiteral("WHERE r.active = 1 AND substr(r.start_date, 1, 7) <= ? "
                                                     "AND COALESCE(e.posted_in_month, 0) = 0 ORDER BY r.code"),
                                  {period, period})) {
        const double cost = row.real(QStringLiteral("original_cost"));
        const double remaining = cost - row.real(QStringLiteral("accumulated"));
        // Fully charged items stay in the register but are no longer due.
        if (remaining <= 0) continue;
        // What was charged before the books is not spread again: the rest of
        // the value over the rest of the months. Months posted before the
        // carried amount was stated stay as posted; the installments after
        // them spread what they left.
        const int total_months = static_cast<int>(row.integer(months));
        const qint64 kept_months = row.integer(QStringLiteral("kept_months"));
        const qint64 carried_months = row.integer(QStringLiteral("prior_months")) + kept_months;
        // At least one month is left even when the carried and kept months use up the whole term,
        // so a remaining value is charged in a single installment. A term of 0 or less gives 0 and
        // so no installment.
        const int months_left =
            total_months <= 0 ? 0 : static_cast<int>(std::max<qint64>(total_months - carried_months, 1));
        const double spread =
            cost - row.real(QStringLiteral("prior_accumulated")) - row.real(QStringLiteral("kept_amount"));
        // Kept months are taken off the posted count because the new spread starts after them.
        // Take a cost of 12,000,000 over 12 months, 2 months of 1,000,000 posted, then 3,000,000
        // stated as carried over 4 months: the spread is 7,000,000 over 6 months, so the next
        // installment is 1,166,667.
        const double amount =
            _installment(spread, months_left, row.integer(QStringLiteral("months_posted")) - kept_months, remaining);
        // A remainder below half a đồng rounds to 0 and is not posted.
        if (amount <= 0) continue;
        // The row is moved out, so it must not be read after this point; the amount was worked out
        // before.
        out.push_back({std::move(row), amount});
    }
    return out;
}

namespace {

// Refuses records whose register row changed since the preview (cost, start,
// months, accounts): the month is computed again from the register as it
// stands, and every record must find its item there with the same amount and
// the same two accounts, or the user is asked for a new preview.
void check_unchanged(db::Connection& conn, Kind kind, const QString& period,
                     const std::vector<DepreciationPreview>& rows) {
    const Register& reg = of(kind);
    // Computed inside the transaction that post() has open, from the register as it stands at that
    // moment.
    const std::vector<DepreciationPreview> now = preview(conn, kind, period);
    const QString id = QStringLiteral("id");
    const QStringList accounts{QStringLiteral("expense_account"), name(reg.monthly_credit)};
    for (const DepreciationPreview& held : rows) {
        const auto current = std::find_if(now.begin(), now.end(), [&](const DepreciationPreview& r) {
            return r.row.integer(id) == held.row.integer(id);
        });
        // The test for end() must come first, as the amount is read only when the item was found.
        // Exact comparison of the amounts works because both come from the same calculation and
        // are rounded to whole đồng.
        bool same = current != now.end() && current->amount == held.amount;
        for (const QString& account : accounts) same = same && current->row.text(account) == held.row.text(account);
        if (!same)
            throw RefusalError(text(reg.changed_since)
                                   .arg(held.row.text(QStringLiteral("code")), date_utils::format_month_vn(period)));
    }
}

}  // namespace

// Turns the previewed rows into one voucher for the month plus one entry per item. The caller
// passes back what the user saw, and the two checks inside the transaction refuse rows that have
// gone stale since.
std::optional<qint64> post(db::Connection& conn, Kind kind, const QString& period,
                           const std::vector<DepreciationPreview>& preview_rows) {
    const Register& reg = of(kind);
    const QString period_date = _period_end_date(period);
    // Stands before the test for an empty preview, so a locked month is refused even when there is
    // nothing to post.
    if (db::is_date_locked(conn, period_date))
        throw RefusalError(QStringLiteral("Kỳ %1 nằm trong kỳ đã khóa sổ.").arg(date_utils::format_month_vn(period)));
    // Nothing due is not an error: no voucher number is drawn and no voucher is made.
    if (preview_rows.empty()) return std::nullopt;

    db::Tx tx(conn);
    // Runs before check_unchanged because it names the exact reason. Items already charged or
    // disposed of are missing from a new preview too, and would otherwise get the general message
    // that the item was edited.
    check_still_due(conn, reg, period, preview_rows);
    check_unchanged(conn, kind, period, preview_rows);
    // One line per pair of accounts, in the order each pair first occurs.
    const QString note = text(reg.monthly_note).arg(period);
    std::vector<voucher_approval::PostingLine> lines;
    for (const DepreciationPreview& r : preview_rows) {
        const QString debit = r.row.text(QStringLiteral("expense_account"));
        const QString credit = r.row.text(name(reg.monthly_credit));
        // Both accounts must match. Two assets with installments of 500,000 and 300,000 on the
        // same pair give one line of 800,000, while a different expense account starts a new line.
        auto same = std::find_if(lines.begin(), lines.end(), [&](const voucher_approval::PostingLine& l) {
            return l.debit_account == debit && l.credit_account == credit;
        });
        if (same == lines.end())
            lines.push_back({debit, credit, r.amount, std::nullopt, note});
        else
            same->amount += r.amount;
    }
    const qint64 voucher_id =
        voucher_approval::submit_or_post(conn, name(reg.monthly_type),
                                         db::next_voucher_no(conn, name(reg.monthly_type)), period_date,
                                         text(reg.monthly_description).arg(period), std::nullopt, lines, std::nullopt)
            .voucher_id;

    // Entries stay one per item although the voucher lines are merged, as the register needs each
    // item's own amount. They are what keeps a second preview of the same month from offering
    // these items again.
    const QString entry = QStringLiteral("INSERT INTO %1 (%2, period, amount, voucher_id) VALUES (?, ?, ?, ?)")
                              .arg(name(reg.entries), name(reg.key));
    for (const DepreciationPreview& r : preview_rows)
        db::exec(conn, entry, {r.row.integer(QStringLiteral("id")), period, r.amount, voucher_id});
    tx.commit();
    return voucher_id;
}

namespace {

// Deletes the month for the whole register, not for one item, since one voucher holds the
// installments of many. It needs the transaction its two callers open.
MonthVouchers remove_month(db::Connection& conn, Kind kind, const QString& period) {
    check_period(period);
    const db::PeriodVouchers found = db::delete_period_vouchers(conn, of(kind).entries, period);
    // A month without vouchers is refused, so a caller never reports a deletion that removed
    // nothing.
    if (found.voucher_numbers.isEmpty())
        throw RefusalError(QStringLiteral("Kỳ %1 chưa có chứng từ %2 nào để xóa.")
                               .arg(date_utils::format_month_vn(period),
                                    QString::fromUtf8(kind == Kind::asset ? "khấu hao" : "phân bổ")));
    // Gives the numbers of the deleted vouchers and the row count reported with them, which a
    // caller can show to the user.
    return {found.voucher_numbers, static_cast<int>(found.rows)};
}

}  // namespace

MonthVouchers check_month_deletion(db::Connection& conn, Kind kind, const QString& period) {
    // Carries out the deletion and undoes it, so its refusals and figures are those of
    // delete_month on the same data.
    return db::rolled_back(conn, [&] { return remove_month(conn, kind, period); });
}

MonthVouchers delete_month(db::Connection& conn, Kind kind, const QString& period) {
    return db::in_transaction(conn, [&] { return remove_month(conn, kind, period); });
}

// Hands closing two callbacks that count the items still due in a month; 0 means nothing is left
// to charge. Both use the previews of this module, so closing applies the same rules as the
// posting.
void install_closing_previews() {
    closing::install_depreciation_preview([](db::Connection& conn, const QString& month) {
        return static_cast<int>(preview_depreciation(conn, month).size());
    });
    closing::install_tool_allocation_preview([](db::Connection& conn, const QString& month) {
        return static_cast<int>(preview_tool_allocation(conn, month).size());
    });
}

// ---------------------------------------------------------------- disposal

QString disposal_voucher_type(Kind kind) { return name(of(kind).disposal_type); }

// Refusals come first, then the voucher, then the register row, all in one transaction, so an item
// is not marked disposed without its voucher. The amount written off is worked out here from the
// register and the entries; the caller gives the date, texts, voucher number and loss account.
Disposal dispose(db::Connection& conn, Kind kind, qint64 id, const QString& date, const std::optional<QString>& reason,
                 const QString& voucher_no, const QString& description, const QString& loss_account) {
    const Register& reg = of(kind);
    db::Tx tx(conn);
    const auto row = find_item(conn, reg, id);
    if (!row) throw RefusalError(text(reg.not_found));
    if (row->integer(QStringLiteral("active")) == 0) throw RefusalError(text(reg.already_disposed));
    db::refuse_posting_date(conn, date);
    const QString code = row->text(QStringLiteral("code"));
    const QString start = row->text(QStringLiteral("start_date"));
    // ISO dates compare correctly as text. Disposal on the start date itself is allowed.
    if (date < start)
        throw RefusalError(text(reg.disposal_before_start)
                               .arg(date_utils::format_date_vn(date), date_utils::format_date_vn(start), code));
    // The months after the disposal's own would stay charged on an item no
    // longer held.
    const QString later = posted_months(conn, reg, id, date.left(7));
    if (!later.isEmpty())
        throw RefusalError(
            text(reg.disposal_before_months)
                .arg(code, date_utils::format_month_vn(date.left(7)), later, date_utils::format_date_vn(date)));

    // Includes the amount carried in from before the books, so that is written off too.
    const double done = accumulated(conn, kind, id);
    const double remaining = row->real(QStringLiteral("original_cost")) - done;
    const QString cost_account = row->text(name(reg.cost_account));

    std::vector<voucher_approval::PostingLine> lines;
    // Clears the accumulated depreciation against the cost. Together with the next line the cost
    // account is credited with the full cost: 5,000,000 here and 7,000,000 there for a cost of
    // 12,000,000.
    if (reg.writes_off_accumulated && done > 0)
        lines.push_back({row->text(name(reg.monthly_credit)), cost_account, done, std::nullopt,
                         text(reg.disposal_note).arg(code, QStringLiteral("hao mòn lũy kế"))});
    // A fully charged item has nothing left to lose, so the loss account is not touched.
    if (remaining > 0)
        lines.push_back({loss_account, cost_account, remaining, std::nullopt,
                         text(reg.disposal_note).arg(code, QStringLiteral("giá trị còn lại"))});
    // A tool allocated to the last đồng leaves a voucher without lines, which
    // the posting entry point does not take.
    qint64 voucher_id = 0;
    // The voucher is made even without amounts because the item needs one to point to:
    // list_disposed joins on it, and remove_disposal refuses an item without it.
    if (lines.empty()) {
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                "VALUES (?, ?, ?, ?)"),
                 {voucher_no, date, name(reg.disposal_type), description});
        // Must be read before another insert replaces the id.
        voucher_id = db::last_insert_id(conn);
    } else {
        voucher_id = voucher_approval::submit_or_post(conn, name(reg.disposal_type), voucher_no, date, description,
                                                      std::nullopt, lines, std::nullopt)
                         .voucher_id;
    }
    // active = 0 takes the item out of list_in_use and of later previews. The voucher's id is kept
    // because deleting the disposal starts from it.
    db::exec(conn,
             QStringLiteral("UPDATE %1 SET active = 0, disposal_date = ?, disposal_reason = ?, "
                            "disposal_voucher_id = ? WHERE id = ?")
                 .arg(name(reg.table)),
             {date, db::opt_value(reason), voucher_id, id});
    tx.commit();
    // The remaining value is what went to the loss account, or 0 for an item charged in full.
    return {voucher_id, remaining};
}

// Names the months up to `date` that could still have been charged, so the user can be told before
// a disposal. It only reads, and returns an empty list for an unknown item or an invalid date.
QStringList uncharged_months(db::Connection& conn, Kind kind, qint64 id, const QString& date) {
    const Register& reg = of(kind);
    QStringList out;
    const auto item = db::query_one(conn, register_with_entries(reg, false) + QStringLiteral("WHERE r.id = ?"), {id});
    if (!item || !db::is_iso_day(date)) return out;
    const double remaining = item->real(QStringLiteral("original_cost")) - item->real(QStringLiteral("accumulated"));
    // The months of the term neither carried in nor posted; this also limits how many names the
    // list can hold.
    const qint64 left = item->integer(name(reg.months)) - item->integer(QStringLiteral("prior_months")) -
                        item->integer(QStringLiteral("months_posted"));
    // Less than half a đồng would round to an installment of 0, so such an item has no month left
    // to charge.
    if (remaining < 0.5 || left <= 0) return out;
    QSet<QString> posted;
    for (const db::Row& r : db::query(
             conn, QStringLiteral("SELECT period FROM %1 WHERE %2 = ?").arg(name(reg.entries), name(reg.key)), {id}))
        posted.insert(r.text(QStringLiteral("period")));
    const QDate start = QDate::fromString(item->text(QStringLiteral("start_date")), Qt::ISODate);
    if (!start.isValid()) return out;
    const QDate last = QDate::fromString(date, Qt::ISODate);
    // The months carried in come first from the start.
    for (QDate m = QDate(start.year(), start.month(), 1)
                       .addMonths(static_cast<int>(item->integer(QStringLiteral("prior_months"))));
         m <= last && out.size() < left; m = m.addMonths(1)) {
        const QString period = m.toString(QStringLiteral("yyyy-MM"));
        // Compared in the stored form but listed in the form shown to the user.
        if (!posted.contains(period)) out << date_utils::format_month_vn(period);
    }
    return out;
}

std::vector<db::Row> list_disposed(db::Connection& conn, Kind kind) {
    // The inner join leaves out a disposed item whose voucher no longer exists; remove_disposal
    // would refuse that item as well.
    return db::query(conn, QStringLiteral("SELECT r.id, r.code, r.name, r.disposal_date, v.voucher_no "
                                          "FROM %1 r JOIN vouchers v ON v.id = r.disposal_voucher_id "
                                          "WHERE r.active = 0 ORDER BY r.code")
                               .arg(name(of(kind).table)));
}

namespace {

// The item's disposal deleted in the open transaction.
DisposalVoucher remove_disposal(db::Connection& conn, Kind kind, qint64 id) {
    const Register& reg = of(kind);
    // The LEFT JOIN keeps the item's row when its voucher is missing, so an unknown item, one
    // still in use and one without a voucher each get their own refusal.
    const std::optional<db::Row> found =
        db::query_one(conn,
                      QStringLiteral("SELECT r.code, r.active, r.disposal_date, v.id AS voucher_id, v.voucher_no "
                                     "FROM %1 r LEFT JOIN vouchers v ON v.id = r.disposal_voucher_id WHERE r.id = ?")
                          .arg(name(reg.table)),
                      {id});
    if (!found) throw RefusalError(text(reg.not_found));
    const QString code = found->text(QStringLiteral("code"));
    if (found->integer(QStringLiteral("active")) != 0) throw RefusalError(text(reg.not_disposed).arg(code));
    if (found->is_null(QStringLiteral("voucher_id"))) throw RefusalError(text(reg.disposal_voucher_gone).arg(code));
    // Goes through stock_guard rather than a plain DELETE, so what that module enforces for
    // vouchers applies to disposals too.
    stock_guard::delete_voucher(conn, found->integer(QStringLiteral("voucher_id")));
    // Built from the row read before the deletion, as the voucher's number can no longer be
    // queried by now.
    return {code, found->text(QStringLiteral("voucher_no")), found->text(QStringLiteral("disposal_date"))};
}

}  // namespace

DisposalVoucher check_disposal_deletion(db::Connection& conn, Kind kind, qint64 id) {
    // Tries the deletion and rolls it back, so the user can be shown the voucher and date, or the
    // refusal, before confirming.
    return db::rolled_back(conn, [&] { return remove_disposal(conn, kind, id); });
}

DisposalVoucher delete_disposal(db::Connection& conn, Kind kind, qint64 id) {
    return db::in_transaction(conn, [&] { return remove_disposal(conn, kind, id); });
}

}  // namespace fixed_assets
