#include "ledger/opening_balance.h"

#include "stock/inventory.h"
#include "stock/stock_guard.h"

#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/stock_moves.h"

#include <optional>

namespace opening_balance {
namespace {

const QString CLEARING = QString::fromUtf8(CLEARING_ACCOUNT);
const QString SDDK = QString::fromUtf8(VOUCHER_TYPE);

// The old opening may not be removed when it is dated in the locked period.
void refuse_locked_vouchers(db::Connection& conn, const std::vector<qint64>& ids) {
    for (const qint64 id : ids)
        db::refuse_locked_date(conn, db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {id}).toString());
}

// Whose openings a statement reads: one account's own (no partner), one
// partner's on an account, every partner's on an account, or every
// account's own.
enum class Owner { account, partner, every_partner, every_account };

// The lines of the SDDK openings between an account and "000", oldest first:
// of the partner (or of any partner), or without partner and then clear of
// item and project openings. The lines are found first, through the indexes
// of their accounts (only the openings touch "000"), and their vouchers
// after: the vouchers without partner are nearly all of them, and an order
// by the lines' own key would have the engine read every line in it.
QString key_lines(const char* columns, Owner owner) {
    const QString owner_condition = owner == Owner::partner         ? QStringLiteral("v.partner_id = ?")
                                    : owner == Owner::every_partner ? QStringLiteral("v.partner_id IS NOT NULL")
                                                                    : QStringLiteral("v.partner_id IS NULL");
    const QString sides = owner == Owner::every_account
                              ? QStringLiteral("(jl.debit_account = ? OR jl.credit_account = ?)")
                              : QStringLiteral(
                                    "((jl.debit_account = ? AND jl.credit_account = ?) "
                                    "OR (jl.credit_account = ? AND jl.debit_account = ?))");
    const bool own = owner == Owner::account || owner == Owner::every_account;
    return QStringLiteral(
               "SELECT %1 FROM journal_lines jl CROSS JOIN vouchers v ON v.id = jl.voucher_id "
               "WHERE v.voucher_type = ? AND %2 AND %3%4 ORDER BY +jl.id")
        .arg(QString::fromUtf8(columns), owner_condition, sides,
             !own ? QString()
                  : QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM inventory_moves m WHERE m.voucher_id = v.id)"
                                   " AND NOT EXISTS (SELECT 1 FROM project_cost_entries p WHERE p.voucher_id = v.id)"));
}

// A replacement is dated as the opening it replaces, whatever date the caller
// gives: an opening is the balance at the start of the books it opens, and
// moving it into another year would take it out of that year's figures. A
// new opening joins the openings already in the books (the earliest date),
// so that one added while working in a later year opens the same books. Only
// the very first opening takes the date given. The date the opening is
// written on is the one the lock refuses, and the one its refusal names (the
// old opening's own date is refused before, by refuse_locked_vouchers): the
// caller's date of a replacement plays no part.
QString own_date(db::Connection& conn, const std::vector<qint64>& old, const QString& date) {
    if (!old.empty()) return db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id=?", {old.front()}).toString();
    const QVariant books = db::scalar(conn, "SELECT MIN(voucher_date) FROM vouchers WHERE voucher_type=?", {SDDK});
    const QString dated = books.isNull() ? date : books.toString();
    db::refuse_locked_date(conn, dated);
    return dated;
}

Owner owner_of(std::optional<qint64> partner_id) { return partner_id ? Owner::partner : Owner::account; }

// An opening line read on `account`'s side.
DebitCredit opening_of(const db::Row& line, const QString& account) {
    if (line.text("debit_account") == account) return {line.real("amount"), 0};
    return {0, line.real("amount")};
}

db::Params key_params(const QString& account, std::optional<qint64> partner_id) {
    db::Params p{SDDK};
    if (partner_id) p.emplace_back(*partner_id);
    for (const QVariant& v : {QVariant(account), QVariant(CLEARING), QVariant(account), QVariant(CLEARING)})
        p.push_back(v);
    return p;
}

DebitCredit read_opening(db::Connection& conn, const QString& account, std::optional<qint64> partner_id) {
    const auto line = db::query_one(conn, key_lines("jl.debit_account, jl.amount", owner_of(partner_id)),
                                    key_params(account, partner_id));
    if (!line) return {0, 0};
    return opening_of(*line, account);
}

