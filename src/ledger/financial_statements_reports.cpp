// The income statement (B02a-DNN) and the statement of financial position
// (B01a-DNN, B01b-DNN, B01-DNNKLT), each from one grouped pass over the
// journal: the lines are summed per (debit account, credit account) pair and
// the statement's groups are folded from those totals, by the same prefix
// rule as the balance functions (each side of a line counts once).

#include "ledger/financial_statements.h"

#include "core/period_totals.h"
#include "ledger/account_books.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace financial_statements {
namespace {

struct PairTotal {
    QString debit;
    QString credit;
    double amount = 0;
};

bool matches(const QString& code, const QStringList& prefixes) {
    for (const QString& p : prefixes)
        if (code.startsWith(p)) return true;
    return false;
}

// Debits minus credits of the matching accounts over the pair totals.
double debit_minus_credit(const std::vector<PairTotal>& pairs, const QStringList& prefixes) {
    double d = 0;
    double c = 0;
    for (const PairTotal& p : pairs) {
        if (matches(p.debit, prefixes)) d += p.amount;
        if (matches(p.credit, prefixes)) c += p.amount;
    }
    return d - c;
}

// Credits minus debits. Written as a subtraction from 0 rather than a
// negation, so that a group that did not move gives 0, never -0.
double credit_minus_debit(const std::vector<PairTotal>& pairs, const QStringList& prefixes) {
    return 0.0 - debit_minus_credit(pairs, prefixes);
}

std::vector<PairTotal> pair_totals(db::Connection& conn, const QString& sql, const db::Params& params) {
    std::vector<PairTotal> pairs;
    for (const db::Row& r : db::query(conn, sql, params)) pairs.push_back({r.text("d"), r.text("c"), r.real("total")});
    return pairs;
}

// The lines carry their voucher's date, so the totals per pair of accounts are
// read from the account-pair index alone, in group order, without visiting
// the vouchers. `where` filters the lines.
std::vector<PairTotal> line_pair_totals(db::Connection& conn, const QString& where, const db::Params& params) {
    return pair_totals(conn,
                       QStringLiteral("SELECT debit_account AS d, credit_account AS c, SUM(amount) AS total "
                                      "FROM journal_lines WHERE ") +
                           where + QStringLiteral(" GROUP BY debit_account, credit_account"),
                       params);
}

// The period's totals with the closing vouchers ("KC") left out: each
// account's debits and credits of the period from the month totals (and the
// lines of its part-months), each standing as a pair with an empty other side
// (every use of these pairs sums them per account), and the few closing
// vouchers, found by type and date through their index, taking their own
// lines back. Amounts are whole đồng, so the difference is exact.
std::vector<PairTotal> period_pair_totals_without_closing(db::Connection& conn, const QString& from_date,
                                                          const QString& to_date) {
    std::vector<PairTotal> pairs;
    for (const auto& [code, sides] : period_totals::account_sides(conn, from_date, to_date)) {
        pairs.push_back({code, QString(), sides.debit});
        pairs.push_back({QString(), code, sides.credit});
    }
    for (PairTotal& closing :
         pair_totals(conn,
                     QStringLiteral("SELECT jl.debit_account AS d, jl.credit_account AS c, -SUM(jl.amount) AS total"
                                    " FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id"
                                    " WHERE v.voucher_type = 'KC' AND v.voucher_date BETWEEN ? AND ?"
                                    " GROUP BY jl.debit_account, jl.credit_account"),
                     {from_date, to_date}))
        pairs.push_back(std::move(closing));
    return pairs;
}

Split split_of(const std::vector<double>& balances) {
    Split s;
    for (const double b : balances) {
        if (b > 0) s.debit_total += b;
        if (b < 0) s.credit_total += -b;
    }
    return s;
}

// Balances per account code beginning with `prefix`, folded from pair totals.
Split split_by_account(const std::vector<PairTotal>& pairs, const QString& prefix) {
    std::map<QString, double> per_account;
    for (const PairTotal& p : pairs) {
        if (p.debit.startsWith(prefix)) per_account[p.debit] += p.amount;
        if (p.credit.startsWith(prefix)) per_account[p.credit] -= p.amount;
    }
    std::vector<double> balances;
    for (const auto& [code, balance] : per_account) balances.push_back(balance);
    return split_of(balances);
}

// What one pass over the lines up to a date gives: the splits per partner of
// several prefixes (one group per voucher partner; vouchers without a partner
// form one group) and, when asked, the totals per pair of accounts of every
// line. The lines are read in the order they are stored, so that each line's
// voucher is found next to the previous one (an account index would jump
// between lines and vouchers at every step), and summed as they come,
// without sorting them into groups first.
struct LinePass {
    std::vector<Split> splits;
    std::vector<PairTotal> pairs;
};

LinePass pass_over_lines(db::Connection& conn, const QStringList& prefixes, const QString& as_of_date,
                         bool with_pairs) {
    std::vector<QByteArray> codes;
    QStringList filter;
    db::Params params{as_of_date};
    for (const QString& prefix : prefixes) {
        codes.push_back(prefix.toUtf8());
        filter << QStringLiteral("substr(jl.debit_account, 1, ?) = ? OR substr(jl.credit_account, 1, ?) = ?");
        for (int side = 0; side < 2; ++side) {
            params.push_back(prefix.size());
            params.push_back(prefix);
        }
    }
    QString sql = QStringLiteral(
        "SELECT v.partner_id, jl.debit_account, jl.credit_account, jl.amount "
        "FROM journal_lines jl NOT INDEXED CROSS JOIN vouchers v ON v.id = jl.voucher_id WHERE jl.line_date <= ?");
    if (with_pairs)
        params.resize(1);  // every line counts in its pair
    else
        sql += QStringLiteral(" AND (") + filter.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    SQLite::Statement stmt(conn, sql.toStdString());
    db::bind_all(stmt, params);

    struct Sides {
        double debit = 0;
        double credit = 0;
    };
    const size_t n = codes.size();
    std::vector<Sides> sums;  // n per partner, in the order the partners come
    std::unordered_map<qint64, size_t> group_of;
    std::optional<size_t> no_partner;
    auto begins_with = [](std::string_view code, const QByteArray& prefix) {
        return code.size() >= static_cast<size_t>(prefix.size()) &&
               std::memcmp(code.data(), prefix.constData(), prefix.size()) == 0;
    };
    auto text_of = [](const SQLite::Column& column) {
        const char* text = column.getText();
        return std::string_view(text, static_cast<size_t>(column.getBytes()));
    };
    // Pairs by the debit and credit codes joined with a NUL between them.
    std::unordered_map<std::string, double> pair_sums;
    std::string key;
    while (stmt.executeStep()) {
        const std::string_view debit = text_of(stmt.getColumn(1));
        const std::string_view credit = text_of(stmt.getColumn(2));
        const double amount = stmt.getColumn(3).getDouble();
        if (with_pairs) {
            key.assign(debit);
            key.push_back('\0');
            key.append(credit);
            pair_sums[key] += amount;
        }
        const SQLite::Column partner = stmt.getColumn(0);
        std::optional<size_t> group;
        for (size_t i = 0; i < n; ++i) {
            const bool on_debit = begins_with(debit, codes[i]);
            const bool on_credit = begins_with(credit, codes[i]);
            if (!on_debit && !on_credit) continue;
            if (!group) {
                if (partner.isNull()) {
                    if (!no_partner) {
                        no_partner = sums.size() / n;
                        sums.resize(sums.size() + n);
                    }
                    group = *no_partner;
                } else {
                    const auto [it, added] = group_of.try_emplace(partner.getInt64(), sums.size() / n);
                    if (added) sums.resize(sums.size() + n);
                    group = it->second;
                }
            }
            if (on_debit) sums[*group * n + i].debit += amount;
            if (on_credit) sums[*group * n + i].credit += amount;
        }
    }
    LinePass pass;
    for (size_t i = 0; i < n; ++i) {
        std::vector<double> balances;
        for (size_t group = 0; group * n < sums.size(); ++group)
            balances.push_back(sums[group * n + i].debit - sums[group * n + i].credit);
        pass.splits.push_back(split_of(balances));
    }
    for (const auto& [codes_of_pair, total] : pair_sums) {
        const size_t nul = codes_of_pair.find('\0');
        pass.pairs.push_back(
            {QString::fromUtf8(codes_of_pair.data(), static_cast<qsizetype>(nul)),
             QString::fromUtf8(codes_of_pair.data() + nul + 1, static_cast<qsizetype>(codes_of_pair.size() - nul - 1)),
             total});
    }
    return pass;
}

// The same as pass_over_lines with pairs, from the month totals up to the
// date's month and the lines of its part-month: each account's debits and
// credits stand as a pair with an empty other side (every use of the pairs
// sums them per account), and the splits per partner of partner-account
// prefixes come from the totals per partner.
LinePass pass_over_totals(db::Connection& conn, const QStringList& prefixes, const QString& as_of_date) {
    LinePass pass;
    for (const auto& [code, sides] : period_totals::account_sides(conn, QString(), as_of_date)) {
        pass.pairs.push_back({code, QString(), sides.debit});
        pass.pairs.push_back({QString(), code, sides.credit});
    }
    for (const QString& prefix : prefixes) {
        std::map<qint64, double> per_partner;
        for (const auto& [key, sides] :
             period_totals::partner_sides(conn, QString(), as_of_date, prefix, account_books::sub_accounts_end(prefix)))
            per_partner[key.second] += sides.balance();
        std::vector<double> balances;
        for (const auto& [partner, balance] : per_partner) balances.push_back(balance);
        pass.splits.push_back(split_of(balances));
    }
    return pass;
}

StatementRow row(const QString& label, std::optional<double> value, bool bold = false, int indent = 0,
                 const char* code = "") {
    return {QString(4 * indent, QLatin1Char(' ')) + label, value, bold, QString::fromLatin1(code)};
}

}  // namespace

