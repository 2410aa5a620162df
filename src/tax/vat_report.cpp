/*
 * Builds the VAT listings of the output and input sides from the recorded invoice rows, and words
 * the state of the books against a filed declaration. A listing is streamed: visit_listing reads
 * rows by period date, gathers one day, sorts it, and hands its rows to a visitor as views into
 * buffers that are soon reused. The report functions copy those views into owned rows, while the
 * read functions pass them straight to the caller. The CSV export turns owned rows back into
 * views, so add_csv_record serves both ways of listing. Declaration figures and filing periods
 * come from vat_invoices and vat_filing and are only combined and put into text here.
 */
#include "tax/vat_report.h"

#include "core/csv_writer.h"
#include "core/date_utils.h"
#include "core/export_files.h"
#include "core/vat_filing.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_declaration.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <charconv>

#include <cmath>
#include <string>
#include <string_view>

namespace vat_report {
namespace {

// The view borrows the bytes, so the array must outlive it and stay unchanged; a view of a
// temporary array would dangle.
std::string_view utf8_view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// The text belongs to the statement and is good only until its next step, so whatever must last
// longer is copied with assign. The braces evaluate left to right: the text is fetched before its
// byte count, so the count is that of the UTF-8 form. A NULL column gives an empty view.
std::string_view column_view(SQLite::Statement& stmt, int column) {
    const SQLite::Column c = stmt.getColumn(column);
    return {c.getText(), static_cast<size_t>(c.getBytes())};
}

// The rows of a side in [from, to] in the order of their index: by period
// date, then voucher, then recording.
const char* const LISTING_SQL =
    "SELECT r.kind, r.related_voucher_id, r.invoice_serial, r.invoice_no, r.invoice_date, r.period_date, "
    "r.partner_id, r.tax_code, r.rate, r.goods, r.vat, v.voucher_no, v.voucher_date, COALESCE(v.description, ''), "
    "r.voucher_id FROM vat_invoices r INDEXED BY idx_vat_invoices_period CROSS JOIN vouchers v ON v.id = r.voucher_id "
    "WHERE r.side = ?1 AND r.period_date BETWEEN ?2 AND ?3 AND r.kind <> 'correction' "
    "ORDER BY r.period_date, r.voucher_id, r.id";
// Positions in the SELECT list of LISTING_SQL, in the same order. A column added to one must be
// added at the same place in the other, or later fields are read from the wrong columns without an
// error.
enum ListingColumn {
    l_kind,
    l_related,
    l_serial,
    l_invoice_no,
    l_invoice_date,
    l_period,
    l_partner,
    l_tax_code,
    l_rate,
    l_goods,
    l_vat,
    l_voucher_no,
    l_voucher_date,
    l_description,
    l_voucher
};

// The value the queries compare with the side column; a different spelling would match no row and
// give an empty listing rather than an error.
QString side_name(bool output) { return output ? QStringLiteral("output") : QStringLiteral("input"); }

// The vouchers voided within [from, to] on the side, with their voids: the
// listing leaves both out. Few rows, through the index of the void rows.
QSet<qint64> netted_within(db::Connection& conn, bool output, const QString& from, const QString& to) {
    QSet<qint64> out;
    // Both the void and a row of the voucher it voids must fall in the range. With an invoice in
    // March and its void in April, a listing of March shows the invoice, one of April shows the
    // void, and one of March to April shows neither.
    db::query_each(conn,
                   QStringLiteral("SELECT DISTINCT h.voucher_id, h.related_voucher_id FROM vat_invoices h "
                                  "INDEXED BY idx_vat_invoices_voids WHERE h.side = ?1 AND h.kind = 'void' "
                                  "AND h.period_date BETWEEN ?2 AND ?3 AND EXISTS (SELECT 1 FROM vat_invoices o "
                                  "WHERE o.voucher_id = h.related_voucher_id AND o.side = h.side "
                                  "AND o.kind <> 'void' AND o.period_date BETWEEN ?2 AND ?3)"),
                   {side_name(output), from, to}, [&out](const db::Row& r) {
                       // Both ids go into one set, so the reading loop drops either voucher with a
                       // single lookup.
                       out.insert(r.integer("voucher_id"));
                       out.insert(r.integer("related_voucher_id"));
                   });
    return out;
}

// One row as read, its texts kept until its day is passed on.
struct ReadRow {
    std::string kind, serial, invoice_no, invoice_date, period, tax_code, rate, voucher_no, voucher_date, description;
    // For partner and related, -1 stands for a NULL in the row; the code tests for it by sign.
    qint64 voucher = 0, partner = -1, related = -1;
    double goods = 0, vat = 0;
    // The two sort keys are worked out once on reading, so that comparing rows does not parse
    // their texts again.
    int kind_order = 0;
    double rate_order = 0;
};

// More than a sort key: visit_listing also tests for 1 to word an adjustment and for 2 to spare a
// void the late booking note, so renumbering needs both places changed. The listing query has
// already left corrections out.
int kind_order(std::string_view kind) {
    if (kind == "invoice") return 0;
    if (kind == "adjustment") return 1;
    return 2;
}

// Numbers in rising order; marks and unknown rates before them.
double rate_order(std::string_view rate) {
    // The check of the first character keeps signs and words away from the parser, which stops at
    // the first character it cannot use. So "10" gives 10, while "KCT" and an empty rate keep -1.
    double value = -1;
    if (!rate.empty() && rate.front() >= '0' && rate.front() <= '9')
        std::from_chars(rate.data(), rate.data() + rate.size(), value);
    return value;
}

// Marks and unknown rates come out as 0, the same as a true zero rate; only the rate's text tells
// them apart. A fraction is rounded, to the even number at a half: 2.5 gives 2.
int whole_rate(std::string_view rate) {
    const double value = rate_order(rate);
    return value < 0 ? 0 : static_cast<int>(std::nearbyint(value));
}

// Copies into the string already there, so a slot reused for a later day can keep its storage
// instead of allocating anew.
void assign(std::string& to, SQLite::Statement& stmt, int column) {
    const std::string_view v = column_view(stmt, column);
    to.assign(v.data(), v.size());
}

// Passes the listing of a side to `visit`, row by row: by period date, then
// voucher number, then invoices before adjustments before voids, each
// voucher's rates in rising order. A voucher voided within the period is
// left out with its void. Rows are read in their index's order and each
// day's are put in the listing's order before they are passed on, so that
// memory holds one day.
void visit_listing(db::Connection& conn, bool output, const QString& from_date, const QString& to_date,
                   const ListingVisitor& visit) {
    // The partners' names and tax codes are read once from their catalogue
    // rather than joined to every row; a row keeps the tax code its invoice
    // had, the catalogue's standing for one it lacks.
    QHash<qint64, std::pair<QByteArray, QByteArray>> partners;
    // Names and tax codes are kept as UTF-8 bytes because the views handed out point straight into
    // them.
    db::query_each(conn, QStringLiteral("SELECT id, name, tax_code FROM partners"), {}, [&partners](const db::Row& r) {
        partners.insert(r.integer("id"), {r.text("name").toUtf8(), r.text("tax_code").toUtf8()});
    });
    auto partner_of = [&conn, &partners](qint64 id) {
        auto it = partners.constFind(id);
        if (it == partners.cend()) {
            // A partner added since the catalogue was read.
            const auto found =
                db::query_one(conn, QStringLiteral("SELECT name, tax_code FROM partners WHERE id = ?"), {id});
            // An id that is not found is stored with empty texts, so it is looked up once and not
            // again for its later rows.
            it = partners.insert(id, found ? std::pair{found->text("name").toUtf8(), found->text("tax_code").toUtf8()}
                                           : std::pair<QByteArray, QByteArray>{});
        }
        return it;
    };
    // The invoices adjustments name: few, read when met.
    QHash<qint64, QByteArray> adjusted;
    // Keyed by voucher id. A voucher with several rates has several rows, and the first recorded
    // one supplies the serial, number and date. If nothing is found, the empty note is kept as
    // well, which saves a repeated query.
    auto adjusted_note = [&conn, &adjusted](qint64 id) {
        auto it = adjusted.constFind(id);
        if (it == adjusted.cend()) {
            const auto r = db::query_one(conn,
                                         QStringLiteral("SELECT r.invoice_serial, r.invoice_no, r.invoice_date, "
                                                        "v.voucher_no FROM vat_invoices r JOIN vouchers v ON v.id = "
                                                        "r.voucher_id WHERE r.voucher_id = ? ORDER BY r.id LIMIT 1"),
                                         {id});
            QString note;
            // The invoice by its serial and number; one without a number by
            // the voucher that booked it.
            if (r)
                note = QStringLiteral("Điều chỉnh cho hóa đơn %1 ngày %2")
                           .arg(r->text("invoice_no").isEmpty()
                                    ? QStringLiteral("của chứng từ ") + r->text("voucher_no")
                                    : (r->text("invoice_serial") + QLatin1Char(' ') + r->text("invoice_no")).trimmed(),
                                date_utils::format_date_vn(r->text("invoice_date")));
            it = adjusted.insert(id, note.toUtf8());
        }
        return utf8_view(*it);
    };
    const QByteArray lowering = ADJUSTMENT_PREFIX.toUtf8(), raising = RAISING_PREFIX.toUtf8();
    const QByteArray unknown_rate = QStringLiteral("Sổ sách không cho biết thuế suất").toUtf8();
    const QSet<qint64> netted = netted_within(conn, output, from_date, to_date);

    // The vector only grows, and `used` tells how many of its entries belong to the current day.
    // Entries beyond that hold leftovers of earlier days and must not be read.
    std::vector<ReadRow> day;
    size_t used = 0;
    std::vector<size_t> order;
    // Scratch texts that the view points into for composed descriptions and notes; they are
    // overwritten from row to row.
    std::string description, note;
    VatListingView view;
    const auto pass_day = [&] {
        // Indices are sorted instead of the rows themselves, which hold many strings and would be
        // costly to move.
        order.resize(used);
        for (size_t i = 0; i < used; ++i) order[i] = i;
        const auto before = [&day](size_t a, size_t b) {
            const ReadRow& x = day[a];
            const ReadRow& y = day[b];
            // Voucher numbers compare byte by byte, not as numbers: "PC10" comes before "PC9".
            if (const int c = x.voucher_no.compare(y.voucher_no); c != 0) return c < 0;
            if (x.kind_order != y.kind_order) return x.kind_order < y.kind_order;
            // Keeps the rates of one voucher together when two vouchers share a number and a kind.
            if (x.voucher != y.voucher) return x.voucher < y.voucher;
            return x.rate_order < y.rate_order;
        };
        // The index often delivers a day in order already, and then the sort is skipped. The
        // stable sort leaves rows equal on all keys in the order they were read, which is that of
        // their recording.
        if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
        for (const size_t i : order) {
            const ReadRow& r = day[i];
            view.date = r.voucher_date;
            view.voucher_no = r.voucher_no;
            view.invoice_serial = r.serial;
            view.invoice_no = r.invoice_no;
            view.invoice_date = r.invoice_date;
            view.tax_code = r.tax_code;
            view.rate_text = r.rate;
            view.goods_value = r.goods;
            view.vat_amount = r.vat;
            // Marks a goods value of exactly zero, which add_csv_record then writes as a whole 0
            // instead of a real number.
            view.goods_from_no_line = r.goods == 0;
            view.vat_rate = whole_rate(r.rate);
            if (r.partner < 0) {
                // The same view serves row after row, so the name must be cleared here or the
                // previous row's partner would show.
                view.partner_name = {};
            } else {
                const auto it = partner_of(r.partner);
                view.partner_name = utf8_view(it->first);
                if (r.tax_code.empty()) view.tax_code = utf8_view(it->second);
            }
            if (r.kind_order == 1) {
                // The sign of goods and VAT together picks the wording: -1,000,000 with -80,000
                // lowers, while 0 with +50,000 raises. A sum of zero takes the lowering prefix.
                const QByteArray& prefix = r.goods + r.vat > 0 ? raising : lowering;
                description.assign(prefix.constData(), static_cast<size_t>(prefix.size()));
                description += r.description;
                view.description = description;
            } else {
                view.description = r.description;
            }
            note.clear();
            if (r.kind_order == 1 && r.related >= 0) note += adjusted_note(r.related);
            // An output invoice booked after its invoice's month says so.
            if (output && r.kind_order != 2 && r.voucher_date.compare(0, 7, r.period, 0, 7) > 0) {
                // Year and month, the first seven characters of each date, were compared as text:
                // a period date in March with a voucher dated in April gets the note, two dates in
                // the same month do not.
                if (!note.empty()) note += "; ";
                note += QStringLiteral("Ghi sổ ngày %1, sau kỳ của hóa đơn")
                            .arg(date_utils::format_date_vn(QString::fromStdString(r.voucher_date)))
                            .toStdString();
            }
            // An empty rate matters only where there is tax; a row with neither rate nor tax gets
            // no remark.
            if (r.rate.empty() && r.vat != 0) {
                if (!note.empty()) note += "; ";
                note.append(unknown_rate.constData(), static_cast<size_t>(unknown_rate.size()));
            }
            view.note = note;
            // The views hold only during this call. A visitor that keeps a row must copy its
            // texts, as row_of does.
            visit(view);
        }
        // Only the count is reset; the entries stay so that the next day can reuse their strings.
        used = 0;
    };

    SQLite::Statement stmt(conn, LISTING_SQL);
    // Bound by position to ?1, ?2 and ?3 of LISTING_SQL; both dates are inclusive.
    db::bind_all(stmt, {side_name(output), from_date, to_date});
    std::string current_day;
    while (stmt.executeStep()) {
        const qint64 voucher = stmt.getColumn(l_voucher).getInt64();
        // Skipped before a slot is taken or the day is compared, so a netted row neither opens nor
        // closes a day.
        if (!netted.isEmpty() && netted.contains(voucher)) continue;
        const std::string_view period = column_view(stmt, l_period);
        // Rows arrive by period date, so a new date means the gathered day is complete. It must be
        // passed on before this row is stored, or two days would be sorted together. `period`
        // stays valid meanwhile, since this statement is not stepped.
        if (used > 0 && period != current_day) pass_day();
        if (used == 0) current_day.assign(period.data(), period.size());
        // Growing the vector may move its entries, so the reference to the slot is taken only
        // afterwards.
        if (used == day.size()) day.emplace_back();
        ReadRow& r = day[used++];
        assign(r.kind, stmt, l_kind);
        assign(r.serial, stmt, l_serial);
        assign(r.invoice_no, stmt, l_invoice_no);
        assign(r.invoice_date, stmt, l_invoice_date);
        assign(r.period, stmt, l_period);
        assign(r.tax_code, stmt, l_tax_code);
        assign(r.rate, stmt, l_rate);
        assign(r.voucher_no, stmt, l_voucher_no);
        assign(r.voucher_date, stmt, l_voucher_date);
        assign(r.description, stmt, l_description);
        r.voucher = voucher;
        const SQLite::Column partner = stmt.getColumn(l_partner);
        r.partner = partner.isNull() ? -1 : partner.getInt64();
        const SQLite::Column related = stmt.getColumn(l_related);
        r.related = related.isNull() ? -1 : related.getInt64();
        r.goods = stmt.getColumn(l_goods).getDouble();
        r.vat = stmt.getColumn(l_vat).getDouble();
        r.kind_order = kind_order(r.kind);
        r.rate_order = rate_order(r.rate);
    }
    // No later row follows to trigger the last day; without this call it would be missing from the
    // listing.
    if (used > 0) pass_day();
}

QString text_of(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Copies every text out of the view, so the row stays valid after the visit ends.
VatListingRow row_of(const VatListingView& v) {
    VatListingRow row;
    row.date = text_of(v.date);
    row.voucher_no = text_of(v.voucher_no);
    row.partner_name = text_of(v.partner_name);
    row.tax_code = text_of(v.tax_code);
    row.description = text_of(v.description);
    row.goods_value = v.goods_value;
    row.vat_rate = v.vat_rate;
    row.vat_amount = v.vat_amount;
    row.goods_from_no_line = v.goods_from_no_line;
    row.invoice_no = text_of(v.invoice_no);
    row.invoice_serial = text_of(v.invoice_serial);
    row.invoice_date = text_of(v.invoice_date);
    row.rate_text = text_of(v.rate_text);
    row.note = text_of(v.note);
    return row;
}

std::vector<VatListingRow> listing(db::Connection& conn, bool output, const QString& from_date,
                                   const QString& to_date) {
    // Holds the whole period at once, unlike visit_listing, in the order the rows were passed.
    std::vector<VatListingRow> rows;
    visit_listing(conn, output, from_date, to_date, [&](const VatListingView& v) { rows.push_back(row_of(v)); });
    return rows;
}

// A kept row handed to `visit` as a view of its texts in UTF-8.
void visit_row(const VatListingRow& row, const ListingVisitor& visit) {
    // These arrays back the views below and must live until `visit` returns, hence named locals
    // rather than temporaries.
    const QByteArray date = row.date.toUtf8(), number = row.voucher_no.toUtf8(), partner = row.partner_name.toUtf8(),
                     tax_code = row.tax_code.toUtf8(), description = row.description.toUtf8(),
                     invoice_no = row.invoice_no.toUtf8(), serial = row.invoice_serial.toUtf8(),
                     invoice_date = row.invoice_date.toUtf8(), rate = row.rate_text.toUtf8(), note = row.note.toUtf8();
    // Filled by position, so the order must follow the members of VatListingView. Most are texts
    // of the same type, and two swapped ones would still compile.
    visit(VatListingView{utf8_view(date), utf8_view(number), utf8_view(partner), utf8_view(tax_code),
                         utf8_view(description), row.goods_value, row.vat_rate, row.vat_amount, row.goods_from_no_line,
                         utf8_view(invoice_no), utf8_view(serial), utf8_view(invoice_date), utf8_view(rate),
                         utf8_view(note)});
}

}  // namespace

// Amounts are added with their signs, so negative rows reduce the total; an empty list gives 0.
double vat_total(const std::vector<VatListingRow>& rows) {
    double total = 0;
    for (const VatListingRow& row : rows) total += row.vat_amount;
    return total;
}

VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date) {
    VatTotals totals;
    // The sums come split by side, kind and rate, and the rates of a side are added together: 80
    // at one rate and 100 at another give 180. Corrections are passed over, as in the listing
    // query.
    for (const auto& [key, sum] : vat_invoices::sums(conn, from_date, to_date)) {
        const auto& [side, kind, rate] = key;
        if (kind == vat_invoices::Kind::correction) continue;
        (side == vat_invoices::Side::output ? totals.output : totals.input) += sum.vat;
    }
    return totals;
}

double carried_credit(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return vat_filing::carried_credit(conn, from_date, to_date);
}

VatDeclaration vat_declaration(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return vat_invoices::declaration(conn, from_date, to_date);
}

DeclarationReading read_declaration(db::Connection& conn, const QString& from_date, const QString& to_date) {
    DeclarationReading r;
    // The books' figures are worked out even when a filed declaration exists, because the texts
    // below compare the two.
    r.books = vat_declaration(conn, from_date, to_date);
    r.filed = vat_invoices::filed_declaration(conn, from_date, to_date);
    // A period of the other kind than its year's was filed by a lock of
    // before the filing period was kept: the company did not file it.
    if (r.filed && !vat_filing::files(conn, r.filed->period)) r.filed.reset();
    // Dates are compared as text, and the whole period must lie within the lock: one ending on the
    // 31st is not locked by a lock on the 15th. With no lock date the period counts as open.
    const QString lock = db::get_locked_until(conn).value_or(QString());
    r.locked = !lock.isEmpty() && to_date <= lock;
    return r;
}

// Builds the message sentence by sentence from three facts: whether something was filed, whether
// the period is still locked, and whether the books now differ. Nothing filed gives an empty text;
// a locked period that still agrees gets the first sentence alone.
QString filed_text(const DeclarationReading& reading) {
    if (!reading.filed) return QString();
    const vat_invoices::Filed& f = *reading.filed;
    const QString name = vat_invoices::period_name(f.period);
    QString text = f.source == vat_invoices::FILED_AT_UPGRADE
                       ? QStringLiteral(
                             "Tờ khai kỳ %1 là số liệu đã lưu khi nâng cấp dữ liệu (kỳ đã khóa sổ đến hết "
                             "ngày %2), đúng như phiên bản trước đã hiển thị")
                       : QStringLiteral("Tờ khai kỳ %1 là số liệu đã lưu khi khóa sổ đến hết ngày %2");
    text = text.arg(name, date_utils::format_date_vn(f.lock_date));
    // A first saving is not numbered in the text; the second and later ones are.
    if (f.revision > 1) text += QStringLiteral(" (lần lưu thứ %1)").arg(f.revision);
    text += QLatin1Char('.');
    if (!reading.locked) text += QStringLiteral(" Kỳ này nay đã được mở khóa sổ.");
    // Books that agree end the message here, so what follows may take for granted that a
    // supplementary declaration is due.
    if (!reading.supplementary_due()) {
        if (!reading.locked) text += QStringLiteral(" Sổ sách hiện nay vẫn khớp tờ khai đã lưu.");
        return text;
    }
    text += QStringLiteral(
                " Sổ sách hiện nay khác tờ khai đã lưu (xem bảng so sánh tờ khai đã lưu với sổ sách hiện "
                "nay): cần lập tờ khai bổ sung (khai bổ sung) cho kỳ %1.")
                .arg(name);
    // A locked period must be opened before adjustments can be booked, so that step is told first.
    // An open one is told the number its next saving will get: revision 1 announces 2.
    if (reading.locked)
        text += QStringLiteral(
            " Muốn ghi chứng từ điều chỉnh vào kỳ này, hãy mở khóa sổ trước; khi khóa sổ lại, số liệu mới "
            "được lưu làm tờ khai bổ sung.");
    else
        text += QStringLiteral(
                    " Khi khóa sổ lại kỳ này, số liệu hiện nay được lưu làm tờ khai bổ sung (lần lưu thứ "
                    "%1).")
                    .arg(f.revision + 1);
    return text;
}

// No value means there is nothing to warn of. The filed declaration is read without a further
// test, so supplementary_due must stay true only when one is present.
std::optional<QString> listing_differs_text(const DeclarationReading& reading) {
    if (!reading.supplementary_due()) return std::nullopt;
    return QStringLiteral(
               "Sổ sách hiện nay của kỳ %1 khác tờ khai thuế GTGT đã lưu (số đã lưu → số hiện nay): %2.\n\nFile "
               "này liệt kê hóa đơn theo sổ sách hiện nay (dùng để lập tờ khai bổ sung), không phải theo tờ khai "
               "đã lưu.")
        .arg(vat_invoices::period_name(reading.filed->period),
             vat_invoices::changes_text(reading.filed->figures, reading.books));
}

// Recovers a whole percent from rounded amounts: 79,999 on 1,000,000 is 7.9999 and gives 8. Two
// negative amounts give a positive rate, and zero goods give 0 instead of a division by zero.
int vat_rate_of(double vat_amount, double goods_value) {
    if (goods_value == 0) return 0;
    return static_cast<int>(std::nearbyint(vat_amount / goods_value * 100.0));
}

// Returns owned rows for the whole period; for a long one, read_output_listing avoids keeping them
// all.
std::vector<VatListingRow> output_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, true, from_date, to_date);
}

