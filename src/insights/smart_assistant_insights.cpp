// The assistant's findings: partner debts, stock, bookkeeping duties, cash and
// revenue, and the sorted list of one pass.
#include "core/app_clock.h"
#include "core/backup_restore.h"
#include "core/numtext.h"
#include "insights/smart_assistant.h"
#include "insights/smart_assistant_sql.h"
#include "ledger/account_books.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace smart_assistant {

namespace {

const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");
const QString SHOWN_DATE_FORMAT = QStringLiteral("dd/MM/yyyy");

QString iso(const QDate& date) { return date.toString(DATE_FORMAT); }
// "3/2025": the month without a leading zero.
QString month_text(const QDate& date) { return QStringLiteral("%1/%2").arg(date.month()).arg(date.year()); }

Insight make(const QString& key, const QString& severity, const QString& title, const QString& detail,
             const QString& hint) {
    return Insight{key, severity, title, detail, hint, std::nullopt};
}

// ---------------------------------------------------------------- open debts

// One side's open balances, each with the invoices that may carry it, newest
// first. An invoice is kept only while the balance is not used up by the
// newer ones, so the walk below never needs the older ones.
struct OpenInvoice {
    QString voucher_date;
    QString due_date;
    double amount = 0;
};
struct OpenPartner {
    qint64 id = 0;
    QString name;
    double balance = 0;
    std::vector<OpenInvoice> invoices;
};
using OpenSide = std::vector<OpenPartner>;

OpenSide read_open_side(db::Connection& conn, bool receivable, std::optional<qint64> partner_id) {
    const QString account = receivable ? QStringLiteral("131") : QStringLiteral("331");
    const QString invoice_type = receivable ? QStringLiteral("HDBH") : QStringLiteral("PNM");
    const QString plus = receivable ? QStringLiteral("debit_account") : QStringLiteral("credit_account");
    // The account is read with its sub-accounts (1311, ...): `acc` holds the
    // chart's codes from ?1 to before ?4, each read through its own index.
    const db::Params params = {account, invoice_type, partner_id ? QVariant(*partner_id) : QVariant(),
                               account_books::sub_accounts_end(account)};
    // Each partner's balance from the month totals per partner (every month:
    // the balance as the books stand), for one partner or all of them.
    const QString balances =
        QStringLiteral(
            "SELECT partner_id, SUM(%1 - %2) AS b FROM partner_month_totals WHERE account IN acc AND %3 "
            "GROUP BY partner_id HAVING b > 0.5")
            .arg(receivable ? QStringLiteral("debit") : QStringLiteral("credit"),
                 receivable ? QStringLiteral("credit") : QStringLiteral("debit"),
                 partner_id ? QStringLiteral("partner_id = ?3") : QStringLiteral("partner_id > 0"));
    // The balances, each with its partner's name, then the invoices of the
    // partners with a balance, newest first: from the type index, each
    // invoice's lines from the account's index by the voucher's date. An
    // invoice is kept while the newer ones leave some of the balance.
    const QString sql =
        QStringLiteral(R"(
WITH acc(code) AS MATERIALIZED %3,
bal(partner_id, bal) AS MATERIALIZED (%2)
SELECT b.partner_id, 0 AS kind, p.name, b.bal, NULL AS voucher_date, NULL AS due_date, NULL AS amt, NULL AS id
FROM bal b JOIN partners p ON p.id = b.partner_id
UNION ALL
SELECT v.partner_id, 1, NULL, NULL, v.voucher_date, v.due_date, SUM(jl.amount), v.id
FROM vouchers v INDEXED BY idx_vouchers_type_date CROSS JOIN journal_lines jl
    ON jl.%1 IN acc AND jl.line_date = v.voucher_date AND jl.voucher_id = v.id
WHERE v.voucher_type = ?2 AND v.partner_id IN (SELECT partner_id FROM bal)
GROUP BY v.id
ORDER BY 1, 2, 5 DESC, 8 DESC)")
            .arg(plus, balances, account_books::sub_account_codes_sql(QStringLiteral("?1"), QStringLiteral("?4")));
    OpenSide side;
    double newer = 0;  // the partner's invoices read so far
    db::query_each(conn, sql, params, [&](const db::Row& row) {
        const qint64 id = row.integer(QStringLiteral("partner_id"));
        if (row.integer(QStringLiteral("kind")) == 0) {
            side.push_back({id, row.text(QStringLiteral("name")), row.real(QStringLiteral("bal")), {}});
            newer = 0;
            return;
        }
        if (side.empty() || side.back().id != id) return;
        OpenPartner& partner = side.back();
        const double amount = row.real(QStringLiteral("amt"));
        if (partner.balance - newer > 0.5)
            partner.invoices.push_back(
                {row.text(QStringLiteral("voucher_date")), row.text(QStringLiteral("due_date")), amount});
        newer += amount;
    });
    return side;
}

// The walk of each balance over its newest invoices. A newer invoice's share
// leaves less for the older ones, whether or not its due date can be read.
std::vector<OpenDebtRow> split_open_side(const OpenSide& side, const QDate& today, int soon_days) {
    const QDate soon_limit = today.addDays(soon_days);
    std::vector<OpenDebtRow> out;
    out.reserve(side.size());
    for (const OpenPartner& partner : side) {
        OpenDebtRow debt;
        debt.partner_id = partner.id;
        debt.name = partner.name;
        debt.balance = partner.balance;
        double remaining = partner.balance;
        for (const OpenInvoice& invoice : partner.invoices) {
            if (remaining <= 0.5) break;
            const double share = std::min(remaining, invoice.amount);
            remaining -= share;
            const QDate due =
                QDate::fromString(invoice.due_date.isEmpty() ? invoice.voucher_date : invoice.due_date, DATE_FORMAT);
            if (!due.isValid()) continue;
            if (due < today) {
                debt.overdue += share;
                debt.oldest_overdue_days = std::max(debt.oldest_overdue_days, static_cast<int>(due.daysTo(today)));
            } else if (due <= soon_limit) {
                debt.due_soon += share;
            }
        }
        out.push_back(std::move(debt));
    }
    return out;
}

std::optional<Insight> overdue_from(std::vector<OpenDebtRow> rows, bool receivable) {
    std::erase_if(rows, [](const OpenDebtRow& r) { return r.overdue <= 0.5; });
    if (rows.empty()) return std::nullopt;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OpenDebtRow& a, const OpenDebtRow& b) { return a.overdue > b.overdue; });
    double total = 0;
    int oldest = 0;
    QStringList names;
    for (const OpenDebtRow& r : rows) {
        total += r.overdue;
        oldest = std::max(oldest, r.oldest_overdue_days);
        names << r.name;
    }
    const QString who = receivable ? QStringLiteral("khách hàng nợ") : QStringLiteral("nhà cung cấp bạn còn nợ");
    return make(receivable ? QStringLiteral("overdue_receivable") : QStringLiteral("overdue_payable"),
                receivable && oldest > 30 ? QStringLiteral("high") : QStringLiteral("medium"),
                QStringLiteral("%1 %2 quá hạn - %3").arg(rows.size()).arg(who, _fmt(total)),
                QStringLiteral("Lâu nhất %1 ngày. Nhiều nhất: %2.").arg(oldest).arg(_names(names)),
                QStringLiteral("Báo cáo công nợ (Kế toán tổng hợp) để xem chi tiết; ") +
                    (receivable ? QStringLiteral("liên hệ đòi nợ.") : QStringLiteral("sắp xếp thanh toán.")));
}