// ---------------------------------------------------------------- income statement

IncomeStatement compute_income_statement(db::Connection& conn, const QString& from_date, const QString& to_date) {
    const auto pairs = period_pair_totals_without_closing(conn, from_date, to_date);
    auto dmc = [&pairs](const char* prefix) { return debit_minus_credit(pairs, {QString::fromLatin1(prefix)}); };
    auto cmd = [&pairs](const char* prefix) { return credit_minus_debit(pairs, {QString::fromLatin1(prefix)}); };

    IncomeStatement s;
    s.doanh_thu = cmd("511");
    s.giam_tru = dmc("521");
    s.doanh_thu_thuan = s.doanh_thu - s.giam_tru;
    s.gia_von = dmc("632");
    s.loi_nhuan_gop = s.doanh_thu_thuan - s.gia_von;
    s.dt_tai_chinh = cmd("515");
    s.cp_tai_chinh = dmc("635");
    s.cp_qlkd = dmc("642");
    s.loi_nhuan_thuan_hdkd = s.loi_nhuan_gop + s.dt_tai_chinh - s.cp_tai_chinh - s.cp_qlkd;
    s.thu_nhap_khac = cmd("711");
    s.cp_khac = dmc("811");
    s.loi_nhuan_khac = s.thu_nhap_khac - s.cp_khac;
    s.tong_loi_nhuan_truoc_thue = s.loi_nhuan_thuan_hdkd + s.loi_nhuan_khac;
    s.cp_thue_tndn = dmc("821");
    s.loi_nhuan_sau_thue = s.tong_loi_nhuan_truoc_thue - s.cp_thue_tndn;

    s.rows = {
        row(QStringLiteral("1. Doanh thu bán hàng và cung cấp dịch vụ"), s.doanh_thu, false, 0, "01"),
        row(QStringLiteral("2. Các khoản giảm trừ doanh thu"), s.giam_tru, false, 0, "02"),
        row(QStringLiteral("3. Doanh thu thuần về bán hàng và cung cấp dịch vụ"), s.doanh_thu_thuan, true, 0, "10"),
        row(QStringLiteral("4. Giá vốn hàng bán"), s.gia_von, false, 0, "11"),
        row(QStringLiteral("5. Lợi nhuận gộp về bán hàng và cung cấp dịch vụ"), s.loi_nhuan_gop, true, 0, "20"),
        row(QStringLiteral("6. Doanh thu hoạt động tài chính"), s.dt_tai_chinh, false, 0, "21"),
        row(QStringLiteral("7. Chi phí tài chính"), s.cp_tai_chinh, false, 0, "22"),
        row(QStringLiteral("8. Chi phí quản lý kinh doanh"), s.cp_qlkd, false, 0, "24"),
        row(QStringLiteral("9. Lợi nhuận thuần từ hoạt động kinh doanh"), s.loi_nhuan_thuan_hdkd, true, 0, "30"),
        row(QStringLiteral("10. Thu nhập khác"), s.thu_nhap_khac, false, 0, "31"),
        row(QStringLiteral("11. Chi phí khác"), s.cp_khac, false, 0, "32"),
        row(QStringLiteral("12. Lợi nhuận khác"), s.loi_nhuan_khac, true, 0, "40"),
        row(QStringLiteral("13. Tổng lợi nhuận kế toán trước thuế"), s.tong_loi_nhuan_truoc_thue, true, 0, "50"),
        row(QStringLiteral("14. Chi phí thuế thu nhập doanh nghiệp"), s.cp_thue_tndn, false, 0, "51"),
        row(QStringLiteral("15. Lợi nhuận sau thuế thu nhập doanh nghiệp"), s.loi_nhuan_sau_thue, true, 0, "60"),
    };
    return s;
}

