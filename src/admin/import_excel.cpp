// Bulk import of catalogues and vouchers from CSV and XLSX files.
#include "admin/import_excel.h"

#include "catalogs/catalog_codes.h"

#include "catalogs/accounts.h"
#include "catalogs/items.h"
#include "catalogs/partners.h"
#include "core/csv_reader.h"
#include "core/csv_writer.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/excel_export.h"
#include "core/export_files.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/session.h"
#include "core/storage_errors.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "ledger/entered_invoices.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace import_excel {

namespace {

using xlsx_reader::Cell;

// The text of an optional cell: no value when the row has no such cell or
// the cell is blank.
std::optional<QString> optional_text(const SheetRow& row, int column) {
    const std::optional<QString> text = row.text_at(column);
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}

// What a code column holds, for the reading of a number cell: a spreadsheet
// keeps "0012" typed into a cell as the number 12, so the digits of a
// number are the code only where no leading zero can have been lost.
enum class Code {
    account,  // an account: its codes never begin with 0
    tax,      // a tax code: 10 or 13 digits, or a person's 12 beginning with 0 (a province's), so a number
              // of 9, 11 or 12 digits lost a zero
    any,      // an item's, a partner's, a voucher number: any number may have lost zeros
};

// The cell's place in the sheet, "E5".
QString place(const SheetRow& row, int column) {
    return xlsx_reader::column_name(column) + QString::number(row.number());
}

// The code in a code column, trimmed; empty for an empty cell. A number
// cell is read back to its digits only where that is unambiguous (above),
// and refused otherwise, naming the cell.
QString code_text(const SheetRow& row, int column, Code kind, const QString& label) {
    // at() refuses a row too short to have this column, so a required code cannot go missing
    // unnoticed. Cells that are not numbers pass as their trimmed text, which keeps "0012" whole.
    const Cell& cell = row.at(column);
    if (cell.type != Cell::Type::number) return cell_text(cell);
    // A fraction or a negative number gives no digits here and so falls through to the refusal:
    // 12.5 is nobody's code.
    const QString digits = cell.whole && cell.number >= 0 ? cell_text(cell) : QString();
    // An account must be above zero because a cell typed "000" arrives as the number 0, its zeros
    // already gone. A tax code typed as 0101234567 arrives as 101234567, nine digits, and is
    // refused, while 3101234567 keeps its ten and is read. Code::any meets neither condition, so
    // its number cells are all refused.
    const bool readable = !digits.isEmpty() && ((kind == Code::account && cell.number > 0) ||
                                                (kind == Code::tax && (digits.size() == 10 || digits.size() == 13)));
    if (readable) return digits;
    throw RefusalError(QStringLiteral("%1 ở ô %2 là một số (%3) trong bảng tính, nên các số 0 ở đầu mã (nếu có) đã "
                                      "mất: hãy định dạng cột này là Văn bản (Text), gõ lại mã rồi nhập lại.")
                           .arg(label, place(row, column), outside_text::quoted(cell_text(cell))));
}

// The optional code of a code column: no value for an empty cell.
std::optional<QString> optional_code(const SheetRow& row, int column, Code kind, const QString& label) {
    // The width is tested first because code_text goes through at(), which throws for a missing
    // column; here a short row just means the code was not given.
    if (column >= row.width) return std::nullopt;
    const QString code = code_text(row, column, kind, label);
    if (code.isEmpty()) return std::nullopt;
    return code;
}

// A row whose first cell is missing or blank is passed over in silence, counted neither as a
// success nor as an error, even if other cells are filled. The imports and read_date_order share
// this test, so the order of the dates is judged on the very rows that are imported.
bool skipped(const SheetRow& row) {
    const std::optional<QString> first = row.text_at(0);
    return !first || first->isEmpty();
}

// Rows of a file, each tried in a savepoint of its own inside one
// transaction for the whole file; `write_row` throws to fail its row.
ImportResult run_catalogue(db::Connection& conn, const FileRows& file,
                           const std::function<void(const SheetRow&)>& write_row) {
    // The role is asked before the transaction opens, so a refusal leaves nothing to undo.
    session::require_admin();
    ImportResult result;
    result.hidden_rows = file.hidden_rows;
    const std::vector<SheetRow>& rows = file.rows;
    db::Tx tx(conn);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (skipped(rows[i])) continue;
        try {
            // If write_row throws, commit() is not reached and the savepoint ends with its scope,
            // so a row that fails halfway leaves nothing behind while the rows before it stay.
            db::Tx row_tx(conn);
            // Rows go in file order over one connection, so a code that comes twice is found as
            // stored by its second row, which then updates what the first one wrote.
            write_row(rows[i]);
            row_tx.commit();
            ++result.success;
        } catch (const db::TransactionLostError&) {
            // A lost transaction takes the rows before it along, so the successes counted so far
            // no longer hold. The run has to end here; listing this as one row's error would let
            // the import report rows that were not kept.
            throw;
        } catch (const std::exception& e) {
            // The row's number in the file is given, not the index i, which differs once the
            // header is taken off or a row is missing.
            result.errors.push_back({QString::number(rows[i].number()), error_text(e)});
        }
    }
    // The rows that passed are kept even when others failed. Until this commit no row of the file
    // is lasting, whatever its savepoint did.
    tx.commit();
    return result;
}

// A whole number from the raw cell: a number cut toward zero, or a text of
// digits with an optional sign.
std::optional<int> whole_number(const Cell& cell, const QString& label) {
    const QString text = cell_text(cell);
    // An empty cell is no error: the caller then keeps the stored value or takes its default.
    if (text.isEmpty()) return std::nullopt;
    // Throws on every call, so the code after a refuse() may rely on the condition it tested.
    const auto refuse = [&] {
        throw RefusalError(QStringLiteral("%1 '%2' không phải là số nguyên.").arg(label, outside_text::quoted(text)));
    };
    if (cell.type == Cell::Type::number) {
        // Cut before the range is checked: 1.9 gives 1 and -1.9 gives -1. The check must come
        // before the cast below, since converting a double that does not fit an int is undefined
        // in C++.
        const double value = std::trunc(cell.number);
        if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<int>::max()) refuse();
        return static_cast<int>(value);
    }
    // Dates, TRUE/FALSE and error cells end here; only a text goes on to be read as digits.
    if (cell.type != Cell::Type::text) refuse();
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    bool ok = false;
    const int value = text.toInt(&ok);
    // Both tests are needed: the pattern fixes the form, and toInt tells whether the value fits,
    // as "99999999999" matches the pattern but is too large for an int.
    if (!digits.match(text).hasMatch() || !ok) refuse();
    return value;
}