std::optional<Insight> due_soon_from(const std::vector<OpenDebtRow>& payables) {
    double total = 0;
    QStringList names;
    for (const OpenDebtRow& r : payables) {
        if (r.due_soon <= 0.5) continue;
        total += r.due_soon;
        names << r.name;
    }
    if (names.isEmpty()) return std::nullopt;
    return make(QStringLiteral("due_soon_payable"), QStringLiteral("medium"),
                QStringLiteral("Sắp đến hạn trả trong %1 ngày - %2").arg(DUE_SOON_DAYS).arg(_fmt(total)),
                QStringLiteral("%1 nhà cung cấp: %2.").arg(names.size()).arg(_names(names)),
                QStringLiteral("Chuẩn bị tiền và lập phiếu chi (Kế toán tiền mặt, tiền gửi)."));
}

// ---------------------------------------------------------------- stock

std::optional<Insight> low_stock_from(const std::vector<StockRow>& stock) {
    QStringList entries;
    for (const StockRow& r : stock) {
        if (r.min_stock && r.qty < *r.min_stock)
            entries << r.name + QStringLiteral(" (còn ") + numtext::g(r.qty) + QStringLiteral(")");
    }
    if (entries.isEmpty()) return std::nullopt;
    return make(QStringLiteral("low_stock"), QStringLiteral("medium"),
                QStringLiteral("%1 mặt hàng dưới mức tồn tối thiểu").arg(entries.size()), _names(entries) + ".",
                QStringLiteral("Lập đơn đặt hàng mua (Quản lý kho > Đặt hàng) hoặc nhập hàng."));
}

