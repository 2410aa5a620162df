#pragma once
// The question put before a file is imported whose dates read both ways
// ("6/7/2025") and none of which tells the order of the day and the month
// (core/date_order.h): the day-first reading is proposed, naming the first
// such rows and what the first of them reads as; the file is read so only
// when the user says so.

#include "core/date_order.h"

#include <optional>

class QWidget;

namespace ui {

// The order to read the file in: day-first when the user takes it, none
// when he declines (the file is then left unread).
std::optional<date_utils::SlashOrder> ask_date_order(QWidget* parent, const date_order::Reading& reading);

}  // namespace ui
