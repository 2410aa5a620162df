/*
 * Turns a typed question into a text answer by keyword matching, with no parsing of grammar.
 * quick_answer normalises the question once and tries the topics in a fixed order; the first topic
 * that matches decides the answer. Topics about a time span get their days from period_from_text,
 * and topics about a partner or an item find it through find_named, which works on normalised
 * names. The amounts come from smart_assistant, the ledger and stock queries, and the helpers here
 * only rank and format them. Keywords must be written without accents and in lower case, since
 * they are compared with normalised text.
 */
#include "insights/qa_assistant.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "stock/inventory.h"

#include <algorithm>
#include <cmath>

namespace qa_assistant {

using smart_assistant::_fmt;
using smart_assistant::OpenDebtRow;

namespace {

QString iso(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Whether `needle` stands in `text` as whole words: nothing but a boundary
// (no letter or digit) on either side of it.
bool has_words(const QString& text, const QString& needle) {
    // indexOf finds an empty needle at once, so without this test a blank needle could count as
    // found.
    if (needle.isEmpty()) return false;
    // The search resumes one character after a rejected hit, so a later whole word is still seen.
    // For "an" in "lan an", the hit at 1 follows a letter and is refused, and the one at 4 is
    // accepted.
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        const qsizetype end = at + needle.size();
        const bool starts = at == 0 || !text.at(at - 1).isLetterOrNumber();
        const bool ends = end == text.size() || !text.at(end).isLetterOrNumber();
        if (starts && ends) return true;
    }
    return false;
}

// One catalogue row with its normalised name and code.
struct Named {
    // Position in the caller's own vector of matches, not a database id.
    qsizetype index = 0;
    QString name;
    QString code;
};

// The row whose name the question holds (the longest; the first among
// equals), else the only row whose name holds the question's last 4, 3, 2 or
// 1 words (or whose code equals them, when `by_code`).
std::optional<qsizetype> find_named(const std::vector<Named>& rows, const QString& norm_text, bool by_code) {
    std::optional<qsizetype> kept;
    qsizetype kept_length = 0;
    for (const Named& row : rows) {
        if (row.name.isEmpty() || !has_words(norm_text, row.name)) continue;
        // The strict comparison keeps the earlier row among names of equal length. With rows "gao"
        // and "gao st25", a question holding "gao st25" contains both names, and the longer, more
        // exact one wins.
        if (!kept || row.name.size() > kept_length) {
            kept = row.index;
            kept_length = row.name.size();
        }
    }
    if (kept) return kept;
    const QStringList words = norm_text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Longer endings are tried first because they are more specific. For "ton kho gao st25" and an
    // item "gao st25 5kg", the endings of 4 and 3 words hit nothing, and "gao st25" finds the
    // item.
    for (qsizetype size = std::min<qsizetype>(4, words.size()); size >= 1; --size) {
        const QString fragment = words.mid(words.size() - size).join(QLatin1Char(' '));
        std::optional<qsizetype> hit;
        int hits = 0;
        for (const Named& row : rows) {
            if (has_words(row.name, fragment) || (by_code && row.code == fragment)) {
                hit = row.index;
                ++hits;
            }
        }
        // Several hits are ambiguous, so no row is guessed. The loop then tries a shorter ending,
        // and the caller gets no value if none is unique.
        if (hits == 1) return hit;
    }
    return std::nullopt;
}

QString debt_lines(const std::vector<OpenDebtRow>& rows) {
    QStringList lines;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The two-argument arg fills both places in one pass, so a "%3" inside a partner's name is
        // not taken for a place to fill.
        QString line = QStringLiteral("%1. %2: %3").arg(i + 1).arg(rows[i].name, _fmt(rows[i].balance));
        // Overdue amounts up to half a đồng are treated as rounding remainders and not mentioned.
        if (rows[i].overdue > 0.5) line += QStringLiteral(" (quá hạn ") + _fmt(rows[i].overdue) + QStringLiteral(")");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString answer_runout(db::Connection& conn, const QDate& today) {
    const auto items = smart_assistant::stock_runout_items(conn, today);
    if (items.empty()) return QStringLiteral("Chưa thấy mặt hàng nào sắp hết theo tốc độ bán 30 ngày qua.");
    QStringList lines;
    // At most eight items are listed, in the order stock_runout_items returns them.
    for (size_t i = 0; i < items.size() && i < 8; ++i) {
        // A zero or negative quantity has no days left to show, so it takes the out-of-stock
        // wording.
        if (items[i].qty > 0)
            lines << QStringLiteral("- %1: còn %2, đủ bán khoảng %3 ngày")
                         .arg(items[i].name, numtext::g(items[i].qty), numtext::fixed(items[i].days_left, 0));
        else
            lines << QStringLiteral("- %1: ĐÃ HẾT HÀNG").arg(items[i].name);
    }
    return QStringLiteral("Hàng sắp hết (theo tốc độ bán 30 ngày):\n") + lines.join(QLatin1Char('\n'));
}

QString answer_item_stock(db::Connection& conn, const QString& norm_text) {
    const auto item = _find_item(conn, norm_text);
    if (!item) return QStringLiteral("Mình chưa tìm thấy mặt hàng này. Hãy gõ rõ tên hàng, ví dụ: tồn kho gạo ST25.");
    const inventory::Balance balance = inventory::current_balance(conn, item->id);
    return item->name + QStringLiteral(": tồn ") + numtext::g(balance.quantity) + QLatin1Char(' ') + item->unit +
           QStringLiteral(", giá trị ") + _fmt(balance.value);
}

QString answer_partner_debts(db::Connection& conn, const QString& raw, const QString& q) {
    const auto partner = _find_partner(conn, raw, q);
    // A question about who owes most goes to the ranking even if a partner was found. In "ai no
    // nhieu nhat" the last word alone could match a single partner whose name contains "Nhật".
    if (partner && !_has(q, {"ai no", "no nhieu nhat"})) {
        // An empty note means that neither a debt nor a credit limit was found. A partner without
        // debts but with a limit still gets the note's limit clause.
        const QString note = smart_assistant::partner_debt_note(conn, partner->id);
        return partner->name + QStringLiteral(": ") + (note.isEmpty() ? QStringLiteral("không có công nợ.") : note);
    }
    const auto rows = _top_partners(conn, true);
    if (rows.empty()) return QStringLiteral("Hiện không có khách hàng nào nợ bạn.");
    return QStringLiteral("Khách nợ nhiều nhất:\n") + debt_lines(rows);
}

}  // namespace

// The angle brackets mark the part a user replaces with a real name.
const QStringList EXAMPLES = {
    QStringLiteral("doanh thu tháng này"),
    QStringLiteral("lợi nhuận tháng trước"),
    QStringLiteral("ai nợ nhiều nhất"),
    QStringLiteral("nợ nhà cung cấp"),
    QStringLiteral("công nợ của <tên khách>"),
    QStringLiteral("tồn kho <tên hàng>"),
    QStringLiteral("số dư tiền"),
    QStringLiteral("hàng bán chạy"),
    QStringLiteral("sắp hết hàng"),
};

QString help_text() {
    return QStringLiteral("Mình hiểu các câu hỏi như: ") + EXAMPLES.join(QStringLiteral("; ")) + ".";
}

// The order of the tests is part of the behaviour, because keywords overlap. "nợ nhà cung cấp"
// also contains "no ", so the supplier test must come before the general debt test, and "sắp hết
// hàng" is tested before the stock words. A new topic has to be placed with this in mind.
std::optional<QString> quick_answer(db::Connection& conn, const QString& text, std::optional<QDate> today) {
    const QDate day = today.value_or(app_clock::today());
    const QString raw = text.trimmed();
    const QString q = _norm(raw);
    if (q.isEmpty()) return std::nullopt;

    // Words such as "tien mat" can also occur in a revenue or debt question, so those two are
    // excluded here and fall through to their own tests. The blank in "no " requires a following
    // word, as the normalised text has no trailing blank.
    if (_has(q, {"tien mat", "so du tien", "ngan hang", "tien gui", "quy tien"}) && !_has(q, {"doanh thu", "no "}))
        return _answer_cash(conn);
    if (_has(q, {"doanh thu", "ban duoc bao nhieu", "doanh so"})) {
        const QuestionPeriod p = period_from_text(q, day);
        return QStringLiteral("Doanh thu thuần ") + p.label + QStringLiteral(": ") +
               _fmt(smart_assistant::revenue_between(conn, p.d1, p.d2));
    }
    if (_has(q, {"loi nhuan", "lai lo", "lai bao nhieu", "lo bao nhieu"})) {
        const QuestionPeriod p = period_from_text(q, day);
        const double profit = profit_between(conn, p.d1, p.d2);
        // The sign is carried by the word, so the amount is shown without it; a result of exactly
        // zero reads as a profit.
        return (profit >= 0 ? QStringLiteral("Lãi ") : QStringLiteral("Lỗ ")) + p.label + QStringLiteral(": ") +
               _fmt(std::abs(profit)) + QStringLiteral(" (trước thuế, tính nhanh từ số liệu đã nhập)");
    }
    if (_has(q, {"sap het hang", "het hang", "thieu hang"})) return answer_runout(conn, day);
    if (_has(q, {"ban chay", "ban nhieu nhat"})) return _answer_top_items(conn, day);
    if (_has(q, {"ton kho", "con bao nhieu", "con lai", "ton "})) return answer_item_stock(conn, q);
    if (_has(q, {"nha cung cap", "ncc", "phai tra", "minh no", "toi no"})) {
        const auto rows = _top_partners(conn, false);
        if (rows.empty()) return QStringLiteral("Bạn hiện không nợ nhà cung cấp nào.");
        return QStringLiteral("Nợ nhà cung cấp nhiều nhất:\n") + debt_lines(rows);
    }
    if (_has(q, {"cong no", "no ", "no nhieu", "ai no", "khach no", "phai thu"}))
        return answer_partner_debts(conn, raw, q);
    return std::nullopt;
}

QString _norm(const QString& text) {
    QString lowered = text.toLower();
    // "đ" has no canonical decomposition, so dropping marks would leave it as it is. Lowering the
    // case first lets this one replacement serve "Đ" too.
    lowered.replace(QStringLiteral("đ"), QStringLiteral("d"));
    // Decomposition splits an accented letter into its base and its marks, which the loop then
    // drops: "Lợi nhuận" becomes "loi nhuan".
    const QString decomposed = lowered.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) kept.append(c);
    }
    return kept.simplified();
}