std::optional<Insight> slow_moving_from(const std::vector<StockRow>& stock, const QDate& today) {
    const QString limit = iso(today.addDays(-SLOW_MOVING_DAYS));
    QStringList names;
    for (const StockRow& r : stock) {
        const QString since = !r.last_out.isEmpty()     ? r.last_out
                              : !r.first_move.isEmpty() ? r.first_move
                                                        : QStringLiteral("9999");
        if (r.qty > 0 && since < limit) names << r.name;
    }
    if (names.isEmpty()) return std::nullopt;
    return make(
        QStringLiteral("slow_moving"), QStringLiteral("info"),
        QStringLiteral("%1 mặt hàng có tồn nhưng không bán trong %2 ngày").arg(names.size()).arg(SLOW_MOVING_DAYS),
        _names(names) + ".", QStringLiteral("Cân nhắc khuyến mãi, giảm giá hoặc ngừng nhập thêm để tránh đọng vốn."));
}

// ---------------------------------------------------------------- cash

// Every line of the accounts under the prefix, whatever its date.
double whole_balance(db::Connection& conn, const QString& prefix) {
    return financial_statements::account_balance_as_of(conn, {prefix}, QStringLiteral("9999-12-31"));
}

struct CashParts {
    double cash = 0;
    double bank = 0;
};

std::optional<Insight> negative_cash_from(const CashParts& parts) {
    QStringList phrases;
    if (parts.cash < -0.5) phrases << QStringLiteral("quỹ tiền mặt âm ") + _fmt(0.0 - parts.cash);
    if (parts.bank < -0.5) phrases << QStringLiteral("tiền gửi ngân hàng âm ") + _fmt(0.0 - parts.bank);
    if (phrases.isEmpty()) return std::nullopt;
    return make(QStringLiteral("negative_cash"), QStringLiteral("high"),
                QStringLiteral("Số dư tiền bị âm: ") + phrases.join(QStringLiteral(", ")),
                QStringLiteral("Thường do chưa nhập phiếu thu, nhập sai ngày hoặc sai tài khoản."),
                QStringLiteral("Kiểm tra Sổ quỹ tiền mặt / Sổ tiền gửi ngân hàng."));
}

CashForecast forecast_from(db::Connection& conn, const QDate& today, int days, const CashParts& parts,
                           const std::vector<OpenDebtRow>& receivables, const std::vector<OpenDebtRow>& payables) {
    CashForecast f;
    f.days = days;
    f.cash = parts.cash + parts.bank;
    for (const OpenDebtRow& r : receivables) f.incoming += r.due_soon;
    for (const OpenDebtRow& r : payables) f.outgoing += r.due_soon + r.overdue;
    f.expenses = _avg_monthly_expense(conn, today) * days / 30.0;
    f.projected = f.cash + f.incoming - f.outgoing - f.expenses;
    return f;
}

std::optional<Insight> cash_forecast_insight(const CashForecast& f) {
    if (f.projected >= 0) return std::nullopt;
    if (!(f.outgoing > 0) && !(f.expenses > 0)) return std::nullopt;
    return make(QStringLiteral("cash_forecast"),
                f.cash + f.incoming < f.outgoing ? QStringLiteral("high") : QStringLiteral("medium"),
                QStringLiteral("Dự báo thiếu tiền trong %1 ngày tới: %2").arg(f.days).arg(_fmt(0.0 - f.projected)),
                QStringLiteral("Tiền hiện có %1 + dự thu %2 - phải trả đến hạn/quá hạn %3 - chi phí hoạt động ước "
                               "tính %4.")
                    .arg(_fmt(f.cash), _fmt(f.incoming), _fmt(f.outgoing), _fmt(f.expenses)),
                QStringLiteral("Đòi nợ khách quá hạn hoặc thương lượng gia hạn thanh toán với nhà cung cấp."));
}

// ---------------------------------------------------------------- one pass

