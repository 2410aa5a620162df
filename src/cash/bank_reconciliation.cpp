/*
 * Turns a bank statement file into stored lines and pairs those lines with the journal lines of
 * the same account. A CSV or XLSX reader gathers raw rows in ReadRows, statement_rows reads their
 * dates and checks each row, and import_statement_lines writes what is new. Reading comes apart
 * from checking because a date with slashes can be settled only once the whole file has shown its
 * day and month order. From then on a match lives in one column, matched_journal_line_id of the
 * statement line: auto_match and match_manual set it, unmatch clears it, and the candidate query,
 * the removal and the report all go by it. Each writing function commits its db::Tx last, so a
 * refusal on the way keeps nothing.
 */
#include "cash/bank_reconciliation.h"

#include "core/app_clock.h"
#include "core/csv_reader.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/xlsx_reader.h"
#include "ledger/financial_statements.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace bank_reconciliation {

namespace {

QString trimmed(const QString& text) {
    // Every white space in the Unicode sense, the no-break space included.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].isSpace()) ++b;
    while (e > b && text[e - 1].isSpace()) --e;
    // A text of white space alone leaves b equal to e and gives an empty string here; the blank
    // row tests and no_amount rely on that.
    return text.mid(b, e - b);
}

using FileRow = StatementFile::Row;
using date_utils::SlashOrder;

// Whether a date text reads as a day in either order: a row whose date
// reads so is no header.
bool reads_as_date(const QString& text) {
    // Both orders are tried because the file's own order is not known yet when the header is
    // tested: "25/3/2024" is a day in the first order, "3/25/2024" in the second.
    return date_utils::read_date_text(text, SlashOrder::day_first) ||
           date_utils::read_date_text(text, SlashOrder::month_first);
}

// An amount that says nothing moved: empty, or "-" (a spreadsheet's
// accounting format shows 0 so).
bool no_amount(const QString& text) {
    const QString t = trimmed(text);
    return t.isEmpty() || t == QLatin1String("-");
}

// The rows of a file as they are read: the first after the header whose
// amount is empty or "-" is the opening row, and left out; the date texts
// are gathered for their order.
struct ReadRows {
    StatementFile file;
    date_order::Gathering dates;
    bool first = true;  // no line read yet

    void add(FileRow row, const QString& amount_text) {
        // Taken before `first` is cleared on the next line. A later row with an empty amount is
        // therefore kept as a line, and statement_rows refuses it.
        const bool opening = first && no_amount(amount_text);
        first = false;
        // Done before the opening row is dropped, so its date still counts as evidence of the
        // file's order. Date cells and rows too short to read carry no text date and say nothing
        // here.
        if (row.text_date) dates.add(row.number, row.date_text);
        if (opening) {
            file.opening_row = row.number;
            return;
        }
        file.rows.push_back(std::move(row));
    }
    StatementFile done(const QString& file_path) {
        file.file_name = QFileInfo(file_path).fileName();
        file.dates = dates.reading();
        // Moves the gathered rows out, so this ends the use of the object: nothing may be added or
        // asked of it afterwards.
        return std::move(file);
    }
};

// Refuses a file larger than a statement can be, before it is read.
void check_size(const QString& file_path) {
    // Qt gives size 0 for a path that does not exist, so such a path passes here and is left to
    // the reader. A file of exactly the limit passes too.
    const QFileInfo info(file_path);
    if (info.size() > MAX_STATEMENT_BYTES)
        throw RefusalError(
            QStringLiteral("File sao kê %1 lớn hơn %2 MB, không đọc được; hãy tách sao kê thành nhiều file nhỏ hơn.")
                .arg(info.fileName())
                .arg(MAX_STATEMENT_BYTES / (1024 * 1024)));
}

// Day numbers make a distance in days a plain subtraction across months and years: from 2024-02-28
// to 2024-03-01 is 2. The length test also refuses a date followed by other text, such as a time,
// which the ISO parse alone can accept.
qint64 day_number(const QString& iso) {
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    if (!d.isValid() || iso.size() != 10)
        throw RefusalError(QStringLiteral("Ngày \"%1\" không phải ngày hợp lệ (yyyy-MM-dd).").arg(iso));
    return d.toJulianDay();
}

}  // namespace

