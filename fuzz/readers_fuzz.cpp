// The fuzz driver of the program's readers of outside files, for libFuzzer
// under the address and undefined-behaviour sanitizers (scripts/fuzz builds
// and runs it). One program serves every reader: PALVERO_FUZZ_TARGET names
// the target, as the directory of its hostile files under tests/corpus/ is
// named. Each input is written to a file and read as the program reads a file
// the user picks (for a network peer, handed as the body of its answer to the
// parser of that answer); the readers that store what they read do it inside
// a transaction that is rolled back, and what they stored is checked before.
// A refusal (AppError) is a reader's normal answer, if its message quotes
// the input briefly: anything else that escapes, a sanitizer report, a
// time-out, a memory peak, or a value accepted that does not mean what it
// should (a figure not finite or beyond the books' bounds, a text not
// composed, holding control characters or longer than its bound, invoice
// lines that do not add up to the invoice's totals, a line's rate not
// written as the format writes rates or not among its invoice's rate groups,
// an answer taken from a body nested deeper than json_keys::MAX_DEPTH) is a
// finding.
//
// With PALVERO_FUZZ_SEEDS=<folder> the program writes a few valid inputs of
// the target into the folder and ends: the mutations start from them and from
// the corpus.
#include "admin/branch_transfer.h"
#include "admin/import_excel.h"
#include "admin/update_check.h"
#include "cash/bank_reconciliation.h"
#include "catalogs/tax_lookup.h"
#include "core/csv_reader.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/json_keys.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/session.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_import.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice/einvoice_render.h"
#include "einvoice/viettel_einvoice.h"
#include "einvoice_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// ---------------------------------------------------------------- the files

QTemporaryDir* work = nullptr;         // the database and the input files
std::unique_ptr<db::Connection> conn;  // logged in as the administrator
QString write_input(const QString& name, const QByteArray& data) {
    const QString path = work->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write the input file");
    return path;
}

// ---------------------------------------------------------------- meaning

// A value accepted that does not mean what it should: a finding.
[[noreturn]] void wrong(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "palvero_fuzz: %s: %s\n", what, outside_text::quoted(detail).toUtf8().constData());
    std::abort();
}

// The most a message may be: its own words and the bounded texts it quotes.
constexpr qsizetype MAX_MESSAGE = outside_text::MAX_TEXT + 1000;

void check_message(const QString& message) {
    if (message.size() > MAX_MESSAGE) wrong("a message quoting too much", message);
}

void check_amount(double value, const char* what) {
    if (!std::isfinite(value) || std::abs(value) > numtext::MAX_AMOUNT) wrong(what, QString::number(value));
}

// A text from outside as kept: composed, within `limit`, and without control
// characters (but tabs and line breaks where `lines`) or, for a code, format
// characters.
void check_text(const QString& text, qsizetype limit, const char* what, bool code = false, bool lines = false) {
    if (text.size() > limit) wrong(what, QStringLiteral("length %1").arg(text.size()));
    if (text != text.normalized(QString::NormalizationForm_C)) wrong(what, QStringLiteral("not composed: ") + text);
    for (const QChar c : text) {
        const QChar::Category kind = c.category();
        if (lines && (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))) continue;
        if (kind == QChar::Other_Control || (code && kind == QChar::Other_Format))
            wrong(what, QStringLiteral("control or format character: ") + text);
    }
}
void check_text(const std::optional<QString>& text, qsizetype limit, const char* what, bool code = false,
                bool lines = false) {
    if (text) check_text(*text, limit, what, code, lines);
}

// How deep the arrays and objects of a JSON text nest, counted outside its
// strings: an answer taken from a text nested deeper than the readers'
// bound is a finding.
int json_depth(const QByteArray& data) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

void check_depth(const QByteArray& data) {
    if (json_depth(data) > json_keys::MAX_DEPTH) wrong("an answer nested deeper than the bound taken");
}

// Runs a reader: its refusals are answers, not findings, if they say briefly.
void answer(const std::function<void()>& read) {
    try {
        read();
    } catch (const AppError& e) {
        check_message(e.message());
    }
}

