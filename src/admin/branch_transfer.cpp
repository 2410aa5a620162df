// The branch exchange file: export of a date range, checked import.
#include "admin/branch_transfer.h"

#include "core/bounded_read.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/export_files.h"
#include "core/json_keys.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/register_purchases.h"
#include "core/session.h"
#include "core/stock_moves.h"
#include "core/storage_errors.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "core/vat_reading_upgrade.h"
#include "core/voucher_types.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace branch_transfer {

namespace {

// ================================================================ writing

void put_string(QByteArray& out, const QString& text) {
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

void put_text(QByteArray& out, const db::Row& row, const QString& column) {
    if (row.is_null(column))
        out += "null";
    else
        put_string(out, row.text(column));
}

void put_real(QByteArray& out, double value) {
    if (!std::isfinite(value))
        throw RefusalError(QStringLiteral("Sổ sách có một số không hữu hạn, không xuất được file dữ liệu chi nhánh."));
    out += numtext::repr(value).toUtf8();
}

// A member on a line of its own: indentation, key, value written by `value`.
template <class F>
void member(QByteArray& out, int indent, const char* key, bool last, F&& value) {
    out += QByteArray(indent, ' ');
    out += '"';
    out += key;
    out += "\": ";
    value();
    if (!last) out += ',';
    out += '\n';
}

// Appends the rendered objects of one voucher's lines or moves.
void append_object(QByteArray& list, const QByteArray& object) {
    if (!list.isEmpty()) list += ",\n";
    list += object;
}

void put_list(QByteArray& out, const QByteArray& objects, int indent) {
    if (objects.isEmpty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    out += objects;
    out += '\n';
    out += QByteArray(indent, ' ');
    out += ']';
}

// ================================================================ reading the file

}  // namespace

// What a file holds, read and checked (BranchFile keeps it between the
// reading and the writing).
namespace contents {

struct Line {
    QString debit, credit;
    double amount = 0;
    std::optional<QString> note;
    // What the line records of its invoice (journal_lines.vat_rate and
    // vat_goods): nothing in a file of a release without them.
    std::optional<QString> vat_rate;
    double vat_goods = 0;
};

// A row of the register as the exporting books held it; the invoice it
// adjusts by its voucher number.
struct RegisterRow {
    vat_invoices::Row row;
    vat_invoices::Invoice invoice;
    std::optional<QString> adjusts;
};

struct Move {
    QString item_code, date, type;
    double quantity = 0, unit_cost = 0;
    std::optional<QString> note, warehouse_code;
    // The rate or mark the move's goods line was invoiced at, as the stock
    // move keeps it (StockMove::vat_mark, vat_rate).
    std::optional<QString> vat_mark;
    std::optional<double> vat_rate;
    // One of a pair that changes the value of goods held, not their
    // quantity (StockMove::value_only): written only when set.
    bool value_only = false;
};

// What a later purchase cost ("PCPM") was spread over: a receipt move, by
// its voucher's number and its place among that voucher's moves (1 for the
// first, as the file lists them), with its item for a check, and the share.
struct Allocation {
    QString receipt_no;
    qint64 receipt_move = 0;
    QString item_code;
    double amount = 0;
    // A share of an earlier release, inside the receipt's unit cost.
    bool in_receipt_cost = false;
};

struct Package {
    QString voucher_no, date, type;
    std::optional<QString> description, partner_code;
    // The number of the voucher a void ("HDH") voids; none in a file of a
    // release that did not carry it (its rows then name it, where it has
    // any).
    std::optional<QString> voids;
    // The number of the receipt (or of the receipt's void) whose e-invoice's
    // fees the voucher books beside it, one document with it; none in a
    // file of a release that did not carry it.
    std::optional<QString> fee_of;
    std::vector<Line> lines;
    std::vector<Move> moves;
    // The voucher's rows of the register; no value in a file of a release
    // that did not carry them (the rows are then read from the lines).
    std::optional<std::vector<RegisterRow>> register_rows;
    // A later purchase cost's shares; none in a file of a release that did
    // not carry them.
    std::vector<Allocation> allocations;
};

}  // namespace contents

using contents::Allocation;
using contents::Line;
using contents::Move;
using contents::Package;
using contents::RegisterRow;

namespace {

// A fault of the file's content, made a BranchFileError naming the file by
// read_file.
struct FileFault {
    QString detail;
};

[[noreturn]] void bad_file(const QString& detail) { throw FileFault{detail}; }

// The voucher type of a void, whose lines reverse those of what it voids.
const QString VOID_TYPE = QStringLiteral("HDH");

// Where a value sits, for the messages: "chứng từ thứ 3 (PT001)".
struct Place {
    QString text;
    QString member(const char* key) const { return QStringLiteral("'%1' của %2").arg(QLatin1String(key), text); }
};

// What a text member may hold: a code (a number, an account, a partner's,
// an item's, a warehouse's) is one line of at most MAX_CODE characters
// without control or format characters; a free text (a description, a
// note) at most MAX_TEXT characters without control characters other than
// tabs and line breaks, kept cleaned (outside_text::cleaned). Texts are
// composed (NFC).
enum class Kind { code, text };

QString checked(const QString& value, Kind kind, const char* key, const Place& at) {
    const qsizetype limit = kind == Kind::code ? outside_text::MAX_CODE : outside_text::MAX_TEXT;
    if (value.size() > limit)
        bad_file(
            QStringLiteral("%1 dài quá %2 ký tự.").arg(at.member(key), numtext::money(static_cast<double>(limit))));
    if (kind == Kind::code && outside_text::has_control_or_format(value))
        bad_file(QStringLiteral("%1 chứa ký tự điều khiển hoặc ký tự ẩn (tab, xuống dòng, ký tự định dạng...).")
                     .arg(at.member(key)));
    if (kind == Kind::text && outside_text::has_control_in_text(value))
        bad_file(QStringLiteral("%1 chứa ký tự điều khiển.").arg(at.member(key)));
    // A free text is kept as the other readers of outside texts keep theirs:
    // composed, on one line, without format characters (a right-to-left
    // override would turn what is shown around).
    if (kind == Kind::text) return outside_text::cleaned(value);
    return value.normalized(QString::NormalizationForm_C);
}

// A required member is a code.
QString required_string(const QJsonObject& o, const char* key, const Place& at) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) bad_file(QStringLiteral("thiếu %1.").arg(at.member(key)));
    if (!v.isString()) bad_file(QStringLiteral("%1 phải là chuỗi ký tự.").arg(at.member(key)));
    if (v.toString().isEmpty()) bad_file(QStringLiteral("%1 để trống.").arg(at.member(key)));
    return checked(v.toString(), Kind::code, key, at);
}

std::optional<QString> optional_string(const QJsonObject& o, const char* key, const Place& at, Kind kind) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) bad_file(QStringLiteral("%1 phải là chuỗi ký tự hoặc null.").arg(at.member(key)));
    return checked(v.toString(), kind, key, at);
}

double required_number(const QJsonObject& o, const char* key, const Place& at) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) bad_file(QStringLiteral("thiếu %1.").arg(at.member(key)));
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        bad_file(QStringLiteral("%1 phải là một số hữu hạn.").arg(at.member(key)));
    return v.toDouble();
}