// ---------------------------------------------------------------- catalogue rows

void write_account(db::Connection& conn, const SheetRow& row) {
    const QString code = code_text(row, 0, Code::account, QStringLiteral("Mã TK"));
    const QString name = cell_text(row.at(1));
    const std::optional<QString> parent = optional_code(row, 2, Code::account, QStringLiteral("TK cấp trên"));
    // The type column may be missing altogether, so a file of three columns is accepted; at(3) on
    // such a row would throw.
    const std::optional<int> type = row.width > 3 ? whole_number(row.at(3), QStringLiteral("Loại TK")) : std::nullopt;
    // Only the name needs testing: skipped() has passed over the rows whose first cell is blank,
    // so the code is not empty here. The same holds in write_item and write_partner.
    if (name.isEmpty()) throw RefusalError(QStringLiteral("Thiếu Mã TK hoặc Tên tài khoản."));
    // Read before the write, because a blank optional cell means "leave as it is": the stored
    // parent and type are handed back to upsert_account. An import can therefore change these
    // fields but not clear them. A new account without them gets no parent and type 1.
    const std::optional<db::Row> stored = chart_of_accounts::find_account(conn, code);
    chart_of_accounts::upsert_account(
        conn, code, name, parent ? parent : (stored ? stored->opt_text(QStringLiteral("parent_code")) : std::nullopt),
        type ? *type : (stored ? static_cast<int>(stored->integer(QStringLiteral("account_type"))) : 1));
}

void write_item(db::Connection& conn, const SheetRow& row) {
    const QString code = code_text(row, 0, Code::any, QStringLiteral("Mã hàng"));
    const QString name = cell_text(row.at(1));
    const std::optional<QString> unit = optional_text(row, 2);
    const std::optional<QString> account = optional_code(row, 3, Code::account, QStringLiteral("TK hạch toán"));
    if (name.isEmpty()) throw RefusalError(QStringLiteral("Thiếu Mã hàng hoặc Tên hàng."));
    std::optional<items::Item> item = items::find_item(conn, code);
    // Only a code new to the books must be plain. An item already stored under another kind of
    // code can still be updated from a file.
    if (!item) catalog_codes::require_plain(code, QStringLiteral("ô ") + place(row, 0));
    // A new item starts with an empty unit and account 156, which the optional cells below may
    // replace.
    if (!item) item = items::Item{code, QString(), QString(), QStringLiteral("156")};
    item->name = name;
    // A blank unit or account cell leaves what the item already has.
    if (unit) item->unit = *unit;
    if (account) item->account_code = *account;
    // The check comes after the stored, default and given accounts have been merged, so it covers
    // whichever one will be saved. An item left on 156 is refused too if the chart has no 156.
    if (!chart_of_accounts::find_account(conn, item->account_code))
        throw RefusalError(
            QStringLiteral("TK hạch toán '%1' không tồn tại.").arg(outside_text::quoted(item->account_code)));
    items::save_item(conn, *item);
}

void write_partner(db::Connection& conn, const SheetRow& row) {
    const QString code = code_text(row, 0, Code::any, QStringLiteral("Mã đối tượng"));
    const QString name = cell_text(row.at(1));
    const std::optional<QString> type = optional_text(row, 2);
    const std::optional<QString> address = optional_text(row, 3);
    const std::optional<QString> tax_code = optional_code(row, 4, Code::tax, QStringLiteral("MST"));
    if (name.isEmpty()) throw RefusalError(QStringLiteral("Thiếu Mã hoặc Tên đối tượng."));
    // The form is tested only on a code the file gives; one taken over from the stored partner
    // below is not tested again here.
    if (tax_code && !partners::tax_code_form_ok(*tax_code))
        throw RefusalError(QStringLiteral("MST '%1' ở ô %2 không đúng dạng mã số thuế (%3).")
                               .arg(outside_text::quoted(*tax_code), place(row, 4), partners::TAX_CODE_FORM));
    // Decides between a change and a new partner. Everything the row leaves blank is taken from
    // this record, so a file with only codes and names renames partners without touching their
    // address or tax code.
    const std::optional<db::Row> stored = partners::find_partner(conn, code);
    if (!stored) catalog_codes::require_plain(code, QStringLiteral("ô ") + place(row, 0));
    partners::Partner p;
    p.code = code;
    p.name = name;
    // Lower-cased so that "Customer" matches the key "customer". Without a type in the file, a
    // known partner keeps its own and a new one becomes "other".
    p.partner_type =
        type ? type->toLower() : (stored ? stored->text(QStringLiteral("partner_type")) : QStringLiteral("other"));
    p.address = address ? *address : (stored ? stored->text(QStringLiteral("address")) : QString());
    p.tax_code = tax_code ? tax_code : (stored ? stored->opt_text(QStringLiteral("tax_code")) : std::nullopt);
    // The file has no columns for these fields, yet save_partner is handed a whole Partner, so
    // they must be carried over from the stored record. A field added to Partner that the file
    // does not hold needs the same treatment here.
    if (stored) {
        p.group_code = stored->opt_text(QStringLiteral("group_code"));
        p.email = stored->opt_text(QStringLiteral("email"));
        // Null is asked first so that a limit that was never set stays unset instead of turning
        // into a figure.
        if (!stored->is_null(QStringLiteral("credit_limit")))
            p.credit_limit = stored->real(QStringLiteral("credit_limit"));
    }
    // Tested after the type is settled, so a stored type outside the list is refused like a wrong
    // one in the file.
    bool valid = false;
    for (const partners::PartnerType& t : partners::PARTNER_TYPES) valid = valid || p.partner_type == t.key;
    if (!valid)
        throw RefusalError(
            QStringLiteral("Loại đối tượng không hợp lệ: '%1' (phải là customer/supplier/employee/other).")
                .arg(outside_text::quoted(p.partner_type)));
    // The stored id goes along for a known code; a new partner has none.
    partners::save_partner(conn, p,
                           stored ? std::optional<qint64>(stored->integer(QStringLiteral("id"))) : std::nullopt);
}

