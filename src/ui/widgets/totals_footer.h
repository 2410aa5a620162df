#pragma once
// The totals panel under a voucher form's table of lines: a grid of labelled,
// read-only value boxes ("Tiền hàng: [1,000,000]"). The form names the fields
// when it builds the footer and writes each value, already formatted, by its
// key whenever the lines change; the footer computes nothing.

#include <QHash>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <utility>
#include <vector>

class QLineEdit;

namespace ui {

class TotalsFooter : public QWidget {
    Q_OBJECT
public:
    // (key, label) in display order; `columns` label-and-value pairs per row.
    using Field = std::pair<QString, QString>;

    explicit TotalsFooter(const std::vector<Field>& fields, int columns = 3);
    // So that a braced list of one field, or none, is read as a field list.
    explicit TotalsFooter(std::initializer_list<Field> fields, int columns = 3)
        : TotalsFooter(std::vector<Field>(fields), columns) {}

    // Shows `text` as passed in the box of `key`; an unknown key is ignored.
    void set_value(const QString& key, const QString& text);

private:
    // A key given twice is reached through its later box.
    QHash<QString, QLineEdit*> _value_widgets;
};

}  // namespace ui
