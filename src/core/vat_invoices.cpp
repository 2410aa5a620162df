// The register of VAT invoices: its rows, its schema and its one writer.
#include "core/vat_invoices.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/vat_invoices_internal.h"
#include "core/vat_offset_guard.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>

namespace vat_invoices {

using internal::invoice_date_sql;
using internal::invoice_no_sql;
using internal::kind_of;
using internal::period_date_sql;
using internal::side_of;

namespace {

// Builds the script that install_schema runs: the tables and indexes first, then the triggers that
// keep vat_month_totals equal to the sums of vat_invoices. Each statement says IF NOT EXISTS, so
// it can run again on a file that has them; for the same reason, an edit to a definition here does
// not reach a table or trigger already in a file.
QString schema_sql() {
    const QString n = QStringLiteral("NEW");
    QString sql = QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS vat_invoices (
    id INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL CHECK (side IN ('output', 'input')),
    kind TEXT NOT NULL CHECK (kind IN ('invoice', 'adjustment', 'void', 'correction')),
    related_voucher_id INTEGER REFERENCES vouchers(id) ON DELETE SET NULL,
    invoice_serial TEXT NOT NULL DEFAULT '',
    invoice_no TEXT NOT NULL DEFAULT '',
    invoice_date TEXT NOT NULL DEFAULT '',
    period_date TEXT NOT NULL,
    partner_id INTEGER,
    tax_code TEXT NOT NULL DEFAULT '',
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_period ON vat_invoices (side, period_date, voucher_id);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_voucher ON vat_invoices (voucher_id);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_related ON vat_invoices (related_voucher_id)
    WHERE related_voucher_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_vat_invoices_voids ON vat_invoices (side, period_date, related_voucher_id)
    WHERE kind = 'void';
CREATE TABLE IF NOT EXISTS vat_month_totals (
    side TEXT NOT NULL,
    month TEXT NOT NULL,
    kind TEXT NOT NULL,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    rows INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (side, month, kind, rate)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pending_vat_invoices (
    id INTEGER PRIMARY KEY,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL,
    kind TEXT NOT NULL,
    related_voucher_id INTEGER,
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_pending_vat_invoices ON pending_vat_invoices (pending_voucher_id);
CREATE TABLE IF NOT EXISTS vat_filed_declarations (
    id INTEGER PRIMARY KEY,
    period_from TEXT NOT NULL,
    period_to TEXT NOT NULL,
    months INTEGER NOT NULL CHECK (months IN (1, 3)),
    revision INTEGER NOT NULL,
    source TEXT NOT NULL,
    lock_date TEXT NOT NULL DEFAULT '',
    filed_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    carried_in REAL NOT NULL DEFAULT 0,
    input_goods REAL NOT NULL DEFAULT 0,
    input REAL NOT NULL DEFAULT 0,
    output REAL NOT NULL DEFAULT 0,
    increase REAL NOT NULL DEFAULT 0,
    decrease REAL NOT NULL DEFAULT 0,
    payable REAL NOT NULL DEFAULT 0,
    carried_out REAL NOT NULL DEFAULT 0,
    UNIQUE (period_from, period_to, revision)
);
CREATE INDEX IF NOT EXISTS idx_vat_filed_declarations_chain ON vat_filed_declarations (months, period_to, revision);
CREATE TABLE IF NOT EXISTS vat_filed_declaration_rates (
    declaration_id INTEGER NOT NULL REFERENCES vat_filed_declarations(id) ON DELETE CASCADE,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (declaration_id, rate)
) WITHOUT ROWID;
)SQL");
    // Writes the statement that adds a row to the total of its side, month, kind and rate, or with
    // the sign "-" takes it out. A row of 2024-05-17 goes to month 2024-05. Taking out a row with
    // vat 100 inserts -100 and -1, and the conflict clause adds them to what stands there: 300
    // becomes 200, and the count falls by one. A total whose count reaches 0 stays as a row of
    // zeros.
    const auto add = [](const QString& r, const QString& sign) {
        return QStringLiteral(
                   "INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) "
                   "VALUES (%1.side, substr(%1.period_date, 1, 7), %1.kind, %1.rate, %2%1.goods, %2%1.vat, %3) "
                   "ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, "
                   "vat = vat + excluded.vat, rows = rows + excluded.rows;\n")
            .arg(r, sign, sign + QStringLiteral("1"));
    };
    const QString o = QStringLiteral("OLD");
    const QString minus = QStringLiteral("-");
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_insert AFTER INSERT ON vat_invoices "
               "BEGIN\n%1END;\n")
               .arg(add(n, QString()));
    // Rows that go with their voucher through ON DELETE CASCADE fire this trigger too, so the
    // totals follow a deleted voucher without any code of their own.
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_delete AFTER DELETE ON vat_invoices "
               "BEGIN\n%1END;\n")
               .arg(add(o, minus));
    // The old values go out before the new ones come in, so a row that changes month, kind or rate
    // leaves one total and enters another: moved from 2024-03-31 to 2024-04-01 with vat 50, March
    // falls by 50 and April rises by 50. The voucher trigger below sets period_date and so reaches
    // the totals through this one. A new column that the totals depend on must be added to this
    // list.
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_update AFTER UPDATE OF side, kind, rate, "
               "period_date, goods, vat ON vat_invoices BEGIN\n%1%2END;\n")
               .arg(add(o, minus), add(n, QString()));
    // The rows follow their voucher's header; a void's rows keep the voided
    // invoice's fields and follow the void's date.
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vouchers_vat_invoices AFTER UPDATE OF voucher_no, voucher_date, "
               "invoice_no, invoice_serial, invoice_date, partner_id ON vouchers BEGIN\n"
               "UPDATE vat_invoices SET invoice_no = %1, invoice_serial = COALESCE(NEW.invoice_serial, ''), "
               "invoice_date = %2, period_date = %3, partner_id = NEW.partner_id, "
               "tax_code = CASE WHEN NEW.partner_id IS OLD.partner_id THEN tax_code "
               "ELSE COALESCE((SELECT tax_code FROM partners WHERE id = NEW.partner_id), '') END "
               "WHERE voucher_id = NEW.id AND kind <> 'void';\n"
               "UPDATE vat_invoices SET period_date = NEW.voucher_date WHERE voucher_id = NEW.id AND kind = 'void';\n"
               "UPDATE vat_invoices SET invoice_no = %1, invoice_serial = COALESCE(NEW.invoice_serial, ''), "
               "invoice_date = %2 WHERE related_voucher_id = NEW.id AND kind = 'void';\n"
               "END;\n")
               .arg(invoice_no_sql(n), invoice_date_sql(n),
                    period_date_sql(QStringLiteral("side"), QStringLiteral("kind"), n));
    return sql;
}

}  // namespace

