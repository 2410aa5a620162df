// Reading suppliers' electronic invoices: XML, the portal's ZIP, the provider's PDF.
#include "einvoice/einvoice_import.h"

#include "core/app_branding.h"
#include "core/bounded_read.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/xml_bounds.h"
#include "core/zip_archive.h"

#include <QBuffer>
#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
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

QString file_error_text(const QString& path, const QString& reason) {
    return QStringLiteral("Không mở được file: ") + path + QStringLiteral(" (") + reason + QStringLiteral(")");
}

// Opens the chosen file for reading: InvoiceFileError naming it when it
// cannot be opened or is no regular file.
void open_input(QFile& file) {
    const bounded_read::Opening opening = bounded_read::open_file(file);
    if (opening.not_regular())
        throw InvoiceFileError(bounded_read::not_regular_message(QFileInfo(file.fileName()).fileName()));
    if (!opening.opened()) throw InvoiceFileError(file_error_text(file.fileName(), opening.reason));
}

// The text shown for a figure's place: at most 40 characters of a name.
QString elided(const QString& text) { return outside_text::quoted(text, 40); }

QString too_large_text(const QString& source_name) {
    return QStringLiteral("File ") + source_name +
           QStringLiteral(" quá lớn (trên %1 MB), không đọc được.").arg(FILE_SIZE_LIMIT / (1024 * 1024));
}

// A read document, flat: its elements in document order, each before its
// descendants, so that the subtree of an element is the run from it up to
// its `end`. Nothing recurses over the nesting, and a search looks its name
// up in the sorted list of the elements of that name instead of walking the
// subtree, so that lines nested in lines cost no more than lines side by side.
struct Document {
    struct Element {
        int name = 0;    // index into by_name and with_text
        QString text;    // its own text
        int end = 0;     // one past the last element of its subtree
        int child = -1;  // the name of its first child element; -1 for none
    };
    std::vector<Element> elements;          // elements[0] is the document element
    QHash<QString, int> name_ids;           // local name in lower case -> index
    std::vector<std::vector<int>> by_name;  // the elements of each name, in document order
    // Those of them that have text, or an element inside (a field holding
    // one is refused where it is read).
    std::vector<std::vector<int>> with_text;
    std::vector<QString> spelled;  // each name as the file first writes it

    // The indices of the names (any letter case) for the searches below,
    // -1 for a name no element has: looked up once per reading.
    std::vector<int> ids(const QStringList& names) const {
        std::vector<int> out;
        for (const QString& name : names) out.push_back(name_ids.value(name.toLower(), -1));
        return out;
    }

    // The elements of name `id` in the subtree of `root`, in document order;
    // only those that have text when `need_text`.
    std::span<const int> named(int root, int id, bool need_text) const {
        if (id < 0) return {};
        const std::vector<int>& list = (need_text ? with_text : by_name)[static_cast<size_t>(id)];
        const auto first = std::lower_bound(list.begin(), list.end(), root);
        const auto last = std::lower_bound(first, list.end(), elements[static_cast<size_t>(root)].end);
        return {first, last};
    }

    // The elements with text of the first candidate that has any within
    // the subtree of `root`, the candidate order before the document order.
    std::span<const int> first_with_text(int root, const std::vector<int>& candidates) const {
        for (const int candidate : candidates)
            if (const std::span<const int> found = named(root, candidate, true); !found.empty()) return found;
        return {};
    }

    // The elements of the first name that finds any in the subtree of `root`.
    std::span<const int> first_found(int root, const std::vector<int>& names) const {
        for (const int name : names)
            if (const std::span<const int> found = named(root, name, false); !found.empty()) return found;
        return {};
    }
};

// Reads the whole document. A document that is not well-formed is refused
// with the reader's description of the fault; one that declares a DTD, or
// goes beyond the bounds on elements and nesting, naming the file.
Document read_document(QIODevice& source, const QString& source_name) {
    const QByteArray bytes = source.readAll();
    const QString dtd_message = QStringLiteral("File ") + source_name +
                                QStringLiteral(
                                    " có khai báo DTD (DOCTYPE), điều mà hóa đơn điện tử không có: file "
                                    "không được đọc.");
    // Nested past MAX_XML_DEPTH (the scan's bound too): all before the element
    // too deep passed the scan, and the reader refuses at it in its own words.
    static_assert(MAX_XML_DEPTH == xml_bounds::MAX_DEPTH);
    if (const std::optional<xml_bounds::Excess> excess = xml_bounds::excess(bytes);
        excess && excess->kind != xml_bounds::Excess::Kind::depth) {
        if (excess->kind == xml_bounds::Excess::Kind::dtd) throw EInvoiceParseError(dtd_message);
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + QStringLiteral(": ") + excess->description +
                                 QStringLiteral(", không đọc được."));
    }
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(true);
    Document doc;
    bool have_root = false;
    std::vector<int> open;        // the elements not yet closed, innermost last
    std::vector<bool> had_child;  // whether each open element has a child element yet
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) throw EInvoiceParseError(dtd_message);
        if (token == QXmlStreamReader::StartElement) {
            if (open.empty()) {
                if (have_root) break;  // the reader reports a second root itself
                have_root = true;
            }
            if (doc.elements.size() >= static_cast<size_t>(MAX_XML_ELEMENTS))
                throw EInvoiceParseError(QStringLiteral("File ") + source_name +
                                         QStringLiteral(" có quá nhiều phần tử XML (trên %1), không đọc được.")
                                             .arg(numtext::money(MAX_XML_ELEMENTS)));
            if (open.size() >= static_cast<size_t>(MAX_XML_DEPTH))
                throw EInvoiceParseError(QStringLiteral("File ") + source_name +
                                         QStringLiteral(" có các phần tử XML lồng nhau quá sâu (trên %1 cấp), không "
                                                        "đọc được.")
                                             .arg(MAX_XML_DEPTH));
            const QString name = reader.name().toString().toLower();
            auto id = doc.name_ids.constFind(name);
            if (id == doc.name_ids.cend()) {
                id = doc.name_ids.insert(name, static_cast<int>(doc.by_name.size()));
                doc.by_name.emplace_back();
                doc.spelled.push_back(reader.name().toString());
            }
            const int index = static_cast<int>(doc.elements.size());
            if (!open.empty() && !had_child.back()) {
                had_child.back() = true;
                doc.elements[static_cast<size_t>(open.back())].child = *id;
            }
            doc.elements.push_back({*id, QString(), 0, -1});
            doc.by_name[static_cast<size_t>(*id)].push_back(index);
            open.push_back(index);
            had_child.push_back(false);
        } else if (token == QXmlStreamReader::EndElement) {
            doc.elements[static_cast<size_t>(open.back())].end = static_cast<int>(doc.elements.size());
            open.pop_back();
            had_child.pop_back();
        } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
            if (!open.empty() && !had_child.back())
                doc.elements[static_cast<size_t>(open.back())].text += reader.text();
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
    doc.with_text.resize(doc.by_name.size());
    for (size_t i = 0; i < doc.elements.size(); ++i) {
        Document::Element& element = doc.elements[i];
        // Compared with the catalogues and stored composed, however the file
        // wrote it, on one line and without control or format characters.
        if (!element.text.isEmpty()) element.text = outside_text::cleaned(element.text);
        if (element.child >= 0 || non_empty(element.text))
            doc.with_text[static_cast<size_t>(element.name)].push_back(static_cast<int>(i));
    }
    return doc;
}

