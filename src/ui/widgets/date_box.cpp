#include "ui/widgets/date_box.h"

#include "core/app_clock.h"
#include "core/cell_text.h"
#include "ui/widgets/app_locale.h"
#include "ui/widgets/typed_entries.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace ui {
namespace {

const QString FORMAT = QStringLiteral("dd/MM/yyyy");

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('.') || c == QLatin1Char('-'); }

// The most days `month` has in any year.
int longest_month(int month) { return QDate(2000, month, 1).daysInMonth(); }

// The most digits each section of a box of `kind` takes: day, month, year or
// month, year.
std::vector<int> section_widths(DateBox::Kind kind) {
    if (kind == DateBox::Kind::month) return {2, 4};
    return {2, 2, 4};
}

// A section as typed, with whether a separator (or the digits after it)
// closed it.
struct Section {
    QString digits;
    bool done = false;
};

// The sections of `text` for sections of `widths` digits at most: with
// separators the texts between them, without them the digits cut by the
// widths; every section given, the missing ones empty. None when the text
// can never be a date (a character other than digits and separators, more
// separators than sections, an empty or too long section).
std::optional<std::vector<Section>> sections_of(const QString& text, const std::vector<int>& widths) {
    int separators = 0;
    for (const QChar c : text) {
        if (is_separator(c))
            ++separators;
        else if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    }
    std::vector<Section> sections(widths.size());
    if (separators == 0) {
        // ddMMyyyy (MMyyyy) without separators: the digits cut by the widths.
        qsizetype at = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            sections[i].digits = text.mid(at, widths[i]);
            at += widths[i];
            sections[i].done = i + 1 < widths.size() && text.size() > at;
        }
        if (text.size() > at) return std::nullopt;
        return sections;
    }
    if (separators >= static_cast<int>(widths.size())) return std::nullopt;
    size_t n = 0;
    for (const QChar c : text) {
        if (is_separator(c)) {
            if (sections[n].digits.isEmpty()) return std::nullopt;
            sections[n++].done = true;
        } else {
            sections[n].digits += c;
        }
    }
    for (size_t i = 0; i < widths.size(); ++i)
        if (sections[i].digits.size() > widths[i]) return std::nullopt;
    return sections;
}

// Day, month and year as typed, each with whether it is complete.
struct Parts {
    QString day, month, year;
    bool day_done = false, month_done = false;
};

// Splits `text` into its parts; false when it can never be a date.
bool split(const QString& text, Parts& parts) {
    const auto sections = sections_of(text, section_widths(DateBox::Kind::day));
    if (!sections) return false;
    parts = {(*sections)[0].digits, (*sections)[1].digits, (*sections)[2].digits, (*sections)[0].done,
             (*sections)[1].done};
    return true;
}

// Splits a month text into its month and year; false when it can never be a
// month.
bool split_month(const QString& text, Parts& parts) {
    const auto sections = sections_of(text, section_widths(DateBox::Kind::month));
    if (!sections) return false;
    parts.month = (*sections)[0].digits;
    parts.month_done = (*sections)[0].done;
    parts.year = (*sections)[1].digits;
    return true;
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

// The longest text a box keeps while it is typed, and that of cells pasted
// (refused on leaving, as several cells).
constexpr int LONGEST_TYPED = 32;
constexpr int LONGEST_PASTED = 4000;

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

TypedDate DateBox::_read(const QString& typed) const {
    // A date cell copied with its line break is that date; several cells are
    // no date.
    const std::optional<QString> cell = cell_text::one_cell(typed);
    if (!cell) return {};
    const QString text = cell->trimmed();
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
    // refused on leaving; so do cells pasted, refused as such.
    if (text.size() > (cell_text::one_cell(text) ? LONGEST_TYPED : LONGEST_PASTED)) return QValidator::Invalid;
    return _read(text).state == QValidator::Acceptable ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateBox::stepBy(int steps) {
    _check_typed();
    // Without the cursor in the box (a step from the program) the day (the month)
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
        // A date pasted with its line break shows as the box writes it.
        if (read.state == QValidator::Acceptable && edit->text() != textFromDateTime(dateTime()))
            edit->setText(textFromDateTime(dateTime()));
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
    if (!cell_text::one_cell(refused)) return cell_text::several_cells_refusal(refused);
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
    if (!cell_text::one_cell(refused)) {
        mark_refused(this, refused,
                     cell_text::several_cells_refusal(refused) + QStringLiteral(" Ô vẫn giữ %1.").arg(shown));
        return;
    }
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

DateBox* expiry_box(QLineEdit* lot, int max_width) {
    DateBox* box = date_box(date_utils::FIRST_DATE, max_width);
    // Its least date stands for no date: shown empty.
    box->setMinimumDate(date_utils::FIRST_DATE);
    box->setSpecialValueText(QStringLiteral(" "));
    box->setDate(box->minimumDate());
    QObject::connect(lot, &QLineEdit::textChanged, box, [box](const QString& text) {
        const bool empty = box->date() == box->minimumDate();
        if (!text.trimmed().isEmpty() && empty)
            box->setDate(app_clock::today().addYears(1));
        else if (text.trimmed().isEmpty() && !empty)
            box->setDate(box->minimumDate());
    });
    return box;
}

DateBox* month_box(const QDate& date) {
    auto* edit = new DateBox(date, nullptr, DateBox::Kind::month);
    set_up(edit, QStringLiteral("MM/yyyy"));
    return edit;
}

}  // namespace ui