// The inverse of kind_text. Any other text, an empty one included, reads as a plain invoice and
// raises no error.
Kind kind_of_text(const QString& text) {
    if (text == QLatin1String("adjustment")) return Kind::adjustment;
    if (text == QLatin1String("void")) return Kind::voided;
    if (text == QLatin1String("correction")) return Kind::correction;
    return Kind::invoice;
}

// ---------------------------------------------------------------- texts

std::optional<QString> mark_of(const QString& written_rate) {
    // Compared trimmed and in capitals, so a mark written in small letters or with spaces around
    // it comes back in its one stored form.
    const QString text = written_rate.trimmed().toUpper();
    if (text == NOT_TAXED || text == NOT_DECLARED) return text;
    return std::nullopt;
}

// A mark is tried first, then a number with at most one percent sign dropped. The number is
// compared as text with the whole rates of RATES: " 10 % " becomes "10" and matches if 10 is among
// them, while "10.0" has no match and gives no value.
std::optional<QString> known_rate(const QString& text) {
    if (const std::optional<QString> mark = mark_of(text)) return mark;
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%'))) number = number.chopped(1).trimmed();
    for (const int rate : RATES)
        if (number == QString::number(rate)) return number;
    return std::nullopt;
}

QString side_text(Side side) { return side == Side::input ? QStringLiteral("input") : QStringLiteral("output"); }

// These texts are stored, and the CHECK on vat_invoices.kind accepts no others; a new kind needs a
// change there, here and in kind_of_text. The SQL of the triggers and of record_void spells them
// out as well.
QString kind_text(Kind kind) {
    switch (kind) {
        case Kind::adjustment:
            return QStringLiteral("adjustment");
        case Kind::voided:
            return QStringLiteral("void");
        case Kind::correction:
            return QStringLiteral("correction");
        case Kind::invoice:
            break;
    }
    return QStringLiteral("invoice");
}