// ---------------------------------------------------------------- voucher rows

// The voucher date (or, `label`, another date of a voucher row): a date
// cell, or a text "dd/mm/yyyy" ("mm/dd/yyyy" in a file written month-first)
// or "yyyy-mm-dd" naming a real day, as the statement reader and the date
// boxes read them.
QString voucher_date(const Cell& cell, SlashOrder order, const QString& label = QStringLiteral("Ngày CT")) {
    // A date cell holds a real date, so the order of day and month plays no part; its time of day
    // is dropped.
    if (cell.type == Cell::Type::date_time) return cell.date_time.date().toString(Qt::ISODate);
    const QString text = cell_text(cell);
    // Only a text is tried as a date. A bare number is refused rather than taken for a
    // spreadsheet's day count, and so are TRUE/FALSE and error cells.
    const std::optional<QDate> date =
        cell.type == Cell::Type::text ? date_utils::read_date_text(text, order) : std::nullopt;
    // The refusal prefers the hint date_order has for this text; without one it names the accepted
    // forms, in the order the whole file is read in.
    if (!date) {
        const QString hint = date_order::unread_hint(text);
        throw RefusalError(QStringLiteral("%1 '%2' không hợp lệ (%3).")
                               .arg(label, outside_text::quoted(text),
                                    !hint.isEmpty() ? hint
                                                    : QStringLiteral("cần một ngày có thật, dạng %1 hoặc yyyy-mm-dd")
                                                          .arg(order == SlashOrder::day_first
                                                                   ? QStringLiteral("dd/mm/yyyy")
                                                                   : QStringLiteral("mm/dd/yyyy như cả file"))));
    }
    // ISO form, whatever the cell looked like, so that equal dates give equal keys when
    // import_vouchers groups its rows.
    return date->toString(Qt::ISODate);
}

// The date text of a voucher row, where it is a text: no value otherwise.
std::optional<QString> date_text(const SheetRow& row, int column = 2) {
    // A short row gives no value here, where at() would throw: gathering the dates must not fail
    // on rows that the import itself will report.
    if (row.width <= column) return std::nullopt;
    const Cell& cell = row.at(column);
    // Date cells are left out because they say nothing about how the file writes its slashes.
    if (cell.type != Cell::Type::text) return std::nullopt;
    return cell.text.trimmed();
}

// The amount, in whole đồng as the books keep it: a number cell as the file
// wrote it; a text as an amount is typed ("1,500,000", "1.500.000",
// "1500.00"). A part of a đồng ("1000.5") would be rounded unsaid, and the
// exponent form ("1.23457E+11") is how a spreadsheet shows and saves a
// number it has cut to six digits: both are refused, naming the cell.
double amount_of(const SheetRow& row, int column) {
    const Cell& cell = row.at(column);
    const QString text = cell_text(cell);
    std::optional<double> value;
    bool exponent = false;
    // Shared opening of the refusals below, so each of them shows the text and names the cell.
    const QString at = QStringLiteral("Số tiền '%1' ở ô %2").arg(outside_text::quoted(text), place(row, column));
    if (cell.type == Cell::Type::number) {
        value = cell.number;
        // The flag, not the value, leads to the refusal further down: the number itself may look
        // whole although digits were cut from it.
        exponent = cell.exponent;
    } else if (cell.type == Cell::Type::text) {
        // The readers are tried from the strictest use to the loosest, and the first to give a
        // value wins. What neither parse_amount nor parse_figure takes goes to parse_number below,
        // whose readings are accepted only under conditions.
        value = numtext::parse_amount(text);
        if (!value)
            if (const std::optional<numtext::Figure> figure = numtext::parse_figure(text)) value = figure->value;
        if (!value) {
            static const QRegularExpression exponent_form(QStringLiteral("[eE]"));
            static const QRegularExpression three_after_mark(QStringLiteral("[.,]\\d{3}$"));
            if (const std::optional<double> read = numtext::parse_number(text, numtext::Exponent::accepted)) {
                // The value is left unset on purpose. The flag alone carries the case to the
                // exponent refusal, which is why the tests for a missing value also ask for
                // !exponent.
                if (text.contains(exponent_form)) {
                    exponent = true;
                } else if (!text.contains(three_after_mark)) {
                    // With no group of exactly three digits after its last mark, the text cannot
                    // be confused with thousands, so the reading stands. A fraction in it is still
                    // caught by the whole đồng test at the end.
                    value = read;
                } else {
                    // "1500000.000", "1,500.000": three digits after the
                    // last mark, thousands or decimals, and no reading sure.
                    const qsizetype mark =
                        std::max(text.lastIndexOf(QLatin1Char('.')), text.lastIndexOf(QLatin1Char(',')));
                    // Names the mark that makes the text unclear, the last point or comma in it:
                    // for "1,500.000" that is the point.
                    throw RefusalError(at + QStringLiteral(" không đọc được chắc chắn: ba chữ số sau dấu \"%1\" có thể "
                                                           "là hàng nghìn hoặc phần thập phân. Hãy ghi số tiền đồng "
                                                           "chẵn, không có phần thập phân (như 1500000), rồi nhập lại.")
                                                .arg(mark >= 0 ? text.at(mark) : QLatin1Char('.')));
                }
            }
        }
        if (!value && !exponent) {
            // A sign or a word of money beside the figure: named, not read.
            static const QRegularExpression money_sign(
                QStringLiteral("^(.*?)\\s*(₫|đ|đồng|vnđ|vnd|d)$|^(₫|vnđ|vnd)\\s*(.*)$"),
                QRegularExpression::CaseInsensitiveOption);
            // The pattern has two halves. In "1500000đ" group 1 is the figure and group 2 the
            // sign; in "VND 1500000" group 3 is the sign and group 4 the figure. The unused pair
            // is captured empty, and the choices below rest on that.
            if (const QRegularExpressionMatch m = money_sign.match(text); m.hasMatch()) {
                const QString figure =
                    m.captured(1).isEmpty() && !m.captured(4).isEmpty() ? m.captured(4) : m.captured(1);
                // The sign is blamed only if the rest reads as an amount. "abcd" also matches,
                // with "d" as the sign, but "abc" is no figure, so it gets the general refusal.
                if (numtext::parse_amount(figure) || numtext::parse_figure(figure))
                    throw RefusalError(at + QStringLiteral(" có ký hiệu tiền tệ (%1): hãy bỏ ký hiệu để ô chỉ còn con "
                                                           "số (như 1500000) rồi nhập lại.")
                                                .arg(m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)));
            }
            throw RefusalError(at + QStringLiteral(" không đọc được thành số."));
        }
    }
    // Reached by cells that are neither number nor text: empty ones, dates, TRUE/FALSE and errors.
    // A text has by now a value or the exponent flag, or has been refused.
    if (!value && !exponent) throw RefusalError(at + QStringLiteral(" không đọc được thành số."));
    // Must come before the value is used: an amount text in exponent form arrives here with no
    // value at all, and the lines below dereference it.
    if (exponent)
        throw RefusalError(at + QStringLiteral(" viết dạng số mũ, có thể đã bị làm tròn: hãy định dạng cột Số tiền "
                                               "là Số (Number), ghi đủ các chữ số rồi nhập lại."));
    // The size is tested before the fraction, and infinite or undefined numbers are caught first,
    // so the comparisons that follow work on an ordinary number.
    if (!std::isfinite(*value) || std::abs(*value) > numtext::MAX_AMOUNT)
        throw RefusalError(at + QStringLiteral(" vượt quá giới hạn cho phép."));
    // 1000.5 differs from its floor 1000 and is refused; 1500.00 equals its floor and passes as
    // 1500.
    if (*value != std::floor(*value))
        throw RefusalError(at + QStringLiteral(" có phần lẻ của đồng; sổ sách ghi số đồng chẵn: hãy làm tròn số "
                                               "tiền trong file rồi nhập lại."));
    // Zero and negative amounts are refused, so each line that reaches the books from a file
    // carries a positive amount on its two accounts.
    if (*value <= 0) throw RefusalError(at + QStringLiteral(" phải lớn hơn 0."));
    return *value;
}

