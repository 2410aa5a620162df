#pragma once
// Bank reconciliation: a bank statement of one account read from a CSV or
// XLSX file into `bank_statement_lines`, its lines matched to the journal
// lines booked on that account, and what stays open on either side.
//
// Amounts are signed from the books' side: positive is money into the
// account (a debit of it), negative money out. A journal line compares
// through its signed amount: plus its amount where the account is debited,
// minus it otherwise.

#include "core/date_order.h"
#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace bank_reconciliation {

// Automatic matching accepts a difference of at most this many đồng ...
inline constexpr double AMOUNT_TOLERANCE = 1;
// ... and dates at most this many days apart.
inline constexpr int MATCH_DATE_TOLERANCE_DAYS = 5;

// ---------------------------------------------------------------- import

// The largest statement file read: a year of a busy account is a few MB.
inline constexpr qint64 MAX_STATEMENT_BYTES = 20LL * 1024 * 1024;

// One line read from a statement file.
struct StatementRow {
    QString stmt_date;  // "yyyy-MM-dd"
    QString description;
    double amount = 0;
    bool operator==(const StatementRow&) const = default;
};

// What one import stored: the lines it stored, as one statement, and those
// of the file that the account's stored lines hold already (the same date,
// amount and description, as many times as they are stored), left out.
struct ImportResult {
    int stored = 0;
    std::optional<qint64> statement_id;  // none when nothing was stored
    std::vector<StatementRow> already_stored;
};

// A statement as imported: the lines of one import of a file.
struct StatementImport {
    qint64 id = 0;
    QString account_code;
    QString file_name;    // empty for lines stored before the imports were kept apart
    QString imported_at;  // "yyyy-MM-dd HH:mm:ss"
    int lines = 0;
    int matched = 0;  // of its lines matched to the books
    QString first_date, last_date;
    double total = 0;
};

// Reads the file by its name's ending (".csv"; ".xlsx" or ".xlsm"; any
// letter case) and stores its lines for `account_code`; returns how many.
// Another ending refuses with "Chỉ hỗ trợ file .csv hoặc .xlsx.".
//
// The file holds three columns: date, description, signed amount; further
// columns are ignored. Blank rows are skipped anywhere; the first other row
// is a header when neither its date nor its amount (first and third column)
// reads as one, and only then: every other row is a line. A date is
// "yyyy-MM-dd" or written with slashes, day and month in the file's one
// order (read_statement_file), or an XLSX date cell, and must be a day of
// the calendar. An amount is written the Vietnamese way, "." between
// thousands and "," before decimals ("-1.234.567,50"), or an XLSX number, at
// most numtext::MAX_AMOUNT either way; "-" alone is 0, as a spreadsheet's
// accounting format shows it; a comma before exactly three digits
// ("250,000") is ambiguous and does not read. A first line (the first row
// after the header) whose amount is empty or "-" is the statement's opening
// row, the balance it starts from, and is left out. A line without a date or an amount, or whose date or
// amount does not read so, refuses the whole import naming the file and the
// row; lines of amount 0 are not stored. A file over MAX_STATEMENT_BYTES is
// refused before it is read, an amount under one đồng (but 0) or a
// description over outside_text::MAX_TEXT characters refuses its row. The
// file is read whole before the lines are stored in one db::Tx, so a failure
// stores nothing. `hidden_rows`, when given, is set to the rows of a workbook
// hidden from its user, which are left out (the visible sheet is read, never
// a hidden one). The lines stored already are left out, as
// import_statement_lines leaves them: the count is of the lines stored. A
// file whose dates leave their order to be asked is read in `order`, and
// refused naming its rows without one.
int import_statement_file(db::Connection& conn, const QString& account_code, const QString& file_path,
                          int* hidden_rows = nullptr, std::optional<date_utils::SlashOrder> order = std::nullopt);
int import_statement_csv(db::Connection& conn, const QString& account_code, const QString& file_path);
int import_statement_excel(db::Connection& conn, const QString& account_code, const QString& file_path,
                           int* hidden_rows = nullptr);

// A statement file as read, before its dates written with slashes are read
// in the file's one order.
struct StatementFile {
    // A row of a line, its cells as the file holds them.
    struct Row {
        int number = 0;                // in the file, from 1
        bool complete = true;          // has a date cell and an amount cell
        std::optional<QString> day{};  // the day of a date cell, "yyyy-MM-dd"
        bool text_date = false;        // the date is a text, read in the file's order
        QString date_text{};
        QString description{};
        std::optional<double> amount{};
        QString amount_text{};
    };
    QString file_name;
    std::vector<Row> rows;
    // The statement's opening row left out (its number in the file), 0 for none.
    int opening_row = 0;
    int hidden_rows = 0;  // rows of the workbook hidden from its user, left out
    // What its dates say of their order (core/date_order.h).
    date_order::Reading dates;
};