// ---------------------------------------------------------------- statement of financial position

Split _split_by_partner(db::Connection& conn, const QString& prefix, const QString& as_of_date) {
    if (!prefix.isEmpty() && period_totals::is_partner_account(prefix))
        return pass_over_totals(conn, {prefix}, as_of_date).splits.front();
    return pass_over_lines(conn, {prefix}, as_of_date, false).splits.front();
}

Split _split_by_posted_account(db::Connection& conn, const QString& prefix, const QString& as_of_date) {
    const QString pattern = prefix + QLatin1Char('%');
    return split_by_account(line_pair_totals(conn,
                                             QStringLiteral("line_date <= ? AND "
                                                            "(debit_account LIKE ? OR credit_account LIKE ?)"),
                                             {as_of_date, pattern, pattern}),
                            prefix);
}

BalanceSheet compute_balance_sheet(db::Connection& conn, const QString& as_of_date, bool condensed) {
    const LinePass pass = pass_over_totals(conn, {QStringLiteral("131"), QStringLiteral("331")}, as_of_date);
    const std::vector<PairTotal>& pairs = pass.pairs;
    auto bal = [&pairs](const QStringList& prefixes) { return debit_minus_credit(pairs, prefixes); };
    const Split customers = pass.splits[0];
    const Split suppliers = pass.splits[1];
    const Split taxes = split_by_account(pairs, QStringLiteral("333"));

    BalanceSheet b;
    b.tien = bal({"111", "112"});
    b.dt_tai_chinh_ngan_han = bal({"121", "128"}) + bal({"2291"});
    b.phai_thu =
        customers.debit_total + suppliers.debit_total + bal({"136", "1381", "1385", "1388", "141"}) + bal({"2293"});
    b.hang_ton_kho = bal({"151", "152", "153", "154", "155", "156", "157"}) + bal({"2294"});
    b.tsnh_khac = bal({"133"}) + taxes.debit_total;
    b.tong_tsnh = b.tien + b.dt_tai_chinh_ngan_han + b.phai_thu + b.hang_ton_kho + b.tsnh_khac;
    b.tscd = bal({"211"}) + bal({"214"});
    b.bdsdt = bal({"217"});
    b.xdcb_dd = bal({"241"});
    b.dt_tai_chinh_dai_han = bal({"228"}) + bal({"2292"});
    b.tsdh_khac = bal({"242", "248"});
    b.tong_tsdh = b.tscd + b.bdsdt + b.xdcb_dd + b.dt_tai_chinh_dai_han + b.tsdh_khac;
    b.tong_tai_san = b.tong_tsnh + b.tong_tsdh;
    b.no_phai_tra = customers.credit_total + suppliers.credit_total + taxes.credit_total -
                    bal({"334", "335", "336", "338", "341", "352", "353", "356"});
    b.loi_nhuan_chua_ket_chuyen = credit_minus_debit(pairs, {"5", "6", "7", "8", "9"});
    b.von_csh = credit_minus_debit(pairs, {"411", "413", "418", "421"}) + b.loi_nhuan_chua_ket_chuyen;
    b.tong_nguon_von = b.no_phai_tra + b.von_csh;
    b.diff = b.tong_tai_san - b.tong_nguon_von;
    b.is_balanced = std::fabs(b.diff) < 1;

    const StatementRow assets_total = row(QStringLiteral("TỔNG CỘNG TÀI SẢN"), b.tong_tai_san, true, 0, "300");
    const StatementRow current = row(QStringLiteral("A. TÀI SẢN NGẮN HẠN"), b.tong_tsnh, true, 0, "100");
    const StatementRow long_term = row(QStringLiteral("B. TÀI SẢN DÀI HẠN"), b.tong_tsdh, true, 0, "200");
    const StatementRow blank = row(QString(), std::nullopt);
    const StatementRow liabilities = row(QStringLiteral("C. NỢ PHẢI TRẢ"), b.no_phai_tra, true, 0, "400");
    const StatementRow equity = row(QStringLiteral("D. VỐN CHỦ SỞ HỮU"), b.von_csh, true, 0, "500");
    const StatementRow sources_total = row(QStringLiteral("TỔNG CỘNG NGUỒN VỐN"), b.tong_nguon_von, true, 0, "600");
    if (condensed) {
        b.rows = {current, long_term, assets_total, blank, liabilities, equity, sources_total};
        return b;
    }
    b.rows = {
        row(QStringLiteral("TÀI SẢN"), std::nullopt, true),
        current,
        row(QStringLiteral("I. Tiền và các khoản tương đương tiền"), b.tien, false, 1, "110"),
        row(QStringLiteral("II. Đầu tư tài chính ngắn hạn"), b.dt_tai_chinh_ngan_han, false, 1, "120"),
        row(QStringLiteral("III. Các khoản phải thu ngắn hạn"), b.phai_thu, false, 1, "130"),
        row(QStringLiteral("IV. Hàng tồn kho"), b.hang_ton_kho, false, 1, "140"),
        row(QStringLiteral("V. Tài sản ngắn hạn khác"), b.tsnh_khac, false, 1, "150"),
        long_term,
        row(QStringLiteral("I. Tài sản cố định (giá trị còn lại)"), b.tscd, false, 1, "220"),
        row(QStringLiteral("II. Bất động sản đầu tư"), b.bdsdt, false, 1, "230"),
        row(QStringLiteral("III. Tài sản dở dang dài hạn"), b.xdcb_dd, false, 1, "240"),
        row(QStringLiteral("IV. Đầu tư tài chính dài hạn"), b.dt_tai_chinh_dai_han, false, 1, "250"),
        row(QStringLiteral("V. Tài sản dài hạn khác"), b.tsdh_khac, false, 1, "260"),
        assets_total,
        blank,
        row(QStringLiteral("NGUỒN VỐN"), std::nullopt, true),
        liabilities,
        equity,
        row(QStringLiteral("Trong đó: lợi nhuận chưa kết chuyển trong kỳ"), b.loi_nhuan_chua_ket_chuyen, false, 1),
        sources_total,
    };
    return b;
}

QString start_of_year_date(const QString& as_of_date) {
    db::refuse_invalid_date(as_of_date);
    return QStringLiteral("%1-12-31").arg(as_of_date.left(4).toInt() - 1, 4, 10, QLatin1Char('0'));
}

QString year_earlier(const QString& date) {
    db::refuse_invalid_date(date);
    return QDate::fromString(date, Qt::ISODate).addYears(-1).toString(Qt::ISODate);
}

QString year_earlier_end(const QString& date) {
    db::refuse_invalid_date(date);
    const QDate day = QDate::fromString(date, Qt::ISODate);
    const QDate earlier = day.addYears(-1);
    if (day.day() != day.daysInMonth()) return earlier.toString(Qt::ISODate);
    return QDate(earlier.year(), earlier.month(), earlier.daysInMonth()).toString(Qt::ISODate);
}

}  // namespace financial_statements