// What a voucher row records of its invoice (columns I and J, both
// optional): a rate of the register or a mark, and the goods value in
// whole đồng; each cell named where it is refused. A row without either
// records nothing.
void read_record(const SheetRow& row, voucher_approval::PostingLine& line) {
    const std::optional<QString> rate_text = optional_text(row, 8);
    const std::optional<QString> goods_text = optional_text(row, 9);
    if (!rate_text && !goods_text) return;
    // The two cells are not equal partners: goods without a rate are refused on any line, while a
    // rate without goods is refused only on a VAT line, below.
    if (!rate_text)
        throw RefusalError(QStringLiteral("Ô %1 có giá trị chưa thuế nhưng ô %2 chưa có thuế suất.")
                               .arg(place(row, 9), place(row, 8)));
    const std::optional<QString> rate = vat_invoices::known_rate(*rate_text);
    if (!rate)
        throw RefusalError(QStringLiteral("Thuế suất '%1' ở ô %2 không đọc được: hãy ghi 0, 5, 8, 10, KCT hoặc KKKNT.")
                               .arg(outside_text::quoted(*rate_text), place(row, 8)));
    // Needs the accounts and the amount, so the caller must have filled the line before
    // read_record is called.
    const bool vat_line = vat_invoices::is_vat_line({line.debit_account, line.credit_account, line.amount});
    QString goods;
    if (goods_text) {
        // A number cell must be whole, and a text goes through parse_amount only, without the
        // further readings that amount_of tries. Unlike the amount of the line, zero is allowed.
        const Cell& cell = row.at(9);
        std::optional<double> value;
        if (cell.type == Cell::Type::number)
            value = cell.whole ? std::optional<double>(cell.number) : std::nullopt;
        else
            value = numtext::parse_amount(*goods_text);
        if (!value || *value < 0 || *value > numtext::MAX_AMOUNT)
            throw RefusalError(
                QStringLiteral("Giá trị chưa thuế '%1' ở ô %2 không phải số đồng chẵn từ 0 đến %3.")
                    .arg(outside_text::quoted(*goods_text), place(row, 9), numtext::money(numtext::MAX_AMOUNT)));
        // Written with "f" and no decimals because the default form keeps six significant digits
        // and would turn 1500000 into "1.5e+06".
        goods = QString::number(*value, 'f', 0);
    } else if (vat_line) {
        // A line that is no VAT line may carry a rate alone; its goods text then stays empty.
        throw RefusalError(QStringLiteral("Ô %1 trống: dòng thuế GTGT có thuế suất cần giá trị chưa thuế của hàng hóa, "
                                          "dịch vụ.")
                               .arg(place(row, 9)));
    }
    voucher_entry::record_rate(line, rate, goods,
                               QStringLiteral("Dòng %1 (ô %2)").arg(row.number()).arg(place(row, 8)));
}

