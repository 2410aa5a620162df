#pragma once
// The reads behind the fixed-asset and tool reports: the registers in use
// with what each item has depreciated (allocated) so far, the monthly
// entries of a period, the items started and disposed of in a period, the
// monthly vouchers' amounts by pair of accounts, one item's card and the
// registers' totals.
//
// Assets and tools are twins: every read takes a fixed_assets::Kind, and the
// named functions (asset_register, tool_allocation_schedule, ...) are the
// same read on one kind. Dates are "yyyy-MM-dd" and compared as text, both
// ends of a range included; nothing here writes.

#include "assets/fixed_assets.h"
#include "core/db.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace asset_reports {

using fixed_assets::Kind;

// ---------------------------------------------------------------- registers

// One item in use.
struct RegisterRecord {
    qint64 id = 0;
    QString code;
    QString name;
    QString start_date;
    int months = 0;  // useful life (assets) or allocation months (tools)
    double original_cost = 0;
    double accumulated = 0;  // what was carried in and every entry of the item, whatever its month
    double remaining = 0;    // cost − accumulated, unrounded, may be negative
    QString department;      // empty when none is stored
};

// The items in use (active), by code as text, each with its accumulated
// amount: one grouped read, however many items.
std::vector<RegisterRecord> register_of(db::Connection& conn, Kind kind);
inline std::vector<RegisterRecord> asset_register(db::Connection& conn) { return register_of(conn, Kind::asset); }
inline std::vector<RegisterRecord> tool_register(db::Connection& conn) { return register_of(conn, Kind::tool); }

// The count and totals of the register in use; zeros for an empty one.
struct Summary {
    int count = 0;
    double original_cost = 0;
    double accumulated = 0;
    double remaining = 0;
};
Summary summary(db::Connection& conn, Kind kind);
inline Summary asset_summary(db::Connection& conn) { return summary(conn, Kind::asset); }
inline Summary tool_summary(db::Connection& conn) { return summary(conn, Kind::tool); }

// Both summaries, assets first: "Tài sản cố định (TSCĐ)" and "Công cụ, dụng
// cụ (CCDC)".
struct LabelledSummary {
    QString label;
    Summary figures;
};
std::vector<LabelledSummary> combined_summary(db::Connection& conn);

// ---------------------------------------------------------------- entries of a period

// One monthly entry whose voucher is dated in the range.
struct ScheduleRow {
    QString period;  // the month the entry belongs to, as stored
    QString voucher_date;
    QString voucher_no;
    QString code;
    QString name;
    double amount = 0;
};

// The entries whose voucher is dated from `from` to `to`, by voucher date,
// then code; disposed items' entries included. An entry without a voucher is
// never listed. The monthly voucher is dated the month's last day, so a range
// ending before it lists none of that month. Each row is handed over as read.
void schedule(db::Connection& conn, Kind kind, const QString& from, const QString& to,
              const std::function<void(const ScheduleRow&)>& visit);
inline void depreciation_schedule(db::Connection& conn, const QString& from, const QString& to,
                                  const std::function<void(const ScheduleRow&)>& visit) {
    schedule(conn, Kind::asset, from, to, visit);
}
inline void tool_allocation_schedule(db::Connection& conn, const QString& from, const QString& to,
                                     const std::function<void(const ScheduleRow&)>& visit) {
    schedule(conn, Kind::tool, from, to, visit);
}

// The amounts of the monthly vouchers ("KH", "PBCC") dated in the range,
// summed per pair of accounts, by debit account then credit account; no row
// for a range without such a voucher.
struct AccountPairRow {
    QString debit_account;   // the expense account
    QString credit_account;  // the depreciation account (tools: the tool account)
    double amount = 0;
};
std::vector<AccountPairRow> detail_by_account(db::Connection& conn, Kind kind, const QString& from, const QString& to);
inline std::vector<AccountPairRow> depreciation_detail_by_account(db::Connection& conn, const QString& from,
                                                                  const QString& to) {
    return detail_by_account(conn, Kind::asset, from, to);
}
inline std::vector<AccountPairRow> tool_allocation_detail_by_account(db::Connection& conn, const QString& from,
                                                                     const QString& to) {
    return detail_by_account(conn, Kind::tool, from, to);
}

// ---------------------------------------------------------------- increases and decreases

// Every item, in use or not, started in the range, by start date.
struct IncreaseRow {
    QString code;
    QString name;
    QString start_date;
    double original_cost = 0;
    std::optional<QString> department;  // as stored
};
std::vector<IncreaseRow> increases(db::Connection& conn, Kind kind, const QString& from, const QString& to);
inline std::vector<IncreaseRow> asset_increase_report(db::Connection& conn, const QString& from, const QString& to) {
    return increases(conn, Kind::asset, from, to);
}
inline std::vector<IncreaseRow> tool_increase_report(db::Connection& conn, const QString& from, const QString& to) {
    return increases(conn, Kind::tool, from, to);
}

// Every item disposed of in the range, by disposal date.
struct DecreaseRow {
    QString code;
    QString name;
    QString disposal_date;
    double original_cost = 0;
    std::optional<QString> disposal_reason;  // as stored
};
std::vector<DecreaseRow> decreases(db::Connection& conn, Kind kind, const QString& from, const QString& to);
inline std::vector<DecreaseRow> asset_decrease_report(db::Connection& conn, const QString& from, const QString& to) {
    return decreases(conn, Kind::asset, from, to);
}
inline std::vector<DecreaseRow> tool_decrease_report(db::Connection& conn, const QString& from, const QString& to) {
    return decreases(conn, Kind::tool, from, to);
}

// ---------------------------------------------------------------- cards

struct CardEntry {
    QString period;
    std::optional<QString> voucher_no;  // none for an entry without a voucher
    double amount = 0;
};

// One item's whole history, in use or disposed of: its register row (every
// column), its entries by month (first, without a voucher, what it had been
// charged before the books: "Trước khi dùng chương trình (6 tháng)"), and
// what they add up to.
struct Card {
    db::Row item;
    std::vector<CardEntry> entries;
    double accumulated = 0;
    double remaining = 0;  // cost − accumulated, unrounded
};

// No value for an id that names no item.
std::optional<Card> card(db::Connection& conn, Kind kind, qint64 id);
inline std::optional<Card> asset_card(db::Connection& conn, qint64 asset_id) {
    return card(conn, Kind::asset, asset_id);
}
inline std::optional<Card> tool_card(db::Connection& conn, qint64 tool_id) { return card(conn, Kind::tool, tool_id); }

}  // namespace asset_reports
