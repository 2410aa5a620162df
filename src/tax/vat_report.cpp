#include "tax/vat_report.h"

#include "core/csv_writer.h"
#include "core/date_utils.h"
#include "core/export_files.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <cmath>
#include <string>
#include <string_view>

namespace vat_report {
namespace {

std::string_view utf8_view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

std::string_view column_view(SQLite::Statement& stmt, int column) {
    const SQLite::Column c = stmt.getColumn(column);
    return {c.getText(), static_cast<size_t>(c.getBytes())};
}

// The rows of a side listed in [from, to], in listing order: by period date,
// voucher number, then invoices before adjustments before voids, each
// voucher's rates in rising order. A voucher voided within the period is
// left out with its void.
const char* const LISTING_SQL =
    "SELECT r.kind, r.related_voucher_id, r.invoice_serial, r.invoice_no, r.invoice_date, r.period_date, "
    "r.partner_id, r.tax_code, r.rate, r.goods, r.vat, v.voucher_no, v.voucher_date, COALESCE(v.description, '') "
    "FROM vat_invoices r INDEXED BY idx_vat_invoices_period CROSS JOIN vouchers v ON v.id = r.voucher_id "
    "WHERE r.side = ?1 AND r.period_date BETWEEN ?2 AND ?3 AND r.kind <> 'correction' "
    "AND NOT (r.kind = 'void' AND EXISTS (SELECT 1 FROM vat_invoices o INDEXED BY idx_vat_invoices_voucher "
    "WHERE o.voucher_id = r.related_voucher_id AND o.side = r.side AND o.kind <> 'void' "
    "AND o.period_date BETWEEN ?2 AND ?3)) "
    "AND NOT EXISTS (SELECT 1 FROM vat_invoices h INDEXED BY idx_vat_invoices_related "
    "WHERE h.related_voucher_id = r.voucher_id AND h.kind = 'void' AND h.side = r.side "
    "AND h.period_date BETWEEN ?2 AND ?3) "
    "ORDER BY r.period_date, v.voucher_no, CASE r.kind WHEN 'invoice' THEN 0 WHEN 'adjustment' THEN 1 ELSE 2 END, "
    "r.voucher_id, CASE WHEN r.rate GLOB '[0-9]*' THEN CAST(r.rate AS REAL) ELSE -1 END, r.id";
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
    l_description
};

QString side_name(bool output) { return output ? QStringLiteral("output") : QStringLiteral("input"); }

// Passes the listing of a side to `visit`, row by row.
void visit_listing(db::Connection& conn, bool output, const QString& from_date, const QString& to_date,
                   const ListingVisitor& visit) {
    // The partners' names are read once from their catalogue rather than
    // joined to every row.
    QHash<qint64, QByteArray> partners;
    db::query_each(conn, QStringLiteral("SELECT id, name FROM partners"), {},
                   [&partners](const db::Row& r) { partners.insert(r.integer("id"), r.text("name").toUtf8()); });
    auto partner_of = [&conn, &partners](qint64 id) {
        auto it = partners.constFind(id);
        if (it == partners.cend()) {
            // A partner added since the catalogue was read.
            const QVariant name = db::scalar(conn, QStringLiteral("SELECT name FROM partners WHERE id = ?"), {id});
            it = partners.insert(id, name.toString().toUtf8());
        }
        return utf8_view(*it);
    };
    // The invoices adjustments name: few, read when met.
    QHash<qint64, QByteArray> adjusted;
    auto adjusted_note = [&conn, &adjusted](qint64 id) {
        auto it = adjusted.constFind(id);
        if (it == adjusted.cend()) {
            const auto r = db::query_one(conn,
                                         QStringLiteral("SELECT invoice_serial, invoice_no, invoice_date FROM "
                                                        "vat_invoices WHERE voucher_id = ? ORDER BY id LIMIT 1"),
                                         {id});
            QString note;
            if (r)
                note = QStringLiteral("Điều chỉnh cho hóa đơn %1 ngày %2")
                           .arg((r->text("invoice_serial") + QLatin1Char(' ') + r->text("invoice_no")).trimmed(),
                                date_utils::format_date_vn(r->text("invoice_date")));
            it = adjusted.insert(id, note.toUtf8());
        }
        return utf8_view(*it);
    };
    const QByteArray lowering = ADJUSTMENT_PREFIX.toUtf8(), raising = RAISING_PREFIX.toUtf8();
    const QByteArray unknown_rate = QStringLiteral("Sổ sách không cho biết thuế suất").toUtf8();

    SQLite::Statement stmt(conn, LISTING_SQL);
    db::bind_all(stmt, {side_name(output), from_date, to_date});
    std::string description, note;
    VatListingView view;
    while (stmt.executeStep()) {
        const std::string_view kind = column_view(stmt, l_kind);
        view.date = column_view(stmt, l_voucher_date);
        view.voucher_no = column_view(stmt, l_voucher_no);
        view.invoice_serial = column_view(stmt, l_serial);
        view.invoice_no = column_view(stmt, l_invoice_no);
        view.invoice_date = column_view(stmt, l_invoice_date);
        view.tax_code = column_view(stmt, l_tax_code);
        view.rate_text = column_view(stmt, l_rate);
        view.goods_value = stmt.getColumn(l_goods).getDouble();
        view.vat_amount = stmt.getColumn(l_vat).getDouble();
        view.goods_from_no_line = view.goods_value == 0;
        view.vat_rate = vat_invoices::rate_percent(
            QString::fromUtf8(view.rate_text.data(), static_cast<qsizetype>(view.rate_text.size())));
        const SQLite::Column partner = stmt.getColumn(l_partner);
        view.partner_name = partner.isNull() ? std::string_view() : partner_of(partner.getInt64());
        const std::string_view own = column_view(stmt, l_description);
        if (kind == "adjustment") {
            const QByteArray& prefix = view.goods_value + view.vat_amount > 0 ? raising : lowering;
            description.assign(prefix.constData(), static_cast<size_t>(prefix.size()));
            description += own;
            view.description = description;
        } else {
            view.description = own;
        }
        note.clear();
        const SQLite::Column related = stmt.getColumn(l_related);
        if (kind == "adjustment" && !related.isNull()) note += adjusted_note(related.getInt64());
        // An output invoice booked after its invoice's month says so.
        const std::string_view period = column_view(stmt, l_period);
        if (output && kind != "void" && view.date.substr(0, 7) > period.substr(0, 7)) {
            if (!note.empty()) note += "; ";
            note += QStringLiteral("Ghi sổ ngày %1, sau kỳ của hóa đơn")
                        .arg(date_utils::format_date_vn(
                            QString::fromUtf8(view.date.data(), static_cast<qsizetype>(view.date.size()))))
                        .toStdString();
        }
        if (view.rate_text.empty() && view.vat_amount != 0) {
            if (!note.empty()) note += "; ";
            note.append(unknown_rate.constData(), static_cast<size_t>(unknown_rate.size()));
        }
        view.note = note;
        visit(view);
    }
}

QString text_of(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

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
    std::vector<VatListingRow> rows;
    visit_listing(conn, output, from_date, to_date, [&](const VatListingView& v) { rows.push_back(row_of(v)); });
    return rows;
}

// A kept row handed to `visit` as a view of its texts in UTF-8.
void visit_row(const VatListingRow& row, const ListingVisitor& visit) {
    const QByteArray date = row.date.toUtf8(), number = row.voucher_no.toUtf8(), partner = row.partner_name.toUtf8(),
                     tax_code = row.tax_code.toUtf8(), description = row.description.toUtf8(),
                     invoice_no = row.invoice_no.toUtf8(), serial = row.invoice_serial.toUtf8(),
                     invoice_date = row.invoice_date.toUtf8(), rate = row.rate_text.toUtf8(),
                     note = row.note.toUtf8();
    visit(VatListingView{utf8_view(date), utf8_view(number), utf8_view(partner), utf8_view(tax_code),
                         utf8_view(description), row.goods_value, row.vat_rate, row.vat_amount, row.goods_from_no_line,
                         utf8_view(invoice_no), utf8_view(serial), utf8_view(invoice_date), utf8_view(rate),
                         utf8_view(note)});
}

}  // namespace

