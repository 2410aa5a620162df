#pragma once
// Reading suppliers' electronic invoices into one record.
//
// Three kinds of file carry an invoice: the tax authority's XML data file,
// the ZIP archive the tax portal gives for one invoice (its XML inside), and
// the PDF copy of one provider's layout. parse_invoice_file picks the reader
// by the file name and returns a ParsedInvoice; a file whose content cannot
// be read as an invoice is refused with an EInvoiceParseError carrying the
// message for the user. A file that cannot be opened at all, or a damaged or
// encrypted member of an archive, fails with an InvoiceFileError instead.
//
// The readers keep no state, touch no database and may run on any thread.
// What they read is bounded: a file, or an archive member once unpacked,
// holds at most FILE_SIZE_LIMIT bytes; an XML document declares no DTD (so
// no entity is ever expanded or fetched) and stays within MAX_XML_ELEMENTS
// and MAX_XML_DEPTH; each is refused otherwise, naming the file.
//
// Texts of the record are trimmed or absent, never empty; figures are 0 when
// missing, and a figure that is not written exactly, is not finite or whose
// size exceeds numtext::MAX_AMOUNT (amounts, quantities, prices, rates, the
// tax summary and the total) refuses the file naming it and the line, and so
// do fees summed, or goods, VAT and fees summed, above that size, and more
// than MAX_FEES fees; rates
// are percentages (10 means 10 %). Of an XML invoice with rate groups, each
// line of an amount has the rate of one of its groups, the lines of each
// group add up to the group's amount, each group's VAT is its amount × its
// rate within a đồng per line (none for a group without VAT), the totals
// before VAT and of VAT are the groups', and the total payable is what the
// lines, the groups' VAT and the fees (DSLPhi) come to: what is booked is
// what the invoice states. A fact stated twice (two SHDon, two seller
// blocks, two MST in one, two amounts in one line...) refuses the file
// naming the element, and so does a field holding an element of its own
// ("0101234567<b/>-001": a viewer shows "0101234567-001", the field's own
// text is "0101234567"). An invoice in another currency than the đồng
// (DVTTe) states its rate (TGia), or is refused naming its currency; its
// figures stay in its currency, in_dong gives them in đồng.

#include "core/errors.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

class QIODevice;

namespace einvoice_import {

// The content of a file is no invoice the readers understand.
PALVERO_REFUSAL_TYPE(EInvoiceParseError);
// The file could not be opened or read (missing, unreadable, a damaged or
// encrypted archive member).
PALVERO_ERROR_KIND(InvoiceFileError);

// The host of the tax authority's e-invoice portal, named in messages.
inline constexpr const char* PORTAL_HOST = "hoadondientu.gdt.gov.vn";
// The most an invoice file (XML or PDF) may hold, and an archive member
// unpack to.
inline constexpr qint64 FILE_SIZE_LIMIT = 32LL * 1024 * 1024;
// The most elements, and the deepest nesting of elements, an XML document
// may have; the authority's format nests about a dozen levels deep.
inline constexpr int MAX_XML_ELEMENTS = 1000000;
inline constexpr int MAX_XML_DEPTH = 256;

// A PDF is read by a process of its own (the program "palvero_pdf_text",
// beside the program file or in libexec/palvero/ of an installation), ended
// after PDF_READ_SECONDS: the PDF library can loop on a damaged file. An
// invoice has a few pages; a file of more than MAX_PDF_PAGES pages, or whose
// pages hold more than MAX_PDF_TEXT_CHARS characters, is no invoice.
inline constexpr int PDF_READ_SECONDS = 10;
inline constexpr int MAX_PDF_PAGES = 50;
inline constexpr qint64 MAX_PDF_TEXT_CHARS = 4LL * 1024 * 1024;
// How the reader process ends.
enum class PdfTextExit { read = 0, load_failed = 2, too_many_pages = 3, too_much_text = 4 };

// ---------------------------------------------------------------- the record

struct ParsedInvoiceLine {
    QString name;  // never empty
    QString unit;  // may be empty
    double quantity = 0;
    double unit_price = 0;
    double vat_rate = 0;
    double amount = 0;  // before VAT, sign as written
    // The rate as the file writes it ("10%", "KCT", "KKKNT"); empty where the
    // file gives none (and from the provider's PDF).
    QString vat_rate_text;
    // A trade discount line (XML "TChat" 3): the invoice's totals subtract
    // its amount.
    bool discount = false;

