// The voucher that bought an asset or tool of the registers.
#include "core/register_purchases.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"

#include <QStringList>

namespace register_purchases {
namespace {

// What differs between the registers here. Every table and column name is a
// constant of the program; none comes from input.
struct Texts {
    // ASSETS and TOOLS fill this struct by position, so a field added or moved here must be added
    // or moved at the same place in both. The queries also rely on both register tables having the
    // same names for the columns code, name, original_cost, start_date, active,
    // purchase_voucher_id and disposal_voucher_id.
    const char* table;
    // The table of the months charged: a row ties an item (through `key`) to a `period` and to the
    // `voucher_id` that posted it.
    const char* entries;
    const char* key;           // the entry table's column naming the item
    const char* cost_account;  // the register's column of the account that carries the cost
    const char* noun;          // "tài sản"
    const char* book;          // "sổ tài sản"
    const char* running;       // what the register goes on doing with the item
    const char* monthly;       // the monthly vouchers, as the steps name them
    const char* charged;       // what the monthly vouchers do to an item
    const char* month_page;    // where a month's vouchers are deleted
    const char* month_shared;  // what deleting one takes with it
    const char* again;         // the months posted again for the others
    const char* edit_page;     // the list of the items in use
    const char* disposed_list;
    const char* edit_button;
    const char* remove_button;
    // Where the parts of a cost bought by several vouchers gather before one
    // voucher puts the whole cost on the register's account.
    const char* gathering_account;
    const char* gathering_name;
};

const Texts ASSETS{
    "fixed_assets",
    "depreciation_entries",
    "asset_id",
    "asset_account",
    "tài sản",
    "sổ tài sản",
    "mà tài sản vẫn được trích khấu hao hằng tháng",
    "chứng từ khấu hao",
    "trích khấu hao",
    "Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ khấu hao kỳ này\"",
    "mỗi chứng từ gồm khấu hao của mọi tài sản trong kỳ",
    "trích lại khấu hao các kỳ đó cho các tài sản còn lại",
    "Tài sản, công cụ, chi phí > Sửa tài sản",
    "Tài sản đã thanh lý",
    "Sửa tài sản đã chọn",
    "Xóa tài sản khỏi sổ",
    "2411",
    "Mua sắm TSCĐ",
};

const Texts TOOLS{
    "tools",
    "tool_allocation_entries",
    "tool_id",
    "tool_account",
    "công cụ",
    "sổ công cụ",
    "mà công cụ vẫn được phân bổ hằng tháng",
    "chứng từ phân bổ",
    "phân bổ",
    "Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"",
    "mỗi chứng từ gồm phân bổ của mọi công cụ trong kỳ",
    "phân bổ lại các kỳ đó cho các công cụ còn lại",
    "Tài sản, công cụ, chi phí > Sửa công cụ, chi phí",
    "Công cụ đã thanh lý",
    "Sửa công cụ đã chọn",
    "Xóa công cụ khỏi sổ",
    "153",
    "Công cụ, dụng cụ",
};

// Whatever is not assets gets the tools' texts, so a third register would need its own case here
// as well as in BOTH and first_bought.
const Texts& of(Register reg) { return reg == Register::assets ? ASSETS : TOOLS; }
// Kept uses the position in this array as the index into held_, both when it stores the ids and
// when it reads them back, so the order must be the same for both steps.
const Register BOTH[] = {Register::assets, Register::tools};

// The texts shown to the user hold Vietnamese letters and need UTF-8 decoding; name() below is for
// the plain ASCII table and column names that go into SQL.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }
QString name(const char* latin) { return QString::fromLatin1(latin); }

// A cost short of what bears it by this much or more is refused: the
// journal keeps whole đồng, a cost may carry a fraction.
constexpr double SHORT_BY = 1;

// The condition that the register row `r`'s cost account and the account
// bound as `param` ("?2") are one account or one holds the other.
QString related_account(const Texts& t, const QString& param) {
    // With the parameter 153, a row on 1531 matches by the first half (its first three characters
    // are 153). With the parameter 1531, a row on 153 matches by the second half. 1531 and 1532
    // match neither way, so sibling sub-accounts do not draw on each other.
    return QStringLiteral("(substr(r.%1, 1, length(%2)) = %2 OR substr(%2, 1, length(r.%1)) = r.%1)")
        .arg(name(t.cost_account), param);
}

// What the messages say of an item, read once.
struct Item {
    qint64 id = 0;
    // `account` is the register's own cost account for the item, the one its purchase voucher has
    // to debit.
    QString code, name, account;
    QString start;  // the start date, yyyy-MM-dd
    double cost = 0;
    QString disposal_no;  // empty while in use, or without a voucher
    // True once the item has a row in the entry table, even one whose voucher cannot be found.
    bool charged = false;
};

// Returns nothing when no row has the id. The LEFT JOIN keeps an item that has no disposal
// voucher, and EXISTS answers whether it was charged without multiplying the row by its months.
std::optional<Item> read_item(db::Connection& conn, Register reg, qint64 id) {
    const Texts& t = of(reg);
    const auto row =
        db::query_one(conn,
                      QStringLiteral("SELECT r.code, r.name, r.original_cost, r.%2 AS account, r.start_date, r.active, "
                                     "d.voucher_no AS disposal, "
                                     "EXISTS (SELECT 1 FROM %3 e WHERE e.%4 = r.id) AS charged "
                                     "FROM %1 r LEFT JOIN vouchers d ON d.id = r.disposal_voucher_id WHERE r.id = ?")
                          .arg(name(t.table), name(t.cost_account), name(t.entries), name(t.key)),
                      {id});
    if (!row) return std::nullopt;
    // Filled by position, in the order of Item's fields. The disposal number is taken only from an
    // inactive item, so a non-empty disposal_no tells steps_before that there is a disposal to
    // delete.
    return Item{id,
                row->text(QStringLiteral("code")),
                row->text(QStringLiteral("name")),
                row->text(QStringLiteral("account")),
                row->text(QStringLiteral("start_date")),
                row->real(QStringLiteral("original_cost")),
                row->integer(QStringLiteral("active")) == 0 ? row->text(QStringLiteral("disposal")) : QString(),
                row->integer(QStringLiteral("charged")) != 0};
}

QString describe(const Texts& t, const Item& item) {
    // The arg() call with several arguments fills all the places in one pass, so a name that
    // itself contains "%4" stays as typed; chained calls would replace it.
    return QStringLiteral("%1 %2 - %3 (nguyên giá %4)")
        .arg(text(t.noun), item.code, item.name, numtext::money(item.cost));
}

// The steps before the item can be corrected or taken out: the lock opened,
// its disposal deleted, its months deleted from the first.
QStringList steps_before(db::Connection& conn, Register reg, const Item& item) {
    const Texts& t = of(reg);
    QStringList steps;
    // The lock comes first because the vouchers the later steps delete may be dated inside the
    // locked time. lock_step gives an empty string when they are not, and the step is left out.
    const QString lock = lock_step(conn, reg, item.id);
    if (!lock.isEmpty()) steps << lock;
    if (!item.disposal_no.isEmpty())
        steps << QStringLiteral(
                     "xóa chứng từ thanh lý %1 của %2 (%3: chọn %2 ở \"%4\" rồi bấm \"Xóa chứng từ thanh lý\")")
                     .arg(item.disposal_no, item.code, text(t.edit_page), text(t.disposed_list));
    // The disposal is named before the months, and the months from the first one, so the list is
    // in the order in which the user has to work.
    if (item.charged)
        steps << QStringLiteral("xóa các %1 của %2 từ kỳ đầu tiên: %3 (%4; %5)")
                     .arg(text(t.monthly), item.code, charged_months(conn, reg, item.id), text(t.month_page),
                          text(t.month_shared));
    return steps;
}

// The steps after: the months posted again for the others, the lock again.
QStringList steps_after(db::Connection& conn, Register reg, const Item& item) {
    QStringList steps;
    if (item.charged) steps << text(of(reg).again);
    // lock_step reads the same unchanged data as in steps_before, so closing the books again is
    // advised exactly when opening them was.
    if (!lock_step(conn, reg, item.id).isEmpty()) steps << QStringLiteral("khóa sổ lại");
    return steps;
}

QString remove_step(const Texts& t, const Item& item) {
    return QStringLiteral("xóa %1 khỏi sổ (%2: chọn %1 rồi bấm \"%3\")")
        .arg(item.code, text(t.edit_page), text(t.remove_button));
}

QString take_out(db::Connection& conn, Register reg, const Item& item) {
    // Only the text is made here and nothing is deleted. An item in use, never charged and not
    // locked, gives the single removal step; otherwise the steps before and after surround it,
    // joined by commas into one sentence.
    QStringList steps = steps_before(conn, reg, item);
    steps << remove_step(of(reg), item);
    steps += steps_after(conn, reg, item);
    return steps.join(QStringLiteral(", "));
}

// The voucher's debit on `account` and its sub-accounts.
double debit_on(db::Connection& conn, qint64 voucher_id, const QString& account) {
    // Account 153 takes in lines on 153 and 1531, but account 1531 does not take in a line on 153:
    // the debit must be at least as detailed as the item's account. TOTAL gives 0 rather than NULL
    // when no line matches.
    return db::scalar(conn,
                      QStringLiteral("SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = ?1 "
                                     "AND substr(debit_account, 1, length(?2)) = ?2"),
                      {voucher_id, account})
        .toDouble();
}

// The other items of the register the voucher bought on `account`: their
// cost and their codes.
std::pair<double, QStringList> bought_with(db::Connection& conn, Register reg, qint64 voucher_id,
                                           const QString& account, std::optional<qint64> except) {
    const Texts& t = of(reg);
    double cost = 0;
    QStringList codes;
    // When no item is excepted, ?3 is NULL and `r.id IS NOT NULL` holds for each row, so nothing
    // is left out; a plain `<>` would then match no row at all. Accounts are compared both ways
    // here, unlike in debit_on, because an item on 153 and one on 1531 can draw on the same debit
    // line.
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT r.code, r.original_cost FROM %1 r WHERE r.purchase_voucher_id = ?1 "
                                  "AND r.id IS NOT ?3 AND %2 ORDER BY r.code")
                       .arg(name(t.table), related_account(t, QStringLiteral("?2"))),
                   {voucher_id, account, except ? QVariant(*except) : QVariant()})) {
        cost += r.real(QStringLiteral("original_cost"));
        codes << r.text(QStringLiteral("code"));
    }
    return {cost, codes};
}

}  // namespace

