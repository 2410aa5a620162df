#include "ui/widgets/number_box.h"

#include "core/numtext.h"

namespace ui {

NumberBox::NumberBox(QWidget* parent) : QDoubleSpinBox(parent) { setGroupSeparatorShown(true); }

QString NumberBox::textFromValue(double value) const {
    QString text = numtext::money(value, decimals());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    return text;
}

QString NumberBox::_bare(const QString& text) const {
    QString bare = text;
    if (!prefix().isEmpty() && bare.startsWith(prefix())) bare.remove(0, prefix().size());
    if (!suffix().isEmpty() && bare.endsWith(suffix())) bare.chop(suffix().size());
    bare.remove(QLatin1Char(' '));
    return bare;
}

double NumberBox::valueFromText(const QString& text) const {
    const std::optional<double> value = numtext::parse_number(_bare(text));
    return value ? *value : minimum();
}

QValidator::State NumberBox::validate(QString& text, int&) const {
    const QString bare = _bare(text);
    if (bare.isEmpty() || bare == QLatin1String("-") || bare == QLatin1String("+")) return QValidator::Intermediate;
    int points = 0;
    for (const QChar c : bare) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (!c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('-') && c != QLatin1Char('+'))
            return QValidator::Invalid;
    }
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    if (points > 1 || (point >= 0 && bare.size() - point - 1 > decimals())) return QValidator::Invalid;
    if (point >= 0 && bare.indexOf(QLatin1Char(','), point) >= 0) return QValidator::Invalid;
    const std::optional<double> value = numtext::parse_number(bare);
    // "1,5" may still become "1,500"; "12." a decimal.
    if (!value) return QValidator::Intermediate;
    if (*value > maximum()) return *value > 0 ? QValidator::Invalid : QValidator::Intermediate;
    if (*value < minimum()) return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void NumberBox::fixup(QString&) const {}

}  // namespace ui
