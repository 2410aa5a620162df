// The portal's invoice lists and downloaded invoice files against the books.
#include "einvoice/einvoice_reconcile.h"

#include "catalogs/partners.h"
#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/vat_invoices.h"
#include "einvoice/einvoice_booking.h"
#include "trading/trading_vouchers.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <map>
#include <tuple>

namespace einvoice_reconcile {

namespace {

// Shown when no row of the sheet has "STT" in its first cell, which is the only test of whether
// the workbook is the portal's list.
const QString HEADER_MESSAGE = QStringLiteral(
    "Không nhận dạng được file này - không tìm thấy dòng tiêu đề cột (bắt đầu bằng 'STT'). Đây có đúng là file "
    "'Danh sách hóa đơn' xuất từ trang tra cứu hóa đơn điện tử không?");
const QString EMPTY_LIST_MESSAGE = QStringLiteral("File không có dòng hóa đơn nào để đối chiếu.");

// How the number of an invoice without one is written in messages.
const QString NO_NUMBER = QStringLiteral("(không số)");

// What tells the two directions apart.
struct Direction {
    // Bound as a parameter of the query in _reconcile, while total_expr below is joined into its
    // text.
    const char* voucher_type;
    // A pointer to the list field holding the other party's tax code: the seller's for a purchase,
    // the buyer's for a sale. _reconcile reads it with row.*, so one matching routine serves both
    // directions.
    std::optional<QString> InvoiceListRow::*partner_tax_code;
    // The voucher's total over the journal lines `jl`: fixed texts, never
    // built from input.
    const char* total_expr;
    // Whether the vouchers of the invoice's fees booked beside it
    // (einvoice_booking::post_receipt, linked to it: fee_vouchers) count in
    // its total: a purchase receipt's.
    bool fees_beside;
};

// A purchase comes to its debits other than 1331 plus its debits to 1331. Goods of 1,000,000 and
// VAT of 100,000 on 1331 give 1,100,000. A voucher without journal lines still passes the LEFT
// JOIN and totals 0.
const Direction PURCHASE{"PNM", &InvoiceListRow::seller_tax_code,
                         "COALESCE(SUM(CASE WHEN jl.debit_account != '1331' THEN jl.amount ELSE 0 END), 0) + "
                         "COALESCE(SUM(CASE WHEN jl.debit_account = '1331' THEN jl.amount ELSE 0 END), 0)",
                         true};
// Credits to revenue (511 and its subaccounts) and to output VAT (3331) make up what the buyer was
// invoiced. The list of accounts keeps the cost of the goods out: with 1,000,000 credited to 511,
// 100,000 to 3331 and 700,000 of cost credited to a stock account, the total is 1,100,000.
const Direction SOLD{"HDBH", &InvoiceListRow::buyer_tax_code,
                     "COALESCE(SUM(CASE WHEN jl.credit_account IN ('511','5111','5112','5113','3331') "
                     "THEN jl.amount ELSE 0 END), 0)",
                     false};

// An invoice number without its leading "0" characters, as the database's
// LTRIM(invoice_no, '0') gives it.
QString number_key(const QString& number) {
    // "0000123" gives "123", "1020" stays as it is, and a number of zeros alone gives an empty
    // key. This has to strip exactly what LTRIM strips in the query, or booked invoices would be
    // reported missing.
    qsizetype i = 0;
    while (i < number.size() && number[i] == QLatin1Char('0')) ++i;
    return number.mid(i);
}

using MatchKey = std::tuple<QString, QString, QString>;  // number without zeros, serial, tax code

// The voucher that stands for one match key. Its total starts as the voucher's own journal total
// and, for purchases, grows by the linked fees before any row is compared with it.
struct Booked {
    qint64 id = 0;
    QString voucher_no;
    double total = 0;
};

// Returns the rows in their given order, each a copy with its outcome filled in. Nothing is
// written to the database. The reads are one query for the vouchers and at most one for their
// fees, however long the list. Two rows of the same invoice both match the same voucher, as a
// match does not use the voucher up.
std::vector<InvoiceListRow> _reconcile(db::Connection& conn, const std::vector<InvoiceListRow>& list_rows,
                                       const Direction& direction) {
    std::vector<InvoiceListRow> out;
    out.reserve(list_rows.size());
    if (list_rows.empty()) return out;

    // Every voucher of the type booked under one of the listed numbers and
    // standing (a voided one books nothing), with its total, in one grouped
    // read through the index on the number without its zeros; matched below
    // in memory.
    QJsonArray numbers;
    // Numbers that differ only in leading zeros share a key, so each key is sent to the database
    // once.
    QSet<QString> seen;
    for (const InvoiceListRow& row : list_rows)
        if (row.invoice_no) {
            const QString key = number_key(*row.invoice_no);
            if (!seen.contains(key)) {
                seen.insert(key);
                numbers.append(key);
            }
        }
    std::map<MatchKey, Booked> booked;
    // A list in which no row has a number needs no read: the map stays empty and every row comes
    // out as missing.
    if (!numbers.isEmpty()) {
        // The numbers travel as one JSON array in a single parameter, so the length of the list
        // never meets the limit on bound variables. The query narrows by number alone and may
        // return vouchers of other sellers or serials; the full key sorts those out in memory. The
        // join to partners leaves out vouchers without a partner, since they have no tax code to
        // match.
        const QString sql =
            QStringLiteral(
                "SELECT v.id, v.voucher_no, LTRIM(v.invoice_no, '0') AS number_key, "
                "COALESCE(v.invoice_serial, '') AS serial_key, COALESCE(p.tax_code, '') AS tax_key, ") +
            QLatin1String(direction.total_expr) +
            QStringLiteral(
                " AS total FROM vouchers v JOIN partners p ON p.id = v.partner_id "
                "LEFT JOIN journal_lines jl ON jl.voucher_id = v.id "
                "WHERE v.voucher_type = ? AND LTRIM(v.invoice_no, '0') IN (SELECT value FROM json_each(?)) "
                "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) GROUP BY v.id");
        db::query_each(
            conn, sql,
            {QString::fromLatin1(direction.voucher_type),
             QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact))},
            [&](const db::Row& r) {
                // The key is built as it is for the list rows further down: a missing serial or
                // tax code becomes an empty text, and the tax code goes through
                // canonical_tax_code. Both places must change together.
                const MatchKey key{r.text(QStringLiteral("number_key")), r.text(QStringLiteral("serial_key")),
                                   partners::canonical_tax_code(r.text(QStringLiteral("tax_key")))};
                const qint64 id = r.integer(QStringLiteral("id"));
                auto found = booked.find(key);
                // Where several standing vouchers share a key, the one with the lowest id is kept.
                // The comparison is needed because the query states no order.
                if (found == booked.end() || id < found->second.id)
                    booked[key] = {id, r.text(QStringLiteral("voucher_no")), r.real(QStringLiteral("total"))};
            });
        // The list's total includes the fees, while the receipt's own journal does not. A receipt
        // of 1,100,000 with a linked fee voucher of 10,000 must count as 1,110,000 or it would
        // show a difference of 10,000.
        if (direction.fees_beside && !booked.empty()) {
            // The fees linked to each voucher matched, standing, count in
            // its total.
            QJsonArray ids;
            // The pointers lead into the nodes of the map booked, which stay in place as long as
            // no entry is erased; nothing is added or removed after this point.
            std::map<qint64, Booked*> by_id;
            for (auto& [key, voucher] : booked) {
                ids.append(voucher.id);
                by_id[voucher.id] = &voucher;
            }
            // A query of its own, because joining the fee lines into the first one would repeat
            // each receipt line for each fee line and inflate the sum. Voided fee vouchers are
            // left out as voided receipts are. A receipt without fees returns no row and keeps its
            // total.
            db::query_each(
                conn,
                QStringLiteral("SELECT f.fee_of_voucher_id AS receipt, TOTAL(jl.amount) AS total "
                               "FROM vouchers f JOIN journal_lines jl ON jl.voucher_id = f.id "
                               "WHERE f.fee_of_voucher_id IN (SELECT value FROM json_each(?)) AND NOT EXISTS "
                               "(SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = f.id) "
                               "GROUP BY f.fee_of_voucher_id"),
                {QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact))}, [&](const db::Row& r) {
                    // The receipts returned come from the ids sent, so the lookup finds an
                    // existing entry and never creates one with a null pointer.
                    by_id[r.integer(QStringLiteral("receipt"))]->total += r.real(QStringLiteral("total"));
                });
        }
    }

    for (const InvoiceListRow& row : list_rows) {
        InvoiceListRow result = row;
        // The status read from the list gives way to the outcome of the match, and the results of
        // an earlier run are cleared, so rows already reconciled can be passed in again.
        result.status = QStringLiteral("missing");
        result.voucher_no.reset();
        result.voucher_id.reset();
        result.voucher_total.reset();
        result.diff.reset();
        if (row.invoice_no) {
            // A listed "0000123" with serial "1C24TAA" looks for ("123", "1C24TAA", seller's or
            // buyer's code). All three parts must agree; a row without a serial finds only a
            // voucher without one.
            const MatchKey key{number_key(*row.invoice_no), row.invoice_serial.value_or(QString()),
                               partners::canonical_tax_code((row.*direction.partner_tax_code).value_or(QString()))};
            const auto found = booked.find(key);
            if (found != booked.end()) {
                // Books minus list: positive when the voucher comes to more than the invoice. A
                // booked 1,110,000 against a listed 1,100,000 gives 10,000.
                const double diff = found->second.total - row.total_amount;
                result.status =
                    std::fabs(diff) <= AMOUNT_TOLERANCE ? QStringLiteral("matched") : QStringLiteral("mismatch");
                result.voucher_no = found->second.voucher_no;
                result.voucher_id = found->second.id;
                result.voucher_total = found->second.total;
                result.diff = diff;
            }
        }
        out.push_back(std::move(result));
    }
    return out;
}

