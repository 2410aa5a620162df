// Cash and bank vouchers: saving, replacing, the recent list and loading.
#include "cash/cash_vouchers.h"

#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/register_purchases.h"
#include "ledger/attachments.h"
#include "ledger/financial_statements.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"

#include <QDate>

#include <algorithm>

namespace cash_vouchers {

// Must stay the mirror of posting_line, or vouchers would be read back from the wrong side. A
// receipt with fixed side "debit" debits 111 and credits, say, 131, so its counter account is
// found in credit_account.
QString counter_column(const QString& fixed_side) {
    return fixed_side == QLatin1String("credit") ? QStringLiteral("debit_account") : QStringLiteral("credit_account");
}

voucher_approval::PostingLine posting_line(const QString& fixed_account, const QString& fixed_side,
                                           const QString& counter_account, double amount, const QString& description) {
    voucher_approval::PostingLine line;
    if (fixed_side == QLatin1String("debit")) {
        line.debit_account = fixed_account;
        line.credit_account = counter_account;
    } else {
        line.debit_account = counter_account;
        line.credit_account = fixed_account;
    }
    line.amount = amount;
    line.note = description;
    return line;
}

voucher_approval::PostingLine line_of(const CashVoucher& voucher) {
    voucher_approval::PostingLine line = posting_line(voucher.fixed_account, voucher.fixed_side,
                                                      voucher.counter_account, voucher.amount, voucher.description);
    // record_rate can refuse. In save_voucher this runs after the old voucher has been deleted, so
    // such a refusal must leave the transaction uncommitted to bring that voucher back.
    voucher_entry::record_rate(line, voucher.vat_rate, voucher.vat_goods, QStringLiteral("Dòng định khoản"));
    return line;
}

// ================================================================ lists of the form

QStringList active_account_codes(db::Connection& conn) {
    QStringList codes;
    for (const db::Row& row : db::query(conn, QStringLiteral("SELECT code FROM accounts WHERE active=1 ORDER BY code")))
        codes << row.text(QStringLiteral("code"));
    return codes;
}

PartnerInfo partner_info(db::Connection& conn, qint64 partner_id) {
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT tax_code, address FROM partners WHERE id=?"), {partner_id});
    // A missing partner gives the same empty texts as one without a tax code and address, so the
    // caller cannot tell them apart.
    if (!row) return {};
    return {row->text(QStringLiteral("tax_code")), row->text(QStringLiteral("address"))};
}

std::vector<db::Row> recent_lines(db::Connection& conn, const QString& voucher_type, const QString& fixed_side,
                                  std::optional<int> limit) {
    // The test is whether a limit was given, not whether it is above 0: a limit of 0 returns no
    // rows instead of falling back to the setting.
    const int rows = limit ? *limit : db::get_search_recent_limit(conn);
    // The column name is one of two constants, never input.
    return db::query(conn,
                     QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, p.name AS partner_name, jl.%1 "
                                    "AS other_account, jl.amount FROM vouchers v "
                                    "JOIN journal_lines jl ON jl.voucher_id = v.id "
                                    "LEFT JOIN partners p ON p.id = v.partner_id WHERE v.voucher_type = ? "
                                    "ORDER BY v.voucher_date DESC, v.id DESC, jl.id LIMIT ?")
                         .arg(counter_column(fixed_side)),
                     {voucher_type, rows});
}

// ================================================================ saving

void require_voucher_no(const QString& voucher_no) {
    if (voucher_no.trimmed().isEmpty()) throw RefusalError(QStringLiteral("Vui lòng nhập số chứng từ."));
}

void require_counter_account(const QString& counter_account, const QStringList& account_codes) {
    // The trimmed text serves the check and the message only; the caller's own value is unchanged.
    // save_voucher does not repeat this check, so a form has to make it before saving.
    const QString account = counter_account.trimmed();
    if (account.isEmpty() || !account_codes.contains(account))
        throw RefusalError(QStringLiteral("Tài khoản đối ứng không tồn tại: ") + account);
}

void require_amount(double amount) {
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with 0 and negative amounts.
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Vui lòng nhập số tiền lớn hơn 0."));
}