// What several builders of one pass read: each read once, on first use, and
// forgotten with the pass. A read that fails fails each builder asking it.
class Pass {
public:
    explicit Pass(db::Connection& conn) : conn(conn) {}
    db::Connection& conn;

    const OpenSide& open(bool receivable) {
        auto& slot = receivable ? receivable_ : payable_;
        if (!slot) slot = read_open_side(conn, receivable, std::nullopt);
        return *slot;
    }
    std::vector<OpenDebtRow> debts(bool receivable, const QDate& today, int soon_days) {
        return split_open_side(open(receivable), today, soon_days);
    }
    const std::vector<StockRow>& stock() {
        if (!stock_) stock_ = _stock_by_item(conn);
        return *stock_;
    }
    const CashParts& cash() {
        if (!cash_) cash_ = CashParts{_balance(conn, QStringLiteral("111")), _balance(conn, QStringLiteral("112"))};
        return *cash_;
    }

private:
    std::optional<OpenSide> receivable_;
    std::optional<OpenSide> payable_;
    std::optional<std::vector<StockRow>> stock_;
    std::optional<CashParts> cash_;
};

using PassBuilder = std::function<std::optional<Insight>(Pass&, const QDate&)>;

const std::vector<PassBuilder>& insight_builders() {
    static const std::vector<PassBuilder> builders = {
        [](Pass& p, const QDate&) { return negative_cash_from(p.cash()); },
        [](Pass& p, const QDate& today) {
            return cash_forecast_insight(forecast_from(p.conn, today, FORECAST_DAYS, p.cash(),
                                                       p.debts(true, today, FORECAST_DAYS),
                                                       p.debts(false, today, FORECAST_DAYS)));
        },
        [](Pass& p, const QDate& today) { return _insight_stock_runout(p.conn, today); },
        [](Pass& p, const QDate& today) { return _insight_over_credit_limit(p.conn, today); },
        [](Pass& p, const QDate& today) { return overdue_from(p.debts(true, today, DUE_SOON_DAYS), true); },
        [](Pass& p, const QDate& today) { return overdue_from(p.debts(false, today, DUE_SOON_DAYS), false); },
        [](Pass& p, const QDate& today) { return due_soon_from(p.debts(false, today, DUE_SOON_DAYS)); },
        [](Pass& p, const QDate&) { return low_stock_from(p.stock()); },
        [](Pass& p, const QDate& today) { return _insight_pending(p.conn, today); },
        [](Pass& p, const QDate& today) { return _insight_prev_month_not_closed(p.conn, today); },
        [](Pass& p, const QDate& today) { return _vat_deadline_insight(p.conn, today); },
        [](Pass& p, const QDate& today) { return _insight_data_errors(p.conn, today); },
        [](Pass& p, const QDate& today) { return _insight_backup(p.conn, today); },
        [](Pass& p, const QDate& today) { return _insight_revenue_trend(p.conn, today); },
        [](Pass& p, const QDate& today) { return slow_moving_from(p.stock(), today); },
    };
    return builders;
}

}  // namespace

// ================================================================ the list

const std::map<QString, int> SEVERITY_ORDER = {
    {QStringLiteral("high"), 0}, {QStringLiteral("medium"), 1}, {QStringLiteral("info"), 2}};

const std::map<QString, QString> ACTIONS = {
    {QStringLiteral("negative_cash"), QStringLiteral("cash_reports")},
    {QStringLiteral("cash_forecast"), QStringLiteral("debt_reports")},
    {QStringLiteral("stock_runout"), QStringLiteral("warehouse_reports")},
    {QStringLiteral("over_credit_limit"), QStringLiteral("debt_reports")},
    {QStringLiteral("overdue_receivable"), QStringLiteral("debt_reports")},
    {QStringLiteral("overdue_payable"), QStringLiteral("debt_reports")},
    {QStringLiteral("due_soon_payable"), QStringLiteral("debt_reports")},
    {QStringLiteral("low_stock"), QStringLiteral("warehouse_reports")},
    {QStringLiteral("slow_moving"), QStringLiteral("warehouse_reports")},
    {QStringLiteral("pending_approval"), QStringLiteral("approval")},
    {QStringLiteral("month_not_closed"), QStringLiteral("closing")},
    {QStringLiteral("vat_deadline"), QStringLiteral("tax_reports")},
    {QStringLiteral("data_check"), QStringLiteral("data_check")},
    {QStringLiteral("backup_off"), QStringLiteral("backup")},
    {QStringLiteral("backup_stale"), QStringLiteral("backup")},
    {QStringLiteral("revenue_down"), QStringLiteral("financial_statements")},
    {QStringLiteral("revenue_up"), QStringLiteral("warehouse_reports")},
};