// ================================================================ import

std::optional<QString> _to_iso_date(const QString& text, SlashOrder order) {
    const std::optional<QDate> date = date_utils::read_date_text(text, order);
    if (!date) return std::nullopt;
    // ISO texts sort in the order of their days, which the date ranges in the queries and the
    // first and last day of an import depend on.
    return date->toString(Qt::ISODate);
}

std::optional<double> _to_amount(const QString& text) {
    // Digits grouped by three with ".", or plain; decimals after ",". A comma
    // before exactly three digits ("250,000") may as well group thousands
    // the English way: it reads as nothing rather than as a guess.
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+|\\d+)(?:,(\\d+))?$"));
    // Tested ahead of the pattern, which asks for at least one digit and would turn a lone "-"
    // into no value.
    if (trimmed(text) == QLatin1String("-")) return 0.0;
    // Traced for "-1.234.567,50": the sign is "-", the whole part "1.234.567" and the decimals
    // "50"; the dots go, "1234567.50" is parsed and the result is -1234567.5. "1.5" and "1234.567"
    // do not match, since a dot must be followed by groups of exactly three digits after a first
    // group of one to three.
    const auto m = form.match(trimmed(text));
    if (!m.hasMatch() || m.captured(3).size() == 3) return std::nullopt;
    QString digits = m.captured(2).remove(QLatin1Char('.'));
    if (!m.captured(3).isEmpty()) digits += QLatin1Char('.') + m.captured(3);
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok) return std::nullopt;
    // Subtracting from 0.0 instead of negating gives plain 0 for "-0", not a negative zero.
    return m.captured(1) == QLatin1String("-") ? 0.0 - value : value;
}

namespace {

StatementFile read_statement_csv(const QString& file_path);
StatementFile read_statement_excel(const QString& file_path);

// What a file's lines store.
ImportResult store(db::Connection& conn, const QString& account_code, const StatementFile& file,
                   std::optional<SlashOrder> order = std::nullopt) {
    // statement_rows is finished before import_statement_lines begins, so a row that is refused
    // stops the import before its transaction is opened.
    return import_statement_lines(conn, account_code, statement_rows(file, order), file.file_name);
}

}  // namespace

int import_statement_file(db::Connection& conn, const QString& account_code, const QString& file_path, int* hidden_rows,
                          std::optional<SlashOrder> order) {
    const StatementFile file = read_statement_file(file_path);
    // Set before the lines are stored, so the caller has the count of hidden rows even when
    // storing refuses the file.
    if (hidden_rows) *hidden_rows = file.hidden_rows;
    return store(conn, account_code, file, order).stored;
}

// Takes no date order, so a file whose slash dates need one to be confirmed has to come through
// import_statement_file. The ending of the name is not looked at either.
int import_statement_csv(db::Connection& conn, const QString& account_code, const QString& file_path) {
    return store(conn, account_code, read_statement_csv(file_path)).stored;
}

int import_statement_excel(db::Connection& conn, const QString& account_code, const QString& file_path,
                           int* hidden_rows) {
    const StatementFile file = read_statement_excel(file_path);
    if (hidden_rows) *hidden_rows = file.hidden_rows;
    return store(conn, account_code, file).stored;
}

StatementFile read_statement_file(const QString& file_path) {
    const QString name = QFileInfo(file_path).fileName();
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Dots at the very start of a name begin no ending.
    qsizetype lead = 0;
    while (lead < name.size() && name[lead] == QLatin1Char('.')) ++lead;
    // ".csv" has its last dot at 0 and one leading dot, so it has no ending and is refused;
    // "march.csv" has its dot at 5 and no leading one, and gives ".csv". A name without a dot
    // gives -1, which also fails the test.
    const QString ext = dot >= lead ? name.mid(dot).toLower() : QString();
    if (ext == QLatin1String(".xlsx") || ext == QLatin1String(".xlsm")) return read_statement_excel(file_path);
    if (ext == QLatin1String(".csv")) return read_statement_csv(file_path);
    throw RefusalError(QStringLiteral("Chỉ hỗ trợ file .csv hoặc .xlsx."));
}

