#include "core/csv_writer.h"

#include "core/numtext.h"

namespace csv_writer {

Cell Cell::text(const QString& text) {
    if (!text.isEmpty()) {
        const QChar first = text.front();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
            first == QLatin1Char('@'))
            return {QLatin1Char('\'') + text};
    }
    return {text};
}

// A zero is written without a sign whatever its sign bit.
Cell Cell::real(double value) { return {numtext::repr(value == 0 ? 0.0 : value)}; }

Cell Cell::whole(long long value) { return {QString::number(value)}; }

QString field(const QString& value) {
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\r')) &&
        !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray document(const QStringList& header, const std::vector<Record>& records) {
    QString text;
    auto write = [&text](const Record& record) {
        for (size_t i = 0; i < record.size(); ++i) {
            if (i > 0) text += QLatin1Char(',');
            text += field(record[i].value);
        }
        text += QLatin1String("\r\n");
    };
    Record head;
    head.reserve(static_cast<size_t>(header.size()));
    for (const QString& h : header) head.push_back(Cell::text(h));
    write(head);
    for (const Record& record : records) write(record);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace csv_writer