std::vector<qint64> opening_vouchers(db::Connection& conn, const QString& account, std::optional<qint64> partner_id) {
    std::vector<qint64> ids;
    for (const db::Row& row :
         db::query(conn, key_lines("DISTINCT v.id", owner_of(partner_id)), key_params(account, partner_id)))
        ids.push_back(row.integer("id"));
    return ids;
}

qint64 insert_voucher(db::Connection& conn, const QString& no, const QString& date, const QString& description,
                      std::optional<qint64> partner_id = std::nullopt) {
    db::refuse_invalid_date(date);
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
             "VALUES (?, ?, ?, ?, ?)",
             {no, date, SDDK, description, partner_id ? QVariant(*partner_id) : QVariant()});
    return db::last_insert_id(conn);
}

void insert_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
                 const QString& note) {
    db::refuse_invalid_amount(amount, QStringLiteral("Số dư đầu kỳ"));
    if (numtext::sql_round(amount, 0) == 0) return;  // no line of 0 đồng
    db::refuse_inside_revaluation(conn, std::nullopt, voucher_id, debit, credit);
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) "
             "VALUES (?, ?, ?, ?, ?)",
             {voucher_id, debit, credit, amount, note});
}

// The replacement shared by the account and partner openings: net on the
// side of its sign, against "000".
void replace_net_opening(db::Connection& conn, const QString& account, std::optional<qint64> partner_id, double net,
                         const QString& date, const QString& voucher_no, const QString& description,
                         const QString& note) {
    const std::vector<qint64> old = opening_vouchers(conn, account, partner_id);
    refuse_locked_vouchers(conn, old);
    const QString dated = own_date(conn, old, date);
    _delete_vouchers(conn, old);
    if (numtext::sql_round(net, 0) == 0) return;  // an opening of 0 đồng is none
    const qint64 voucher_id = insert_voucher(conn, voucher_no, dated, description, partner_id);
    if (net > 0)
        insert_line(conn, voucher_id, account, CLEARING, net, note);
    else
        insert_line(conn, voucher_id, CLEARING, account, -net, note);
}