std::vector<StatementRow> statement_rows(const StatementFile& file, std::optional<SlashOrder> asked) {
    // Settled once for the whole file, before the first row, so that no two rows of it can be read
    // in different orders.
    const SlashOrder order = date_order::order_to_read(file.dates, asked);
    std::vector<StatementRow> out;
    out.reserve(file.rows.size());
    for (const FileRow& r : file.rows) {
        const QString at = QStringLiteral("Dòng %1 của file sao kê %2").arg(r.number).arg(file.file_name);
        // Comes first because an incomplete row may hold no texts at all, and the later messages
        // quote them.
        if (!r.complete)
            throw RefusalError(at + QStringLiteral(" thiếu ngày hoặc số tiền (cần 3 cột: ngày, diễn giải, số tiền)."));
        // A date cell already is a day and needs no order; a text is read in the file's order.
        // Anything else in the date column, such as a plain number, gives no day and is refused
        // below.
        const std::optional<QString> day = r.day         ? r.day
                                           : r.text_date ? _to_iso_date(r.date_text, order)
                                                         : std::nullopt;
        if (!day) {
            const QString hint = date_order::unread_hint(r.date_text);
            throw RefusalError(at + QStringLiteral(": ngày \"%1\" không phải ngày hợp lệ (%2).")
                                        .arg(outside_text::quoted(r.date_text),
                                             !hint.isEmpty() ? hint
                                             : order == SlashOrder::day_first
                                                 ? QStringLiteral("dd/MM/yyyy hoặc yyyy-MM-dd")
                                                 : QStringLiteral("MM/dd/yyyy như cả file, hoặc yyyy-MM-dd")));
        }
        if (!r.amount)
            throw RefusalError(
                at + QStringLiteral(": số tiền \"%1\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra).")
                         .arg(outside_text::quoted(r.amount_text)));
        // The finite test is needed on its own: a NaN compares false with the limit and would pass
        // the second test. Number cells of a workbook arrive here without having gone through
        // _to_amount.
        if (!std::isfinite(*r.amount) || std::abs(*r.amount) > numtext::MAX_AMOUNT)
            throw RefusalError(at + QStringLiteral(": số tiền \"%1\" vượt quá giới hạn cho phép.")
                                        .arg(outside_text::quoted(r.amount_text)));
        // The books keep whole đồng: a line of less than one is no movement.
        if (*r.amount != 0 && std::abs(*r.amount) < 1)
            throw RefusalError(
                at + QStringLiteral(": số tiền \"%1\" nhỏ hơn một đồng.").arg(outside_text::quoted(r.amount_text)));
        // The length is measured on the text as read, before cleaned() has worked on it.
        if (r.description.size() > outside_text::MAX_TEXT)
            throw RefusalError(at + QStringLiteral(": diễn giải dài hơn %1 ký tự.")
                                        .arg(numtext::money(static_cast<double>(outside_text::MAX_TEXT))));
        // Shown on one line: composed, without control or format characters.
        out.push_back({*day, outside_text::cleaned(r.description), *r.amount});
    }
    // Rows of amount 0 are still among these, for example a "-" further down the file;
    // import_statement_lines is what leaves them out.
    return out;
}