double vat_total(const std::vector<VatListingRow>& rows) {
    double total = 0;
    for (const VatListingRow& row : rows) total += row.vat_amount;
    return total;
}

VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date) {
    VatTotals totals;
    for (const auto& [key, sum] : vat_invoices::sums(conn, from_date, to_date)) {
        const auto& [side, kind, rate] = key;
        if (kind == vat_invoices::Kind::correction) continue;
        (side == vat_invoices::Side::output ? totals.output : totals.input) += sum.vat;
    }
    return totals;
}

double carried_credit(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return vat_invoices::carried_credit(conn, from_date, to_date);
}

VatDeclaration vat_declaration(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return vat_invoices::declaration(conn, from_date, to_date);
}

int vat_rate_of(double vat_amount, double goods_value) {
    if (goods_value == 0) return 0;
    return static_cast<int>(std::nearbyint(vat_amount / goods_value * 100.0));
}

std::vector<VatListingRow> output_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, true, from_date, to_date);
}

std::vector<VatListingRow> input_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, false, from_date, to_date);
}

void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit) {
    visit_listing(conn, true, from_date, to_date, visit);
}

void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit) {
    visit_listing(conn, false, from_date, to_date, visit);
}

const QStringList& csv_header() {
    static const QStringList header{
        QStringLiteral("Ký hiệu hóa đơn"), QStringLiteral("Số hóa đơn"),    QStringLiteral("Ngày hóa đơn"),
        QStringLiteral("Số chứng từ"),     QStringLiteral("Ngày chứng từ"), QStringLiteral("Đối tượng"),
        QStringLiteral("Mã số thuế"),      QStringLiteral("Diễn giải"),     QStringLiteral("Giá trị chưa thuế"),
        QStringLiteral("Thuế suất (%)"),   QStringLiteral("Tiền thuế GTGT")};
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
    const double rate = text_of(row.rate_text).toDouble(&numeric);
    if (!numeric)
        csv.text(row.rate_text);
    else if (rate == std::floor(rate))
        csv.cell(Cell::whole(static_cast<long long>(rate)));
    else
        csv.cell(Cell::real(rate));
    csv.cell(Cell::real(row.vat_amount)).end_record();
}

QByteArray csv_bytes(const std::vector<VatListingRow>& rows) {
    csv_writer::Writer csv(csv_header());
    for (const VatListingRow& row : rows) visit_row(row, [&csv](const VatListingView& v) { add_csv_record(csv, v); });
    return csv.bytes();
}

void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path) {
    export_files::save_bytes(file_path, csv_bytes(rows));
}

}  // namespace vat_report