// Refuses a record holding a figure that is not finite or is larger than
// any amount the books take, naming the file and the figure's place.
void check_figures(const ParsedInvoice& inv, const QString& source_name) {
    // A figure in another currency is booked at its rate: bounded in đồng.
    const double rate = inv.currency && inv.in_currency ? inv.currency->rate : 1;
    // `place` gives the figure's place in the file, worked out only for a refusal.
    const auto refuse_if_bad = [&](double value, const auto& place, const char* what) {
        if (std::isfinite(value) && std::abs(value) * rate <= numtext::MAX_AMOUNT) return;
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + place() + QStringLiteral(": ") +
                                 QString::fromUtf8(what) + QStringLiteral(" không phải số hợp lệ hoặc vượt quá ") +
                                 numtext::money(numtext::MAX_AMOUNT) +
                                 (rate != 1 ? QStringLiteral(" đồng khi quy đổi theo tỷ giá.") : QStringLiteral(".")));
    };
    for (size_t i = 0; i < inv.lines.size(); ++i) {
        const ParsedInvoiceLine& line = inv.lines[i];
        const auto place = [&] {
            return QStringLiteral(", dòng hàng %1 (%2)")
                .arg(numtext::integer(static_cast<long long>(i + 1)), elided(line.name));
        };
        refuse_if_bad(line.quantity, place, "số lượng");
        refuse_if_bad(line.unit_price, place, "đơn giá");
        refuse_if_bad(line.vat_rate, place, "thuế suất");
        refuse_if_bad(line.amount, place, "thành tiền");
    }
    if (inv.tax_summary)
        for (size_t i = 0; i < inv.tax_summary->size(); ++i) {
            const TaxSummaryEntry& group = (*inv.tax_summary)[i];
            const auto place = [&] {
                return QStringLiteral(", dòng tổng hợp theo thuế suất %1")
                    .arg(numtext::integer(static_cast<long long>(i + 1)));
            };
            refuse_if_bad(group.rate, place, "thuế suất");
            refuse_if_bad(group.amount, place, "thành tiền");
            refuse_if_bad(group.tax, place, "tiền thuế");
        }
    for (const auto& [stated, what] :
         {std::pair{inv.goods_total, "tổng tiền chưa thuế"}, std::pair{inv.vat_total, "tổng tiền thuế"}})
        if (stated)
            refuse_if_bad(
                *stated, [] { return QString(); }, what);
    if (inv.total_payable)
        refuse_if_bad(
            *inv.total_payable, [] { return QString(); }, "tổng tiền thanh toán");
    for (size_t i = 0; i < inv.fees.size(); ++i)
        refuse_if_bad(
            inv.fees[i].amount,
            [&] { return QStringLiteral(", khoản phí %1").arg(numtext::integer(static_cast<long long>(i + 1))); },
            "tiền phí");
}

// Refuses a text read longer than a form takes: a code or number over
// MAX_CODE characters, a name, unit or address over MAX_TEXT.
void check_texts(const ParsedInvoice& inv, const QString& source_name) {
    const auto refuse_if_long = [&](const std::optional<QString>& text, qsizetype limit, const QString& place,
                                    const char* what) {
        if (!text || text->size() <= limit) return;
        throw EInvoiceParseError(
            QStringLiteral("File ") + source_name + place + QStringLiteral(": ") + QString::fromUtf8(what) +
            QStringLiteral(" dài hơn %1 ký tự, không đọc được.").arg(numtext::money(static_cast<double>(limit))));
    };
    const qsizetype code = outside_text::MAX_CODE, text = outside_text::MAX_TEXT;
    refuse_if_long(inv.seller_name, text, QString(), "tên người bán");
    refuse_if_long(inv.seller_tax_code, code, QString(), "mã số thuế người bán");
    refuse_if_long(inv.seller_address, text, QString(), "địa chỉ người bán");
    refuse_if_long(inv.buyer_name, text, QString(), "tên người mua");
    refuse_if_long(inv.buyer_tax_code, code, QString(), "mã số thuế người mua");
    refuse_if_long(inv.buyer_address, text, QString(), "địa chỉ người mua");
    refuse_if_long(inv.invoice_no, code, QString(), "số hóa đơn");
    refuse_if_long(inv.invoice_serial, code, QString(), "ký hiệu hóa đơn");
    refuse_if_long(inv.invoice_date, code, QString(), "ngày lập");
    refuse_if_long(inv.amount_in_words, text, QString(), "số tiền viết bằng chữ");
    if (inv.currency) refuse_if_long(inv.currency->code, code, QString(), "đơn vị tiền tệ");
    for (size_t i = 0; i < inv.fees.size(); ++i)
        refuse_if_long(inv.fees[i].name, text,
                       QStringLiteral(", khoản phí %1").arg(numtext::integer(static_cast<long long>(i + 1))),
                       "tên khoản phí");
    for (size_t i = 0; i < inv.lines.size(); ++i) {
        const QString place = QStringLiteral(", dòng hàng %1 (%2)")
                                  .arg(numtext::integer(static_cast<long long>(i + 1)), elided(inv.lines[i].name));
        refuse_if_long(inv.lines[i].name, text, place, "tên hàng");
        refuse_if_long(inv.lines[i].unit, code, place, "đơn vị tính");
        refuse_if_long(inv.lines[i].vat_rate_text, code, place, "thuế suất");
    }
}