// An amount of money as the books keep it: above 0, at most MAX_AMOUNT, and
// at least one đồng once rounded to whole đồng.
double required_amount(const QJsonObject& o, const char* key, const Place& at) {
    const double value = required_number(o, key, at);
    if (value <= 0) bad_file(QStringLiteral("%1 phải lớn hơn 0.").arg(at.member(key)));
    if (value > numtext::MAX_AMOUNT)
        bad_file(QStringLiteral("%1 (%2) vượt quá giới hạn cho phép %3 đồng.")
                     .arg(at.member(key), numtext::repr(value), numtext::money(numtext::MAX_AMOUNT)));
    if (numtext::sql_round(value) < 1)
        bad_file(QStringLiteral("%1 (%2) làm tròn thành 0 đồng.").arg(at.member(key), numtext::repr(value)));
    // The books keep whole đồng: a part of one is never rounded away unsaid.
    if (value != std::floor(value))
        bad_file(QStringLiteral("%1 (%2) không phải số đồng chẵn.").arg(at.member(key), numtext::repr(value)));
    return value;
}

QString required_date(const QJsonObject& o, const char* key, const Place& at) {
    const QString text = required_string(o, key, at);
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (text.size() != 10 || !date.isValid())
        bad_file(QStringLiteral("%1 '%2' không phải ngày có thật dạng yyyy-MM-dd.").arg(at.member(key), text));
    if (!date_utils::in_range(date))
        bad_file(QStringLiteral("%1 '%2' nằm ngoài khoảng ngày chương trình nhận (%3 đến %4).")
                     .arg(at.member(key), text, date_utils::FIRST_DATE.toString(QStringLiteral("dd/MM/yyyy")),
                          date_utils::LAST_DATE.toString(QStringLiteral("dd/MM/yyyy"))));
    return text;
}

// A signed figure of the register: finite and within MAX_AMOUNT either way.
double required_figure(const QJsonObject& o, const char* key, const Place& at) {
    const double value = required_number(o, key, at);
    if (std::fabs(value) > numtext::MAX_AMOUNT)
        bad_file(QStringLiteral("%1 (%2) vượt quá giới hạn cho phép %3 đồng.")
                     .arg(at.member(key), numtext::repr(value), numtext::money(numtext::MAX_AMOUNT)));
    return value;
}

// A rate as the register writes it: "" (not known), one of its rates or a
// mark, exactly so.
QString rate_member(const QJsonObject& o, const char* key, const Place& at) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) bad_file(QStringLiteral("%1 phải là chuỗi ký tự.").arg(at.member(key)));
    const QString rate = v.toString();
    if (!rate.isEmpty() && vat_invoices::known_rate(rate) != rate)
        bad_file(QStringLiteral("%1 \"%2\" không phải thuế suất của chương trình (0, 5, 8, 10, KCT, KKKNT hoặc để "
                                "trống).")
                     .arg(at.member(key), rate.left(outside_text::MAX_CODE)));
    return rate;
}

// What a line records of its invoice: a rate, or null (absent) for none;
// with a rate, the goods value in whole đồng (absent or null reads 0).
void read_line_record(const QJsonObject& l, const Place& at, Line& line) {
    const QJsonValue rate = l.value(QLatin1String("vat_rate"));
    const QJsonValue goods = l.value(QLatin1String("vat_goods"));
    if (rate.isUndefined() || rate.isNull()) {
        if (!goods.isUndefined() && !goods.isNull())
            bad_file(QStringLiteral("%1 có giá trị nhưng dòng không ghi thuế suất.").arg(at.member("vat_goods")));
        return;
    }
    line.vat_rate = rate_member(l, "vat_rate", at);
    if (goods.isUndefined() || goods.isNull()) return;
    line.vat_goods = required_number(l, "vat_goods", at);
    if (line.vat_goods < 0 || line.vat_goods > numtext::MAX_AMOUNT || line.vat_goods != std::floor(line.vat_goods))
        bad_file(QStringLiteral("%1 (%2) phải là số đồng chẵn từ 0 đến %3.")
                     .arg(at.member("vat_goods"), numtext::repr(line.vat_goods), numtext::money(numtext::MAX_AMOUNT)));
}

// What a move keeps of its invoice line: its rate or mark as the register
// writes it ("10", "KCT"), or null (absent in a file of a release that did
// not carry it) for none.
void read_move_rate(const QJsonObject& m, const Place& at, Move& move) {
    const QJsonValue v = m.value(QLatin1String("vat_rate"));
    if (v.isUndefined() || v.isNull()) return;
    const QString rate = rate_member(m, "vat_rate", at);
    if (rate.isEmpty()) return;
    if (vat_invoices::mark_of(rate)) {
        move.vat_mark = rate;
        move.vat_rate = 0.0;
    } else {
        move.vat_rate = rate.toDouble();
    }
}

// Whether the move is one of a value-only pair: absent (a file of a release
// that did not carry it) or false for an ordinary move.
void read_value_only(const QJsonObject& m, const Place& at, Move& move) {
    const QJsonValue v = m.value(QLatin1String("value_only"));
    if (v.isUndefined()) return;
    if (!v.isBool()) bad_file(QStringLiteral("%1 phải là true hoặc false.").arg(at.member("value_only")));
    move.value_only = v.toBool();
}

// The value-only moves of a voucher come as pairs, as db::shift_stock_value
// writes them: an "OUT" and an "IN" of the same item, warehouse, date and
// quantity. Another set would move units that every report of quantities
// counts as none.
void check_value_only_pairs(const Package& p, const Place& at) {
    std::map<std::tuple<QString, QString, QString, double>, int> open;
    for (const Move& m : p.moves)
        if (m.value_only)
            open[{m.item_code, m.warehouse_code.value_or(QString()), m.date, m.quantity}] +=
                m.type == QLatin1String("IN") ? 1 : -1;
    for (const auto& [key, balance] : open)
        if (balance != 0)
            bad_file(QStringLiteral("%1 có dòng kho chỉ điều chỉnh giá trị (value_only) của mã '%2' ngày %3, số lượng "
                                    "%4 không đi thành cặp xuất và nhập cùng mặt hàng, kho, ngày và số lượng.")
                         .arg(at.text, std::get<0>(key), std::get<2>(key), numtext::repr(std::get<3>(key))));
}

RegisterRow read_register_row(const QJsonObject& o, const Place& at) {
    RegisterRow r;
    const QString side = required_string(o, "side", at);
    if (side != QLatin1String("output") && side != QLatin1String("input"))
        bad_file(QStringLiteral("%1 phải là \"output\" hoặc \"input\".").arg(at.member("side")));
    r.row.side = side == QLatin1String("input") ? vat_invoices::Side::input : vat_invoices::Side::output;
    const QString kind = required_string(o, "kind", at);
    r.row.kind = vat_invoices::kind_of_text(kind);
    if (vat_invoices::kind_text(r.row.kind) != kind)
        bad_file(QStringLiteral("%1 phải là \"invoice\", \"adjustment\", \"void\" hoặc \"correction\".")
                     .arg(at.member("kind")));
    if (o.value(QLatin1String("rate")).isUndefined()) bad_file(QStringLiteral("thiếu %1.").arg(at.member("rate")));
    r.row.rate = rate_member(o, "rate", at);
    r.row.goods = required_figure(o, "goods", at);
    r.row.vat = required_figure(o, "vat", at);
    const QJsonValue serial = o.value(QLatin1String("invoice_serial"));
    if (!serial.isUndefined() && !serial.isString())
        bad_file(QStringLiteral("%1 phải là chuỗi ký tự.").arg(at.member("invoice_serial")));
    r.invoice.serial = checked(serial.toString(), Kind::code, "invoice_serial", at);
    r.invoice.number = required_string(o, "invoice_no", at);
    // A row of an invoice without a number of its own carries, for the
    // releases that require one, the number of its voucher, and says so.
    const QJsonValue given = o.value(QLatin1String("invoice_no_given"));
    if (!given.isUndefined() && !given.isBool())
        bad_file(QStringLiteral("%1 phải là true hoặc false.").arg(at.member("invoice_no_given")));
    if (given.isBool() && !given.toBool()) r.invoice.number.clear();
    r.invoice.date = required_date(o, "invoice_date", at);
    r.adjusts = optional_string(o, "adjusts", at, Kind::code);
    if (r.adjusts && r.adjusts->isEmpty()) r.adjusts.reset();
    return r;
}