    bool operator==(const ParsedInvoiceLine&) const = default;
};

// What a line adds to the invoice's goods total: its amount, taken off for
// a trade discount line, whether the file writes the discount's amount
// positive or negative.
inline double signed_amount(const ParsedInvoiceLine& line) {
    return line.discount ? -std::abs(line.amount) : line.amount;
}

struct TaxSummaryEntry {
    double rate = 0;
    double amount = 0;
    double tax = 0;
    QString rate_text;  // as the file writes it ("10%", "KCT")

    bool operator==(const TaxSummaryEntry&) const = default;
};

// A fee the invoice charges beside its goods and VAT (an environmental
// protection fee): not subject to VAT, part of the payable.
struct InvoiceFee {
    QString name;  // never empty
    double amount = 0;

    bool operator==(const InvoiceFee&) const = default;
};

// The currency of an invoice written in another than the đồng.
struct InvoiceCurrency {
    QString code;     // as the file writes it ("USD")
    double rate = 0;  // đồng for one unit, above 0
    // What the invoice comes to in its currency (its payable as stated,
    // else its lines, VAT and fees): set by in_dong.
    double total = 0;

    bool operator==(const InvoiceCurrency&) const = default;
};

struct ParsedInvoice {
    std::optional<QString> seller_name;
    std::optional<QString> seller_tax_code;
    std::optional<QString> seller_address;
    std::optional<QString> buyer_name;  // XML only, as the next two
    std::optional<QString> buyer_tax_code;
    std::optional<QString> buyer_address;
    std::optional<QString> invoice_no;                        // leading zeros kept
    std::optional<QString> invoice_serial;                    //
    std::optional<QString> invoice_date;                      // as the file writes it (XML), yyyy-MM-dd (PDF)
    std::vector<ParsedInvoiceLine> lines;                     // never empty
    std::optional<std::vector<TaxSummaryEntry>> tax_summary;  // XML only; may be empty
    std::optional<double> total_payable;                      // XML only; 0 where the file states none
    // What the XML states besides: the total before VAT, the VAT and the
    // amount in words; none where the file leaves them out.
    std::optional<double> goods_total;
    std::optional<double> vat_total;
    std::optional<QString> amount_in_words;
    std::vector<InvoiceFee> fees;  // XML only; in document order
    // No value for an invoice in đồng.
    std::optional<InvoiceCurrency> currency;
    // The figures are in that currency, as the file writes them; in_dong
    // turns them into đồng and clears it.
    bool in_currency = false;
};

// The most fees (LPhi) an invoice may list: it charges a handful; a file of
// more is refused naming the bound.
inline constexpr int MAX_FEES = 100;

// The most đồng a unit of a currency may be worth (the dearest currency is
// worth under 100,000 đồng).
inline constexpr double MAX_EXCHANGE_RATE = 1000000;

// The invoice with its figures in whole đồng at its stated rate: each rate
// group's amount and VAT rounded (half away from zero), its lines rounded so
// that they add up to its amount (each within a đồng of its own
// conversion), unit prices multiplied unrounded, each fee rounded, the
// totals the sums of what is booked; the currency kept, with the invoice's
// total in it. An invoice already in đồng is returned as it is.
ParsedInvoice in_dong(const ParsedInvoice& inv);
// What all the fees of the invoice come to.
double fees_total(const ParsedInvoice& inv);

// ---------------------------------------------------------------- reading files

// By the end of the name, letter case ignored: ".pdf" to the PDF reader,
// ".zip" to the ZIP reader, anything else to the XML reader.
ParsedInvoice parse_invoice_file(const QString& file_path);

// The XML data file.
ParsedInvoice parse_invoice_xml(const QString& file_path);
// The reading itself, from a device open for reading at the document's
// start; `source_name` is the file's name as the messages give it.
ParsedInvoice _parse_invoice_xml_source(QIODevice& source, const QString& source_name);

// The portal's archive: its root "invoice.xml" (any letter case), else its
// first XML member, read as above.
ParsedInvoice parse_invoice_zip(const QString& file_path);

// The provider's PDF layout, through the text of its pages.
ParsedInvoice parse_invoice_pdf(const QString& file_path);
// The texts of the pages of a PDF file, read by the reader process within
// `seconds`; refused (EInvoiceParseError naming the file) when it cannot be
// opened, is no invoice by its size, or is not read in time.
QStringList _read_pdf_pages(const QString& file_path, int seconds);
// The layout rules over the text of the pages (pages joined by line feeds).
ParsedInvoice _parse_pdf_text(const QString& text);

// ---------------------------------------------------------------- the XML reader's pieces

// Names tried for each field, in order of trial (lower case).
inline const QStringList SELLER_TAG_CANDIDATES = {"nban", "nbhang", "seller"};
inline const QStringList SELLER_NAME_CANDIDATES = {"ten", "tennban", "tennbhang"};
inline const QStringList SELLER_TAXCODE_CANDIDATES = {"mst", "mstnban", "mstnbhang"};
inline const QStringList SELLER_ADDRESS_CANDIDATES = {"dchi", "diachi", "dchinban", "dchinbhang"};
inline const QStringList BUYER_TAG_CANDIDATES = {"nmua", "buyer"};
inline const QStringList BUYER_NAME_CANDIDATES = {"ten", "tennmua", "tennguoimua"};
inline const QStringList BUYER_TAXCODE_CANDIDATES = {"mst", "mstnmua"};
inline const QStringList BUYER_ADDRESS_CANDIDATES = {"dchi", "diachi", "dchinmua"};
inline const QStringList INVOICE_NO_CANDIDATES = {"shdon", "shd", "sohoadon"};
inline const QStringList INVOICE_DATE_CANDIDATES = {"nlap", "ngaylap", "tdlap"};
inline const QStringList INVOICE_SERIAL_CANDIDATES = {"khhdon", "khieu", "kihieu", "khmshdon"};
inline const QStringList LINE_ITEM_TAG_CANDIDATES = {"hhdvu", "hanghoadichvu", "spdv", "item"};
inline const QStringList NAME_CANDIDATES = {"thhdvu", "tenhang", "tenhhdvu", "tensanpham", "tenhh"};
inline const QStringList UNIT_CANDIDATES = {"dvtinh", "donvitinh", "dvt"};
inline const QStringList QUANTITY_CANDIDATES = {"sluong", "soluong", "slg1", "slg"};
inline const QStringList UNIT_PRICE_CANDIDATES = {"dgia", "dongia"};
inline const QStringList VAT_RATE_CANDIDATES = {"tsuat", "thuesuat"};
inline const QStringList AMOUNT_CANDIDATES = {"thtien", "thanhtien"};

// The local name of an element name: after the last "}" of "{namespace}name",
// or after the prefix and its colon.
QString _local_name(const QString& tag);
// An XML figure: "." decimals, "," only between groups of three digits of
// the whole part; 0 when absent or empty, no value when it does not read
// exactly ("1.000.000", "1,5", "1000 VND"), infinite when too large for a
// double (the readers refuse both).
std::optional<double> _parse_number(const std::optional<QString>& text);
// A rate text read exactly, as the format writes it: "0%", "5%", "8%",
// "10%" (also without "%", or "10.0"), "KCT" (not subject to VAT) and
// "KKKNT" (not declared) giving 0, "KHAC:5.26%" (another rate) its rate;
// 0 for an absent or empty text; no value for any other ("１０%", "1e1%",
// "5,5%", "10% VAT").
std::optional<double> _parse_vat_rate(const std::optional<QString>& text);
// What a line's rate is compared by with its invoice's rate groups: "KCT",
// "KKKNT", or the rate's number ("10" for "10%" and "10"); empty for an
// absent text or one that is no rate.
QString _rate_key(const QString& rate_text);

// A PDF figure: "." between groups of three digits, "," before the
// decimals; 0 for an empty text, not a number (NaN) when it does not read
// so ("1,2,3", "1.2.3"; the reader refuses it), infinite when too large for
// a double.
double _parse_vn_number(const QString& text);

// ---------------------------------------------------------------- dates and figures for booking

// An invoice's date text as yyyy-MM-dd: the part before the first "T",
// either yyyy-MM-dd or d/M/yyyy; no value otherwise. No calendar check.
std::optional<QString> normalize_invoice_date(const std::optional<QString>& raw);
// normalize_invoice_date, kept only when it is a real calendar date: the
// form in which an invoice date is stored or taken into a date box.
std::optional<QString> calendar_invoice_date(const std::optional<QString>& raw);

// The line's amount ÷ quantity when both are above 0, else its unit price.
double effective_unit_price(const ParsedInvoiceLine& line);

// Each line's share of the VAT its rate group states in the summary: every
// line but the last of a group whose amount is not 0 gets amount × rate /
// 100 rounded (ties to even), that last one what remains of the group's tax
// (a line stated at 0 gets 0); lines of a rate the summary lacks get 0. No
// value without a summary.
std::optional<std::vector<double>> allocate_line_vat(const std::vector<ParsedInvoiceLine>& lines,
                                                     const std::optional<std::vector<TaxSummaryEntry>>& tax_summary);

}  // namespace einvoice_import