// What the books hold that came from a file: every voucher and journal line,
// every statement line, as the program would show them.
void check_stored() {
    db::query_each(*conn, QStringLiteral("SELECT voucher_no, description FROM vouchers"), {}, [](const db::Row& r) {
        check_text(r.text(QStringLiteral("voucher_no")), outside_text::MAX_CODE, "a voucher number", true);
        check_text(r.opt_text(QStringLiteral("description")), outside_text::MAX_TEXT, "a voucher description", false,
                   true);
    });
    db::query_each(*conn, QStringLiteral("SELECT amount FROM journal_lines"), {}, [](const db::Row& r) {
        const double amount = r.real(QStringLiteral("amount"));
        check_amount(amount, "a journal amount");
        if (amount < 1) wrong("a journal amount under one đồng", QString::number(amount));
    });
    db::query_each(*conn, QStringLiteral("SELECT amount, description FROM bank_statement_lines"), {},
                   [](const db::Row& r) {
                       const double amount = r.real(QStringLiteral("amount"));
                       check_amount(amount, "a statement amount");
                       if (std::abs(amount) < 1) wrong("a statement amount under one đồng", QString::number(amount));
                       check_text(r.opt_text(QStringLiteral("description")), outside_text::MAX_TEXT,
                                  "a statement description", false, true);
                   });
}

// Runs a reader that stores what it reads, checks what it stored and leaves
// the books as they were.
void rolled_back(const std::function<void()>& read) {
    answer([&] {
        db::Tx tx(*conn);
        read();
        check_stored();
    });  // never committed
}

// The bytes of an archive of these members.
QByteArray zip_bytes(const std::vector<std::pair<QString, QByteArray>>& members) {
    const QString path = work->filePath(QStringLiteral("made.zip"));
    einvoice_files::write_zip(path, members);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the archive made");
    return f.readAll();
}

// A workbook around the input when it is no ZIP: the input is the sheet's
// XML, then, after a NUL byte each, the shared strings and the styles, so
// that mutations reach the XML that the ZIP layer's checksums would
// otherwise guard.
QByteArray as_workbook(const QByteArray& data) {
    if (data.startsWith("PK")) return data;
    const QList<QByteArray> parts = data.split('\0');
    return zip_bytes(
        {{"_rels/.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/>"
          "</Relationships>"},
         {"xl/workbook.xml",
          "<workbook><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets><sheet name=\"Sheet1\" "
          "r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", parts.value(0)},
         {"xl/sharedStrings.xml", parts.value(1)},
         {"xl/styles.xml", parts.value(2)}});
}

// A spreadsheet the user picks: a workbook when the input is one (or XML,
// wrapped into one), a CSV file otherwise.
QString spreadsheet(const QByteArray& data) {
    if (data.startsWith("PK") || data.startsWith("<"))
        return write_input(QStringLiteral("bang.xlsx"), as_workbook(data));
    return write_input(QStringLiteral("bang.csv"), data);
}

// ---------------------------------------------------------------- the targets