// The rows a voucher's register holds must carry the VAT its lines move
// through invoices, side by side (up to the rounding of each row to whole
// đồng): a file whose rows say otherwise is refused. A void's rows are the
// negation of what it voids, whose lines are the void's swapped back (the
// type of what they were read as does not change the VAT of a side).
void check_rows_against_lines(const Package& p, const Place& at) {
    const bool reversal = p.type == VOID_TYPE;
    std::vector<vat_invoices::LineIn> lines;
    for (const Line& l : p.lines)
        lines.push_back({reversal ? l.credit : l.debit, reversal ? l.debit : l.credit,
                         vat_invoices::as_stored(l.amount), QString(), l.vat_rate,
                         vat_invoices::as_stored(l.vat_goods)});
    double read[2] = {0, 0}, stated[2] = {0, 0};
    for (const vat_invoices::Row& r : vat_invoices::read_lines(reversal ? QStringLiteral("PKT") : p.type, lines))
        read[r.side == vat_invoices::Side::input] += reversal ? 0.0 - r.vat : r.vat;
    for (const RegisterRow& r : *p.register_rows) stated[r.row.side == vat_invoices::Side::input] += r.row.vat;
    const double slack = 0.5 * static_cast<double>(std::max<size_t>(1, p.register_rows->size()));
    for (const int side : {0, 1})
        if (std::fabs(read[side] - stated[side]) > slack)
            bad_file(QStringLiteral("%1 ghi trong sổ hóa đơn GTGT thuế %2 %3 đồng, nhưng các định khoản thuế GTGT của "
                                    "chứng từ ghi %4 đồng.")
                         .arg(at.text, side ? QStringLiteral("đầu vào") : QStringLiteral("đầu ra"),
                              numtext::money(stated[side]), numtext::money(read[side])));
    // The rows of one invoice name one invoice (a void's the one it voids).
    const RegisterRow* first = nullptr;
    for (const RegisterRow& r : *p.register_rows) {
        if (r.row.kind == vat_invoices::Kind::voided) continue;
        if (!first) first = &r;
        if (r.invoice.serial != first->invoice.serial || r.invoice.number != first->invoice.number ||
            r.invoice.date != first->invoice.date)
            bad_file(QStringLiteral("%1 có các dòng sổ hóa đơn GTGT ghi số, ký hiệu hoặc ngày hóa đơn khác nhau.")
                         .arg(at.text));
    }
}

QJsonArray objects_of(const QJsonObject& o, const char* key, const Place& at);

// A later purchase cost's shares (`cost_allocations`), which must add up to
// its lines, as the posting writes them.
void read_allocations(const QJsonObject& o, const Place& at, Package& p) {
    if (!o.contains(QLatin1String("cost_allocations"))) return;
    if (p.type != QLatin1String("PCPM"))
        bad_file(QStringLiteral("%1 ghi phân bổ chi phí mua hàng (cost_allocations) nhưng không phải phiếu phân bổ chi "
                                "phí mua hàng (PCPM).")
                     .arg(at.text));
    const QJsonArray list = objects_of(o, "cost_allocations", at);
    double shares = 0;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const QJsonObject a = list[k].toObject();
        const Place a_at{QStringLiteral("dòng phân bổ chi phí thứ %1 của %2").arg(k + 1).arg(at.text)};
        Allocation allocation;
        allocation.receipt_no = required_string(a, "receipt_no", a_at);
        const double ordinal = required_number(a, "receipt_move", a_at);
        if (ordinal < 1 || ordinal > static_cast<double>(MAX_VALUES) || ordinal != std::floor(ordinal))
            bad_file(
                QStringLiteral("%1 phải là số thứ tự dòng kho (số nguyên từ 1).").arg(a_at.member("receipt_move")));
        allocation.receipt_move = static_cast<qint64>(ordinal);
        allocation.item_code = required_string(a, "item_code", a_at);
        allocation.amount = required_amount(a, "amount", a_at);
        const QJsonValue in_cost = a.value(QLatin1String("in_receipt_cost"));
        if (!in_cost.isUndefined() && !in_cost.isBool())
            bad_file(QStringLiteral("%1 phải là true hoặc false.").arg(a_at.member("in_receipt_cost")));
        allocation.in_receipt_cost = in_cost.toBool(false);
        shares += allocation.amount;
        p.allocations.push_back(std::move(allocation));
    }
    double lines = 0;
    for (const Line& l : p.lines) lines += l.amount;
    if (std::fabs(shares - lines) >= 0.5)
        bad_file(QStringLiteral("%1 phân bổ chi phí mua hàng %2 đồng vào các phiếu nhập, nhưng các định khoản của "
                                "chứng từ ghi %3 đồng.")
                     .arg(at.text, numtext::money(shares), numtext::money(lines)));
    // What the cost's own moves add to an item's goods held is part of the
    // shares of that item's receipts (a share held inside a receipt's unit
    // cost comes with no such moves): a share naming another item's receipt
    // would leave the goods raised tied to none.
    std::map<QString, double> raised, shared;
    for (const Move& m : p.moves)
        if (m.value_only) raised[m.item_code] += (m.type == QLatin1String("IN") ? 1 : -1) * m.quantity * m.unit_cost;
    for (const Allocation& a : p.allocations)
        if (!a.in_receipt_cost) shared[a.item_code] += a.amount;
    for (const auto& [item, value] : raised)
        if (value < -0.5 || value > shared[item] + 0.5)
            bad_file(QStringLiteral("%1 tăng giá trị hàng tồn của mã '%2' thêm %3 đồng, nhưng chỉ phân bổ %4 đồng "
                                    "chi phí mua hàng vào các phiếu nhập mã đó.")
                         .arg(at.text, item, numtext::money(value), numtext::money(shared[item])));
}

// The objects of a list member; absent reads as none.
QJsonArray objects_of(const QJsonObject& o, const char* key, const Place& at) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return {};
    if (!v.isArray()) bad_file(QStringLiteral("%1 phải là một danh sách.").arg(at.member(key)));
    const QJsonArray list = v.toArray();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (!list[i].isObject())
            bad_file(
                QStringLiteral("phần tử thứ %1 của %2 không phải là đối tượng JSON.").arg(i + 1).arg(at.member(key)));
    return list;
}

QString parse_error_text(const QJsonParseError& error) {
    switch (error.error) {
        case QJsonParseError::DeepNesting:
            return QStringLiteral("các khối lồng nhau quá sâu.");
        case QJsonParseError::IllegalUTF8String:
            return QStringLiteral("có đoạn không phải văn bản UTF-8 (vị trí %1).").arg(error.offset);
        case QJsonParseError::IllegalNumber:
            return QStringLiteral("có số không hợp lệ hoặc quá lớn (vị trí %1).").arg(error.offset);
        default:
            return QStringLiteral("không phải văn bản JSON đúng cú pháp (vị trí %1).").arg(error.offset);
    }
}

