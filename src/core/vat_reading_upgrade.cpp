// The upgrade of a file to the one reading of lines without records.
#include "core/vat_reading_upgrade.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_reading.h"
#include "core/vat_invoices_repair.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QStringList>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace vat_reading_upgrade {

using vat_invoices::Sum;

// Finds vouchers whose stored VAT register rows differ from what read_lines makes of their journal
// lines, has them written again and reports the effect. read_again drives the work: it blanks
// borrowed invoice numbers, gets the differing vouchers from changed_vouchers, takes the monthly
// declarations, rewrites, and takes the declarations again to compare. That order is essential,
// since the old figures can no longer be read from the register after the rewrite. Both readings
// are brought to SummedRows so that same can compare them and rows_text can describe them. No
// transaction is opened here; the steps rely on the caller's.
bool read_by_order_before(const QString& type, const std::vector<vat_invoices::LineIn>& lines) {
    if (KEPT_TYPES.contains(type)) return false;
    bool vat = false;
    for (const vat_invoices::LineIn& l : lines) {
        if (l.rate) return false;
        for (const QString& account : {l.debit, l.credit})
            vat = vat || account.startsWith(QLatin1String("133")) || account.startsWith(QLatin1String("3331"));
    }
    // The answer waits for the last line, because a rate recorded on a later line still rules the
    // voucher out after a VAT account has been found.
    return vat;
}

SummedRows summed(const std::vector<vat_invoices::Row>& rows) {
    SummedRows out;
    for (const vat_invoices::Row& r : rows) {
        // Rows that share side, kind, rate and adjusted voucher fall together, so two rows of 600
        // and 400 compare equal to one of 1000. A missing related voucher becomes 0, as it does
        // for the stored rows.
        Sum& s = out[{vat_invoices::side_text(r.side), vat_invoices::kind_text(r.kind), r.rate,
                      r.related_voucher_id.value_or(0)}];
        s.goods += vat_invoices::as_stored_signed(r.goods);
        s.vat += vat_invoices::as_stored_signed(r.vat);
    }
    return out;
}

bool same(const SummedRows& a, const SummedRows& b) {
    // Takes the keys of both maps, so a key that one side lacks is compared against zero; a key
    // whose sums are near zero therefore makes no difference by being absent.
    std::map<RowKey, std::pair<Sum, Sum>> both;
    for (const auto& [k, s] : a) both[k].first = s;
    for (const auto& [k, s] : b) both[k].second = s;
    for (const auto& [k, p] : both)
        if (std::fabs(p.first.goods - p.second.goods) >= 0.5 || std::fabs(p.first.vat - p.second.vat) >= 0.5)
            return false;
    return true;
}

QString rows_text(const SummedRows& rows) {
    QStringList parts;
    for (const auto& [k, s] : rows) {
        // A key is left out only when goods and VAT are both under half a đồng; goods at 0 % with
        // no VAT still appear. Kind and adjusted voucher are not printed, so two parts of the text
        // can carry the same label.
        if (std::fabs(s.goods) < 0.5 && std::fabs(s.vat) < 0.5) continue;
        parts << QStringLiteral("%1 %2: hàng %3, thuế %4")
                     .arg(std::get<0>(k) == QLatin1String("input") ? QStringLiteral("đầu vào")
                                                                   : QStringLiteral("đầu ra"),
                          vat_invoices::rate_label(std::get<2>(k)), numtext::money(s.goods), numtext::money(s.vat));
    }
    return parts.isEmpty() ? QStringLiteral("không có dòng nào") : parts.join(QStringLiteral("; "));
}

namespace {

using Rows = SummedRows;

// The vouchers the reading may change (read_by_order_before): none of
// KEPT_TYPES (the types, constants of the program, joined into the
// statement), no line that records its invoice, and a line on a VAT account.
const char* const CANDIDATES_SQL = R"SQL(
DROP TABLE IF EXISTS temp.vat_reading_upgrade;
CREATE TEMP TABLE vat_reading_upgrade AS
SELECT v.id FROM vouchers v
WHERE v.voucher_type NOT IN (%1)
  AND v.voided_voucher_id IS NULL
  AND NOT EXISTS (SELECT 1 FROM journal_lines r WHERE r.voucher_id = v.id AND r.vat_rate IS NOT NULL)
  AND EXISTS (SELECT 1 FROM journal_lines l WHERE l.voucher_id = v.id
              AND (substr(l.debit_account, 1, 3) = '133' OR substr(l.credit_account, 1, 3) = '133'
                   OR substr(l.debit_account, 1, 4) = '3331' OR substr(l.credit_account, 1, 4) = '3331'));
)SQL";