// A number as a cell's text: a whole number without a decimal point.
QString number_text(double v) {
    // 123.0 becomes "123", so a number typed as a figure compares equal to one typed as text. The
    // tests for a finite value and for a size below 2^53 come before the cast, which is undefined
    // for a value that does not fit the integer.
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(v));
    return numtext::repr(v);
}

// An invoice's date as yyyy-MM-dd that names a real day.
bool real_date(const QString& text) {
    // The calendar check is what refuses "2024-02-31", which has the right shape but names no day.
    return text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

}  // namespace

// ================================================================ cells

std::optional<QString> _norm_text(const xlsx_reader::Cell& value) {
    using Type = xlsx_reader::Cell::Type;
    QString text;
    switch (value.type) {
        case Type::empty:
            return std::nullopt;
        case Type::number:
            text = number_text(value.number);
            break;
        case Type::boolean:
            text = value.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            break;
        case Type::date_time:
            // The time is kept here; columns that hold dates go through _norm_date, which takes
            // the day alone.
            text = value.date_time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            break;
        case Type::text:
        case Type::error:
            text = value.text;
            break;
    }
    text = text.trimmed();
    // A cell of blanks counts as no value, so callers have one test for absence and never meet an
    // empty text.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A true date cell gives its day. Text matching the Vietnamese form is turned round: day 5, month
// 3 of 2024 becomes "2024-03-05". Any other text is returned unchanged and no calendar check is
// made, so the list can still be shown; auto_create_sold_voucher checks the date before booking.
std::optional<QString> _norm_date(const xlsx_reader::Cell& value) {
    if (value.type == xlsx_reader::Cell::Type::date_time)
        return value.date_time.date().toString(QStringLiteral("yyyy-MM-dd"));
    const std::optional<QString> text = _norm_text(value);
    if (!text) return std::nullopt;
    static const QRegularExpression vn_date(QString::fromLatin1(VN_DATE_RE));
    const QRegularExpressionMatch m = vn_date.match(*text);
    if (!m.hasMatch()) return text;
    return m.captured(3) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
           m.captured(1).rightJustified(2, QLatin1Char('0'));
}

// Number cells are taken directly and text only when the whole of it is a plain figure. Empty,
// date and error cells count as 0, so an unreadable amount does not refuse the list but shows up
// as a difference in the match.
double _norm_amount(const xlsx_reader::Cell& value) {
    using Type = xlsx_reader::Cell::Type;
    if (value.type == Type::number || value.type == Type::boolean) return value.number;
    if (value.type != Type::text) return 0;
    // The anchors demand that the entire text be a figure: "1500.5" and "1e3" are read, while
    // "1,000" or "1000 VND" gives 0 rather than a part of the number.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString text = value.text.trimmed();
    if (!plain.match(text).hasMatch()) return 0;
    const double number = text.toDouble();
    return std::isfinite(number) ? number : 0;  // "1e400" reads as nothing, as text does
}

// ================================================================ reading lists

std::vector<InvoiceListRow> parse_invoice_list_excel(const QString& file_path, int* hidden_rows) {
    xlsx_reader::Sheet sheet;
    // A failure to read the workbook is rethrown as the error type the other refusals of this
    // function use, with the reader's message kept.
    try {
        const xlsx_reader::Workbook workbook(file_path);
        sheet = workbook.read_visible_sheet();
        // Set as soon as the sheet is read, so the caller has the count even when the list is
        // refused further down.
        if (hidden_rows) *hidden_rows = sheet.hidden_rows;
    } catch (const xlsx_reader::XlsxError& e) {
        throw ReconcileParseError(QStringLiteral("Không đọc được file Excel: ") + e.message());
    }

    // Only the rows the sheet holds are walked: a row it lacks is empty.
    auto row_at = sheet.rows.cbegin();
    // Title rows above the heading are passed over. The match ignores letter case and surrounding
    // blanks. Once the heading is found the columns are taken by their fixed COL_ positions; their
    // own headings are not compared.
    for (; row_at != sheet.rows.cend(); ++row_at) {
        const std::optional<QString> first = _norm_text(row_at->cell(0));
        if (first && first->toUpper() == QLatin1String("STT")) break;
    }
    if (row_at == sheet.rows.cend()) throw ReconcileParseError(HEADER_MESSAGE);

    std::vector<InvoiceListRow> rows;
    for (++row_at; row_at != sheet.rows.cend(); ++row_at) {
        const xlsx_reader::Row& r = *row_at;
        const xlsx_reader::Cell& first = r.cell(0);
        // Only a cell without anything is empty here: blanks are something.
        if (first.is_empty() || (first.type == xlsx_reader::Cell::Type::text && first.text.isEmpty())) continue;
        const std::optional<QString> number = _norm_text(r.cell(COL_INVOICE_NO));
        // A row with something in its first cell but no invoice number, such as a closing total,
        // is no invoice and is passed over without a message.
        if (!number) continue;
        InvoiceListRow row;
        row.invoice_no = number;
        row.invoice_serial = _norm_text(r.cell(COL_SERIAL));
        row.invoice_date = _norm_date(r.cell(COL_INVOICE_DATE));
        row.seller_tax_code = _norm_text(r.cell(COL_SELLER_TAX_CODE));
        row.seller_name = _norm_text(r.cell(COL_SELLER_NAME));
        row.buyer_tax_code = _norm_text(r.cell(COL_BUYER_TAX_CODE));
        row.buyer_name = _norm_text(r.cell(COL_BUYER_NAME));
        row.amount_before_tax = _norm_amount(r.cell(COL_AMOUNT_BEFORE_TAX));
        row.vat_amount = _norm_amount(r.cell(COL_VAT_AMOUNT));
        row.total_amount = _norm_amount(r.cell(COL_TOTAL_AMOUNT));
        // The portal's own wording of the invoice's state; _reconcile replaces it with its
        // outcome.
        row.status = _norm_text(r.cell(COL_STATUS));
        // No code or name longer than a form takes, nor a code holding
        // control or format characters.
        const std::pair<const std::optional<QString>*, bool> texts[] = {
            {&row.invoice_no, true},     {&row.invoice_serial, true}, {&row.seller_tax_code, true},
            {&row.buyer_tax_code, true}, {&row.invoice_date, true},   {&row.seller_name, false},
            {&row.buyer_name, false},    {&row.status, false}};
        // Absent texts pass. Those marked true are held to the shorter code limit and may hold no
        // control characters, while names and the status are checked for length alone. A single
        // offending cell refuses the whole list, so no partial list is ever returned.
        for (const auto& [text, code] : texts)
            if (*text && ((*text)->size() > (code ? outside_text::MAX_CODE : outside_text::MAX_TEXT) ||
                          (code && outside_text::has_control_or_format(**text))))
                throw ReconcileParseError(
                    QStringLiteral("Dòng %1 của danh sách có ô quá dài hoặc có ký tự điều khiển: \"%2\".")
                        .arg(r.index + 1)
                        .arg(outside_text::quoted(**text)));
        rows.push_back(std::move(row));
    }
    if (rows.empty()) throw ReconcileParseError(EMPTY_LIST_MESSAGE);
    return rows;
}

// Gives an invoice file the same shape as a line of the portal's list, so both can be matched by
// the same code. The total is added up from the parts rather than taken from total_payable: goods
// of 1,000,000, a discount line of 50,000, VAT of 95,000 and a fee of 10,000 come to 1,055,000.
InvoiceListRow row_of_invoice(const einvoice_import::ParsedInvoice& read, const QString& file_path) {
    // In đồng, as it is booked; its fees in its total, as the portal's list
    // counts them.
    const einvoice_import::ParsedInvoice inv = einvoice_import::in_dong(read);
    InvoiceListRow row;
    row.invoice_no = inv.invoice_no;
    row.invoice_serial = inv.invoice_serial;
    // A text that is not in a known date form becomes absent here, but "2024-02-31" passes, as
    // only the form is checked; the booking refuses it later.
    row.invoice_date = einvoice_import::normalize_invoice_date(inv.invoice_date);
    row.seller_tax_code = inv.seller_tax_code;
    row.seller_name = inv.seller_name;
    row.buyer_tax_code = inv.buyer_tax_code;
    row.buyer_name = inv.buyer_name;
    row.buyer_address = inv.buyer_address;
    // signed_amount takes a trade discount off whichever sign the file gives it; adding
    // line.amount directly would raise the total by a discount written as positive.
    for (const auto& line : inv.lines) row.amount_before_tax += einvoice_import::signed_amount(line);
    row.vat_amount = einvoice_booking::invoice_vat(inv.lines, inv.tax_summary);
    row.fee_amount = einvoice_import::fees_total(inv);
    row.total_amount = row.amount_before_tax + row.vat_amount + row.fee_amount;
    // The lines and the tax summary are carried along for auto_create_sold_voucher, which books
    // from them. A row read from an Excel list has none.
    row._lines = inv.lines;
    row._tax_summary = inv.tax_summary;
    row._file_path = file_path;
    return row;
}

// The rows follow the order of the paths but may be fewer than them, so a row's file is to be
// found by its _file_path and not by its position.
std::vector<InvoiceListRow> build_rows_from_xml_files(const QStringList& file_paths) {
    std::vector<InvoiceListRow> rows;
    for (const QString& path : file_paths) {
        einvoice_import::ParsedInvoice inv;
        try {
            inv = einvoice_import::parse_invoice_file(path);
        } catch (const std::exception&) {
            continue;  // a file that cannot be read gives no row
        }
        rows.push_back(row_of_invoice(inv, path));
    }
    return rows;
}

// ================================================================ matching

std::vector<InvoiceListRow> reconcile_purchase_invoices(db::Connection& conn,
                                                        const std::vector<InvoiceListRow>& list_rows) {
    return _reconcile(conn, list_rows, PURCHASE);
}

std::vector<InvoiceListRow> reconcile_sold_invoices(db::Connection& conn,
                                                    const std::vector<InvoiceListRow>& list_rows) {
    return _reconcile(conn, list_rows, SOLD);
}

// ================================================================ booking a sold invoice

std::optional<db::Row> _match_item_by_name(db::Connection& conn, const std::optional<QString>& name) {
    // Names are compared in Qt because SQLite's own case folding covers ASCII letters only by
    // default, while toLower also makes "ĐƯỜNG" equal to "đường". The match is on the whole
    // trimmed name, never on a part of it, and an empty name matches nothing.
    const QString key = name.value_or(QString()).trimmed().toLower();
    if (key.isEmpty()) return std::nullopt;
    std::optional<qint64> found;
    db::query_each(conn, QStringLiteral("SELECT id, name FROM items ORDER BY id"), {}, [&](const db::Row& item) {
        // The items come by ascending id and the callback returns false once one is found, so
        // among items of the same name the oldest id is used.
        if (item.text(QStringLiteral("name")).trimmed().toLower() == key) found = item.integer(QStringLiteral("id"));
        return !found;
    });
    if (!found) return std::nullopt;
    return db::query_one(conn, QStringLiteral("SELECT * FROM items WHERE id = ?"), {*found});
}

// A customer is recognised by tax code alone. A buyer without one is not looked up by name, since
// different people share names, and gets a new partner record on each call.
qint64 _find_or_create_customer(db::Connection& conn, const std::optional<QString>& buyer_name,
                                const std::optional<QString>& buyer_tax_code,
                                const std::optional<QString>& buyer_address) {
    if (buyer_tax_code && !buyer_tax_code->isEmpty()) {
        // The lookup is limited to partners of type customer: a supplier with the same tax code is
        // not reused. The stored code is compared as it stands, so it must be in canonical form to
        // be found.
        const QVariant id = db::scalar(conn,
                                       QStringLiteral("SELECT id FROM partners WHERE partner_type = 'customer' "
                                                      "AND tax_code = ? ORDER BY id LIMIT 1"),
                                       {partners::canonical_tax_code(*buyer_tax_code)});
        if (!id.isNull()) return id.toLongLong();
    }
    // Drawing the next "KH" code and inserting the partner that takes it belong in one
    // transaction, so a failed insert leaves nothing behind.
    return db::in_transaction(conn, [&] {
        partners::Partner customer;
        customer.code = db::next_partner_code(conn, QStringLiteral("KH"));
        // A buyer with no name on the invoice goes by the new code, so the record is never
        // nameless.
        customer.name = buyer_name && !buyer_name->isEmpty() ? *buyer_name : customer.code;
        customer.partner_type = QStringLiteral("customer");
        customer.address = buyer_address.value_or(QString());
        customer.tax_code = buyer_tax_code;
        return partners::insert_partner(conn, customer);
    });
}

// Books one sold invoice and returns the voucher's id with a warning for each line left out. Lines
// that fail a check are dropped one by one and the rest is still booked; a fee, a false date or no
// usable line at all refuses the invoice with an AutoCreateVoucherError.
std::pair<qint64, QStringList> auto_create_sold_voucher(db::Connection& conn, const InvoiceListRow& row) {
    const QString number = row.invoice_no.value_or(NO_NUMBER);
    // A fee the buyer pays beside the goods is owed by the buyer and owed on
    // by the seller: a sale of the goods alone would leave it out of both.
    if (row.fee_amount != 0)
        throw AutoCreateVoucherError(QStringLiteral("Hóa đơn ") + number +
                                     QStringLiteral(": có khoản phí %1 ngoài tiền hàng và thuế GTGT (như phí bảo vệ "
                                                    "môi trường) - không tự lập được phiếu, cần nhập tay.")
                                         .arg(numtext::money(row.fee_amount)));
    QStringList warnings;
    std::vector<trading_vouchers::TradingLine> lines;
    // The lines net of their trade discounts, each with its share of the
    // VAT its group states, as a purchase is booked: a discount is never a
    // goods line of its own.
    for (const einvoice_booking::StatedLine& stated : einvoice_booking::stated_lines(
             row._lines.value_or(std::vector<einvoice_import::ParsedInvoiceLine>{}), row._tax_summary)) {
        const einvoice_import::ParsedInvoiceLine& line = stated.line;
        // A discount still standing on its own among the stated lines is left out with a warning,
        // so the voucher comes to more than the invoice until it is adjusted by hand.
        if (line.discount) {
            warnings << QStringLiteral("Bỏ qua dòng '") + line.name +
                            QStringLiteral(
                                "' - chiết khấu không trừ được vào dòng hàng cùng thuế suất, cần "
                                "điều chỉnh tay.");
            continue;
        }
        const std::optional<db::Row> item = _match_item_by_name(conn, line.name);
        if (!item) {
            warnings << QStringLiteral("Bỏ qua dòng '") + line.name +
                            QStringLiteral("' - không khớp được với Danh mục hàng hóa.");
            continue;
        }
        // A line of no goods (a printed note, a price without quantity)
        // moves no stock, and no posting takes it.
        if (!(line.quantity > 0)) {
            // The condition is written as a negation so that a quantity that is not a number is
            // dropped along with 0 and negative ones.
            warnings << QStringLiteral("Bỏ qua dòng '") + line.name + QStringLiteral("' - không có số lượng hàng.");
            continue;
        }
        if (line.amount < 0) {
            warnings << QStringLiteral("Bỏ qua dòng '") + line.name +
                            QStringLiteral("' - thành tiền âm, không phải hàng bán, cần điều chỉnh tay.");
            continue;
        }
        // A line not subject to VAT, or not declared, keeps its mark in
        // place of 0 %. Its amount is what the invoice states, 0 included: a
        // promotion line leaves stock at its cost and nothing is owed for it.
        lines.push_back({.item_id = item->integer(QStringLiteral("id")),
                         .quantity = line.quantity,
                         .unit_price = einvoice_import::effective_unit_price(line),
                         .vat_rate = line.vat_rate,
                         .amount = line.amount,
                         .vat_amount = stated.vat,
                         .vat_mark = line.vat_rate == 0 ? vat_invoices::mark_of(line.vat_rate_text) : std::nullopt});
    }
    // Reached when every line was dropped above or the row carries no lines, as one from an Excel
    // list does. A voucher without goods is not attempted.
    if (lines.empty())
        throw AutoCreateVoucherError(QStringLiteral("Hóa đơn ") + number +
                                     QStringLiteral(": không có dòng hàng hóa nào khớp được với Danh mục hàng hóa - "
                                                    "không tự lập được phiếu, cần nhập tay."));
    const QString listed_date = row.invoice_date.value_or(QString());
    // A date that names no day (31/02) is never booked.
    if (!listed_date.isEmpty() && !real_date(listed_date))
        throw AutoCreateVoucherError(QStringLiteral("Hóa đơn ") + number + QStringLiteral(": ngày hóa đơn '") +
                                     listed_date +
                                     QStringLiteral("' không hợp lệ - không tự lập được phiếu, cần nhập tay."));

    // Comes after the checks on fee, lines and date, because it may write a new partner: an
    // invoice refused by one of them leaves no customer behind.
    const qint64 customer = _find_or_create_customer(conn, row.buyer_name, row.buyer_tax_code, row.buyer_address);
    // An invoice without a date is booked under today's. The same day serves as the voucher's date
    // and as the invoice date in the header.
    const QString date =
        listed_date.isEmpty() ? app_clock::today().toString(QStringLiteral("yyyy-MM-dd")) : listed_date;
    try {
        // The voucher number is drawn inside the transaction that posts the voucher, so a refused
        // posting rolls both back together.
        const qint64 voucher_id = db::in_transaction(conn, [&] {
            trading_vouchers::SalesHeader header;
            header.invoice_no = row.invoice_no;
            header.invoice_serial = row.invoice_serial;
            header.invoice_date = date;
            // 131 is the account for trade receivables: the sale is posted as owed by the
            // customer, not as paid.
            return trading_vouchers::sales_invoice_multi(
                conn, lines, customer, date, db::next_voucher_no(conn, QStringLiteral("HDBH")),
                QStringLiteral("Đồng bộ từ hóa đơn điện tử ") + number, QStringLiteral("131"), header);
        });
        return {voucher_id, warnings};
    } catch (const RefusalError& e) {
        // A refusal by the posting rules is given the invoice's number and the type that
        // book_missing_sold_invoices collects. Other failures, such as a database error, pass
        // through unchanged.
        throw AutoCreateVoucherError(QStringLiteral("Hóa đơn ") + number + QStringLiteral(": ") + e.message());
    }
}

// Each invoice is booked on its own, so a refused one is noted and the run goes on, with the
// earlier vouchers kept. Rows whose invoice is already in the books, matched or with a difference,
// are passed over and appear in none of the result's lists.
SoldBooking book_missing_sold_invoices(db::Connection& conn, const std::vector<InvoiceListRow>& rows,
                                       const std::atomic<bool>* stop) {
    SoldBooking out;
    for (const InvoiceListRow& row : rows) {
        // Between two invoices, at the user's word.
        if (stop && *stop) {
            // The loop goes on after a stop instead of breaking off, so that the remaining
            // invoices are named. This comes before the match, so an invoice already booked can be
            // among them.
            out.not_reached << row.invoice_no.value_or(NO_NUMBER);
            continue;
        }
        // Matched again at its turn: a second file of an invoice booked a
        // moment ago is no longer missing.
        if (reconcile_sold_invoices(conn, {row}).front().status != QLatin1String("missing")) continue;
        try {
            auto [voucher_id, warnings] = auto_create_sold_voucher(conn, row);
            out.voucher_ids.push_back(voucher_id);
            // Booking returns the id alone, so the voucher's number is read back to be shown
            // beside the invoice's.
            out.booked << QStringLiteral("%1 (%2)").arg(
                row.invoice_no.value_or(NO_NUMBER),
                db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id = ?"), {voucher_id})
                    .toString());
            out.warnings << warnings;
        } catch (const AutoCreateVoucherError& e) {
            out.refused << e.message();
        }
    }
    return out;
}

}  // namespace einvoice_reconcile