std::vector<Package> read_packages(QByteArray bytes) {
    // Nesting deeper than any file of the program, a key given twice, or
    // more values than the reading may hold.
    if (const std::optional<QString> excess = json_keys::excess(bytes, MAX_VALUES))
        bad_file(*excess + QStringLiteral("; file không được đọc."));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    bytes = QByteArray();  // read: the document alone is held from here on
    if (error.error != QJsonParseError::NoError) bad_file(parse_error_text(error));
    if (!document.isObject()) bad_file(QStringLiteral("gốc của file phải là một đối tượng JSON."));
    const QJsonObject root = document.object();
    const QJsonArray list = objects_of(root, "vouchers", Place{QStringLiteral("file")});

    std::vector<Package> packages;
    packages.reserve(static_cast<size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject o = list[i].toObject();
        Place at{QStringLiteral("chứng từ thứ %1").arg(i + 1)};
        Package p;
        {
            const QJsonValue no = o.value(QLatin1String("voucher_no"));
            if (no.isString() && db::voucher_no_has_control(no.toString()))
                bad_file(QStringLiteral("%1 chứa ký tự điều khiển (tab, xuống dòng...).").arg(at.member("voucher_no")));
        }
        p.voucher_no = required_string(o, "voucher_no", at);
        at.text += QStringLiteral(" (%1)").arg(p.voucher_no);
        p.date = required_date(o, "voucher_date", at);
        p.type = required_string(o, "voucher_type", at);
        static const QRegularExpression type_form(QStringLiteral("^[A-Z]{2,8}$"));
        if (!type_form.match(p.type).hasMatch())
            bad_file(QStringLiteral("%1 \"%2\" không phải loại chứng từ của chương trình (2 đến 8 chữ in hoa).")
                         .arg(at.member("voucher_type"), p.type));
        if (!voucher_types::known(p.type))
            bad_file(QStringLiteral("%1 có loại chứng từ \"%2\" không có trong chương trình.").arg(at.text, p.type));
        p.description = optional_string(o, "description", at, Kind::text);
        p.partner_code = optional_string(o, "partner_code", at, Kind::code);
        p.voids = optional_string(o, "voids", at, Kind::code);
        if (p.voids && (p.voids->isEmpty() || p.type != VOID_TYPE))
            bad_file(
                QStringLiteral("%1 chỉ ghi ở chứng từ hủy (HDH), với số của chứng từ bị hủy.").arg(at.member("voids")));
        p.fee_of = optional_string(o, "fee_of", at, Kind::code);
        if (p.fee_of && (p.fee_of->isEmpty() || (p.type != QLatin1String("PKT") && p.type != VOID_TYPE)))
            bad_file(QStringLiteral("%1 chỉ ghi ở phiếu kế toán ghi phí của hóa đơn (PKT) hoặc chứng từ hủy của nó, "
                                    "với số của phiếu nhập đi cùng.")
                         .arg(at.member("fee_of")));
        const QJsonArray lines = objects_of(o, "lines", at);
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QJsonObject l = lines[k].toObject();
            const Place line_at{QStringLiteral("định khoản thứ %1 của %2").arg(k + 1).arg(at.text)};
            Line line{required_string(l, "debit_account", line_at), required_string(l, "credit_account", line_at),
                      required_amount(l, "amount", line_at), optional_string(l, "note", line_at, Kind::text)};
            read_line_record(l, line_at, line);
            p.lines.push_back(std::move(line));
        }
        const QJsonArray moves = objects_of(o, "moves", at);
        for (qsizetype k = 0; k < moves.size(); ++k) {
            const QJsonObject m = moves[k].toObject();
            const Place move_at{QStringLiteral("dòng kho thứ %1 của %2").arg(k + 1).arg(at.text)};
            Move move;
            move.item_code = required_string(m, "item_code", move_at);
            move.date = required_date(m, "move_date", move_at);
            move.type = required_string(m, "move_type", move_at);
            if (move.type != QLatin1String("IN") && move.type != QLatin1String("OUT"))
                bad_file(QStringLiteral("%1 phải là \"IN\" hoặc \"OUT\".").arg(move_at.member("move_type")));
            move.quantity = required_number(m, "quantity", move_at);
            if (move.quantity <= 0) bad_file(QStringLiteral("%1 phải lớn hơn 0.").arg(move_at.member("quantity")));
            move.unit_cost = required_number(m, "unit_cost", move_at);
            if (move.unit_cost < 0) bad_file(QStringLiteral("%1 không được âm.").arg(move_at.member("unit_cost")));
            // Each figure and the move's value stay within what an amount may be.
            if (move.quantity > numtext::MAX_AMOUNT || move.unit_cost > numtext::MAX_AMOUNT ||
                move.quantity * move.unit_cost > numtext::MAX_AMOUNT)
                bad_file(QStringLiteral("giá trị của %1 (số lượng %2 × đơn giá %3) vượt quá giới hạn cho phép %4 đồng.")
                             .arg(move_at.text, numtext::repr(move.quantity), numtext::repr(move.unit_cost),
                                  numtext::money(numtext::MAX_AMOUNT)));
            move.note = optional_string(m, "note", move_at, Kind::text);
            move.warehouse_code = optional_string(m, "warehouse_code", move_at, Kind::code);
            read_move_rate(m, move_at, move);
            read_value_only(m, move_at, move);
            p.moves.push_back(std::move(move));
        }
        check_value_only_pairs(p, at);
        if (p.lines.empty() && p.moves.empty())
            bad_file(QStringLiteral("%1 không có định khoản nào và không có dòng kho nào.").arg(at.text));
        if (o.contains(QLatin1String("vat_invoices"))) {
            const QJsonArray rows = objects_of(o, "vat_invoices", at);
            p.register_rows.emplace();
            for (qsizetype k = 0; k < rows.size(); ++k)
                p.register_rows->push_back(read_register_row(
                    rows[k].toObject(),
                    Place{QStringLiteral("dòng sổ hóa đơn GTGT thứ %1 của %2").arg(k + 1).arg(at.text)}));
            check_rows_against_lines(p, at);
            // A void's rows name what it voids, as the void itself does.
            if (p.voids)
                for (const RegisterRow& r : *p.register_rows)
                    if (r.adjusts && *r.adjusts != *p.voids)
                        bad_file(QStringLiteral("%1 hủy chứng từ %2 nhưng dòng sổ hóa đơn GTGT của nó ghi chứng từ %3.")
                                     .arg(at.text, *p.voids, *r.adjusts));
        }
        read_allocations(o, at, p);
        packages.push_back(std::move(p));
    }
    return packages;
}

// The vouchers of the file, every value checked; BranchFileError naming the
// file when it cannot be read or holds anything unsound.
std::vector<Package> read_file(const QString& file_path) {
    const QString name = QFileInfo(file_path).fileName();
    try {
        QFile file(file_path);
        const bounded_read::Opening opening = bounded_read::open_file(file);
        if (opening.not_regular()) throw BranchFileError(bounded_read::not_regular_message(name));
        if (!opening.opened()) throw BranchFileError(QStringLiteral("Không mở được file %1.").arg(name));
        if (file.size() > MAX_FILE_BYTES)
            bad_file(QStringLiteral("file lớn quá %1 MB.").arg(MAX_FILE_BYTES / (1024 * 1024)));
        std::optional<QByteArray> read = bounded_read::read_at_most(file, MAX_FILE_BYTES);
        if (file.error() != QFileDevice::NoError)
            throw BranchFileError(QStringLiteral("Không đọc được file %1.").arg(name));
        if (!read) bad_file(QStringLiteral("file lớn quá %1 MB.").arg(MAX_FILE_BYTES / (1024 * 1024)));
        if (read->startsWith("\xEF\xBB\xBF"))
            bad_file(QStringLiteral("file bắt đầu bằng dấu BOM; file dữ liệu chi nhánh là JSON UTF-8 không có BOM."));

        return read_packages(std::move(*read));
    } catch (const FileFault& fault) {
        throw BranchFileError(QStringLiteral("File dữ liệu chi nhánh %1 không hợp lệ: %2").arg(name, fault.detail));
    }
}

// ================================================================ writing one voucher

// The codes of the target's catalogues and its lock date, read once per run.
struct Codes {
    QSet<QString> accounts;
    QHash<QString, qint64> partners, items, warehouses;
    std::optional<QString> locked_until;