QString rate_text(double rate) {
    // A whole rate is written without decimals, so 8.0 gives "8" and groups with other rows of
    // that rate, while 8.5 stays "8.5". The bound keeps the cast within the range of qint64;
    // larger and infinite values take the general form below.
    if (rate == std::floor(rate) && std::fabs(rate) < 1e9) return QString::number(static_cast<qint64>(rate));
    return QString::number(rate, 'g', 15);
}

QString rate_label(const QString& rate) {
    // Must come first, since front() may not be called on an empty string. After it, a leading
    // digit tells a number, which gets its percent sign, from a mark, which is shown as it is.
    if (rate.isEmpty()) return QStringLiteral("chưa rõ");
    return rate.front().isDigit() ? rate + QLatin1Char('%') : rate;
}

int rate_percent(const QString& rate) {
    bool ok = false;
    const double value = rate.toDouble(&ok);
    return ok ? static_cast<int>(std::nearbyint(value)) : 0;
}

// Zero, negative and not-a-number amounts all become 0; as_stored_signed is the one that keeps a
// negative amount.
double as_stored(double amount) { return amount > 0 ? numtext::sql_round(amount, 0) : 0.0; }

// A negative amount is rounded by its size and then negated, so an amount and its reversal cancel
// exactly. Subtracting from 0.0 also keeps a small negative that rounds to nothing from becoming
// -0.
double as_stored_signed(double amount) { return amount < 0 ? 0.0 - as_stored(0.0 - amount) : as_stored(amount); }

bool is_input_vat(const QString& account) { return account.startsWith(QLatin1String("133")); }

// The second test takes out one branch of the first: 3331 and 33311 count as output VAT, 33312 and
// the accounts under it do not.
bool is_output_vat(const QString& account) {
    return account.startsWith(QLatin1String("3331")) && !account.startsWith(QLatin1String("33312"));
}

// ---------------------------------------------------------------- schema and writing

void install_schema(db::Connection& conn) { db::exec_script(conn, schema_sql()); }

namespace {

// How many RepairScope objects are alive on this thread. Above 0, insert_rows and record_void skip
// the lock and offset refusals; refuse_removal_in_lock does not look at it. A count rather than a
// flag lets scopes nest, and being per thread, a repair on one thread leaves the refusals on the
// others in force.
thread_local int repair_depth = 0;

// Refuses the rows of an output invoice or adjustment whose invoice's date
// (the date `given` holds for it, else the voucher's, else the voucher's own
// date) lies in the locked period.
void refuse_output_in_lock(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows,
                           const std::vector<const Invoice*>& given) {
    if (repair_depth > 0) return;
    QString lock;
    std::optional<QString> voucher_date;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // Only output invoices and adjustments take their period from the invoice's date, so only
        // they can land in a locked period while their voucher is dated after it. A row without
        // goods and VAT is passed over because insert_rows does not store it.
        if (r.side != Side::output || (r.kind != Kind::invoice && r.kind != Kind::adjustment) ||
            (r.goods == 0 && r.vat == 0))
            continue;
        // Read at the first row that needs it, so a voucher with input rows alone costs no query
        // here. With nothing locked the check ends at once.
        if (lock.isEmpty()) lock = db::get_locked_until(conn).value_or(QString());
        if (lock.isEmpty()) return;
        const Invoice* invoice = i < given.size() ? given[i] : nullptr;
        // The voucher's date is read once at most, and only when a row has no invoice date of its
        // own. This is also what makes the dereference below valid.
        if ((!invoice || invoice->date.isEmpty()) && !voucher_date)
            voucher_date = db::scalar(conn,
                                      QStringLiteral("SELECT %1 FROM vouchers v WHERE v.id = ?")
                                          .arg(invoice_date_sql(QStringLiteral("v"))),
                                      {voucher_id})
                               .toString();
        const QString at = invoice && !invoice->date.isEmpty() ? invoice->date : *voucher_date;
        // ISO dates sort as text, and the lock day itself is locked: with a lock at 2024-03-31, an
        // invoice of that day is refused and one of 2024-04-01 passes.
        if (at <= lock)
            throw RefusalError(
                MSG_OUTPUT_IN_LOCK.arg(date_utils::format_date_vn(at), date_utils::format_date_vn(lock)));
    }
}

