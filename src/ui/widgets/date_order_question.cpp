/*
 * Puts one yes/no question with the first ambiguous row as its example, and turns the answer into
 * a reading order or no value.
 */
#include "ui/widgets/date_order_question.h"

#include "ui/widgets/prompts.h"

namespace ui {

std::optional<date_utils::SlashOrder> ask_date_order(QWidget* parent, const date_order::Reading& reading) {
    // The reading must hold at least one row that reads both ways, as front() of an empty list is
    // undefined.
    const auto& [row, text] = reading.both_ways.front();
    const QString day = date_utils::read_date_text(text)->toString(QStringLiteral("dd/MM/yyyy"));
    // The last two values go in through one arg() call, so a "%5" within the file's text is not
    // taken for a placeholder.
    if (!prompts().question(
            parent, QStringLiteral("Thứ tự ngày và tháng"),
            QStringLiteral("Ngày của %1 dòng đọc được theo hai cách: %2. Không ngày nào trong file cho biết file ghi "
                           "ngày/tháng/năm hay tháng/ngày/năm.\n\nPhần mềm sẽ đọc theo ngày/tháng/năm (dòng %3: %4 "
                           "là ngày %5). Nếu file được lưu từ bảng tính đặt theo kiểu Mỹ (tháng/ngày/năm), hãy chọn "
                           "Không, ghi ngày dạng yyyy-mm-dd rồi nhập lại.\n\nNhập theo ngày/tháng/năm?")
                .arg(reading.both_ways_count)
                .arg(date_order::listed_rows(reading))
                .arg(row)
                .arg(text, day)))
        return std::nullopt;
    return date_utils::SlashOrder::day_first;
}

}  // namespace ui