    static QHash<QString, qint64> ids(db::Connection& conn, const QString& table) {
        QHash<QString, qint64> out;
        db::query_each(conn, QStringLiteral("SELECT id, code FROM %1").arg(table), {}, [&](const db::Row& r) {
            out.insert(r.text(QStringLiteral("code")), r.integer(QStringLiteral("id")));
        });
        return out;
    }

    explicit Codes(db::Connection& conn)
        : partners(ids(conn, QStringLiteral("partners"))),
          items(ids(conn, QStringLiteral("items"))),
          warehouses(ids(conn, QStringLiteral("warehouses"))),
          locked_until(db::get_locked_until(conn)) {
        db::query_each(conn, QStringLiteral("SELECT code FROM accounts"), {},
                       [&](const db::Row& r) { accounts.insert(r.text(QStringLiteral("code"))); });
    }

    // The voucher of that number in the books (the first, should several
    // share it).
    std::optional<qint64> voucher_id(db::Connection& conn, const QString& voucher_no) const {
        const QVariant id =
            db::scalar(conn, QStringLiteral("SELECT MIN(id) FROM vouchers WHERE voucher_no = ?"), {voucher_no});
        if (id.isNull()) return std::nullopt;
        return id.toLongLong();
    }

    // Refuses a date the lock covers; the lock is read again only then.
    void refuse_locked(db::Connection& conn, const QString& date) const {
        if (locked_until && !locked_until->isEmpty() && date <= *locked_until) db::refuse_locked_date(conn, date);
    }
};

// Ties the later purchase cost `voucher_id` to the receipt moves its shares
// name, as the branch's books had them (purchase_cost_allocations), so that
// these books refuse what the branch's refuse: the receipts' deletion, edit
// or void while the cost stands.
void write_allocations(db::Connection& conn, const Codes& codes, qint64 voucher_id, const Package& p) {
    for (const Allocation& a : p.allocations) {
        const std::optional<qint64> receipt = codes.voucher_id(conn, a.receipt_no);
        if (!receipt)
            throw RefusalError(QStringLiteral("Không tìm thấy phiếu nhập '%1' (phiếu được phân bổ chi phí mua hàng) "
                                              "trong hệ thống đích. Hãy nhập chứng từ đó trước.")
                                   .arg(a.receipt_no));
        const std::optional<db::Row> move =
            db::query_one(conn,
                          QStringLiteral("SELECT m.id, m.move_type, m.value_only, m.move_date, "
                                         "m.quantity * m.unit_cost AS value, i.code FROM inventory_moves m "
                                         "JOIN items i ON i.id = m.item_id WHERE m.voucher_id = ? "
                                         "ORDER BY m.id LIMIT 1 OFFSET ?"),
                          {*receipt, a.receipt_move - 1});
        if (!move || move->text(QStringLiteral("move_type")) != QLatin1String("IN") ||
            move->integer(QStringLiteral("value_only")) != 0 || move->text(QStringLiteral("code")) != a.item_code)
            throw RefusalError(QStringLiteral("Phiếu nhập '%1' trong hệ thống đích không có dòng nhập kho thứ %2 là "
                                              "hàng '%3' như file ghi cho phân bổ chi phí mua hàng.")
                                   .arg(a.receipt_no)
                                   .arg(a.receipt_move)
                                   .arg(a.item_code));
        // The cost enters goods that came in by its date; one held inside
        // the receipt's unit cost is part of that cost.
        const QString received = move->text(QStringLiteral("move_date"));
        if (received > p.date)
            throw RefusalError(
                QStringLiteral("Phiếu nhập '%1' nhập kho ngày %2, sau ngày phân bổ chi phí mua hàng "
                               "(%3): chi phí không phân bổ được vào hàng chưa nhập.")
                    .arg(a.receipt_no, date_utils::format_date_vn(received), date_utils::format_date_vn(p.date)));
        if (a.in_receipt_cost && a.amount > move->real(QStringLiteral("value")) + 0.5)
            throw RefusalError(
                QStringLiteral("Dòng nhập kho thứ %1 của phiếu nhập '%2' trị giá %3 đồng, nhỏ hơn phần "
                               "chi phí mua hàng %4 đồng mà file ghi là đã tính trong giá nhập.")
                    .arg(a.receipt_move)
                    .arg(a.receipt_no, numtext::money(move->real(QStringLiteral("value"))), numtext::money(a.amount)));
        db::exec(conn,
                 QStringLiteral("INSERT INTO purchase_cost_allocations (voucher_id, move_id, amount, in_receipt_cost) "
                                "VALUES (?, ?, ?, ?)"),
                 {voucher_id, move->integer(QStringLiteral("id")), a.amount, a.in_receipt_cost ? 1 : 0});
    }
}

// The rows of the register a void writes here, as vat_invoices::record_void
// writes them: the rows of what it voids in these books, negated.
std::vector<vat_invoices::Row> void_rows(db::Connection& conn, qint64 voided) {
    std::vector<vat_invoices::Row> rows;
    for (vat_invoices::Row r : vat_invoices::rows_of(conn, voided)) {
        if (r.kind != vat_invoices::Kind::correction) r.kind = vat_invoices::Kind::voided;
        r.related_voucher_id = voided;
        r.goods = 0.0 - r.goods;
        r.vat = 0.0 - r.vat;
        rows.push_back(r);
    }
    return rows;
}

