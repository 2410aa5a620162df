#pragma once
// The order of the day and the month in the dates of a file from outside
// (a voucher import, a bank statement): a file writes all its dates in one
// order, d/M/yyyy as a Vietnamese spreadsheet saves them or M/d/yyyy as one
// set to English (United States) does. Where one of its dates reads only
// day-first ("15/6/2025") or only month-first ("6/15/2025"), that order is
// the file's; a file with one of each is refused as a whole, naming both
// rows; where none tells and some read both ways ("6/7/2025", 6 July or 7
// June), the file leaves its order to be asked, and a reader given no order
// refuses it naming those rows.

#include "core/date_utils.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace date_order {

using date_utils::SlashOrder;

// The rows whose date reads both ways that a message names.
inline constexpr int MAX_LISTED = 5;

// What a file's dates say of their order.
struct Reading {
    std::optional<SlashOrder> evident;
    int evidence_row = 0;  // the first row that tells it, and its date as written
    QString evidence_text;
    // The rows whose date reads both ways: the first MAX_LISTED of them
    // (number in the file, date as written), and how many rows in all, a row
    // counted once whatever number of its dates do.
    std::vector<std::pair<int, QString>> both_ways;
    int both_ways_count = 0;
    // Whether the file leaves its order to be asked: dates that read both
    // ways and no date telling the order.
    bool needs_order() const { return !evident && both_ways_count > 0; }
};

// Gathers the dates of a file as it is read, row after row (in the file's
// order): each date written as a text, by the number of its row in the
// file. A text that is no date with slashes, or reads the same day both
// ways ("5/5/2025"), tells nothing.
class Gathering {
public:
    void add(int row, const QString& text);
    // What the dates said; RefusalError naming a row of each order when one
    // date reads only day-first and another only month-first.
    Reading reading() const;

private:
    Reading reading_;
    std::optional<std::pair<int, QString>> only_[2];  // the first row read only day-first, only month-first
    int last_both_way_row_ = -1;
};

// "ngày/tháng/năm", "tháng/ngày/năm".
QString order_name(SlashOrder order);
// The rows of a reading whose dates read both ways, as a message lists them:
// "dòng 2 (6/7/2025), dòng 3 (5/3/2025) và 4 dòng khác".
QString listed_rows(const Reading& reading);

// The order the file's dates are read in: its own, else `asked` (the user
// confirmed it); a file that leaves its order to be asked and is given none
// is refused naming its rows (RefusalError), before anything of it is used.
// A file with no date read two ways is read day-first.
SlashOrder order_to_read(const Reading& reading, std::optional<SlashOrder> asked);

// What a reader tells of the order it took, for its result: the row that
// settled it ("Ngày trong file được đọc theo thứ tự tháng/ngày/năm: dòng 5
// ghi '6/15/2025', chỉ đọc được theo thứ tự này."), or the order chosen and
// the rows that read both ways; empty when the file said nothing of it
// (day-first and no date read two ways).
QString said(const Reading& reading, SlashOrder order);

// What a date text lacks to be read, for the refusal of a row: a year of two
// digits ("05/06/25", as a spreadsheet writes a date as it shows it) is said
// with the way to save four; empty for any other text.
QString unread_hint(const QString& text);

}  // namespace date_order
