#pragma once
// The partner catalogue: customers, suppliers, employees and other
// counterparties, one record each in `partners`.
//
// The rules every screen that saves a partner applies, in this order:
// code and name (require_code_and_name), then the code itself (a new partner
// needs a code no partner has: require_code_free; the catalogue's update
// needs a code that is free or the loaded partner's own: require_code_usable),
// then address and tax code (require_address_and_tax, then the tax code's
// form: require_tax_code_form), then the duplicate
// question the screen asks over find_duplicate. The writers check the code
// again inside their transaction.

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace partners {

// ---------------------------------------------------------------- types

struct PartnerType {
    const char* key;
    const char* label;   // UTF-8
    const char* prefix;  // of the proposed codes
};

// The four partner types, in the order the type combos list them.
inline constexpr std::array<PartnerType, 4> PARTNER_TYPES{{
    {"customer", "Khách hàng", "KH"},
    {"supplier", "Nhà cung cấp", "NCC"},
    {"employee", "Nhân viên", "NV"},
    {"other", "Khác", "DT"},
}};

// The label of a type key; the empty text for a key outside the list.
QString type_name(const QString& key);
// The code prefix of a type key; "DT" for a key outside the list.
QString code_prefix(const QString& key);
// The next free code of the type's prefix (KH001, NCC012, KH1000).
QString suggest_code(db::Connection& conn, const QString& partner_type);

// ---------------------------------------------------------------- rules

// Refusal texts, each shown under the title the screen gives it.
inline constexpr const char* MISSING_TITLE = "Thiếu dữ liệu";
inline constexpr const char* CODE_TAKEN_TITLE = "Đã tồn tại";
inline constexpr const char* TAX_CODE_TITLE = "Mã số thuế không hợp lệ";

// The form of a tax code, as the messages describe it.
inline const QString TAX_CODE_FORM = QStringLiteral(
    "10 chữ số, hoặc 10 chữ số, dấu \"-\" và 3 chữ số của đơn vị phụ thuộc, hoặc 12 chữ số của số định danh cá nhân "
    "(bắt đầu bằng 0)");
// Whether `tax_code` has that form: ten ASCII digits, optionally followed by
// "-" and three digits, or by the three digits alone (13 digits, as some
// files write it); or the twelve digits of a personal identification
// number, which individuals and household businesses use as their tax code
// since 1 July 2025, and which begins with 0 (its first three digits are
// the province's code, 001 to 096). Nothing else, blanks, other digits and
// dashes included.
bool tax_code_form_ok(const QString& tax_code);
// The one form a tax code is kept and compared in: of a code of 10, 12 or
// 13 digits written with blanks or a "-" anywhere, its digits, a dependent
// unit's 13 with the "-" before its last three ("0101234567001",
// "0101234567 - 001" and "010123456-7001" are "0101234567-001"); any other
// text trimmed. The writers below store it, and every match of a partner by
// tax code compares it.
QString canonical_tax_code(const QString& tax_code);

// Code or name empty (both already trimmed): "Vui lòng nhập Mã và Tên đối tượng."
void require_code_and_name(const QString& code, const QString& name);
// A partner already has exactly this code: "Mã '<code>' đã có trong danh mục."
void require_code_free(db::Connection& conn, const QString& code);
// As require_code_free, but the code of the partner `loaded_id` (the one the
// form was filled from) is allowed too.
void require_code_usable(db::Connection& conn, const QString& code, std::optional<qint64> loaded_id);
// Address empty, or tax code empty without the individual tick.
void require_address_and_tax(const QString& address, const QString& tax_code, bool individual);
// A tax code given (trimmed) without the form above: "Mã số thuế '<code>'
// không đúng dạng (...)". Nothing for an empty one.
void require_tax_code_form(const QString& tax_code);

struct Duplicate {
    QString code;
    QString name;
    bool active = true;
};

// A partner that seems to be the one about to be saved: the same name
// (trimmed, A-Z without case) or, when `tax_code` is not empty, the same
// tax code in either form (canonical_tax_code), active or not (an active
// one first); the partner with the code `exclude_code` never counts.
std::optional<Duplicate> find_duplicate(db::Connection& conn, const QString& name, const QString& tax_code,
                                        const QString& exclude_code = QString());
// The text of the question asked about a duplicate; of an inactive one it
// says so and how to follow it again.
QString duplicate_question(const Duplicate& duplicate);

// ---------------------------------------------------------------- records

struct Partner {
    QString code;
    QString name;
    QString partner_type;
    std::optional<QString> group_code;
    QString address;
    std::optional<QString> tax_code;
    std::optional<QString> email;
    std::optional<double> credit_limit;
};

// Inserts a new partner and commits; refuses a code already in use. Returns
// the new id. The tax code is stored in its one form (canonical_tax_code),
// by save_partner too.
qint64 insert_partner(db::Connection& conn, const Partner& partner);

// The catalogue's save: a code no partner has inserts a new partner; the
// code of the partner `loaded_id` updates that partner (by its id); the code
// of any other partner is refused and nothing is written. Returns the id of
// the partner written.
qint64 save_partner(db::Connection& conn, const Partner& partner, std::optional<qint64> loaded_id);

// Deletes the partner. Refuses (RefusalError), writing nothing, while a
// voucher, a voucher waiting in the approval queue, a contract, a
// construction project, a quotation or a purchase order names it: the
// message names them (up to five of each kind, oldest first, and the count
// of the rest), says to delete them first where they were made by mistake,
// and else to stop following the partner (FOLLOW_STOP_TEXT).
void delete_partner(db::Connection& conn, qint64 id);

// ---------------------------------------------------------------- following

// A partner no longer followed (`active` 0) keeps everything the books hold
// of it: its vouchers, documents, balances and reports, which show it as
// before. Only the choosers of new records leave it out; the catalogue
// lists it, marked, so that it can be followed again.
inline constexpr const char* FOLLOW_STOP_TEXT = "Ngừng theo dõi";  // the catalogue's button, and its mark
inline constexpr const char* FOLLOW_AGAIN_TEXT = "Theo dõi lại";   // the button on a partner not followed
inline constexpr const char* FOLLOWED_TEXT = "Đang theo dõi";      // the mark of a followed partner
// Follows the partner again (`active` true) or stops following it, and
// commits. A partner of no such id changes nothing.
void set_active(db::Connection& conn, qint64 id, bool active);

// Columns id, code, name, partner_type, group_code, address, tax_code, email,
// credit_limit, active of the partners whose code or name contains `search`
// (every partner when it is empty after trimming), followed or not, ordered
// by code.
std::vector<db::Row> list_partners(db::Connection& conn, const QString& search = QString());
// The same columns of the partner of that code; no value when none has it.
std::optional<db::Row> find_partner(db::Connection& conn, const QString& code);
// The same columns of one partner.
std::optional<db::Row> get_partner(db::Connection& conn, qint64 id);
// Which partners a combo offers: the followed ones, for choosing the partner
// of a new record; or every one, for a report of what the books hold.
enum class Choices { followed, every };
// id, code, name, active of those partners ordered by code: the partner
// combos.
std::vector<db::Row> partner_choices(db::Connection& conn, Choices which = Choices::followed);
// code, name of the active partner groups ordered by code.
std::vector<db::Row> active_groups(db::Connection& conn);

}  // namespace partners
