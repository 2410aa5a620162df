#include "ui/widgets/date_box.h"

#include "ui/widgets/app_locale.h"
#include "ui/widgets/typed_entries.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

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

// Splits a month text into its parts (month as `day`-less parts: the month
// in `month`, the year in `year`); false when it can never be a month.
bool split_month(const QString& text, Parts& parts) {
    int separators = 0;
    for (const QChar c : text) {
        if (is_separator(c))
            ++separators;
        else if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    if (separators == 0) {
        // MMyyyy without a separator: two digits of the month, four of the year.
        if (text.size() > 6) return false;
        parts.month = text.left(2);
        parts.year = text.mid(2);
        parts.month_done = text.size() > 2;
        return true;
    }
    if (separators > 1) return false;
    const qsizetype at = std::find_if(text.begin(), text.end(), is_separator) - text.begin();
    parts.month = text.left(at);
    parts.year = text.mid(at + 1);
    parts.month_done = true;
    return !parts.month.isEmpty() && parts.month.size() <= 2 && parts.year.size() <= 4;
}

// The most digits each section of a box of `kind` takes: day, month, year or
// month, year.
std::vector<int> section_widths(DateBox::Kind kind) {
    if (kind == DateBox::Kind::month) return {2, 4};
    return {2, 2, 4};
}

// The section of `text` around `pos`: from the separator before it to the one
// after it.
std::pair<int, int> section_at(const QString& text, int pos) {
    int start = std::clamp(pos, 0, static_cast<int>(text.size()));
    int end = start;
    while (start > 0 && !is_separator(text.at(start - 1))) --start;
    while (end < text.size() && !is_separator(text.at(end))) ++end;
    return {start, end};
}

// The longest text a box keeps while it is typed.
constexpr int LONGEST_TYPED = 32;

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

TypedDate read_typed_month(const QString& text, const QDate& minimum, const QDate& maximum) {
    Parts parts;
    if (!split_month(text, parts)) return {};
    int month = 0;
    if (parts.month.size() == 2 || (parts.month_done && !parts.month.isEmpty())) {
        month = parts.month.toInt();
        if (month < 1 || month > 12) return {};
    }
    if (parts.year.size() < 4 || month == 0) return {QValidator::Intermediate, {}};
    const QDate first(parts.year.toInt(), month, 1);
    if (!first.isValid() || first.addMonths(1).addDays(-1) < minimum || first > maximum) return {};
    return {QValidator::Acceptable, first};
}

DateBox::DateBox(const QDate& date, QWidget* parent, Kind kind) : QDateEdit(date, parent), kind_(kind) {
    // The box keeps its own cursor: no section is chosen for the user as the
    // cursor moves, so no typed key lands in another section than the one
    // typed.
    disconnect(lineEdit(), SIGNAL(cursorPositionChanged(int, int)), this,
               SLOT(_q_editorCursorPositionChanged(int, int)));
    lineEdit()->installEventFilter(this);
}

TypedDate DateBox::_read(const QString& text) const {
    if (kind_ == Kind::day) return read_typed_date(text, minimumDate(), maximumDate());
    TypedDate read = read_typed_month(text, minimumDate(), maximumDate());
    if (read.state == QValidator::Acceptable) {
        // The month typed, on the day the box showed (or its last day).
        const int day = std::min(date().day(), read.date.daysInMonth());
        read.date = std::clamp(read.date.addDays(day - 1), minimumDate(), maximumDate());
    }
    return read;
}

QValidator::State DateBox::validate(QString& text, int& pos) const {
    if (text == textFromDateTime(dateTime())) return QDateEdit::validate(text, pos);
    // No key is dropped: a text that is no date stays as typed until it is
    // refused on leaving.
    if (text.size() > LONGEST_TYPED) return QValidator::Invalid;
    return _read(text).state == QValidator::Acceptable ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::stepBy(int steps) {
    _check_typed();
    // Without the cursor in the box (the wheel over it) the day (the month)
    // steps.
    const int at = hasFocus() ? lineEdit()->cursorPosition() : 0;
    const QDate now = date();
    QDate next;
    if (kind_ == Kind::month)
        next = at <= 2 ? now.addMonths(steps) : now.addYears(steps);
    else
        next = at <= 2 ? now.addDays(steps) : at <= 5 ? now.addMonths(steps) : now.addYears(steps);
    setDate(std::clamp(next, minimumDate(), maximumDate()));
    date_read_ = date();
    lineEdit()->setCursorPosition(at);
}

QAbstractSpinBox::StepEnabled DateBox::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (date() > minimumDate()) enabled |= StepDownEnabled;
    if (date() < maximumDate()) enabled |= StepUpEnabled;
    return enabled;
}

QDateTime DateBox::dateTimeFromText(const QString& text) const {
    const TypedDate read = _read(text);
    if (read.state == QValidator::Acceptable) return QDateTime(read.date, QTime(0, 0));
    return dateTime();
}

bool DateBox::holds_unread_text() const {
    const QString text = lineEdit()->text();
    if (text == textFromDateTime(dateTime()) || _shows_special_value()) return false;
    const TypedDate read = _read(text);
    return read.state != QValidator::Acceptable || read.date != date();
}

bool DateBox::_shows_special_value() const {
    return !specialValueText().isEmpty() && date() == minimumDate() && lineEdit()->text() == specialValueText();
}

void DateBox::_type(const QString& key) {
    QLineEdit* edit = lineEdit();
    const bool digit = key.at(0).isDigit();
    if (mode_ == Typing::none) {
        typed_.clear();
        const QString text = edit->text();
        const bool whole = edit->hasSelectedText() && edit->selectedText() == text;
        if (whole || (!edit->hasSelectedText() && edit->cursorPosition() == 0)) {
            // Over the whole text, or at its start: a new date.
            mode_ = Typing::whole;
        } else if (edit->hasSelectedText()) {
            // A section (or what was selected) is typed anew.
            mode_ = Typing::section;
        } else if (digit) {
            // The figure under the cursor is typed anew.
            const auto [start, end] = section_at(text, edit->cursorPosition());
            edit->setSelection(start, end - start);
            mode_ = Typing::section;
        } else {
            mode_ = Typing::plain;
        }
    }
    typed_ += key;
    switch (mode_) {
        case Typing::whole:
            edit->selectAll();
            edit->insert(typed_);
            return;
        case Typing::plain:
            edit->insert(key);
            return;
        case Typing::section:
        case Typing::none:
            break;
    }
    const QString text = edit->text();
    if (!digit) {
        const int at = edit->cursorPosition();
        if (!edit->hasSelectedText() && at < text.size() && is_separator(text.at(at))) {
            // On over the separator, to the next section, which typing
            // replaces.
            const auto [start, end] = section_at(text, at + 1);
            edit->setSelection(start, end - start);
            return;
        }
    } else {
        edit->insert(key);
        const QString now = edit->text();
        const int at = edit->cursorPosition();
        const auto [start, end] = section_at(now, at);
        const int index = static_cast<int>(now.left(start).count(QRegularExpression(QStringLiteral("[/.\\-]"))));
        const std::vector<int> widths = section_widths(kind_);
        if (index < static_cast<int>(widths.size()) && end - start <= widths[static_cast<size_t>(index)]) return;
    }
    // What is typed no longer fits the sections shown: it is a date of its
    // own, typed whole.
    mode_ = Typing::whole;
    edit->selectAll();
    edit->insert(typed_);
}

bool DateBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            mode_ = Typing::none;
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A click selects the section clicked, which typing replaces; a
            // selection dragged or double-clicked stays.
            QLineEdit* edit = lineEdit();
            static_cast<QObject*>(edit)->event(event);
            if (!edit->hasSelectedText() && !edit->text().isEmpty()) {
                const auto [start, end] = section_at(edit->text(), edit->cursorPosition());
                edit->setSelection(start, end - start);
            }
            mode_ = Typing::none;
            return true;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

void DateBox::keyPressEvent(QKeyEvent* event) {
    if (!editing_ && !holds_unread_text()) date_read_ = date();
    editing_ = true;
    const QString key = event->text();
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (plain && key.size() == 1 && key.at(0).isPrint()) {
        if ((key.at(0).isDigit() && key.at(0).unicode() < 128) || is_separator(key.at(0))) {
            _type(key);
        } else {
            // A key that no date holds is kept where it is typed; the box
            // refuses the text when it is left.
            mode_ = Typing::plain;
            lineEdit()->insert(key);
        }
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
            // Editing by hand: the keys that follow go where the cursor is.
            if (mode_ != Typing::none) mode_ = Typing::plain;
            break;
        default:
            mode_ = Typing::none;
            break;
    }
    QDateEdit::keyPressEvent(event);
}

void DateBox::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    mode_ = Typing::none;
    if (event->reason() != Qt::PopupFocusReason) {
        date_read_ = date();
        editing_ = false;
    }
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
        reason == Qt::OtherFocusReason)
        lineEdit()->selectAll();
}