namespace {

StatementFile read_statement_csv(const QString& file_path) {
    check_size(file_path);
    const auto records = csv_reader::read_file(file_path);
    ReadRows rows;
    bool header_tested = false;
    int number = 0;
    for (const QStringList& record : records) {
        // Counted before the blank test, so a blank record that is skipped still takes a number
        // and the rows after it keep their place in messages.
        ++number;
        if (std::all_of(record.begin(), record.end(), [](const QString& f) { return trimmed(f).isEmpty(); })) continue;
        const std::optional<double> amount = record.size() >= 3 ? _to_amount(record[2]) : std::nullopt;
        if (!header_tested) {
            // Set whatever the test gives, so at most one row is taken as a header. A second
            // heading row becomes a line and is refused by statement_rows.
            header_tested = true;
            // The header: neither a date nor an amount.
            if (!amount && !reads_as_date(record.value(0))) continue;
        }
        // value(2) gives an empty text for a short record, so a short first row passes as the
        // opening row. Any later one is kept as incomplete and refused with its number once the
        // lines are read.
        if (record.size() < 3) {
            rows.add({.number = number, .complete = false}, record.value(2));
            continue;
        }
        rows.add({.number = number,
                  .text_date = true,
                  .date_text = trimmed(record[0]),
                  .description = trimmed(record[1]),
                  .amount = amount,
                  .amount_text = trimmed(record[2])},
                 record[2]);
    }
    return rows.done(file_path);
}

StatementFile read_statement_excel(const QString& file_path) {
    check_size(file_path);
    const xlsx_reader::Sheet sheet = xlsx_reader::read_visible_sheet(file_path);
    using Type = xlsx_reader::Cell::Type;
    // The text form of a cell, for messages, descriptions and the blank tests; amounts and days
    // are taken from the cell itself. Fifteen digits hide binary noise: 0.1 + 0.2 shows as 0.3,
    // not as 0.30000000000000004.
    const auto cell_text = [](const xlsx_reader::Cell& c) {
        switch (c.type) {
            case Type::number:
                return QString::number(c.number, 'g', 15);
            case Type::date_time:
                return c.date_time.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
            default:
                return trimmed(c.text);
        }
    };
    ReadRows rows;
    rows.file.hidden_rows = sheet.hidden_rows;
    bool header_tested = false;
    // Only the rows and cells the sheet holds are walked.
    for (const xlsx_reader::Row& row : sheet.rows) {
        // A row without cells counts as blank as well, since all_of is true of an empty range.
        if (std::all_of(row.cells.begin(), row.cells.end(),
                        [&](const xlsx_reader::RowCell& c) { return cell_text(c.cell).isEmpty(); }))
            continue;
        const auto& date_cell = row.cell(0);
        const auto& amount_cell = row.cell(2);
        // A number cell is used as it is, and a text goes through the same reading as a CSV field.
        // A cell of another type, such as a date, leaves no amount.
        std::optional<double> amount;
        if (amount_cell.type == Type::number)
            amount = amount_cell.number;
        else if (amount_cell.type == Type::text)
            amount = _to_amount(amount_cell.text);
        std::optional<QString> day;
        // The time of day is dropped here: a line is stored by its day alone.
        if (date_cell.type == Type::date_time) day = date_cell.date_time.date().toString(Qt::ISODate);
        const bool text_date = date_cell.type == Type::text;
        if (!header_tested) {
            header_tested = true;
            // The header: neither a date nor an amount.
            if (!amount && !day && !(text_date && reads_as_date(date_cell.text))) continue;
        }
        // The check for unseen cells below asks the same question as ReadRows::add, whether this
        // is the opening row, so it has to run before add() clears rows.first.
        const QString amount_text = cell_text(amount_cell);
        // What is stored is what the user sees of the file; the opening row
        // is not stored.
        if (!(rows.first && no_amount(amount_text)))
            for (int column = 0; column < 3; ++column)
                if (const auto& cell = row.cell(column); !cell.is_empty())
                    if (const std::optional<QString> why = xlsx_reader::unseen(sheet, row.index, column, cell))
                        throw RefusalError(QStringLiteral("Dòng %1 của file sao kê %2: %3.")
                                               .arg(row.index + 1)
                                               .arg(QFileInfo(file_path).fileName(), *why));
        // The sheet counts its rows from 0, while messages count from 1. `complete` goes by the
        // cells being there at all; a cell that holds something unreadable is complete and is
        // refused later for its content.
        rows.add({.number = row.index + 1,
                  .complete = !date_cell.is_empty() && !amount_cell.is_empty(),
                  .day = day,
                  .text_date = text_date,
                  .date_text = cell_text(date_cell),
                  .description = cell_text(row.cell(1)),
                  .amount = amount,
                  .amount_text = amount_text},
                 amount_text);
    }
    return rows.done(file_path);
}

}  // namespace