double left_on(db::Connection& conn, Register reg, qint64 voucher_id, const QString& account,
               std::optional<qint64> except) {
    // A debit of 20,000,000 with other items costing 9,000,000 leaves 11,000,000. The result is
    // below zero when the others already cost more than the debit. Only items of the same register
    // are subtracted.
    return debit_on(conn, voucher_id, account) - bought_with(conn, reg, voucher_id, account, except).first;
}

void check(db::Connection& conn, Register reg, const Purchase& purchase, const QString& account, double cost,
           const QString& start_date, std::optional<qint64> item_id) {
    // An item without a purchase voucher has nothing to compare, so its cost and start date are
    // not looked at here.
    if (!purchase.voucher_id) return;
    const Texts& t = of(reg);
    const qint64 id = *purchase.voucher_id;
    const auto voucher =
        db::query_one(conn,
                      QStringLiteral("SELECT v.voucher_no, v.voucher_type, v.voucher_date, (SELECT "
                                     "h.voucher_no FROM vouchers h WHERE h.voided_voucher_id = v.id "
                                     "ORDER BY h.id LIMIT 1) AS void_no FROM vouchers v WHERE v.id = ?"),
                      {id});
    // The refusals go from the voucher itself (there, not a void, not voided, not an opening
    // balance) to its date and then its amounts. The first that applies is thrown, and a normal
    // return means the voucher can bear the item.
    if (!voucher)
        throw RefusalError(
            QStringLiteral("Không tìm thấy chứng từ mua đã chọn (có thể đã bị xóa). Hãy chọn lại chứng từ mua."));
    const QString no = voucher->text(QStringLiteral("voucher_no"));
    const QString type = voucher->text(QStringLiteral("voucher_type"));
    if (type == QLatin1String("HDH"))
        throw RefusalError(
            QStringLiteral("Chứng từ %1 là chứng từ hủy, không thể là chứng từ mua %2.").arg(no, text(t.noun)));
    // void_no is NULL unless another voucher names this one in voided_voucher_id; if several do,
    // the one with the lowest id is shown.
    if (!voucher->is_null(QStringLiteral("void_no")))
        throw RefusalError(QStringLiteral("Chứng từ %1 đã được hủy bằng chứng từ %2, nên không thể là chứng từ mua %3.")
                               .arg(no, voucher->text(QStringLiteral("void_no")), text(t.noun)));
    if (type == QLatin1String("SDDK"))
        throw RefusalError(QStringLiteral("Chứng từ %1 là số dư đầu kỳ: %2 có từ trước khi dùng chương trình thì hãy "
                                          "chọn \"Có từ trước khi dùng chương trình (số dư đầu kỳ)\" ở Chứng từ mua.")
                               .arg(no, text(t.noun)));
    // Charged from its start month, the item needs its cost on the account
    // by that month's end.
    const QString bought_on = voucher->text(QStringLiteral("voucher_date"));
    // The first seven characters are the month, and yyyy-MM text sorts as dates do. A voucher of
    // 2024-03-31 suits an item starting 2024-03-01, while one of 2024-04-01 is refused. An empty
    // start date skips this test.
    if (!start_date.isEmpty() && bought_on.left(7) > start_date.left(7))
        throw RefusalError(QStringLiteral("Chứng từ %1 ghi ngày %2, sau tháng bắt đầu %3 của %4: %4 sẽ được %5 từ kỳ "
                                          "%3 khi TK %6 chưa có nguyên giá của nó. Hãy chọn ngày bắt đầu từ tháng %7 "
                                          "trở đi, hoặc chọn đúng chứng từ đã mua %4.")
                               .arg(no, date_utils::format_date_vn(bought_on),
                                    date_utils::format_month_vn(start_date.left(7)), text(t.noun), text(t.charged),
                                    account, date_utils::format_month_vn(bought_on.left(7))));
    const double debit = debit_on(conn, id, account);
    // A voucher with no debit on the account gets its own message, since the advice about
    // gathering several costs would not help a user who picked the wrong voucher.
    if (debit < SHORT_BY)
        throw RefusalError(QStringLiteral("Chứng từ %1 không ghi Nợ TK %2, nên không thể là chứng từ mua %3 theo dõi "
                                          "trên TK %2.")
                               .arg(no, account, text(t.noun)));
    // The item being edited is excepted, otherwise its own stored cost would count against it and
    // saving it unchanged could be refused.
    const auto [taken, codes] = bought_with(conn, reg, id, account, item_id);
    // For a cost of 12,000,000 against a debit of 20,000,000 of which 9,000,000 is taken,
    // 11,000,000 remains and the item is refused. A cost of 10,000,000.4 against 10,000,000 is
    // short by 0.4 and passes.
    if (cost - (debit - taken) < SHORT_BY) return;
    // A cost made of several vouchers (the price, the transport, the
    // installation) comes onto the account by one voucher.
    const QString gathered =
        QStringLiteral(
            " Nếu nguyên giá gồm nhiều khoản ở nhiều chứng từ (giá mua, vận chuyển, lắp đặt...), hãy ghi "
            "các khoản đó vào TK %1 (%2) thay cho TK %3, rồi lập một chứng từ Nợ TK %3 / Có TK %1 bằng cả "
            "nguyên giá và chọn chứng từ đó làm chứng từ mua.")
            .arg(text(t.gathering_account), text(t.gathering_name), account);
    // Without codes, no other item shares the voucher and the debit alone is too small. With
    // codes, the message below also shows what the others take, so the user can see where the
    // amount went.
    if (codes.isEmpty())
        throw RefusalError(QStringLiteral("Chứng từ %1 chỉ ghi Nợ TK %2 %3, ít hơn nguyên giá %4.")
                               .arg(no, account, numtext::money(debit), numtext::money(cost)) +
                           gathered);
    throw RefusalError(QStringLiteral("Chứng từ %1 ghi Nợ TK %2 %3, trong đó %4 là nguyên giá của %5 đã mua bằng "
                                      "chứng từ này (%6): chỉ còn %7, ít hơn nguyên giá %8.")
                           .arg(no, account, numtext::money(debit), numtext::money(taken), text(t.noun),
                                codes.join(QStringLiteral(", ")), numtext::money(debit - taken), numtext::money(cost)) +
                       gathered);
}

