#pragma once
// Sample data: one week of a small grocery store (openings, purchases, sales,
// receipts, payments, a sales return, a price reduction and a return to a
// supplier), posted into the books through the ordinary posting engines so
// that a new user sees every book and report at work, and removed again on
// request without touching the user's own data.
//
// Every voucher, partner and item row a load creates is listed in the
// registry `sample_data_records` (table name, row id); the removal deletes
// exactly the listed rows. Sample partner and item codes begin with "MAU-",
// the numbers of the week's own vouchers contain "-MAU".
//
// A load is one transaction: a refusal or a failure anywhere in the week
// leaves the database as it was, and the caller gets that step's message.

#include "core/db.h"
#include "trading/trading_vouchers.h"

#include <QDate>
#include <QString>

#include <array>
#include <map>
#include <optional>

namespace sample_data {

inline constexpr const char* CODE_PREFIX = "MAU-";
inline constexpr std::array<const char*, 3> TABLES = {"vouchers", "partners", "items"};
inline constexpr double OPENING_QTY = 20;
// The settings key of the one-time offer at start-up.
inline constexpr const char* PROMPTED_KEY = "sample_data_prompted";

struct SamplePartner {
    const char* code;  // without CODE_PREFIX
    const char* name;
    const char* tax_code;  // "" is stored as no value
    const char* partner_type;
};

struct SampleItem {
    const char* code;  // without CODE_PREFIX
    const char* name;
    const char* unit;
    double buying_price;
    double selling_price;
    double vat_rate;  // per cent
};

inline constexpr std::array<SamplePartner, 8> PARTNERS = {{
    {"NCC01", "Công ty TNHH Phân phối Lương thực An Phát", "0301234561", "supplier"},
    {"NCC02", "Công ty CP Thực phẩm Minh Khang", "0301234578", "supplier"},
    {"NCC03", "Công ty TNHH Hóa mỹ phẩm Hoàng Gia", "0301234585", "supplier"},
    {"KH01", "Khách lẻ", "", "customer"},
    {"KH02", "Quán ăn Hương Việt", "0401234563", "customer"},
    {"KH03", "Tạp hóa Bình An", "0401234570", "customer"},
    {"KH04", "Khách quen (mua hằng tuần)", "", "customer"},
    {"KH05", "Công ty TNHH Văn phòng Sao Mai", "0401234587", "customer"},
}};

inline constexpr std::array<SampleItem, 8> ITEMS = {{
    {"H01", "Gạo thơm túi 5kg", "Túi", 105000, 135000, 5},
    {"H02", "Dầu ăn chai 1 lít", "Chai", 48000, 62000, 8},
    {"H03", "Nước mắm chai 500ml", "Chai", 28000, 39000, 8},
    {"H04", "Mì gói thùng 30 gói", "Thùng", 108000, 140000, 8},
    {"H05", "Sữa tươi thùng 48 hộp", "Thùng", 300000, 385000, 8},
    {"H06", "Nước ngọt thùng 24 lon", "Thùng", 190000, 245000, 8},
    {"H07", "Bột giặt túi 3kg", "Túi", 140000, 190000, 10},
    {"H08", "Bánh quy hộp 400g", "Hộp", 36000, 52000, 8},
}};

// What a load posted.
struct SampleLoadCounts {
    int purchases = 0;
    int sales = 0;
    int receipts = 0;  // cash sales' receipts and bank receipts
    int payments = 0;
    int others = 0;  // sales return, sales discount, return to supplier
    int partners = 0;
    int items = 0;
    QString from_date;  // first day of the week, "yyyy-MM-dd"
    QString to_date;    // last day of the week
};

// What a removal did. `kept_*` are sample rows that the user's own data still
// refers to: they stay as ordinary data.
struct SampleRemovalResult {
    int vouchers = 0;  // registered voucher ids processed
    int partners = 0;
    int items = 0;
    int kept_partners = 0;
    int kept_items = 0;
};

// The highest id of each table of TABLES (0 for an empty table).
using IdBounds = std::map<QString, qint64>;

// ---------------------------------------------------------------- registry

// Creates the registry table when missing.
void _ensure_registry(db::Connection& conn);
// Whether the registry lists any row.
bool has_sample_data(db::Connection& conn);
IdBounds _max_ids(db::Connection& conn);
// Registers every row of TABLES whose id lies above `before` and at most at
// the current highest id; a row already registered stays once.
void _register(db::Connection& conn, const IdBounds& before);

// ---------------------------------------------------------------- the start-up offer

// No voucher, partner or item yet (seeded accounts, warehouses, users and
// settings do not count).
bool is_database_empty(db::Connection& conn);
// Whether the offer was made (the key's presence alone counts).
bool was_prompted(db::Connection& conn);
void mark_prompted(db::Connection& conn);

// ---------------------------------------------------------------- loading

// `quantity` × `unit_price` × (1 + `vat_rate` / 100) summed over the lines,
// rounded to the nearest whole number (a half to the even neighbour): the
// trading engine's rounded_total.
qint64 _total(const std::vector<trading_vouchers::TradingLine>& lines);

// Loads the week ending `end_date` (today when absent); the receipts and
// payments record `created_by` as their creator (the logged-in user when
// absent). Refuses, before writing anything: sample data already loaded;
// the opening day (the day before the week) in the locked period; a sample
// code ("MAU-...") already used by a partner or an item. An error of the
// week itself undoes the whole load and reaches the caller unchanged.
SampleLoadCounts load_sample_data(db::Connection& conn, const std::optional<QDate>& end_date = std::nullopt,
                                  const std::optional<QString>& created_by = std::nullopt);

// The week itself, inside the caller's transaction: the partners and items,
// the openings dated `opening_day`, the day script over `days` (seven
// "yyyy-MM-dd" dates), then the registration of every row above `before`.
SampleLoadCounts _load(db::Connection& conn, const QDate& end, const std::vector<QString>& days,
                       const QString& opening_day, const std::optional<QString>& created_by, const IdBounds& before);

// ---------------------------------------------------------------- removal

// Deletes the registered vouchers (their lines, stock moves and other rows go
// with them), the sample sales' price rows of the registered items, then the
// registered partners and items that nothing else refers to, and empties the
// registry. Refuses, deleting nothing, while a sample voucher lies inside the
// lock (dated on or before it, or with a row of the register of VAT invoices
// in it: the period's declaration was filed), naming the lock; and when
// removing the vouchers would take the stock of one of the user's own issues
// below zero. One transaction: any other failure leaves everything in place.
SampleRemovalResult remove_sample_data(db::Connection& conn);

}  // namespace sample_data
