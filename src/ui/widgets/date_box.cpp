#include "ui/widgets/date_box.h"

#include "ui/widgets/app_locale.h"
#include "ui/widgets/typed_entries.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace ui {
namespace {

const QString FORMAT = QStringLiteral("dd/MM/yyyy");

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-'); }

// The most days `month` has in any year.
int longest_month(int month) { return QDate(2000, month, 1).daysInMonth(); }

// Day, month and year as typed, each with whether it is complete.
struct Parts {
    QString day, month, year;
    bool day_done = false, month_done = false;
};

// Splits `text` into its parts; false when it can never be a date.
bool split(const QString& text, Parts& parts) {
    int separators = 0;
    for (const QChar c : text) {
        if (is_separator(c))
            ++separators;
        else if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    if (separators == 0) {
        // ddMMyyyy without separators: two, two and four digits.
        if (text.size() > 8) return false;
        parts.day = text.left(2);
        parts.month = text.mid(2, 2);
        parts.year = text.mid(4);
        parts.day_done = text.size() > 2;
        parts.month_done = text.size() > 4;
        return true;
    }
    if (separators > 2) return false;
    QString token[3];
    int n = 0;
    for (const QChar c : text) {
        if (is_separator(c)) {
            if (token[n].isEmpty()) return false;
            ++n;
        } else {
            token[n] += c;
        }
    }
    parts.day = token[0];
    parts.day_done = true;
    if (parts.day.size() > 2) return false;
    parts.month = token[1];
    parts.month_done = n == 2;
    if (parts.month.size() > 2) return false;
    if (n == 2) parts.year = token[2];
    if (parts.year.size() > 4) return false;
    // "15/" then more than two digits of a month.
    return true;
}

}  // namespace

TypedDate read_typed_date(const QString& text, const QDate& minimum, const QDate& maximum) {
    Parts parts;
    if (!split(text, parts)) return {};
    if (parts.day.size() == 2 || (parts.day_done && !parts.day.isEmpty())) {
        const int day = parts.day.toInt();
        if (day < 1 || day > 31) return {};
    }
    int month = 0;
    if (parts.month.size() == 2 || (parts.month_done && !parts.month.isEmpty())) {
        month = parts.month.toInt();
        if (month < 1 || month > 12) return {};
        if (parts.day.toInt() > longest_month(month)) return {};
    }
    if (parts.year.size() < 4 || month == 0) return {QValidator::Intermediate, {}};
    const QDate date(parts.year.toInt(), month, parts.day.toInt());
    if (!date.isValid() || date < minimum || date > maximum) return {};
    return {QValidator::Acceptable, date};
}

DateBox::DateBox(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    // The box keeps its own cursor: no section is chosen for the user as the
    // cursor moves, so no typed key lands in another section than the one
    // typed.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
               SLOT(_q_editorCursorPositionChanged(int, int)));
}

QValidator::State DateBox::validate(QString& text, int& pos) const {
    if (text == textFromDateTime(dateTime())) return QDateEdit::validate(text, pos);
    // Only a key that no date has there (a letter, a ninth digit, a third
    // separator) is not taken; a text that is no date stays as typed until it
    // is refused on leaving.
    Parts parts;
    if (!split(text, parts)) return QValidator::Invalid;
    const TypedDate read = read_typed_date(text, minimumDate(), maximumDate());
    return read.state == QValidator::Acceptable ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::stepBy(int steps) {
    _check_typed();
    // Without the cursor in the box (the wheel over it) the day steps.
    const int at = hasFocus() ? lineEdit()->cursorPosition() : 0;
    const QDate now = date();
    const QDate next = at <= 2 ? now.addDays(steps) : at <= 5 ? now.addMonths(steps) : now.addYears(steps);
    setDate(std::clamp(next, minimumDate(), maximumDate()));
    lineEdit()->setCursorPosition(at);
}

QAbstractSpinBox::StepEnabled DateBox::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (date() > minimumDate()) enabled |= StepDownEnabled;
    if (date() < maximumDate()) enabled |= StepUpEnabled;
    return enabled;
}

