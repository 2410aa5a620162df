/*
 * Turns typed text into an amount and back, with the text itself as the stored state. Each text
 * change is read again through value() and announced only when the number differs from
 * last_value_. When editing finishes, a readable text is rewritten in the standard form and then
 * checked against the limits.
 */
#include "ui/widgets/amount_box.h"

#include "ui/widgets/typed_entries.h"

#include "core/errors.h"

#include <QFocusEvent>

#include <algorithm>

namespace ui {

AmountBox::AmountBox(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setPlaceholderText(QStringLiteral("0"));
    connect(this, &QLineEdit::textChanged, this, [this] { _on_text_changed(); });
    connect(this, &QLineEdit::editingFinished, this, [this] { _show_as_read(); });
}

double AmountBox::value() const {
    const double read = numtext::parse_amount(text()).value_or(0.0);
    return read < 0 || read > maximum_ ? 0.0 : read;
}

namespace {

// Zero becomes empty text, so a typed "0" disappears on leaving the box and the placeholder shows
// instead.
QString shown(double value) { return value == 0 ? QString() : numtext::money(value); }

}  // namespace

void AmountBox::setValue(double value) { setText(shown(value)); }

int figure_text_width(const QWidget* box, const QString& text) {
    // The frame and margins of a line edit around its text.
    constexpr int padding = 16;
    return box->fontMetrics().horizontalAdvance(text) + padding;
}

int figure_box_width(const QWidget* box) { return figure_text_width(box, QStringLiteral("9,999,999,999")); }

QSize AmountBox::minimumSizeHint() const {
    const QSize hint = QLineEdit::minimumSizeHint();
    return {std::max(hint.width(), figure_box_width(this)), hint.height()};
}

double AmountBox::amount() const { return numtext::read_amount(text(), maximum_); }

bool AmountBox::readable() const { return text().trimmed().isEmpty() || numtext::parse_amount(text()).has_value(); }

void AmountBox::_on_text_changed() {
    const double now = value();
    // Going from "1000" to "1,000" changes the text but not the number, so listeners hear nothing.
    if (now == last_value_) return;
    last_value_ = now;
    emit valueChanged(now);
}

void AmountBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    select_all_on_entry(this, event->reason());
}

void AmountBox::_show_as_read() {
    const std::optional<double> read = numtext::parse_amount(text());
    // Comes before the check below, so a refusal marks the text as finally shown. Setting only a
    // differing text spares the undo history, which setText clears.
    if (read && text() != shown(*read)) setText(shown(*read));
    // A negative amount and one above the maximum are refused as what they
    // are, where they were typed.
    try {
        numtext::read_amount(text(), maximum_);
        mark_refused(this, QString(), QString());
    } catch (const RefusalError& refusal) {
        mark_refused(this, text().trimmed(), refusal.message());
    }
}

}  // namespace ui
