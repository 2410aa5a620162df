#pragma once
// The one maker of date and month boxes: every date the user picks shows
// dd/MM/yyyy and every month MM/yyyy, whatever the machine's locale, with a
// calendar pop-up in Vietnamese whose weeks start on Monday.
//
// A date box reads what is typed as a whole, never section by section: a
// day or month of one or two digits, "/", "." or "-" between them, or the
// eight digits ddMMyyyy ("15/11/2026", "15/1/2026", "3/11/2026",
// "15112026"). Typing at the start of the box (or over its whole text, which
// Tab selects) starts a new date; typing inside replaces the figure under
// the cursor. A text that cannot be a date (a 13th month, 31/02) stays as
// typed; only a key that no date has there (a letter, a ninth digit) is
// not taken. Leaving the box (or pressing Enter) with a
// text that is no whole date refuses it visibly: the box shows its last date
// again, framed in red, the refused text in its tooltip (refused_text()), and
// a save refuses while it shows text it has not read (ui::refuse_unread_entries).
// Tab always moves on to the next field.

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
TypedDate read_typed_date(const QString& text, const QDate& minimum = QDate(1752, 9, 14),
                          const QDate& maximum = QDate(9999, 12, 31));

class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(const QDate& date, QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    // The arrows and the wheel step the day, month or year under the cursor
    // (the day while the box has no focus).
    void stepBy(int steps) override;
    // The text typed last that was refused on leaving the box; empty once a
    // date is read again.
    QString refused_text() const;
    // Whether the shown text is one the box has not read as its date.
    bool holds_unread_text() const;

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    StepEnabled stepEnabled() const override;

private:
    // Typing `key` (a digit or a separator) at the cursor.
    void _type(const QString& key);
    // Refuses the shown text when it is no date; clears the mark otherwise.
    void _check_typed();
    void _mark(const QString& refused);
    // Whether the box shows its special value text, standing for its minimum.
    bool _shows_special_value() const;

    bool typing_ = false;
};

// A date box showing dd/MM/yyyy with a calendar pop-up; a positive
// `max_width` caps its width.
DateBox* date_box(const QDate& date, int max_width = 0);
// A month box showing MM/yyyy; a day picked in its calendar picks its month.
QDateEdit* month_box(const QDate& date);

}  // namespace ui