void require_open_date_for_update(db::Connection& conn, const QString& voucher_date) {
    if (db::is_date_locked(conn, voucher_date))
        throw RefusalError(QStringLiteral("Ngày ") + date_utils::format_date_vn(voucher_date) +
                           QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể lưu."));
}

std::vector<FundTaken> funds_taken(const std::vector<voucher_approval::PostingLine>& lines) {
    std::vector<FundTaken> funds;
    // For each fund credited, the whole voucher is summed again. Lines crediting 111 with 500 and
    // 300 and one debiting it with 200 give 600. Funds can overlap: with 100 credited to 1111 and
    // 50 to 111, the entry for 1111 is 100 and the one for 111 is 150, so the entries must not be
    // added together.
    for (const voucher_approval::PostingLine& line : lines) {
        const QString& fund = line.credit_account;
        // A fund already listed is skipped because its first entry has summed every line.
        if (!is_fund(fund) ||
            std::any_of(funds.begin(), funds.end(), [&](const FundTaken& f) { return f.account == fund; }))
            continue;
        double out = 0;
        for (const voucher_approval::PostingLine& other : lines) {
            // Two separate tests, not either-or: a transfer from 1111 to 1112 counts both ways for
            // the fund 111 and so cancels out there, while for 1111 it remains money taken out.
            if (other.credit_account.startsWith(fund)) out += other.amount;
            if (other.debit_account.startsWith(fund)) out -= other.amount;
        }
        funds.push_back({fund, out});
    }
    // Done after the loop, so that a fund that nets to 0 stays listed meanwhile and is not summed
    // again at its next credit line.
    std::erase_if(funds, [](const FundTaken& f) { return !(f.amount > 0); });
    return funds;
}

bool is_fund(const QString& account) {
    return account.startsWith(QLatin1String("111")) || account.startsWith(QLatin1String("112"));
}

std::vector<FundTaken> funds_taken_by(db::Connection& conn, const std::function<void()>& post) {
    // The lines have to be read inside the rolled back call, since they are gone once it returns.
    // The result holds plain values and outlives the rollback.
    return db::rolled_back(conn, [&] {
        // Line ids only grow (AUTOINCREMENT): what the posting adds lies above
        // the highest id before it.
        const qint64 before =
            db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM journal_lines")).toLongLong();
        // Has to run after the highest id is taken. With 40 as the highest id, the lines of this
        // posting are those from 41 up; in an empty table the mark is 0 and every line counts.
        post();
        std::vector<voucher_approval::PostingLine> lines;
        for (const db::Row& row : db::query(conn,
                                            QStringLiteral("SELECT debit_account, credit_account, amount FROM "
                                                           "journal_lines WHERE id > ? ORDER BY id"),
                                            {before}))
            lines.push_back({row.text(QStringLiteral("debit_account")), row.text(QStringLiteral("credit_account")),
                             row.real(QStringLiteral("amount"))});
        return funds_taken(lines);
    });
}

double fund_balance_on(db::Connection& conn, const QString& fixed_account, const QString& date,
                       std::optional<qint64> left_out) {
    double balance = financial_statements::account_balance_as_of(conn, {fixed_account}, date);
    if (left_out) {
        // What the replaced voucher put into the fund (or took out) by then.
        const QString funds = fixed_account + QLatin1Char('%');
        // Subtracts debits less credits. If the fund stands at 10000000 after a payment of
        // 2000000, the voucher's effect is -2000000 and the result is 12000000. Lines dated after
        // `date` are skipped because the balance does not hold them either. TOTAL gives 0 where no
        // line matches, so a voucher without lines changes nothing.
        balance -= db::scalar(conn,
                              QStringLiteral("SELECT TOTAL(CASE WHEN debit_account LIKE ?1 THEN amount ELSE 0 END) "
                                             "- TOTAL(CASE WHEN credit_account LIKE ?1 THEN amount ELSE 0 END) "
                                             "FROM journal_lines WHERE voucher_id = ?2 AND line_date <= ?3"),
                              {funds, *left_out, date})
                       .toDouble();
    }
    // Adding 0.0 turns a negative zero into a plain one, so that an emptied fund does not show as
    // "-0".
    return 0.0 + balance;
}

qint64 save_voucher(db::Connection& conn, const CashVoucher& voucher, std::optional<qint64> replaces,
                    const std::optional<QString>& created_by) {
    // These two checks need no database, so they run before the transaction opens.
    require_voucher_no(voucher.voucher_no);
    require_amount(voucher.amount);

    db::Tx tx(conn);
    std::vector<db::Row> attachment_records;
    std::optional<db::KeptAdjustments> adjustments;
    std::optional<register_purchases::Kept> purchases;
    if (replaces) {
        require_open_date_for_update(conn, voucher.voucher_date);
        // All three are gathered under the old id before the deletion; afterwards there would be
        // no old voucher to read them from. They are handed to the new id once the posting has
        // returned it.
        attachment_records = attachments::list_attachments(conn, *replaces);
        adjustments.emplace(conn, *replaces);
        purchases.emplace(conn, *replaces);
        // Only the deletion is wrapped here, so a refusal of the posting further down keeps its
        // own type and the form can tell the two apart.
        try {
            stock_guard::delete_voucher(conn, *replaces);
        } catch (const RefusalError& refusal) {
            throw ReplaceRefused(refusal.message());
        }
    }
    const std::vector<voucher_approval::PostingLine> lines{line_of(voucher)};
    // The replacement is a new voucher with a new id, so a caller still holding the old id must
    // switch to the one returned.
    const qint64 voucher_id =
        voucher_approval::submit_or_post(conn, voucher.voucher_type, voucher.voucher_no, voucher.voucher_date,
                                         voucher.description, voucher.partner_id, lines, created_by, voucher.extras)
            .voucher_id;
    // For a new voucher the list is empty and there is nothing to carry.
    attachments::carry_over(conn, attachment_records, voucher_id);
    if (adjustments) adjustments->to(voucher_id);
    if (purchases) {
        // A refusal here can only arise when replacing, so it is reported as one of the
        // replacement, like that of the deletion.
        try {
            purchases->to(voucher_id);
        } catch (const RefusalError& refusal) {
            throw ReplaceRefused(refusal.message());
        }
    }
    // A throw anywhere above skips this commit, which undoes the deletion, the posting and the
    // carrying over together.
    tx.commit();
    return voucher_id;
}

// ================================================================ loading

std::optional<db::Row> find_voucher(db::Connection& conn, qint64 voucher_id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
}

std::optional<FormLine> first_line(db::Connection& conn, qint64 voucher_id, const QString& fixed_side) {
    // Later lines are ignored without notice, so a form that will save the voucher again should
    // call require_one_line_voucher first.
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT %1 AS other_account, amount, vat_rate, vat_goods "
                                                  "FROM journal_lines WHERE voucher_id=? ORDER BY id LIMIT 1")
                                       .arg(counter_column(fixed_side)),
                                   {voucher_id});
    if (!row) return std::nullopt;
    FormLine line{row->text(QStringLiteral("other_account")), row->real(QStringLiteral("amount"))};
    // A null vat_rate means that nothing was recorded: the rate stays without a value and
    // vat_goods stays 0, whatever its column holds.
    if (!row->is_null(QStringLiteral("vat_rate"))) {
        line.vat_rate = row->text(QStringLiteral("vat_rate"));
        line.vat_goods = row->real(QStringLiteral("vat_goods"));
    }
    return line;
}