// What a voucher row says of the voucher's invoice (columns K, L and M, all
// optional), as the forms read it: the serial and number trimmed, the date
// only with a number; no value for a row that says nothing.
std::optional<vat_invoices::Invoice> read_invoice(const SheetRow& row, SlashOrder order) {
    const std::optional<QString> serial = optional_code(row, 10, Code::any, QStringLiteral("Ký hiệu hóa đơn"));
    const std::optional<QString> number = optional_code(row, 11, Code::any, QStringLiteral("Số hóa đơn"));
    // Asks only whether the cell holds anything; whether that is a real date is settled by
    // voucher_date below.
    const bool dated = optional_text(row, 12).has_value();
    // No value, rather than an empty invoice, lets the voucher take its invoice from another of
    // its rows.
    if (!serial && !number && !dated) return std::nullopt;
    // A date needs a number, but a serial may stand alone or with a number and no date.
    if (dated && !number)
        throw RefusalError(
            QStringLiteral("Ô %1 có ngày hóa đơn nhưng ô %2 chưa có số hóa đơn.").arg(place(row, 12), place(row, 11)));
    for (const auto& [code, label] :
         {std::pair{serial, QStringLiteral("Ký hiệu hóa đơn")}, std::pair{number, QStringLiteral("Số hóa đơn")}}) {
        // The loop puts serial and number through the same length and character tests; one that is
        // missing has nothing to test.
        if (!code) continue;
        if (code->size() > outside_text::MAX_CODE)
            throw RefusalError(
                QStringLiteral("%1 dài hơn %2 ký tự, không nhập được.").arg(label).arg(outside_text::MAX_CODE));
        if (db::voucher_no_has_control(*code))
            throw RefusalError(
                QStringLiteral("%1 chứa ký tự điều khiển (tab, xuống dòng...), không nhập được.").arg(label));
    }
    // Missing parts become empty texts, so import_vouchers can compare the invoices of two rows
    // part by part. It turns them back into missing values before posting.
    vat_invoices::Invoice invoice{serial.value_or(QString()), number.value_or(QString()), QString()};
    if (dated) invoice.date = voucher_date(row.at(12), order, QStringLiteral("Ngày hóa đơn"));
    return invoice;
}

QString invoice_text(const vat_invoices::Invoice& invoice) {
    // Trimming covers an invoice with only a serial or only a number, which would otherwise keep a
    // stray space.
    QString text = (invoice.serial + QLatin1Char(' ') + invoice.number).trimmed();
    if (!invoice.date.isEmpty()) text += QStringLiteral(" ngày ") + date_utils::format_date_vn(invoice.date);
    return text;
}

bool account_exists(db::Connection& conn, const QString& code) {
    return chart_of_accounts::find_account(conn, code).has_value();
}

// The rows of one voucher, gathered in the first pass of import_vouchers and posted in the second.
// Description and partner are those of its first row; the invoice is that of the first row that
// names one. lines and row_numbers run side by side: entry k of one belongs to entry k of the
// other, so they must grow together.
struct VoucherGroup {
    QString type, no, date;
    QString description;
    std::optional<qint64> partner_id;
    std::vector<voucher_approval::PostingLine> lines;
    std::vector<int> row_numbers;  // of the lines, in the file
    std::optional<vat_invoices::Invoice> invoice;
};

// The identity of a voucher in the books: its type and number.
QString identity(const QString& type, const QString& no) { return type + QChar(0x1f) + no; }

}  // namespace

// ================================================================ rows

const Cell& SheetRow::at(int column) const {
    // The width decides, not the cells stored: a blank cell inside the width is not stored and is
    // no error, while a column beyond the width is. The message counts columns from 1, the code
    // from 0.
    if (column >= width)
        throw RefusalError(QStringLiteral("Dòng chỉ có %1 cột, thiếu cột %2.").arg(width).arg(column + 1));
    return cells.cell(column);
}

// The gentle counterpart of at(): a column the row does not have gives no value instead of a
// refusal.
std::optional<QString> SheetRow::text_at(int column) const {
    if (column >= width) return std::nullopt;
    return cell_text(at(column));
}

QString cell_text(const Cell& cell) {
    switch (cell.type) {
        case Cell::Type::empty:
            return QString();
        // A whole number is written without a decimal part, so 12 gives "12" and not "12.0". The
        // bound of 9.2e18 keeps the cast inside the range of long long, which ends near 9.22e18;
        // larger numbers and fractions go through repr.
        case Cell::Type::number:
            if (cell.whole && std::abs(cell.number) < 9.2e18)
                return QString::number(static_cast<long long>(cell.number));
            return numtext::repr(cell.number);
        case Cell::Type::date_time:
            // The time is always included, so a date cell in a text column, such as a name, reads
            // as date and time. voucher_date therefore takes the date from the cell itself and not
            // from this text.
            return cell.date_time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        case Cell::Type::boolean:
            // A boolean cell keeps its truth in the number field.
            return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case Cell::Type::text:
        case Cell::Type::error:
            return cell.text.trimmed();
    }
    return QString();
}

// Reads a CSV or a workbook into rows of the same shape, so the imports need not know which it
// was. `columns` is how many leading columns are imported; the checks for unseen and overlong
// cells stop there. hidden_rows may be null and is set for a workbook only. The header is
// recognised by its row number 1, not by its position in the list, so a list that does not start
// at row 1 loses no data row. A refusal here stops the whole file before anything is imported.
std::vector<SheetRow> _read_rows(const QString& file_path, int* hidden_rows, int columns) {
    const QString suffix = QFileInfo(file_path).suffix().toLower();
    std::vector<SheetRow> rows;
    if (suffix == QLatin1String("csv")) {
        const std::vector<QStringList> records = csv_reader::read_file(file_path);
        rows.reserve(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            SheetRow row;
            // The index counts from 0 and gives the row number shown to the user, so the first
            // record is row 1, the header.
            row.cells.index = static_cast<int>(i);
            // Each CSV record has its own width, so a short line is refused by at() for a column
            // it lacks. Workbook rows below all take the width of the sheet.
            row.width = static_cast<int>(records[i].size());
            for (int c = 0; c < row.width; ++c) {
                // An empty field is not stored but still counts in the width, the way a blank cell
                // of a workbook is treated.
                if (records[i][c].isEmpty()) continue;
                Cell cell;
                // All CSV cells are texts, so "0012" keeps its zeros and code_text never has to
                // refuse one for lost digits.
                cell.type = Cell::Type::text;
                cell.text = records[i][c];
                row.cells.cells.push_back({c, std::move(cell)});
            }
            rows.push_back(std::move(row));
        }
    } else if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) {
        xlsx_reader::Sheet sheet = xlsx_reader::read_visible_sheet(file_path);
        if (hidden_rows) *hidden_rows = sheet.hidden_rows;
        // What is imported is what the user sees of the file: the columns
        // after those read may hold what they like (hidden notes, formulas).
        for (const xlsx_reader::Row& row : sheet.rows)
            for (const xlsx_reader::RowCell& c : row.cells)
                if (row.index > 0 && c.column < columns)
                    if (const std::optional<QString> why = xlsx_reader::unseen(sheet, row.index, c.column, c.cell))
                        throw RefusalError(QStringLiteral("Dòng %1 của file %2: %3.")
                                               .arg(row.index + 1)
                                               .arg(QFileInfo(file_path).fileName(), *why));
        rows.reserve(sheet.rows.size());
        // The cells are moved out of the sheet, so the checks that read sheet.rows have to run
        // before this line.
        for (auto& cells : sheet.rows) rows.push_back({std::move(cells), sheet.column_count});
    } else {
        throw RefusalError(QStringLiteral("Chỉ hỗ trợ file .xlsx hoặc .csv."));
    }
    // The header is the file's first row, whatever it holds.
    if (!rows.empty() && rows.front().number() == 1) rows.erase(rows.begin());
    // No field of a row is longer than a form takes.
    for (const SheetRow& row : rows)
        for (const xlsx_reader::RowCell& c : row.cells.cells)
            if (c.column < columns && c.cell.text.size() > outside_text::MAX_TEXT)
                throw RefusalError(QStringLiteral("Dòng %1 của file %2: ô ở cột %3 dài hơn %4 ký tự, không nhập được.")
                                       .arg(row.number())
                                       .arg(QFileInfo(file_path).fileName())
                                       .arg(c.column + 1)
                                       .arg(numtext::money(static_cast<double>(outside_text::MAX_TEXT))));
    return rows;
}

