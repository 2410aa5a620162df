#include "tax/vat_report.h"

#include "core/csv_writer.h"

#include "core/export_files.h"
#include "core/numtext.h"

#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vat_report {
namespace {

// What tells the two sides apart.
struct Side {
    QString vat_condition;    // selects the VAT lines of an ordinary voucher
    QString goods_condition;  // selects the lines of its goods value
    // The vouchers with VAT lines dated in the period, read from the small
    // index of the side's VAT lines alone.
    QString vat_vouchers;
    QStringList adjustment_types;
    QString vat_col;
    QString vat_account;
    QString other_col;
};

const Side& output_side() {
    static const Side side{QStringLiteral("jl.credit_account = '3331'"),
                           QStringLiteral("jl.credit_account IN ('511', '515')"),
                           QStringLiteral("SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_output_vat "
                                          "WHERE credit_account = '3331' AND line_date BETWEEN ? AND ?"),
                           {QStringLiteral("HBTL"), QStringLiteral("GGHB")},
                           QStringLiteral("debit_account"),
                           QStringLiteral("3331"),
                           QStringLiteral("credit_account")};
    return side;
}

const Side& input_side() {
    static const Side side{QStringLiteral("jl.debit_account = '1331'"),
                           QStringLiteral("jl.debit_account <> '1331'"),
                           QStringLiteral("SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_input_vat "
                                          "WHERE debit_account = '1331' AND line_date BETWEEN ? AND ?"),
                           {QStringLiteral("XTL"), QStringLiteral("GGHM")},
                           QStringLiteral("credit_account"),
                           QStringLiteral("1331"),
                           QStringLiteral("debit_account")};
    return side;
}

// Only these two column names ever enter a statement's text.
const QString& checked_column(const QString& column) {
    static const QString debit = QStringLiteral("debit_account");
    static const QString credit = QStringLiteral("credit_account");
    if (column == debit) return debit;
    if (column == credit) return credit;
    throw std::invalid_argument("vat_report: unknown journal column");
}

VatListingRow header_of(const db::Row& r) {
    VatListingRow row;
    row.date = r.text("voucher_date");
    row.voucher_no = r.text("voucher_no");
    row.partner_name = r.text("partner_name");
    row.tax_code = r.text("tax_code");
    row.description = r.text("description");
    return row;
}

// The ordinary rows of a side, as read: their texts are kept in one buffer
// and each row holds where its own lie, so that a long listing is read
// without a string of its own for every cell.
struct OrdinaryRows {
    struct Row {
        quint32 date = 0, date_length = 0;
        quint32 number = 0, number_length = 0;
        quint32 description = 0, description_length = 0;
        qint64 partner = -1;  // -1 without a partner
        double vat = 0;
        double goods = 0;
        bool goods_from_no_line = false;
    };
    std::string texts;
    std::vector<Row> rows;