const QStringList ADMIN_ONLY_KEYS = {QStringLiteral("data_check"), QStringLiteral("backup_off"),
                                     QStringLiteral("backup_stale")};

InsightList build_insights(db::Connection& conn, std::optional<QDate> today, bool is_admin) {
    const QDate day = today.value_or(app_clock::today());
    Pass pass(conn);
    InsightList out;
    for (const PassBuilder& builder : insight_builders()) {
        std::optional<Insight> found;
        try {
            found = builder(pass, day);
        } catch (const std::exception&) {
            ++out.failed;
            continue;
        }
        if (!found) continue;
        if (!is_admin && ADMIN_ONLY_KEYS.contains(found->key)) continue;
        if (const auto it = ACTIONS.find(found->key); it != ACTIONS.end()) found->action = it->second;
        out.insights.push_back(std::move(*found));
    }
    std::stable_sort(out.insights.begin(), out.insights.end(), [](const Insight& a, const Insight& b) {
        return SEVERITY_ORDER.at(a.severity) < SEVERITY_ORDER.at(b.severity);
    });
    return out;
}

int insight_builder_count() { return static_cast<int>(insight_builders().size()); }

// ================================================================ partner debts

std::vector<OpenDebtRow> open_invoices_by_partner(db::Connection& conn, std::optional<QDate> today, bool receivable,
                                                  std::optional<qint64> partner_id, int soon_days) {
    return split_open_side(read_open_side(conn, receivable, partner_id), today.value_or(app_clock::today()), soon_days);
}

std::optional<Insight> _insight_overdue(db::Connection& conn, const QDate& today, bool receivable) {
    return overdue_from(open_invoices_by_partner(conn, today, receivable), receivable);
}

std::optional<Insight> _insight_due_soon_payable(db::Connection& conn, const QDate& today) {
    return due_soon_from(open_invoices_by_partner(conn, today, false));
}

std::optional<Insight> _insight_over_credit_limit(db::Connection& conn, const QDate&) {
    struct Over {
        QString name;
        double excess = 0;
    };
    std::vector<Over> over;
    db::query_each(conn,
                   QStringLiteral("SELECT p.name, p.credit_limit, (SELECT ") + RECEIVABLE_BALANCE_SUM +
                       QStringLiteral(" FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                      "WHERE v.partner_id = p.id) AS bal FROM partners p WHERE p.credit_limit > 0 "
                                      "ORDER BY p.id"),
                   {}, [&](const db::Row& row) {
                       const double limit = row.real(QStringLiteral("credit_limit"));
                       const double balance = row.real(QStringLiteral("bal"));
                       if (balance > limit + 0.5) over.push_back({row.text(QStringLiteral("name")), balance - limit});
                   });
    if (over.empty()) return std::nullopt;
    std::stable_sort(over.begin(), over.end(), [](const Over& a, const Over& b) { return a.excess > b.excess; });
    QStringList named;
    for (size_t i = 0; i < over.size() && i < 3; ++i)
        named << over[i].name + QStringLiteral(" (vượt ") + _fmt(over[i].excess) + QStringLiteral(")");
    return make(QStringLiteral("over_credit_limit"), QStringLiteral("high"),
                QStringLiteral("%1 khách hàng vượt hạn mức công nợ").arg(over.size()),
                named.join(QStringLiteral(", ")) + ".",
                QStringLiteral("Báo cáo công nợ; cân nhắc tạm dừng bán chịu cho đến khi khách thanh toán."));
}

// ================================================================ stock