// ================================================================ catalogues

FileRows read_file_rows(const QString& file_path, const QString& kind) {
    FileRows file;
    // The template sets how many columns are looked at: 4 for accounts and items, 5 for partners,
    // 13 for vouchers. An unknown kind is refused by template_header before the file is opened.
    file.rows = _read_rows(file_path, &file.hidden_rows, static_cast<int>(template_header(kind).size()));
    return file;
}

ImportResult import_accounts(db::Connection& conn, const FileRows& file) {
    // The callback is all that differs between the three catalogue imports; role, transaction,
    // savepoints and the counting of errors are run_catalogue's.
    return run_catalogue(conn, file, [&](const SheetRow& row) { write_account(conn, row); });
}

ImportResult import_items(db::Connection& conn, const FileRows& file) {
    return run_catalogue(conn, file, [&](const SheetRow& row) { write_item(conn, row); });
}

ImportResult import_partners(db::Connection& conn, const FileRows& file) {
    return run_catalogue(conn, file, [&](const SheetRow& row) { write_partner(conn, row); });
}

ImportResult import_accounts(db::Connection& conn, const QString& file_path) {
    // The kind must be the one whose template fits this import, since it sets the columns that are
    // checked while reading.
    return import_accounts(conn, read_file_rows(file_path, QStringLiteral("accounts")));
}

ImportResult import_items(db::Connection& conn, const QString& file_path) {
    return import_items(conn, read_file_rows(file_path, QStringLiteral("items")));
}

ImportResult import_partners(db::Connection& conn, const QString& file_path) {
    return import_partners(conn, read_file_rows(file_path, QStringLiteral("partners")));
}

ImportResult import_vouchers(db::Connection& conn, const QString& file_path, const std::optional<QString>& created_by,
                             std::optional<SlashOrder> order) {
    return import_vouchers(conn, read_file_rows(file_path, QStringLiteral("vouchers")), created_by, order);
}

// ================================================================ dates with slashes

DateOrderReading read_date_order(const FileRows& file) {
    // All date texts are gathered before one reading is made, because a text such as "03/04" does
    // not tell by itself whether it is 3 April or 4 March.
    date_order::Gathering dates;
    // The voucher's date and its invoice's date (column M), written by the
    // same spreadsheet in the same order.
    for (const SheetRow& row : file.rows) {
        if (skipped(row)) continue;
        // Counted from 0: 2 is column C and 12 is column M. Rows too short for column M add
        // nothing for it.
        for (const int column : {2, 12})
            if (const std::optional<QString> text = date_text(row, column)) dates.add(row.number(), *text);
    }
    return dates.reading();
}

// ================================================================ vouchers