// The active warehouse with the smallest id (the stock engine's default
// warehouse), or no value.
std::optional<qint64> default_warehouse(db::Connection& conn) {
    const QVariant id = db::scalar(conn, "SELECT id FROM warehouses WHERE active=1 ORDER BY id LIMIT 1");
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

std::optional<qint64> first_voucher(db::Connection& conn, const QString& sql, const db::Params& params) {
    const QVariant id = db::scalar(conn, sql, params);
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

db::Row existing(db::Connection& conn, const QString& sql, qint64 id, const QString& missing) {
    auto row = db::query_one(conn, sql, {id});
    if (!row) throw RefusalError(missing);
    return *row;
}

}  // namespace

QString opening_date_of(int year) { return QStringLiteral("%1-12-31").arg(year - 1, 4, 10, QLatin1Char('0')); }

void ensure_clearing_account(db::Connection& conn) {
    if (db::query_one(conn, "SELECT 1 FROM accounts WHERE code=?", {CLEARING})) return;
    db::Tx tx(conn);
    db::exec(conn, "INSERT INTO accounts (code, name, parent_code, account_type) VALUES (?, ?, NULL, 0)",
             {CLEARING, QString::fromUtf8(CLEARING_ACCOUNT_NAME)});
    tx.commit();
}

double clearing_account_balance(db::Connection& conn) {
    return db::scalar(conn,
                      "SELECT COALESCE(SUM(CASE WHEN debit_account=? THEN amount ELSE 0 END),0) "
                      "- COALESCE(SUM(CASE WHEN credit_account=? THEN amount ELSE 0 END),0) "
                      "FROM journal_lines WHERE debit_account=? OR credit_account=?",
                      {CLEARING, CLEARING, CLEARING, CLEARING})
        .toDouble();
}

void _delete_vouchers(db::Connection& conn, const std::vector<qint64>& voucher_ids) {
    db::Tx tx(conn);
    // What another feature keeps linked to an old opening (a purchase cost
    // spread over its stock, a matched bank statement line) refuses the
    // replacement as it refuses deleting that voucher, before anything goes.
    for (const qint64 id : voucher_ids) db::check_voucher_links(conn, id);
    for (const qint64 id : voucher_ids) db::exec(conn, "DELETE FROM vouchers WHERE id=?", {id});
    tx.commit();
}

// ---------------------------------------------------------------- accounts

DebitCredit get_account_opening_balance(db::Connection& conn, const QString& account_code) {
    return read_opening(conn, account_code, std::nullopt);
}

QHash<QString, DebitCredit> account_opening_balances(db::Connection& conn) {
    // Each account's first line, as read_opening takes it.
    QHash<QString, DebitCredit> openings;
    for (const db::Row& line :
         db::query(conn, key_lines("jl.debit_account, jl.credit_account, jl.amount", Owner::every_account),
                   {SDDK, CLEARING, CLEARING})) {
        const QString account =
            line.text("debit_account") == CLEARING ? line.text("credit_account") : line.text("debit_account");
        if (!openings.contains(account)) openings.insert(account, opening_of(line, account));
    }
    return openings;
}

void set_account_opening_balance(db::Connection& conn, const QString& account_code, double debit_amount,
                                 double credit_amount, const QString& opening_date) {
    db::Tx tx(conn);
    ensure_clearing_account(conn);
    replace_net_opening(conn, account_code, std::nullopt, debit_amount - credit_amount, opening_date,
                        QStringLiteral("SDDK-") + account_code,
                        QStringLiteral("Số dư đầu kỳ tài khoản ") + account_code, QStringLiteral("Số dư đầu kỳ"));
    tx.commit();
}

// ---------------------------------------------------------------- partners

DebitCredit get_partner_opening_balance(db::Connection& conn, qint64 partner_id, const QString& account_code) {
    return read_opening(conn, account_code, partner_id);
}

QHash<qint64, DebitCredit> partner_opening_balances(db::Connection& conn, const QString& account_code) {
    // Each partner's first line, as read_opening takes it.
    QHash<qint64, DebitCredit> openings;
    for (const db::Row& line :
         db::query(conn, key_lines("v.partner_id, jl.debit_account, jl.amount", Owner::every_partner),
                   key_params(account_code, std::nullopt))) {
        const qint64 partner_id = line.integer("partner_id");
        if (!openings.contains(partner_id)) openings.insert(partner_id, opening_of(line, account_code));
    }
    return openings;
}

void set_partner_opening_balance(db::Connection& conn, qint64 partner_id, const QString& account_code,
                                 double debit_amount, double credit_amount, const QString& opening_date) {
    const db::Row partner = existing(conn, "SELECT code, name FROM partners WHERE id=?", partner_id,
                                     QStringLiteral("Không tìm thấy đối tượng công nợ."));
    // A partner without code is numbered by its id.
    const QString partner_code = partner.text("code").isEmpty() ? QString::number(partner_id) : partner.text("code");
    db::Tx tx(conn);
    ensure_clearing_account(conn);
    replace_net_opening(
        conn, account_code, partner_id, debit_amount - credit_amount, opening_date,
        QStringLiteral("SDDK-") + account_code + QStringLiteral("-") + partner_code,
        QStringLiteral("Số dư đầu kỳ công nợ ") + account_code + QStringLiteral(" - ") + partner.text("name"),
        QStringLiteral("Số dư đầu kỳ công nợ"));
    tx.commit();
}

// ---------------------------------------------------------------- items

QuantityCost get_item_opening_balance(db::Connection& conn, qint64 item_id) {
    const auto move = db::query_one(
        conn, "SELECT quantity, unit_cost FROM inventory_moves WHERE item_id=? AND note=? ORDER BY id LIMIT 1",
        {item_id, QString::fromUtf8(ITEM_OPENING_NOTE)});
    if (!move) return {0, 0};
    return {move->real("quantity"), move->real("unit_cost")};
}

QHash<qint64, QuantityCost> item_opening_balances(db::Connection& conn) {
    // Each item's first opening move, as get_item_opening_balance takes it.
    QHash<qint64, QuantityCost> openings;
    db::query_each(conn, "SELECT item_id, quantity, unit_cost FROM inventory_moves WHERE note=? ORDER BY id",
                   {QString::fromUtf8(ITEM_OPENING_NOTE)}, [&](const db::Row& move) {
                       const qint64 item_id = move.integer("item_id");
                       if (!openings.contains(item_id))
                           openings.insert(item_id, {move.real("quantity"), move.real("unit_cost")});
                   });
    return openings;
}

void set_item_opening_balance(db::Connection& conn, qint64 item_id, double quantity, double unit_cost,
                              const QString& opening_date, std::optional<qint64> warehouse_id) {
    db::refuse_invalid_date(opening_date);
    // No quantity removes the opening; stock on hand is never below nothing.
    if (quantity != 0) db::refuse_invalid_quantity(quantity, QStringLiteral("Số lượng tồn đầu kỳ"));
    db::refuse_invalid_figure(unit_cost, QStringLiteral("Đơn giá"));
    const db::Row item = existing(conn, "SELECT code, name, account_code FROM items WHERE id=?", item_id,
                                  QStringLiteral("Không tìm thấy hàng hóa."));
    db::Tx tx(conn);
    ensure_clearing_account(conn);
    const std::optional<qint64> old =
        first_voucher(conn, "SELECT voucher_id FROM inventory_moves WHERE item_id=? AND note=? ORDER BY id LIMIT 1",
                      {item_id, QString::fromUtf8(ITEM_OPENING_NOTE)});
    if (old) refuse_locked_vouchers(conn, {*old});
    const QString dated = own_date(conn, old ? std::vector<qint64>{*old} : std::vector<qint64>{}, opening_date);
    // Lowering, removing or moving the opening must not leave the stock
    // negative on any day after it.
    std::vector<stock_guard::StockChange> added;
    if (quantity != 0)
        added.push_back({item_id, dated, quantity > 0 ? QStringLiteral("IN") : QStringLiteral("OUT"),
                         quantity > 0 ? quantity : -quantity});
    const QString action = QStringLiteral("thay đổi tồn kho đầu kỳ");
    stock_guard::check_stock_timeline(conn, {item_id}, old, added, action);
    stock_guard::Watch watch(conn, {{item_id, QStringLiteral("0000-00-00")}});
    std::optional<inventory::ReplacedMoves> replaced;
    if (old) replaced.emplace(conn, *old);
    if (old) _delete_vouchers(conn, {*old});
    if (quantity != 0) {
        const qint64 voucher_id = insert_voucher(
            conn, QStringLiteral("SDDK-") + item.text("code"), dated,
            QStringLiteral("Tồn đầu kỳ vật tư ") + item.text("code") + QStringLiteral(" - ") + item.text("name"));
        // Goods held at no cost take no line of 0 đồng: the move is the opening.
        if (numtext::sql_round(quantity * unit_cost, 0) != 0)
            insert_line(conn, voucher_id, item.text("account_code"), CLEARING, quantity * unit_cost,
                        QStringLiteral("Số dư đầu kỳ"));
        db::write_stock_move(conn, {.item_id = item_id,
                                    .date = dated,
                                    .type = QStringLiteral("IN"),
                                    .quantity = quantity,
                                    .unit_cost = unit_cost,
                                    .voucher_id = voucher_id,
                                    .note = QString::fromUtf8(ITEM_OPENING_NOTE),
                                    .warehouse_id = warehouse_id ? warehouse_id : default_warehouse(conn)});
        if (replaced) replaced->keep_place(voucher_id);
    }
    watch.check(action, stock_guard::Change::opening);
    tx.commit();
}

// ---------------------------------------------------------------- projects

double get_project_opening_balance(db::Connection& conn, qint64 project_id) {
    return db::scalar(conn,
                      "SELECT amount FROM project_cost_entries WHERE project_id=? AND source='opening' "
                      "ORDER BY id LIMIT 1",
                      {project_id})
        .toDouble();
}

QHash<qint64, double> project_opening_balances(db::Connection& conn) {
    QHash<qint64, double> openings;
    for (const db::Row& entry :
         db::query(conn, "SELECT project_id, amount FROM project_cost_entries WHERE source='opening' ORDER BY id")) {
        const qint64 project_id = entry.integer("project_id");
        if (!openings.contains(project_id)) openings.insert(project_id, entry.real("amount"));
    }
    return openings;
}

void set_project_opening_balance(db::Connection& conn, qint64 project_id, double amount, const QString& opening_date) {
    const db::Row project =
        existing(conn,
                 "SELECT p.code, p.name, p.status, COALESCE(' (chứng từ ' || v.voucher_no || ')', '') AS handover "
                 "FROM construction_projects p LEFT JOIN vouchers v ON v.id = p.handover_voucher_id "
                 "WHERE p.id=?",
                 project_id, QStringLiteral("Không tìm thấy công trình."));
    // The handover moved the collected cost, the opening included, off 154:
    // a changed opening would stay there with nothing to take it off.
    if (project.text("status") == QLatin1String("closed"))
        throw RefusalError(
            QStringLiteral("Công trình %1 đã bàn giao%2; hãy xóa chứng từ bàn giao đó trước khi sửa số dư đầu kỳ.")
                .arg(project.text("code"), project.text("handover")));
    db::Tx tx(conn);
    ensure_clearing_account(conn);
    const std::optional<qint64> old = first_voucher(
        conn, "SELECT voucher_id FROM project_cost_entries WHERE project_id=? AND source='opening' ORDER BY id LIMIT 1",
        {project_id});
    const QString dated = own_date(conn, old ? std::vector<qint64>{*old} : std::vector<qint64>{}, opening_date);
    if (old) {
        refuse_locked_vouchers(conn, {*old});
        _delete_vouchers(conn, {*old});
    } else {
        for (const db::Row& row : db::query(conn,
                                            "SELECT DISTINCT entry_date FROM project_cost_entries "
                                            "WHERE project_id=? AND source='opening'",
                                            {project_id}))
            db::refuse_locked_date(conn, row.text("entry_date"));
        db::exec(conn, "DELETE FROM project_cost_entries WHERE project_id=? AND source='opening'", {project_id});
    }
    if (amount != 0) {
        const QString note = QString::fromUtf8(PROJECT_OPENING_NOTE);
        const qint64 voucher_id = insert_voucher(conn, QStringLiteral("SDDK-CT-") + project.text("code"), dated,
                                                 QStringLiteral("Số dư đầu kỳ công trình ") + project.text("code") +
                                                     QStringLiteral(" - ") + project.text("name"));
        insert_line(conn, voucher_id, QString::fromUtf8(PROJECT_WIP_ACCOUNT), CLEARING, amount, note);
        db::exec(conn,
                 "INSERT INTO project_cost_entries (project_id, entry_date, description, amount, source, voucher_id) "
                 "VALUES (?, ?, ?, ?, 'opening', ?)",
                 {project_id, dated, note, amount, voucher_id});
    }
    tx.commit();
}

// ---------------------------------------------------------------- off-balance accounts

double get_off_balance_opening(db::Connection& conn, const QString& account_code) {
    return db::scalar(conn,
                      "SELECT amount FROM off_balance_entries WHERE account_code=? AND description=? "
                      "ORDER BY id LIMIT 1",
                      {account_code, QString::fromUtf8(OFF_BALANCE_OPENING_NOTE)})
        .toDouble();
}

QHash<QString, double> off_balance_openings(db::Connection& conn) {
    QHash<QString, double> openings;
    for (const db::Row& entry :
         db::query(conn, "SELECT account_code, amount FROM off_balance_entries WHERE description=? ORDER BY id",
                   {QString::fromUtf8(OFF_BALANCE_OPENING_NOTE)})) {
        const QString account = entry.text("account_code");
        if (!openings.contains(account)) openings.insert(account, entry.real("amount"));
    }
    return openings;
}

void set_off_balance_opening(db::Connection& conn, const QString& account_code, double amount,
                             const QString& opening_date) {
    const QString note = QString::fromUtf8(OFF_BALANCE_OPENING_NOTE);
    db::Tx tx(conn);
    const std::optional<qint64> old = first_voucher(
        conn, "SELECT voucher_id FROM off_balance_entries WHERE account_code=? AND description=? ORDER BY id LIMIT 1",
        {account_code, note});
    const QString dated = own_date(conn, old ? std::vector<qint64>{*old} : std::vector<qint64>{}, opening_date);
    if (old) {
        refuse_locked_vouchers(conn, {*old});
        _delete_vouchers(conn, {*old});
    }
    if (amount != 0) {
        const qint64 voucher_id = insert_voucher(conn, QStringLiteral("SDDK-NB-") + account_code, dated,
                                                 QStringLiteral("Số dư đầu kỳ TK ngoài bảng ") + account_code);
        db::exec(conn,
                 "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, description, "
                 "voucher_id) VALUES (?, ?, 'debit', ?, ?, ?)",
                 {account_code, dated, amount, note, voucher_id});
    }
    tx.commit();
}

}  // namespace opening_balance