void DateBox::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) {
        _check_typed();
        mode_ = Typing::none;
    }
    QDateEdit::focusOutEvent(event);
}

bool DateBox::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

void DateBox::_check_typed() {
    QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const TypedDate read = _read(text);
    if (text == textFromDateTime(dateTime()) || _shows_special_value() || read.state == QValidator::Acceptable) {
        if (read.state == QValidator::Acceptable && read.date != date()) setDate(read.date);
        _mark(QString());
        date_read_ = date();
        editing_ = false;
        return;
    }
    // The date the box held before this text was typed comes back, not one
    // read on the way through it.
    if (date_read_.isValid() && date_read_ != date()) setDate(date_read_);
    editing_ = false;
    _mark(text);
    edit->setText(textFromDateTime(dateTime()));
}

QString DateBox::refusal_message(const QString& refused) const {
    if (kind_ == Kind::month)
        return QStringLiteral("Kỳ \"%1\" không hợp lệ. Hãy gõ tháng/năm, ví dụ 03/2026, 3/2026 hoặc 032026.")
            .arg(refused);
    return QStringLiteral(
               "Ngày \"%1\" không hợp lệ. Hãy gõ ngày theo dạng ngày/tháng/năm, ví dụ 15/11/2026, "
               "15/1/2026 hoặc 15112026.")
        .arg(refused);
}

void DateBox::_mark(const QString& refused) {
    if (refused.isEmpty()) {
        mark_refused(this, QString(), QString());
        return;
    }
    const QString shown = textFromDateTime(dateTime());
    mark_refused(this, refused,
                 kind_ == Kind::month
                     ? QStringLiteral("Kỳ \"%1\" không hợp lệ nên không được nhận; ô vẫn giữ kỳ %2. Hãy gõ tháng/năm, "
                                      "ví dụ 03/2026, 3/2026 hoặc 032026.")
                           .arg(refused, shown)
                     : QStringLiteral("Ngày \"%1\" không hợp lệ nên không được nhận; ô vẫn giữ ngày %2. Hãy gõ "
                                      "ngày theo dạng ngày/tháng/năm, ví dụ 15/11/2026, 15/1/2026 hoặc 15112026.")
                           .arg(refused, shown));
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

DateBox* month_box(const QDate& date) {
    auto* edit = new DateBox(date, nullptr, DateBox::Kind::month);
    set_up(edit, QStringLiteral("MM/yyyy"));
    return edit;
}

}  // namespace ui
