#pragma once
// The rows of one account's page, as the ledger page, the detail books and
// the partner ledger show them: an opening row, then each line of the period
// under "Nợ", "Có" or both as account_books::page_sides says (a line naming
// the account on both sides counts in both totals), and the summary of
// opening, movements and closing. Columns: date, number, description,
// counter account, debit, credit.

#include "ledger/account_books.h"
#include "ui/reports/report_model.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace ui {

std::vector<ReportColumn> account_line_columns(const QString& debit = QStringLiteral("Nợ"),
                                               const QString& credit = QStringLiteral("Có"));

class AccountLines {
public:
    // Writes the opening row: "Số dư đầu kỳ", a debit opening under "Nợ"
    // (zero too), a credit one under "Có"; `heading` in the date column.
    // `codes` says which codes of the lines name the account (page_sides).
    AccountLines(ReportRows& rows, const QString& account, double opening, const QString& heading = QString(),
                 account_books::Codes codes = account_books::Codes::exact);

    void add(const account_books::LineView& line);

    // "Dư đầu kỳ: ...    Phát sinh Nợ: ...    Phát sinh Có: ...    Dư cuối kỳ: ...".
    QString finish() const;

private:
    ReportRows& rows_;
    QByteArray account_;
    account_books::Codes codes_;
    double opening_;
    double debit_ = 0;
    double credit_ = 0;
};

}  // namespace ui
