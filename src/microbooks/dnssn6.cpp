/*
 * Keeps four yearly books in the database and computes their totals whenever a report is asked
 * for, storing none of them. A writer checks its input, inserts within a db::Tx and commits; a
 * report reads the year's rows back through the list functions, adds the figures saved for that
 * year through the get functions, and sums in plain doubles. Revenue by VAT group and the upkeep
 * of catalogues go through book_rows. Openings come from the row saved for the year itself, so a
 * closing figure reaches the next year when a caller saves it there.
 */
#include "microbooks/dnssn6.h"

#include "core/errors.h"

#include <algorithm>

namespace dnssn6 {

using book_rows::ARTICLE6;
using book_rows::has_row;
using book_rows::require_writer;
using book_rows::year_text;

namespace {

// These names are handed to the book_rows functions, while the INSERT and SELECT statements below
// spell the same tables out in full. Renaming a table means changing both.
constexpr const char* ITEMS = "dnssn6_inventory_items";
constexpr const char* MOVES = "dnssn6_inventory_moves";
constexpr const char* CASH_ACCOUNTS = "dnssn6_cash_accounts";
constexpr const char* CASH_ENTRIES = "dnssn6_cash_entries";

}  // namespace

// ---------------------------------------------------------------- S2a

std::vector<db::Row> list_vat_groups(db::Connection& conn, bool active_only) {
    return book_rows::list_catalog(conn, ARTICLE6.groups, active_only);
}

void add_vat_group(db::Connection& conn, const QString& code, const QString& name, double vat_rate) {
    // The 0 fills the income tax rate, which book_rows ignores because ARTICLE6 has has_cit false.
    book_rows::add_group(conn, ARTICLE6, code, name, vat_rate, 0, QStringLiteral("Tỷ lệ % thuế GTGT không được âm."));
}

void deactivate_vat_group(db::Connection& conn, qint64 group_id) {
    book_rows::deactivate(conn, ARTICLE6.groups, group_id);
}

qint64 add_revenue_entry(db::Connection& conn, std::optional<qint64> group_id, const QString& entry_date,
                         const QString& doc_no, const QString& doc_date, const QString& description,
                         std::optional<double> amount, const QString& created_by) {
    return book_rows::add_entry(conn, ARTICLE6, group_id, entry_date, doc_no, doc_date, description, amount,
                                created_by);
}

void delete_revenue_entry(db::Connection& conn, qint64 entry_id) {
    book_rows::delete_row(conn, ARTICLE6.entries, entry_id);
}

std::vector<db::Row> list_revenue_entries(db::Connection& conn, int year, std::optional<qint64> group_id) {
    return book_rows::list_entries(conn, ARTICLE6, year, group_id);
}

VatPeriod get_vat_period(db::Connection& conn, int year) {
    const auto row = db::query_one(
        conn, QStringLiteral("SELECT opening_payable, paid_in_period FROM dnssn6_vat_period WHERE year = ?"), {year});
    // A year never saved reads as zeros and no row is created, so the report works before anything
    // has been entered.
    if (!row) return {year, 0.0, 0.0};
    return {year, row->real(QStringLiteral("opening_payable")), row->real(QStringLiteral("paid_in_period"))};
}

void set_vat_period(db::Connection& conn, int year, double opening_payable, double paid_in_period) {
    require_writer();
    db::Tx tx(conn);
    // One row per year: a second save replaces both figures together, so a caller changing one
    // must pass the other again or lose it. ON CONFLICT(year) depends on a unique constraint on
    // that column.
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_vat_period (year, opening_payable, paid_in_period) VALUES (?, ?, ?) "
                            "ON CONFLICT(year) DO UPDATE SET opening_payable = excluded.opening_payable, "
                            "paid_in_period = excluded.paid_in_period"),
             {year, opening_payable, paid_in_period});
    tx.commit();
}

S2aReport s2a_report(db::Connection& conn, int year) {
    book_rows::RevenueBook book = book_rows::revenue_book(conn, ARTICLE6, year);
    const VatPeriod period = get_vat_period(conn, year);
    // Positional, in the field order of S2aReport; the last 0 holds the place of closing_payable,
    // which needs the other fields and is set next.
    S2aReport report{
        year, std::move(book.groups), book.total_revenue, book.total_vat, period.opening_payable, period.paid_in_period,
        0};
    // Not clamped at zero: opening 100, VAT 50 and paid 180 give -30, an excess payment that stays
    // visible.
    report.closing_payable = report.opening_payable + report.total_vat_in_period - report.paid_in_period;
    return report;
}

// ---------------------------------------------------------------- S2b