std::vector<VatListingRow> input_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, false, from_date, to_date);
}

// Nothing is kept between rows, so `visit` must copy any text it needs after it returns.
void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit) {
    visit_listing(conn, true, from_date, to_date, visit);
}

void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit) {
    visit_listing(conn, false, from_date, to_date, visit);
}

// The order of these twelve titles is the order in which add_csv_record writes its cells, so
// change both together. The list is built on first use, and the reference stays good from then on.
const QStringList& csv_header() {
    static const QStringList header{
        QStringLiteral("Ký hiệu hóa đơn"), QStringLiteral("Số hóa đơn"),     QStringLiteral("Ngày hóa đơn"),
        QStringLiteral("Số chứng từ"),     QStringLiteral("Ngày chứng từ"),  QStringLiteral("Đối tượng"),
        QStringLiteral("Mã số thuế"),      QStringLiteral("Diễn giải"),      QStringLiteral("Giá trị chưa thuế"),
        QStringLiteral("Thuế suất (%)"),   QStringLiteral("Tiền thuế GTGT"), QStringLiteral("Ghi chú")};
    return header;
}

void add_csv_record(csv_writer::Writer& csv, const VatListingView& row) {
    using csv_writer::Cell;
    csv.text(row.invoice_serial).text(row.invoice_no).text(row.invoice_date);
    csv.text(row.voucher_no).text(row.date).text(row.partner_name).text(row.tax_code).text(row.description);
    csv.cell(row.goods_from_no_line ? Cell::whole(0) : Cell::real(row.goods_value));
    // The rate as written: a whole percent as a number, a mark ("KCT") or
    // an unknown rate (empty) as text.
    bool numeric = false;
    // The whole text must be a number here, whereas rate_order accepts leading digits. "8" is
    // written as a whole number, "7.5" as a real one, and "KCT" or an empty rate as text.
    const double rate = text_of(row.rate_text).toDouble(&numeric);
    if (!numeric)
        csv.text(row.rate_text);
    else if (rate == std::floor(rate))
        csv.cell(Cell::whole(static_cast<long long>(rate)));
    else
        csv.cell(Cell::real(rate));
    // Closes the record; without it the next row's cells would continue this one.
    csv.cell(Cell::real(row.vat_amount)).text(row.note).end_record();
}

QByteArray csv_bytes(const std::vector<VatListingRow>& rows) {
    csv_writer::Writer csv(csv_header());
    // Goes through visit_row so that kept rows and streamed rows are written by the same code.
    for (const VatListingRow& row : rows) visit_row(row, [&csv](const VatListingView& v) { add_csv_record(csv, v); });
    return csv.bytes();
}

void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path) {
    // The content is complete in memory before the file is touched, so a failure while building it
    // leaves an existing file as it was.
    export_files::save_bytes(file_path, csv_bytes(rows));
}

}  // namespace vat_report