// What read_again needs of a differing voucher once its rows have been rewritten: the texts of
// both readings are made beforehand, as the old rows are then gone.
struct Changed {
    qint64 id = 0;
    QString number;
    QString before, after;
    QString first_day;  // the earliest period date its rows had or have
};

std::vector<Changed> changed_vouchers(db::Connection& conn) {
    // Puts the kept types into the statement as a quoted list, 'HDBH', 'PNM' and so on. The
    // candidates go to a temporary table because two queries below draw on the same set.
    db::exec_script(conn, QString::fromLatin1(CANDIDATES_SQL)
                              .arg(QLatin1Char('\'') + KEPT_TYPES.join(QStringLiteral("', '")) + QLatin1Char('\'')));
    std::map<qint64, Rows> stored;
    std::map<qint64, QString> first_day;
    db::query_each(conn,
                   QStringLiteral("SELECT voucher_id, side, kind, rate, related_voucher_id, TOTAL(goods) AS goods, "
                                  "TOTAL(vat) AS vat, MIN(period_date) AS day FROM vat_invoices WHERE voucher_id IN "
                                  "(SELECT id FROM temp.vat_reading_upgrade) "
                                  "GROUP BY voucher_id, side, kind, rate, related_voucher_id"),
                   {}, [&](const db::Row& r) {
                       const qint64 id = r.integer("voucher_id");
                       // NULL and 0 as related voucher are separate groups in SQL but one key
                       // here, hence the adding up instead of plain assignment.
                       Sum& s = stored[id][{r.text("side"), r.text("kind"), r.text("rate"),
                                            r.opt_integer("related_voucher_id").value_or(0)}];
                       s.goods += r.real("goods");
                       s.vat += r.real("vat");
                       QString& day = first_day[id];
                       // Each group brings its own earliest date; the smallest of them is kept per
                       // voucher. ISO dates compare correctly as text.
                       if (day.isEmpty() || r.text("day") < day) day = r.text("day");
                   });
    std::vector<Changed> out;
    // SQLite keeps the table order of a CROSS JOIN, so the candidates drive the query. The order
    // by voucher and line id lets the loop handle one voucher at a time and hands read_lines the
    // lines as they were written.
    SQLite::Statement read(conn,
                           "SELECT v.id, v.voucher_no, v.voucher_type, v.adjusted_voucher_id, v.voucher_date, "
                           "v.invoice_date, jl.debit_account, jl.credit_account, jl.amount "
                           "FROM temp.vat_reading_upgrade t CROSS JOIN vouchers v ON v.id = t.id "
                           "JOIN journal_lines jl ON jl.voucher_id = v.id ORDER BY v.id, jl.id");
    struct Current {
        qint64 id = -1;
        QString number, type, day;
        std::optional<qint64> adjusted;
        std::vector<vat_invoices::LineIn> lines;
    } cur;
    const auto flush = [&] {
        if (cur.id < 0) return;
        const Rows now = summed(vat_invoices::read_lines(cur.type, cur.lines, cur.adjusted));
        // A voucher without register rows gets an empty entry here, so it counts as changed as
        // soon as read_lines now finds amounts for it.
        const Rows& before = stored[cur.id];
        if (same(before, now)) return;
        QString day = first_day[cur.id];
        // The start must cover both readings: the old rows may lie in an earlier month than the
        // voucher's own day, or the other way round.
        if (day.isEmpty() || cur.day < day) day = cur.day;
        out.push_back({cur.id, cur.number, rows_text(before), rows_text(now), day});
    };
    const auto text = [&read](int column) { return QString::fromUtf8(read.getColumn(column).getText()); };
    while (read.executeStep()) {
        const qint64 id = read.getColumn(0).getInt64();
        if (id != cur.id) {
            flush();
            // A fresh object, because adjusted is set only when the column is not NULL; otherwise
            // the previous voucher's value would carry over.
            cur = Current{};
            cur.id = id;
            cur.number = text(1);
            cur.type = text(2);
            if (!read.getColumn(3).isNull()) cur.adjusted = read.getColumn(3).getInt64();
            const QString invoice_day = text(5);
            // The invoice date counts only if it is valid and earlier than the voucher date: an
            // invoice of 2024-03-28 on a voucher of 2024-04-02 gives March 28, while one of
            // 2024-04-05 gives April 2. An empty date is not valid and leaves the voucher date.
            cur.day =
                QDate::fromString(invoice_day, Qt::ISODate).isValid() && invoice_day < text(4) ? invoice_day : text(4);
        }
        // No rate is passed on, since the candidates were chosen for having none on their lines.
        cur.lines.push_back({text(6), text(7), read.getColumn(8).getDouble()});
    }
    flush();
    // SQLite refuses to drop a table that a running statement still reads, so the statement is
    // reset before the drop.
    read.reset();
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_reading_upgrade"));
    return out;
}

