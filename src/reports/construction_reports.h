#pragma once
// The reads of the construction reports: the material issued to and returned
// from projects, the cost charged to them, the debts of their partners and
// the material budget against what was issued. Each is one grouped read over
// the stored books; only set_material_budget writes.
//
// A voucher belongs to a project only through the cost entries that name it
// (`project_cost_entries`); a material issue or return carries one entry of
// MATERIAL_SOURCE. Periods are two "yyyy-MM-dd" texts, both days included; a
// period whose first day is after its last matches nothing.

#include "core/db.h"

#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace construction_reports {

// The source of the cost entries of material issued to a project and
// returned from it.
inline const QString MATERIAL_SOURCE = QStringLiteral("material");

// The cost sources shown as columns, in their order, with their labels.
inline const std::vector<std::pair<QString, QString>> COST_SOURCE_LABELS = {
    {QStringLiteral("material"), QStringLiteral("Nguyên vật liệu")},
    {QStringLiteral("direct_material"), QStringLiteral("Nhập xuất thẳng")},
    {QStringLiteral("direct_alloc"), QStringLiteral("Phân bổ trực tiếp")},
    {QStringLiteral("coefficient"), QStringLiteral("Phân bổ hệ số")},
    {QStringLiteral("ratio"), QStringLiteral("Phân bổ tỷ lệ")},
    {QStringLiteral("other"), QStringLiteral("Chi phí khác")},
};

// ---------------------------------------------------------------- material

// The stock moves of `move_type` ("IN": returns from projects, "OUT": issues
// to them) on the vouchers that carry a material cost entry, one row per move
// and entry: move_date, voucher_no, project_code, project_name, item_code,
// item_name, quantity, unit_cost, amount (quantity × unit cost, as on the
// move: a return is not negated). By date, then move.
std::vector<db::Row> material_vouchers(db::Connection& conn, const QString& f, const QString& t,
                                       const QString& move_type);

// The material issued in the period per project (project_code, project_name,
// quantity, amount), by project code. Returns are not deducted.
std::vector<db::Row> out_by_project(db::Connection& conn, const QString& f, const QString& t);

// The material issued in the period per item (item_code, item_name, unit,
// quantity, amount), by item code; to one project when given.
std::vector<db::Row> out_by_material(db::Connection& conn, const QString& f, const QString& t,
                                     std::optional<qint64> project_id = std::nullopt);

// ---------------------------------------------------------------- cost

// The journal lines debiting 154 exactly on the vouchers dated in the period
// that carry a cost entry: voucher_date, voucher_no, project_code,
// project_name, credit_account, amount, note. A voucher's 154 lines and its
// cost entries pair in the order they were written, so each line shows under
// the project it was charged to (a line past the last entry goes with the
// last). With `project_id`, only the lines charged to that project. By
// voucher date, voucher, line.
std::vector<db::Row> cost_detail_by_account(db::Connection& conn, const QString& f, const QString& t,
                                            std::optional<qint64> project_id = std::nullopt);

// The cost entries of the period per project (project_code, project_name,
// total_cost), every source, by project code; projects without entries are
// left out.
std::vector<db::Row> cost_summary_by_project(db::Connection& conn, const QString& f, const QString& t);

struct ProjectCost {
    QString code;
    QString name;
    double contract_value = 0;  // 0 without one
    double total_cost = 0;      // the entries of the period, every source
    double estimated_profit = 0;
    QString status;  // "Đã nghiệm thu" for a closed project, else "Đang thi công"
};
// Every project of the catalogue, by code.
std::vector<ProjectCost> cost_breakdown_by_project(db::Connection& conn, const QString& f, const QString& t);

struct ProjectSourceCost {
    QString code;
    QString name;
    std::map<QString, double> by_source;  // every source found, those without a label too
};
// The projects with entries in the period, by code, each with the sum of its
// entries per source.
std::vector<ProjectSourceCost> cost_breakdown_by_source(db::Connection& conn, const QString& f, const QString& t);

// ---------------------------------------------------------------- partners

struct PartnerLedger {
    std::optional<QString> account;  // none: no such project, or no partner
    std::vector<db::Row> rows;       // voucher_date, voucher_no, description, debit_account, credit_account, amount
    double opening = 0;              // debit minus credit before the period
};
// The lines on the partner's account (131 or 331) or one of its
// sub-accounts, of the vouchers naming the project's partner (whatever
// project they concern), by date and voucher.
PartnerLedger project_partner_ledger(db::Connection& conn, qint64 project_id, const QString& f, const QString& t);

struct ProjectPosition {
    QString project_code;
    QString project_name;
    qint64 partner_id = 0;
    QString partner_name;  // empty when the partner gives none
    QString account;
    double opening = 0;  // debit minus credit, before the period
    double debit = 0;    // a line with the account on both sides counts on both
    double credit = 0;
    double closing = 0;
};
// Every project with a partner, by code: the partner's whole position on
// each of 131 and 331 it has a balance or a movement on, whatever its type,
// at least on the account of its type (331 for a supplier, else 131), that
// row first (the same figures on every project of one partner).
std::vector<ProjectPosition> project_ap_ar_summary(db::Connection& conn, const QString& f, const QString& t);

struct PartnerPosition {
    qint64 partner_id = 0;
    QString partner_name;
    QString account;
    double opening = 0;
    double debit = 0;
    double credit = 0;
    double closing = 0;
    int project_count = 0;
};
// The same positions once per partner and account (not per name, not per
// project), with the number of its projects; by name in code-point order,
// then partner, then account.
std::vector<PartnerPosition> ap_ar_by_partner(db::Connection& conn, const QString& f, const QString& t);

// ---------------------------------------------------------------- material budget

// Stores the budgeted quantity of an item for a project, replacing an earlier
// one. Refuses a viewer (session::NO_RIGHT_MESSAGE).
void set_material_budget(db::Connection& conn, qint64 project_id, qint64 item_id, double budgeted_qty);

// The project's budget lines by item code (code, name, unit: empty without
// one, budgeted_qty, actual_qty, variance): the actual quantity is every
// issue of the item to the project, any date, returns not deducted.
std::vector<db::Row> material_budget_vs_actual(db::Connection& conn, qint64 project_id);

}  // namespace construction_reports
