#pragma once
// The small code/name catalogues: departments, groups of materials and goods,
// asset groups, capital sources, usage purposes, reasons of asset increases
// and decreases, cost items, partner groups, product-norm groups, cost
// elements and stock transaction types. Each table has the columns id, code
// (unique), name and active.
//
// The table name of every operation must be one of TABLES; any other name is
// refused before any statement runs, and the name a caller passes is never
// written into a statement: it only selects one of the unit's own statements.

#include "core/db.h"

#include <QString>
#include <array>
#include <vector>

namespace simple_dictionaries {

struct DictionaryTable {
    const char* table;  // table name
    const char* label;  // name shown to the user (UTF-8)
};

// The dictionary tables, in the order the catalogue menu offers them.
inline constexpr std::array<DictionaryTable, 11> TABLES{{
    {"departments", "Bộ phận"},
    {"item_groups", "Nhóm vật tư, hàng hóa"},
    {"asset_groups", "Nhóm tài sản"},
    {"capital_sources", "Nguồn vốn"},
    {"usage_purposes", "Mục đích sử dụng"},
    {"asset_change_reasons", "Lý do tăng giảm tài sản"},
    {"cost_items", "Khoản mục chi phí"},
    {"partner_groups", "Nhóm đối tượng"},
    {"bom_groups", "Nhóm định mức"},
    {"cost_elements", "Yếu tố chi phí"},
    {"transaction_types", "Dạng nhập xuất"},
}};

// True when `table_name` is one of TABLES.
bool is_dictionary_table(const QString& table_name);
// The label of a table of TABLES; the empty text for any other name.
QString table_label(const QString& table_name);

// The active entries (id, code, name), ordered by code as text (B10 before B2).
std::vector<db::Row> list_entries(db::Connection& conn, const QString& table_name);

// Adds an active entry and commits. Refuses a code the table already holds,
// active or not: "Mã '<code>' đã tồn tại.". Code and name are stored as given.
void add_entry(db::Connection& conn, const QString& table_name, const QString& code, const QString& name);

// Marks the entry as deactivated and commits; an unknown id changes nothing.
void deactivate_entry(db::Connection& conn, const QString& table_name, qint64 entry_id);

}  // namespace simple_dictionaries
