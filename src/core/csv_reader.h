#pragma once
// Reading CSV files: strict UTF-8, records split at a one-character
// delimiter with double-quote quoting.
//
// A field may be enclosed in double quotes; inside, a doubled quote stands
// for one quote, and the delimiter and line breaks are part of the field. A
// record ends at CR LF, LF or CR outside quotes; an empty line is a record
// without fields, and the line break after the last record adds none. A
// quote inside an unquoted field, or after a closing quote, is kept as a
// character. A file that is not valid UTF-8, or whose last quoted field never
// closes, is refused: nothing of it is handed on half read.

#include "core/errors.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace csv_reader {

// A file that cannot be read as CSV; the message is ready for the user.
PALVERO_REFUSAL_TYPE(CsvError);

// The text of UTF-8 bytes, a leading byte-order mark dropped. An invalid
// byte sequence refuses (CsvError naming `source`, the file's name).
QString decode_utf8(const QByteArray& bytes, const QString& source);

// The delimiter the header writes: ';' when the first line holding either
// outside quotes (a title above the header holds neither) has more ';' than
// ',' (spreadsheets of the locales that write a decimal comma separate their
// columns so), otherwise ','.
QChar guess_delimiter(const QString& text);

// The most a CSV file may hold: far beyond a year of bank statement lines or
// of imported vouchers.
inline constexpr qint64 MAX_FILE_BYTES = 64LL * 1024 * 1024;
// The most records and fields (empty ones included) of a file, counted as
// they are read, as in a workbook's sheet: the memory of what is read
// follows them, not only the bytes.
inline constexpr int MAX_RECORDS = 1048576;
inline constexpr int MAX_FIELDS = 1000000;

// The records of `text`, in order. CsvError for an unclosed quote, or once
// the records or the fields pass their bounds; `source` is the file's name
// for the messages.
std::vector<QStringList> split(const QString& text, QChar delimiter, const QString& source = QString());

// Reads the file at `path`, decodes it and splits it at `delimiter`, or at
// the one its header writes (guess_delimiter) when none is given: every
// import reads its files so. CsvError when the file cannot be
// opened or read, holds more than MAX_FILE_BYTES, is UTF-16 or otherwise not
// UTF-8, separates its columns by tabs (its first line holding anything has
// tabs and no delimiter) or leaves a quote open. The text is composed (NFC).
std::vector<QStringList> read_file(const QString& path, std::optional<QChar> delimiter = std::nullopt);

}  // namespace csv_reader
