#pragma once
// The commercial documents that come before a trading voucher: purchase
// orders to suppliers and quotations to customers (a quotation the customer
// accepts is the sales order). Both kinds are one store over two pairs of
// tables, told apart by a Kind: a header (number, date, partner, status,
// note, the voucher it became) with goods lines (item, quantity, unit price
// before VAT, VAT rate in percent, the mark in place of a rate of 0). purchase_orders.h and sales_quotes.h
// name the two kinds and their operations.
//
// A document is not a voucher: no journal line, no stock move, no period
// lock. Only the conversion posts, through the trading posting engine, and
// it posts and marks the document in one db::Tx, so a failed mark leaves no
// voucher and the document open. Every write is all-or-nothing.

#include "core/db.h"
#include "trading/trading_vouchers.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace trade_documents {

// One goods line as the screens give it.
struct Line {
    qint64 item_id = 0;
    double quantity = 0;
    double unit_price = 0;  // before VAT
    double vat_rate = 0;    // percent
    // The mark in place of a rate of 0 ("KCT", "KKKNT"), which the conversion
    // posts; no value for a rate.
    std::optional<QString> vat_mark = std::nullopt;
};

// One status code and its label.
struct Status {
    QString code;
    QString label;
};

// A document read back: its header row (every column of the header table)
// and its lines (every column of the lines table plus item_code and
// item_name), by line id.
struct Document {
    db::Row header;
    std::vector<db::Row> lines;
};

// What tells one kind of document from the other. The table and column
// names are fixed texts of the kind, never input.
struct Kind {
    const char* table;          // "purchase_orders"
    const char* lines_table;    // "purchase_order_lines"
    const char* parent_column;  // "order_id"
    QString number_prefix;      // "DH": the number is prefix + YYMM + sequence
    std::vector<Status> statuses;
    QString final_status;  // the status that freezes the document
    QString no_lines;      // create / update_lines with no line
    QString not_found;     // "%1" is the id
    QString final_edit, final_status_change, final_delete;
    QString already_converted, nothing_to_convert;
    QString default_description;  // followed by the document number
    // Posts the voucher of a conversion inside the caller's db::Tx.
    std::function<qint64(db::Connection&, const std::vector<trading_vouchers::TradingLine>&,
                         std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                         const QString& description)>
        post;
    // Raises the kind's own refusal with `message`.
    std::function<void(const QString& message)> refuse;
};

// The label of `code` among the kind's statuses, or the code itself.
QString status_label(const Kind& kind, const QString& code);

// The next number: prefix + today's YYMM (app_clock) + one past the highest
// numeric tail of the stored numbers of that prefix (letter case ignored),
// compared by value and written with at least three digits, so that
// DH2503999 is followed by DH25031000. Reads only; reserves nothing.
QString next_doc_no(db::Connection& conn, const Kind& kind);

// Stores a new document in status "moi" with its lines; returns its id.
qint64 create(db::Connection& conn, const Kind& kind, std::optional<qint64> partner_id, const QString& date,
              const QString& doc_no, const std::vector<Line>& lines, const std::optional<QString>& note = std::nullopt);

// Every column of the header, partner_name and total_amount (VAT included,
// unrounded); only `status` when given and not empty; latest date first,
// then latest id; at most `limit` rows.
std::vector<db::Row> list_all(db::Connection& conn, const Kind& kind, const std::optional<QString>& status = {},
                              int limit = 200);

Document get(db::Connection& conn, const Kind& kind, qint64 id);

// Replaces every line and, when `note` is given (empty included), the note.
void update_lines(db::Connection& conn, const Kind& kind, qint64 id, const std::vector<Line>& lines,
                  const std::optional<QString>& note = std::nullopt);

void set_status(db::Connection& conn, const Kind& kind, qint64 id, const QString& status);

// Deletes the document with its lines; a missing one is no error.
void remove(db::Connection& conn, const Kind& kind, qint64 id);

// Posts the document's lines as one voucher numbered `voucher_no` and dated
// `date`, marks the document final with the voucher's id, keeping the status
// it had, and returns the id; one unit. Deleting or voiding that voucher puts
// the document back to the kept status in the same transaction (the schema's
// triggers), so that it can be converted again.
qint64 convert(db::Connection& conn, const Kind& kind, qint64 id, const QString& voucher_no, const QString& date,
               const std::optional<QString>& description = std::nullopt);

}  // namespace trade_documents

// Declares, in the namespace of one kind (purchase_orders, sales_quotes), the
// store's operations bound to that namespace's `kind()`, under their own
// names; the conversion is named by each kind.
#define PALVERO_DOCUMENT_OPERATIONS                                                                            \
    inline QString next_doc_no(db::Connection& conn) { return trade_documents::next_doc_no(conn, kind()); }    \
    inline qint64 create(db::Connection& conn, std::optional<qint64> partner_id, const QString& date,          \
                         const QString& doc_no, const std::vector<trade_documents::Line>& lines,               \
                         const std::optional<QString>& note = std::nullopt) {                                  \
        return trade_documents::create(conn, kind(), partner_id, date, doc_no, lines, note);                   \
    }                                                                                                          \
    inline std::vector<db::Row> list_all(db::Connection& conn, const std::optional<QString>& status = {},      \
                                         int limit = 200) {                                                    \
        return trade_documents::list_all(conn, kind(), status, limit);                                         \
    }                                                                                                          \
    inline trade_documents::Document get(db::Connection& conn, qint64 id) {                                    \
        return trade_documents::get(conn, kind(), id);                                                         \
    }                                                                                                          \
    inline void update_lines(db::Connection& conn, qint64 id, const std::vector<trade_documents::Line>& lines, \
                             const std::optional<QString>& note = std::nullopt) {                              \
        trade_documents::update_lines(conn, kind(), id, lines, note);                                          \
    }                                                                                                          \
    inline void set_status(db::Connection& conn, qint64 id, const QString& status) {                           \
        trade_documents::set_status(conn, kind(), id, status);                                                 \
    }                                                                                                          \
    inline void remove(db::Connection& conn, qint64 id) { trade_documents::remove(conn, kind(), id); }