std::optional<QString> expense_category_label(const QString& key) {
    // Exact, case-sensitive match. add_income_entry also uses this lookup as its test of a valid
    // key, so adding a category to the array makes it both labelled and accepted.
    for (const auto& [k, label] : EXPENSE_CATEGORIES)
        if (k == key) return label;
    return std::nullopt;
}

qint64 add_income_entry(db::Connection& conn, const QString& entry_date, const QString& doc_no, const QString& doc_date,
                        const QString& entry_type, const std::optional<QString>& expense_category,
                        const QString& description, std::optional<double> amount, const QString& created_by) {
    require_writer();
    if (entry_type != REVENUE && entry_type != EXPENSE)
        throw RefusalError(QStringLiteral("Loại dòng phải là 'revenue' (doanh thu) hoặc 'expense' (chi phí)."));
    const bool expense = entry_type == EXPENSE;
    // The optional is tested before it is dereferenced. A revenue line skips this check whatever
    // category it carries, since the insert drops it.
    if (expense && !(expense_category && expense_category_label(*expense_category)))
        throw RefusalError(QStringLiteral("Vui lòng chọn khoản mục chi phí hợp lệ."));
    if (!amount || *amount <= 0) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    db::Tx tx(conn);
    // The category is bound as NULL for revenue: a revenue line passed with "labor" is stored
    // without it. Dereferencing it for an expense relies on the check above having found a value.
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_income_entries (entry_date, doc_no, doc_date, entry_type, "
                            "expense_category, description, amount, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {entry_date, doc_no, doc_date, entry_type, expense ? QVariant(*expense_category) : QVariant(), description,
              *amount, created_by});
    // Read straight after the insert, before another insert on this connection could replace it.
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

// There is no stored total to adjust: s2b_report sums whatever lines remain the next time it runs.
void delete_income_entry(db::Connection& conn, qint64 entry_id) {
    book_rows::delete_row(conn, "dnssn6_income_entries", entry_id);
}

std::vector<db::Row> list_income_entries(db::Connection& conn, int year, const std::optional<QString>& entry_type) {
    // The type is bound twice because each ? is a parameter of its own; when it is NULL the first
    // test holds and lines of both types pass. Ordering by id within a date keeps same-day lines
    // in a stable order. A date that strftime cannot parse yields NULL, so such a row belongs to
    // no year.
    return db::query(conn,
                     QStringLiteral("SELECT * FROM dnssn6_income_entries WHERE strftime('%Y', entry_date) = ? "
                                    "AND (? IS NULL OR entry_type = ?) ORDER BY entry_date, id"),
                     {year_text(year), db::opt_value(entry_type), db::opt_value(entry_type)});
}

CitPeriod get_cit_period(db::Connection& conn, int year) {
    const auto row = db::query_one(
        conn, QStringLiteral("SELECT opening_payable, paid_in_period, cit_rate FROM dnssn6_cit_period WHERE year = ?"),
        {year});
    // The rate of 20 percent for a year without a row is repeated as the default in CitPeriod and
    // S2bReport; change them together.
    if (!row) return {year, 0.0, 0.0, 20.0};
    return {year, row->real(QStringLiteral("opening_payable")), row->real(QStringLiteral("paid_in_period")),
            row->real(QStringLiteral("cit_rate"))};
}

void set_cit_period(db::Connection& conn, int year, double opening_payable, double paid_in_period, double cit_rate) {
    require_writer();
    // Only the rate is checked, and zero is allowed; the opening and paid amounts are stored with
    // either sign. As with the VAT figures, a save replaces the whole row of the year.
    if (cit_rate < 0) throw RefusalError(QStringLiteral("Thuế suất TNDN không được âm."));
    db::Tx tx(conn);
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_cit_period (year, opening_payable, paid_in_period, cit_rate) "
                            "VALUES (?, ?, ?, ?) ON CONFLICT(year) DO UPDATE SET "
                            "opening_payable = excluded.opening_payable, paid_in_period = excluded.paid_in_period, "
                            "cit_rate = excluded.cit_rate"),
             {year, opening_payable, paid_in_period, cit_rate});
    tx.commit();
}