    std::string_view text(quint32 offset, quint32 length) const { return {texts.data() + offset, length}; }
    std::string_view date(const Row& r) const { return text(r.date, r.date_length); }
    std::string_view number(const Row& r) const { return text(r.number, r.number_length); }
};

// The vouchers with VAT lines in the period are found through the index of
// the side's VAT lines (a line carries its voucher's date), then each of them
// is summed over its own lines, in voucher order.
OrdinaryRows ordinary_rows(db::Connection& conn, const Side& side, const QString& from_date, const QString& to_date) {
    const QString sql = QStringLiteral(
                            "SELECT v.partner_id, v.voucher_no, v.voucher_date, v.description, "
                            "SUM(CASE WHEN %1 THEN jl.amount END) AS vat, "
                            "SUM(CASE WHEN %2 THEN jl.amount END) AS goods "
                            "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                            "WHERE v.id IN (%3) "
                            "GROUP BY v.id "
                            "ORDER BY v.id")
                            .arg(side.vat_condition, side.goods_condition, side.vat_vouchers);
    SQLite::Statement stmt(conn, sql.toStdString());
    db::bind_all(stmt, {from_date, to_date});
    OrdinaryRows read;
    auto keep = [&read, &stmt](int column, quint32& offset, quint32& length) {
        const SQLite::Column c = stmt.getColumn(column);
        offset = static_cast<quint32>(read.texts.size());
        length = static_cast<quint32>(c.getBytes());
        read.texts.append(c.getText(), length);
    };
    while (stmt.executeStep()) {
        OrdinaryRows::Row row;
        keep(1, row.number, row.number_length);
        // Consecutive vouchers mostly share their date: it is kept once.
        const SQLite::Column date = stmt.getColumn(2);
        const std::string_view date_text(date.getText(), static_cast<size_t>(date.getBytes()));
        if (!read.rows.empty() && read.date(read.rows.back()) == date_text) {
            row.date = read.rows.back().date;
            row.date_length = read.rows.back().date_length;
        } else {
            keep(2, row.date, row.date_length);
        }
        keep(3, row.description, row.description_length);
        const SQLite::Column partner = stmt.getColumn(0);
        if (!partner.isNull()) row.partner = partner.getInt64();
        row.vat = stmt.getColumn(4).getDouble();
        const SQLite::Column goods = stmt.getColumn(5);
        row.goods_from_no_line = goods.isNull();
        row.goods = goods.getDouble();
        read.rows.push_back(row);
    }
    return read;
}

std::string_view utf8_view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// A kept row handed to `visit` as a view of its texts in UTF-8.
void visit_row(const VatListingRow& row, const ListingVisitor& visit) {
    const QByteArray date = row.date.toUtf8(), number = row.voucher_no.toUtf8(), partner = row.partner_name.toUtf8(),
                     tax_code = row.tax_code.toUtf8(), description = row.description.toUtf8();
    visit(VatListingView{utf8_view(date), utf8_view(number), utf8_view(partner), utf8_view(tax_code),
                         utf8_view(description), row.goods_value, row.vat_rate, row.vat_amount,
                         row.goods_from_no_line});
}

// Passes the listing of a side to `visit` in a stable order of (date, voucher
// number): the ordinary rows in voucher order among equals, then the
// adjustment rows of the same date and number.
void visit_listing(db::Connection& conn, const Side& side, const QString& from_date, const QString& to_date,
                   const ListingVisitor& visit) {
    const OrdinaryRows ordinary = ordinary_rows(conn, side, from_date, to_date);
    std::vector<VatListingRow> adjustments = _adjustment_rows(conn, from_date, to_date, side.adjustment_types,
                                                              side.vat_col, side.vat_account, side.other_col);
    std::stable_sort(adjustments.begin(), adjustments.end(), [](const VatListingRow& a, const VatListingRow& b) {
        const int by_date = QString::compare(a.date, b.date);
        if (by_date != 0) return by_date < 0;
        return QString::compare(a.voucher_no, b.voucher_no) < 0;
    });

    // Vouchers are mostly numbered in date order: a listing already in order
    // is taken as it is, which is what the stable sort would leave.
    std::vector<quint32> order(ordinary.rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<quint32>(i);
    const auto by_date_and_number = [&ordinary](quint32 a, quint32 b) {
        const auto& ra = ordinary.rows[a];
        const auto& rb = ordinary.rows[b];
        const int by_date = ordinary.date(ra).compare(ordinary.date(rb));
        if (by_date != 0) return by_date < 0;
        return ordinary.number(ra) < ordinary.number(rb);
    };
    if (!std::is_sorted(order.begin(), order.end(), by_date_and_number))
        std::stable_sort(order.begin(), order.end(), by_date_and_number);

    // The partners are read once from their catalogue rather than joined to
    // every voucher.
    QHash<qint64, std::pair<QByteArray, QByteArray>> partners;
    db::query_each(conn, QStringLiteral("SELECT id, name, tax_code FROM partners"), {}, [&partners](const db::Row& r) {
        partners.insert(r.integer("id"), {r.text("name").toUtf8(), r.text("tax_code").toUtf8()});
    });
    auto partner_of = [&conn, &partners](qint64 id) {
        auto it = partners.constFind(id);
        if (it == partners.cend()) {
            // A partner added since the catalogue was read.
            const auto found =
                db::query_one(conn, QStringLiteral("SELECT name, tax_code FROM partners WHERE id = ?"), {id});
            it = partners.insert(id, found ? std::pair{found->text("name").toUtf8(), found->text("tax_code").toUtf8()}
                                           : std::pair<QByteArray, QByteArray>{});
        }
        return it;
    };

    VatListingView view;
    std::vector<std::pair<QByteArray, QByteArray>> adjustment_keys;  // date and number
    adjustment_keys.reserve(adjustments.size());
    for (const VatListingRow& a : adjustments) adjustment_keys.emplace_back(a.date.toUtf8(), a.voucher_no.toUtf8());
    size_t next_adjustment = 0;
    for (const quint32 i : order) {
        const auto& r = ordinary.rows[i];
        const std::string_view date = ordinary.date(r), number = ordinary.number(r);
        // An adjustment goes before the first ordinary row that comes after it.
        while (next_adjustment < adjustments.size()) {
            const auto& [a_date, a_number] = adjustment_keys[next_adjustment];
            const int by_date = utf8_view(a_date).compare(date);
            if (by_date > 0 || (by_date == 0 && !(utf8_view(a_number) < number))) break;
            visit_row(adjustments[next_adjustment], visit);
            ++next_adjustment;
        }
        view.date = date;
        view.voucher_no = number;
        view.description = ordinary.text(r.description, r.description_length);
        if (r.partner >= 0) {
            const auto it = partner_of(r.partner);
            view.partner_name = utf8_view(it->first);
            view.tax_code = utf8_view(it->second);
        } else {
            view.partner_name = view.tax_code = {};
        }
        view.vat_amount = r.vat;
        view.goods_value = r.goods;
        view.goods_from_no_line = r.goods_from_no_line;
        view.vat_rate = vat_rate_of(r.vat, r.goods);
        visit(view);
    }
    for (; next_adjustment < adjustments.size(); ++next_adjustment) visit_row(adjustments[next_adjustment], visit);
}

QString text_of(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::vector<VatListingRow> listing(db::Connection& conn, const Side& side, const QString& from_date,
                                   const QString& to_date) {
    std::vector<VatListingRow> rows;
    // The rows of one date share its text rather than copying it.
    std::string last_date_bytes;
    QString last_date;
    visit_listing(conn, side, from_date, to_date, [&](const VatListingView& v) {
        VatListingRow row;
        if (last_date.isNull() || last_date_bytes != v.date) {
            last_date_bytes.assign(v.date);
            last_date = text_of(v.date);
        }
        row.date = last_date;
        row.voucher_no = text_of(v.voucher_no);
        row.partner_name = text_of(v.partner_name);
        row.tax_code = text_of(v.tax_code);
        row.description = text_of(v.description);
        row.goods_value = v.goods_value;
        row.vat_rate = v.vat_rate;
        row.vat_amount = v.vat_amount;
        row.goods_from_no_line = v.goods_from_no_line;
        rows.push_back(std::move(row));
    });
    return rows;
}

// The VAT total of a side's listing: its ordinary rows sum the VAT lines of
// the vouchers found for the period, so one sum over those same lines gives
// their total; the adjustment rows are few and are taken as the listing makes
// them.
double listing_vat_total(db::Connection& conn, const Side& side, const QString& from_date, const QString& to_date) {
    const double ordinary =
        db::scalar(conn,
                   QStringLiteral("SELECT TOTAL(jl.amount) FROM journal_lines jl WHERE %1 AND jl.voucher_id IN (%2)")
                       .arg(side.vat_condition, side.vat_vouchers),
                   {from_date, to_date})
            .toDouble();
    return ordinary + vat_total(_adjustment_rows(conn, from_date, to_date, side.adjustment_types, side.vat_col,
                                                 side.vat_account, side.other_col));
}

}  // namespace

double vat_total(const std::vector<VatListingRow>& rows) {
    double total = 0;
    for (const VatListingRow& row : rows) total += row.vat_amount;
    return total;
}

VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return {listing_vat_total(conn, output_side(), from_date, to_date),
            listing_vat_total(conn, input_side(), from_date, to_date)};
}

int vat_rate_of(double vat_amount, double goods_value) {
    if (goods_value == 0) return 0;
    return static_cast<int>(std::nearbyint(vat_amount / goods_value * 100.0));
}

std::vector<VatListingRow> output_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, output_side(), from_date, to_date);
}

