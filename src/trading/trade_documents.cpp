// The store of purchase orders and quotations.
#include "trading/trade_documents.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"

namespace trade_documents {
namespace {

// Table and column names can't be bound as values, so they are written into the text; they must
// come from the constants of a Kind, never from input. For purchase orders "{table}" becomes
// "purchase_orders" and "{parent}" becomes "order_id".
QString sql(const char* text, const Kind& kind) {
    return QString::fromUtf8(text)
        .replace(QStringLiteral("{table}"), QLatin1String(kind.table))
        .replace(QStringLiteral("{lines}"), QLatin1String(kind.lines_table))
        .replace(QStringLiteral("{parent}"), QLatin1String(kind.parent_column));
}

// Because this never returns, callers can use a row right after "if (!row) refuse(...)" without an
// else branch.
[[noreturn]] void refuse(const Kind& kind, const QString& message) {
    kind.refuse(message);
    throw RefusalError(message);  // a kind always raises its own; never reached
}

void refuse_empty(const Kind& kind, const std::vector<Line>& lines) {
    if (lines.empty()) refuse(kind, kind.no_lines);
}

// The stored status, or the not-found refusal.
QString stored_status(db::Connection& conn, const Kind& kind, qint64 id) {
    const auto row = db::query_one(conn, sql("SELECT status FROM {table} WHERE id=?", kind), {id});
    if (!row) refuse(kind, kind.not_found.arg(id));
    return row->text(QStringLiteral("status"));
}

// Writes the lines one by one and may refuse at a later one with earlier ones already inserted, so
// the caller must hold a transaction.
void insert_lines(db::Connection& conn, const Kind& kind, qint64 id, const std::vector<Line>& lines) {
    const QString insert =
        sql("INSERT INTO {lines} ({parent}, item_id, quantity, unit_price, vat_rate, vat_mark) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            kind);
    for (const Line& line : lines) {
        trading_vouchers::refuse_invalid_vat_mark(line.vat_rate, line.vat_mark);
        // A missing mark and an empty one are both stored as NULL, so they read back alike.
        const bool marked = line.vat_mark && !line.vat_mark->isEmpty();
        db::exec(conn, insert,
                 {id, line.item_id, line.quantity, line.unit_price, line.vat_rate,
                  marked ? QVariant(*line.vat_mark) : QVariant()});
    }
}

}  // namespace

QString status_label(const Kind& kind, const QString& code) {
    for (const Status& status : kind.statuses)
        if (status.code == code) return status.label;
    // A code outside the list is shown as it is instead of failing.
    return code;
}

QString next_doc_no(db::Connection& conn, const Kind& kind) {
    // The prefix takes year and month from today's date, not from the document date: "BG" in May
    // of year 31 gives "BG3105". Nothing is reserved here; create stores whatever number it is
    // handed.
    const QString prefix = kind.number_prefix + app_clock::today().toString(QStringLiteral("yyMM"));
    const auto rows = db::query(conn, sql("SELECT doc_no AS code FROM {table} WHERE doc_no LIKE ?", kind),
                                {prefix + QLatin1Char('%')});
    return db::_next_code(rows, prefix, 3);
}

qint64 create(db::Connection& conn, const Kind& kind, std::optional<qint64> partner_id, const QString& date,
              const QString& doc_no, const std::vector<Line>& lines, const std::optional<QString>& note) {
    refuse_empty(kind, lines);
    db::Tx tx(conn);
    // No status is given, so a new document starts with the one the table itself supplies.
    db::exec(conn, sql("INSERT INTO {table} (doc_no, doc_date, partner_id, note) VALUES (?, ?, ?, ?)", kind),
             {doc_no, date, partner_id ? QVariant(*partner_id) : QVariant(), db::opt_value(note)});
    // The id must be read before the lines go in, as their inserts would change the last inserted
    // id.
    const qint64 id = db::last_insert_id(conn);
    insert_lines(conn, kind, id, lines);
    tx.commit();
    return id;
}

std::vector<db::Row> list_all(db::Connection& conn, const Kind& kind, const std::optional<QString>& status, int limit) {
    // The total includes VAT: 10 pieces at 5,000 and 8 % give 10 * 5,000 * 1.08 = 54,000. Dividing
    // by 100.0 keeps the fraction, where an integer 8 / 100 would be 0. A document without lines
    // totals 0 instead of NULL.
    QString text =
        sql("SELECT o.*, p.name AS partner_name, "
            "(SELECT COALESCE(SUM(quantity * unit_price * (1 + vat_rate / 100.0)), 0) "
            "FROM {lines} WHERE {parent} = o.id) AS total_amount "
            "FROM {table} o LEFT JOIN partners p ON p.id = o.partner_id",
            kind);
    db::Params params;
    // An empty status means no filter, the same as none given.
    if (status && !status->isEmpty()) {
        text += QStringLiteral(" WHERE o.status = ?");
        params.push_back(*status);
    }
    text += QStringLiteral(" ORDER BY o.doc_date DESC, o.id DESC LIMIT ?");
    params.push_back(limit);
    return db::query(conn, text, params);
}

Document get(db::Connection& conn, const Kind& kind, qint64 id) {
    auto header = db::query_one(conn, sql("SELECT * FROM {table} WHERE id=?", kind), {id});
    if (!header) refuse(kind, kind.not_found.arg(id));
    auto lines = db::query(conn,
                           sql("SELECT l.*, i.code AS item_code, i.name AS item_name, i.unit AS item_unit "
                               "FROM {lines} l JOIN items i ON i.id = l.item_id WHERE l.{parent} = ? ORDER BY l.id",
                               kind),
                           {id});
    return {std::move(*header), std::move(lines)};
}

void update_lines(db::Connection& conn, const Kind& kind, qint64 id, const std::vector<Line>& lines,
                  const std::optional<QString>& note) {
    refuse_empty(kind, lines);
    db::Tx tx(conn);
    // The status is read inside the transaction that changes the lines, so the check and the
    // change belong together. A missing document is refused here too.
    if (stored_status(conn, kind, id) == kind.final_status) refuse(kind, kind.final_edit);
    // The lines are replaced as a whole, so they get new ids on each edit; a refused VAT mark in
    // the new set leaves before the commit.
    db::exec(conn, sql("DELETE FROM {lines} WHERE {parent}=?", kind), {id});
    insert_lines(conn, kind, id, lines);
    // No value keeps the stored note, while an empty string overwrites it.
    if (note) db::exec(conn, sql("UPDATE {table} SET note=? WHERE id=?", kind), {*note, id});
    tx.commit();
}

void set_status(db::Connection& conn, const Kind& kind, qint64 id, const QString& status) {
    bool known = false;
    // Unknown codes are refused before the transaction opens, since no later step compares the
    // code with the list.
    for (const Status& s : kind.statuses) known = known || s.code == status;
    if (!known) refuse(kind, QStringLiteral("Trạng thái '%1' không hợp lệ.").arg(status));
    db::Tx tx(conn);
    if (stored_status(conn, kind, id) == kind.final_status) refuse(kind, kind.final_status_change);
    db::exec(conn, sql("UPDATE {table} SET status=? WHERE id=?", kind), {status, id});
    tx.commit();
}

void remove(db::Connection& conn, const Kind& kind, qint64 id) {
    db::Tx tx(conn);
    const auto row = db::query_one(conn, sql("SELECT status FROM {table} WHERE id=?", kind), {id});
    // Removing a document that doesn't exist is no error, unlike editing it or changing its
    // status. This is why the row is queried here and not through stored_status, which would
    // refuse.
    if (!row) return;
    if (row->text(QStringLiteral("status")) == kind.final_status) refuse(kind, kind.final_delete);
    db::exec(conn, sql("DELETE FROM {table} WHERE id=?", kind), {id});
    tx.commit();
}

qint64 convert(db::Connection& conn, const Kind& kind, qint64 id, const QString& voucher_no, const QString& date,
               const std::optional<QString>& description) {
    // One transaction spans the posting and the marking of the document, so a failure in either
    // leaves neither a voucher without its mark nor a mark without its voucher.
    db::Tx tx(conn);
    const Document doc = get(conn, kind, id);
    // This check is what stops a second voucher for the same document, so it has to come before
    // the posting.
    if (doc.header.text(QStringLiteral("status")) == kind.final_status) refuse(kind, kind.already_converted);
    if (doc.lines.empty()) refuse(kind, kind.nothing_to_convert);
    std::vector<trading_vouchers::TradingLine> lines;
    for (const db::Row& line : doc.lines) {
        trading_vouchers::TradingLine t;
        t.item_id = line.integer(QStringLiteral("item_id"));
        t.quantity = line.real(QStringLiteral("quantity"));
        t.unit_price = line.real(QStringLiteral("unit_price"));
        t.vat_rate = line.real(QStringLiteral("vat_rate"));
        // The mark travels with the rate, so a line marked in the document is posted with that
        // same mark.
        t.vat_mark = line.opt_text(QStringLiteral("vat_mark"));
        lines.push_back(t);
    }
    const QString text = description && !description->isEmpty()
                             ? *description
                             : kind.default_description + doc.header.text(QStringLiteral("doc_no"));
    // Posting comes first because the update needs the voucher id. The update reads the old row
    // for its right-hand sides, so a document in "da_gui" keeps "da_gui" in
    // status_before_conversion while its status becomes the final one.
    const qint64 voucher_id =
        kind.post(conn, lines, doc.header.opt_integer(QStringLiteral("partner_id")), date, voucher_no, text);
    // The status it leaves is kept: deleting or voiding the voucher puts it back.
    db::exec(
        conn,
        sql("UPDATE {table} SET status_before_conversion=status, status=?, converted_voucher_id=? WHERE id=?", kind),
        {kind.final_status, voucher_id, id});
    tx.commit();
    return voucher_id;
}

}  // namespace trade_documents
