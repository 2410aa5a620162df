#pragma once
// The four books of a micro-enterprise or household business that pays VAT
// as a percentage of revenue and income tax on its taxable income:
//   S2a  revenue by VAT group and the VAT still payable at the year's end;
//   S2b  revenue and expenses by category, taxable income and income tax;
//   S2c  one stock item's receipts and issues, issues priced at the year's
//        weighted average;
//   S2d  one cash box or bank account's money in and out.
// Each keeps its own tables, apart from the double-entry books; a book
// covers one calendar year (the year part of a row's date), and the yearly
// figures the user keeps (openings, tax paid, the income tax rate) are rows
// keyed by year, read as zero (rate 20) when none was saved. Nothing here
// rounds.
//
// The writers refuse a viewer; each write is one transaction and every
// refusal comes before it. Catalogue rows are deactivated, never deleted,
// their code staying taken; entries are recorded and deleted, never changed.

#include "core/db.h"
#include "microbooks/book_rows.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace dnssn6 {

// ---------------------------------------------------------------- S2a: revenue by VAT group

std::vector<db::Row> list_vat_groups(db::Connection& conn, bool active_only = true);
void add_vat_group(db::Connection& conn, const QString& code, const QString& name, double vat_rate);
void deactivate_vat_group(db::Connection& conn, qint64 group_id);

qint64 add_revenue_entry(db::Connection& conn, std::optional<qint64> group_id, const QString& entry_date,
                         const QString& doc_no, const QString& doc_date, const QString& description,
                         std::optional<double> amount, const QString& created_by);
void delete_revenue_entry(db::Connection& conn, qint64 entry_id);
// Every column of the entry plus group_code, group_name and vat_rate; by
// group code, date and id.
std::vector<db::Row> list_revenue_entries(db::Connection& conn, int year,
                                          std::optional<qint64> group_id = std::nullopt);

struct VatPeriod {
    int year = 0;
    double opening_payable = 0;
    double paid_in_period = 0;
};
VatPeriod get_vat_period(db::Connection& conn, int year);
void set_vat_period(db::Connection& conn, int year, double opening_payable, double paid_in_period);

struct S2aReport {
    int year = 0;
    std::vector<book_rows::RevenueGroup> groups;
    double total_revenue = 0;
    double total_vat_in_period = 0;
    double opening_payable = 0;
    double paid_in_period = 0;
    double closing_payable = 0;  // opening + VAT of the year - paid; may be negative
};
S2aReport s2a_report(db::Connection& conn, int year);

// ---------------------------------------------------------------- S2b: revenue, expenses, income tax

inline const QString REVENUE = QStringLiteral("revenue");
inline const QString EXPENSE = QStringLiteral("expense");

// The expense categories, key and label, in the order of the book.
inline const std::array<std::pair<QString, QString>, 6> EXPENSE_CATEGORIES = {{
    {QStringLiteral("material"),
     QStringLiteral("Chi phí nguyên liệu, vật liệu, nhiên liệu, năng lượng, hàng hóa sử dụng vào SXKD")},
    {QStringLiteral("labor"), QStringLiteral("Chi phí tiền lương, tiền công, phụ cấp, bảo hiểm bắt buộc")},
    {QStringLiteral("depreciation"), QStringLiteral("Chi phí khấu hao tài sản cố định")},
    {QStringLiteral("service"),
     QStringLiteral("Chi phí dịch vụ mua ngoài (điện, nước, điện thoại, vận chuyển, thuê TS, sửa chữa...)")},
    {QStringLiteral("interest"), QStringLiteral("Chi phí trả lãi tiền vay vốn sản xuất, kinh doanh")},
    {QStringLiteral("other"), QStringLiteral("Các khoản chi khác phục vụ trực tiếp hoạt động SXKD")},
}};
// The label of a category key; nullopt for a key outside the six.
std::optional<QString> expense_category_label(const QString& key);

// Refuses, in order: a type other than "revenue" or "expense", an expense
// without one of the six category keys, an amount absent or not above 0. A
// revenue line is stored without category.
qint64 add_income_entry(db::Connection& conn, const QString& entry_date, const QString& doc_no, const QString& doc_date,
                        const QString& entry_type, const std::optional<QString>& expense_category,
                        const QString& description, std::optional<double> amount, const QString& created_by);
void delete_income_entry(db::Connection& conn, qint64 entry_id);
// The year's lines (of one type when given), by date and id.
std::vector<db::Row> list_income_entries(db::Connection& conn, int year,
                                         const std::optional<QString>& entry_type = std::nullopt);