// Whether two amounts of an invoice are the same: written with at most a few
// decimals, summed in long double, they agree to half a hundredth.
bool same_amount(long double a, long double b) { return std::abs(a - b) <= 0.005L; }

QString money_text(long double value) { return numtext::money(static_cast<double>(value), 2); }

const QString NOT_READ_TAIL = QStringLiteral(" Hóa đơn không được đọc; hãy kiểm tra lại file với người bán.");

// What a group's VAT may be once rounded, in units of `unit`: from `low` to
// `high`, the VAT of each line rounded (a tie either way) and summed, or the
// group's VAT rounded.
struct Rounded {
    long double low = 0, high = 0;
    void add(long double vat, long double unit) {
        const long double units = vat / unit, slack = 1e-7L;
        low += std::ceil(units - 0.5L - slack);
        high += std::floor(units + 0.5L + slack);
    }
    bool holds(long double units) const { return units >= low - 1e-6L && units <= high + 1e-6L; }
};

// Refuses lines whose rates are not the invoice's own, or groups whose
// figures are not their lines': each line of an amount has the rate of one
// of the rate groups (by _rate_key: a "KCT" line is none of a 10 % group's),
// no two groups have one rate, the lines of each group add up to its amount
// (trade discounts taken off), and each group's VAT is what rounding gives
// of its amount × its rate, none for a group of no VAT (0 %, KCT, KKKNT):
// the VAT of its lines each rounded and summed, or the group's VAT rounded,
// to the đồng (to the cent where the VAT is written with decimals). A line
// whose VAT is whole allows nothing, so lines of 1 đồng allow what their
// rounding gives, not a đồng each. The VAT booked of a line is then its
// group's stated VAT. An invoice without groups is not checked.
void check_rate_groups(const ParsedInvoice& inv, const QString& source_name) {
    if (!inv.tax_summary || inv.tax_summary->empty()) return;
    const QString file = QStringLiteral("File ") + source_name;
    const auto group_place = [](size_t g) {
        return QStringLiteral(", dòng tổng hợp theo thuế suất %1").arg(numtext::integer(static_cast<long long>(g + 1)));
    };
    QStringList keys;
    for (size_t g = 0; g < inv.tax_summary->size(); ++g) {
        const TaxSummaryEntry& group = (*inv.tax_summary)[g];
        const QString key = _rate_key(group.rate_text);
        if (keys.contains(key))
            throw EInvoiceParseError(
                file + QStringLiteral(": bảng tổng hợp ghi hai lần thuế suất %1.").arg(elided(group.rate_text)) +
                NOT_READ_TAIL);
        keys << key;
        if (group.rate == 0 && group.tax != 0)
            throw EInvoiceParseError(file + group_place(g) +
                                     QStringLiteral(": thuế suất %1 mà ghi tiền thuế %2.")
                                         .arg(elided(group.rate_text), numtext::money(group.tax, 2)) +
                                     NOT_READ_TAIL);
    }
    std::vector<long double> sums(keys.size(), 0.0L);
    // The unit each group's VAT is rounded to: the đồng (or a currency's
    // unit), a hundredth of it where the group writes its VAT with decimals.
    std::vector<long double> units(keys.size(), 1.0L);
    for (size_t g = 0; g < keys.size(); ++g) {
        const double tax = (*inv.tax_summary)[g].tax;
        if (std::abs(tax - std::nearbyint(tax)) > 0.005) units[g] = 0.01L;
    }
    std::vector<Rounded> by_line(keys.size());
    for (size_t i = 0; i < inv.lines.size(); ++i) {
        const ParsedInvoiceLine& line = inv.lines[i];
        if (line.amount == 0) continue;  // a note, a line given away: no VAT of its own
        const QString place = QStringLiteral(", dòng hàng %1 (%2)")
                                  .arg(numtext::integer(static_cast<long long>(i + 1)), elided(line.name));
        if (line.vat_rate_text.isEmpty())
            throw EInvoiceParseError(file + place +
                                     QStringLiteral(": không ghi thuế suất, trong khi hóa đơn tổng hợp tiền thuế theo "
                                                    "thuế suất.") +
                                     NOT_READ_TAIL);
        const qsizetype g = keys.indexOf(_rate_key(line.vat_rate_text));
        if (g < 0) {
            QStringList written;
            for (const TaxSummaryEntry& group : *inv.tax_summary) written << elided(group.rate_text);
            throw EInvoiceParseError(
                file + place +
                QStringLiteral(": thuế suất %1 không có trong bảng tổng hợp theo thuế suất của hóa "
                               "đơn (%2).")
                    .arg(elided(line.vat_rate_text), written.join(QStringLiteral(", "))) +
                NOT_READ_TAIL);
        }
        sums[static_cast<size_t>(g)] += signed_amount(line);
        by_line[static_cast<size_t>(g)].add(static_cast<long double>(signed_amount(line)) * line.vat_rate / 100,
                                            units[static_cast<size_t>(g)]);
    }
    for (size_t g = 0; g < sums.size(); ++g) {
        const TaxSummaryEntry& group = (*inv.tax_summary)[g];
        if (!same_amount(sums[g], group.amount))
            throw EInvoiceParseError(
                file +
                QStringLiteral(": các dòng hàng thuế suất %1 cộng lại %2, khác thành tiền của thuế suất này ghi "
                               "trên hóa đơn (%3).")
                    .arg(elided(group.rate_text), money_text(sums[g]), numtext::money(group.amount, 2)) +
                NOT_READ_TAIL);
        const long double vat = static_cast<long double>(group.amount) * group.rate / 100;
        Rounded whole;
        whole.add(vat, units[g]);
        const long double stated = group.tax / units[g];
        if (!by_line[g].holds(stated) && !whole.holds(stated)) {
            const auto range = [&](const Rounded& r) {
                return r.low == r.high ? money_text(r.low * units[g])
                                       : QStringLiteral("từ %1 đến %2")
                                             .arg(money_text(r.low * units[g]), money_text(r.high * units[g]));
            };
            throw EInvoiceParseError(
                file + group_place(g) +
                QStringLiteral(" (%1): tiền thuế %2 khác thành tiền %3 × %4% = %5, không phải số làm tròn của nó "
                               "(làm tròn từng dòng hàng cho %6, cả nhóm cho %7).")
                    .arg(elided(group.rate_text), numtext::money(group.tax, 2), numtext::money(group.amount, 2),
                         numtext::g(group.rate), money_text(vat), range(by_line[g]), range(whole)) +
                NOT_READ_TAIL);
        }
    }
}

