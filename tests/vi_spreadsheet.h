#pragma once
// A CSV file opened as a spreadsheet set to Vietnamese opens it: the
// byte-order mark tells UTF-8; in each field "." groups thousands and ","
// marks the decimals, so "810.000" and "810000" are numbers while
// "810000.0" stays a text; a field of digits alone is a number, its leading
// zeros lost; a leading "'" makes the field a text (the mark kept out of the
// value); dates read as dates.

#include "core/csv_reader.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace vi_spreadsheet {

enum class Kind { empty, text, number, date };

struct Value {
    Kind kind = Kind::empty;
    QString text;  // as written, the text mark dropped
    double number = 0;
};

inline Value read(const QString& field) {
    if (field.isEmpty()) return {};
    if (field.startsWith(QChar('\''))) return {Kind::text, field.mid(1)};
    static const QRegularExpression figure(QStringLiteral("^-?(\\d{1,3}(\\.\\d{3})+|\\d+)(,\\d+)?$"));
    if (figure.match(field).hasMatch()) {
        QString plain = field;
        plain.remove(QChar('.')).replace(QChar(','), QChar('.'));
        return {Kind::number, field, plain.toDouble()};
    }
    if (QDate::fromString(field, Qt::ISODate).isValid() ||
        QDate::fromString(field, QStringLiteral("dd/MM/yyyy")).isValid())
        return {Kind::date, field};
    return {Kind::text, field};
}

// The records of the file, each field read; the header record first.
inline std::vector<std::vector<Value>> open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF")) return {};  // read in the locale's code page: not this sheet
    std::vector<std::vector<Value>> rows;
    for (const QStringList& record : csv_reader::split(QString::fromUtf8(bytes.mid(3)), QChar(','))) {
        std::vector<Value> row;
        for (const QString& field : record) row.push_back(read(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace vi_spreadsheet
