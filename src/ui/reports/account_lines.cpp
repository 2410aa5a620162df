/*
 * Writes one account's page into a report: the constructor adds the opening row, add appends a
 * line and keeps the running totals, and finish turns them into the summary text. Lines appear in
 * the order they are added, and finish covers just those added before it.
 */
#include "ui/reports/account_lines.h"

#include "core/numtext.h"

namespace ui {

std::vector<ReportColumn> account_line_columns(const QString& debit, const QString& credit) {
    return {date_column(QStringLiteral("Ngày CT")),
            text_column(QStringLiteral("Số CT")),
            text_column(QStringLiteral("Diễn giải")),
            text_column(QStringLiteral("TK đối ứng")),
            amount_column(debit),
            amount_column(credit)};
}

AccountLines::AccountLines(ReportRows& rows, const QString& account, double opening, const QString& heading,
                           account_books::Codes codes)
    : rows_(rows), account_(account.toUtf8()), codes_(codes), opening_(opening) {
    if (!heading.isEmpty()) rows.text(0, heading);
    rows.text(2, QStringLiteral("Số dư đầu kỳ"));
    // The sign picks the side: 500 goes to column 4, -500 goes to column 5 as 500.
    if (opening >= 0)
        rows.number(4, opening);
    else
        rows.number(5, -opening);
    rows.add();
}

void AccountLines::add(const account_books::LineView& line) {
    const account_books::PageSides sides = account_books::page_sides(
        line, std::string_view(account_.constData(), static_cast<size_t>(account_.size())), codes_);
    rows_.text(0, line.voucher_date).text(1, line.voucher_no).text(2, line.description).text(3, sides.counter_account);
    if (sides.debit) {
        rows_.number(4, line.amount);
        debit_ += line.amount;
    }
    if (sides.credit) {
        rows_.number(5, line.amount);
        credit_ += line.amount;
    }
    rows_.add();
}

// A credit balance is negative here: an opening of -500 with 200 debit and 100 credit closes at
// -400.
QString AccountLines::finish() const {
    return QStringLiteral("Dư đầu kỳ: ") + numtext::money(opening_) + QStringLiteral("    Phát sinh Nợ: ") +
           numtext::money(debit_) + QStringLiteral("    Phát sinh Có: ") + numtext::money(credit_) +
           QStringLiteral("    Dư cuối kỳ: ") + numtext::money(opening_ + debit_ - credit_);
}

}  // namespace ui
