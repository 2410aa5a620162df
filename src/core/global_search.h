#pragma once
// The toolbar search over the books and catalogues: vouchers, partners,
// accounts, items and contracts whose number, code, name or description
// holds the searched text; and the reading of one posted voucher for the
// read-only voucher view.

#include "core/db.h"

#include <QString>

#include <optional>
#include <vector>

namespace global_search {

// Result kinds, in the order the results are listed.
inline constexpr const char* KIND_VOUCHER = "voucher";
inline constexpr const char* KIND_PARTNER = "partner";
inline constexpr const char* KIND_ACCOUNT = "account";
inline constexpr const char* KIND_ITEM = "item";
inline constexpr const char* KIND_CONTRACT = "contract";

// At most this many results of each kind.
inline constexpr int MAX_RESULTS_PER_KIND = 100;

struct SearchResult {
    QString kind;    // one of the KIND_ texts
    qint64 id = 0;   // row id; 0 for an account, whose key is its code
    QString code;    // voucher number or catalogue code
    QString name;    // voucher description or catalogue name
    QString date;    // voucher date as stored (yyyy-MM-dd); empty for the catalogues
    QString detail;  // voucher type and partner; tax code; unit; contract partner ...
};

// "Chứng từ", "Đối tượng", "Tài khoản", "Hàng hóa", "Hợp đồng".
QString kind_label(const QString& kind);

// The form in which the search compares texts: Unicode NFC with letter case
// folded, so that accents typed as combining marks (some keyboard tools,
// imported files) match the same letters typed precomposed, and "Đ" matches
// "đ".
QString fold(const QString& text);

// Makes the SQL function palvero_holds(needle, value, ...) known to `conn`
// (once; later calls find it there): 1 when the fold() of any value holds
// `needle`, a text already folded, else 0; a missing value holds nothing.
// For the searches that compare texts as this one does.
void ensure_holds_function(db::Connection& conn);

// Finds what holds `text` (blanks around it ignored), compared through
// fold(): letter case ignored for every alphabet, Vietnamese included, and
// precomposed and combining accents alike; "%" and "_" are plain
// characters. Vouchers match on number, invoice number, description and
// partner name, newest first; partners on code, name and tax code; accounts,
// items and contracts (active or not) on code and name, by code. An empty
// text finds nothing. Reads only.
std::vector<SearchResult> search(db::Connection& conn, const QString& text, int max_per_kind = MAX_RESULTS_PER_KIND);

// ---------------------------------------------------------------- one voucher

struct VoucherGoodsLine {
    QString item_code;
    QString item_name;
    QString unit;
    QString warehouse;  // warehouse name; empty when none was given
    QString move_type;  // "IN" or "OUT"
    double quantity = 0;
    double unit_cost = 0;
};

struct VoucherJournalLine {
    QString debit_account;
    QString credit_account;
    double amount = 0;
    QString cost_item;
    QString note;
};

struct VoucherDetail {
    qint64 id = 0;
    QString voucher_no;
    QString voucher_type;
    QString voucher_date;
    QString description;
    QString partner_name;
    QString partner_tax_code;
    QString partner_address;
    QString invoice_no;
    QString invoice_serial;
    QString invoice_date;
    std::vector<VoucherGoodsLine> goods;    // stock moves in the order they were made
    std::vector<VoucherJournalLine> lines;  // journal lines in line order
};

// The posted voucher with that id, or no value when there is none. Reads only.
std::optional<VoucherDetail> get_voucher_detail(db::Connection& conn, qint64 voucher_id);

}  // namespace global_search