void require_one_line_voucher(db::Connection& conn, qint64 voucher_id) {
    const qint64 lines =
        db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?"), {voucher_id})
            .toLongLong();
    // A voucher without lines passes here; first_line then gives no value for it.
    if (lines > 1)
        throw RefusalError(QStringLiteral("Chứng từ này có %1 định khoản, còn form này chỉ giữ được 1 định khoản: "
                                          "lưu lại tại đây sẽ làm mất các định khoản còn lại. Hãy sửa chứng từ ở "
                                          "màn hình đã lập ra nó.")
                               .arg(lines));
    // A separate test, since a voucher with a single journal line can still own rows of other
    // kinds. The label found is named in the message.
    if (const auto owned = db::owned_rows_label(conn, voucher_id))
        throw RefusalError(QStringLiteral("Chứng từ này có ") + *owned +
                           QStringLiteral(" đi kèm mà form này không giữ được: lưu lại tại đây sẽ làm mất chúng. "
                                          "Hãy sửa chứng từ ở màn hình đã lập ra nó."));
}

std::optional<QDate> parse_stored_date(const QString& text) {
    // The strict check comes first, so a text such as "05/03/2024" gives no value and is never
    // read in another format.
    if (!db::is_iso_day(text)) return std::nullopt;
    return QDate::fromString(text, Qt::ISODate);
}

QDate require_stored_date(const QString& text) {
    const auto date = parse_stored_date(text);
    if (!date)
        throw RefusalError(QStringLiteral("Ngày lưu trong chứng từ không hợp lệ: '") + text +
                           QStringLiteral("' (cần dạng yyyy-MM-dd)."));
    return *date;
}

}  // namespace cash_vouchers