// Lists vouchers with at least SHORT_BY left on the account, newest first. The item's current
// voucher comes before them and is kept even when too little is left, so that an edit can show the
// present choice; it still has to debit the account and be neither voided nor of an excluded type.
// Dates are not compared with a start date here, which check() does.
std::vector<db::Row> candidates(db::Connection& conn, Register reg, const QString& account,
                                std::optional<qint64> item_id, int limit) {
    const Texts& t = of(reg);
    QString upper = account;
    // Raising the last character gives the end of a range that holds the account and its
    // sub-accounts: 153 gives 154, so 153 and 1531 fall inside. A final 9 becomes a colon, which
    // sorts after the digits, so 2119 works too. It selects the same lines as debit_on, but as a
    // range an index can serve. An empty account has an empty range and finds nothing.
    if (!upper.isEmpty()) upper.back() = QChar(upper.back().unicode() + 1);
    // The account's lines by voucher from the debit side's index, what the
    // register's items take of each, then the vouchers themselves.
    return db::query(
        conn,
        QStringLiteral(
            "WITH debits AS (SELECT voucher_id, TOTAL(amount) AS debit FROM journal_lines "
            "WHERE debit_account >= ?1 AND debit_account < ?3 GROUP BY voucher_id), "
            "taken AS (SELECT r.purchase_voucher_id AS voucher_id, TOTAL(r.original_cost) AS cost FROM %1 r "
            "WHERE r.purchase_voucher_id IS NOT NULL AND r.id IS NOT ?2 AND %2 GROUP BY r.purchase_voucher_id), "
            "own AS (SELECT purchase_voucher_id AS id FROM %1 WHERE id IS ?2) "
            "SELECT v.id, v.voucher_no, v.voucher_date, v.description, d.debit - COALESCE(t.cost, 0) AS rest, "
            "v.id IN (SELECT id FROM own) AS own FROM debits d JOIN vouchers v ON v.id = d.voucher_id "
            "LEFT JOIN taken t ON t.voucher_id = v.id "
            "WHERE v.voucher_type NOT IN ('HDH', 'SDDK') "
            "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) "
            "AND (d.debit - COALESCE(t.cost, 0) >= ?4 OR v.id IN (SELECT id FROM own)) "
            "ORDER BY own DESC, v.voucher_date DESC, v.id DESC LIMIT ?5")
            .arg(name(t.table), related_account(t, QStringLiteral("?1"))),
        {account, item_id ? QVariant(*item_id) : QVariant(), upper, SHORT_BY, limit});
}

