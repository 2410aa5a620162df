#pragma once
// The item catalogue: materials, tools, finished goods and goods, one record
// each in `items`, booked to one of four inventory accounts whose prefix the
// item codes carry.
//
// The rules every form that saves an item applies, in this order, each
// refusal shown under its own title: code and name (require_code_and_name,
// "Thiếu dữ liệu"), the code (a new item needs a free code:
// require_code_free, "Đã tồn tại"), then the duplicate-name question over
// find_duplicate_name. The writers check again inside their transaction.

#include "core/db.h"

#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace items {

// ---------------------------------------------------------------- accounts and codes

// The inventory accounts the item and warehouse forms offer, in the order of
// their combos, with the prefix of the item codes booked to each.
struct InventoryAccount {
    const char* code;
    const char* prefix;
};
inline constexpr std::array<InventoryAccount, 4> INVENTORY_ACCOUNTS{{
    {"152", "VT"},
    {"153", "CC"},
    {"155", "TP"},
    {"156", "HH"},
}};

// The code prefix of an inventory account; "VT" for any other account.
QString item_code_prefix(const QString& account_code);

// The combo label of each inventory account: "152 - Nguyên liệu, vật liệu",
// or the bare code when the chart lacks the account or its name is empty.
// Every code of INVENTORY_ACCOUNTS is present.
QMap<QString, QString> _account_labels(db::Connection& conn);

// The proposed code of an item booked to the account: the next free code of
// its prefix, two digits at least (VT01, VT100).
QString suggest_code(db::Connection& conn, const QString& account_code);

// ---------------------------------------------------------------- rules

inline constexpr const char* MISSING_TITLE = "Thiếu dữ liệu";
inline constexpr const char* CODE_TAKEN_TITLE = "Đã tồn tại";

// Code or name empty after trimming: "Vui lòng nhập Mã hàng và Tên hàng."
void require_code_and_name(const QString& code, const QString& name);
// An item, active or not, already has exactly this code: "Mã hàng '<code>'
// đã có trong danh mục."
void require_code_free(db::Connection& conn, const QString& code);

// The code of an active record of `table` other than `exclude_code` (no
// value or empty: none left out) whose name equals `name` after trimming
// both, the letters A-Z compared without case. `table` must be a catalogue
// table the name question serves ("items"); any other name is refused before
// a statement runs.
std::optional<QString> find_duplicate_name(db::Connection& conn, const QString& table, const QString& name,
                                           const std::optional<QString>& exclude_code = std::nullopt);

// The text of the duplicate-name question: kind_label names the kind of record.
QString duplicate_name_question(const QString& kind_label, const QString& name, const QString& found_code);

// ---------------------------------------------------------------- records

struct Item {
    QString code;  // trimmed
    QString name;  // trimmed
    QString unit;  // trimmed; stored as given, the empty text included
    QString account_code;
    std::optional<double> min_stock = {};
    std::optional<double> max_stock = {};
    std::optional<QString> secondary_unit = {};
    std::optional<double> conversion_factor = {};
};

// The quick add: inserts an active item (code, name, unit, account) and
// commits; refuses a missing code or name and a code already in use. Returns
// the new id.
qint64 add_item(db::Connection& conn, const Item& item);

// The catalogue's save, add-or-update by code: a new code inserts an active
// item; an existing code, active or not, has its name, unit, account, limits,
// secondary unit and factor replaced, keeping its id and active flag. An item
// with stock moves keeps its inventory account: saving its code with another
// account is refused ("Hàng '<code>' đã có phát sinh nhập xuất kho, không thể
// đổi TK hạch toán.") and nothing is written.
void save_item(db::Connection& conn, const Item& item);

// The item of that code, active or not, with the fields save_item writes;
// no value when there is none.
std::optional<Item> find_item(db::Connection& conn, const QString& code);

// Marks the item inactive and commits; its moves and vouchers stay.
void deactivate_item(db::Connection& conn, qint64 id);

// Columns id, code, name, unit, account_code, min_stock, max_stock,
// secondary_unit, conversion_factor of the active items whose code or name
// is LIKE %search% (every active item when `search` is empty after
// trimming; "%" and "_" act as wildcards), ordered by code.
std::vector<db::Row> list_active(db::Connection& conn, const QString& search = QString());

// The list texts: a stock limit with two decimals ("1,234.50"), the empty
// text for no value or 0; a secondary unit with its factor ("thùng
// (x24.00)"), the empty text without a secondary unit.
QString limit_text(const std::optional<double>& value);
QString secondary_unit_text(const std::optional<QString>& unit, const std::optional<double>& factor);

}  // namespace items
