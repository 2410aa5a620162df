#pragma once
// The one maker of date and month boxes: every date the user picks shows
// dd/MM/yyyy and every month MM/yyyy, whatever the machine's locale, with a
// calendar pop-up in Vietnamese whose weeks start on Monday.
//
// A date box reads what is typed as a whole, never section by section: a
// day or month of one or two digits, "/", "." or "-" between them, or the
// eight digits ddMMyyyy ("15/11/2026", "15/1/2026", "3/11/2026",
// "15112026"). A month box reads a month the same way: "03/2026", "3/2026"
// or "032026".
//
// Whatever the cursor or the selection when typing starts, the box ends
// holding the date its text reads, or refuses it visibly:
// - Typing at the start of the box or over its whole text (which Tab, Shift+Tab
//   and the program select) starts a new date.
// - A click selects the section clicked (day, month or year); a double-click
//   or a drag selects what it selects. Typing replaces what is selected, or
//   the figure under the cursor; a separator typed before the separator of
//   the text moves on to the next section and selects it. Once what is typed
//   no longer fits the section (a third digit of a day, a separator after the
//   year), the keys typed since typing started are the whole text: a date
//   typed in full reads as typed wherever typing began.
// - No key is dropped. A text that cannot be a date (a 13th month, 31/02, a
//   letter, a ninth digit) stays as typed; leaving the box (or pressing Enter)
//   with it refuses it visibly: the box shows the date it held before that
//   text was typed (not one read on the way through it), framed in
//   red, the refused text in its tooltip (refused_text()), and a save refuses
//   while it shows text it has not read (ui::refuse_unread_entries).
// Tab always moves on to the next field.

#include "core/date_utils.h"

#include <QDate>
#include <QDateEdit>
#include <QValidator>

namespace ui {

// What a typed date text reads as: Acceptable with its date, Intermediate
// while it may still become a date, Invalid when it never can. Dates outside
// [minimum, maximum] are Invalid.
struct TypedDate {
    QValidator::State state = QValidator::Invalid;
    QDate date;
};
TypedDate read_typed_date(const QString& text, const QDate& minimum = date_utils::FIRST_DATE,
                          const QDate& maximum = date_utils::LAST_DATE);
// The same for a month typed MM/yyyy, M/yyyy or MMyyyy: its date is the first
// of the month; a month wholly outside [minimum, maximum] is Invalid.
TypedDate read_typed_month(const QString& text, const QDate& minimum = date_utils::FIRST_DATE,
                           const QDate& maximum = date_utils::LAST_DATE);

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    // A box of days (dd/MM/yyyy) or of months (MM/yyyy).
    enum class Kind { day, month };
    explicit DateBox(const QDate& date, QWidget* parent = nullptr, Kind kind = Kind::day);

    Kind kind() const { return kind_; }

    QValidator::State validate(QString& text, int& pos) const override;
    // The arrow keys step the day, month or year under the cursor
    // (the day while the box has no focus).
    void stepBy(int steps) override;
    // The text typed last that was refused on leaving the box; empty once a
    // date is read again.
    QString refused_text() const;
    // Whether the shown text is one the box has not read as its date.
    bool holds_unread_text() const;
    // The refusal of a save while the box holds `refused`.
    QString refusal_message(const QString& refused) const;

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    StepEnabled stepEnabled() const override;

private:
    // How the keys typed since typing started are taken: not typing yet, as
    // the whole text, into the sections of the text shown, or at the cursor
    // (after Backspace or a key no date holds).
    enum class Typing { none, whole, section, plain };

    // What `text` reads as in a box of this kind.
    TypedDate _read(const QString& text) const;
    // Typing `key` (a digit or a separator).
    void _type(const QString& key);
    // Refuses the shown text when it is no date; clears the mark otherwise.
    void _check_typed();
    void _mark(const QString& refused);
    // Whether the box shows its special value text, standing for its minimum.
    bool _shows_special_value() const;

    Kind kind_;
    Typing mode_ = Typing::none;
    QString typed_;  // the keys typed since typing started
    // The date held when the box was entered, last read, or when typing
    // began; whether typing went on since.
    QDate date_read_;
    bool editing_ = false;
};

// A date box showing dd/MM/yyyy with a calendar pop-up; a positive
// `max_width` caps its width.
DateBox* date_box(const QDate& date, int max_width = 0);
// The expiry date of the lot typed in `lot`: empty while `lot` holds no lot
// number (the date is then neither shown nor stored), a year from today once
// a lot is typed (until the user types a date), empty again when the lot is
// cleared. Its date counts only with a lot.
DateBox* expiry_box(QLineEdit* lot, int max_width = 0);
// A month box showing MM/yyyy, read as a date box reads (its date keeps the
// day it had, within the month typed); a day picked in its calendar picks its
// month.
DateBox* month_box(const QDate& date);

}  // namespace ui