// `after` is exclusive: only periods later than it are listed, and an empty string lists them all.
// The LEFT JOIN keeps a month whose voucher is not found, which is then shown without a number.
QString charged_months(db::Connection& conn, Register reg, qint64 item_id, const QString& after) {
    constexpr qsizetype LISTED_MONTHS = 6;
    const Texts& t = of(reg);
    const std::vector<db::Row> rows =
        db::query(conn,
                  QStringLiteral("SELECT e.period, v.voucher_no FROM %1 e LEFT JOIN vouchers v ON v.id = e.voucher_id "
                                 "WHERE e.%2 = ? AND e.period > ? ORDER BY e.period")
                      .arg(name(t.entries), name(t.key)),
                  {item_id, after});
    const auto month = [](const db::Row& r) {
        return QStringLiteral("kỳ ") + date_utils::format_month_vn(r.text(QStringLiteral("period")));
    };
    QStringList parts;
    for (const db::Row& r : rows) {
        // The query reads all the months although only the first six are spelled out, because the
        // count of the others and the last month are needed below.
        if (parts.size() == LISTED_MONTHS) break;
        parts << (r.is_null(QStringLiteral("voucher_no"))
                      ? month(r)
                      : QStringLiteral("%1 (chứng từ %2)").arg(month(r), r.text(QStringLiteral("voucher_no"))));
    }
    const qsizetype rest = static_cast<qsizetype>(rows.size()) - parts.size();
    // Nine months give six by name, then one part saying that 3 more follow up to the last. `rest`
    // above zero also means that rows is not empty, which back() requires.
    if (rest > 0) parts << QStringLiteral("và %1 kỳ khác đến %2").arg(rest).arg(month(rows.back()));
    return parts.join(QStringLiteral(", "));
}

