// Reading suppliers' electronic invoices: XML, the portal's ZIP, the provider's PDF.
#include "einvoice/einvoice_import.h"

#include "core/zip_archive.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QMetaEnum>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace einvoice_import {

namespace {

const QString NO_LINES_XML_MESSAGE = QStringLiteral(
    "Không tìm thấy dòng hàng hóa/dịch vụ nào trong file. Kiểm tra lại đây có đúng là file XML gốc của hóa đơn "
    "điện tử không (không phải file PDF hoặc XML chữ ký số).");
const QString NO_TEXT_PDF_MESSAGE = QStringLiteral(
    "Không đọc được nội dung chữ trong file PDF này (có thể là ảnh scan, không phải PDF gốc từ phần mềm hóa đơn "
    "điện tử).");
const QString NO_LINES_PDF_MESSAGE = QStringLiteral(
    "Không nhận dạng được dòng hàng hóa/dịch vụ nào trong file PDF này. Hiện chỉ hỗ trợ tốt bố cục PDF của MISA "
    "meInvoice - nếu hóa đơn từ nhà cung cấp khác, hãy thử tải file XML gốc thay vì PDF.");

// A decimal number in the usual notation, the whole text.
bool read_plain_number(const QString& text, double& out) {
    static const QRegularExpression re(QStringLiteral("^[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?$"));
    if (!re.match(text).hasMatch()) return false;
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok && !std::isinf(v)) return false;
    out = v;
    return true;
}

std::optional<QString> non_empty(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Walks the subtree of `e`, `e` first, until `visit` returns true.
bool walk(const XmlElement& e, const std::function<bool(const XmlElement&)>& visit) {
    if (visit(e)) return true;
    for (const XmlElement& child : e.children)
        if (walk(child, visit)) return true;
    return false;
}

QString file_error_text(const QString& path, const QString& reason) {
    return QStringLiteral("Không mở được file: ") + path + QStringLiteral(" (") + reason + QStringLiteral(")");
}

// Reads the whole document into a tree of elements. A document that is not
// well-formed is refused with the reader's description of the fault.
XmlElement read_tree(QIODevice& source) {
    QXmlStreamReader reader(&source);
    reader.setNamespaceProcessing(true);
    XmlElement root;
    bool have_root = false;
    std::vector<XmlElement*> open;  // the elements not yet closed, innermost last
    std::vector<bool> had_child;    // whether each open element has a child element yet
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            XmlElement* element = nullptr;
            if (open.empty()) {
                if (have_root) break;  // the reader reports a second root itself
                have_root = true;
                element = &root;
            } else {
                had_child.back() = true;
                open.back()->children.emplace_back();
                element = &open.back()->children.back();
            }
            element->local_name = reader.name().toString().toLower();
            open.push_back(element);
            had_child.push_back(false);
        } else if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
            had_child.pop_back();
        } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            if (!open.empty() && !had_child.back()) open.back()->text += reader.text();
        }
    }
    if (reader.hasError())
        throw EInvoiceParseError(
            QStringLiteral("File không phải XML hợp lệ: ") + reader.errorString() +
            QStringLiteral(" (dòng %1, cột %2)").arg(reader.lineNumber()).arg(reader.columnNumber()));
    if (!have_root)
        throw EInvoiceParseError(QStringLiteral("File không phải XML hợp lệ: không có phần tử gốc (dòng %1, cột %2)")
                                     .arg(reader.lineNumber())
                                     .arg(reader.columnNumber()));
    return root;
}

// The first element of the first block name that finds one.
const XmlElement* first_block(const XmlElement& root, const QStringList& names) {
    for (const QString& name : names) {
        const auto found = _find_all_by_local_name(root, name);
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

}  // namespace

// ================================================================ XML

QString _local_name(const QString& tag) {
    const qsizetype brace = tag.lastIndexOf(QLatin1Char('}'));
    if (brace >= 0) return tag.mid(brace + 1);
    const qsizetype colon = tag.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) return tag.mid(colon + 1);
    return tag;
}

std::vector<const XmlElement*> _find_all_by_local_name(const XmlElement& root, const QString& name) {
    const QString wanted = name.toLower();
    std::vector<const XmlElement*> found;
    walk(root, [&](const XmlElement& e) {
        if (e.local_name == wanted) found.push_back(&e);
        return false;
    });
    return found;
}

std::optional<QString> _find_text_by_candidates(const XmlElement& root, const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        const QString wanted = candidate.toLower();
        std::optional<QString> text;
        walk(root, [&](const XmlElement& e) {
            if (e.local_name != wanted) return false;
            text = non_empty(e.text);
            return text.has_value();
        });
        if (text) return text;
    }
    return std::nullopt;
}