ImportResult import_statement_lines(db::Connection& conn, const QString& account_code,
                                    const std::vector<StatementRow>& rows, const QString& file_name) {
    ImportResult result;
    // Holds pointers into the caller's vector, which stays unchanged for the whole call.
    std::vector<const StatementRow*> moving;
    for (const StatementRow& row : rows)
        if (row.amount != 0) moving.push_back(&row);
    // Leaves before the first and last day are taken, since minmax_element has nothing to point to
    // in an empty list. No transaction is opened and no statement is recorded.
    if (moving.empty()) return result;
    const auto [first, last] =
        std::minmax_element(moving.begin(), moving.end(), [](auto* a, auto* b) { return a->stmt_date < b->stmt_date; });
    // Makes one text of what counts as the same line. Seventeen digits tell any two different
    // doubles apart, so a stored amount gives the same key when read back and a slightly different
    // one does not. The control character keeps the parts from running together.
    const auto key = [](const QString& date, double amount, const QString& description) {
        return date + QChar(0x1F) + QString::number(amount, 'g', 17) + QChar(0x1F) + description;
    };
    // Opened before the stored lines are read, so that the comparison and the inserts belong to
    // one unit of work.
    db::Tx tx(conn);
    // The account's lines of the file's days, each as many times as stored.
    QHash<QString, int> stored;
    // Reads every stored line between the file's first and last day. Those on days the file does
    // not mention are counted too, but no row ever looks them up.
    db::query_each(conn,
                   QStringLiteral("SELECT stmt_date, amount, description FROM bank_statement_lines "
                                  "WHERE account_code = ? AND stmt_date BETWEEN ? AND ?"),
                   {account_code, (*first)->stmt_date, (*last)->stmt_date}, [&](const db::Row& r) {
                       ++stored[key(r.text(QStringLiteral("stmt_date")), r.real(QStringLiteral("amount")),
                                    r.text(QStringLiteral("description")))];
                   });
    SQLite::Statement insert(conn,
                             "INSERT INTO bank_statement_lines (account_code, stmt_date, description, amount, "
                             "statement_id) VALUES (?, ?, ?, ?, ?)");
    for (const StatementRow* row : moving) {
        // Each stored line covers one row of the file. With two equal lines stored and three in
        // the file, the first two rows go to already_stored and the third is inserted. New rows
        // are not added to the counts, so two equal payments within one new file are both stored.
        const auto same = stored.find(key(row->stmt_date, row->amount, row->description));
        if (same != stored.end() && same.value() > 0) {
            --same.value();
            result.already_stored.push_back(*row);
            continue;
        }
        // The statement is recorded at its first new line, so a file whose lines are all stored
        // already leaves no empty statement behind. The id must be fetched at once, before the
        // line inserts change the last inserted id.
        if (!result.statement_id) {
            db::exec(
                conn,
                QStringLiteral("INSERT INTO bank_statements (account_code, file_name, imported_at) VALUES (?, ?, ?)"),
                {account_code, file_name, app_clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
            result.statement_id = db::last_insert_id(conn);
        }
        // A prepared statement has to be reset before it is bound and run again.
        insert.reset();
        db::bind_all(insert, {account_code, row->stmt_date, row->description, row->amount, *result.statement_id});
        insert.exec();
        ++result.stored;
    }
    tx.commit();
    return result;
}

StatementImport statement_import(db::Connection& conn, qint64 statement_id) {
    // GROUP BY makes an unknown id return no row; without it the aggregates would return one row
    // anyway and the refusal below would not happen. The LEFT JOIN keeps a statement that has no
    // lines, with a count of 0, and TOTAL gives 0 there where SUM would give NULL. COUNT of the
    // match column skips NULL, so it counts the matched lines.
    const auto r =
        db::query_one(conn,
                      QStringLiteral("SELECT s.id, s.account_code, s.file_name, s.imported_at, COUNT(l.id) AS lines, "
                                     "COUNT(l.matched_journal_line_id) AS matched, MIN(l.stmt_date) AS first_date, "
                                     "MAX(l.stmt_date) AS last_date, TOTAL(l.amount) AS total "
                                     "FROM bank_statements s LEFT JOIN bank_statement_lines l ON l.statement_id = s.id "
                                     "WHERE s.id = ? GROUP BY s.id"),
                      {statement_id});
    if (!r) throw RefusalError(QStringLiteral("Không tìm thấy lần nhập sao kê này; hãy bấm 'Đối chiếu' để tải lại."));
    // Filled by position: the values must stay in the order of the fields of StatementImport.
    return {r->integer(QStringLiteral("id")),
            r->text(QStringLiteral("account_code")),
            r->text(QStringLiteral("file_name")),
            r->text(QStringLiteral("imported_at")),
            static_cast<int>(r->integer(QStringLiteral("lines"))),
            static_cast<int>(r->integer(QStringLiteral("matched"))),
            r->text(QStringLiteral("first_date")),
            r->text(QStringLiteral("last_date")),
            r->real(QStringLiteral("total"))};
}

void remove_statement(db::Connection& conn, qint64 statement_id) {
    db::Tx tx(conn);
    // Read inside the transaction, so the count of matched lines and the deletes that depend on it
    // belong together. An unknown id is refused by this call.
    const StatementImport statement = statement_import(conn, statement_id);
    if (statement.matched > 0)
        throw RefusalError(QStringLiteral("Sao kê này có %1 dòng đã khớp với sổ sách, không xóa được; hãy bỏ khớp các "
                                          "dòng đó (nút 'Bỏ khớp dòng sao kê đang chọn') rồi xóa lại.")
                               .arg(statement.matched));
    // The lines go before the statement they name, so that at no step does a line point to a
    // statement already gone.
    db::exec(conn, QStringLiteral("DELETE FROM bank_statement_lines WHERE statement_id = ?"), {statement_id});
    db::exec(conn, QStringLiteral("DELETE FROM bank_statements WHERE id = ?"), {statement_id});
    tx.commit();
}

// ================================================================ matching

int BankReconciliationResult::unmatched_statement_count() const {
    return static_cast<int>(std::count_if(statement_lines.begin(), statement_lines.end(),
                                          [](const StatementReportLine& l) { return !l.matched_journal_line_id; }));
}

std::vector<CandidateJournalLine> _candidate_journal_lines(db::Connection& conn, const QString& account_code,
                                                           const QString& from_date, const QString& to_date) {
    // The query below names :a, :f and :t several times, but SQLite numbers each name once, by its
    // first appearance; the three values must follow that order. The range tests the line's own
    // date, while the date returned and sorted by is the voucher's. A credit of 500 comes back as
    // -500.
    std::vector<CandidateJournalLine> out;
    // Each side from its own line index; a line with the account on both
    // sides is read once, as a debit.
    db::query_each(
        conn,
        QStringLiteral("WITH lines AS ("
                       " SELECT id, voucher_id, amount AS signed_amount FROM journal_lines"
                       "  WHERE debit_account = :a AND line_date BETWEEN :f AND :t"
                       " UNION ALL SELECT id, voucher_id, -amount FROM journal_lines"
                       "  WHERE credit_account = :a AND debit_account <> :a AND line_date BETWEEN :f AND :t) "
                       "SELECT l.id, v.voucher_date, v.voucher_no, v.description, l.signed_amount "
                       "FROM lines l JOIN vouchers v ON v.id = l.voucher_id "
                       "WHERE NOT EXISTS (SELECT 1 FROM bank_statement_lines b WHERE b.matched_journal_line_id = l.id) "
                       "ORDER BY v.voucher_date, l.id"),
        {account_code, from_date, to_date}, [&](const db::Row& r) {
            out.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("voucher_date")),
                           r.text(QStringLiteral("voucher_no")), r.opt_text(QStringLiteral("description")),
                           r.real(QStringLiteral("signed_amount"))});
        });
    return out;
}

