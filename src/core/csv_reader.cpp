#include "core/csv_reader.h"

#include "core/bounded_read.h"
#include "core/numtext.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace csv_reader {

QString decode_utf8(const QByteArray& bytes, const QString& source) {
    // Without ConvertInitialBom the decoder drops a leading byte-order mark;
    // stateless, a sequence cut off at the end is an error, not left pending.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // A spreadsheet saving "CSV" in the machine's code page (Windows-1258
    // for Vietnamese) writes bytes that are no UTF-8: say how to save it.
    if (decoder.hasError())
        throw CsvError(QStringLiteral("Tệp %1 không phải văn bản UTF-8 hợp lệ (có thể được lưu theo bảng mã khác như "
                                      "Windows-1258): hãy lưu lại tệp dạng \"CSV UTF-8 (Comma delimited)\".")
                           .arg(source));
    return text;
}

QChar guess_delimiter(const QString& text) {
    qsizetype commas = 0, semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (commas + semicolons > 0) break;  // a title above the header separates nothing
        } else if (c == QLatin1Char(',')) {
            ++commas;
        } else if (c == QLatin1Char(';')) {
            ++semicolons;
        }
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

std::vector<QStringList> split(const QString& text, QChar delimiter, const QString& source) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool in_record = false;  // something of the current record was read
    bool quoted = false;     // inside a quoted field
    qsizetype fields = 0;
    const qsizetype n = text.size();
    const QString name = source.isEmpty() ? QStringLiteral("CSV") : source;
    const auto add_field = [&] {
        if (++fields > MAX_FIELDS)
            throw CsvError(QStringLiteral("Tệp %1 có hơn %2 ô, quá lớn để đọc.")
                               .arg(name, numtext::money(static_cast<double>(MAX_FIELDS))));
        record << field;
        field.clear();
    };
    const auto end_record = [&] {
        if (in_record) add_field();
        if (records.size() >= static_cast<size_t>(MAX_RECORDS))
            throw CsvError(QStringLiteral("Tệp %1 có hơn %2 dòng, quá lớn để đọc.")
                               .arg(name, numtext::money(static_cast<double>(MAX_RECORDS))));
        records.push_back(record);
        record.clear();
        field.clear();
        in_record = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty() && (i == 0 || text[i - 1] != QLatin1Char('"'))) {
            quoted = true;
            in_record = true;
        } else if (c == delimiter) {
            add_field();
            in_record = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            end_record();
        } else {
            field += c;
            in_record = true;
        }
    }
    if (quoted) throw CsvError(QStringLiteral("Tệp CSV có một trường mở ngoặc kép mà không đóng lại."));
    if (in_record) end_record();
    return records;
}

namespace {

// A file saved as UTF-16: a byte-order mark of it, or a NUL byte beside
// every other one among the first characters, as UTF-16 writes Latin text.
bool looks_utf16(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return true;
    const QByteArray head = bytes.left(64);
    return head.size() >= 8 && head.count('\0') * 3 >= head.size();
}

// The first line holding anything has tabs and no delimiter: the file's
// columns are separated by tabs.
bool tab_separated(const QString& text, QChar delimiter) {
    for (const QStringView line : QStringView(text).left(65536).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        return line.contains(QLatin1Char('\t')) && !line.contains(delimiter);
    }
    return false;
}

}  // namespace

std::vector<QStringList> read_file(const QString& path, std::optional<QChar> delimiter) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    const bounded_read::Opening opening = bounded_read::open_file(file);
    if (opening.not_regular()) throw CsvError(bounded_read::not_regular_message(name));
    if (!opening.opened()) throw CsvError(QStringLiteral("Không mở được tệp %1.").arg(name));
    const std::optional<QByteArray> bytes = bounded_read::read_at_most(file, MAX_FILE_BYTES);
    if (file.error() != QFileDevice::NoError) throw CsvError(QStringLiteral("Không đọc được tệp %1.").arg(name));
    if (!bytes)
        throw CsvError(
            QStringLiteral("Tệp %1 lớn quá %2 MB, không đọc được.").arg(name).arg(MAX_FILE_BYTES / (1024 * 1024)));
    if (looks_utf16(*bytes))
        throw CsvError(QStringLiteral("Tệp %1 là văn bản UTF-16 (Unicode), không phải CSV UTF-8: hãy lưu lại tệp dạng "
                                      "\"CSV UTF-8 (Comma delimited)\".")
                           .arg(name));
    // Compared and stored composed, however the file wrote it.
    const QString text = decode_utf8(*bytes, name).normalized(QString::NormalizationForm_C);
    const QChar used = delimiter ? *delimiter : guess_delimiter(text);
    if (tab_separated(text, used))
        throw CsvError(
            QStringLiteral("Tệp %1 phân cách các cột bằng dấu tab; cần tệp CSV phân cách bằng dấu \"%2\": hãy "
                           "lưu lại tệp dạng \"CSV UTF-8 (Comma delimited)\".")
                .arg(name, QString(used)));
    return split(text, used, name);
}

}  // namespace csv_reader