// Writes one voucher; `writer` holds the prepared insert of a stock move.
// Returns what was read otherwise than the file says, for the result.
std::optional<QString> write_package(db::Connection& conn, const Codes& codes, db::StockMoveWriter& writer,
                                     const Package& p) {
    codes.refuse_locked(conn, p.date);
    for (const Move& m : p.moves)
        if (m.date != p.date) codes.refuse_locked(conn, m.date);
    std::optional<qint64> partner_id;
    if (p.partner_code && !p.partner_code->isEmpty()) {
        const auto found = codes.partners.constFind(*p.partner_code);
        if (found == codes.partners.constEnd())
            throw RefusalError(
                QStringLiteral("Không tìm thấy đối tượng mã '%1' trong hệ thống đích.").arg(*p.partner_code));
        partner_id = *found;
    }
    std::vector<voucher_approval::PostingLine> lines;
    lines.reserve(p.lines.size());
    for (const Line& l : p.lines) {
        for (const QString& account : {l.debit, l.credit})
            if (!codes.accounts.contains(account))
                throw RefusalError(QStringLiteral("Không tìm thấy tài khoản '%1' trong hệ thống đích.").arg(account));
        lines.push_back({l.debit, l.credit, l.amount, std::nullopt, l.note, std::nullopt, l.vat_rate, l.vat_goods});
    }
    // The register's rows as they came: the voucher takes their invoice's
    // fields and an adjustment names its invoice in these books (an output
    // invoice dated inside the lock vat_invoices::record_received refuses).
    voucher_approval::VoucherExtras extras;
    std::vector<vat_invoices::ReceivedRow> received;
    // A void names what it voids in these books, as one made here does.
    std::optional<qint64> voided;
    QString voided_no;
    // What is read otherwise than the file: a voucher's number the file
    // gives for its invoice's (as releases before the register stopped
    // doing so wrote it) is no invoice's, as the upgrade clears it.
    QStringList otherwise;
    bool number_cleared = false;
    if (p.register_rows) {
        std::optional<qint64> adjusted;
        for (const RegisterRow& r : *p.register_rows) {
            vat_invoices::ReceivedRow row{r.row, r.invoice};
            if (r.row.kind != vat_invoices::Kind::voided && !row.invoice.number.isEmpty() &&
                row.invoice.number == p.voucher_no) {
                row.invoice.number.clear();
                number_cleared = true;
            }
            if (r.adjusts) {
                const std::optional<qint64> id = codes.voucher_id(conn, *r.adjusts);
                if (!id)
                    throw RefusalError(QStringLiteral("Không tìm thấy chứng từ '%1' (hóa đơn được điều chỉnh hoặc "
                                                      "hủy) trong hệ thống đích. Hãy nhập chứng từ đó trước.")
                                           .arg(*r.adjusts));
                row.row.related_voucher_id = id;
                if (r.row.kind == vat_invoices::Kind::adjustment) adjusted = id;
                if (p.type == VOID_TYPE) {
                    voided = id;
                    voided_no = *r.adjusts;
                }
            }
            if (r.row.kind != vat_invoices::Kind::voided && !extras.invoice_date) {
                extras.invoice_serial = row.invoice.serial;
                if (!row.invoice.number.isEmpty()) extras.invoice_no = row.invoice.number;
                extras.invoice_date = row.invoice.date;
            }
            received.push_back(std::move(row));
        }
        if (p.type == QLatin1String("HDBS")) extras.adjusted_voucher_id = adjusted;
    }
    if (p.type == VOID_TYPE && p.voids) {
        voided = codes.voucher_id(conn, *p.voids);
        voided_no = *p.voids;
        if (!voided)
            throw RefusalError(QStringLiteral("Không tìm thấy chứng từ '%1' (chứng từ bị hủy) trong hệ thống đích. Hãy "
                                              "nhập chứng từ đó trước.")
                                   .arg(*p.voids));
    }
    // A void stands only with what it voids: one that a file of an earlier
    // release brings without naming it (a voucher without VAT) would let
    // that voucher be voided again here.
    if (p.type == VOID_TYPE && !voided)
        throw RefusalError(QStringLiteral("Chứng từ hủy %1 trong file không ghi chứng từ mà nó hủy (file xuất từ phiên "
                                          "bản trước của chương trình): nhập vào đây, chứng từ bị hủy có thể bị hủy "
                                          "lần nữa. Hãy cập nhật chương trình ở chi nhánh rồi xuất lại file dữ liệu "
                                          "của khoảng ngày này.")
                               .arg(p.voucher_no));
    if (voided)
        if (const auto earlier = db::query_one(
                conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE voided_voucher_id = ? LIMIT 1"), {*voided}))
            throw RefusalError(QStringLiteral("Chứng từ %1 đã được hủy bằng chứng từ %2 trong hệ thống đích: không "
                                              "hủy lại bằng chứng từ %3.")
                                   .arg(voided_no, earlier->text(QStringLiteral("voucher_no")), p.voucher_no));
    // An asset or tool of the registers here that the voucher bought would
    // be left charged with nothing on its account.
    if (voided)
        if (const QString held = register_purchases::outside_void_refusal(conn, *voided, p.voucher_no); !held.isEmpty())
            throw RefusalError(held);
    if (number_cleared)
        otherwise << QStringLiteral(
                         "file ghi số chứng từ %1 vào số hóa đơn, nay để trống số hóa đơn như hóa đơn "
                         "chưa có số")
                         .arg(p.voucher_no);
    // A voucher whose lines record nothing, of a release that read such
    // lines by their order, comes with the rows of that reading: it is read
    // by the one reading, as the upgrade reads the same voucher in a file of
    // that release. A void's rows are those of what it voids here, negated.
    bool read_here = false;
    if (p.register_rows) {
        std::vector<vat_invoices::Row> stated;
        for (const vat_invoices::ReceivedRow& r : received) stated.push_back(r.row);
        std::optional<std::vector<vat_invoices::Row>> read;
        if (p.type == VOID_TYPE && voided) {
            read = void_rows(conn, *voided);
        } else {
            std::vector<vat_invoices::LineIn> as_lines;
            for (const Line& l : p.lines)
                as_lines.push_back({l.debit, l.credit, vat_invoices::as_stored(l.amount), QString(), l.vat_rate,
                                    vat_invoices::as_stored(l.vat_goods)});
            if (vat_reading_upgrade::read_by_order_before(p.type, as_lines)) {
                read = vat_invoices::read_lines(p.type, as_lines, extras.adjusted_voucher_id);
                read_here = true;
            }
        }
        if (read) {
            const vat_reading_upgrade::SummedRows file_rows = vat_reading_upgrade::summed(stated);
            const vat_reading_upgrade::SummedRows here = vat_reading_upgrade::summed(*read);
            if (!vat_reading_upgrade::same(file_rows, here))
                otherwise << QStringLiteral("sổ hóa đơn GTGT file ghi %1; nay đọc %2 (%3)")
                                 .arg(vat_reading_upgrade::rows_text(file_rows), vat_reading_upgrade::rows_text(here),
                                      p.type == VOID_TYPE
                                          ? QStringLiteral("theo chứng từ bị hủy %1 trong sổ này").arg(voided_no)
                                          : QStringLiteral("như màn hình nhập chứng từ ghép thuế suất với từng dòng "
                                                           "hàng, dù thứ tự các dòng thế nào"));
            else
                read_here = false;
        }
    }
    std::vector<db::StockMove> placed;
    std::vector<qint64> item_ids;
    std::vector<stock_guard::StockChange> changes;
    for (const Move& m : p.moves) {
        const auto item = codes.items.constFind(m.item_code);
        if (item == codes.items.constEnd())
            throw RefusalError(
                QStringLiteral("Không tìm thấy vật tư/hàng hóa mã '%1' trong hệ thống đích.").arg(m.item_code));
        std::optional<qint64> warehouse_id;
        if (m.warehouse_code && !m.warehouse_code->isEmpty()) {
            const auto found = codes.warehouses.constFind(*m.warehouse_code);
            if (found == codes.warehouses.constEnd())
                throw RefusalError(
                    QStringLiteral("Không tìm thấy kho mã '%1' trong hệ thống đích.").arg(*m.warehouse_code));
            warehouse_id = *found;
        }
        placed.push_back({.item_id = *item,
                          .date = m.date,
                          .type = m.type,
                          .quantity = m.quantity,
                          .unit_cost = m.unit_cost,
                          .note = m.note,
                          .warehouse_id = warehouse_id,
                          .vat_mark = m.vat_mark,
                          .vat_rate = m.vat_rate,
                          .value_only = m.value_only});
        db::refuse_invalid_stock_move(placed.back());
        if (std::find(item_ids.begin(), item_ids.end(), *item) == item_ids.end()) item_ids.push_back(*item);
        changes.push_back({*item, m.date, m.type, m.quantity});
    }
    const QString action = QStringLiteral("nhập chứng từ %1").arg(p.voucher_no);
    if (!changes.empty()) stock_guard::check_stock_timeline(conn, item_ids, std::nullopt, changes, action);

    // The value guard of the stock, for a voucher that moves goods.
    std::optional<stock_guard::Watch> watch;
    if (!placed.empty()) watch.emplace(conn);
    // The receipt a fee voucher is one document with, in these books.
    std::optional<qint64> fee_of;
    if (p.fee_of) {
        fee_of = codes.voucher_id(conn, *p.fee_of);
        if (!fee_of)
            throw RefusalError(QStringLiteral("Không tìm thấy chứng từ '%1' (phiếu nhập đi cùng phiếu phí) trong hệ "
                                              "thống đích. Hãy nhập chứng từ đó trước.")
                                   .arg(*p.fee_of));
    }
    // Rows read here are read from the lines as stored, as a posting reads
    // them; the file's are written as they came.
    const qint64 voucher_id = voucher_approval::_post_directly(
        conn, p.type, p.voucher_no, p.date, p.description, partner_id, lines, {}, extras,
        p.register_rows && !read_here && p.type != VOID_TYPE
            ? std::optional<std::vector<vat_invoices::Row>>(std::vector<vat_invoices::Row>{})
            : std::nullopt);
    if (voided)
        db::exec(conn, QStringLiteral("UPDATE vouchers SET voided_voucher_id = ? WHERE id = ?"), {*voided, voucher_id});
    if (fee_of)
        db::exec(conn, QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = ? WHERE id = ?"), {*fee_of, voucher_id});
    if (p.type == VOID_TYPE && voided)
        vat_invoices::record_void(conn, voucher_id, *voided);
    else if (p.register_rows && !read_here)
        vat_invoices::record_received(conn, voucher_id, received);
    for (db::StockMove& move : placed) {
        move.voucher_id = voucher_id;
        writer.write(move);
    }
    write_allocations(conn, codes, voucher_id, p);
    if (watch) watch->check(action);
    if (otherwise.isEmpty()) return std::nullopt;
    return otherwise.join(QStringLiteral("; "));
}

}  // namespace

// ================================================================ export

namespace {

// Each later purchase cost's shares of the range, rendered: the receipt
// move by its voucher's number and its place among the moves the file
// carries of that voucher.
QHash<qint64, QByteArray> allocations_of(db::Connection& conn, const db::Params& range) {
    QHash<qint64, QByteArray> out;
    db::query_each(
        conn,
        QStringLiteral("SELECT a.voucher_id, r.voucher_no AS receipt_no, i.code AS item_code, a.amount, "
                       "a.in_receipt_cost, (SELECT COUNT(*) FROM inventory_moves k JOIN items ki ON ki.id = k.item_id "
                       "WHERE k.voucher_id = m.voucher_id AND k.id <= m.id) AS receipt_move "
                       "FROM purchase_cost_allocations a JOIN vouchers v ON v.id = a.voucher_id "
                       "JOIN inventory_moves m ON m.id = a.move_id JOIN vouchers r ON r.id = m.voucher_id "
                       "JOIN items i ON i.id = m.item_id WHERE v.voucher_date BETWEEN ? AND ? ORDER BY a.id"),
        range, [&](const db::Row& r) {
            QByteArray o("        {\n");
            const bool in_cost = r.integer(QStringLiteral("in_receipt_cost")) == 1;
            member(o, 10, "receipt_no", false, [&] { put_text(o, r, QStringLiteral("receipt_no")); });
            member(o, 10, "receipt_move", false,
                   [&] { o += QByteArray::number(r.integer(QStringLiteral("receipt_move"))); });
            member(o, 10, "item_code", false, [&] { put_text(o, r, QStringLiteral("item_code")); });
            member(o, 10, "amount", !in_cost, [&] { put_real(o, r.real(QStringLiteral("amount"))); });
            if (in_cost) member(o, 10, "in_receipt_cost", true, [&] { o += "true"; });
            o += "        }";
            append_object(out[r.integer(QStringLiteral("voucher_id"))], o);
        });
    return out;
}

}  // namespace

ExportedFile export_document(db::Connection& conn, const QString& from_date, const QString& to_date) {
    session::require_admin();
    const db::Params range{from_date, to_date};
    // Each voucher's lines and moves, rendered as they are read, in id order.
    QHash<qint64, QByteArray> lines, moves;
    db::query_each(
        conn,
        QStringLiteral("SELECT jl.voucher_id, jl.debit_account, jl.credit_account, jl.amount, jl.note, "
                       "jl.vat_rate, jl.vat_goods FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                       "WHERE v.voucher_date BETWEEN ? AND ? ORDER BY jl.id"),
        range, [&](const db::Row& r) {
            QByteArray o("        {\n");
            member(o, 10, "debit_account", false, [&] { put_text(o, r, QStringLiteral("debit_account")); });
            member(o, 10, "credit_account", false, [&] { put_text(o, r, QStringLiteral("credit_account")); });
            member(o, 10, "amount", false, [&] { put_real(o, r.real(QStringLiteral("amount"))); });
            member(o, 10, "note", false, [&] { put_text(o, r, QStringLiteral("note")); });
            member(o, 10, "vat_rate", false, [&] { put_text(o, r, QStringLiteral("vat_rate")); });
            member(o, 10, "vat_goods", true, [&] {
                if (r.is_null(QStringLiteral("vat_goods")))
                    o += "null";
                else
                    put_real(o, r.real(QStringLiteral("vat_goods")));
            });
            o += "        }";
            append_object(lines[r.integer(QStringLiteral("voucher_id"))], o);
        });
    // A move whose item row is gone cannot be named: it stays behind.
    db::query_each(conn,
                   QStringLiteral("SELECT m.voucher_id, i.code AS item_code, m.move_date, m.move_type, m.quantity, "
                                  "m.unit_cost, m.note, w.code AS warehouse_code, m.vat_mark, m.vat_rate, m.value_only "
                                  "FROM inventory_moves m JOIN vouchers v ON v.id = m.voucher_id "
                                  "JOIN items i ON i.id = m.item_id "
                                  "LEFT JOIN warehouses w ON w.id = m.warehouse_id "
                                  "WHERE v.voucher_date BETWEEN ? AND ? ORDER BY m.id"),
                   range, [&](const db::Row& r) {
                       QByteArray o("        {\n");
                       member(o, 10, "item_code", false, [&] { put_text(o, r, QStringLiteral("item_code")); });
                       member(o, 10, "move_date", false, [&] { put_text(o, r, QStringLiteral("move_date")); });
                       member(o, 10, "move_type", false, [&] { put_text(o, r, QStringLiteral("move_type")); });
                       member(o, 10, "quantity", false, [&] { put_real(o, r.real(QStringLiteral("quantity"))); });
                       member(o, 10, "unit_cost", false, [&] { put_real(o, r.real(QStringLiteral("unit_cost"))); });
                       member(o, 10, "note", false, [&] { put_text(o, r, QStringLiteral("note")); });
                       member(o, 10, "warehouse_code", false,
                              [&] { put_text(o, r, QStringLiteral("warehouse_code")); });
                       // Written only when set: a move without it reads as before.
                       const bool value_only = r.integer(QStringLiteral("value_only")) == 1;
                       member(o, 10, "vat_rate", !value_only, [&] {
                           if (!r.text(QStringLiteral("vat_mark")).isEmpty())
                               put_text(o, r, QStringLiteral("vat_mark"));
                           else if (!r.is_null(QStringLiteral("vat_rate")))
                               put_string(o, vat_invoices::rate_text(r.real(QStringLiteral("vat_rate"))));
                           else
                               o += "null";
                       });
                       if (value_only) member(o, 10, "value_only", true, [&] { o += "true"; });
                       o += "        }";
                       append_object(moves[r.integer(QStringLiteral("voucher_id"))], o);
                   });

    // Each voucher's rows of the register, the invoice one adjusts or voids
    // by its number.
    QHash<qint64, QByteArray> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT x.voucher_id, x.side, x.kind, x.rate, x.goods, x.vat, x.invoice_serial, "
                                  "CASE WHEN x.invoice_no <> '' THEN x.invoice_no WHEN x.kind = 'void' "
                                  "THEN COALESCE(a.voucher_no, v.voucher_no) ELSE v.voucher_no END AS invoice_no, "
                                  "x.invoice_no <> '' AS numbered, x.invoice_date, a.voucher_no AS adjusts "
                                  "FROM vat_invoices x "
                                  "JOIN vouchers v ON v.id = x.voucher_id "
                                  "LEFT JOIN vouchers a ON a.id = x.related_voucher_id "
                                  "WHERE v.voucher_date BETWEEN ? AND ? ORDER BY x.id"),
                   range, [&](const db::Row& r) {
                       QByteArray o("        {\n");
                       for (const char* key : {"side", "kind", "rate"})
                           member(o, 10, key, false, [&] { put_text(o, r, QLatin1String(key)); });
                       member(o, 10, "goods", false, [&] { put_real(o, r.real(QStringLiteral("goods"))); });
                       member(o, 10, "vat", false, [&] { put_real(o, r.real(QStringLiteral("vat"))); });
                       for (const char* key : {"invoice_serial", "invoice_no", "invoice_date"})
                           member(o, 10, key, false, [&] { put_text(o, r, QLatin1String(key)); });
                       if (r.integer(QStringLiteral("numbered")) == 0)
                           member(o, 10, "invoice_no_given", false, [&] { o += "false"; });
                       member(o, 10, "adjusts", true, [&] { put_text(o, r, QStringLiteral("adjusts")); });
                       o += "        }";
                       append_object(rows[r.integer(QStringLiteral("voucher_id"))], o);
                   });

    const QHash<qint64, QByteArray> allocations = allocations_of(conn, range);

    ExportedFile file;
    QByteArray vouchers;
    db::query_each(conn,
                   QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.voucher_type, v.description, "
                                  "p.code AS partner_code, o.voucher_no AS voids, fo.voucher_no AS fee_of "
                                  "FROM vouchers v LEFT JOIN partners p ON p.id = v.partner_id "
                                  "LEFT JOIN vouchers o ON o.id = v.voided_voucher_id "
                                  "LEFT JOIN vouchers fo ON fo.id = v.fee_of_voucher_id "
                                  "WHERE v.voucher_date BETWEEN ? AND ? ORDER BY v.voucher_date, v.id"),
                   range, [&](const db::Row& r) {
                       const qint64 id = r.integer(QStringLiteral("id"));
                       // A voucher that carries neither a line nor a move (a
                       // revaluation under one đồng) brings nothing to the
                       // other books, and their import refuses it: it stays.
                       if (!lines.contains(id) && !moves.contains(id)) return;
                       QByteArray o("    {\n");
                       member(o, 6, "voucher_no", false, [&] { put_text(o, r, QStringLiteral("voucher_no")); });
                       member(o, 6, "voucher_date", false, [&] { put_text(o, r, QStringLiteral("voucher_date")); });
                       member(o, 6, "voucher_type", false, [&] { put_text(o, r, QStringLiteral("voucher_type")); });
                       member(o, 6, "description", false, [&] { put_text(o, r, QStringLiteral("description")); });
                       member(o, 6, "partner_code", false, [&] { put_text(o, r, QStringLiteral("partner_code")); });
                       // Written only on a void: what it voids, by number.
                       if (!r.is_null(QStringLiteral("voids")))
                           member(o, 6, "voids", false, [&] { put_text(o, r, QStringLiteral("voids")); });
                       // Written only on a fee voucher and its void: the
                       // receipt (or its void) it goes with, by number.
                       if (!r.is_null(QStringLiteral("fee_of")))
                           member(o, 6, "fee_of", false, [&] { put_text(o, r, QStringLiteral("fee_of")); });
                       member(o, 6, "lines", false, [&] { put_list(o, lines.take(id), 6); });
                       member(o, 6, "moves", false, [&] { put_list(o, moves.take(id), 6); });
                       // Written only for a later purchase cost that has them.
                       const auto shares = allocations.constFind(id);
                       const bool shared = shares != allocations.constEnd();
                       member(o, 6, "vat_invoices", !shared, [&] { put_list(o, rows.take(id), 6); });
                       if (shared) member(o, 6, "cost_allocations", true, [&] { put_list(o, *shares, 6); });
                       o += "    }";
                       append_object(vouchers, o);
                       ++file.count;
                   });
    file.bytes = "{\n  \"vouchers\": ";
    put_list(file.bytes, vouchers, 2);
    file.bytes += "\n}";
    if (file.bytes.size() > MAX_FILE_BYTES || json_keys::excess(file.bytes, MAX_VALUES))
        throw RefusalError(QStringLiteral("Các chứng từ từ %1 đến %2 (%3 chứng từ) quá nhiều cho một file dữ liệu chi "
                                          "nhánh, bên nhận không đọc được: hãy xuất thành nhiều file, mỗi file một "
                                          "khoảng ngày ngắn hơn.")
                               .arg(from_date, to_date, numtext::money(file.count)));
    return file;
}