double _parse_number(const std::optional<QString>& text) {
    if (!text) return 0;
    const QString cleaned = text->trimmed().remove(QLatin1Char(','));
    if (cleaned.isEmpty()) return 0;
    double v = 0;
    return read_plain_number(cleaned, v) ? v : 0;
}

double _parse_vat_rate(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return 0;
    static const QRegularExpression re(QStringLiteral("(-?\\d+(?:[.,]\\d+)?)"));
    const QRegularExpressionMatch m = re.match(*text);
    if (!m.hasMatch()) return 0;
    return m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

ParsedInvoice _parse_invoice_xml_source(QIODevice& source) {
    const XmlElement root = read_tree(source);
    ParsedInvoice inv;

    if (const XmlElement* seller = first_block(root, SELLER_TAG_CANDIDATES)) {
        inv.seller_name = _find_text_by_candidates(*seller, SELLER_NAME_CANDIDATES);
        inv.seller_tax_code = _find_text_by_candidates(*seller, SELLER_TAXCODE_CANDIDATES);
        inv.seller_address = _find_text_by_candidates(*seller, SELLER_ADDRESS_CANDIDATES);
    }
    if (const XmlElement* buyer = first_block(root, BUYER_TAG_CANDIDATES)) {
        inv.buyer_name = _find_text_by_candidates(*buyer, BUYER_NAME_CANDIDATES);
        inv.buyer_tax_code = _find_text_by_candidates(*buyer, BUYER_TAXCODE_CANDIDATES);
        inv.buyer_address = _find_text_by_candidates(*buyer, BUYER_ADDRESS_CANDIDATES);
    }
    inv.invoice_no = _find_text_by_candidates(root, INVOICE_NO_CANDIDATES);
    inv.invoice_date = _find_text_by_candidates(root, INVOICE_DATE_CANDIDATES);
    inv.invoice_serial = _find_text_by_candidates(root, INVOICE_SERIAL_CANDIDATES);

    std::vector<const XmlElement*> line_elements;
    for (const QString& name : LINE_ITEM_TAG_CANDIDATES) {
        line_elements = _find_all_by_local_name(root, name);
        if (!line_elements.empty()) break;
    }
    for (const XmlElement* e : line_elements) {
        const std::optional<QString> name = _find_text_by_candidates(*e, NAME_CANDIDATES);
        if (!name) continue;
        ParsedInvoiceLine line;
        line.name = *name;
        line.unit = _find_text_by_candidates(*e, UNIT_CANDIDATES).value_or(QString());
        line.quantity = _parse_number(_find_text_by_candidates(*e, QUANTITY_CANDIDATES));
        line.unit_price = _parse_number(_find_text_by_candidates(*e, UNIT_PRICE_CANDIDATES));
        line.vat_rate = _parse_vat_rate(_find_text_by_candidates(*e, VAT_RATE_CANDIDATES));
        line.amount = _parse_number(_find_text_by_candidates(*e, AMOUNT_CANDIDATES));
        inv.lines.push_back(std::move(line));
    }
    if (inv.lines.empty()) throw EInvoiceParseError(NO_LINES_XML_MESSAGE);

    std::vector<TaxSummaryEntry> summary;
    for (const XmlElement* group : _find_all_by_local_name(root, QStringLiteral("ltsuat"))) {
        TaxSummaryEntry entry;
        entry.rate = _parse_vat_rate(_find_text_by_candidates(*group, {QStringLiteral("tsuat")}));
        entry.amount = _parse_number(_find_text_by_candidates(*group, {QStringLiteral("thtien")}));
        entry.tax = _parse_number(_find_text_by_candidates(*group, {QStringLiteral("tthue")}));
        summary.push_back(entry);
    }
    inv.tax_summary = std::move(summary);
    inv.total_payable = _parse_number(_find_text_by_candidates(root, {QStringLiteral("tgtttbso")}));
    return inv;
}

ParsedInvoice parse_invoice_xml(const QString& file_path) {
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) throw InvoiceFileError(file_error_text(file_path, file.errorString()));
    return _parse_invoice_xml_source(file);
}

// ================================================================ ZIP