// This is a substring test without word boundaries, unlike has_words, so a short keyword can also
// match inside a longer word.
bool _has(const QString& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char* word) { return text.contains(QLatin1String(word)); });
}

QuestionPeriod period_from_text(const QString& text, std::optional<QDate> today) {
    const QDate day = today.value_or(app_clock::today());
    const QString q = _norm(text);
    if (_has(q, {"hom nay"})) return {day, day, QStringLiteral("hôm nay")};
    if (_has(q, {"hom qua"})) return {day.addDays(-1), day.addDays(-1), QStringLiteral("hôm qua")};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. On a Wednesday the start is 1 - 3 = -2
    // days away, the Monday; on a Monday it is the day itself.
    if (_has(q, {"tuan nay", "7 ngay"})) return {day.addDays(1 - day.dayOfWeek()), day, QStringLiteral("tuần này")};
    if (_has(q, {"thang truoc"})) {
        // The day before this month's first is the last day of the previous month, whatever its
        // length. In January it also moves to the year before: 2024-01-15 gives 2023-12-01 to
        // 2023-12-31.
        const QDate last = QDate(day.year(), day.month(), 1).addDays(-1);
        return {QDate(last.year(), last.month(), 1), last,
                QStringLiteral("tháng %1/%2").arg(last.month()).arg(last.year())};
    }
    if (_has(q, {"quy nay", "quy"})) {
        // Integer division numbers the quarters from 0. August gives (8 - 1) / 3 = 2, so the
        // period starts in month 3 * 2 + 1 = 7 and is labelled quarter 3.
        const int quarter = (day.month() - 1) / 3;
        return {QDate(day.year(), 3 * quarter + 1, 1), day,
                QStringLiteral("quý %1/%2").arg(quarter + 1).arg(day.year())};
    }
    if (_has(q, {"nam nay", "nam"})) return {QDate(day.year(), 1, 1), day, QStringLiteral("năm %1").arg(day.year())};
    return {QDate(day.year(), day.month(), 1), day, QStringLiteral("tháng %1/%2").arg(day.month()).arg(day.year())};
}

