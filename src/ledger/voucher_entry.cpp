// Checking and saving an accounting voucher typed in an entry form.
#include "ledger/voucher_entry.h"

#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/numtext.h"
#include "core/register_purchases.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "ledger/attachments.h"
#include "stock/stock_guard.h"

#include <QDate>

#include <algorithm>

namespace voucher_entry {

// Sorts the line by its accounts and amount, so line.amount must already be set. A VAT line takes
// the rate and the goods value typed beside it; any other line may carry only 0% or one of the
// no-tax marks. `at` names the grid row in the refusals.
void record_rate(voucher_approval::PostingLine& line, const std::optional<QString>& vat_rate, const QString& vat_goods,
                 const QString& at, double max_amount) {
    const bool vat_line = vat_invoices::is_vat_line({line.debit_account, line.credit_account, line.amount});
    const QString rate = vat_rate.value_or(QString());
    const bool no_vat_rate = rate == QLatin1String("0") || vat_invoices::mark_of(rate);
    if (vat_line) {
        // A line that books tax cannot come from goods taxed at nothing, so "0" and the marks are
        // refused here, while an empty rate passes as not known.
        if (no_vat_rate)
            throw RefusalError(at + QStringLiteral(" là dòng thuế GTGT nên không thể có thuế suất ") +
                               vat_invoices::rate_label(rate) +
                               QStringLiteral(". Hãy chọn thuế suất của hàng hóa, dịch vụ (5%, 8%, 10%) hoặc để "
                                              "trống nếu chưa rõ."));
        try {
            // A blank goods value counts as 0 and is not refused; text that cannot be read is
            // refused with the row named.
            line.vat_goods = vat_goods.trimmed().isEmpty() ? 0.0 : numtext::read_amount(vat_goods, max_amount);
        } catch (const RefusalError& e) {
            throw RefusalError(at + QStringLiteral(" (giá trị chưa thuế): ") + e.message());
        }
        // Set even when the rate is empty: a present but empty string says the line was looked at
        // and its rate is unknown, which differs from no value at all.
        line.vat_rate = rate;
    } else if (!rate.isEmpty()) {
        if (!no_vat_rate)
            throw RefusalError(at + QStringLiteral(" không phải dòng thuế GTGT: chỉ chọn 0%, KCT, KKKNT cho hàng "
                                                   "không có thuế, hoặc để trống."));
        line.vat_rate = rate;
        // On an untaxed line the amount is itself the value of the goods, so the typed vat_goods
        // is not read: 5.000.000 at 0% records goods of 5.000.000.
        line.vat_goods = line.amount;
    }
}

// Answers with text instead of throwing, so the caller decides what a mismatch means. No value
// comes back for a line without a recorded rate, a line that is not a VAT line, or one whose
// amount vat_invoices::rate_gives accepts. For example, 8% on goods of 1.000.000 gives 80.000, and
// a line of 90.000 that is not accepted is described with both figures.
std::optional<QString> misfit_rate(const voucher_approval::PostingLine& line) {
    if (!line.vat_rate || !vat_invoices::is_vat_line({line.debit_account, line.credit_account, line.amount}))
        return std::nullopt;
    if (vat_invoices::rate_gives(*line.vat_rate, line.vat_goods, line.amount)) return std::nullopt;
    return QStringLiteral("thuế suất %1 trên giá trị chưa thuế %2 là %3 đồng, dòng ghi %4 đồng")
        .arg(vat_invoices::rate_label(*line.vat_rate), numtext::money(line.vat_goods),
             numtext::money(numtext::sql_round(line.vat_goods * vat_invoices::rate_percent(*line.vat_rate) / 100.0, 0)),
             numtext::money(line.amount));
}

// Only the debit side is tested for an input VAT account, so a line that credits such an account
// does not count by itself.
bool records_input_vat(const std::vector<voucher_approval::PostingLine>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const voucher_approval::PostingLine& l) {
        return vat_invoices::is_input_vat(l.debit_account) &&
               vat_invoices::is_vat_line({l.debit_account, l.credit_account, l.amount});
    });
}