// The months from `first_day`'s through the register's last.
std::vector<vat_invoices::Period> months_from(db::Connection& conn, const QString& first_day) {
    const QDate last = QDate::fromString(
        db::scalar(conn, QStringLiteral("SELECT MAX(period_date) FROM vat_invoices")).toString(), Qt::ISODate);
    const QDate first = QDate::fromString(first_day, Qt::ISODate);
    std::vector<vat_invoices::Period> out;
    // An empty register has no last date, and the result is then no months at all.
    if (!first.isValid() || !last.isValid()) return out;
    // Starting on the first of the month keeps the steps exact: from 2024-01-15 with a last date
    // of 2024-03-10 come January, February to the 29th, and March. The final false marks each
    // period as a month, not a quarter.
    for (QDate from(first.year(), first.month(), 1); from <= last; from = from.addMonths(1))
        out.push_back({from.toString(Qt::ISODate), from.addMonths(1).addDays(-1).toString(Qt::ISODate), false});
    return out;
}

}  // namespace

QString read_again(db::Connection& conn) {
    // No voucher's number stands for an invoice's.
    const qint64 renumbered = db::scalar(conn, QStringLiteral(R"SQL(
SELECT COUNT(*) FROM vat_invoices r WHERE r.invoice_no <> '' AND EXISTS (
  SELECT 1 FROM vouchers v WHERE v.id = CASE WHEN r.kind = 'void' THEN r.related_voucher_id ELSE r.voucher_id END
  AND trim(COALESCE(v.invoice_no, '')) = '' AND v.voucher_no = r.invoice_no))SQL"))
                                  .toLongLong();
    // The count above has to come first, as these updates remove the matches it counts. Two
    // statements are needed because a void's row is checked against the voucher it voids, and
    // other rows against their own voucher.
    db::exec_script(conn, QStringLiteral(R"SQL(
UPDATE vat_invoices SET invoice_no = '' WHERE invoice_no <> '' AND kind <> 'void' AND EXISTS (
  SELECT 1 FROM vouchers v WHERE v.id = vat_invoices.voucher_id
  AND trim(COALESCE(v.invoice_no, '')) = '' AND v.voucher_no = vat_invoices.invoice_no);
UPDATE vat_invoices SET invoice_no = '' WHERE invoice_no <> '' AND kind = 'void' AND EXISTS (
  SELECT 1 FROM vouchers v WHERE v.id = vat_invoices.related_voucher_id
  AND trim(COALESCE(v.invoice_no, '')) = '' AND v.voucher_no = vat_invoices.invoice_no);
)SQL"));

    const std::vector<Changed> changed = changed_vouchers(conn);
    QStringList note;
    if (!changed.empty()) {
        // Looks for the earliest day among the changed vouchers, so that the comparison of months
        // starts early enough for each of them.
        QString first_day = changed.front().first_day;
        std::vector<qint64> ids;
        for (const Changed& c : changed) {
            ids.push_back(c.id);
            if (c.first_day < first_day) first_day = c.first_day;
        }
        // The voids of those vouchers follow them: their rows are the voided
        // rows negated.
        const std::vector<qint64> read = ids;
        // The loop runs over a copy because the callback appends to ids, and growing a vector
        // while ranging over it would invalidate the iterators. The voids end up behind all the
        // changed vouchers, so a void comes after the voucher whose rows it negates.
        for (const qint64 id : read)
            db::query_each(conn, QStringLiteral("SELECT id FROM vouchers WHERE voided_voucher_id = ? ORDER BY id"),
                           {id}, [&ids](const db::Row& r) { ids.push_back(r.integer("id")); });
        const std::vector<vat_invoices::Period> months = months_from(conn, first_day);
        std::vector<vat_invoices::Declaration> before;
        // Taken before the rewrite, one entry per month in the order of months; the comparison
        // further down relies on equal positions.
        for (const vat_invoices::Period& p : months) before.push_back(vat_invoices::declaration(conn, p.from, p.to));
        vat_invoices::rewrite(conn, ids);
        // The summary uses the texts made by changed_vouchers, so the old rows can still be named
        // although they have been rewritten. The user name is NULL, as the upgrade acts for no
        // user.
        for (const Changed& c : changed)
            db::exec(conn,
                     QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                                    "VALUES (?, 'vouchers', ?, ?, NULL)"),
                     {QString::fromLatin1(db::UPGRADE_AUDIT_ACTION), c.id,
                      QStringLiteral("Nâng cấp dữ liệu: sổ hóa đơn GTGT của chứng từ %1 đọc lại các dòng như màn hình "
                                     "nhập chứng từ ghép thuế suất. Trước: %2. Nay: %3.")
                          .arg(c.number, c.before, c.after)});
        QStringList numbers;
        // The note names at most 20 vouchers: with 23 changed, it lists 20 numbers and adds that 3
        // others follow. The audit log has an entry for each changed voucher regardless.
        for (size_t i = 0; i < changed.size() && i < 20; ++i) numbers << changed[i].number;
        QString named = numbers.join(QStringLiteral(", "));
        if (changed.size() > 20) named += QStringLiteral(" và %1 chứng từ khác").arg(changed.size() - 20);
        // The list of numbers is put in last, so a percent sign followed by a digit in a voucher
        // number cannot be taken for a placeholder.
        note << QStringLiteral(
                    "Từ nay các chứng từ không ghi thuế suất trên từng dòng (nhập từ file không có cột thuế suất, "
                    "hoặc lập ở phiên bản trước) được đọc đúng như màn hình nhập chứng từ ghép thuế suất: mỗi dòng "
                    "thuế GTGT đi với dòng hàng mà nó đúng là thuế, dù thứ tự các dòng thế nào; dòng hàng không dòng "
                    "thuế nào đi kèm không còn được kê là hàng 0%. Sổ hóa đơn GTGT của %1 chứng từ đã được đọc lại "
                    "(mỗi chứng từ ghi trong nhật ký, trước và sau): %2.")
                    .arg(changed.size())
                    .arg(named);
        QStringList periods;
        for (size_t i = 0; i < months.size(); ++i) {
            const vat_invoices::Period& p = months[i];
            const vat_invoices::Declaration now = vat_invoices::declaration(conn, p.from, p.to);
            // Months whose figures did not move are left out, so the section can be missing even
            // though vouchers were rewritten.
            if (vat_invoices::same_figures(before[i], now)) continue;
            QString line = QStringLiteral("- %1: %2")
                               .arg(vat_invoices::period_name(p), vat_invoices::changes_text(before[i], now));
            // A filed declaration is only looked up to add the remark; nothing here changes it.
            if (vat_invoices::filed_declaration(conn, p.from, p.to))
                line += QStringLiteral(" (kỳ đã khóa sổ: tờ khai đã lưu giữ nguyên)");
            periods << line;
        }
        if (!periods.isEmpty())
            note << QStringLiteral(
                        "Các tháng dưới đây có số liệu sổ sách khác trước (số cũ → số mới). Tờ khai đã lưu của kỳ đã "
                        "khóa sổ giữ nguyên; màn hình \"Kê khai hóa đơn GTGT\" cho thấy sổ sách hiện nay bên cạnh. "
                        "Nếu tờ khai đã nộp theo số cũ, hãy xem xét khai bổ sung:\n%1")
                        .arg(periods.join(QLatin1Char('\n')));
    }
    // Independent of the changed vouchers: blanked invoice numbers alone are enough to produce a
    // note.
    if (renumbered > 0)
        note << QStringLiteral(
                    "Bảng kê hóa đơn GTGT không còn ghi số chứng từ vào cột số hóa đơn: %1 dòng của hóa đơn chưa có "
                    "số nay để trống số hóa đơn. \"Kiểm tra dữ liệu\" nêu các chứng từ này để bổ sung ký hiệu, số và "
                    "ngày hóa đơn.")
                    .arg(renumbered);
    // Joining an empty list gives an empty string, which tells the caller that there is nothing to
    // report.
    return note.join(QStringLiteral("\n\n"));
}

}  // namespace vat_reading_upgrade
