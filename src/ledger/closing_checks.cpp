// The advisory side of period-end closing: warnings of work still missing
// and the month-end checklist. Both only read.

#include "core/date_utils.h"
#include "core/numtext.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"

#include <optional>
#include <stdexcept>

namespace closing {
namespace {

int digits_of(const QString& date, int from, int count) {
    bool ok = false;
    const QString part = date.mid(from, count);
    const int value = part.toInt(&ok);
    bool all_digits = part.size() == count;
    for (const QChar c : part) all_digits = all_digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!ok || !all_digits) throw std::invalid_argument("closing: date without year or month digits");
    return value;
}

QStringList kc_vouchers(db::Connection& conn, const QString& from_date, const QString& to_date) {
    QStringList numbers;
    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT voucher_no FROM vouchers WHERE voucher_type = 'KC' "
                                                     "AND voucher_date BETWEEN ? AND ? ORDER BY voucher_date, id"),
                                      {from_date, to_date}))
        numbers << r.text("voucher_no");
    return numbers;
}

// Whether an active employee is still employed in the month: one whose
// employment ended before it (employees.end_date, its last day) is paid no
// more.
bool has_employee_in(db::Connection& conn, const QString& month) {
    return db::scalar(conn,
                      "SELECT EXISTS (SELECT 1 FROM employees WHERE active = 1 "
                      "AND (end_date IS NULL OR end_date >= ? || '-01'))",
                      {month})
               .toInt() == 1;
}

bool payroll_done(db::Connection& conn, const QString& month) {
    return db::scalar(conn, "SELECT EXISTS (SELECT 1 FROM payroll_entries WHERE period = ?)", {month}).toInt() == 1;
}

// A line debiting 821 or an account under it, dated in the period (a line
// carries its voucher's date). The codes beginning with "821" are exactly those
// from "821" up to, not including, "822", a range the index of account pairs
// answers without a pass over the period's vouchers.
bool cit_expense_posted(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return db::scalar(conn,
                      "SELECT EXISTS (SELECT 1 FROM journal_lines "
                      "WHERE debit_account >= '821' AND debit_account < '822' AND line_date BETWEEN ? AND ?)",
                      {from_date, to_date})
               .toInt() == 1;
}

double profit_before_tax(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return financial_statements::compute_income_statement(conn, from_date, to_date).tong_loi_nhuan_truoc_thue;
}

}  // namespace