ParsedInvoice parse_invoice_zip(const QString& file_path) {
    {
        QFile probe(file_path);
        if (!probe.open(QIODevice::ReadOnly)) throw InvoiceFileError(file_error_text(file_path, probe.errorString()));
    }
    std::optional<zip_archive::Reader> archive;
    try {
        archive.emplace(file_path);
    } catch (const zip_archive::ZipError& e) {
        throw EInvoiceParseError(QStringLiteral("File không phải .zip hợp lệ: ") + e.message());
    }

    // The XML members in the order of the central directory.
    std::vector<int> members;
    const QStringList& names = archive->names();
    for (int i = 0; i < names.size(); ++i)
        if (!names[i].endsWith(QLatin1Char('/')) && names[i].toLower().endsWith(QStringLiteral(".xml")))
            members.push_back(i);
    if (members.empty())
        throw EInvoiceParseError(QStringLiteral("Không tìm thấy file XML hóa đơn nào bên trong file .zip này. Đây có "
                                                "đúng là file tải về từ trang tra cứu hóa đơn điện tử (") +
                                 QLatin1String(PORTAL_HOST) + QStringLiteral(") không?"));
    int chosen = members.front();
    for (int member : members)
        if (names[member].toLower() == QStringLiteral("invoice.xml")) {
            chosen = member;
            break;
        }

    QByteArray data;
    try {
        data = archive->read(chosen, ZIP_MEMBER_LIMIT);
    } catch (const zip_archive::MemberTooLarge&) {
        throw EInvoiceParseError(QStringLiteral("File ") + names[chosen] +
                                 QStringLiteral(" trong file .zip quá lớn (trên %1 MB), không đọc được.")
                                     .arg(ZIP_MEMBER_LIMIT / (1024 * 1024)));
    } catch (const zip_archive::ZipError& e) {
        throw InvoiceFileError(file_error_text(file_path + QStringLiteral(" → ") + names[chosen], e.message()));
    }
    archive.reset();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return _parse_invoice_xml_source(buffer);
}

// ================================================================ PDF

double _parse_vn_number(const QString& text) {
    if (text.isEmpty()) return 0;
    const QString cleaned = text.trimmed().remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    return read_plain_number(cleaned, v) ? v : 0;
}

ParsedInvoice _parse_pdf_text(const QString& raw_text) {
    const QString text = raw_text.normalized(QString::NormalizationForm_C);
    QStringList lines;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty()) lines << t;
    }
    if (lines.isEmpty()) throw EInvoiceParseError(NO_TEXT_PDF_MESSAGE);

    ParsedInvoice inv;
    inv.seller_name = lines.front();

    const auto opts = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression tax_re(QStringLiteral("Mã số thuế:\\s*(\\S+)"), opts);
    static const QRegularExpression address_re(QStringLiteral("(?m)^Địa chỉ:\\s*(.+?)\\.?\\s*$"), opts);
    static const QRegularExpression number_re(QStringLiteral("(?m)^Số:\\s*(\\S+)\\s*$"), opts);
    static const QRegularExpression serial_re(QStringLiteral("Ký hiệu:\\s*(\\S+)"), opts);
    static const QRegularExpression date_re(
        QStringLiteral("Ngày\\s+(\\d{1,2})\\s+tháng\\s+(\\d{1,2})\\s+năm\\s+(\\d{4})"), opts);
    static const QRegularExpression tail_re(
        QStringLiteral("(?P<unit>\\S+)\\s+(?P<qty>[\\d.,]+)\\s+(?P<price>[\\d.,]+)\\s+(?P<amount>[\\d.,]+)\\s+"
                       "(?P<vat>\\d+(?:[.,]\\d+)?)%\\s+(?P<tax>[\\d.,]+)$"),
        opts);
    static const QRegularExpression stt_line_re(QStringLiteral("^\\d+$"), opts);
    static const QRegularExpression leading_stt_re(QStringLiteral("^\\d+\\s+"), opts);

    if (const auto m = tax_re.match(text); m.hasMatch()) inv.seller_tax_code = m.captured(1);
    if (const auto m = address_re.match(text); m.hasMatch()) inv.seller_address = non_empty(m.captured(1));
    if (const auto m = number_re.match(text); m.hasMatch()) inv.invoice_no = m.captured(1);
    if (const auto m = serial_re.match(text); m.hasMatch()) inv.invoice_serial = m.captured(1);
    if (const auto m = date_re.match(text); m.hasMatch())
        inv.invoice_date = m.captured(3) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) +
                           QLatin1Char('-') + m.captured(1).rightJustified(2, QLatin1Char('0'));

    QStringList name_buffer;
    bool in_item_section = false;
    bool seen_first_item = false;
    for (const QString& line : lines) {
        if (line == QStringLiteral("Tổng hợp")) break;
        if (inv.invoice_no && line == QStringLiteral("Số: ") + *inv.invoice_no) {
            in_item_section = true;
            continue;
        }
        if (!in_item_section) continue;
        if (stt_line_re.match(line).hasMatch()) {
            seen_first_item = true;
            name_buffer.clear();
            continue;
        }
        const QRegularExpressionMatch tail = tail_re.match(line);
        if (tail.hasMatch()) {
            QString prefix = line.left(tail.capturedStart(0)).trimmed();
            if (const auto stt = leading_stt_re.match(prefix); stt.hasMatch()) {
                seen_first_item = true;
                prefix = prefix.mid(stt.capturedEnd(0));
            }
            if (!seen_first_item) continue;
            if (!prefix.isEmpty()) name_buffer << prefix;
            const QString name = name_buffer.join(QLatin1Char(' ')).trimmed();
            if (!name.isEmpty()) {
                ParsedInvoiceLine item;
                item.name = name;
                item.unit = tail.captured(QStringLiteral("unit"));
                item.quantity = _parse_vn_number(tail.captured(QStringLiteral("qty")));
                item.unit_price = _parse_vn_number(tail.captured(QStringLiteral("price")));
                item.vat_rate = _parse_vn_number(tail.captured(QStringLiteral("vat")));
                item.amount = _parse_vn_number(tail.captured(QStringLiteral("amount")));
                inv.lines.push_back(std::move(item));
            }
            name_buffer.clear();
            continue;
        }
        if (seen_first_item) name_buffer << line;
    }
    if (inv.lines.empty()) throw EInvoiceParseError(NO_LINES_PDF_MESSAGE);
    return inv;
}