S2bReport s2b_report(db::Connection& conn, int year) {
    S2bReport report;
    report.year = year;
    // Seeding each known category first fixes the order of the book and keeps categories without
    // expenses in it, with an empty list.
    for (const auto& [key, label] : EXPENSE_CATEGORIES) report.expense_by_category.push_back({key, {}});
    // The rows are moved into the report rather than copied, so amount, type and category must be
    // read before the std::move of each branch.
    for (db::Row& row : list_income_entries(conn, year)) {
        const double amount = row.real(QStringLiteral("amount"));
        const QString type = row.text(QStringLiteral("entry_type"));
        if (type == REVENUE) {
            report.total_revenue += amount;
            report.revenue_entries.push_back(std::move(row));
        } else if (type == EXPENSE) {
            report.total_expense += amount;
            const QString key = row.text(QStringLiteral("expense_category"));
            auto it = std::find_if(report.expense_by_category.begin(), report.expense_by_category.end(),
                                   [&](const auto& category) { return category.first == key; });
            // A key outside the known categories, which add_income_entry would refuse, still gets
            // its own list at the end, so the lists together match total_expense. The iterator is
            // taken from insert because growing the vector may invalidate the old one.
            if (it == report.expense_by_category.end())
                it = report.expense_by_category.insert(report.expense_by_category.end(), {key, {}});
            it->second.push_back(std::move(row));
        }
    }
    const CitPeriod period = get_cit_period(conn, year);
    report.taxable_income = report.total_revenue - report.total_expense;
    report.cit_rate = period.cit_rate;
    // A loss bears no tax but remains negative in taxable_income. Revenue 500 and expenses 300 at
    // 20 give 200 × 20 / 100 = 40; revenue 300 and expenses 500 give income -200 and tax 0.
    report.cit_in_period = std::max(report.taxable_income, 0.0) * report.cit_rate / 100;
    report.opening_payable = period.opening_payable;
    report.paid_in_period = period.paid_in_period;
    report.closing_payable = report.opening_payable + report.cit_in_period - report.paid_in_period;
    return report;
}

// ---------------------------------------------------------------- S2c

std::vector<db::Row> list_inventory_items(db::Connection& conn, bool active_only) {
    return book_rows::list_catalog(conn, ITEMS, active_only);
}

void add_inventory_item(db::Connection& conn, const QString& code, const QString& name, const QString& unit) {
    require_writer();
    const auto [c, n] = book_rows::trimmed_code_name(
        code, name, QStringLiteral("Vui lòng nhập Mã và Tên vật liệu/dụng cụ/sản phẩm/hàng hóa."));
    db::Tx tx(conn);
    // The check uses the trimmed code, the same text that is inserted, so " A1 " collides with an
    // existing "A1". It runs inside the transaction together with the insert it protects.
    book_rows::check_code_free(conn, ITEMS, c, QString());
    db::exec(conn, QStringLiteral("INSERT INTO dnssn6_inventory_items (code, name, unit) VALUES (?, ?, ?)"),
             {c, n, unit});
    tx.commit();
}

void deactivate_inventory_item(db::Connection& conn, qint64 item_id) { book_rows::deactivate(conn, ITEMS, item_id); }

InventoryOpening get_inventory_opening(db::Connection& conn, qint64 item_id, int year) {
    const auto row = db::query_one(
        conn, QStringLiteral("SELECT quantity, amount FROM dnssn6_inventory_opening WHERE item_id = ? AND year = ?"),
        {item_id, year});
    // Without a saved row the struct's defaults apply: no quantity and no value.
    if (!row) return {};
    return {row->real(QStringLiteral("quantity")), row->real(QStringLiteral("amount"))};
}

void set_inventory_opening(db::Connection& conn, qint64 item_id, int year, double quantity, double amount) {
    require_writer();
    // Zero is accepted for either figure. The row is keyed by item and year, so saving one year
    // leaves the openings of the others alone.
    if (quantity < 0 || amount < 0) throw RefusalError(QStringLiteral("Số lượng/giá trị tồn đầu kỳ không được âm."));
    db::Tx tx(conn);
    db::exec(
        conn,
        QStringLiteral("INSERT INTO dnssn6_inventory_opening (item_id, year, quantity, amount) VALUES (?, ?, ?, ?) "
                       "ON CONFLICT(item_id, year) DO UPDATE SET quantity = excluded.quantity, "
                       "amount = excluded.amount"),
        {item_id, year, quantity, amount});
    tx.commit();
}