QStringList _months_in_range(const QString& from_date, const QString& to_date) {
    int year = digits_of(from_date, 0, 4);
    int month = digits_of(from_date, 5, 2);
    const int end_year = digits_of(to_date, 0, 4);
    const int end_month = digits_of(to_date, 5, 2);
    QStringList months;
    while (year < end_year || (year == end_year && month <= end_month)) {
        months << QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return months;
}

std::vector<CheckIssue> _data_issues_for_closing(db::Connection& conn) {
    std::vector<CheckIssue> kept;
    for (CheckIssue& issue : run_data_checks(conn))
        if (issue.category != QStringLiteral("Công nợ")) kept.push_back(std::move(issue));
    return kept;
}

namespace {

// What the warnings and the checklist both read, read once.
struct PeriodFacts {
    QStringList closed;  // the "KC" voucher numbers of the period
    // Whether an account of the closing still holds a net for the period
    // (read only when the period has a closing voucher).
    bool left_to_close = false;
    bool employees = false;
    struct Month {
        QString month;
        bool depreciation_pending = false;
        bool tools_pending = false;
        bool payroll_missing = false;  // only with an employee employed in the month
    };
    std::vector<Month> months;
    double vat_offset = 0;
    // What the period's offsets took beyond 133 and beyond 3331
    // (closing::VatOffset).
    double offset_beyond = 0;
    double output_offset_beyond = 0;
    // Where an offset of the declaration's period stands, nothing is left to
    // offset and 133 is not what the declaration carries out: the offset's
    // warning.
    std::optional<QString> offset_mismatch;
    bool cit_posted = false;
    // The period's profit before tax; computed only when no 821 debit stands
    // in the period.
    double profit = 0;
    std::vector<CheckIssue> issues;
    bool locked = false;
};

PeriodFacts read_facts(db::Connection& conn, const QString& from_date, const QString& to_date) {
    PeriodFacts f;
    f.closed = kc_vouchers(conn, from_date, to_date);
    if (!f.closed.isEmpty()) f.left_to_close = !compute_closing_lines(conn, from_date, to_date).lines.empty();
    for (const QString& month : _months_in_range(from_date, to_date)) {
        const bool employed = has_employee_in(conn, month);
        f.employees = f.employees || employed;
        f.months.push_back({month, pending_depreciation_rows(conn, month) > 0,
                            pending_tool_allocation_rows(conn, month) > 0, employed && !payroll_done(conn, month)});
    }
    const VatOffset offset = vat_offset_amount(conn, to_date);
    f.vat_offset = offset.offset;
    f.offset_beyond = offset.taken_beyond;
    f.output_offset_beyond = offset.output_taken_beyond;
    if (offset.offset_in_period && !(offset.offset > 0) && offset.taken_beyond < 0.5 &&
        offset.output_taken_beyond < 0.5)
        f.offset_mismatch = vat_offset_mismatch(offset);
    f.cit_posted = cit_expense_posted(conn, from_date, to_date);
    if (!f.cit_posted) f.profit = profit_before_tax(conn, from_date, to_date);
    f.issues = _data_issues_for_closing(conn);
    f.locked = db::is_date_locked(conn, to_date);
    return f;
}

QStringList warnings_of(const PeriodFacts& f) {
    QStringList warnings;
    if (!f.closed.isEmpty())
        warnings << QStringLiteral("Kỳ này ĐÃ có chứng từ kết chuyển (%1) - kết chuyển lại có thể bị trùng.")
                        .arg(f.closed.join(QStringLiteral(", ")));

    for (const PeriodFacts::Month& m : f.months) {
        const QString month = date_utils::format_month_vn(m.month);
        if (m.depreciation_pending) warnings << QStringLiteral("Chưa trích khấu hao TSCĐ kỳ %1.").arg(month);
        if (m.tools_pending) warnings << QStringLiteral("Chưa phân bổ công cụ, dụng cụ kỳ %1.").arg(month);
        if (m.payroll_missing) warnings << QStringLiteral("Chưa tính lương kỳ %1.").arg(month);
    }

    if (f.vat_offset > 0)
        warnings << QStringLiteral("Chưa khấu trừ thuế GTGT: còn %1đ có thể khấu trừ (Nợ 3331/Có 1331).")
                        .arg(numtext::money(f.vat_offset));
    if (f.offset_beyond >= 0.5)
        warnings << QStringLiteral(
                        "Khấu trừ thuế GTGT đã khấu trừ nhiều hơn số TK 133 còn lại %1đ (TK 133 dư Có): hãy xóa chứng "
                        "từ khấu trừ thuế GTGT của tháng rồi lập lại.")
                        .arg(numtext::money(f.offset_beyond));
    if (f.output_offset_beyond >= 0.5)
        warnings << QStringLiteral(
                        "Khấu trừ thuế GTGT đã khấu trừ nhiều hơn số TK 3331 còn lại %1đ (TK 3331 dư Nợ): hãy xóa "
                        "chứng từ khấu trừ thuế GTGT của kỳ rồi lập lại.")
                        .arg(numtext::money(f.output_offset_beyond));
    if (f.offset_mismatch) warnings << *f.offset_mismatch;

    if (!f.cit_posted && f.profit > 0)
        warnings << QStringLiteral("Kỳ có lãi %1đ nhưng chưa hạch toán chi phí thuế TNDN tạm tính (Nợ 821/Có 3334).")
                        .arg(numtext::money(f.profit));

    if (!f.issues.empty()) {
        int errors = 0;
        for (const CheckIssue& issue : f.issues) errors += issue.severity == QLatin1String("error") ? 1 : 0;
        warnings << QStringLiteral(
                        "Kiểm tra dữ liệu phát hiện %1 vấn đề (%2 lỗi) - xem chi tiết ở Hệ thống > Kiểm tra dữ "
                        "liệu trước khi khóa sổ.")
                        .arg(f.issues.size())
                        .arg(errors);
    }
    return warnings;
}

std::vector<ChecklistItem> checklist_of(const PeriodFacts& f) {
    auto every_month = [&f](bool PeriodFacts::Month::*pending) {
        for (const PeriodFacts::Month& m : f.months)
            if (m.*pending) return false;
        return true;
    };
    std::vector<ChecklistItem> items;
    items.push_back({QStringLiteral("Trích khấu hao TSCĐ"), every_month(&PeriodFacts::Month::depreciation_pending),
                     QStringLiteral("Tài sản, công cụ, chi phí > Khấu hao TSCĐ")});
    items.push_back({QStringLiteral("Phân bổ công cụ, dụng cụ"), every_month(&PeriodFacts::Month::tools_pending),
                     QStringLiteral("Tài sản, công cụ, chi phí > Phân bổ CCDC")});
    if (f.employees)
        items.push_back({QStringLiteral("Tính và hạch toán lương"), every_month(&PeriodFacts::Month::payroll_missing),
                         QStringLiteral("Nhân sự, tiền lương > Bảng lương")});
    items.push_back({QStringLiteral("Rà soát dữ liệu (hóa đơn thiếu/trùng, công nợ sai chiều)"), f.issues.empty(),
                     QStringLiteral("Hệ thống > Kiểm tra dữ liệu")});
    items.push_back({QStringLiteral("Khấu trừ thuế GTGT đầu vào/đầu ra"),
                     !(f.vat_offset > 0) && f.offset_beyond < 0.5 && f.output_offset_beyond < 0.5,
                     QStringLiteral("Kết chuyển cuối kỳ > 1. Khấu trừ thuế GTGT")});
    items.push_back({QStringLiteral("Tạm tính thuế TNDN (khi có lãi)"), f.cit_posted || !(f.profit > 0),
                     QStringLiteral("Kết chuyển cuối kỳ > Tạm tính thuế TNDN")});
    // Done once a closing voucher stands and nothing is left to close: a
    // posting dated in the period after its closing undoes it.
    items.push_back({QStringLiteral("Kết chuyển doanh thu/chi phí xác định kết quả"),
                     !f.closed.isEmpty() && !f.left_to_close,
                     QStringLiteral("Kết chuyển cuối kỳ > Lưu chứng từ kết chuyển")});
    items.push_back({QStringLiteral("Khóa sổ kỳ kế toán"), f.locked, QStringLiteral("Khóa sổ")});
    return items;
}

}  // namespace

QStringList precheck_closing(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return warnings_of(read_facts(conn, from_date, to_date));
}

std::vector<ChecklistItem> month_end_checklist(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return checklist_of(read_facts(conn, from_date, to_date));
}

PeriodEndReview review_period_end(db::Connection& conn, const QString& from_date, const QString& to_date) {
    const PeriodFacts facts = read_facts(conn, from_date, to_date);
    return {warnings_of(facts), checklist_of(facts)};
}

}  // namespace closing