// Costs are read as debit less credit and income as credit less debit, so the usual amounts are
// positive and the last line gives each its sign. Revenue 100, cost of sales 60, expenses 20,
// other income 5 and other expense 3 give 22.
double profit_between(db::Connection& conn, const QDate& d1, const QDate& d2) {
    using financial_statements::account_period_credit_minus_debit;
    using financial_statements::account_period_debit_minus_credit;
    const QString from = iso(d1), to = iso(d2);
    const double cogs = account_period_debit_minus_credit(conn, {QStringLiteral("632")}, from, to);
    const double expense =
        account_period_debit_minus_credit(conn, {QStringLiteral("641"), QStringLiteral("642")}, from, to);
    const double other_income =
        account_period_credit_minus_debit(conn, {QStringLiteral("515"), QStringLiteral("711")}, from, to);
    const double other_expense =
        account_period_debit_minus_credit(conn, {QStringLiteral("635"), QStringLiteral("811")}, from, to);
    return smart_assistant::revenue_between(conn, d1, d2) - cogs - expense + other_income - other_expense;
}

std::optional<PartnerMatch> _find_partner(db::Connection& conn, const QString&, const QString& norm_text) {
    std::vector<PartnerMatch> partners;
    std::vector<Named> names;
    db::query_each(conn, QStringLiteral("SELECT id, name FROM partners ORDER BY id"), {}, [&](const db::Row& row) {
        // The size is taken before the partner is added below, so the stored index is that
        // partner's position. Swapping the two pushes would shift the results by one.
        names.push_back({static_cast<qsizetype>(partners.size()), _norm(row.text(QStringLiteral("name"))), {}});
        partners.push_back({row.integer(QStringLiteral("id")), row.text(QStringLiteral("name"))});
    });
    const auto found = find_named(names, norm_text, false);
    if (!found) return std::nullopt;
    return partners[static_cast<size_t>(*found)];
}