std::vector<StockRow> _stock_by_item(db::Connection& conn) {
    std::vector<StockRow> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT i.id, i.code, i.name, i.min_stock, "
                                  "COALESCE(SUM(CASE WHEN im.move_type='IN' THEN im.quantity ELSE -im.quantity END),0) "
                                  "AS qty, MAX(CASE WHEN im.move_type='OUT' THEN im.move_date END) AS last_out, "
                                  "MIN(im.move_date) AS first_move FROM items i "
                                  "LEFT JOIN inventory_moves im ON im.item_id = i.id WHERE i.active=1 GROUP BY i.id"),
                   {}, [&](const db::Row& row) {
                       StockRow r;
                       r.id = row.integer(QStringLiteral("id"));
                       r.code = row.text(QStringLiteral("code"));
                       r.name = row.text(QStringLiteral("name"));
                       if (!row.is_null(QStringLiteral("min_stock")))
                           r.min_stock = row.real(QStringLiteral("min_stock"));
                       r.qty = row.real(QStringLiteral("qty"));
                       r.last_out = row.text(QStringLiteral("last_out"));
                       r.first_move = row.text(QStringLiteral("first_move"));
                       rows.push_back(std::move(r));
                   });
    return rows;
}

std::vector<RunoutItem> stock_runout_items(db::Connection& conn, std::optional<QDate> today, int within_days) {
    const QDate day = today.value_or(app_clock::today());
    std::vector<RunoutItem> items;
    db::query_each(
        conn,
        QStringLiteral(
            "SELECT i.id, i.name, "
            "COALESCE(SUM(CASE WHEN im.move_type='IN' THEN im.quantity ELSE -im.quantity END),0) AS qty, "
            "COALESCE(SUM(CASE WHEN im.move_type='OUT' AND im.move_date >= ? THEN im.quantity ELSE 0 END),0) "
            "AS sold FROM items i LEFT JOIN inventory_moves im ON im.item_id = i.id WHERE i.active=1 "
            "GROUP BY i.id"),
        {iso(day.addDays(-29))}, [&](const db::Row& row) {
            const double sold = row.real(QStringLiteral("sold"));
            if (sold <= 0) return;
            const double qty = row.real(QStringLiteral("qty"));
            const double days_left = qty > 0 ? qty / (sold / 30.0) : 0.0;
            if (days_left < within_days) items.push_back({row.text(QStringLiteral("name")), qty, days_left});
        });
    std::stable_sort(items.begin(), items.end(),
                     [](const RunoutItem& a, const RunoutItem& b) { return a.days_left < b.days_left; });
    return items;
}

std::optional<Insight> _insight_low_stock(db::Connection& conn, const QDate&) {
    return low_stock_from(_stock_by_item(conn));
}

std::optional<Insight> _insight_slow_moving(db::Connection& conn, const QDate& today) {
    return slow_moving_from(_stock_by_item(conn), today);
}

std::optional<Insight> _insight_stock_runout(db::Connection& conn, const QDate& today) {
    const std::vector<RunoutItem> items = stock_runout_items(conn, today);
    if (items.empty()) return std::nullopt;
    bool out_of_stock = false;
    QStringList phrases;
    for (size_t i = 0; i < items.size(); ++i) {
        out_of_stock = out_of_stock || items[i].qty <= 0;
        if (i >= 4) continue;
        const QString state = items[i].qty <= 0
                                  ? QStringLiteral("hết hàng")
                                  : QStringLiteral("còn ~%1 ngày")
                                        .arg(static_cast<qint64>(std::max(1.0, std::nearbyint(items[i].days_left))));
        phrases << items[i].name + QStringLiteral(" (") + state + QStringLiteral(")");
    }
    QString detail = phrases.join(QStringLiteral(", "));
    if (items.size() > 4) detail += QStringLiteral(" và %1 mặt hàng khác").arg(items.size() - 4);
    return make(
        QStringLiteral("stock_runout"), out_of_stock ? QStringLiteral("high") : QStringLiteral("medium"),
        QStringLiteral("%1 mặt hàng sắp hết trong %2 ngày tới (theo tốc độ bán)").arg(items.size()).arg(RUNOUT_DAYS),
        detail + ".", QStringLiteral("Lập đơn đặt hàng mua hoặc nhập hàng để không đứt hàng bán."));
}

// ================================================================ bookkeeping duties