QString take_out_steps(db::Connection& conn, Register reg, qint64 item_id) {
    const auto item = read_item(conn, reg, item_id);
    // An item that is not in the register gives an empty string, not an error.
    return item ? take_out(conn, reg, *item) : QString();
}

QString way_round_without_purchase(Register reg) {
    const Texts& t = of(reg);
    // This text speaks of the register's kind of item and reads no database, so it names no code,
    // month or lock; take_out_steps gives the steps for one particular item.
    return QStringLiteral(
               "Nếu %1 được mua bằng một chứng từ còn trong sổ, hãy chọn chứng từ đó làm chứng từ mua (%2: chọn %1, "
               "bấm \"%3\" rồi chọn ở \"Chứng từ mua\"); nếu chứng từ mua đã bị xóa nhầm, hãy ghi lại chứng từ đó "
               "rồi chọn nó; %1 có từ trước khi dùng chương trình thì chọn \"Có từ trước khi dùng chương trình (số dư "
               "đầu kỳ)\". Nếu công ty không có %1 đó (mua nhầm, đã trả lại người bán), hãy xóa các %4 của nó rồi xóa "
               "nó khỏi sổ (%2: chọn %1 rồi bấm \"%5\"), rồi %6.")
        .arg(text(t.noun), text(t.edit_page), text(t.edit_button), text(t.monthly), text(t.remove_button),
             text(t.again));
}