// Refuses an invoice whose fees, or whose goods, VAT and fees together, come
// to more than any voucher of the books holds (each figure within it, three
// fees of 900,000,000,000 still came to 2,700,000,000,000), in đồng at its
// rate.
void check_sums(const ParsedInvoice& inv, const QString& source_name) {
    const long double rate = inv.currency && inv.in_currency ? inv.currency->rate : 1;
    long double fees = 0, goods = 0, taxes = 0;
    for (const InvoiceFee& fee : inv.fees) fees += fee.amount;
    for (const ParsedInvoiceLine& line : inv.lines) goods += signed_amount(line);
    if (inv.tax_summary && !inv.tax_summary->empty())
        for (const TaxSummaryEntry& group : *inv.tax_summary) taxes += group.tax;
    else
        taxes = inv.vat_total.value_or(0);
    const QString in_dong = rate != 1 ? QStringLiteral(" đồng khi quy đổi theo tỷ giá") : QString();
    const auto refuse_above = [&](long double sum, const QString& what) {
        if (std::abs(sum * rate) <= numtext::MAX_AMOUNT) return;
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + QStringLiteral(": ") + what +
                                 QStringLiteral(" là %1, vượt quá %2%3.")
                                     .arg(money_text(sum), numtext::money(numtext::MAX_AMOUNT), in_dong) +
                                 NOT_READ_TAIL);
    };
    refuse_above(fees, QStringLiteral("các khoản phí cộng lại"));
    refuse_above(goods + taxes + fees, QStringLiteral("tiền hàng, tiền thuế và các khoản phí cộng lại"));
}

// Refuses an invoice whose totals are not its rate groups': its lines add up
// to their amounts, the total before VAT (TgTCThue) is their amounts, the
// total VAT (TgTThue) their VAT, and the total payable (TgTTTBSo) what its
// lines, the groups' VAT and its fees book, each where the file states it (a
// payable of 0 is none). An invoice without groups is not checked.
void check_totals(const ParsedInvoice& inv, const QString& source_name) {
    if (!inv.tax_summary || inv.tax_summary->empty()) return;
    long double lines = 0, amounts = 0, taxes = 0;
    for (const ParsedInvoiceLine& line : inv.lines) lines += signed_amount(line);
    for (const TaxSummaryEntry& group : *inv.tax_summary) {
        amounts += group.amount;
        taxes += group.tax;
    }
    const QString file = QStringLiteral("File ") + source_name + QStringLiteral(": ");
    if (!same_amount(lines, amounts))
        throw EInvoiceParseError(
            file +
            QStringLiteral("các dòng hàng cộng lại %1, khác tổng thành tiền theo thuế suất ghi trên "
                           "hóa đơn (%2).")
                .arg(money_text(lines), money_text(amounts)) +
            NOT_READ_TAIL);
    if (inv.goods_total && !same_amount(*inv.goods_total, amounts))
        throw EInvoiceParseError(
            file +
            QStringLiteral("tổng tiền chưa thuế ghi trên hóa đơn (%1) khác tổng thành tiền theo các "
                           "thuế suất (%2).")
                .arg(numtext::money(*inv.goods_total, 2), money_text(amounts)) +
            NOT_READ_TAIL);
    if (inv.vat_total && !same_amount(*inv.vat_total, taxes))
        throw EInvoiceParseError(
            file +
            QStringLiteral("tổng tiền thuế ghi trên hóa đơn (%1) khác tổng tiền thuế theo các thuế suất (%2).")
                .arg(numtext::money(*inv.vat_total, 2), money_text(taxes)) +
            NOT_READ_TAIL);
    const long double fees = fees_total(inv);
    if (inv.total_payable && *inv.total_payable != 0 && !same_amount(lines + taxes + fees, *inv.total_payable))
        throw EInvoiceParseError(
            file +
            (fees == 0 ? QStringLiteral("các dòng hàng cộng lại %1, cùng tiền thuế theo các thuế suất %2 là %3, "
                                        "khác tổng tiền thanh toán ghi trên hóa đơn (%4).")
                             .arg(money_text(lines), money_text(taxes), money_text(lines + taxes),
                                  numtext::money(*inv.total_payable, 2))
                       : QStringLiteral("các dòng hàng cộng lại %1, cùng tiền thuế theo các thuế suất %2 và các khoản "
                                        "phí %3 là %4, khác tổng tiền thanh toán ghi trên hóa đơn (%5).")
                             .arg(money_text(lines), money_text(taxes), money_text(fees),
                                  money_text(lines + taxes + fees), numtext::money(*inv.total_payable, 2))) +
            NOT_READ_TAIL);
}