int export_vouchers(db::Connection& conn, const QString& from_date, const QString& to_date, const QString& file_path) {
    session::require_admin();
    const ExportedFile file = export_document(conn, from_date, to_date);
    export_files::save_bytes(file_path, file.bytes);
    return file.count;
}

// ================================================================ import

struct BranchFile::Vouchers {
    std::vector<Package> packages;
};

BranchFile read_branch_file(const QString& file_path) {
    return {std::make_shared<const BranchFile::Vouchers>(BranchFile::Vouchers{read_file(file_path)})};
}

BranchImportResult import_vouchers(db::Connection& conn, const QString& file_path) {
    session::require_admin();
    return import_vouchers(conn, read_branch_file(file_path));
}

BranchImportResult import_vouchers(db::Connection& conn, const BranchFile& file) {
    session::require_admin();
    const std::vector<Package>& packages = file.vouchers->packages;
    BranchImportResult result;
    // A month of vouchers outgrows the default page cache, and each voucher's
    // savepoint keeps its undo pages in a temporary file: both are held in
    // memory for the run, when no outer transaction is open (the temporary
    // store cannot change inside one), and put back afterwards.
    const bool own_run = sqlite3_get_autocommit(conn.getHandle()) != 0;
    const qint64 cache_pages = db::scalar(conn, QStringLiteral("PRAGMA cache_size")).toLongLong();
    const qint64 temp_store = db::scalar(conn, QStringLiteral("PRAGMA temp_store")).toLongLong();
    conn.exec("PRAGMA cache_size = -131072");
    if (own_run) conn.exec("PRAGMA temp_store = MEMORY");
    const auto restore = qScopeGuard([&] {
        try {
            conn.exec(QStringLiteral("PRAGMA cache_size = %1").arg(cache_pages).toStdString());
            if (own_run) conn.exec(QStringLiteral("PRAGMA temp_store = %1").arg(temp_store).toStdString());
        } catch (const SQLite::Exception&) {
            // The settings only tune speed; a connection left with them is sound.
        }
    });
    db::Tx tx(conn);
    const Codes codes(conn);
    SQLite::Statement held(conn, "SELECT voucher_type, voucher_date FROM vouchers WHERE voucher_no = ?");
    db::StockMoveWriter writer(conn);
    for (const Package& p : packages) {
        held.reset();
        db::bind_all(held, {p.voucher_no});
        bool same = false, other = false;
        while (held.executeStep()) {
            const bool match = QString::fromUtf8(held.getColumn(0).getText()) == p.type &&
                               QString::fromUtf8(held.getColumn(1).getText()) == p.date;
            same = same || match;
            other = other || !match;
        }
        if (same) {
            ++result.skipped;
            continue;
        }
        if (other) {
            result.errors.push_back(
                {p.voucher_no,
                 QStringLiteral("Số chứng từ '%1' đã có trong sổ với loại hoặc ngày khác.").arg(p.voucher_no)});
            continue;
        }
        try {
            db::Tx voucher_tx(conn);
            const std::optional<QString> otherwise = write_package(conn, codes, writer, p);
            voucher_tx.commit();
            ++result.imported;
            if (otherwise) result.read_otherwise.push_back({p.voucher_no, *otherwise});
        } catch (const db::TransactionLostError&) {
            throw;
        } catch (const AppError& e) {
            result.errors.push_back({p.voucher_no, e.message()});
        } catch (const SQLite::Exception& e) {
            result.errors.push_back(
                {p.voucher_no, storage_errors::describe(e, QString::fromStdString(conn.getFilename()))});
        }
    }
    tx.commit();
    return result;
}

}  // namespace branch_transfer
