#pragma once
// The figures of the financial statements, read from the journal. Every
// function only reads and computes anew on each call.
//
// A group of accounts is named by code prefixes: "511" stands for 511 and
// every account whose code begins with 511, "5" for every account of class
// 5. One side of a line matches when its account code is LIKE prefix + "%".
// Each side of a line counts once, however many prefixes it matches, so a
// transfer between two accounts of the group leaves the figure unchanged.
// Dates are "yyyy-MM-dd" texts; every bound is included.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace financial_statements {

// Debits minus credits of the matching accounts over every voucher dated on
// or before `as_of_date`, closing ("KC") and opening ("SDDK") vouchers
// included. 0 when no line counts.
double account_balance_as_of(db::Connection& conn, const QStringList& prefixes, const QString& as_of_date);

// Debits minus credits of the matching accounts over the vouchers dated from
// `from_date` to `to_date`, the closing vouchers (type "KC") left out.
double account_period_debit_minus_credit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date);

// The negation of account_period_debit_minus_credit.
double account_period_credit_minus_debit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date);

// ---------------------------------------------------------------- statements

// One display row of a statement: the label (in the statement of financial
// position preceded by four spaces per level), a value (none for headings
// and the blank row), a bold flag and the line's code on the form ("Mã số":
// "01" to "60" on the income statement, "100" to "600" on the statement of
// financial position; empty for headings, the blank row and the note line).
struct StatementRow {
    QString label;
    std::optional<double> value;
    bool bold = false;
    QString code = {};
};

// The income statement B02a-DNN of a period: fifteen lines from the period
// movements (closing vouchers left out), signed as computed.
struct IncomeStatement {
    double doanh_thu = 0;                  // 1: credit - debit of 511
    double giam_tru = 0;                   // 2: debit - credit of 521
    double doanh_thu_thuan = 0;            // 3 = 1 - 2
    double gia_von = 0;                    // 4: 632
    double loi_nhuan_gop = 0;              // 5 = 3 - 4
    double dt_tai_chinh = 0;               // 6: 515
    double cp_tai_chinh = 0;               // 7: 635
    double cp_qlkd = 0;                    // 8: 642
    double loi_nhuan_thuan_hdkd = 0;       // 9 = 5 + 6 - 7 - 8
    double thu_nhap_khac = 0;              // 10: 711
    double cp_khac = 0;                    // 11: 811
    double loi_nhuan_khac = 0;             // 12 = 10 - 11
    double tong_loi_nhuan_truoc_thue = 0;  // 13 = 9 + 12
    double cp_thue_tndn = 0;               // 14: 821
    double loi_nhuan_sau_thue = 0;         // 15 = 13 - 14
    std::vector<StatementRow> rows;        // the fifteen lines in order
};

IncomeStatement compute_income_statement(db::Connection& conn, const QString& from_date, const QString& to_date);

// The statement of financial position at a date, from cumulative balances.
// Receivables and payables of 131 and 331 are split per partner and the taxes
// of 333 per account, so debit and credit balances are never netted; the
// unclosed profit of classes 5 to 9 counts as equity, so the statement
// balances before and after closing.
struct BalanceSheet {
    double tien = 0;
    double dt_tai_chinh_ngan_han = 0;
    double phai_thu = 0;
    double hang_ton_kho = 0;
    double tsnh_khac = 0;
    double tong_tsnh = 0;
    double tscd = 0;
    double bdsdt = 0;
    double xdcb_dd = 0;
    double dt_tai_chinh_dai_han = 0;
    double tsdh_khac = 0;
    double tong_tsdh = 0;
    double tong_tai_san = 0;
    double no_phai_tra = 0;
    double von_csh = 0;
    double loi_nhuan_chua_ket_chuyen = 0;
    double tong_nguon_von = 0;
    double diff = 0;                 // total assets - total sources
    bool is_balanced = true;         // |diff| < 1
    std::vector<StatementRow> rows;  // 20 rows detailed, 7 condensed
};

BalanceSheet compute_balance_sheet(db::Connection& conn, const QString& as_of_date, bool condensed = false);

// What a statement is compared with on its form. The statement of financial
// position at a date stands beside the one at the start of that date's year
// ("Số đầu năm"): the last day of the year before. The income statement of a
// period stands beside the same period one year earlier ("Năm trước"): each
// bound a year earlier (29 February gives 28 February), the end of the
// period through year_earlier_end: there the last day of a month gives the
// last day of that month (28 February 2025 gives 29 February 2024), so that
// whole months stand beside the same whole months. All refuse a text that is
// no date ("Ngày không hợp lệ: ...").
QString start_of_year_date(const QString& as_of_date);
QString year_earlier(const QString& date);
QString year_earlier_end(const QString& date);

// Debit and credit balances of a group, never netted against each other.
struct Split {
    double debit_total = 0;
    double credit_total = 0;
};
// Balanced per partner of the voucher (no partner is one group).
Split _split_by_partner(db::Connection& conn, const QString& prefix, const QString& as_of_date);
// Balanced per account code.
Split _split_by_posted_account(db::Connection& conn, const QString& prefix, const QString& as_of_date);

}  // namespace financial_statements