QString lock_step(db::Connection& conn, Register reg, qint64 item_id) {
    const std::optional<QString> locked = db::get_locked_until(conn);
    // A missing or empty lock date means the books are open, so there is no step to give.
    if (!locked || locked->isEmpty()) return {};
    const Texts& t = of(reg);
    // The first voucher of the item a correction deletes: its first month's,
    // or its disposal.
    const auto first = db::query_one(
        conn,
        QStringLiteral("SELECT v.voucher_date AS day, e.period FROM %1 e JOIN vouchers v ON v.id = e.voucher_id "
                       "WHERE e.%2 = ?1 UNION ALL SELECT d.voucher_date, NULL FROM %3 r "
                       "JOIN vouchers d ON d.id = r.disposal_voucher_id WHERE r.id = ?1 ORDER BY 1 LIMIT 1")
            .arg(name(t.entries), name(t.key), name(t.table)),
        {item_id});
    // The lock includes its own day: with a lock to 2024-03-31, a first voucher of 2024-03-31
    // needs the step and one of 2024-04-30 does not. Looking at the earliest voucher is enough,
    // since the others are dated the same day or later.
    if (!first || first->text(QStringLiteral("day")) > *locked) return {};
    // The query gives NULL as the period of the disposal row, which is how it is told apart from a
    // month here.
    const QString what =
        first->is_null(QStringLiteral("period"))
            ? QStringLiteral("chứng từ thanh lý ngày %1")
                  .arg(date_utils::format_date_vn(first->text(QStringLiteral("day"))))
            : QStringLiteral("kỳ %1").arg(date_utils::format_month_vn(first->text(QStringLiteral("period"))));
    return QStringLiteral(
               "mở khóa sổ (mục \"Khóa sổ\", nút \"Mở khóa toàn bộ\": sổ đang khóa đến hết ngày %1, "
               "gồm cả %2)")
        .arg(date_utils::format_date_vn(*locked), what);
}

namespace {

// The first item the voucher bought (assets before tools, by code), with its
// register.
std::optional<std::pair<Register, Item>> first_bought(db::Connection& conn, qint64 voucher_id) {
    // The constants 0 and 1 carry the register through the UNION and also put assets before tools;
    // `ORDER BY 1, 3` then sorts by code within each. They have to agree with the translation back
    // to Register below.
    const auto first = db::query_one(
        conn,
        QStringLiteral("SELECT 0 AS reg, id, code FROM fixed_assets WHERE purchase_voucher_id = ?1 UNION ALL "
                       "SELECT 1, id, code FROM tools WHERE purchase_voucher_id = ?1 ORDER BY 1, 3 LIMIT 1"),
        {voucher_id});
    if (!first) return std::nullopt;
    const Register reg = first->integer(QStringLiteral("reg")) == 0 ? Register::assets : Register::tools;
    const auto item = read_item(conn, reg, first->integer(QStringLiteral("id")));
    if (!item) return std::nullopt;
    return std::pair{reg, *item};
}

// The way round of a duplicate purchase: the other voucher chosen for the
// item.
QString choose_other(const Texts& t, const Item& item) {
    return QStringLiteral(
               "hãy chọn chứng từ đó làm chứng từ mua của %1 trước (%2: chọn %1, bấm \"%3\" rồi chọn ở "
               "\"Chứng từ mua\")")
        .arg(item.code, text(t.edit_page), text(t.edit_button));
}

}  // namespace