// The one insert of rows of a voucher: each with the voucher's header, or
// the invoice fields `given` holds for it (a row as another book wrote it).
void insert_rows(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows,
                 const std::vector<const Invoice*>& given) {
    // Both refusals come before the first insert, so a refused voucher has none of these rows
    // written.
    refuse_output_in_lock(conn, voucher_id, rows, given);
    if (repair_depth == 0)
        vat_offset_guard::refuse_after_offset(
            conn, voucher_id, QStringLiteral("ghi sổ"),
            std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.vat != 0; }));
    // Built once and kept. The numbered parameters follow the order of the bind_all list below,
    // and the two must change together. Without a given invoice, ?8 to ?10 are null and COALESCE
    // takes the voucher's header. An output invoice dated 2024-03-30 on a voucher of 2024-04-02
    // counts in March, while an input row on that voucher counts in April. A voucher id that does
    // not exist selects nothing, so nothing is inserted and no error is raised.
    static const QString sql = [] {
        const QString v = QStringLiteral("v");
        return QStringLiteral(
                   "INSERT INTO vat_invoices (voucher_id, side, kind, related_voucher_id, invoice_serial, "
                   "invoice_no, invoice_date, period_date, partner_id, tax_code, rate, goods, vat) "
                   "SELECT v.id, ?1, ?2, ?3, COALESCE(?8, v.invoice_serial, ''), COALESCE(?9, %1), "
                   "COALESCE(?10, %2), CASE WHEN ?1 = 'output' AND ?2 IN ('invoice', 'adjustment') "
                   "THEN COALESCE(?10, %2) ELSE v.voucher_date END, v.partner_id, "
                   "COALESCE(p.tax_code, ''), ?4, ?5, ?6 FROM vouchers v "
                   "LEFT JOIN partners p ON p.id = v.partner_id WHERE v.id = ?7")
            .arg(invoice_no_sql(v), invoice_date_sql(v));
    }();
    // In the caller's transaction: the statement is kept for the whole of it.
    db::KeptStatement insert(conn, sql);
    // Walked by index because `given` pairs with `rows` by position; a skipped row must not shift
    // the pairing.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.goods == 0 && row.vat == 0) continue;
        const Invoice* invoice = i < given.size() ? given[i] : nullptr;
        // SQLite refuses new bindings on a statement that has run and was not reset.
        insert->reset();
        db::bind_all(*insert, {side_text(row.side), kind_text(row.kind),
                               row.related_voucher_id ? QVariant(*row.related_voucher_id) : QVariant(), row.rate,
                               row.goods, row.vat, voucher_id, invoice ? QVariant(invoice->serial) : QVariant(),
                               invoice ? QVariant(invoice->number) : QVariant(),
                               invoice ? QVariant(invoice->date) : QVariant()});
        insert->exec();
    }
}

}  // namespace

// Looks at a voucher's rows of either side and of any kind by their period date, and names the
// earliest one inside the lock. `action` is the Vietnamese verb phrase put into the message. A
// voucher without rows in the locked period passes.
void refuse_removal_in_lock(db::Connection& conn, qint64 voucher_id, const QString& action) {
    const QString lock = db::get_locked_until(conn).value_or(QString());
    if (lock.isEmpty()) return;
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT r.invoice_serial, r.invoice_no, r.period_date, v.voucher_no "
                                                  "FROM vat_invoices r JOIN vouchers v ON v.id = r.voucher_id WHERE "
                                                  "r.voucher_id = ? AND r.period_date <= ? ORDER BY r.period_date, "
                                                  "r.id LIMIT 1"),
                                   {voucher_id, lock});
    if (!row) return;
    // The invoice by its serial and number; one without a number by its date.
    const QString invoice = (row->text("invoice_serial") + QLatin1Char(' ') + row->text("invoice_no")).trimmed();
    // The five texts go in with a single arg call, so a percent sign and digit inside a serial or
    // voucher number is not taken for a placeholder. The first text brings its own leading space,
    // which leaves no gap when the invoice has neither serial nor number.
    throw RefusalError(
        QStringLiteral("Hóa đơn%1 ngày %2 của chứng từ %3 thuộc kỳ kê khai đã khóa sổ (khóa đến hết ngày %4), không "
                       "thể %5: tờ khai thuế GTGT của kỳ đó đã được lưu khi khóa sổ. Hãy lập chứng từ hủy trong kỳ "
                       "hiện tại, hoặc mở khóa sổ kỳ đó trước để khai bổ sung.")
            .arg(invoice.isEmpty() ? QString() : QLatin1Char(' ') + invoice,
                 date_utils::format_date_vn(row->text("period_date")), row->text("voucher_no"),
                 date_utils::format_date_vn(lock), action));
}

