#include "ui/widgets/number_box.h"

#include "core/numtext.h"
#include "ui/widgets/typed_entries.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {

NumberBox::NumberBox(QWidget* parent) : QDoubleSpinBox(parent) { setGroupSeparatorShown(true); }

QString NumberBox::textFromValue(double value) const {
    QString text = numtext::money(value, decimals());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
        // Three decimals would read as a group of thousands.
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        if (point >= 0 && text.size() - point - 1 == 3 && decimals() > 3) text += QLatin1Char('0');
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

std::optional<double> NumberBox::read(const QString& text) const {
    const QString bare = _bare(text);
    if (bare == _bare(textFromValue(value()))) return value();
    const std::optional<numtext::Figure> figure = numtext::parse_figure(bare);
    if (!figure || figure->decimals > decimals()) return std::nullopt;
    return figure->value;
}

double NumberBox::valueFromText(const QString& text) const { return read(text).value_or(value()); }

QValidator::State NumberBox::validate(QString& text, int&) const {
    const QString bare = _bare(text);
    if (bare.isEmpty() || bare == QLatin1String("-") || bare == QLatin1String("+")) return QValidator::Intermediate;
    for (const QChar c : bare)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') &&
            c != QLatin1Char('+'))
            return QValidator::Invalid;
    const std::optional<double> value = read(bare);
    // "1.5" may still become "1.500", "12." a decimal.
    if (!value) return QValidator::Intermediate;
    if (*value > maximum()) return *value > 0 ? QValidator::Invalid : QValidator::Intermediate;
    if (*value < minimum()) return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void NumberBox::fixup(QString&) const {}

bool NumberBox::holds_unread_text() const {
    const QString bare = _bare(lineEdit()->text());
    if (bare.isEmpty()) return false;
    const std::optional<double> typed = read(bare);
    return !typed || *typed != value();
}

void NumberBox::_check_typed() {
    const QString text = lineEdit()->text();
    const QString bare = _bare(text);
    const std::optional<double> typed = read(bare);
    if (bare.isEmpty() || (typed && *typed <= maximum() && *typed >= minimum())) {
        mark_refused(this, QString(), QString());
        return;
    }
    mark_refused(this, bare,
                 QStringLiteral("Số \"%1\" không đọc được nên không được nhận; ô vẫn giữ %2. Hàng nghìn ngăn bằng dấu "
                                "chấm hoặc dấu phẩy trước đúng ba chữ số (1.500.000 hoặc 1,500,000); dấu cuối cùng "
                                "trước một, hai hoặc hơn ba chữ số là dấu thập phân (2,5 hoặc 2.5); tối đa %3 chữ số "
                                "thập phân.")
                     .arg(bare, textFromValue(value()))
                     .arg(decimals()));
}

void NumberBox::focusInEvent(QFocusEvent* event) {
    QDoubleSpinBox::focusInEvent(event);
    select_all_on_entry(lineEdit(), event->reason());
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
    _check_typed();
    QDoubleSpinBox::focusOutEvent(event);
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) _check_typed();
    QDoubleSpinBox::keyPressEvent(event);
}

}  // namespace ui