// Turns the grid rows into posting lines, keeping their order. Rows without a positive amount are
// dropped, so the result may be empty, which check_has_lines refuses. The first row that fails a
// check stops the whole conversion.
std::vector<voucher_approval::PostingLine> posting_lines(const std::vector<GridLine>& rows,
                                                         const QStringList& account_codes, double max_amount) {
    std::vector<voucher_approval::PostingLine> lines;
    int number = 0;
    for (const GridLine& row : rows) {
        // Counts every row, the dropped ones too, so the number matches what the user sees: with
        // row 1 skipped, an error in the next row still says "Dòng 2".
        const QString at = QStringLiteral("Dòng %1").arg(++number);
        double amount = 0;
        try {
            amount = numtext::read_amount(row.amount, max_amount);
        } catch (const RefusalError& e) {
            throw RefusalError(at + QStringLiteral(": ") + e.message());
        }
        // Comes before the account checks, so a row with accounts but a zero amount is passed over
        // without a message.
        if (amount <= 0) continue;
        const bool no_debit = row.debit_account.isEmpty(), no_credit = row.credit_account.isEmpty();
        // Thrown as a type of its own, apart from the plain RefusalError below, so a caller can
        // tell a half-filled row from a wrong one.
        if (no_debit || no_credit)
            throw IncompleteLine(at + QStringLiteral(" có số tiền ") + numtext::money(amount) +
                                 QStringLiteral(" nhưng chưa có ") +
                                 (no_debit && no_credit ? QStringLiteral("tài khoản Nợ và tài khoản Có")
                                  : no_debit            ? QStringLiteral("tài khoản Nợ")
                                                        : QStringLiteral("tài khoản Có")) +
                                 QStringLiteral(". Hãy nhập tài khoản hoặc xóa số tiền của dòng."));
        if (!account_codes.contains(row.debit_account) || !account_codes.contains(row.credit_account))
            throw RefusalError(QStringLiteral("Tài khoản không tồn tại: ") + row.debit_account +
                               QStringLiteral(" hoặc ") + row.credit_account);
        voucher_approval::PostingLine line{row.debit_account, row.credit_account, amount, row.cost_item, row.note};
        record_rate(line, row.vat_rate, row.vat_goods, at, max_amount);
        lines.push_back(line);
    }
    complete_records(lines);
    return lines;
}

// Keeps the records of a voucher whole: as soon as one line records a rate, each VAT line without
// one gets the empty "unknown" rate. When no line records any, the list stays untouched.
void complete_records(std::vector<voucher_approval::PostingLine>& lines) {
    if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.vat_rate.has_value(); }))
        for (voucher_approval::PostingLine& line : lines)
            if (!line.vat_rate && vat_invoices::is_vat_line({line.debit_account, line.credit_account, line.amount}))
                line.vat_rate = QString();
}

// Works on rows still being typed, so an unreadable amount counts as 0 instead of raising an
// error. No row is dropped, because the answer is matched to the grid by index; a row without a
// suggestion keeps a default cell.
std::vector<RateCell> suggested_rates(const std::vector<GridLine>& rows) {
    std::vector<vat_invoices::LineIn> lines;
    for (const GridLine& row : rows) {
        double amount = 0;
        try {
            amount = numtext::read_amount(row.amount, numtext::MAX_AMOUNT);
        } catch (const RefusalError&) {
            amount = 0;
        }
        lines.push_back({row.debit_account, row.credit_account, amount});
    }
    const std::vector<std::optional<vat_invoices::Suggestion>> suggested = vat_invoices::suggest(lines);
    std::vector<RateCell> cells(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (suggested[i]) cells[i] = {suggested[i]->rate, suggested[i]->goods};
    return cells;
}

void check_has_lines(const std::vector<voucher_approval::PostingLine>& lines) {
    if (lines.empty()) throw RefusalError(QStringLiteral("Vui lòng nhập ít nhất một định khoản hợp lệ."));
}

void check_voucher_no(const QString& voucher_no) {
    if (voucher_no.isEmpty()) throw RefusalError(QStringLiteral("Vui lòng nhập số chứng từ."));
}

// submit_or_post refuses a locked date as well; asking here first gives the user a message that
// also says how to go on.
void check_not_locked(db::Connection& conn, const QString& voucher_date) {
    if (db::is_date_locked(conn, voucher_date))
        throw RefusalError(QStringLiteral("Ngày chứng từ ") + date_utils::format_date_vn(voucher_date) +
                           QStringLiteral(" nằm trong kỳ đã khóa sổ. Vui lòng chọn ngày khác hoặc mở khóa sổ trước."));
}

// Saves a new voucher, or replaces one by deleting it and posting again under a new id. Everything
// runs in one transaction, so a refusal at any step before the commit leaves the old voucher and
// what hangs on it in place.
SaveResult save_voucher(db::Connection& conn, const SaveRequest& request) {
    db::Tx tx(conn);
    std::vector<db::Row> carried;
    std::optional<db::KeptAdjustments> adjustments;
    std::optional<register_purchases::Kept> purchases;
    if (request.replaces) {
        // What must survive the replacement is collected before the delete, while the old id still
        // has its rows; it is handed to the new id after posting.
        carried = attachments::list_attachments(conn, *request.replaces);
        adjustments.emplace(conn, *request.replaces);
        purchases.emplace(conn, *request.replaces);
        try {
            db::check_replaceable(conn, *request.replaces);
            stock_guard::delete_voucher(conn, *request.replaces);
        } catch (const RefusalError& e) {
            // A distinct type separates a refusal that concerns the voucher being replaced from
            // one about the newly entered data.
            throw ReplaceRefused(e.message());
        }
    }
    QString voucher_no = request.voucher_no;
    // Only a proposed number may be exchanged for the next one; a number the user typed is passed
    // on as it is. The lookup runs after the delete, so a replaced voucher does not block its own
    // number.
    if (request.number_is_proposal &&
        db::query_one(conn, QStringLiteral("SELECT 1 FROM vouchers WHERE voucher_no=? LIMIT 1"), {voucher_no}))
        voucher_no = db::next_voucher_no(conn, request.voucher_type);
    const auto posted = voucher_approval::submit_or_post(conn, request.voucher_type, voucher_no, request.voucher_date,
                                                         request.description, request.partner_id, request.lines,
                                                         request.created_by, request.extras);
    attachments::carry_over(conn, carried, posted.voucher_id);
    if (adjustments) adjustments->to(posted.voucher_id);
    if (purchases) {
        // The new voucher is already written at this point, but not committed, so a refusal here
        // undoes both the posting and the delete.
        try {
            purchases->to(posted.voucher_id);
        } catch (const RefusalError& e) {
            throw ReplaceRefused(e.message());
        }
    }
    tx.commit();
    // The number is returned because it may differ from the one requested.
    return {posted.voucher_id, voucher_no};
}

// ================================================================ reading posted vouchers

std::optional<StoredVoucher> read_voucher(db::Connection& conn, qint64 voucher_id) {
    auto header = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!header) return std::nullopt;
    return StoredVoucher{*header, voucher_lines(conn, voucher_id)};
}