std::vector<VatListingRow> input_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, input_side(), from_date, to_date);
}

void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit) {
    visit_listing(conn, output_side(), from_date, to_date, visit);
}

void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit) {
    visit_listing(conn, input_side(), from_date, to_date, visit);
}

std::vector<VatListingRow> _adjustment_rows(db::Connection& conn, const QString& from_date, const QString& to_date,
                                            const QStringList& voucher_types, const QString& vat_col,
                                            const QString& vat_account, const QString& other_col) {
    if (voucher_types.isEmpty()) return {};
    const QString& vat_column = checked_column(vat_col);
    const QString& other_column = checked_column(other_col);
    db::Params params{vat_account, vat_account, vat_account};
    const QString marks = db::placeholders(voucher_types, params);
    params.push_back(from_date);
    params.push_back(to_date);
    // One row per (voucher, counter-account): its VAT lines and its other lines
    // against that counter-account. Within a voucher the counter-accounts come
    // in text order.
    const QString sql = QStringLiteral(
                            "SELECT v.id, v.voucher_no, v.voucher_date, v.description, "
                            "p.name AS partner_name, p.tax_code AS tax_code, jl.%2 AS counter, "
                            "MAX(jl.%1 = ?) AS has_vat, "
                            "SUM(CASE WHEN jl.%1 = ? THEN jl.amount END) AS vat, "
                            "SUM(CASE WHEN jl.%1 <> ? THEN jl.amount END) AS goods "
                            "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                            "LEFT JOIN partners p ON p.id = v.partner_id "
                            "WHERE v.voucher_type IN (%3) AND v.voucher_date BETWEEN ? AND ? "
                            "GROUP BY v.id, jl.%2 "
                            "ORDER BY v.voucher_date, v.id, jl.%2")
                            .arg(vat_column, other_column, marks);
    std::vector<VatListingRow> rows;
    qint64 done_voucher = -1;
    for (const db::Row& r : db::query(conn, sql, params)) {
        const qint64 id = r.integer("id");
        if (id == done_voucher || r.integer("has_vat") != 1) continue;
        done_voucher = id;  // the first counter-account with VAT lines decides
        const double vat = r.real("vat");
        if (vat == 0) continue;
        VatListingRow row = header_of(r);
        const double goods = r.real("goods");
        row.description = ADJUSTMENT_PREFIX + row.description;
        row.vat_rate = vat_rate_of(vat, goods);
        row.goods_from_no_line = r.is_null("goods");
        row.goods_value = row.goods_from_no_line ? 0.0 : -goods;
        row.vat_amount = -vat;
        rows.push_back(std::move(row));
    }
    return rows;
}

void add_csv_record(csv_writer::Writer& csv, const VatListingView& row) {
    using csv_writer::Cell;
    csv.text(row.date).text(row.voucher_no).text(row.partner_name).text(row.tax_code).text(row.description);
    csv.cell(row.goods_from_no_line ? Cell::whole(0) : Cell::real(row.goods_value))
        .cell(Cell::whole(row.vat_rate))
        .cell(Cell::real(row.vat_amount))
        .end_record();
}

QByteArray csv_bytes(const std::vector<VatListingRow>& rows) {
    static const QStringList header{QStringLiteral("Ngày chứng từ"), QStringLiteral("Số chứng từ"),
                                    QStringLiteral("Đối tượng"),     QStringLiteral("Mã số thuế"),
                                    QStringLiteral("Diễn giải"),     QStringLiteral("Giá trị chưa thuế"),
                                    QStringLiteral("Thuế suất (%)"), QStringLiteral("Tiền thuế GTGT")};
    csv_writer::Writer csv(header);
    for (const VatListingRow& row : rows) visit_row(row, [&csv](const VatListingView& v) { add_csv_record(csv, v); });
    return csv.bytes();
}

void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path) {
    export_files::save_bytes(file_path, csv_bytes(rows));
}

}  // namespace vat_report