int auto_match(db::Connection& conn, const QString& account_code, const QString& from_date, const QString& to_date) {
    db::Tx tx(conn);
    // Read once and not again while lines are being matched. Both sides are held to the same
    // range, so a payment booked just outside it finds no partner until a wider range is given.
    const auto candidates = _candidate_journal_lines(conn, account_code, from_date, to_date);
    // The candidates by amount, so that each statement line looks only at
    // those within the tolerance; among them the list order (date, line)
    // settles ties, as a scan of the whole list would.
    std::vector<size_t> by_amount(candidates.size());
    // Sorts positions, not the candidates, so that a position still tells the place in the date
    // order. Equal amounts are put in that order as well.
    for (size_t i = 0; i < by_amount.size(); ++i) by_amount[i] = i;
    std::sort(by_amount.begin(), by_amount.end(), [&](size_t a, size_t b) {
        return candidates[a].signed_amount < candidates[b].signed_amount ||
               (candidates[a].signed_amount == candidates[b].signed_amount && a < b);
    });
    // Days are worked out when a candidate first comes within the tolerance of some line, then
    // kept. A voucher date that does not read therefore refuses the run only when it is needed.
    std::vector<qint64> days(candidates.size(), 0);
    std::vector<bool> day_read(candidates.size(), false);
    // Stands in for the query's own test of free journal lines, since the list does not notice the
    // links written during this run. It is what keeps one candidate from serving two lines.
    std::vector<bool> used(candidates.size(), false);

    SQLite::Statement link(conn, "UPDATE bank_statement_lines SET matched_journal_line_id = ? WHERE id = ?");
    int count = 0;
    db::query_each(conn,
                   QStringLiteral("SELECT id, stmt_date, amount FROM bank_statement_lines WHERE account_code = ? "
                                  "AND stmt_date BETWEEN ? AND ? AND matched_journal_line_id IS NULL ORDER BY id"),
                   {account_code, from_date, to_date}, [&](const db::Row& s) {
                       const double amount = s.real(QStringLiteral("amount"));
                       // Jumps to the first candidate not below the window. For an amount of
                       // 500000 the walk covers 499999 to 500001 and stops at the first one above.
                       auto it = std::lower_bound(by_amount.begin(), by_amount.end(), amount - AMOUNT_TOLERANCE,
                                                  [&](size_t i, double v) { return candidates[i].signed_amount < v; });
                       std::optional<qint64> stmt_day;
                       std::optional<size_t> best;
                       qint64 best_gap = 0;
                       for (; it != by_amount.end() && candidates[*it].signed_amount <= amount + AMOUNT_TOLERANCE;
                            ++it) {
                           const size_t i = *it;
                           // The difference is tested again directly, because the bounds of the
                           // walk are rounded sums and may differ from it by a hair.
                           if (used[i] || std::fabs(candidates[i].signed_amount - amount) > AMOUNT_TOLERANCE) continue;
                           if (!day_read[i]) {
                               days[i] = day_number(candidates[i].voucher_date);
                               day_read[i] = true;
                           }
                           if (!stmt_day) stmt_day = day_number(s.text(QStringLiteral("stmt_date")));
                           const qint64 gap = std::llabs(days[i] - *stmt_day);
                           if (gap > MATCH_DATE_TOLERANCE_DAYS) continue;
                           // Within the tolerance the date alone decides: for a line of 500000, a
                           // candidate of 500001 one day away beats an exact one three days away.
                           // The walk goes by amount, so a tie needs the explicit test of
                           // positions: for a line of 10 March, vouchers of 8 and 12 March are
                           // both 2 days off and the earlier in the list wins.
                           if (!best || gap < best_gap || (gap == best_gap && i < *best)) {
                               best = i;
                               best_gap = gap;
                           }
                       }
                       if (!best) return;
                       // The choice is final for this run: a later line that would lie nearer to
                       // this candidate does not get it back.
                       used[*best] = true;
                       link.reset();
                       db::bind_all(link, {candidates[*best].id, s.integer(QStringLiteral("id"))});
                       link.exec();
                       ++count;
                   });
    tx.commit();
    return count;
}

