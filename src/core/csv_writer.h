#pragma once
// The program's one writer of CSV files (the VAT listings' export, the audit
// package): UTF-8 with byte-order mark, "," between fields, CR LF after every
// record, the header record included. A field holding a comma, a double
// quote, a CR or an LF is put in double quotes, its inner quotes doubled.
//
// Cells are told apart by kind, so that figures keep their own form and
// every locale's spreadsheet reads them alike:
// - text as it stands; a text beginning, after any blanks, with "=", "+",
//   "-" or "@", or beginning with a tab or a carriage return, gets a
//   leading "'", so that no spreadsheet takes it for a formula; a code (a
//   tax code "0401234563", an invoice number "0000125", the account "131")
//   never begins so and is written as it is, so that every reader gets its
//   own characters (spreadsheet users have the XLSX listing, which holds
//   codes as text);
// - a real number: a whole one in plain digits (810000, 0, -1500, never
//   -0), which reads as the same number whatever "." and "," mean in the
//   reader's locale; one with a fraction as the shortest text that reads
//   back as the same double (2.5): sums of stored amounts;
// - a whole number in plain digits (0, 10, -3): counts, rates.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

namespace csv_writer {

// One field of a record, already in its written form (before quoting).
struct Cell {
    QString value;

    static Cell text(const QString& text);
    static Cell real(double value);
    static Cell whole(long long value);
    // An empty field (an absent value).
    static Cell none() { return {}; }
};

using Record = std::vector<Cell>;

// A field as written: quoted when it must be.
QString field(const QString& value);

// The whole file: the byte-order mark, the header record (text cells), then
// each record.
QByteArray document(const QStringList& header, const std::vector<Record>& records);

// The same file written field by field, for a listing read row by row that
// need not be kept: text fields straight from their UTF-8 bytes, other
// fields as cells, each record closed by end_record(). The bytes are those
// document() gives for the same records.
class Writer {
public:
    // The byte-order mark and the header record.
    explicit Writer(const QStringList& header);

    // A text field (what Cell::text gives for the same text).
    Writer& text(std::string_view utf8);
    Writer& cell(const Cell& cell);
    Writer& end_record();

    const QByteArray& bytes() const { return out_; }

private:
    void start_field();

    QByteArray out_;
    bool first_field_ = true;
};

}  // namespace csv_writer