// The reading of import_statement_file without the storing: no database,
// so that a screen may run it off the GUI thread. RefusalError when the
// file's dates are written in two orders, naming a row of each.
StatementFile read_statement_file(const QString& file_path);
// The lines of the file read: its dates in its own order, else in `order`
// (the user confirmed it); refused naming its rows when it needs an order
// and is given none, and naming the file and the row when a line is not
// sound.
std::vector<StatementRow> statement_rows(const StatementFile& file,
                                         std::optional<date_utils::SlashOrder> order = std::nullopt);
// Stores the rows whose amount is not 0, unmatched, in one db::Tx, as one
// statement of `file_name` (the file's name, shown when it is removed),
// leaving out those the account's lines hold already: a statement imported
// again, or one reaching over days imported before, adds only its new lines.
ImportResult import_statement_lines(db::Connection& conn, const QString& account_code,
                                    const std::vector<StatementRow>& rows, const QString& file_name = QString());

// The import that stored the statement line (by the line's statement_id);
// RefusalError when there is none.
StatementImport statement_import(db::Connection& conn, qint64 statement_id);
// Removes an imported statement and all its lines, in one db::Tx; refuses
// (RefusalError, naming how many) while any of its lines is matched to the
// books: those are unmatched first.
void remove_statement(db::Connection& conn, qint64 statement_id);

// "yyyy-MM-dd" of a date text ("2024-03-05", "5/3/2024"; "3/5/2024" in the
// month-first order); no value for anything else or a day the calendar lacks.
std::optional<QString> _to_iso_date(const QString& text,
                                    date_utils::SlashOrder order = date_utils::SlashOrder::day_first);
// The number of an amount text in the Vietnamese form ("-" alone is 0); no
// value otherwise (nor for a comma before exactly three digits).
std::optional<double> _to_amount(const QString& text);

// ---------------------------------------------------------------- matching

// A journal line on the account that no statement line is matched to.
struct CandidateJournalLine {
    qint64 id = 0;
    QString voucher_date;
    QString voucher_no;
    std::optional<QString> description;  // the voucher's
    double signed_amount = 0;
};

// A statement line with the voucher of the journal line it is matched to.
struct StatementReportLine {
    qint64 id = 0;
    QString account_code;
    QString stmt_date;
    std::optional<QString> description;
    double amount = 0;
    std::optional<qint64> matched_journal_line_id;
    QString created_at;
    std::optional<qint64> statement_id;  // the import that stored it
    std::optional<QString> voucher_no;
    std::optional<QString> voucher_desc;
};

struct BankReconciliationResult {
    std::vector<StatementReportLine> statement_lines;  // by date
    std::vector<CandidateJournalLine> unmatched_book;  // by voucher date
    double book_balance = 0;                           // the account and its sub-accounts at the end
    double statement_total = 0;
    double unmatched_statement_total = 0;
    double unmatched_book_total = 0;
    double diff = 0;  // unmatched_book_total - unmatched_statement_total
    int unmatched_statement_count() const;
};

// The journal lines with `account_code` (exactly) on either side, dated in
// the range, that no statement line names; by voucher date, then line.
std::vector<CandidateJournalLine> _candidate_journal_lines(db::Connection& conn, const QString& account_code,
                                                           const QString& from_date, const QString& to_date);

// Matches the unmatched statement lines of the account and range, in the
// order they were stored, each to the nearest-dated candidate (the earlier
// one on a tie) whose signed amount is within AMOUNT_TOLERANCE and whose
// date is within MATCH_DATE_TOLERANCE_DAYS, one candidate per line. One
// db::Tx; returns the number of pairs made.
int auto_match(db::Connection& conn, const QString& account_code, const QString& from_date, const QString& to_date);

// Matches one statement line to one journal line, replacing its former
// match. Refuses a statement or journal line that does not exist, a journal
// line with neither side on the statement line's account, and one matched to
// another statement line already.
void match_manual(db::Connection& conn, qint64 statement_line_id, qint64 journal_line_id);

// Clears the match of a statement line (nothing for an unmatched one).
void unmatch(db::Connection& conn, qint64 statement_line_id);

BankReconciliationResult reconciliation_report(db::Connection& conn, const QString& account_code,
                                               const QString& from_date, const QString& to_date);

}  // namespace bank_reconciliation