void match_manual(db::Connection& conn, qint64 statement_line_id, qint64 journal_line_id) {
    db::Tx tx(conn);
    const auto stmt = db::query_one(conn, QStringLiteral("SELECT account_code FROM bank_statement_lines WHERE id=?"),
                                    {statement_line_id});
    if (!stmt) throw RefusalError(QStringLiteral("Không tìm thấy dòng sao kê cần khớp."));
    const QString account = stmt->text(QStringLiteral("account_code"));
    const auto line = db::query_one(
        conn, QStringLiteral("SELECT debit_account, credit_account FROM journal_lines WHERE id=?"), {journal_line_id});
    if (!line) throw RefusalError(QStringLiteral("Không tìm thấy dòng sổ sách cần khớp."));
    // Either side will do, but the account must be the very same code; a sub-account does not
    // pass. Amount and date are not compared, so a user may pair lines that auto_match would leave
    // apart.
    if (line->text(QStringLiteral("debit_account")) != account &&
        line->text(QStringLiteral("credit_account")) != account)
        throw RefusalError(
            QStringLiteral("Dòng sổ sách này không ghi vào TK %1 của dòng sao kê, không thể khớp.").arg(account));
    // The line itself is excepted, so making the same match twice is accepted and changes nothing.
    if (db::query_one(conn,
                      QStringLiteral("SELECT 1 FROM bank_statement_lines WHERE matched_journal_line_id=? AND id<>?"),
                      {journal_line_id, statement_line_id}))
        throw RefusalError(QStringLiteral("Dòng sổ sách này đã được khớp với một dòng sao kê khác."));
    db::exec(conn, QStringLiteral("UPDATE bank_statement_lines SET matched_journal_line_id=? WHERE id=?"),
             {journal_line_id, statement_line_id});
    tx.commit();
}