std::optional<Insight> _vat_deadline_insight(db::Connection&, const QDate& today) {
    const QDate first(today.year(), today.month(), 1);
    const QDate previous = first.addDays(-1);
    const QDate deadline(today.year(), today.month(), 20);
    const qint64 left = today.daysTo(deadline);
    if (left < 0 || left > 10) return std::nullopt;
    QString quarterly;
    if (today.month() % 3 == 1)
        quarterly = QStringLiteral(" Nếu kê khai theo QUÝ: hạn là ") +
                    QDate(today.year(), today.month(), today.daysInMonth()).toString(SHOWN_DATE_FORMAT) + ".";
    return make(QStringLiteral("vat_deadline"), left <= 3 ? QStringLiteral("medium") : QStringLiteral("info"),
                QStringLiteral("Hạn nộp tờ khai GTGT tháng %1: %2 (còn %3 ngày)")
                    .arg(month_text(previous), deadline.toString(SHOWN_DATE_FORMAT))
                    .arg(left),
                QStringLiteral("Nếu kê khai theo THÁNG, hãy đối chiếu bảng kê và tờ khai trước hạn.") + quarterly,
                QStringLiteral("Kê khai hóa đơn GTGT > bảng kê đầu ra/đầu vào."));
}

std::optional<Insight> _insight_prev_month_not_closed(db::Connection& conn, const QDate& today) {
    const QDate last = QDate(today.year(), today.month(), 1).addDays(-1);
    const QDate start(last.year(), last.month(), 1);
    const db::Params range = {iso(start), iso(last)};
    if (!db::query_one(conn,
                       QStringLiteral("SELECT 1 FROM vouchers WHERE voucher_date BETWEEN ? AND ? "
                                      "AND voucher_type NOT IN ('KC','SDDK') LIMIT 1"),
                       range))
        return std::nullopt;
    if (db::query_one(
            conn,
            QStringLiteral("SELECT 1 FROM vouchers WHERE voucher_type='KC' AND voucher_date BETWEEN ? AND ? LIMIT 1"),
            range))
        return std::nullopt;
    return make(QStringLiteral("month_not_closed"), today.day() > 5 ? QStringLiteral("medium") : QStringLiteral("info"),
                QStringLiteral("Tháng %1 chưa kết chuyển cuối kỳ").arg(month_text(last)),
                QStringLiteral("Đã có chứng từ phát sinh nhưng chưa có chứng từ kết chuyển xác định kết quả."),
                QStringLiteral("Kết chuyển cuối kỳ: xem danh sách 'Việc cần làm cuối kỳ'."));
}

std::optional<Insight> _insight_pending(db::Connection& conn, const QDate&) {
    const size_t count = voucher_approval::list_pending(conn).size();
    if (count == 0) return std::nullopt;
    return make(QStringLiteral("pending_approval"), QStringLiteral("medium"),
                QStringLiteral("%1 chứng từ đang chờ duyệt").arg(count),
                QStringLiteral("Chứng từ chưa duyệt chưa vào sổ sách và báo cáo."),
                QStringLiteral("Duyệt / Bỏ duyệt chứng từ."));
}

std::optional<Insight> _insight_data_errors(db::Connection& conn, const QDate&) {
    std::vector<CheckIssue> errors;
    std::vector<CheckIssue> warnings;
    for (const CheckIssue& issue : closing::run_data_checks(conn)) {
        if (issue.severity == QLatin1String("error")) errors.push_back(issue);
        if (issue.severity == QLatin1String("warning")) warnings.push_back(issue);
    }
    if (errors.empty() && warnings.empty()) return std::nullopt;
    const QString message = (errors.empty() ? warnings : errors).front().message;
    // The first 160 characters, never half of one.
    const std::u32string chars = message.toStdU32String();
    const QString detail = QString::fromStdU32String(chars.substr(0, 160));
    return make(QStringLiteral("data_check"), errors.empty() ? QStringLiteral("medium") : QStringLiteral("high"),
                QStringLiteral("Kiểm tra dữ liệu: %1 lỗi, %2 cảnh báo").arg(errors.size()).arg(warnings.size()), detail,
                QStringLiteral("Hệ thống > Kiểm tra dữ liệu (chỉ quản trị viên)."));
}

