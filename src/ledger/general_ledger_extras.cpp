#include "ledger/general_ledger_extras.h"

#include "core/db_stock_guard.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/date_utils.h"
#include "core/vat_invoices.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_values.h"

#include <cmath>
#include <map>
#include <set>

namespace general_ledger_extras {

namespace {

// Writes a voucher with its lines through the posting writer, as the
// logged-in user.
qint64 write_voucher(db::Connection& conn, const QString& type, const QString& voucher_no, const QString& date,
                     const QString& description, std::optional<qint64> partner_id,
                     const std::vector<voucher_approval::PostingLine>& lines,
                     const std::optional<std::vector<vat_invoices::Row>>& vat_rows = std::nullopt) {
    return voucher_approval::_post_directly(conn, type, voucher_no, date, description, partner_id, lines,
                                            db::get_current_username(conn), {}, vat_rows);
}

}  // namespace

// ================================================================ voiding

qint64 void_voucher(db::Connection& conn, qint64 original_voucher_id, const QString& date, const QString& voucher_no,
                    const QString& description) {
    db::refuse_posting_date(conn, date);
    db::Tx tx(conn);
    const auto voucher = db::query_one(
        conn,
        QStringLiteral("SELECT voucher_no, voucher_type, partner_id, voucher_date, "
                       "(SELECT MAX(r.period_date) FROM vat_invoices r WHERE r.voucher_id = vouchers.id) AS invoice_day "
                       "FROM vouchers WHERE id=?"),
        {original_voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ cần hủy."));
    const QString number = voucher->text(QStringLiteral("voucher_no"));
    if (voucher->text(QStringLiteral("voucher_type")) == QLatin1String("HDH"))
        throw RefusalError(
            QStringLiteral("Chứng từ %1 là hóa đơn hủy, không thể hủy tiếp. Muốn bỏ việc hủy thì xóa chứng từ này.")
                .arg(number));
    if (const auto earlier = db::query_one(
            conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE voided_voucher_id=? ORDER BY id LIMIT 1"),
            {original_voucher_id}))
        throw RefusalError(QStringLiteral("Chứng từ %1 đã được hủy bằng chứng từ %2.")
                               .arg(number, earlier->text(QStringLiteral("voucher_no"))));
    // What a reversal cannot carry, and what depends on the voucher.
    db::check_voucher_links(conn, original_voucher_id, db::Removal::voiding);
    // A void undoes what was booked: it cannot come before the voucher, nor
    // before the invoice's own date.
    for (const QString& day : {voucher->text(QStringLiteral("voucher_date")), voucher->text(QStringLiteral("invoice_day"))})
        if (!day.isEmpty() && date < day)
            throw RefusalError(QStringLiteral("Ngày hủy %1 trước ngày %2 của chứng từ %3: không thể hủy một chứng từ "
                                              "trước ngày của nó. Hãy chọn ngày hủy từ %2 trở đi.")
                                   .arg(date_utils::format_date_vn(date), date_utils::format_date_vn(day), number));

    const auto lines = db::query(conn,
                                 QStringLiteral("SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                                "WHERE voucher_id=? ORDER BY id"),
                                 {original_voucher_id});
    const auto moves = db::query(conn,
                                 QStringLiteral("SELECT item_id, move_type, quantity, unit_cost, note, warehouse_id, "
                                                "value_only FROM inventory_moves WHERE voucher_id=? ORDER BY id"),
                                 {original_voucher_id});
    if (lines.empty() && moves.empty())
        throw RefusalError(QStringLiteral("Chứng từ này không có định khoản hoặc dòng kho nào để hủy."));

    // Each receipt against what is on hand now, in its own warehouse.
    std::vector<db::StockChange> reversal_moves;
    std::map<std::pair<qint64, std::optional<qint64>>, double> taken_back;  // (item, warehouse)
    std::vector<qint64> items;
    std::set<qint64> seen;
    for (const db::Row& move : moves) {
        const qint64 item = move.integer(QStringLiteral("item_id"));
        const bool receipt = move.text(QStringLiteral("move_type")) == QLatin1String("IN");
        const double quantity = move.real(QStringLiteral("quantity"));
        if (receipt) {
            const std::optional<qint64> warehouse = move.opt_integer(QStringLiteral("warehouse_id"));
            taken_back[{item, warehouse}] += quantity;
            if (taken_back[{item, warehouse}] >
                inventory::current_balance(conn, item, {.warehouse_id = warehouse}).quantity + 1e-06)
                throw RefusalError(
                    QStringLiteral("Không thể hủy: hàng đã nhập theo chứng từ này đã bị xuất dùng một phần/toàn bộ "
                                   "(tồn kho hiện không đủ để xuất trả lại khi hủy)."));
        }
        reversal_moves.push_back({item, date, receipt ? QStringLiteral("OUT") : QStringLiteral("IN"), quantity});
        if (seen.insert(item).second) items.push_back(item);
    }
    // A receipt taken back on the void date must not leave a later (or
    // earlier) day short of the goods already issued.
    if (!items.empty())
        db::check_stock_timeline(conn, items, std::nullopt, reversal_moves, QStringLiteral("hủy chứng từ"));
    // Nor leave its warehouse short, on the void's date or after.
    for (const auto& [place, quantity] : taken_back)
        inventory::refuse_beyond_position(conn, place.first, date, quantity, {.warehouse_id = place.second},
                                          QStringLiteral("Số lượng xuất trả lại khi hủy"),
                                          inventory::warehouse_words(conn, place.second));

    std::vector<voucher_approval::PostingLine> reversed;
    for (const db::Row& line : lines)
        reversed.push_back({line.text(QStringLiteral("credit_account")), line.text(QStringLiteral("debit_account")),
                            line.real(QStringLiteral("amount")), std::nullopt,
                            QStringLiteral("Hủy: ") + line.text(QStringLiteral("note"))});
    // Goods of the voucher's receipts went out since at an average that
    // counted them: the part of their value beyond that average which belongs
    // to the goods gone is the cost of sales', on the void's date. The stock
    // takes the receipts out less that part.
    const std::map<qint64, double> gone = stock_values::gone_of_receipts(conn, original_voucher_id);
    // Per item, the quantity and the value of the receipts: each takes its
    // share of that part by its value (by its quantity when none has one).
    std::map<qint64, std::pair<double, double>> received;
    for (const db::Row& move : moves)
        if (move.text(QStringLiteral("move_type")) == QLatin1String("IN") &&
            move.integer(QStringLiteral("value_only")) == 0) {
            auto& [quantity, value] = received[move.integer(QStringLiteral("item_id"))];
            quantity += move.real(QStringLiteral("quantity"));
            value += move.real(QStringLiteral("quantity")) * move.real(QStringLiteral("unit_cost"));
        }
    for (const auto& [item, amount] : gone) {
        const QString account = inventory::item_account(conn, item);
        const bool to_stock = amount > 0;
        reversed.push_back({to_stock ? account : QStringLiteral("632"), to_stock ? QStringLiteral("632") : account,
                            std::abs(amount), std::nullopt,
                            QStringLiteral("Giá vốn hàng đã xuất theo giá nhập của chứng từ ") + number});
    }
    stock_values::Watch watch(conn);
    // What was booked is reversed as it was booked, with or without partner.
    const qint64 id = voucher_approval::_post_reversal(
        conn, QStringLiteral("HDH"), voucher_no, date,
        QStringLiteral("Hủy chứng từ ") + number + QStringLiteral(": ") + description,
        voucher->opt_integer(QStringLiteral("partner_id")), reversed, db::get_current_username(conn),
        std::vector<vat_invoices::Row>{});
    db::exec(conn, QStringLiteral("UPDATE vouchers SET voided_voucher_id=? WHERE id=?"), {original_voucher_id, id});
    vat_invoices::record_void(conn, id, original_voucher_id);
    db::StockMoveWriter writer(conn);
    for (size_t i = 0; i < moves.size(); ++i) {
        const db::Row& move = moves[i];
        const qint64 item = move.integer(QStringLiteral("item_id"));
        const bool value_only = move.integer(QStringLiteral("value_only")) == 1;
        double unit_cost = move.real(QStringLiteral("unit_cost"));
        const auto part = gone.find(item);
        if (part != gone.end() && !value_only && move.text(QStringLiteral("move_type")) == QLatin1String("IN")) {
            const auto [quantity, value] = received[item];
            unit_cost = value > 0 ? unit_cost * (1 - part->second / value) : unit_cost - part->second / quantity;
        }
        writer.write({.item_id = item,
                      .date = date,
                      .type = reversal_moves[i].type,
                      .quantity = move.real(QStringLiteral("quantity")),
                      .unit_cost = unit_cost,
                      .voucher_id = id,
                      .note = QStringLiteral("Hủy: ") + move.text(QStringLiteral("note")),
                      .warehouse_id = move.opt_integer(QStringLiteral("warehouse_id")),
                      .value_only = value_only});
    }
    watch.check(QStringLiteral("hủy chứng từ"));
    tx.commit();
    return id;
}

QString not_voided_sql(const QString& alias, const QString& until) {
    return QStringLiteral(
               "NOT EXISTS (SELECT 1 FROM vouchers hdh WHERE hdh.voided_voucher_id = %1.id "
               "AND hdh.voucher_date <= %2)")
        .arg(alias, until);
}

// ================================================================ supplement

qint64 supplement_invoice(db::Connection& conn, qint64 original_voucher_id, double amount, const QString& date,
                          const QString& voucher_no, const QString& description, bool increase) {
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền điều chỉnh"));
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền điều chỉnh phải lớn hơn 0."));
    db::Tx tx(conn);
    const auto voucher = db::query_one(conn, QStringLiteral("SELECT voucher_no, partner_id FROM vouchers WHERE id=?"),
                                       {original_voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ gốc."));
    const auto first = db::query_one(conn,
                                     QStringLiteral("SELECT debit_account, credit_account FROM journal_lines "
                                                    "WHERE voucher_id=? ORDER BY id LIMIT 1"),
                                     {original_voucher_id});
    if (!first) throw RefusalError(QStringLiteral("Chứng từ gốc không có định khoản nào."));
    const QString number = voucher->text(QStringLiteral("voucher_no"));
    const QString word = increase ? QStringLiteral("tăng") : QStringLiteral("giảm");
    QString debit = first->text(QStringLiteral("debit_account"));
    QString credit = first->text(QStringLiteral("credit_account"));
    std::vector<voucher_approval::PostingLine> lines{
        {debit, credit, amount, std::nullopt, QStringLiteral("Điều chỉnh %1 so với %2").arg(word, number)}};
    // The invoice's VAT moves with its value, at the invoice's rate (that of
    // its first row in the register): on the VAT account of its side,
    // against the same account as the value.
    std::vector<vat_invoices::Row> adjusted;
    for (const vat_invoices::Row& row : vat_invoices::rows_of(conn, original_voucher_id)) {
        if (row.kind != vat_invoices::Kind::invoice) continue;
        const double sign = increase ? 1.0 : -1.0;
        const double vat = numtext::sql_round(amount * vat_invoices::rate_percent(row.rate) / 100.0, 0);
        const bool output = row.side == vat_invoices::Side::output;
        if (vat > 0)
            lines.push_back({output ? debit : QStringLiteral("1331"), output ? QStringLiteral("3331") : credit, vat,
                             std::nullopt, QStringLiteral("Điều chỉnh %1 thuế GTGT so với %2").arg(word, number)});
        adjusted.push_back({row.side, vat_invoices::Kind::adjustment, row.rate, sign * numtext::sql_round(amount, 0),
                            sign * vat, original_voucher_id});
        break;
    }
    if (!increase)
        for (voucher_approval::PostingLine& line : lines) std::swap(line.debit_account, line.credit_account);
    const qint64 id = write_voucher(conn, QStringLiteral("HDBS"), voucher_no, date,
                                    QStringLiteral("Điều chỉnh %1 hóa đơn %2: ").arg(word, number) + description,
                                    voucher->opt_integer(QStringLiteral("partner_id")), lines, adjusted);
    tx.commit();
    return id;
}

// ================================================================ off-balance accounts

qint64 record_off_balance(db::Connection& conn, const QString& account_code, const QString& direction, double amount,
                          const QString& date, const QString& voucher_no, const QString& description) {
    db::refuse_posting_date(conn, date);
    if (direction != QLatin1String("debit") && direction != QLatin1String("credit"))
        throw RefusalError(QStringLiteral("Hướng ghi nhận không hợp lệ."));
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền"));
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    db::Tx tx(conn);
    if (direction == QLatin1String("credit")) {
        const double balance = off_balance_balance(conn, account_code);
        if (amount > balance + 1e-06)
            throw RefusalError(QStringLiteral("Số dư TK %1 hiện chỉ có %2, không đủ để ghi giảm.")
                                   .arg(account_code, numtext::money(balance)));
    }
    const qint64 id = write_voucher(conn, QStringLiteral("CTNB"), voucher_no, date, description, std::nullopt, {});
    db::exec(conn,
             QStringLiteral("INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, "
                            "description, voucher_id) VALUES (?, ?, ?, ?, ?, ?)"),
             {account_code, date, direction, amount, description, id});
    tx.commit();
    return id;
}

double off_balance_balance(db::Connection& conn, const QString& account_code,
                           const std::optional<QString>& before_date) {
    return db::scalar(conn,
                      QStringLiteral("SELECT TOTAL(CASE direction WHEN 'debit' THEN amount WHEN 'credit' THEN -amount "
                                     "END) FROM off_balance_entries WHERE account_code=? AND (? IS NULL OR "
                                     "entry_date < ?)"),
                      {account_code, db::opt_value(before_date), db::opt_value(before_date)})
        .toDouble();
}

std::vector<OffBalanceDetailRow> off_balance_detail(db::Connection& conn, const QString& account_code, const QString& f,
                                                    const QString& t) {
    std::vector<OffBalanceDetailRow> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT e.entry_date, v.voucher_no, e.description, e.direction, e.amount "
                                  "FROM off_balance_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id "
                                  "WHERE e.account_code=? AND e.entry_date BETWEEN ? AND ? "
                                  "ORDER BY e.entry_date, e.id"),
                   {account_code, f, t}, [&](const db::Row& r) {
                       rows.push_back({r.text(QStringLiteral("entry_date")), r.opt_text(QStringLiteral("voucher_no")),
                                       r.opt_text(QStringLiteral("description")), r.text(QStringLiteral("direction")),
                                       r.real(QStringLiteral("amount"))});
                   });
    return rows;
}

std::vector<OffBalanceSummaryRow> off_balance_summary(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<OffBalanceSummaryRow> rows;
    db::Params params{f, f, t, f, t};
    QStringList codes;
    for (const auto& [code, name] : OFF_BALANCE_ACCOUNTS) {
        codes << QString::fromUtf8(code);
        rows.push_back({QString::fromUtf8(code), QString::fromUtf8(name)});
    }
    const QString marks = db::placeholders(codes, params);
    db::query_each(conn,
                   QStringLiteral("SELECT account_code,"
                                  " TOTAL(CASE WHEN entry_date < ? THEN (CASE direction WHEN 'debit' THEN amount"
                                  "  WHEN 'credit' THEN -amount END) END) AS opening,"
                                  " TOTAL(CASE WHEN direction='debit' AND entry_date BETWEEN ? AND ? THEN amount END)"
                                  "  AS nhap,"
                                  " TOTAL(CASE WHEN direction='credit' AND entry_date BETWEEN ? AND ? THEN amount END)"
                                  "  AS xuat "
                                  "FROM off_balance_entries WHERE account_code IN (%1) GROUP BY account_code")
                       .arg(marks),
                   params, [&](const db::Row& r) {
                       for (OffBalanceSummaryRow& row : rows) {
                           if (row.code != r.text(QStringLiteral("account_code"))) continue;
                           row.opening = r.real(QStringLiteral("opening"));
                           row.nhap = r.real(QStringLiteral("nhap"));
                           row.xuat = r.real(QStringLiteral("xuat"));
                       }
                   });
    for (OffBalanceSummaryRow& row : rows) row.closing = row.opening + row.nhap - row.xuat;
    return rows;
}

std::pair<double, std::vector<OffBalanceMonthRow>> off_balance_monthly(db::Connection& conn,
                                                                       const QString& account_code, const QString& f,
                                                                       const QString& t) {
    const double opening = off_balance_balance(conn, account_code, f);
    std::vector<OffBalanceMonthRow> months;
    double running = opening;
    db::query_each(conn,
                   QStringLiteral("SELECT substr(entry_date, 1, 7) AS month,"
                                  " TOTAL(CASE WHEN direction='debit' THEN amount END) AS nhap,"
                                  " TOTAL(CASE WHEN direction='credit' THEN amount END) AS xuat "
                                  "FROM off_balance_entries WHERE account_code=? AND entry_date BETWEEN ? AND ? "
                                  "GROUP BY month ORDER BY month"),
                   {account_code, f, t}, [&](const db::Row& r) {
                       const double nhap = r.real(QStringLiteral("nhap"));
                       const double xuat = r.real(QStringLiteral("xuat"));
                       running = running + nhap - xuat;
                       months.push_back({r.text(QStringLiteral("month")), nhap, xuat, running});
                   });
    return {opening, months};
}

}  // namespace general_ledger_extras