struct CitPeriod {
    int year = 0;
    double opening_payable = 0;
    double paid_in_period = 0;
    double cit_rate = 20;
};
CitPeriod get_cit_period(db::Connection& conn, int year);
// Refuses a negative rate.
void set_cit_period(db::Connection& conn, int year, double opening_payable, double paid_in_period, double cit_rate);

struct S2bReport {
    int year = 0;
    std::vector<db::Row> revenue_entries;
    double total_revenue = 0;
    // Every category key in the book's order, then any other key met.
    std::vector<std::pair<QString, std::vector<db::Row>>> expense_by_category;
    double total_expense = 0;
    double taxable_income = 0;  // revenue - expenses; may be negative
    double cit_rate = 20;
    double cit_in_period = 0;  // max(taxable income, 0) × rate / 100
    double opening_payable = 0;
    double paid_in_period = 0;
    double closing_payable = 0;
};
S2bReport s2b_report(db::Connection& conn, int year);

// ---------------------------------------------------------------- S2c: stock items

std::vector<db::Row> list_inventory_items(db::Connection& conn, bool active_only = true);
// The unit is stored as passed.
void add_inventory_item(db::Connection& conn, const QString& code, const QString& name, const QString& unit);
void deactivate_inventory_item(db::Connection& conn, qint64 item_id);

struct InventoryOpening {
    double quantity = 0;
    double amount = 0;
};
InventoryOpening get_inventory_opening(db::Connection& conn, qint64 item_id, int year);
// Refuses a negative quantity or value; an item id without a row is refused
// by the database.
void set_inventory_opening(db::Connection& conn, qint64 item_id, int year, double quantity, double amount);

inline const QString MOVE_IN = QStringLiteral("IN");
inline const QString MOVE_OUT = QStringLiteral("OUT");
// Refuses, in order: a type other than "IN" or "OUT", a quantity absent or
// not above 0, a receipt without a unit price above 0, an item id without a
// row. The stock on hand is not checked.
qint64 add_inventory_move(db::Connection& conn, std::optional<qint64> item_id, const QString& move_date,
                          const QString& doc_no, const QString& doc_date, const QString& description,
                          const QString& move_type, std::optional<double> quantity, std::optional<double> unit_price,
                          const QString& created_by);
void delete_inventory_move(db::Connection& conn, qint64 move_id);
std::vector<db::Row> list_inventory_moves(db::Connection& conn, qint64 item_id, int year);

struct S2cReport {
    db::Row item;
    int year = 0;
    InventoryOpening opening;
    std::vector<db::Row> moves;  // by date and id
    double avg_unit_cost = 0;    // (opening value + received) / (opening qty + received qty); 0 without a divisor
    double qty_in = 0;
    double amount_in = 0;
    double qty_out = 0;
    double amount_out = 0;
    double closing_qty = 0;
    double closing_amount = 0;
};
// Refuses an item id without a row (a deactivated item has its book).
S2cReport s2c_report(db::Connection& conn, qint64 item_id, int year);

// ---------------------------------------------------------------- S2d: cash and bank

std::vector<db::Row> list_cash_accounts(db::Connection& conn, bool active_only = true);
// Refuses, in order: code or name empty, a kind other than "cash" or
// "bank", a code already used.
void add_cash_account(db::Connection& conn, const QString& code, const QString& name, const QString& kind);
void deactivate_cash_account(db::Connection& conn, qint64 cash_account_id);

double get_cash_opening(db::Connection& conn, qint64 cash_account_id, int year);
// Any sign is stored; an account id without a row is refused by the database.
void set_cash_opening(db::Connection& conn, qint64 cash_account_id, int year, double amount);

inline const QString CASH_IN = QStringLiteral("in");
inline const QString CASH_OUT = QStringLiteral("out");
// Refuses, in order: a type other than "in" or "out", an amount absent or
// not above 0, an account id without a row. The balance is not checked.
qint64 add_cash_entry(db::Connection& conn, std::optional<qint64> cash_account_id, const QString& entry_date,
                      const QString& doc_no, const QString& doc_date, const QString& description,
                      const QString& entry_type, std::optional<double> amount, const QString& created_by);
void delete_cash_entry(db::Connection& conn, qint64 entry_id);
std::vector<db::Row> list_cash_entries(db::Connection& conn, qint64 cash_account_id, int year);

struct S2dReport {
    db::Row account;
    int year = 0;
    double opening = 0;
    std::vector<db::Row> entries;  // by date and id
    double total_in = 0;
    double total_out = 0;
    double closing = 0;  // opening + in - out; may be negative
};
// Refuses an account id without a row.
S2dReport s2d_report(db::Connection& conn, qint64 cash_account_id, int year);

}  // namespace dnssn6
