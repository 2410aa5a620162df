#pragma once
// The fields of a one-record entry form (an asset to register, an employee
// to add) laid out by name: each field beside its label, `per_row` to a row,
// the fields' columns taking the width left, so that the form fits a small
// screen and no box is squeezed below what it shows.

#include <QString>

#include <utility>
#include <vector>

class QGridLayout;
class QWidget;

namespace ui {

// A field: its label ("Mã TS:") and its box.
using Field = std::pair<QString, QWidget*>;

QGridLayout* field_grid(const std::vector<Field>& fields, int per_row = 2);

}  // namespace ui
