#pragma once
// The spin box for a price or a quantity: it shows and reads its figure as
// numtext does, whatever the machine's locale, "," between thousands and "."
// before the decimals, without trailing zeros: 165000 with four decimals
// shows "165,000", 2.5 shows "2.5". What the user types is read with
// numtext::parse_number ("1,500", "1500" and "1500.25" alike); a text that
// is no number ("1,5") is not taken: leaving the box shows its last figure
// again. Otherwise an ordinary
// QDoubleSpinBox (setDecimals, setRange, setValue, value, valueChanged).
// Whole-đồng amounts use AmountBox instead.

#include <QDoubleSpinBox>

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

private:
    // The text without the prefix, the suffix and blanks.
    QString _bare(const QString& text) const;
};

}  // namespace ui