ParsedInvoice parse_invoice_pdf(const QString& file_path) {
    QPdfDocument doc(nullptr);
    const QPdfDocument::Error status = doc.load(file_path);
    if (status != QPdfDocument::Error::None) {
        const char* key = QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(status));
        throw EInvoiceParseError(QStringLiteral("Không mở được file PDF: ") +
                                 (key ? QString::fromLatin1(key) : QString::number(static_cast<int>(status))));
    }
    QStringList pages;
    for (int page = 0; page < doc.pageCount(); ++page) pages << doc.getAllText(page).text();
    return _parse_pdf_text(pages.join(QLatin1Char('\n')));
}

// ================================================================ dispatch and dates

ParsedInvoice parse_invoice_file(const QString& file_path) {
    const QString lower = file_path.toLower();
    if (lower.endsWith(QStringLiteral(".pdf"))) return parse_invoice_pdf(file_path);
    if (lower.endsWith(QStringLiteral(".zip"))) return parse_invoice_zip(file_path);
    return parse_invoice_xml(file_path);
}

std::optional<QString> normalize_invoice_date(const std::optional<QString>& raw) {
    if (!raw || raw->isEmpty()) return std::nullopt;
    QString s = raw->trimmed();
    const qsizetype t = s.indexOf(QLatin1Char('T'));
    if (t >= 0) s.truncate(t);
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression vn(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    if (iso.match(s).hasMatch()) return s;
    if (const auto m = vn.match(s); m.hasMatch())
        return m.captured(3) + QLatin1Char('-') + m.captured(2).rightJustified(2, QLatin1Char('0')) + QLatin1Char('-') +
               m.captured(1).rightJustified(2, QLatin1Char('0'));
    return std::nullopt;
}

std::optional<QString> calendar_invoice_date(const std::optional<QString>& raw) {
    const std::optional<QString> date = normalize_invoice_date(raw);
    if (!date || !QDate::fromString(*date, QStringLiteral("yyyy-MM-dd")).isValid()) return std::nullopt;
    return date;
}

// ================================================================ figures for booking

double effective_unit_price(const ParsedInvoiceLine& line) {
    if (line.quantity > 0 && line.amount > 0) return line.amount / line.quantity;
    return line.unit_price;
}

std::optional<std::vector<double>> allocate_line_vat(const std::vector<ParsedInvoiceLine>& lines,
                                                     const std::optional<std::vector<TaxSummaryEntry>>& tax_summary) {
    if (!tax_summary || tax_summary->empty()) return std::nullopt;
    // Rate -> tax, a later row of a rate replacing an earlier one in its place.
    std::vector<std::pair<double, double>> tax_by_rate;
    for (const TaxSummaryEntry& row : *tax_summary) {
        auto it =
            std::find_if(tax_by_rate.begin(), tax_by_rate.end(), [&](const auto& p) { return p.first == row.rate; });
        if (it == tax_by_rate.end())
            tax_by_rate.emplace_back(row.rate, row.tax);
        else
            it->second = row.tax;
    }
    std::vector<double> result(lines.size(), 0.0);
    for (const auto& [rate, tax] : tax_by_rate) {
        std::vector<size_t> idx;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].vat_rate == rate) idx.push_back(i);
        if (idx.empty()) continue;
        double running = 0;
        for (size_t k = 0; k + 1 < idx.size(); ++k) {
            const double share = std::nearbyint(lines[idx[k]].amount * rate / 100);
            result[idx[k]] = share;
            running += share;
        }
        result[idx.back()] = tax - running;
    }
    return result;
}

}  // namespace einvoice_import
