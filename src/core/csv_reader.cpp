#include "core/csv_reader.h"

#include "core/bounded_read.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace csv_reader {

QString decode_utf8(const QByteArray& bytes, const QString& source) {
    // Without ConvertInitialBom the decoder drops a leading byte-order mark;
    // stateless, a sequence cut off at the end is an error, not left pending.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw CsvError(QStringLiteral("Tệp %1 không phải văn bản UTF-8 hợp lệ.").arg(source));
    return text;
}

QChar guess_delimiter(const QString& text, qsizetype sample) {
    const QStringView head = QStringView(text).left(sample);
    return head.count(QLatin1Char(';')) > head.count(QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

std::vector<QStringList> split(const QString& text, QChar delimiter) {
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    bool in_record = false;  // something of the current record was read
    bool quoted = false;     // inside a quoted field
    const qsizetype n = text.size();
    const auto end_record = [&] {
        if (in_record) record << field;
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
            record << field;
            field.clear();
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
    const QString text = decode_utf8(*bytes, name);
    return split(text, delimiter ? *delimiter : guess_delimiter(text));
}

}  // namespace csv_reader
