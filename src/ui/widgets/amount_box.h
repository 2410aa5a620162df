#pragma once
// The box for a whole-đồng amount typed by the user. It keeps the text as
// typed and reads it with numtext::parse_amount, whatever the machine's
// locale: "1.000.000", "1,000,000", "1 000 000" (spaces of any kind between
// groups) and "1000000" are one million. Leaving the box shows a readable
// amount as numtext::money does ("1,000,000"); a text it cannot read stays as
// typed, marked (ui::mark_refused), so that the save names it instead of
// keeping a part of it; a negative amount and one above the maximum are
// marked too, saying so (numtext::read_amount's words). An amount of 0 shows
// as an empty box.

#include "core/numtext.h"

#include <QLineEdit>

namespace ui {

class AmountBox : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountBox(QWidget* parent = nullptr);

    // The amount as read now: 0 while the box is empty or its text unreadable,
    // negative or above the maximum (running totals use it; a save reads
    // amount()).
    double value() const;
    // Shows `value` ("1,000,000"); 0 empties the box.
    void setValue(double value);
    // The amount to save: 0 for an empty box; refuses (RefusalError) a text
    // it cannot read, a negative amount and one above maximum().
    double amount() const;
    // Whether the text reads as an amount (an empty box does).
    bool readable() const;

    double maximum() const { return maximum_; }
    void setMaximum(double maximum) { maximum_ = maximum; }

    // Never narrower than figure_box_width.
    QSize minimumSizeHint() const override;

signals:
    // Whenever value() changes, by typing or by setValue.
    void valueChanged(double value);

protected:
    // Entered by Tab, by a click or from the program, the box selects its
    // whole text, so that what is typed replaces it.
    void focusInEvent(QFocusEvent* event) override;

private:
    void _on_text_changed();
    void _show_as_read();

    double maximum_ = numtext::MAX_AMOUNT;
    double last_value_ = 0;
};

// The width a box of figures needs to show ten billion whole
// ("9,999,999,999") in its font, with its frame: the least an amount or
// other figure box gets wherever it stands (a grid's column, a form's row).
int figure_box_width(const QWidget* box);
// The width a box of figures needs to show `text` whole in its font, with its
// frame.
int figure_text_width(const QWidget* box, const QString& text);

}  // namespace ui