QDateTime DateBox::dateTimeFromText(const QString& text) const {
    const TypedDate read = read_typed_date(text, minimumDate(), maximumDate());
    if (read.state == QValidator::Acceptable) return QDateTime(read.date, QTime(0, 0));
    return dateTime();
}

bool DateBox::holds_unread_text() const {
    const QString text = lineEdit()->text();
    if (text == textFromDateTime(dateTime()) || _shows_special_value()) return false;
    const TypedDate read = read_typed_date(text, minimumDate(), maximumDate());
    return read.state != QValidator::Acceptable || read.date != date();
}

bool DateBox::_shows_special_value() const {
    return !specialValueText().isEmpty() && date() == minimumDate() && lineEdit()->text() == specialValueText();
}

void DateBox::_type(const QString& key) {
    QLineEdit* edit = lineEdit();
    if (!typing_) {
        typing_ = true;
        const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        if (at == 0) {
            edit->selectAll();
        } else if (!edit->hasSelectedText() && key.at(0).isDigit()) {
            // The figure under the cursor is typed anew.
            const QString text = edit->text();
            int start = at, end = at;
            while (start > 0 && text.at(start - 1).isDigit()) --start;
            while (end < text.size() && text.at(end).isDigit()) ++end;
            edit->setSelection(start, end - start);
        }
    }
    const QString before = edit->text();
    edit->insert(key);
    if (edit->text() == before) QApplication::beep();  // the key is not taken
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    const QString key = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && key.size() == 1 && ((key.at(0).isDigit() && key.at(0).unicode() < 128) || is_separator(key.at(0)))) {
        _type(key);
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            _check_typed();
            break;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            break;
        default:
            typing_ = false;
            break;
    }
    QDateEdit::keyPressEvent(event);
}

void DateBox::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    typing_ = false;
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
        reason == Qt::OtherFocusReason)
        lineEdit()->selectAll();
}

void DateBox::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) {
        _check_typed();
        typing_ = false;
    }
    QDateEdit::focusOutEvent(event);
}

bool DateBox::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void DateBox::_check_typed() {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const TypedDate read = read_typed_date(text, minimumDate(), maximumDate());
    if (text == textFromDateTime(dateTime()) || _shows_special_value() || read.state == QValidator::Acceptable) {
        if (read.state == QValidator::Acceptable && read.date != date()) setDate(read.date);
        _mark(QString());
        return;
    }
    _mark(text);
    // The last date read comes back.
    edit->setText(textFromDateTime(dateTime()));
}

void DateBox::_mark(const QString& refused) {
    mark_refused(this, refused,
                 refused.isEmpty()
                     ? QString()
                     : QStringLiteral("Ngày \"%1\" không hợp lệ nên không được nhận; ô vẫn giữ ngày %2. Hãy gõ "
                                      "ngày theo dạng ngày/tháng/năm, ví dụ 15/11/2026, 15/1/2026 hoặc 15112026.")
                           .arg(refused, textFromDateTime(dateTime())));
}

QString DateBox::refused_text() const { return ui::refused_text(this); }

namespace {

// A box in Vietnamese whatever the program's default locale: its calendar
// pop-up names months and weekdays in Vietnamese and starts weeks on Monday,
// as the Vietnamese locale does. The shown text keeps the fixed numeric
// format given. The pop-up's calendar is made when it is first needed, in
// the box's locale: a screen holds many boxes, and a calendar is a widget of
// many parts.
void set_up(QDateEdit* edit, const QString& format) {
    edit->setLocale(vietnamese_locale());
    edit->setDisplayFormat(format);
    edit->setCalendarPopup(true);
}

}  // namespace

DateBox* date_box(const QDate& date, int max_width) {
    auto* edit = new DateBox(date);
    set_up(edit, FORMAT);
    if (max_width > 0) edit->setMaximumWidth(max_width);
    return edit;
}

QDateEdit* month_box(const QDate& date) {
    auto* edit = new QDateEdit(date);
    set_up(edit, QStringLiteral("MM/yyyy"));
    return edit;
}

}  // namespace ui
