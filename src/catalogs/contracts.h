#pragma once
// The contract catalogue: contracts are only ever added (code, name,
// optionally a partner, a value and a term); nothing edits, deactivates or
// deletes one.
//
// Every writer applies the same rules, in this order, each refusal shown
// under its own title: code and name (require_code_and_name, "Thiếu dữ
// liệu"), the typed value (read_value, "Không hợp lệ", where the writer takes
// a value), then the code's uniqueness over all contracts, active or not
// (add_contract refuses, "Không thể thêm").

#include "core/db.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace contracts {

inline constexpr const char* MISSING_TITLE = "Thiếu dữ liệu";
inline constexpr const char* INVALID_TITLE = "Không hợp lệ";
inline constexpr const char* ADD_REFUSED_TITLE = "Không thể thêm";

// Code or name empty after trimming: "Vui lòng nhập Mã và Tên hợp đồng."
void require_code_and_name(const QString& code, const QString& name);

// The typed contract value, read as every figure box reads
// (numtext::parse_figure): no value for empty text; "1.500.000",
// "1,500,000" and "150.000" are 1,500,000 and 150,000, "1,5" is 1.5, zero
// and negative values included; anything else ("1.500.5", "2e6") is refused
// with "Giá trị hợp đồng phải là số."
std::optional<double> read_value(const QString& text);

// The proposed end of a term starting on `start`: the same calendar day a
// year on (29 February gives 28 February).
QDate default_end_date(const QDate& start);

struct NewContract {
    QString code;  // trimmed
    QString name;  // trimmed
    std::optional<qint64> partner_id = {};
    std::optional<double> value = {};
    std::optional<QString> start_date = {};  // yyyy-MM-dd
    std::optional<QString> end_date = {};
};

// Inserts the contract and commits: refuses a missing code or name, and a
// code some contract already has (exact text: "Mã hợp đồng '<code>' đã tồn
// tại."). Returns the new id.
qint64 add_contract(db::Connection& conn, const NewContract& contract);

// Columns id, code, name, partner_id, partner_name, value, start_date,
// end_date of the active contracts, ordered by code.
std::vector<db::Row> list_active(db::Connection& conn);

// The list's texts: the value without decimals ("" for no value or 0), and
// the term "dd/MM/yyyy - dd/MM/yyyy" (an absent date leaves its side empty).
QString value_text(const std::optional<double>& value);
QString term_text(const std::optional<QString>& start_date, const std::optional<QString>& end_date);

}  // namespace contracts