// A rate as the format writes it, as compared with the groups: "KCT",
// "KKKNT" or the percentage's number; "?" for any other text.
QString rate_of(const QString& text) {
    static const QRegularExpression listed(QStringLiteral("^(0|5|8|10)(\\.0+)?%?$"));
    static const QRegularExpression other(QStringLiteral("^KHAC:([0-9]{1,2}(\\.[0-9]+)?)%$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    if (t.isEmpty()) return QString();
    if (t.compare(QLatin1String("KCT"), Qt::CaseInsensitive) == 0) return QStringLiteral("KCT");
    if (t.compare(QLatin1String("KKKNT"), Qt::CaseInsensitive) == 0) return QStringLiteral("KKKNT");
    if (const auto m = listed.match(t); m.hasMatch()) return QString::number(m.captured(1).toDouble());
    if (const auto m = other.match(t); m.hasMatch()) return QString::number(m.captured(1).toDouble());
    return QStringLiteral("?");
}

// A rate accepted reads exactly as written.
void check_rate(const QString& text, double rate) {
    const QString key = rate_of(text);
    if (key == QLatin1String("?")) wrong("a rate not written as the format writes rates", text);
    const double expected =
        key.isEmpty() || key == QLatin1String("KCT") || key == QLatin1String("KKKNT") ? 0 : key.toDouble();
    if (rate != expected) wrong("a rate read otherwise than written", text + QStringLiteral(" / %1").arg(rate));
}

// An invoice accepted: its figures within the books' bounds, its texts
// clean, its rates read exactly, and its lines adding up to its own totals
// (a đồng per line), each rate group's to it.
void check_invoice(const einvoice_import::ParsedInvoice& inv, bool xml) {
    const qsizetype text = outside_text::MAX_TEXT, code = outside_text::MAX_CODE;
    for (const auto& t : {inv.seller_name, inv.seller_address, inv.buyer_name, inv.buyer_address})
        check_text(t, text, "a party's text");
    for (const auto& t : {inv.seller_tax_code, inv.buyer_tax_code, inv.invoice_no, inv.invoice_serial})
        check_text(t, code, "an invoice code", xml);
    // A handful of fees, each and all of them within the books' bounds.
    if (inv.fees.size() > static_cast<size_t>(einvoice_import::MAX_FEES)) wrong("more fees than an invoice has");
    for (const auto& fee : inv.fees) {
        check_text(fee.name, text, "a fee's name");
        check_amount(fee.amount, "a fee");
    }
    check_amount(einvoice_import::fees_total(inv), "the fees summed");
    double lines = 0;
    for (const auto& line : inv.lines) {
        check_text(line.name, text, "a line's name");
        if (line.name.isEmpty()) wrong("a line without a name");
        check_text(line.unit, code, "a line's unit");
        for (const double v : {line.quantity, line.unit_price, line.vat_rate, line.amount})
            check_amount(v, "a line figure");
        if (xml) check_rate(line.vat_rate_text, line.vat_rate);
        lines += line.discount ? -std::abs(line.amount) : line.amount;
    }
    if (!inv.tax_summary || inv.tax_summary->empty()) return;
    double amounts = 0, taxes = 0;
    for (const auto& g : *inv.tax_summary) {
        for (const double v : {g.rate, g.amount, g.tax}) check_amount(v, "a tax summary figure");
        check_rate(g.rate_text, g.rate);
        if (g.rate_text.isEmpty()) wrong("a rate group without its rate");
        amounts += g.amount;
        taxes += g.tax;
    }
    // Each line of an amount is of one of the groups, each group's lines add
    // up to it, and the VAT shared out to a group's lines is the group's.
    const std::optional<std::vector<double>> shares = einvoice_import::allocate_line_vat(inv.lines, inv.tax_summary);
    for (const auto& g : *inv.tax_summary) {
        double sum = 0, vat = 0;
        int count = 0;
        for (size_t i = 0; i < inv.lines.size(); ++i) {
            const auto& line = inv.lines[i];
            if (rate_of(line.vat_rate_text) != rate_of(g.rate_text)) continue;
            sum += line.discount ? -std::abs(line.amount) : line.amount;
            vat += shares ? (*shares)[i] : 0;
            ++count;
        }
        if (std::abs(sum - g.amount) > std::max(1, count))
            wrong("a rate group whose lines do not add up to it", g.rate_text);
        if (count > 0 && g.rate != 0 && std::abs(vat - g.tax) > 0.5)
            wrong("a rate group's VAT shared out otherwise than stated", g.rate_text);
    }
    for (const auto& line : inv.lines) {
        if (line.amount == 0) continue;
        bool grouped = false;
        for (const auto& g : *inv.tax_summary) grouped = grouped || rate_of(line.vat_rate_text) == rate_of(g.rate_text);
        if (!grouped) wrong("a line of a rate the invoice's groups lack", line.vat_rate_text);
    }
    const double allowed = static_cast<double>(inv.lines.size());
    if (std::abs(lines - amounts) > allowed)
        wrong("lines that do not add up to the rate groups", QStringLiteral("%1 / %2").arg(lines).arg(amounts));
    // The payable is the goods, their VAT and the fees beside them.
    const double fees = einvoice_import::fees_total(inv);
    if (inv.total_payable && *inv.total_payable != 0 && std::abs(lines + taxes + fees - *inv.total_payable) > allowed)
        wrong("lines that do not add up to the total payable", QString::number(*inv.total_payable));
}

// What the program does with an invoice once it is read.
void use_invoice(const QString& path) {
    answer([&] {
        const einvoice_import::ParsedInvoice inv = einvoice_import::parse_invoice_file(path);
        check_invoice(inv, !path.endsWith(QLatin1String(".pdf")));
        einvoice_render::render_invoice_html(inv);
        einvoice_import::allocate_line_vat(inv.lines, inv.tax_summary);
        for (const auto& line : inv.lines) einvoice_import::effective_unit_price(line);
        einvoice_import::calendar_invoice_date(inv.invoice_date);
    });
    einvoice_reconcile::build_rows_from_xml_files({path});
}

void einvoice_xml(const QByteArray& data) { use_invoice(write_input(QStringLiteral("hd.xml"), data)); }
void einvoice_zip(const QByteArray& data) { use_invoice(write_input(QStringLiteral("hd.zip"), data)); }
void einvoice_pdf(const QByteArray& data) {
    use_invoice(write_input(QStringLiteral("hd.pdf"), data));
    answer([&] { einvoice_import::_parse_pdf_text(QString::fromUtf8(data)); });
}

void csv(const QByteArray& data) {
    const QString path = write_input(QStringLiteral("bang.csv"), data);
    answer([&] {
        for (const QStringList& record : csv_reader::read_file(path))
            for (const QString& field : record)
                if (field != field.normalized(QString::NormalizationForm_C)) wrong("a CSV field not composed", field);
    });
}

void check_sheet(const xlsx_reader::Sheet& sheet) {
    using Type = xlsx_reader::Cell::Type;
    for (const xlsx_reader::Row& row : sheet.rows)
        for (const xlsx_reader::RowCell& c : row.cells) {
            if (c.cell.type == Type::number && !std::isfinite(c.cell.number))
                wrong("a number cell not finite", QString::number(c.cell.number));
            if (c.cell.text.size() > xlsx_reader::MAX_CELL_TEXT) wrong("a cell too long");
            if (c.cell.type == Type::text && c.cell.text != c.cell.text.normalized(QString::NormalizationForm_C))
                wrong("a text cell not composed", c.cell.text);
        }
}

void xlsx(const QByteArray& data) {
    const QString path = write_input(QStringLiteral("bang.xlsx"), as_workbook(data));
    answer([&] {
        const xlsx_reader::Workbook book(path);
        for (int i = 0; i < book.sheet_names().size(); ++i) answer([&] { check_sheet(book.read_sheet(i)); });
        const int shown = book.visible_sheet();
        if (book.is_hidden(shown)) wrong("a hidden sheet taken for the visible one");
    });
    answer([&] {
        for (const auto& row : einvoice_reconcile::parse_invoice_list_excel(path))
            check_text(row.invoice_no, outside_text::MAX_TEXT, "an invoice number of the list");
    });
}

void bank_statement(const QByteArray& data) {
    const QString path = spreadsheet(data);
    // Dates that read both ways are read day-first, as the screen reads them
    // once the user says so.
    rolled_back([&] {
        bank_reconciliation::import_statement_file(*conn, QStringLiteral("1121"), path, nullptr,
                                                   date_utils::SlashOrder::day_first);
    });
}

void branch_file(const QByteArray& data) {
    const QString path = write_input(QStringLiteral("chi_nhanh.json"), data);
    answer([&] {
        branch_transfer::read_branch_file(path);
        check_depth(data);
    });
    rolled_back([&] { branch_transfer::import_vouchers(*conn, path); });
}

// The row errors of an import say briefly what failed.
void check_result(const import_excel::ImportResult& result) {
    for (const auto& e : result.errors) {
        check_message(e.msg);
        check_message(e.row_no);
    }
}

void import(const QByteArray& data) {
    const QString path = spreadsheet(data);
    answer([&] { import_excel::_read_rows(path); });
    rolled_back([&] { check_result(import_excel::import_accounts(*conn, path)); });
    rolled_back([&] { check_result(import_excel::import_items(*conn, path)); });
    rolled_back([&] { check_result(import_excel::import_partners(*conn, path)); });
    rolled_back([&] { check_result(import_excel::import_vouchers(*conn, path)); });
}

// ---------------------------------------------------------------- the peers' answers

// The tax-code lookup's answer about the code asked.
void tax_lookup_answer(const QByteArray& data) {
    const QString asked = QStringLiteral("0101234567");
    answer([&] {
        QJsonValue value;
        try {
            value = tax_lookup::_parse_body(QString::fromUtf8(data));
        } catch (const std::runtime_error&) {
            return;  // no JSON: a failed lookup
        }
        const tax_lookup::TaxCodeInfo info = tax_lookup::_answer_for(asked, value);
        check_depth(data);
        if (info.tax_code != asked) wrong("an answer about another tax code", info.tax_code);
        for (const QString& t : {info.name, info.address, info.status})
            check_text(t, outside_text::MAX_TEXT, "a lookup text", true);
    });
}

// The e-invoice service's answers: the first byte chooses the call (even:
// the login, odd: the creation) and its status (200, 400, 500 or 502), the
// rest is the body.
void viettel_answer(const QByteArray& data) {
    if (data.isEmpty()) return;
    const int statuses[] = {200, 400, 500, 502};
    const int status = statuses[(static_cast<unsigned char>(data[0]) >> 1) % 4];
    const QString body = QString::fromUtf8(data.mid(1));
    answer([&] {
        if (data[0] % 2 == 0) {
            const QString token = viettel_einvoice::_login_answer(status, body);
            check_depth(data.mid(1));
            if (token.isEmpty()) wrong("an empty token taken");
            return;
        }
        const viettel_einvoice::EInvoiceResult result = viettel_einvoice::_create_answer(status, body);
        check_depth(data.mid(1));
        if (result.invoice_no.isEmpty() && result.transaction_id.isEmpty()) wrong("a result naming no invoice");
        for (const QString& t : {result.invoice_no, result.transaction_id, result.reservation_code})
            check_text(t, outside_text::MAX_CODE, "a published invoice's code", true);
        check_text(result.code_of_tax, outside_text::MAX_CODE, "a published invoice's code", true);
    });
}

// The update check's answer: its texts shown as the other answers' are.
void update_answer(const QByteArray& data) {
    answer([&] {
        const update_check::VersionInfo info = update_check::parse_latest(update_check::_parse_body(data));
        check_depth(data);
        // A version's groups may be long (compare_versions reads any length).
        check_text(info.version, update_check::MAX_ANSWER_BYTES, "a version", true);
        check_text(info.date, update_check::MAX_ANSWER_BYTES, "an update's date", true);
        check_text(info.notes, 500, "an update's notes", true);
    });
}

// ---------------------------------------------------------------- seeds

QByteArray sample_invoice() {
    einvoice_files::Invoice inv;
    inv.lines = {{"Bút bi Thiên Long", "Cái", "10", "5000", "10%", "50000"},
                 {"Giấy A4 Double A", "Ram", "1,5", "60000.5", "KCT", "90000"}};
    inv.summary = {{"10%", "50000", "5000"}, {"KCT", "90000", "0"}};
    inv.total = "145000";
    return einvoice_files::xml(inv);
}

constexpr char SAMPLE_SHEET[] =
    "<worksheet><dimension ref=\"A1:E3\"/><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Diễn giải</t></is></c>"
    "<c r=\"C1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>Chuyển khoản</t></is></c>"
    "<c r=\"C2\"><v>-1500000</v></c><c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#N/A</v></c></row>"
    "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>TODAY()</f><v>05/03/2024</v></c><c r=\"B3\" t=\"s\"><v>2</v></c>"
    "<c r=\"C3\"><v>2.5E3</v></c></row>"
    "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"D3:E4\"/></mergeCells></worksheet>"
    "\0<sst><si><t>Ngày</t></si><si><r><t>Số </t></r><r><t>tiền</t></r><rPh><t>x</t></rPh></si>"
    "<si><t xml:space=\"preserve\"> Phí </t></si></sst>"
    "\0<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";

// The document in UTF-16 (with its byte-order mark), as a reader that
// decodes what the scan reads as bytes would take it.
QByteArray utf16(const QByteArray& xml) {
    const QString text = QString::fromUtf8(xml);
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The document behind a declaration of its type: an entity used in it and
// default attributes for `element`.
QByteArray with_dtd(const QByteArray& xml, const QByteArray& root, const QByteArray& element) {
    const qsizetype start = xml.indexOf('<' + root);
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [<!ENTITY e \"&#x78;&#x78;\"><!ATTLIST " + element +
           " a CDATA \"x\" b CDATA \"y\">]>\n" + xml.mid(start < 0 ? 0 : start);
}

// Where the content of a document's root begins and ends (0, 0 when it has none).
std::pair<qsizetype, qsizetype> root_content(const QByteArray& xml) {
    qsizetype root = xml.indexOf('<');
    while (root >= 0 && root + 1 < xml.size() && (xml[root + 1] == '?' || xml[root + 1] == '!'))
        root = xml.indexOf('<', root + 1);
    const qsizetype open = root < 0 ? -1 : xml.indexOf('>', root) + 1;
    const qsizetype close = xml.lastIndexOf("</");
    if (open <= 0 || close < open) return {0, 0};
    return {open, close};
}

// The document `depth` elements deep around its root's content.
QByteArray deep(const QByteArray& xml, int depth) {
    const auto [open, close] = root_content(xml);
    if (open == 0) return xml;
    return xml.left(open) + QByteArray("<a>").repeated(depth) + xml.mid(open, close - open) +
           QByteArray("</a>").repeated(depth) + xml.mid(close);
}

// The document inside `levels` elements of `per_level` namespace
// declarations each, its root's content repeated `copies` times.
QByteArray namespaced(const QByteArray& xml, int levels, int per_level, int copies) {
    const auto [open, close] = root_content(xml);
    if (open == 0) return xml;
    QByteArray levels_open;
    for (int l = 0; l < levels; ++l) {
        levels_open += "<p" + QByteArray::number(l) + ":a";
        for (int d = 0; d < per_level; ++d)
            levels_open += " xmlns:p" + QByteArray::number(l * per_level + d) + "=\"u" + QByteArray::number(d) + "\"";
        levels_open += ">";
    }
    QByteArray levels_close;
    for (int l = levels - 1; l >= 0; --l) levels_close += "</p" + QByteArray::number(l) + ":a>";
    return xml.left(open) + levels_open + xml.mid(open, close - open).repeated(copies) + levels_close + xml.mid(close);
}

// The document with `length` characters more in the first text after `after`.
QByteArray long_piece(const QByteArray& xml, const QByteArray& after, qsizetype length) {
    const qsizetype at = xml.indexOf(after);
    if (at < 0) return xml;
    const qsizetype text = at + after.size();
    return xml.left(text) + QByteArray(length, 'x') + xml.mid(text);
}

// The document under a declaration giving its encoding twice.
QByteArray encoding_twice(const QByteArray& xml) {
    const qsizetype root = xml.indexOf('<', xml.startsWith("<?xml") ? xml.indexOf("?>") : 0);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"ISO-8859-1\"?>\n" + xml.mid(root < 0 ? 0 : root);
}

// A JSON text nested `depth` deep around `inner`.
QByteArray nested(const QByteArray& key, int depth) {
    return "{\"" + key + "\":" + QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth) + "}";
}

std::vector<std::pair<QString, QByteArray>> seeds(const QString& target) {
    const QByteArray sheet(SAMPLE_SHEET, sizeof SAMPLE_SHEET - 1);
    const QByteArray sheet_xml = sheet.left(sheet.indexOf('\0'));
    const QByteArray sheet_rest = sheet.mid(sheet.indexOf('\0'));
    // Deep, many-namespace and long-piece forms, and a declaration giving its
    // encoding twice, of a target's XML.
    const auto bounded_forms = [](const QString& name, const QByteArray& xml, const QByteArray& text_after,
                                  const QByteArray& rest = {}) {
        return std::vector<std::pair<QString, QByteArray>>{
            {name + QStringLiteral("_deep.xml"), deep(xml, 300) + rest},
            {name + QStringLiteral("_namespaces.xml"), namespaced(xml, 60, 60, 200) + rest},
            {name + QStringLiteral("_long_piece.xml"), long_piece(xml, text_after, 3000000) + rest},
            {name + QStringLiteral("_encoding_twice.xml"), encoding_twice(xml) + rest}};
    };
    const auto with = [](std::vector<std::pair<QString, QByteArray>> some,
                         const std::vector<std::pair<QString, QByteArray>>& more) {
        some.insert(some.end(), more.begin(), more.end());
        return some;
    };
    if (target == QLatin1String("einvoice_xml"))
        return with({{"invoice.xml", sample_invoice()},
                     {"invoice_utf16.xml", utf16(sample_invoice())},
                     {"invoice_dtd.xml", with_dtd(sample_invoice(), "HDon", "HHDVu")}},
                    bounded_forms(QStringLiteral("invoice"), sample_invoice(), "<THHDVu>"));
    if (target == QLatin1String("einvoice_zip")) {
        std::vector<std::pair<QString, QByteArray>> zips = {
            {"invoice.zip", zip_bytes({{"invoice.html", "<html/>"}, {"invoice.xml", sample_invoice()}})},
            {"invoice_utf16.zip", zip_bytes({{"invoice.xml", utf16(sample_invoice())}})},
            {"invoice_dtd.zip", zip_bytes({{"invoice.xml", with_dtd(sample_invoice(), "HDon", "HHDVu")}})}};
        for (const auto& [name, xml] : bounded_forms(QStringLiteral("invoice"), sample_invoice(), "<THHDVu>"))
            zips.push_back({QString(name).replace(QLatin1String(".xml"), QLatin1String(".zip")),
                            zip_bytes({{"invoice.xml", xml}})});
        return zips;
    }
    if (target == QLatin1String("einvoice_pdf"))
        return {{"layout.txt",
                 "CÔNG TY TNHH MINH PHÁT\nMã số thuế: 0101234567\nĐịa chỉ: 12 Láng Hạ, Hà Nội.\nKý hiệu: 1C25TAA\n"
                 "Số: 0000123\nNgày 5 tháng 3 năm 2024\nSTT Tên hàng\n1\nBút bi Thiên Long\n"
                 "Cái 10 5.000 50.000 10% 5.000\n2 Giấy A4 Ram 1,5 60.000,5 90.000 5,5% 4.950\nTổng hợp\n"}};
    // The sheet with a format showing nothing, a row and a column too small
    // to show a character.
    const QByteArray unseen =
        QByteArray(sheet_xml)
            .replace("<sheetData>", "<cols><col min=\"2\" max=\"2\" width=\"0.01\"/></cols><sheetData>")
            .replace("<row r=\"3\">", "<row r=\"3\" ht=\"0.1\" customHeight=\"1\">") +
        QByteArray(sheet_rest).replace("formatCode=\"dd/mm/yyyy\"", "formatCode=\";;;\"");
    if (target == QLatin1String("csv") || target == QLatin1String("bank_statement"))
        return with({{"statement.csv",
                      "Ngày;Diễn giải;Số tiền\n05/03/2024;\"Chuyển \"\"khoản\"\";\nx\";-1.500.000,50\n"
                      "2024-03-06;Phí;-11.000\r\n\n"},
                     {"statement.xml", sheet},
                     {"statement_utf16.xml", utf16(sheet_xml) + sheet_rest},
                     {"statement_dtd.xml", with_dtd(sheet_xml, "worksheet", "c") + sheet_rest},
                     {"statement_unseen.xml", unseen}},
                    bounded_forms(QStringLiteral("statement"), sheet_xml, "<t>", sheet_rest));
    if (target == QLatin1String("xlsx")) {
        const QByteArray list =
            "<worksheet><sheetData><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>STT</t></is></c>"
            "</row><row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>C25TAA"
            "</t></is></c><c r=\"D3\"><v>123</v></c><c r=\"E3\" s=\"1\"><v>45356</v></c>"
            "<c r=\"K3\"><v>100000</v></c><c r=\"L3\"><v>10000</v></c><c r=\"O3\"><v>110000</v>"
            "</c></row></sheetData></worksheet>";
        const QByteArray strings = sheet_rest.mid(1, sheet_rest.indexOf('\0', 1) - 1);
        return with({{"sheet.xml", sheet},
                     {"invoice_list.xml", list + sheet_rest},
                     {"sheet_utf16.xml", utf16(sheet_xml) + sheet_rest},
                     {"sheet_dtd.xml", with_dtd(sheet_xml, "worksheet", "c") + sheet_rest},
                     {"strings_dtd.xml", sheet_xml + "\0" + with_dtd(strings, "sst", "si")},
                     {"sheet_unseen.xml", unseen},
                     {"sheet_long_formula.xml", long_piece(sheet_xml, "<f>", 3000000) + sheet_rest},
                     {"strings_long_piece.xml", sheet_xml + "\0" + long_piece(strings, "<t>", 3000000)},
                     {"strings_encoding_twice.xml", sheet_xml + "\0" + encoding_twice(strings)}},
                    bounded_forms(QStringLiteral("sheet"), sheet_xml, "<v>", sheet_rest));
    }
    if (target == QLatin1String("branch_file"))
        return {{"branch.json",
                 R"({"vouchers": [{"voucher_no": "PKT001", "voucher_type": "PKT", "voucher_date": "2024-02-05",
  "partner_code": null, "description": "Nhập", "lines": [{"debit_account": "156", "credit_account": "331",
  "amount": 100.5, "description": null}], "moves": [{"item_code": "HH01", "move_date": "2024-02-05",
  "move_type": "IN", "quantity": 2, "unit_cost": 50, "warehouse_code": null}]},
  {"voucher_no": "PT001", "voucher_type": "PT", "voucher_date": "2024-02-06", "partner_code": "KH01",
  "lines": [{"debit_account": "111", "credit_account": "131", "amount": 1e3}], "moves": []}]})"},
                {"branch_deep.json", nested("vouchers", 70)},
                // Lists in lists: a hundred bytes and more each once read.
                {"branch_values.json", "{\"vouchers\": [" + QByteArray("[[[[[[0]]]]]],").repeated(70000) + "[]]}"}};
    if (target == QLatin1String("import"))
        return {{"accounts.csv", "Mã TK,Tên tài khoản,TK cấp trên,Loại TK (0-9)\n1388,Phải thu khác,138,1\n"},
                {"items.csv", "Mã hàng,Tên hàng,Đơn vị tính,TK hạch toán\nHH01,Gạo,kg,156\n"},
                {"partners.csv", "Mã,Tên,Loại,Địa chỉ,MST\nKH01,\"Công ty A, B\",customer,Hà Nội,0101234567\n"},
                {"vouchers.csv",
                 "Loại,Số,Ngày,Nợ,Có,Tiền,Diễn giải,Đối tượng\n"
                 "PT,PT001,2024-03-05,111,131,\"1,500,000\",Thu nợ,KH01\n"
                 "PT,PT001,2024-03-05,111,711,2.000,Thu khác,\n"},
                {"vouchers.xml", sheet},
                {"vouchers_amounts.csv",
                 "Loại,Số,Ngày,Nợ,Có,Tiền,Diễn giải,Đối tượng\nPC,PC001,2024-03-05,642,111,1000.5\n"
                 "PC,PC002,2024-03-05,642,111,1.23457E+11\nPC,PC003,2024-03-05,642,111,\"1.500,00\"\n"},
                {"vouchers_unseen.xml", unseen}};
    if (target == QLatin1String("tax_lookup_answer"))
        return {{"found.json", R"({"code":"00","desc":"Success","data":{"id":"0101234567","name":"Công ty TNHH )"
                               R"(Minh Phát","address":"12 Láng Hạ, Hà Nội","status":"Đang hoạt động"}})"},
                {"not_found.json", R"({"code":"52","desc":"Không tìm thấy","data":null})"},
                {"deep.json", R"({"code":"00","data":{"id":"0101234567","name":)" + nested("x", 70) + "}}"},
                {"id_twice.json", R"({"code":"00","data":{"id":"0309999999","i\u0064":"0101234567"}})"}};
    if (target == QLatin1String("viettel_answer"))
        return {
            {"login.json", QByteArray(1, '\0') + "{\"access_token\":\"tok-123\",\"expires_in\":3600}"},
            {"created.json",
             "\x01{\"errorCode\":null,\"description\":null,\"result\":{\"supplierTaxCode\":"
             "\"0100109106-503\",\"invoiceNo\":\"K24TJS0000001\",\"transactionID\":"
             "\"1700000000000\",\"reservationCode\":\"ABCD1234\",\"codeOfTax\":null}}"},
            {"refused.json", "\x03{\"code\":400,\"message\":\"Sai mẫu hóa đơn\",\"data\":null}"},
            {"login_deep.json", QByteArray(1, '\0') + nested("access_token", 70)},
            {"created_deep.json", "\x01" + nested("result", 70)},
            {"created_twice.json", "\x01{\"result\":{\"invoiceNo\":\"K1\",\"invoiceNo\":12345678901234567890123}}"}};
    if (target == QLatin1String("update_answer"))
        return {{"latest.json", R"({"version":"2.1.0","download_url":"https://palvero.vn/tai-ve","notes":"Sửa lỗi"})"},
                {"latest_texts.json",
                 R"({"version":"2.1.0","ngay":"18/12\u001b/2026","ghi_chu":"\u202env.vog.tdg//:sptth\u0007"})"},
                {"latest_deep.json", nested("ghi_chu", 70)},
                {"latest_number.json", R"({"version":1.10,"ngay":"18/12/2026"})"}};
    return {};
}

// ---------------------------------------------------------------- set-up

using Run = void (*)(const QByteArray&);
Run chosen = nullptr;

Run target_named(const QString& name) {
    const std::pair<const char*, Run> targets[] = {
        {"einvoice_xml", einvoice_xml},
        {"einvoice_zip", einvoice_zip},
        {"einvoice_pdf", einvoice_pdf},
        {"csv", csv},
        {"xlsx", xlsx},
        {"bank_statement", bank_statement},
        {"branch_file", branch_file},
        {"import", import},
        {"tax_lookup_answer", tax_lookup_answer},
        {"viettel_answer", viettel_answer},
        {"update_answer", update_answer},
    };
    for (const auto& [n, run] : targets)
        if (name == QLatin1String(n)) return run;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);  // lives until the end
    const QString name = qEnvironmentVariable("PALVERO_FUZZ_TARGET");
    chosen = target_named(name);
    if (!chosen) {
        std::fprintf(stderr,
                     "PALVERO_FUZZ_TARGET must name a target (einvoice_xml, einvoice_zip, einvoice_pdf, csv, "
                     "xlsx, bank_statement, branch_file, import, tax_lookup_answer, viettel_answer, update_answer)\n");
        std::exit(2);
    }
    work = new QTemporaryDir();
    qputenv("APPDATA", work->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", work->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("PALVERO_ADMIN_PASSWORD", "matkhau123");
    if (const QString folder = qEnvironmentVariable("PALVERO_FUZZ_SEEDS"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const auto& [file, bytes] : seeds(name)) {
            QFile f(QDir(folder).filePath(file));
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::exit(1);
        }
        std::exit(0);
    }
    db::set_db_path(work->filePath(QStringLiteral("ketoan.db")));
    db::init_db();
    conn = db::get_connection();
    session::set_user(*db::query_one(*conn, QStringLiteral("SELECT * FROM users WHERE id=1")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    chosen(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
