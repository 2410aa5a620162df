// The rows of vouchers already in the books written again: the one-time
// build, the start's look for vouchers without rows and the mending.
#include "core/vat_invoices_repair.h"

#include "core/vat_invoices_check.h"
#include "core/vat_invoices_internal.h"

#include <SQLiteCpp/Statement.h>

#include <functional>
#include <map>
#include <set>

namespace vat_invoices {

using internal::OPENING_TYPE;
using internal::VAT_VOUCHERS_SQL;

namespace {

const QString BUILT_FLAG = QStringLiteral("vat_invoices_built");

// Those vouchers in the temporary table vat_build_vouchers.
void make_build_vouchers(db::Connection& conn) {
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));
    db::exec(conn, QStringLiteral("CREATE TEMP TABLE vat_build_vouchers AS ") + QString::fromLatin1(VAT_VOUCHERS_SQL));
}

void build(db::Connection& conn, const db::ProgressReport& report) {
    make_build_vouchers(conn);
    // A step with nothing to go through tells nothing.
    const qint64 total =
        report ? db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM temp.vat_build_vouchers")).toLongLong() : 0;
    const db::ProgressReport tell = total > 0 ? report : db::ProgressReport{};
    if (tell) tell({BUILDING_TEXT, 0, total, QStringLiteral("chứng từ")});
    SQLite::Statement read(conn,
                           "SELECT v.id, v.voucher_type, jl.debit_account, jl.credit_account, jl.amount, "
                           "jl.vat_rate, jl.vat_goods, v.adjusted_voucher_id "
                           "FROM temp.vat_build_vouchers b CROSS JOIN vouchers v ON v.id = b.id "
                           "JOIN journal_lines jl ON jl.voucher_id = v.id "
                           "WHERE v.voucher_type <> 'SDDK' AND v.voided_voucher_id IS NULL "
                           "ORDER BY v.id, jl.id");
    qint64 current = -1, done = 0;
    QString type;
    std::optional<qint64> adjusted;
    std::vector<LineIn> lines;
    const auto flush = [&] {
        if (current >= 0) record(conn, current, read_lines(type, lines, adjusted));
        lines.clear();
        ++done;
        if (tell && done % 8192 == 0) tell({BUILDING_TEXT, done, total, QStringLiteral("chứng từ")});
    };
    while (read.executeStep()) {
        const qint64 id = read.getColumn(0).getInt64();
        if (id != current) {
            flush();
            current = id;
            type = QString::fromUtf8(read.getColumn(1).getText());
            adjusted = read.getColumn(7).isNull() ? std::nullopt : std::optional<qint64>(read.getColumn(7).getInt64());
        }
        LineIn l{QString::fromUtf8(read.getColumn(2).getText()), QString::fromUtf8(read.getColumn(3).getText()),
                 read.getColumn(4).getDouble()};
        if (!read.getColumn(5).isNull()) {
            l.rate = QString::fromUtf8(read.getColumn(5).getText());
            l.base = read.getColumn(6).getDouble();
        }
        lines.push_back(std::move(l));
    }
    flush();
    read.reset();
    // The voids, from the rows of what they void.
    std::vector<std::pair<qint64, qint64>> voids;
    db::query_each(conn,
                   QStringLiteral("SELECT id, voided_voucher_id FROM vouchers WHERE voided_voucher_id IS NOT NULL "
                                  "ORDER BY id"),
                   {},
                   [&voids](const db::Row& r) { voids.emplace_back(r.integer("id"), r.integer("voided_voucher_id")); });
    for (const auto& [void_id, voided] : voids) record_void(conn, void_id, voided);
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));
    if (tell) tell({BUILDING_TEXT, total, total, QStringLiteral("chứng từ")});
}

}  // namespace

void build_once(db::Connection& conn, const db::ProgressReport& report) {
    install_schema(conn);
    if (db::has_setting(conn, BUILT_FLAG)) return;
    const RepairScope stored_vouchers;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM vat_invoices"));
    db::exec(conn, QStringLiteral("DELETE FROM vat_month_totals"));
    build(conn, report);
    db::exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {BUILT_FLAG});
    tx.commit();
}

// ---------------------------------------------------------------- writing again