// Refuses a stored voucher whose dates or amounts the form could not hold, before any of it is
// loaded.
void check_loadable(const StoredVoucher& voucher, double max_amount) {
    const std::pair<const char*, const char*> dates[] = {
        {"voucher_date", "Ngày chứng từ"}, {"invoice_date", "Ngày hóa đơn"}, {"due_date", "Hạn thanh toán"}};
    for (const auto& [column, label] : dates) {
        const QString text = voucher.header.text(QString::fromLatin1(column));
        const bool required = QLatin1String(column) == QLatin1String("voucher_date");
        // Only the voucher date is required; an empty invoice or due date is fine, but one that is
        // filled must be a real day, so 2023-02-30 is refused.
        if (!required && text.isEmpty()) continue;
        if (!QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid())
            throw RefusalError(QString::fromUtf8(label) + QStringLiteral(" '") + text +
                               QStringLiteral("' của chứng từ không phải ngày hợp lệ (yyyy-MM-dd), nên không thể "
                                              "nạp chứng từ vào form. Hãy sửa dữ liệu của chứng từ trước."));
    }
    for (const db::Row& line : voucher.lines) {
        const double amount = line.real(QStringLiteral("amount"));
        // Both bounds are allowed: 0 and max_amount themselves still load.
        if (amount < 0 || amount > max_amount)
            throw RefusalError(QStringLiteral("Chứng từ có dòng số tiền ") + numtext::money(amount) +
                               QStringLiteral(" nằm ngoài phạm vi của form (0 đến ") + numtext::money(max_amount) +
                               QStringLiteral("), nên không thể nạp vào form."));
    }
}

std::vector<db::Row> recent_vouchers(db::Connection& conn, const QString& voucher_type, int limit) {
    // The newest vouchers of the type first, then only their lines summed.
    // They are looked for among the newest vouchers of the books, along the
    // key from its end, so that the years behind are never read; a type
    // with fewer of them there is read through its own index.
    const auto read = [&](const QString& chosen, const db::Params& params) {
        // %1 takes only the fixed queries below, while the values are bound as parameters. The
        // order is repeated outside because a join does not promise to keep that of the subquery.
        // The LEFT JOIN keeps vouchers without a partner, and COALESCE gives those without lines a
        // total of 0.
        return db::query(conn,
                         QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.description, "
                                        "p.name AS partner_name, COALESCE((SELECT SUM(jl.amount) FROM journal_lines jl "
                                        "WHERE jl.voucher_id = v.id), 0) AS total FROM (%1) AS chosen "
                                        "JOIN vouchers v ON v.id = chosen.id "
                                        "LEFT JOIN partners p ON p.id = v.partner_id ORDER BY v.id DESC")
                             .arg(chosen),
                         params);
    };
    constexpr qint64 NEWEST = 65536;
    // NOT INDEXED bars the secondary indexes but not the id key, so SQLite walks the ids from the
    // end. With a highest id of 100000, only ids above 34464 are looked at.
    std::vector<db::Row> rows = read(QStringLiteral("SELECT id FROM vouchers NOT INDEXED "
                                                    "WHERE id > (SELECT COALESCE(MAX(id), 0) FROM vouchers) - ? "
                                                    "AND voucher_type = ? ORDER BY id DESC LIMIT ?"),
                                     {NEWEST, voucher_type, limit});
    if (static_cast<qsizetype>(rows.size()) >= limit || limit < 0) return rows;
    // Starts over on the whole table instead of adding to the first rows, so nothing appears
    // twice.
    return read(QStringLiteral("SELECT id FROM vouchers WHERE voucher_type=? ORDER BY id DESC LIMIT ?"),
                {voucher_type, limit});
}

// Ordering by id gives the lines in the order they were posted, since posting writes them one
// after another.
std::vector<db::Row> voucher_lines(db::Connection& conn, qint64 voucher_id) {
    return db::query(conn,
                     QStringLiteral("SELECT debit_account, credit_account, amount, cost_item, note, vat_rate, "
                                    "vat_goods FROM journal_lines WHERE voucher_id=? ORDER BY id"),
                     {voucher_id});
}

}  // namespace voucher_entry