std::optional<Insight> _insight_backup(db::Connection& conn, const QDate& today) {
    const backup_restore::AutoBackupSettings settings = backup_restore::get_auto_backup_settings(conn);
    if (!db::query_one(conn, QStringLiteral("SELECT 1 FROM vouchers LIMIT 1"))) return std::nullopt;
    if (!settings.enabled)
        return make(QStringLiteral("backup_off"), QStringLiteral("medium"), QStringLiteral("Sao lưu tự động đang TẮT"),
                    QStringLiteral("Nếu máy hỏng bạn có thể mất toàn bộ dữ liệu kế toán."),
                    QStringLiteral("Hệ thống > Sao lưu - Phục hồi để bật lại."));
    const QDate last = QDate::fromString(settings.last_date, DATE_FORMAT);
    const qint64 limit = std::max(BACKUP_STALE_DAYS, 2 * settings.interval_days);
    // A last backup dated after today was made before the clock was set
    // back: how long ago is unknown, so it is due.
    if (last.isValid() && last > today)
        return make(QStringLiteral("backup_stale"), QStringLiteral("medium"),
                    QStringLiteral("Lần sao lưu gần nhất ghi ngày sau hôm nay"),
                    QStringLiteral("Đồng hồ máy tính có thể đã bị chỉnh lùi; nên kiểm tra ngày giờ của máy và sao "
                                   "lưu lại dữ liệu."),
                    QStringLiteral("Hệ thống > Sao lưu - Phục hồi."));
    if (last.isValid() && last.daysTo(today) <= limit) return std::nullopt;
    return make(
        QStringLiteral("backup_stale"), QStringLiteral("medium"),
        last.isValid() ? QStringLiteral("Đã lâu chưa sao lưu dữ liệu") : QStringLiteral("Chưa có bản sao lưu nào"),
        QStringLiteral("Nên sao lưu ra ổ đĩa/USB khác, không chỉ trên cùng máy."),
        QStringLiteral("Hệ thống > Sao lưu - Phục hồi."));
}

// ================================================================ cash and revenue

double _balance(db::Connection& conn, const QString& prefix) { return whole_balance(conn, prefix); }

double revenue_between(db::Connection& conn, const QDate& d1, const QDate& d2) {
    const QString from = iso(d1), to = iso(d2);
    return financial_statements::account_period_credit_minus_debit(conn, {QStringLiteral("511")}, from, to) -
           financial_statements::account_period_debit_minus_credit(conn, {QStringLiteral("521")}, from, to);
}

double _avg_monthly_expense(db::Connection& conn, const QDate& today) {
    const double e = financial_statements::account_period_debit_minus_credit(
        conn, {QStringLiteral("641"), QStringLiteral("642")}, iso(today.addDays(-89)), iso(today));
    return std::max(0.0, e) / 3.0;
}

CashForecast cash_forecast(db::Connection& conn, std::optional<QDate> today, int days) {
    const QDate day = today.value_or(app_clock::today());
    const CashParts parts{_balance(conn, QStringLiteral("111")), _balance(conn, QStringLiteral("112"))};
    return forecast_from(conn, day, days, parts, open_invoices_by_partner(conn, day, true, std::nullopt, days),
                         open_invoices_by_partner(conn, day, false, std::nullopt, days));
}

std::optional<Insight> _insight_negative_cash(db::Connection& conn, const QDate&) {
    return negative_cash_from({_balance(conn, QStringLiteral("111")), _balance(conn, QStringLiteral("112"))});
}

std::optional<Insight> _insight_revenue_trend(db::Connection& conn, const QDate& today) {
    const double this_week = revenue_between(conn, today.addDays(-6), today);
    const double last_week = revenue_between(conn, today.addDays(-13), today.addDays(-7));
    if (last_week <= 0) return std::nullopt;
    const double change = (this_week - last_week) / last_week;
    const QString detail = _fmt(this_week) + QStringLiteral(" so với ") + _fmt(last_week) + ".";
    const QString percent = numtext::fixed(std::abs(change) * 100, 0) + QStringLiteral("%");
    if (change <= -TREND_THRESHOLD)
        return make(QStringLiteral("revenue_down"), QStringLiteral("medium"),
                    QStringLiteral("Doanh thu 7 ngày qua giảm %1 so với 7 ngày trước").arg(percent), detail,
                    QStringLiteral("Xem Báo cáo bán hàng theo mặt hàng/khách hàng để tìm nguyên nhân."));
    if (change >= TREND_THRESHOLD)
        return make(QStringLiteral("revenue_up"), QStringLiteral("info"),
                    QStringLiteral("Doanh thu 7 ngày qua tăng %1 so với 7 ngày trước").arg(percent), detail,
                    QStringLiteral("Kiểm tra tồn kho để không bị thiếu hàng."));
    return std::nullopt;
}

std::optional<Insight> _insight_cash_forecast(db::Connection& conn, const QDate& today) {
    return cash_forecast_insight(cash_forecast(conn, today));
}

}  // namespace smart_assistant