void rewrite(db::Connection& conn, const std::vector<qint64>& voucher_ids, const LineMarks& marks) {
    // The vouchers are in the books already: what they hold is written as
    // they hold it, a locked period's included.
    const RepairScope stored_vouchers;
    for (const qint64 id : voucher_ids) {
        const auto v = db::query_one(
            conn, QStringLiteral("SELECT voucher_type, voided_voucher_id, partner_id FROM vouchers WHERE id = ?"),
            {id});
        // The tax code the invoice was posted with, where its rows agreed on
        // it and on the voucher's partner: a partner's later correction
        // changes no listed invoice.
        const auto posted_code = db::query_one(
            conn,
            QStringLiteral("SELECT MIN(tax_code) AS code FROM vat_invoices WHERE voucher_id = ?1 GROUP BY voucher_id "
                           "HAVING COUNT(DISTINCT tax_code) = 1 AND COUNT(DISTINCT partner_id) = 1 "
                           "AND MIN(partner_id) IS ?2"),
            {id, v ? (*v)[QStringLiteral("partner_id")] : QVariant()});
        db::exec(conn, QStringLiteral("DELETE FROM vat_invoices WHERE voucher_id = ?"), {id});
        if (!v || v->text("voucher_type") == OPENING_TYPE) continue;
        if (const auto voided = v->opt_integer("voided_voucher_id"))
            record_void(conn, id, *voided);
        else
            record(conn, id, rows_from_records(conn, id, marks));
        if (posted_code)
            db::exec(conn, QStringLiteral("UPDATE vat_invoices SET tax_code = ? WHERE voucher_id = ?"),
                     {posted_code->text("code"), id});
    }
}

// ---------------------------------------------------------------- vouchers an older program wrote

std::optional<QString> record_unrecorded(db::Connection& conn, bool whole_file) {
    // The register is complete through the vouchers up to the mark; those
    // after it came since (their ids grow: AUTOINCREMENT), by this program
    // or by another one that opened the file without starting this one.
    const std::optional<QString> mark = db::get_setting(conn, QString::fromLatin1(COMPLETE_THROUGH_KEY));
    const qint64 through = whole_file || !mark ? 0 : mark->toLongLong();
    const qint64 last = db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM vouchers")).toLongLong();
    // The vouchers the build reads (a VAT line, a recorded rate, or a
    // trading invoice's type) that have no row: of the whole file from the
    // account indexes, of those since the mark by their ids' key and each
    // one's lines (idx_lines_voucher).
    const QString since = QStringLiteral(
        "SELECT id FROM vouchers v WHERE v.id > ?1 AND (v.voucher_type IN ('HDBH', 'PNM', 'HBTL', 'GGHB', 'XTL', "
        "'GGHM') OR EXISTS (SELECT 1 FROM journal_lines jl WHERE jl.voucher_id = v.id AND (jl.vat_rate IS NOT NULL "
        "OR substr(jl.debit_account, 1, 3) = '133' OR substr(jl.credit_account, 1, 3) = '133' "
        "OR substr(jl.debit_account, 1, 4) = '3331' OR substr(jl.credit_account, 1, 4) = '3331')))");
    const std::vector<db::Row> missing =
        db::query(conn,
                  QStringLiteral("SELECT v.id, v.voucher_no FROM (%1) b CROSS JOIN vouchers v ON v.id = b.id "
                                 "WHERE v.id > ?1 AND v.voucher_type <> 'SDDK' AND NOT EXISTS (SELECT 1 FROM "
                                 "vat_invoices r WHERE r.voucher_id = v.id) ORDER BY v.id")
                      .arg(through == 0 ? QString::fromLatin1(VAT_VOUCHERS_SQL) : since),
                  {through});
    if (missing.empty() && mark == QString::number(last)) return std::nullopt;
    db::Tx tx(conn);
    QStringList written, locked;
    const QString lock = db::get_locked_until(conn).value_or(QString());
    for (const db::Row& v : missing) {
        const qint64 id = v.integer("id");
        rewrite(conn, {id});
        // A voucher whose lines give no row (an offset, a payment of the
        // tax) lacked nothing.
        const QVariant first =
            db::scalar(conn, QStringLiteral("SELECT MIN(period_date) FROM vat_invoices WHERE voucher_id = ?"), {id});
        if (first.isNull()) continue;
        const QString no = v.text("voucher_no");
        written << no;
        if (!lock.isEmpty() && first.toString() <= lock) locked << no;
        db::exec(conn,
                 QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                                "VALUES ('UPDATE', 'vat_invoices', ?, ?, NULL)"),
                 {id, QStringLiteral("Khởi động: ghi sổ hóa đơn GTGT của chứng từ %1, có bút toán thuế GTGT nhưng "
                                     "chưa có trong sổ (do một phiên bản cũ hơn của phần mềm ghi).")
                          .arg(no)});
    }
    db::set_setting(conn, QString::fromLatin1(COMPLETE_THROUGH_KEY), QString::number(last));
    tx.commit();
    if (written.isEmpty()) return std::nullopt;
    const auto named = [](const QStringList& numbers) {
        QString text = numbers.mid(0, 20).join(QStringLiteral(", "));
        if (numbers.size() > 20) text += QStringLiteral(" và %1 chứng từ khác").arg(numbers.size() - 20);
        return text;
    };
    QString text = QStringLiteral(
                       "Có %1 chứng từ có bút toán thuế GTGT nhưng chưa có trong sổ hóa đơn GTGT (do một "
                       "phiên bản cũ hơn của phần mềm ghi vào tệp dữ liệu này): %2. Phần mềm đã ghi sổ hóa "
                       "đơn cho các chứng từ này từ bút toán của chúng, như chức năng \"Lập lại sổ hóa đơn "
                       "GTGT từ bút toán\"; bảng kê và tờ khai thuế GTGT nay có các chứng từ này. Hãy xem "
                       "lại thuế suất của chúng trên bảng kê.")
                       .arg(written.size())
                       .arg(named(written));
    if (!locked.isEmpty())
        text += QStringLiteral(
                    " Các chứng từ %1 thuộc kỳ đã khóa sổ: tờ khai đã lưu của kỳ đó giữ nguyên; màn hình "
                    "kê khai cho biết kỳ nào cần khai bổ sung.")
                    .arg(named(locked));
    return text;
}