ImportResult import_vouchers(db::Connection& conn, const FileRows& file, const std::optional<QString>& created_by,
                             std::optional<SlashOrder> asked) {
    session::require_admin();
    ImportResult result;
    result.hidden_rows = file.hidden_rows;
    // One order for every date of the file, never one row a month off
    // beside another refused.
    const DateOrderReading reading = read_date_order(file);
    // The order found in the file and the one the caller asked for, if any, are settled into one
    // here; the invoice dates are read with it as well.
    const SlashOrder order = date_order::order_to_read(reading, asked);
    result.date_order = date_order::said(reading, order);
    const std::vector<SheetRow>& rows = file.rows;
    // Holds indexes and not pointers, because groups moves its elements as it grows.
    QHash<QString, size_t> group_of;  // type, number and date -> groups index
    // In the order in which the vouchers first appear in the file, which is also the order of
    // posting. The rows of one voucher need not stand together.
    std::vector<VoucherGroup> groups;
    // Kept without the date, since the date may be the very cell that failed. One bad row thus
    // holds back each group with its type and number.
    QSet<QString> failed;  // identities with a row that failed

    // First pass: read and check every row; nothing is written.
    for (size_t i = 0; i < rows.size(); ++i) {
        const SheetRow& row = rows[i];
        if (skipped(row)) continue;
        // Outside the try block, which is fine because skipped() has made sure that the row has a
        // first cell. Upper-cased so that "pt" is taken as "PT".
        const QString type = cell_text(row.at(0)).toUpper();
        // Declared before the try block so that the handler below still knows the number when a
        // later cell of the row fails.
        std::optional<QString> no;
        try {
            no = code_text(row, 1, Code::any, QStringLiteral("Số CT"));
            const Cell& date_cell = row.at(2);
            const QString debit = code_text(row, 3, Code::account, QStringLiteral("TK Nợ"));
            const QString credit = code_text(row, 4, Code::account, QStringLiteral("TK Có"));
            // The columns up to the amount must exist: at() refuses a row that ends before one of
            // them. Those after it are optional and are read through text_at or the optional
            // readers.
            const double amount = amount_of(row, 5);
            const QString description = row.text_at(6).value_or(QString());
            const std::optional<QString> partner_code =
                optional_code(row, 7, Code::any, QStringLiteral("Mã đối tượng"));

            // Looks at the date cell's text only to see whether it is blank; the date itself is
            // read further down, once number and type have passed.
            if (no->isEmpty() || cell_text(date_cell).isEmpty() || debit.isEmpty() || credit.isEmpty())
                throw RefusalError(QStringLiteral("Thiếu Số CT/Ngày CT/TK Nợ/TK Có."));
            if (no->size() > outside_text::MAX_CODE)
                throw RefusalError(
                    QStringLiteral("Số CT dài hơn %1 ký tự, không nhập được.").arg(outside_text::MAX_CODE));
            if (outside_text::has_control_in_text(description))
                throw RefusalError(QStringLiteral("Diễn giải chứa ký tự điều khiển, không nhập được."));
            if (db::voucher_no_has_control(*no))
                throw RefusalError(
                    QStringLiteral("Số CT chứa ký tự điều khiển (tab, xuống dòng...), không nhập được."));
            if (!VOUCHER_TYPES.contains(type))
                throw RefusalError(QStringLiteral("Loại CT '%1' không nhập được từ file (chỉ nhận %2).")
                                       .arg(outside_text::quoted(type), VOUCHER_TYPES.join(QStringLiteral(", "))));
            const QString date = voucher_date(date_cell, order);
            if (!account_exists(conn, debit))
                throw RefusalError(QStringLiteral("TK Nợ '%1' không tồn tại.").arg(outside_text::quoted(debit)));
            if (!account_exists(conn, credit))
                throw RefusalError(QStringLiteral("TK Có '%1' không tồn tại.").arg(outside_text::quoted(credit)));
            // A row without a partner code is fine, but a code that names nobody fails the row
            // rather than being dropped.
            std::optional<qint64> partner_id;
            if (partner_code) {
                const std::optional<db::Row> partner = partners::find_partner(conn, *partner_code);
                if (!partner)
                    throw RefusalError(
                        QStringLiteral("Mã đối tượng '%1' không tồn tại.").arg(outside_text::quoted(*partner_code)));
                partner_id = partner->integer(QStringLiteral("id"));
            }
            // The date is part of the key, so one type and number on two dates makes two groups.
            // Once the first is in the books, the second is reported as already there instead of
            // being merged into it.
            const QString key = identity(type, *no) + QChar(0x1f) + date;
            auto found = group_of.constFind(key);
            if (found == group_of.constEnd()) {
                // groups.size() is taken before the push_back, so it is the index the new group is
                // about to get.
                found = group_of.insert(key, groups.size());
                // The group is made before the record and the invoice of the row are read. If
                // either is refused, the group may stay behind without lines; that does no harm,
                // as the handler marks its type and number as failed and the second pass skips it.
                groups.push_back({type, *no, date, description, partner_id, {}});
            }
            voucher_approval::PostingLine line{debit, credit, amount, std::nullopt, description};
            read_record(row, line);
            // Taken after the push_back above, which may move the groups; a reference from before
            // it could dangle.
            VoucherGroup& group = groups[*found];
            // Any row of the voucher may name the invoice, and rows that say nothing agree with
            // all others. Two rows that both name one must match in serial, number and date, so a
            // row giving only the number clashes with one that gives the serial too.
            if (const std::optional<vat_invoices::Invoice> invoice = read_invoice(row, order)) {
                if (!group.invoice)
                    group.invoice = invoice;
                else if (invoice->serial != group.invoice->serial || invoice->number != group.invoice->number ||
                         invoice->date != group.invoice->date)
                    throw RefusalError(QStringLiteral("Hóa đơn %1 của dòng này khác hóa đơn %2 ghi ở dòng trước của "
                                                      "cùng chứng từ: một chứng từ ghi một hóa đơn.")
                                           .arg(invoice_text(*invoice), invoice_text(*group.invoice)));
            }
            // The last step of a row, after all that can refuse it, so that lines and row_numbers
            // keep the same length.
            group.lines.push_back(std::move(line));
            group.row_numbers.push_back(row.number());
        } catch (const db::TransactionLostError&) {
            throw;
        } catch (const std::exception& e) {
            result.errors.push_back({QString::number(rows[i].number()), error_text(e)});
            // Marks the whole voucher, not just the row: posting the remaining lines would put an
            // incomplete voucher into the books.
            if (no && !no->isEmpty()) failed.insert(identity(type, *no));
        }
    }

    // Second pass: each voucher posted in its own transaction.
    for (const VoucherGroup& g : groups) {
        if (failed.contains(identity(g.type, g.no))) {
            // Comes in addition to the errors of the rows themselves, and is listed under the
            // voucher number where those are listed under the row number.
            result.errors.push_back({g.no, QStringLiteral("Chứng từ có dòng lỗi nên không được ghi sổ.")});
            continue;
        }
        // Asked right before each posting and not once for the whole file, so it also sees the
        // vouchers this same run has posted.
        if (!db::query_one(conn, QStringLiteral("SELECT 1 FROM vouchers WHERE voucher_type=? AND voucher_no=? LIMIT 1"),
                           {g.type, g.no})
                 .has_value()) {
            try {
                // A copy, because complete_records works on the lines and the group is const.
                std::vector<voucher_approval::PostingLine> lines = g.lines;
                voucher_entry::complete_records(lines);
                voucher_approval::VoucherExtras extras;
                if (g.invoice) {
                    // An empty part stays a missing value in the extras instead of becoming an
                    // empty text.
                    if (!g.invoice->serial.isEmpty()) extras.invoice_serial = g.invoice->serial;
                    if (!g.invoice->number.isEmpty()) extras.invoice_no = g.invoice->number;
                    if (!g.invoice->date.isEmpty()) extras.invoice_date = g.invoice->date;
                }
                // What the forms ask before they save, said of the voucher
                // posted: an invoice whose input VAT stands in the books
                // already, a VAT line whose rate does not give its VAT.
                QStringList warnings;
                // Looked up before the posting, because afterwards the voucher itself would be
                // among those that record this invoice. Only vouchers that record input VAT are
                // asked about.
                if (voucher_entry::records_input_vat(lines))
                    if (const auto earlier = entered_invoices::find_input_invoice(conn, g.partner_id, extras.invoice_no,
                                                                                  extras.invoice_serial))
                        warnings << QStringLiteral(
                                        "hóa đơn %1 đã được ghi ở chứng từ %2 (ngày %3), thuế GTGT đầu vào "
                                        "của hóa đơn có thể bị khấu trừ hai lần")
                                        .arg(invoice_text(*g.invoice), earlier->text(QStringLiteral("voucher_no")),
                                             date_utils::format_date_vn(earlier->text(QStringLiteral("voucher_date"))));
                // Line k is named by row_numbers[k], the row of the file it came from. This holds
                // only as long as complete_records keeps the number and the order of the lines.
                for (size_t k = 0; k < lines.size(); ++k)
                    if (const auto misfit = voucher_entry::misfit_rate(lines[k]))
                        warnings << QStringLiteral("dòng %1: %2").arg(g.row_numbers[k]).arg(*misfit);
                voucher_approval::submit_or_post(conn, g.type, g.no, g.date, g.description, g.partner_id, lines,
                                                 created_by, extras);
                // Counts vouchers, not rows, unlike the catalogue imports.
                ++result.success;
                // Added only after the posting went through, as the text says the voucher is
                // booked. A voucher that is refused shows its error alone.
                for (const QString& w : warnings)
                    result.warnings.push_back({g.no, QStringLiteral("Đã ghi sổ, nhưng %1.").arg(w)});
            } catch (const db::TransactionLostError& e) {
                // The vouchers before this one were posted in transactions of their own and stay,
                // so the message tells how many. It has to, because the exception takes the place
                // of the result that would have listed them.
                throw RefusalError(
                    QStringLiteral("Nhập chứng từ dừng lại ở chứng từ %1: %2 Đã ghi sổ %3 chứng từ trước đó.")
                        .arg(g.no, e.message())
                        .arg(result.success));
            } catch (const AppError& e) {
                // A refusal concerns this voucher alone, so the loop goes on with the next one.
                result.errors.push_back({g.no, e.message()});
            } catch (const std::exception& e) {
                // Anything that is not the program's own refusal, such as a database error, would
                // likely meet the following vouchers too, so the run stops and again says how far
                // it came.
                throw RefusalError(
                    QStringLiteral("Nhập chứng từ dừng lại ở chứng từ %1: %2 Đã ghi sổ %3 chứng từ trước đó.")
                        .arg(g.no, storage_errors::describe(e, QString::fromStdString(conn.getFilename())))
                        .arg(result.success));
            }
        } else {
            // A voucher already in the books is reported and left as it is. Importing the same
            // file again therefore does not double the vouchers that were booked the first time.
            result.errors.push_back({g.no, QStringLiteral("Chứng từ %1 số %2 đã có trong sổ.").arg(g.type, g.no)});
        }
    }
    return result;
}

