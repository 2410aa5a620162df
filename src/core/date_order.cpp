// The one order of a file's dates written with slashes.
#include "core/date_order.h"

#include "core/errors.h"
#include "core/outside_text.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

namespace date_order {

namespace {

// The file's own text goes in last: each arg() replaces the lowest marker left, so a "%1" written
// in the file would otherwise be taken for one.
QString row_and_text(const std::pair<int, QString>& row) {
    return QStringLiteral("dòng %1 (%2)").arg(row.first).arg(outside_text::quoted(row.second));
}

}  // namespace

// Tries each text in both orders and sorts it by which readings succeed: both, one or neither. A
// conflict between rows is only recorded here; reading() is what refuses it.
void Gathering::add(int row, const QString& text) {
    const std::optional<QDate> day_first = date_utils::read_date_text(text, SlashOrder::day_first);
    const std::optional<QDate> month_first = date_utils::read_date_text(text, SlashOrder::month_first);
    if (day_first && month_first) {
        if (*day_first == *month_first) return;  // "5/5/2025", or no slashes
        // A row of two such dates is one row that leaves the order open.
        if (last_both_way_row_ == row) return;
        // Only the latest such row is remembered, which is enough as long as a row's dates come
        // one after another: rows 7, 8, 7 would count row 7 twice.
        last_both_way_row_ = row;
        if (reading_.both_ways.size() < static_cast<size_t>(MAX_LISTED))
            reading_.both_ways.emplace_back(row, text.trimmed());
        // Counts on past MAX_LISTED, so eight such rows leave five stored and a count of eight.
        ++reading_.both_ways_count;
    } else if (day_first || month_first) {
        // Slot 0 takes day-first, slot 1 month-first: "15/6/2025" has no month 15 and goes to slot
        // 0. A later row does not replace the first.
        auto& first = only_[day_first ? 0 : 1];
        if (!first) first.emplace(row, text.trimmed());
    }
}

Reading Gathering::reading() const {
    if (only_[0] && only_[1])
        throw RefusalError(QStringLiteral("Ngày trong file được ghi theo hai thứ tự: %1 chỉ đọc được là %2, %3 chỉ "
                                          "đọc được là %4. Không nhập được file: hãy ghi mọi ngày theo một thứ tự "
                                          "(hoặc dạng yyyy-mm-dd) rồi nhập lại.")
                               .arg(row_and_text(*only_[0]), order_name(SlashOrder::day_first), row_and_text(*only_[1]),
                                    order_name(SlashOrder::month_first)));
    Reading out = reading_;
    // At most one slot is filled past the check above, so the loop settles one order or leaves
    // `evident` empty.
    for (const SlashOrder order : {SlashOrder::day_first, SlashOrder::month_first})
        if (const auto& first = only_[order == SlashOrder::day_first ? 0 : 1]) {
            out.evident = order;
            out.evidence_row = first->first;
            out.evidence_text = first->second;
        }
    return out;
}

QString order_name(SlashOrder order) {
    return order == SlashOrder::day_first ? QStringLiteral("ngày/tháng/năm") : QStringLiteral("tháng/ngày/năm");
}

QString listed_rows(const Reading& reading) {
    QStringList rows;
    for (const auto& row : reading.both_ways) rows << row_and_text(row);
    QString listed = rows.join(QStringLiteral(", "));
    const int more = reading.both_ways_count - static_cast<int>(reading.both_ways.size());
    if (more > 0) listed += QStringLiteral(" và %1 dòng khác").arg(more);
    return listed;
}

SlashOrder order_to_read(const Reading& reading, std::optional<SlashOrder> asked) {
    if (reading.needs_order() && !asked)
        throw RefusalError(
            QStringLiteral("Ngày của %1 dòng đọc được theo hai cách (%2) mà không ngày nào trong file cho biết "
                           "thứ tự ngày và tháng. Không nhập được file: hãy ghi ngày dạng yyyy-mm-dd rồi nhập lại.")
                .arg(reading.both_ways_count)
                .arg(listed_rows(reading)));
    // The file's evidence outranks the order asked for. The day-first fallback is reached only
    // when no row reads both ways, since the check above refused the rest.
    return reading.evident.value_or(asked.value_or(SlashOrder::day_first));
}

QString said(const Reading& reading, SlashOrder order) {
    // `order` must be what order_to_read gave for this reading, as the sentence claims the named
    // row reads in no other.
    if (reading.evident && (reading.both_ways_count > 0 || order == SlashOrder::month_first))
        return QStringLiteral(
                   "Ngày trong file được đọc theo thứ tự %1: dòng %2 ghi '%3', chỉ đọc được theo thứ tự này.")
            .arg(order_name(order))
            .arg(reading.evidence_row)
            .arg(outside_text::quoted(reading.evidence_text));
    if (reading.needs_order())
        return QStringLiteral(
                   "Ngày trong file được đọc theo thứ tự %1 như đã chọn (%2 dòng đọc được theo hai cách: %3).")
            .arg(order_name(order))
            .arg(reading.both_ways_count)
            .arg(listed_rows(reading));
    return QString();
}

QString unread_hint(const QString& text) {
    // Tests the shape alone, so "45/13/25" gets the hint too, while a four-digit year does not
    // match.
    static const QRegularExpression short_year(QStringLiteral("^\\d{1,2}/\\d{1,2}/\\d{2}$"));
    if (!short_year.match(text.trimmed()).hasMatch()) return QString();
    return QStringLiteral(
        "năm chỉ ghi hai chữ số, không biết là năm nào: hãy định dạng cột ngày trong bảng tính có năm bốn chữ "
        "số (dd/mm/yyyy hoặc yyyy-mm-dd) rồi lưu lại file");
}

}  // namespace date_order