// ---------------------------------------------------------------- mending

Mended mend(db::Connection& conn, const LineMarks& marks, const db::ProgressReport& report) {
    db::Tx tx(conn);
    Mended out;
    // Rows whose voucher has gone without them (the schema's cascade off).
    out.stray_rows = db::exec(conn, QStringLiteral("DELETE FROM vat_invoices WHERE voucher_id NOT IN "
                                                   "(SELECT id FROM vouchers)"));
    // The month totals from the rows, before the months are compared.
    db::exec(conn, QStringLiteral("DELETE FROM vat_month_totals"));
    db::exec(conn, QStringLiteral("INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) "
                                  "SELECT side, substr(period_date, 1, 7), kind, rate, TOTAL(goods), TOTAL(vat), "
                                  "COUNT(*) FROM vat_invoices GROUP BY 1, 2, 3, 4"));
    // The vouchers that differ, and those the build reads that have no row.
    std::set<qint64> named;
    for (const Difference& d : differences(conn)) named.insert(d.voucher_id);
    for (const Mismatch& m : mismatches(conn, marks)) named.insert(m.voucher_id);
    std::set<qint64> ids = named;
    make_build_vouchers(conn);
    db::query_each(conn,
                   QStringLiteral("SELECT b.id FROM temp.vat_build_vouchers b WHERE NOT EXISTS "
                                  "(SELECT 1 FROM vat_invoices r WHERE r.voucher_id = b.id)"),
                   {}, [&ids](const db::Row& r) { ids.insert(r.integer("id")); });
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));

    struct Voucher {
        qint64 id = 0;
        QString no, type;
        std::optional<qint64> voided;
    };
    std::vector<Voucher> plain, voids;
    for (const qint64 id : ids) {
        const auto v = db::query_one(
            conn, QStringLiteral("SELECT voucher_no, voucher_type, voided_voucher_id FROM vouchers WHERE id = ?"),
            {id});
        if (!v || v->text("voucher_type") == OPENING_TYPE) continue;
        Voucher voucher{id, v->text("voucher_no"), v->text("voucher_type"), v->opt_integer("voided_voucher_id")};
        (voucher.voided ? voids : plain).push_back(std::move(voucher));
    }
    const qint64 total = static_cast<qint64>(plain.size() + voids.size());
    const db::ProgressReport tell = total > 0 ? report : db::ProgressReport{};
    if (tell) tell({MENDING_TEXT, 0, total, QStringLiteral("chứng từ")});
    qint64 done = 0;
    std::set<qint64> mended;
    std::map<qint64, QString> numbers;
    const auto write_again = [&](const Voucher& v, const std::function<void()>& write) {
        write();
        const bool any =
            db::scalar(conn, QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_invoices WHERE voucher_id = ?)"), {v.id})
                .toBool();
        // A voucher without a row whose lines give none (a payment of the
        // tax, an offset) is no repair.
        if (any || named.count(v.id)) mended.insert(v.id);
        if (tell && ++done % 1024 == 0) tell({MENDING_TEXT, done, total, QStringLiteral("chứng từ")});
    };
    for (const std::vector<Voucher>* part : {&plain, &voids})
        for (const Voucher& v : *part) write_again(v, [&] { rewrite(conn, {v.id}, marks); });
    for (const std::vector<Voucher>* part : {&plain, &voids})
        for (const Voucher& v : *part)
            if (mended.count(v.id)) numbers[v.id] = v.no;
    for (const auto& [id, no] : numbers) out.vouchers << no;
    if (tell) tell({MENDING_TEXT, total, total, QStringLiteral("chứng từ")});
    tx.commit();
    return out;
}

}  // namespace vat_invoices