QString removal_refusal(db::Connection& conn, qint64 voucher_id) {
    const auto bought = first_bought(conn, voucher_id);
    // An empty string means that no item holds the voucher as its purchase. Otherwise the text
    // names one item only; once that item is dealt with, a further call names the next, until none
    // is left.
    if (!bought) return {};
    const auto& [reg, item] = *bought;
    const Texts& t = of(reg);
    return QStringLiteral(
               "Chứng từ này là chứng từ mua %1, đang có trong %2: xóa, bỏ duyệt hay hủy chứng từ sẽ để %2 giữ một "
               "nguyên giá không còn trên TK %3, %4. Nếu %5 được mua bằng một chứng từ khác (chứng từ này ghi trùng), "
               "%6. Nếu công ty không có %7 này (mua nhầm, đã trả lại người bán), hãy %8, rồi mới xóa hoặc hủy "
               "chứng từ này.")
        .arg(describe(t, item), text(t.book), item.account, text(t.running), item.code, choose_other(t, item),
             text(t.noun), take_out(conn, reg, item));
}

QString outside_void_refusal(db::Connection& conn, qint64 voucher_id, const QString& void_no) {
    // The same test as in removal_refusal, for a void that arrives in an imported file: the
    // voucher to be voided is here already, while the void is known only by the number passed in.
    const auto bought = first_bought(conn, voucher_id);
    if (!bought) return {};
    const auto& [reg, item] = *bought;
    const Texts& t = of(reg);
    const QString voucher_no =
        db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id = ?"), {voucher_id}).toString();
    return QStringLiteral(
               "Chứng từ hủy %1 hủy chứng từ %2, là chứng từ mua %3 đang có trong %4 ở đây: nhập chứng từ hủy sẽ để %4 "
               "giữ một nguyên giá không còn trên TK %5, %6. Nếu %7 được mua bằng một chứng từ khác, %8. Nếu công ty "
               "không còn %9 này, hãy %10. Sau đó nhập lại file này (các chứng từ đã nhập được bỏ qua).")
        .arg(void_no, voucher_no, describe(t, item), text(t.book), item.account, text(t.running), item.code,
             choose_other(t, item), text(t.noun), take_out(conn, reg, item));
}

Kept::Kept(db::Connection& conn, qint64 old_id)
    : conn_(conn),
      old_month_(
          db::scalar(conn, QStringLiteral("SELECT substr(voucher_date, 1, 7) FROM vouchers WHERE id = ?"), {old_id})
              .toString()) {
    // The month above and the ids below have to be read while the old voucher and its links still
    // exist, so a Kept must be made before the old version is removed.
    for (size_t i = 0; i < held_.size(); ++i) {
        const QString table = name(of(BOTH[i]).table);
        // The ids are collected before the UPDATE below clears the column, which is the only thing
        // that ties these items to the voucher. Reading them in code order settles which item to()
        // names first.
        for (const db::Row& r :
             db::query(conn, QStringLiteral("SELECT id FROM %1 WHERE purchase_voucher_id = ? ORDER BY code").arg(table),
                       {old_id}))
            held_[i].push_back(r.integer(QStringLiteral("id")));
        // From here the items have no purchase voucher, and no row of either register refers to
        // old_id, until to() writes the new id.
        db::exec(conn,
                 QStringLiteral("UPDATE %1 SET purchase_voucher_id = NULL WHERE purchase_voucher_id = ?").arg(table),
                 {old_id});
    }
}