std::optional<ItemMatch> _find_item(db::Connection& conn, const QString& norm_text) {
    std::vector<ItemMatch> items;
    std::vector<Named> names;
    db::query_each(conn, QStringLiteral("SELECT id, code, name, unit FROM items WHERE active=1 ORDER BY id"), {},
                   [&](const db::Row& row) {
                       ItemMatch item{row.integer(QStringLiteral("id")), row.text(QStringLiteral("code")),
                                      row.text(QStringLiteral("name")), row.text(QStringLiteral("unit"))};
                       // The name and code are normalised before item is moved into the vector,
                       // since they can't be relied on afterwards.
                       names.push_back({static_cast<qsizetype>(items.size()), _norm(item.name), _norm(item.code)});
                       items.push_back(std::move(item));
                   });
    const auto found = find_named(names, norm_text, true);
    if (!found) return std::nullopt;
    return items[static_cast<size_t>(*found)];
}

QString _answer_cash(db::Connection& conn) {
    const double cash = smart_assistant::_balance(conn, QStringLiteral("111"));
    const double bank = smart_assistant::_balance(conn, QStringLiteral("112"));
    return QStringLiteral("Tiền mặt: %1\nTiền gửi ngân hàng: %2\nTổng: %3")
        .arg(_fmt(cash), _fmt(bank), _fmt(cash + bank));
}

// The window starts 29 days back, which makes 30 days with today included. Grouping by item id
// keeps two items of the same name apart. The numbered marks let the voided-voucher condition
// refer to ?2 while the start date stays ?1.
QString _answer_top_items(db::Connection& conn, const QDate& today) {
    QStringList lines;
    // The invoices that stand today: a voided one sold nothing.
    db::query_each(conn,
                   QStringLiteral("SELECT i.name, SUM(im.quantity) AS q FROM inventory_moves im "
                                  "JOIN items i ON i.id = im.item_id JOIN vouchers v ON v.id = im.voucher_id "
                                  "WHERE im.move_type='OUT' AND v.voucher_type='HDBH' AND im.move_date >= ?1 AND %1 "
                                  "GROUP BY i.id ORDER BY q DESC LIMIT 5")
                       .arg(general_ledger_extras::not_voided_sql(QStringLiteral("v"), QStringLiteral("?2"))),
                   {iso(today.addDays(-29)), iso(today)}, [&](const db::Row& row) {
                       lines << QStringLiteral("%1. %2: %3")
                                    .arg(lines.size() + 1)
                                    .arg(row.text(QStringLiteral("name")), numtext::g(row.real(QStringLiteral("q"))));
                   });
    if (lines.isEmpty()) return QStringLiteral("Chưa có hàng nào được bán trong 30 ngày qua.");
    return QStringLiteral("Hàng bán chạy nhất 30 ngày qua:\n") + lines.join(QLatin1Char('\n'));
}

std::vector<OpenDebtRow> _top_partners(db::Connection& conn, bool receivable, int limit) {
    auto rows = smart_assistant::open_invoices_by_partner(conn, std::nullopt, receivable);
    // Partners with equal balances keep the order open_invoices_by_partner gave them, so the list
    // doesn't change between calls on the same rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const OpenDebtRow& a, const OpenDebtRow& b) { return a.balance > b.balance; });
    // A negative limit counts as 0 and gives an empty list; without the clamp, the cast would turn
    // it into a huge size.
    if (rows.size() > static_cast<size_t>(std::max(0, limit))) rows.resize(static_cast<size_t>(std::max(0, limit)));
    return rows;
}

}  // namespace qa_assistant
