#pragma once
// The spin box for a price or a quantity: it shows its figure as numtext
// does, "," between thousands and "." before the decimals, without trailing
// zeros: 165000 with four decimals shows "165,000", 2.5 shows "2.5" (three
// decimals keep a fourth zero, "1.1250", so that the text never reads as
// thousands). What the user types is read with numtext::parse_figure, whatever
// the locale: "1.500.000", "1,500,000", "1 500 000" (spaces of any kind
// between groups) and "1500000" alike, "2,5" and "2.5" both 2.5. No key is
// dropped: a text that is no figure, has more decimals than the box keeps, is
// negative or lies outside the box's range is refused on leaving the box, as
// numtext::read_figure words it: the box shows the figure it held before that
// text was typed again, marked
// (ui::mark_refused), and a save refuses until a figure is typed
// (ui::refuse_unread_entries). Otherwise an ordinary QDoubleSpinBox
// (setDecimals, setRange, setValue, value, valueChanged). Whole-đồng amounts
// use AmountBox instead; whole numbers of other kinds (months, persons,
// days, years) are this box without decimals (whole_number_box), never a
// QSpinBox. Without group separators shown (setGroupSeparatorShown) it writes
// its figure without them.

#include <QDoubleSpinBox>

#include <optional>

namespace ui {

class NumberBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit NumberBox(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    // Leaves the text alone: the spin box's own fixup drops every ",", which
    // would read "1,5" as 15.
    void fixup(QString& text) const override;

    // The figure the shown text reads as, within the box's decimals; none
    // for an empty or unreadable text.
    std::optional<double> read(const QString& text) const;
    // Whether the shown text is one the box has not read as its value.
    bool holds_unread_text() const;
    // Why the box does not take `text` (numtext::read_figure's refusal); none
    // for a figure it takes, an empty text and the text of its value.
    std::optional<QString> refusal(const QString& text) const;
    // The value of a box of whole numbers (whole_number_box).
    int whole() const;

protected:
    // Entered by Tab, by a click or from the program, the box selects its
    // whole text, so that what is typed replaces it.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The text without the prefix, the suffix, blanks and the one line break
    // or tab a copied cell ends with.
    QString _bare(const QString& text) const;
    // Marks the box when its text is no figure (and shows the figure it held
    // before the text was typed again); clears the mark otherwise.
    void _check_typed();

    // The figure held when the box was entered, last read, or when typing
    // began; whether typing went on since.
    std::optional<double> value_read_;
    bool editing_ = false;
};

// A box of whole numbers from `minimum` to `maximum` (a count of months or
// persons, a number of days, a year): the figure box without decimals, so
// that a click or Tab selects its whole text, what is typed is read whole
// ("24" over 36 is 24) and a number outside the range is refused where it was
// typed. `grouped` writes thousands apart ("1,000"); a year is not.
NumberBox* whole_number_box(int minimum, int maximum, int value, bool grouped = true);

}  // namespace ui