// The pair raises and lowers the count with the object's life, so the refusals come back even when
// an exception leaves the repair.
RepairScope::RepairScope() { ++repair_depth; }
RepairScope::~RepairScope() { --repair_depth; }

// Merges the rows before insert_rows writes them under the voucher's own header. Rows already
// stored for the voucher are not looked at: a second call adds to them.
void record(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    // One row per side, kind, rate and related invoice, in the order they
    // first come.
    std::vector<Row> merged;
    for (const Row& row : rows) {
        // Two rows without a related invoice count as equal here. Output invoice rows at rate "8"
        // with goods 100 and VAT 8, then goods 200 and VAT 16, become one row of 300 and 24. Rows
        // that cancel to zero in both amounts are then dropped by insert_rows.
        const auto same = std::find_if(merged.begin(), merged.end(), [&row](const Row& m) {
            return m.side == row.side && m.kind == row.kind && m.rate == row.rate &&
                   m.related_voucher_id == row.related_voucher_id;
        });
        if (same == merged.end()) {
            merged.push_back(row);
        } else {
            same->goods += row.goods;
            same->vat += row.vat;
        }
    }
    insert_rows(conn, voucher_id, merged, {});
}

// Unlike record, nothing is merged: each row carries the serial, number and date of its own
// invoice, which a merge would lose.
void record_received(db::Connection& conn, qint64 voucher_id, const std::vector<ReceivedRow>& rows) {
    std::vector<Row> plain;
    std::vector<const Invoice*> given;
    for (const ReceivedRow& r : rows) {
        plain.push_back(r.row);
        // Points into the caller's vector, which outlives the insert. The loop variable must stay
        // a reference, or the pointer would be left dangling.
        given.push_back(&r.invoice);
    }
    insert_rows(conn, voucher_id, plain, given);
}

// Copies the voided voucher's rows with their amounts negated and the void's date as period: goods
// 1000 and VAT 80 are answered by -1000 and -80 in the void's month, and the invoice's own month
// keeps its totals. A correction stays a correction, so its reversal nets out within that kind.
// The copies point to the voided voucher, which is how the voucher trigger finds the void rows
// when that voucher's invoice number or date changes.
void record_void(db::Connection& conn, qint64 void_id, qint64 voided_id) {
    // The void has no rows of its own yet, so the guard is asked about the VAT of the voucher
    // being voided.
    if (repair_depth == 0)
        vat_offset_guard::refuse_after_offset(conn, void_id, QStringLiteral("ghi sổ"),
                                              vat_offset_guard::moves_vat(conn, voided_id));
    db::exec(conn,
             QStringLiteral("INSERT INTO vat_invoices (voucher_id, side, kind, related_voucher_id, invoice_serial, "
                            "invoice_no, invoice_date, period_date, partner_id, tax_code, rate, goods, vat) "
                            "SELECT h.id, r.side, CASE r.kind WHEN 'correction' THEN 'correction' ELSE 'void' END, "
                            "r.voucher_id, r.invoice_serial, r.invoice_no, r.invoice_date, h.voucher_date, "
                            "r.partner_id, r.tax_code, r.rate, 0.0 - r.goods, 0.0 - r.vat "
                            "FROM vouchers h JOIN vat_invoices r ON r.voucher_id = ?2 WHERE h.id = ?1 ORDER BY r.id"),
             {void_id, voided_id});
}

// Gives the rows in the order they were written, with amounts as stored, so those of a void come
// back negative. The invoice's serial, number and date are not part of a Row: passing the result
// to record writes the voucher's header in their place.
std::vector<Row> rows_of(db::Connection& conn, qint64 voucher_id) {
    std::vector<Row> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT side, kind, related_voucher_id, rate, goods, vat FROM vat_invoices "
                                  "WHERE voucher_id = ? ORDER BY id"),
                   {voucher_id}, [&rows](const db::Row& r) {
                       rows.push_back({side_of(r.text("side")), kind_of(r.text("kind")), r.text("rate"),
                                       r.real("goods"), r.real("vat"), r.opt_integer("related_voucher_id")});
                   });
    return rows;
}

}  // namespace vat_invoices