qint64 add_inventory_move(db::Connection& conn, std::optional<qint64> item_id, const QString& move_date,
                          const QString& doc_no, const QString& doc_date, const QString& description,
                          const QString& move_type, std::optional<double> quantity, std::optional<double> unit_price,
                          const QString& created_by) {
    require_writer();
    if (move_type != MOVE_IN && move_type != MOVE_OUT)
        throw RefusalError(QStringLiteral("Loại dòng phải là 'IN' (nhập) hoặc 'OUT' (xuất)."));
    if (!quantity || *quantity <= 0) throw RefusalError(QStringLiteral("Số lượng phải lớn hơn 0."));
    // Only a receipt needs a price, because receipts set the average cost. An issue may omit it,
    // storing NULL; a price given with an issue is stored, but s2c_report does not use it.
    if (move_type == MOVE_IN && (!unit_price || *unit_price <= 0))
        throw RefusalError(QStringLiteral("Nhập kho phải có đơn giá lớn hơn 0."));
    db::Tx tx(conn);
    // The item is looked up inside the transaction, next to the insert that refers to it. has_row
    // does not look at the active mark, so a deactivated item can still receive moves.
    if (!item_id || !has_row(conn, ITEMS, *item_id))
        throw RefusalError(QStringLiteral("Vui lòng chọn vật liệu/dụng cụ/sản phẩm/hàng hóa hợp lệ."));
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_inventory_moves (item_id, move_date, doc_no, doc_date, description, "
                            "move_type, quantity, unit_price, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {*item_id, move_date, doc_no, doc_date, description, move_type, *quantity,
              unit_price ? QVariant(*unit_price) : QVariant(), created_by});
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

void delete_inventory_move(db::Connection& conn, qint64 move_id) { book_rows::delete_row(conn, MOVES, move_id); }

std::vector<db::Row> list_inventory_moves(db::Connection& conn, qint64 item_id, int year) {
    return db::query(conn,
                     QStringLiteral("SELECT * FROM dnssn6_inventory_moves WHERE item_id = ? "
                                    "AND strftime('%Y', move_date) = ? ORDER BY move_date, id"),
                     {item_id, year_text(year)});
}

// Prices the year's issues at one weighted average over the opening stock and all receipts of that
// year. An issue in January is therefore affected by a receipt in December, and adding or deleting
// a receipt changes the cost of every issue in the year.
S2cReport s2c_report(db::Connection& conn, qint64 item_id, int year) {
    auto item = db::query_one(conn, QStringLiteral("SELECT * FROM dnssn6_inventory_items WHERE id = ?"), {item_id});
    if (!item) throw RefusalError(QStringLiteral("Không tìm thấy vật liệu/dụng cụ/sản phẩm/hàng hóa."));
    S2cReport r;
    r.item = std::move(*item);
    r.year = year;
    r.opening = get_inventory_opening(conn, item_id, year);
    r.moves = list_inventory_moves(conn, item_id, year);
    for (const db::Row& move : r.moves) {
        const QString type = move.text(QStringLiteral("move_type"));
        const double quantity = move.real(QStringLiteral("quantity"));
        if (type == MOVE_IN) {
            r.qty_in += quantity;
            r.amount_in += quantity * move.real(QStringLiteral("unit_price"));
        } else if (type == MOVE_OUT) {
            // Only the quantity is summed here; the issue cost is unknown until all receipts have
            // been added.
            r.qty_out += quantity;
        }
    }
    const double divisor = r.opening.quantity + r.qty_in;
    // Opening 10 worth 100 and a receipt of 10 at 14 give (100 + 140) / 20 = 12; issuing 5 then
    // costs 60 and leaves 15 worth 180. With no opening and no receipts the divisor is 0 and the
    // cost is set to 0, avoiding a division by zero; issuing 5 then leaves quantity -5 and value
    // 0.
    r.avg_unit_cost = divisor > 0 ? (r.opening.amount + r.amount_in) / divisor : 0.0;
    r.amount_out = r.qty_out * r.avg_unit_cost;
    r.closing_qty = r.opening.quantity + r.qty_in - r.qty_out;
    r.closing_amount = r.opening.amount + r.amount_in - r.amount_out;
    return r;
}

// ---------------------------------------------------------------- S2d

std::vector<db::Row> list_cash_accounts(db::Connection& conn, bool active_only) {
    return book_rows::list_catalog(conn, CASH_ACCOUNTS, active_only);
}

void add_cash_account(db::Connection& conn, const QString& code, const QString& name, const QString& kind) {
    require_writer();
    const auto [c, n] =
        book_rows::trimmed_code_name(code, name, QStringLiteral("Vui lòng nhập Mã và Tên (Tiền mặt/tên ngân hàng)."));
    // The kind must match exactly, lower case included. It is checked before the transaction
    // opens, so a bad kind is reported ahead of a code already in use.
    if (kind != QLatin1String("cash") && kind != QLatin1String("bank"))
        throw RefusalError(QStringLiteral("Loại tiền phải là 'cash' (tiền mặt) hoặc 'bank' (tiền gửi)."));
    db::Tx tx(conn);
    book_rows::check_code_free(conn, CASH_ACCOUNTS, c, QString());
    db::exec(conn, QStringLiteral("INSERT INTO dnssn6_cash_accounts (code, name, kind) VALUES (?, ?, ?)"),
             {c, n, kind});
    tx.commit();
}