// ================================================================ templates

namespace {

// A template's header row, and which of its columns hold codes (account,
// item and partner codes, tax codes, voucher numbers and types).
struct Template {
    // header and codes describe the same columns in the same order and must have the same length.
    QStringList header;
    std::vector<bool> codes;
};

// The one place that sets the columns of each kind. The imports read by fixed index (0 for the
// first column), so a column moved or inserted here must be moved in the matching row reader and,
// for a voucher date, in read_date_order too. The length of the header also sets how many columns
// are checked when a file is read.
Template template_of(const QString& kind) {
    if (kind == QLatin1String("accounts"))
        return {{QStringLiteral("Mã TK"), QStringLiteral("Tên tài khoản"), QStringLiteral("TK cấp trên"),
                 QStringLiteral("Loại TK (0-9)")},
                {true, false, true, false}};
    if (kind == QLatin1String("items"))
        return {{QStringLiteral("Mã hàng"), QStringLiteral("Tên hàng"), QStringLiteral("Đơn vị tính"),
                 QStringLiteral("TK hạch toán")},
                {true, false, false, true}};
    if (kind == QLatin1String("partners"))
        return {{QStringLiteral("Mã"), QStringLiteral("Tên"), QStringLiteral("Loại (customer/supplier/employee/other)"),
                 QStringLiteral("Địa chỉ"), QStringLiteral("MST")},
                {true, false, false, false, true}};
    if (kind == QLatin1String("vouchers"))
        return {
            {QStringLiteral("Loại CT (PT/PC/PKT)"), QStringLiteral("Số CT"), QStringLiteral("Ngày CT (yyyy-mm-dd)"),
             QStringLiteral("TK Nợ"), QStringLiteral("TK Có"), QStringLiteral("Số tiền"), QStringLiteral("Diễn giải"),
             QStringLiteral("Mã đối tượng (tùy chọn)"), QStringLiteral("Thuế suất (tùy chọn: 0/5/8/10/KCT/KKKNT)"),
             QStringLiteral("Giá trị chưa thuế (tùy chọn)"), QStringLiteral("Ký hiệu hóa đơn (tùy chọn)"),
             QStringLiteral("Số hóa đơn (tùy chọn)"), QStringLiteral("Ngày hóa đơn (tùy chọn, dd/mm/yyyy)")},
            {true, true, false, true, true, false, false, true, true, false, true, true, false}};
    throw RefusalError(QStringLiteral("Không có file mẫu cho loại '%1'.").arg(kind));
}

}  // namespace

QStringList template_header(const QString& kind) { return template_of(kind).header; }

void export_template(const QString& file_path, const QString& kind) {
    session::require_admin();  // the import screen's, as the imports are
    // Settled before any writing, so an unknown kind is refused without leaving a file behind.
    const Template t = template_of(kind);
    // The ending is matched in any case, and any other one gives a workbook. Only the workbook
    // receives the code flags; a CSV has no cell formats to carry them.
    if (file_path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        export_files::save_bytes(file_path, csv_writer::document(t.header, {}));
    else
        excel_export::write_template_xlsx(file_path, t.header, t.codes);
}

}  // namespace import_excel
