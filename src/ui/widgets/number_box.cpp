#include "ui/widgets/number_box.h"

#include "core/cell_text.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ui/widgets/typed_entries.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>

namespace ui {

NumberBox::NumberBox(QWidget* parent) : QDoubleSpinBox(parent) { setGroupSeparatorShown(true); }

QString NumberBox::textFromValue(double value) const {
    QString text = numtext::money(value, decimals());
    if (!isGroupSeparatorShown()) text.remove(QLatin1Char(','));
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
    // The tabs and line breaks of cells pasted stay, so that several cells
    // are refused as such.
    bare.removeIf([](QChar c) { return c.isSpace() && !cell_text::is_cell_break(c); });
    if (const std::optional<QString> cell = cell_text::one_cell(bare)) return *cell;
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
    // No key is dropped: a text the box cannot take stays as typed and is
    // refused, saying why, when the box is left.
    const std::optional<double> value = read(text);
    if (!value || *value > maximum() || *value < minimum()) return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void NumberBox::fixup(QString&) const {}

bool NumberBox::holds_unread_text() const {
    const QString bare = _bare(lineEdit()->text());
    if (bare.isEmpty()) return false;
    const std::optional<double> typed = read(bare);
    return !typed || *typed != value();
}

std::optional<QString> NumberBox::refusal(const QString& text) const {
    const QString bare = _bare(text);
    if (bare.isEmpty() || bare == _bare(textFromValue(value()))) return std::nullopt;
    try {
        numtext::read_figure(bare, {.decimals = decimals(), .minimum = minimum(), .maximum = maximum()});
    } catch (const RefusalError& refused) {
        return refused.message();
    }
    return std::nullopt;
}

int NumberBox::whole() const { return static_cast<int>(std::lround(value())); }

NumberBox* whole_number_box(int minimum, int maximum, int value, bool grouped) {
    auto* box = new NumberBox;
    box->setDecimals(0);
    box->setRange(minimum, maximum);
    box->setGroupSeparatorShown(grouped);
    box->setValue(value);
    return box;
}

void NumberBox::_check_typed() {
    const QString text = lineEdit()->text();
    const std::optional<QString> refused = refusal(text);
    if (!refused) {
        mark_refused(this, QString(), QString());
        if (!_bare(text).isEmpty()) value_read_ = read(text).value_or(value());
        editing_ = false;
        return;
    }
    // The figure the box held before this text was typed comes back, not
    // one read on the way through it.
    if (value_read_ && *value_read_ != value()) setValue(*value_read_);
    editing_ = false;
    // Shown as held, so that the spin box's own reading on leaving (of the
    // text as drawn, line breaks drawn as blanks) never reads it again.
    lineEdit()->setText(prefix() + textFromValue(value()) + suffix());
    mark_refused(this, _bare(text), *refused + QStringLiteral(" Ô vẫn giữ %1.").arg(textFromValue(value())));
}

void NumberBox::focusInEvent(QFocusEvent* event) {
    QDoubleSpinBox::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason) {
        value_read_ = value();
        editing_ = false;
    }
    select_all_on_entry(lineEdit(), event->reason());
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
    _check_typed();
    QDoubleSpinBox::focusOutEvent(event);
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
    if (!editing_ && !holds_unread_text()) value_read_ = value();
    editing_ = true;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) _check_typed();
    QDoubleSpinBox::keyPressEvent(event);
}

}  // namespace ui