void unmatch(db::Connection& conn, qint64 statement_line_id) {
    db::Tx tx(conn);
    // An id that does not exist updates no row and raises no refusal, unlike in match_manual.
    db::exec(conn, QStringLiteral("UPDATE bank_statement_lines SET matched_journal_line_id=NULL WHERE id=?"),
             {statement_line_id});
    tx.commit();
}

BankReconciliationResult reconciliation_report(db::Connection& conn, const QString& account_code,
                                               const QString& from_date, const QString& to_date) {
    BankReconciliationResult result;
    // The LEFT JOINs keep the lines without a match, whose voucher fields stay empty. The range
    // applies to the statement date, so a matched line is shown with its voucher even when that is
    // dated outside the range.
    db::query_each(conn,
                   QStringLiteral("SELECT b.*, v.voucher_no, v.description AS voucher_desc "
                                  "FROM bank_statement_lines b "
                                  "LEFT JOIN journal_lines jl ON jl.id = b.matched_journal_line_id "
                                  "LEFT JOIN vouchers v ON v.id = jl.voucher_id "
                                  "WHERE b.account_code = ? AND b.stmt_date BETWEEN ? AND ? "
                                  "ORDER BY b.stmt_date, b.id"),
                   {account_code, from_date, to_date}, [&](const db::Row& r) {
                       StatementReportLine l;
                       l.id = r.integer(QStringLiteral("id"));
                       l.account_code = r.text(QStringLiteral("account_code"));
                       l.stmt_date = r.text(QStringLiteral("stmt_date"));
                       l.description = r.opt_text(QStringLiteral("description"));
                       l.amount = r.real(QStringLiteral("amount"));
                       l.matched_journal_line_id = r.opt_integer(QStringLiteral("matched_journal_line_id"));
                       l.created_at = r.text(QStringLiteral("created_at"));
                       l.statement_id = r.opt_integer(QStringLiteral("statement_id"));
                       l.voucher_no = r.opt_text(QStringLiteral("voucher_no"));
                       l.voucher_desc = r.opt_text(QStringLiteral("voucher_desc"));
                       result.statement_total += l.amount;
                       if (!l.matched_journal_line_id) result.unmatched_statement_total += l.amount;
                       result.statement_lines.push_back(std::move(l));
                   });
    // Uses the same query as auto_match, so the open book lines shown are the ones it would choose
    // from.
    result.unmatched_book = _candidate_journal_lines(conn, account_code, from_date, to_date);
    for (const auto& l : result.unmatched_book) result.unmatched_book_total += l.signed_amount;
    // Taken as of the end date, so from_date has no bearing on it, unlike on the totals above.
    result.book_balance = financial_statements::account_balance_as_of(conn, {account_code}, to_date);
    // Open items of 300 in the books and -50 on the statement give 350. Zero does not prove that
    // nothing is open, since different items may add up to the same total, and the small
    // differences within matched pairs do not enter it.
    result.diff = result.unmatched_book_total - result.unmatched_statement_total;
    return result;
}

}  // namespace bank_reconciliation