// Whether a currency text names the đồng.
bool is_dong(const QString& currency) {
    const QString code = currency.trimmed().toUpper();
    return code == QLatin1String("VND") || code == QStringLiteral("VNĐ");
}

// The rate of an invoice in another currency: a figure above 0, at most
// MAX_EXCHANGE_RATE; the file is refused naming its currency otherwise.
InvoiceCurrency read_rate(const QString& currency, const std::optional<QString>& rate_text,
                          const QString& source_name) {
    const std::optional<double> rate = rate_text ? _parse_number(rate_text) : std::nullopt;
    if (rate && std::isfinite(*rate) && *rate > 0 && *rate <= MAX_EXCHANGE_RATE) return {currency, *rate, 0};
    const QString given = rate_text
                              ? QStringLiteral("ghi tỷ giá (TGia) \"%1\" không đọc được thành số từ trên 0 đến %2")
                                    .arg(elided(*rate_text), numtext::money(MAX_EXCHANGE_RATE))
                              : QStringLiteral("không ghi tỷ giá (TGia)");
    throw EInvoiceParseError(QStringLiteral("File ") + source_name + QStringLiteral(": hóa đơn ghi bằng ngoại tệ \"") +
                             elided(currency) + QStringLiteral("\" nhưng ") + given +
                             QStringLiteral(", nên không quy đổi được ra đồng.") + NOT_READ_TAIL);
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

std::optional<double> _parse_number(const std::optional<QString>& text) {
    if (!text) return 0;
    QString cleaned = text->trimmed();
    if (cleaned.isEmpty()) return 0;
    // "," only between groups of three digits of the whole part.
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(?:,\\d{3})+(?:\\.\\d*)?$"));
    if (cleaned.contains(QLatin1Char(','))) {
        if (!grouped.match(cleaned).hasMatch()) return std::nullopt;
        cleaned.remove(QLatin1Char(','));
    }
    double v = 0;
    if (!read_plain_number(cleaned, v)) return std::nullopt;
    return v;
}

std::optional<double> _parse_vat_rate(const std::optional<QString>& text) {
    if (!text || text->trimmed().isEmpty()) return 0;
    const QString t = text->trimmed();
    if (t.compare(QLatin1String("KCT"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("KKKNT"), Qt::CaseInsensitive) == 0)
        return 0;
    // ASCII digits only ("\\d" would take other scripts' digits too).
    static const QRegularExpression listed(QStringLiteral("^(0|5|8|10)(?:\\.0+)?%?$"));
    static const QRegularExpression other(QStringLiteral("^KHAC:([0-9]{1,2}(?:\\.[0-9]+)?)%$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto m = listed.match(t); m.hasMatch()) return m.captured(1).toDouble();
    if (const auto m = other.match(t); m.hasMatch()) return m.captured(1).toDouble();
    return std::nullopt;
}

QString _rate_key(const QString& rate_text) {
    const QString t = rate_text.trimmed().toUpper();
    if (t == QLatin1String("KCT") || t == QLatin1String("KKKNT")) return t;
    if (t.isEmpty()) return QString();
    const std::optional<double> rate = _parse_vat_rate(t);
    return rate ? numtext::g(*rate) : QString();
}

ParsedInvoice _parse_invoice_xml_source(QIODevice& source, const QString& source_name) {
    const Document doc = read_document(source, source_name);
    const auto ids = [&doc](const QStringList& names) { return doc.ids(names); };
    ParsedInvoice inv;

    // A fact the invoice states once, in one element of its place: a second
    // element of that name there (with text, for a value) says two things of
    // it, and refuses the file naming the element, instead of the first
    // being taken without a word.
    const auto refuse_twice = [&](std::span<const int> found, const QString& place) {
        const Document::Element& first = doc.elements[static_cast<size_t>(found[0])];
        const Document::Element& second = doc.elements[static_cast<size_t>(found[1])];
        QString values;
        if (non_empty(first.text) && non_empty(second.text))
            values =
                QStringLiteral(" (\"%1\" và \"%2\")").arg(elided(first.text.trimmed()), elided(second.text.trimmed()));
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + place + QStringLiteral(": phần tử ") +
                                 elided(doc.spelled[static_cast<size_t>(first.name)]) +
                                 QStringLiteral(" xuất hiện hai lần") + values +
                                 QStringLiteral(", không biết lấy giá trị nào. Hóa đơn không được đọc; hãy kiểm tra "
                                                "lại file với người bán."));
    };
    // A field holding an element of its own ("0101234567<b/>-001", "1<b/>23")
    // is read otherwise by every viewer than by its own text: refused,
    // naming it, instead of its first piece being taken.
    const auto refuse_split = [&](const Document::Element& field, const QString& place) {
        throw EInvoiceParseError(
            QStringLiteral("File ") + source_name + place + QStringLiteral(": phần tử ") +
            elided(doc.spelled[static_cast<size_t>(field.name)]) + QStringLiteral(" chứa phần tử con ") +
            elided(doc.spelled[static_cast<size_t>(field.child)]) +
            QStringLiteral(" xen giữa giá trị của nó, không biết đọc giá trị nào.") + NOT_READ_TAIL);
    };
    // The trimmed text of the first candidate that has one within `root`.
    const auto text_in = [&](int root, const std::vector<int>& names,
                             const QString& place = QString()) -> std::optional<QString> {
        const std::span<const int> found = doc.first_with_text(root, names);
        if (found.empty()) return std::nullopt;
        for (const int e : found)
            if (doc.elements[static_cast<size_t>(e)].child >= 0)
                refuse_split(doc.elements[static_cast<size_t>(e)], place);
        if (found.size() > 1) refuse_twice(found, place);
        return doc.elements[static_cast<size_t>(found.front())].text.trimmed();
    };
    // The one element of the first name that finds any within `root`.
    const auto block_in = [&](int root, const std::vector<int>& names) -> std::optional<int> {
        const std::span<const int> found = doc.first_found(root, names);
        if (found.empty()) return std::nullopt;
        if (found.size() > 1) refuse_twice(found, QString());
        return found.front();
    };

    // The invoice's data, never the signatures beside it, names the parties
    // and holds the lines; a document without the data element is read whole.
    const int data = block_in(0, ids({QStringLiteral("dlhdon")})).value_or(0);

    if (const std::optional<int> seller = block_in(data, ids(SELLER_TAG_CANDIDATES))) {
        inv.seller_name = text_in(*seller, ids(SELLER_NAME_CANDIDATES));
        inv.seller_tax_code = text_in(*seller, ids(SELLER_TAXCODE_CANDIDATES));
        inv.seller_address = text_in(*seller, ids(SELLER_ADDRESS_CANDIDATES));
    }
    if (const std::optional<int> buyer = block_in(data, ids(BUYER_TAG_CANDIDATES))) {
        inv.buyer_name = text_in(*buyer, ids(BUYER_NAME_CANDIDATES));
        inv.buyer_tax_code = text_in(*buyer, ids(BUYER_TAXCODE_CANDIDATES));
        inv.buyer_address = text_in(*buyer, ids(BUYER_ADDRESS_CANDIDATES));
    }
    inv.invoice_no = text_in(data, ids(INVOICE_NO_CANDIDATES));
    inv.invoice_date = text_in(data, ids(INVOICE_DATE_CANDIDATES));
    inv.invoice_serial = text_in(data, ids(INVOICE_SERIAL_CANDIDATES));
    if (const std::optional<QString> currency = text_in(data, ids({QStringLiteral("dvtte")}));
        currency && !is_dong(*currency))
        inv.currency = read_rate(*currency, text_in(data, ids({QStringLiteral("tgia")})), source_name);
    inv.in_currency = inv.currency.has_value();

    // A figure written but not readable exactly refuses the file, naming it
    // and its place.
    const auto figure = [&](int root, const std::vector<int>& names, const QString& place, const char* what) {
        const std::optional<QString> text = text_in(root, names, place);
        if (const std::optional<double> value = _parse_number(text)) return *value;
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + place + QStringLiteral(": ") +
                                 QString::fromUtf8(what) + QStringLiteral(" \"") + elided(*text) +
                                 QStringLiteral("\" không phải số viết liền với dấu chấm thập phân (như 1500000.5), "
                                                "không đọc được."));
    };
    // A rate written otherwise than the format writes rates refuses the file.
    const auto rate = [&](const std::optional<QString>& text, const QString& place) {
        if (const std::optional<double> value = _parse_vat_rate(text)) return *value;
        throw EInvoiceParseError(QStringLiteral("File ") + source_name + place + QStringLiteral(": thuế suất \"") +
                                 elided(*text) +
                                 QStringLiteral("\" không phải thuế suất của hóa đơn điện tử (0%, 5%, 8%, 10%, KCT, "
                                                "KKKNT), không đọc được."));
    };
    const std::vector<int> name = ids(NAME_CANDIDATES), unit = ids(UNIT_CANDIDATES),
                           quantity = ids(QUANTITY_CANDIDATES), unit_price = ids(UNIT_PRICE_CANDIDATES),
                           vat_rate = ids(VAT_RATE_CANDIDATES), amount = ids(AMOUNT_CANDIDATES),
                           nature = ids({QStringLiteral("tchat")});
    for (const int e : doc.first_found(data, ids(LINE_ITEM_TAG_CANDIDATES))) {
        const QString number = numtext::integer(static_cast<long long>(inv.lines.size() + 1));
        const std::optional<QString> line_name = text_in(e, name, QStringLiteral(", dòng hàng %1").arg(number));
        if (!line_name) continue;
        ParsedInvoiceLine line;
        line.name = *line_name;
        const QString place = QStringLiteral(", dòng hàng %1 (%2)").arg(number, elided(line.name));
        line.unit = text_in(e, unit, place).value_or(QString());
        line.quantity = figure(e, quantity, place, "số lượng");
        line.unit_price = figure(e, unit_price, place, "đơn giá");
        const std::optional<QString> rate_text = text_in(e, vat_rate, place);
        line.vat_rate = rate(rate_text, place);
        line.vat_rate_text = rate_text.value_or(QString());
        line.amount = figure(e, amount, place, "thành tiền");
        line.discount = text_in(e, nature, place) == QStringLiteral("3");
        inv.lines.push_back(std::move(line));
    }
    if (inv.lines.empty()) throw EInvoiceParseError(NO_LINES_XML_MESSAGE);

    const std::vector<int> group_rate = ids({QStringLiteral("tsuat")}), group_amount = ids({QStringLiteral("thtien")}),
                           group_tax = ids({QStringLiteral("tthue")});
    std::vector<TaxSummaryEntry> summary;
    for (const int group : doc.first_found(data, ids({QStringLiteral("ltsuat")}))) {
        const QString place = QStringLiteral(", dòng tổng hợp theo thuế suất %1")
                                  .arg(numtext::integer(static_cast<long long>(summary.size() + 1)));
        TaxSummaryEntry entry;
        const std::optional<QString> rate_text = text_in(group, group_rate, place);
        if (!rate_text)
            throw EInvoiceParseError(QStringLiteral("File ") + source_name + place +
                                     QStringLiteral(": không ghi thuế suất, không đọc được."));
        entry.rate = rate(rate_text, place);
        entry.rate_text = *rate_text;
        entry.amount = figure(group, group_amount, place, "thành tiền");
        entry.tax = figure(group, group_tax, place, "tiền thuế");
        summary.push_back(entry);
    }
    inv.tax_summary = std::move(summary);
    inv.total_payable = figure(data, ids({QStringLiteral("tgtttbso")}), QString(), "tổng tiền thanh toán");
    if (text_in(data, ids({QStringLiteral("tgtcthue")})))
        inv.goods_total = figure(data, ids({QStringLiteral("tgtcthue")}), QString(), "tổng tiền chưa thuế");
    if (text_in(data, ids({QStringLiteral("tgtthue")})))
        inv.vat_total = figure(data, ids({QStringLiteral("tgtthue")}), QString(), "tổng tiền thuế");
    inv.amount_in_words = text_in(data, ids({QStringLiteral("tgtttbchu")}));
    const std::vector<int> fee_name = ids({QStringLiteral("tlphi")}), fee_amount = ids({QStringLiteral("tphi")});
    int fee_number = 0;
    for (const int fee : doc.first_found(data, ids({QStringLiteral("lphi")}))) {
        // An invoice charges a handful of fees: 300,000 of one đồng, within
        // every other bound, once made a voucher of as many lines.
        if (fee_number == MAX_FEES)
            throw EInvoiceParseError(
                QStringLiteral("File ") + source_name +
                QStringLiteral(": hóa đơn ghi hơn %1 khoản phí (LPhi), nhiều hơn một hóa đơn có.").arg(MAX_FEES) +
                NOT_READ_TAIL);
        const QString place =
            QStringLiteral(", khoản phí %1").arg(numtext::integer(static_cast<long long>(++fee_number)));
        const std::optional<QString> named = text_in(fee, fee_name, place);
        const double amount = figure(fee, fee_amount, place, "tiền phí");
        if (amount < 0)
            throw EInvoiceParseError(QStringLiteral("File ") + source_name + place +
                                     QStringLiteral(": tiền phí âm (%1).").arg(numtext::money(amount, 2)) +
                                     NOT_READ_TAIL);
        if (amount == 0) continue;  // a fee listed at nothing
        inv.fees.push_back({named.value_or(QStringLiteral("Phí")), amount});
    }
    check_figures(inv, source_name);
    check_sums(inv, source_name);
    check_texts(inv, source_name);
    check_totals(inv, source_name);
    check_rate_groups(inv, source_name);
    return inv;
}

ParsedInvoice parse_invoice_xml(const QString& file_path) {
    QFile file(file_path);
    open_input(file);
    const QString name = QFileInfo(file_path).fileName();
    // Read under the cap whatever the file claims to be (a pipe has no size).
    std::optional<QByteArray> data = bounded_read::read_at_most(file, FILE_SIZE_LIMIT);
    if (!data) throw EInvoiceParseError(too_large_text(name));
    QBuffer buffer(&*data);
    buffer.open(QIODevice::ReadOnly);
    return _parse_invoice_xml_source(buffer, name);
}

// ================================================================ ZIP

ParsedInvoice parse_invoice_zip(const QString& file_path) {
    {
        QFile probe(file_path);
        open_input(probe);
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

    const QString source_name =
        elided(names[chosen]) + QStringLiteral(" trong file ") + QFileInfo(file_path).fileName();
    QByteArray data;
    try {
        data = archive->read(chosen, FILE_SIZE_LIMIT);
    } catch (const zip_archive::MemberTooLarge&) {
        throw EInvoiceParseError(too_large_text(source_name));
    } catch (const zip_archive::ZipError& e) {
        throw InvoiceFileError(file_error_text(file_path + QStringLiteral(" → ") + elided(names[chosen]), e.message()));
    }
    archive.reset();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return _parse_invoice_xml_source(buffer, source_name);
}

// ================================================================ PDF

double _parse_vn_number(const QString& text) {
    if (text.isEmpty()) return 0;
    // "." only between groups of three digits, "," before the decimals.
    static const QRegularExpression form(QStringLiteral("^(?:\\d{1,3}(?:\\.\\d{3})+|\\d+)(?:,\\d+)?$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch()) return std::numeric_limits<double>::quiet_NaN();
    const QString cleaned = QString(trimmed).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0;
    return read_plain_number(cleaned, v) ? v : std::numeric_limits<double>::quiet_NaN();
}

ParsedInvoice _parse_pdf_text(const QString& raw_text) {
    // Each line composed, without control or format characters, trimmed.
    QStringList pieces = raw_text.split(QLatin1Char('\n'));
    for (QString& piece : pieces) piece = outside_text::cleaned(piece);
    const QString text = pieces.join(QLatin1Char('\n'));
    QStringList lines;
    for (const QString& t : pieces)
        if (!t.isEmpty()) lines << t;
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

namespace {

QString pdf_reader_program() {
    const QDir here(app_branding::program_dir());
    const QString beside = here.filePath(QStringLiteral("palvero_pdf_text"));
    if (QFileInfo(beside).isExecutable()) return beside;
    return QDir::cleanPath(here.filePath(QStringLiteral("../libexec/palvero/palvero_pdf_text")));
}

}  // namespace

QStringList _read_pdf_pages(const QString& file_path, int seconds) {
    const QString name = QFileInfo(file_path).fileName();
    QProcess reader;
    reader.setProgram(pdf_reader_program());
    reader.setArguments({file_path});
    reader.setStandardErrorFile(QProcess::nullDevice());
    reader.start(QIODevice::ReadOnly);
    if (!reader.waitForStarted())
        throw EInvoiceParseError(QStringLiteral("Không chạy được bộ đọc file PDF của chương trình (%1); hãy cài đặt "
                                                "lại chương trình.")
                                     .arg(reader.program()));
    if (!reader.waitForFinished(seconds * 1000)) {
        reader.kill();
        reader.waitForFinished();
        throw EInvoiceParseError(QStringLiteral("Không đọc xong file PDF %1 trong %2 giây: file có thể bị hỏng. Hãy "
                                                "dùng file XML gốc của hóa đơn.")
                                     .arg(name)
                                     .arg(seconds));
    }
    const QString damaged = QStringLiteral("Không đọc được file PDF %1: file bị hỏng.").arg(name);
    if (reader.exitStatus() != QProcess::NormalExit) throw EInvoiceParseError(damaged);
    const QByteArray out = reader.readAllStandardOutput();
    switch (static_cast<PdfTextExit>(reader.exitCode())) {
        case PdfTextExit::read:
            break;
        case PdfTextExit::load_failed:
            throw EInvoiceParseError(QStringLiteral("Không mở được file PDF: ") + QString::fromLatin1(out.left(64)));
        case PdfTextExit::too_many_pages:
            throw EInvoiceParseError(
                QStringLiteral("File PDF %1 có hơn %2 trang, không phải một hóa đơn.").arg(name).arg(MAX_PDF_PAGES));
        case PdfTextExit::too_much_text:
            throw EInvoiceParseError(QStringLiteral("File PDF %1 có hơn %2 ký tự chữ, không phải một hóa đơn.")
                                         .arg(name, numtext::money(static_cast<double>(MAX_PDF_TEXT_CHARS))));
        default:
            throw EInvoiceParseError(damaged);
    }
    QStringList pages;
    QDataStream stream(out);
    while (!stream.atEnd()) {
        QString page;
        stream >> page;
        if (stream.status() != QDataStream::Ok) throw EInvoiceParseError(damaged);
        pages << page;
    }
    return pages;
}

ParsedInvoice parse_invoice_pdf(const QString& file_path) {
    // The reader process opens the file itself; what is no regular file is
    // refused here first, naming it.
    if (bounded_read::check_file(file_path).not_regular())
        throw InvoiceFileError(bounded_read::not_regular_message(QFileInfo(file_path).fileName()));
    const QFileInfo info(file_path);
    if (info.size() > FILE_SIZE_LIMIT) throw EInvoiceParseError(too_large_text(info.fileName()));
    const QStringList pages = _read_pdf_pages(file_path, PDF_READ_SECONDS);
    ParsedInvoice inv = _parse_pdf_text(pages.join(QLatin1Char('\n')));
    check_figures(inv, info.fileName());
    check_texts(inv, info.fileName());
    return inv;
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
        // What rounding leaves goes to the last line of an amount: a line
        // stated at 0 (a promotion line) bears no VAT.
        size_t last = idx.back();
        for (auto it = idx.rbegin(); it != idx.rend(); ++it)
            if (lines[*it].amount != 0) {
                last = *it;
                break;
            }
        double running = 0;
        for (const size_t i : idx) {
            if (i == last) continue;
            const double share = std::nearbyint(lines[i].amount * rate / 100);
            result[i] = share;
            running += share;
        }
        result[last] = tax - running;
    }
    return result;
}

// ================================================================ currencies and fees

double fees_total(const ParsedInvoice& inv) {
    double total = 0;
    for (const InvoiceFee& fee : inv.fees) total += fee.amount;
    return total;
}

ParsedInvoice in_dong(const ParsedInvoice& inv) {
    if (!inv.currency || !inv.in_currency) return inv;
    const long double rate = inv.currency->rate;
    // Whole đồng, half away from zero, of a figure of a few decimals: the
    // product first cut to millionths, so that 0.5 is not 0.4999999.
    const auto dong = [rate](long double value) {
        return static_cast<double>(std::round(std::round(value * rate * 1e6L) / 1e6L));
    };
    ParsedInvoice out = inv;
    out.in_currency = false;

    long double goods = 0, taxes = 0;
    for (const ParsedInvoiceLine& line : inv.lines) goods += signed_amount(line);
    const bool grouped = inv.tax_summary && !inv.tax_summary->empty();
    if (grouped)
        for (const TaxSummaryEntry& group : *inv.tax_summary) taxes += group.tax;
    else
        taxes = inv.vat_total.value_or(0);
    const bool payable = inv.total_payable && *inv.total_payable != 0;
    out.currency->total = payable ? *inv.total_payable : static_cast<double>(goods + taxes + fees_total(inv));

    // The lines of each rate, rounded on their running sum: they add up to
    // their rate's amount rounded, each within a đồng of its own.
    QHash<QString, long double> running;
    long double goods_dong = 0;
    for (size_t i = 0; i < inv.lines.size(); ++i) {
        const ParsedInvoiceLine& line = inv.lines[i];
        long double& sum = running[_rate_key(line.vat_rate_text)];
        const double before = dong(sum);
        sum += signed_amount(line);
        const double share = dong(sum) - before;
        ParsedInvoiceLine& booked = out.lines[i];
        // A discount keeps the sign the file writes it with.
        booked.amount = line.discount && line.amount > 0 ? -share : share;
        booked.unit_price = line.unit_price * static_cast<double>(rate);
        goods_dong += share;
    }
    double taxes_dong = 0;
    if (grouped)
        for (TaxSummaryEntry& group : *out.tax_summary) {
            const auto found = running.constFind(_rate_key(group.rate_text));
            group.amount = found != running.cend() ? dong(*found) : dong(group.amount);
            group.tax = dong(group.tax);
            taxes_dong += group.tax;
        }
    for (InvoiceFee& fee : out.fees) fee.amount = dong(fee.amount);
    if (out.goods_total)
        out.goods_total = grouped ? [&] {
            double sum = 0;
            for (const TaxSummaryEntry& group : *out.tax_summary) sum += group.amount;
            return sum;
        }()
                                  : static_cast<double>(goods_dong);
    if (out.vat_total) out.vat_total = grouped ? taxes_dong : dong(*inv.vat_total);
    if (payable)
        out.total_payable =
            static_cast<double>(goods_dong) + (grouped ? taxes_dong : out.vat_total.value_or(0)) + fees_total(out);
    return out;
}

}  // namespace einvoice_import