void deactivate_cash_account(db::Connection& conn, qint64 cash_account_id) {
    book_rows::deactivate(conn, CASH_ACCOUNTS, cash_account_id);
}

double get_cash_opening(db::Connection& conn, qint64 cash_account_id, int year) {
    const auto row = db::query_one(
        conn, QStringLiteral("SELECT amount FROM dnssn6_cash_opening WHERE cash_account_id = ? AND year = ?"),
        {cash_account_id, year});
    // An account with no opening saved for the year starts at zero, even if an earlier year has
    // one.
    return row ? row->real(QStringLiteral("amount")) : 0.0;
}

// Unlike set_inventory_opening this makes no sign check, so a negative opening is stored and flows
// into the closing balance of s2d_report. Saving again for the same account and year replaces the
// amount.
void set_cash_opening(db::Connection& conn, qint64 cash_account_id, int year, double amount) {
    require_writer();
    db::Tx tx(conn);
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_cash_opening (cash_account_id, year, amount) VALUES (?, ?, ?) "
                            "ON CONFLICT(cash_account_id, year) DO UPDATE SET amount = excluded.amount"),
             {cash_account_id, year, amount});
    tx.commit();
}

qint64 add_cash_entry(db::Connection& conn, std::optional<qint64> cash_account_id, const QString& entry_date,
                      const QString& doc_no, const QString& doc_date, const QString& description,
                      const QString& entry_type, std::optional<double> amount, const QString& created_by) {
    require_writer();
    // s2d_report compares against the same two constants. A type let through here without being
    // handled there would be listed among the entries but counted in neither total.
    if (entry_type != CASH_IN && entry_type != CASH_OUT)
        throw RefusalError(QStringLiteral("Loại dòng phải là 'in' (thu/gửi vào) hoặc 'out' (chi/rút ra)."));
    // Amounts are stored positive for both directions; the type alone decides whether s2d_report
    // adds or subtracts.
    if (!amount || *amount <= 0) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    db::Tx tx(conn);
    // Any existing account passes, deactivated ones included. The absent id is tested first so the
    // dereference is never reached without a value.
    if (!cash_account_id || !has_row(conn, CASH_ACCOUNTS, *cash_account_id))
        throw RefusalError(QStringLiteral("Vui lòng chọn Tiền mặt/tài khoản ngân hàng hợp lệ."));
    db::exec(conn,
             QStringLiteral("INSERT INTO dnssn6_cash_entries (cash_account_id, entry_date, doc_no, doc_date, "
                            "description, entry_type, amount, created_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {*cash_account_id, entry_date, doc_no, doc_date, description, entry_type, *amount, created_by});
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

void delete_cash_entry(db::Connection& conn, qint64 entry_id) { book_rows::delete_row(conn, CASH_ENTRIES, entry_id); }

std::vector<db::Row> list_cash_entries(db::Connection& conn, qint64 cash_account_id, int year) {
    return db::query(conn,
                     QStringLiteral("SELECT * FROM dnssn6_cash_entries WHERE cash_account_id = ? "
                                    "AND strftime('%Y', entry_date) = ? ORDER BY entry_date, id"),
                     {cash_account_id, year_text(year)});
}

S2dReport s2d_report(db::Connection& conn, qint64 cash_account_id, int year) {
    auto account =
        db::query_one(conn, QStringLiteral("SELECT * FROM dnssn6_cash_accounts WHERE id = ?"), {cash_account_id});
    // An unknown id is refused rather than shown as an empty book. The query does not filter on
    // the active mark, so a deactivated account can still be reported.
    if (!account) throw RefusalError(QStringLiteral("Không tìm thấy tiền mặt/tài khoản ngân hàng."));
    S2dReport r;
    r.account = std::move(*account);
    r.year = year;
    r.opening = get_cash_opening(conn, cash_account_id, year);
    r.entries = list_cash_entries(conn, cash_account_id, year);
    for (const db::Row& entry : r.entries) {
        const QString type = entry.text(QStringLiteral("entry_type"));
        if (type == CASH_IN) r.total_in += entry.real(QStringLiteral("amount"));
        if (type == CASH_OUT) r.total_out += entry.real(QStringLiteral("amount"));
    }
    // Opening 50, in 200 and out 300 give -50; the result is reported as it is, with no floor at
    // zero.
    r.closing = r.opening + r.total_in - r.total_out;
    return r;
}

}  // namespace dnssn6