void Kept::to(qint64 new_id) {
    // A voucher that bought nothing is free of the checks below, whatever its new date or amounts.
    if (held_[0].empty() && held_[1].empty()) return;
    // The new voucher and its journal lines must be stored before this call, since both the date
    // and the debits are read back from the tables.
    const QString dated =
        db::scalar(conn_, QStringLiteral("SELECT voucher_date FROM vouchers WHERE id = ?"), {new_id}).toString();
    for (size_t i = 0; i < held_.size(); ++i) {
        const Register reg = BOTH[i];
        const Texts& t = of(reg);
        // All the items of the register are linked before the first is checked, because left_on
        // finds the others through purchase_voucher_id; linking and checking one by one would miss
        // those not yet linked. The links are already written when a check throws, and nothing in
        // this method takes them back.
        for (const qint64 id : held_[i])
            db::exec(conn_, QStringLiteral("UPDATE %1 SET purchase_voucher_id = ? WHERE id = ?").arg(name(t.table)),
                     {new_id, id});
        // Each item, in code order, against what the new version leaves it
        // after the others: the first it no longer bears is named.
        for (const qint64 id : held_[i]) {
            const auto item = read_item(conn_, reg, id);
            if (!item) continue;
            // The others' costs come off first: if the new version debits 20,000,000 for items of
            // 12,000,000 and 9,000,000, the first sees 11,000,000 left, is short by 1,000,000 and
            // is the one named.
            const double left = left_on(conn_, reg, new_id, item->account, id);
            if (item->cost - left < SHORT_BY) continue;
            // What is left can be zero or negative when the others use up the debit; both get the
            // wording without an amount.
            const QString now =
                left < SHORT_BY
                    ? QStringLiteral("bản sửa không còn ghi Nợ TK %1 cho %2 này").arg(item->account, text(t.noun))
                    : QStringLiteral("bản sửa chỉ còn ghi Nợ TK %1 %2 cho %3 này, ít hơn nguyên giá của nó")
                          .arg(item->account, numtext::money(left), text(t.noun));
            // Two ways are offered: correcting the item's cost before this voucher, built here, or
            // taking the item out, built by take_out. Both begin with the same steps, since a
            // charged, disposed or locked item has to be freed in either case.
            QStringList correct = steps_before(conn_, reg, *item);
            correct << QStringLiteral("sửa nguyên giá của %1 trước (%2: chọn %1 rồi bấm \"%3\")")
                           .arg(item->code, text(t.edit_page), text(t.edit_button));
            correct << QStringLiteral("sửa chứng từ này");
            correct += steps_after(conn_, reg, *item);
            throw RefusalError(QStringLiteral("Chứng từ này là chứng từ mua %1: %2, nên không thể lưu. Hãy giữ dòng Nợ "
                                              "TK %3 của %4 như cũ. Nếu nguyên giá của %5 cũng phải sửa, hãy %6. Nếu "
                                              "công ty không có %4 này, hãy %7, rồi mới sửa chứng từ này.")
                                   .arg(describe(t, *item), now, item->account, text(t.noun), item->code,
                                        correct.join(QStringLiteral(", ")), take_out(conn_, reg, *item)));
        }
        // Charged from its start month, each item needs its purchase in the
        // books by that month's end: the new version is not dated later than
        // that month, nor later than the old one where an item stored before
        // started before its purchase.
        for (const qint64 id : held_[i]) {
            const auto item = read_item(conn_, reg, id);
            // The item passes when the new month is no later than its start month or no later than
            // the old voucher's month. With a start in 2024-03 and an old voucher of 2024-05, a
            // new date in 2024-05 is accepted and one in 2024-06 is refused, so an item that was
            // already out of order does not block an edit that makes it no worse.
            if (!item || dated.left(7) <= item->start.left(7) || dated.left(7) <= old_month_) continue;
            const QString start_month = date_utils::format_month_vn(item->start.left(7));
            QStringList correct = steps_before(conn_, reg, *item);
            // The start date may move to the new voucher's month at the earliest, the same month
            // rule that check() applies when the item is saved.
            correct << QStringLiteral(
                           "sửa ngày bắt đầu của %1 thành một ngày từ tháng %2 trở đi (%3: chọn %1 rồi bấm "
                           "\"%4\")")
                           .arg(item->code, date_utils::format_month_vn(dated.left(7)), text(t.edit_page),
                                text(t.edit_button));
            correct << QStringLiteral("sửa chứng từ này");
            correct += steps_after(conn_, reg, *item);
            throw RefusalError(QStringLiteral("Chứng từ này là chứng từ mua %1: bản sửa ghi ngày %2, sau tháng bắt đầu "
                                              "%3 của %4 này, nên không thể lưu: %4 được %5 từ kỳ %3, khi TK %6 chưa "
                                              "có nguyên giá của nó. Hãy giữ ngày chứng từ trong tháng %3 hoặc trước "
                                              "đó. Nếu %7 được mua ngày %2, hãy %8.")
                                   .arg(describe(t, *item), date_utils::format_date_vn(dated), start_month,
                                        text(t.noun), text(t.charged), item->account, item->code,
                                        correct.join(QStringLiteral(", "))));
        }
    }
}

}  // namespace register_purchases
