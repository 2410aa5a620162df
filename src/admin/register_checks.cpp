// The data checks of the registers kept beside the journal against the
// accounts they stand behind: assets and tools charged after their disposal,
// depreciation above the cost on the books, a prepaid-expense account below
// nothing, a project's work in progress below nothing, revaluations the
// books no longer agree with, and a debt offset of which one half stands
// alone.
#include "admin/data_check.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/register_purchases.h"
#include "ledger/debt_offset.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace data_check {
namespace {
// Apart from the other checks' helpers, which may share a unit of the build.
namespace registers {

const QString SEVERITY_ERROR = QStringLiteral("error");
const QString SEVERITY_WARNING = QStringLiteral("warning");

// A finding names this many items, months or vouchers, then the count of the
// rest.
constexpr qsizetype LISTED = 8;

QString listed(const QStringList& names) {
    QString text = names.mid(0, LISTED).join(QStringLiteral(", "));
    if (names.size() > LISTED) text += QStringLiteral(" và %1 mục khác").arg(names.size() - LISTED);
    return text;
}

QString json_list(const QStringList& values) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
}

// What differs between the registers of assets and of tools here. Table and
// column names are the program's constants.
struct Kind {
    const char* table;
    const char* entries;
    const char* key;
    const char* category;
    const char* noun;
    const char* charged;
    const char* way_round;
    // Against its accounts: the register's column of the cost account, its
    // default account, its book and the category of its items without a
    // purchase.
    const char* cost_account;
    const char* account;
    const char* book;
    const char* unbought_category;
    register_purchases::Register purchases;
};
const Kind ASSET_KIND{"fixed_assets",
                      "depreciation_entries",
                      "asset_id",
                      "Khấu hao sau thanh lý",
                      "Tài sản",
                      "trích khấu hao",
                      "Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi phí > Sửa tài sản: chọn tài sản ở \"Tài sản "
                      "đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\"), xóa các chứng từ khấu hao đó (Tài sản, công "
                      "cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ khấu hao kỳ "
                      "này\"), thanh lý lại rồi trích lại khấu hao các kỳ đó cho các tài sản còn lại.",
                      "asset_account",
                      "211",
                      "sổ tài sản",
                      "Tài sản chưa có chứng từ mua",
                      register_purchases::Register::assets};
const Kind TOOL_KIND{"tools",
                     "tool_allocation_entries",
                     "tool_id",
                     "Phân bổ sau thanh lý",
                     "Công cụ",
                     "phân bổ",
                     "Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn công cụ ở "
                     "\"Công cụ đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\"), xóa các chứng từ phân bổ đó (Tài "
                     "sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ "
                     "kỳ này\"), thanh lý lại rồi phân bổ lại các kỳ đó cho các công cụ còn lại.",
                     "tool_account",
                     "242",
                     "sổ công cụ",
                     "Công cụ chưa có chứng từ mua",
                     register_purchases::Register::tools};

void charged_after_disposal(db::Connection& conn, const Kind& kind, std::vector<CheckIssue>& out) {
    // One read of the entries of the months after each disposal's month.
    const std::vector<db::Row> rows = db::query(
        conn,
        QStringLiteral("SELECT r.id, r.code, r.name, r.disposal_date, d.voucher_no AS disposal, e.period, "
                       "e.amount, v.voucher_no FROM %1 r JOIN %2 e ON e.%3 = r.id "
                       "LEFT JOIN vouchers v ON v.id = e.voucher_id "
                       "LEFT JOIN vouchers d ON d.id = r.disposal_voucher_id "
                       "WHERE r.active = 0 AND r.disposal_date IS NOT NULL "
                       "AND e.period > substr(r.disposal_date, 1, 7) ORDER BY r.code, r.id, e.period")
            .arg(QString::fromLatin1(kind.table), QString::fromLatin1(kind.entries), QString::fromLatin1(kind.key)));
    for (size_t i = 0; i < rows.size();) {
        const db::Row& first = rows[i];
        QStringList months;
        double total = 0;
        for (; i < rows.size() && rows[i].integer(QStringLiteral("id")) == first.integer(QStringLiteral("id")); ++i) {
            const db::Row& r = rows[i];
            QString month = date_utils::format_month_vn(r.text(QStringLiteral("period")));
            if (!r.is_null(QStringLiteral("voucher_no")))
                month += QStringLiteral(" (chứng từ %1)").arg(r.text(QStringLiteral("voucher_no")));
            months << month;
            total += r.real(QStringLiteral("amount"));
        }
        const QString disposal = first.is_null(QStringLiteral("disposal"))
                                     ? QString()
                                     : QStringLiteral(" (chứng từ %1)").arg(first.text(QStringLiteral("disposal")));
        out.push_back({SEVERITY_ERROR, QString::fromUtf8(kind.category),
                       QStringLiteral("%1 %2 - %3 đã thanh lý ngày %4%5 nhưng vẫn được %6 %7 của các kỳ sau tháng "
                                      "thanh lý: kỳ %8. %9")
                           .arg(QString::fromUtf8(kind.noun), first.text(QStringLiteral("code")),
                                first.text(QStringLiteral("name")),
                                date_utils::format_date_vn(first.text(QStringLiteral("disposal_date"))), disposal,
                                QString::fromUtf8(kind.charged), numtext::money(total), listed(months),
                                QString::fromUtf8(kind.way_round))});
    }
}

// The accounts named, each with its sub-accounts, less those already under
// another one named: "214" stands for "2141" too.
QStringList heads(const QStringList& accounts) {
    QStringList out;
    for (const QString& a : accounts)
        if (std::none_of(accounts.begin(), accounts.end(),
                         [&a](const QString& b) { return b != a && a.startsWith(b); }) &&
            !out.contains(a))
            out << a;
    return out;
}

// Each account named (a head) with the bound of its sub-accounts: a code
// under it is >= the code and < the bound (the code with its last character
// raised), so that each side is read as a range of its account index.
const char* const HEADS_SQL =
    "a(code, upper) AS (SELECT value, substr(value, 1, length(value) - 1) || char(unicode(substr(value, -1)) + 1) "
    "FROM json_each(?1) WHERE value <> '')";

// The balance (debits less credits) of each head named, its sub-accounts
// included.
std::map<QString, double> balances(db::Connection& conn, const QStringList& accounts) {
    std::map<QString, double> out;
    if (accounts.isEmpty()) return out;
    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("WITH %1 SELECT a.code, "
                                  "(SELECT TOTAL(amount) FROM journal_lines WHERE debit_account >= a.code "
                                  "AND debit_account < a.upper) - (SELECT TOTAL(amount) FROM journal_lines "
                                  "WHERE credit_account >= a.code AND credit_account < a.upper) AS balance FROM a")
                       .arg(QLatin1String(HEADS_SQL)),
                   {json_list(accounts)}))
        out[r.text(QStringLiteral("code"))] = r.real(QStringLiteral("balance"));
    return out;
}

// The head of `account` among `heads`.
QString head_of(const QStringList& heads, const QString& account) {
    for (const QString& h : heads)
        if (account.startsWith(h)) return h;
    return account;
}

// The depreciation accounts against the asset accounts of the assets kept on
// them, the two joined wherever one asset uses both: the accumulated
// depreciation on the books above the cost on the books means a cost that
// went (a purchase deleted or voided) while its depreciation stayed.
void depreciation_above_cost(db::Connection& conn, std::vector<CheckIssue>& out) {
    struct Asset {
        QString asset_account, depreciation_account, label;
        bool charged = false;  // in use, with something depreciated
    };
    std::vector<Asset> assets;
    QStringList codes;
    for (const db::Row& r : db::query(
             conn, QStringLiteral("SELECT a.code, a.name, a.original_cost, a.asset_account, a.depreciation_account, "
                                  "a.active, a.prior_accumulated + COALESCE(e.total, 0) AS accumulated "
                                  "FROM fixed_assets a LEFT JOIN (SELECT asset_id, SUM(amount) AS total "
                                  "FROM depreciation_entries GROUP BY asset_id) e ON e.asset_id = a.id "
                                  "ORDER BY a.code"))) {
        assets.push_back({r.text(QStringLiteral("asset_account")), r.text(QStringLiteral("depreciation_account")),
                          QStringLiteral("%1 - %2 (nguyên giá %3, đã khấu hao %4)")
                              .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                   numtext::money(r.real(QStringLiteral("original_cost"))),
                                   numtext::money(r.real(QStringLiteral("accumulated")))),
                          r.integer(QStringLiteral("active")) == 1 && r.real(QStringLiteral("accumulated")) > 0});
        codes << assets.back().asset_account << assets.back().depreciation_account;
    }
    const QStringList named_heads = heads(codes);
    // Groups of heads joined by the assets (a handful of accounts): the cost
    // heads and the depreciation heads of each.
    using Group = std::pair<std::set<QString>, std::set<QString>>;
    std::vector<Group> groups;
    for (const Asset& a : assets) {
        Group joined{{head_of(named_heads, a.asset_account)}, {head_of(named_heads, a.depreciation_account)}};
        for (auto it = groups.begin(); it != groups.end();) {
            if (it->first.count(*joined.first.begin()) || it->second.count(*joined.second.begin())) {
                joined.first.insert(it->first.begin(), it->first.end());
                joined.second.insert(it->second.begin(), it->second.end());
                it = groups.erase(it);
            } else {
                ++it;
            }
        }
        groups.push_back(std::move(joined));
    }
    const std::map<QString, double> balance = balances(conn, named_heads);
    const auto text = [](const std::set<QString>& codes) {
        return QStringList(codes.begin(), codes.end()).join(QStringLiteral(", "));
    };
    const auto of = [&balance](const QString& code) {
        const auto found = balance.find(code);
        return found == balance.end() ? 0.0 : found->second;
    };
    for (const auto& [costs, depreciations] : groups) {
        double cost = 0, depreciated = 0;
        for (const QString& c : costs) cost += of(c);
        for (const QString& d : depreciations) depreciated -= of(d);
        if (depreciated <= cost + COST_TOLERANCE) continue;
        QStringList named;
        for (const Asset& a : assets)
            if (a.charged && costs.count(head_of(named_heads, a.asset_account))) named << a.label;
        out.push_back(
            {SEVERITY_ERROR, QStringLiteral("Khấu hao vượt nguyên giá"),
             QStringLiteral("Hao mòn lũy kế trên sổ (TK %1, dư Có %2) vượt nguyên giá trên sổ (TK %3, dư Nợ %4) %5. "
                            "Tài sản đang khấu hao trên các TK này: %6. Có thể chứng từ ghi tăng (mua) tài sản đã bị "
                            "xóa hoặc hủy sau khi trích khấu hao: hãy ghi lại chứng từ đó, hoặc xóa các chứng từ khấu "
                            "hao của tài sản không còn.")
                 .arg(text(depreciations), numtext::money(depreciated), text(costs), numtext::money(cost),
                      numtext::money(depreciated - cost),
                      named.isEmpty() ? QStringLiteral("không có") : listed(named))});
    }
}

// The first day each head named goes below nothing (debits less credits of
// its lines and its sub-accounts' to that day), with that day's balance and
// the balance of its last day: one pass over the accounts' lines by day.
struct BelowNothing {
    QString account, day, last_day;
    double balance = 0, last = 0;
};
std::vector<BelowNothing> below_nothing(db::Connection& conn, const QStringList& accounts) {
    std::vector<BelowNothing> out;
    if (accounts.isEmpty()) return out;
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral(
                 "WITH %1, moves(code, day, delta) AS ("
                 "SELECT a.code, l.line_date, l.amount FROM a JOIN journal_lines l "
                 "ON l.debit_account >= a.code AND l.debit_account < a.upper "
                 "UNION ALL SELECT a.code, l.line_date, -l.amount FROM a JOIN journal_lines l "
                 "ON l.credit_account >= a.code AND l.credit_account < a.upper), "
                 "days AS (SELECT code, day, SUM(SUM(delta)) OVER (PARTITION BY code ORDER BY day) AS balance, "
                 "ROW_NUMBER() OVER (PARTITION BY code ORDER BY day DESC) AS from_end FROM moves GROUP BY code, day), "
                 "first AS (SELECT code, day, balance, ROW_NUMBER() OVER (PARTITION BY code ORDER BY day) AS n "
                 "FROM days WHERE balance < -?2) "
                 "SELECT f.code, f.day, f.balance, l.day AS last_day, l.balance AS last FROM first f "
                 "JOIN days l ON l.code = f.code AND l.from_end = 1 WHERE f.n = 1 ORDER BY f.code")
                 .arg(QLatin1String(HEADS_SQL)),
             {json_list(heads(accounts)), COST_TOLERANCE}))
        out.push_back({r.text(QStringLiteral("code")), r.text(QStringLiteral("day")),
                       r.text(QStringLiteral("last_day")), r.real(QStringLiteral("balance")),
                       r.real(QStringLiteral("last"))});
    return out;
}

QString below_nothing_text(const BelowNothing& b) {
    QString text = QStringLiteral("TK %1 âm %2 từ ngày %3")
                       .arg(b.account, numtext::money(0.0 - b.balance), date_utils::format_date_vn(b.day));
    if (b.last_day != b.day && b.last < -COST_TOLERANCE)
        text += QStringLiteral(" (nay còn âm %1)").arg(numtext::money(0.0 - b.last));
    return text;
}

// The prepaid-expense accounts of the tools (and 242): allocated beyond what
// was put on them, which a purchase deleted or voided under a running
// allocation leaves.
void prepaid_below_nothing(db::Connection& conn, const std::set<QString>& told, std::vector<CheckIssue>& out) {
    QStringList accounts{QStringLiteral("242")};
    std::map<QString, QStringList> tools;
    for (const db::Row& r :
         db::query(conn, QStringLiteral("SELECT t.code, t.name, t.tool_account, t.original_cost, t.active, "
                                        "t.prior_accumulated + COALESCE(e.total, 0) AS allocated FROM tools t "
                                        "LEFT JOIN (SELECT tool_id, SUM(amount) AS total FROM tool_allocation_entries "
                                        "GROUP BY tool_id) e ON e.tool_id = t.id ORDER BY t.code"))) {
        const QString account = r.text(QStringLiteral("tool_account"));
        accounts << account;
        if (r.integer(QStringLiteral("active")) == 1 && r.real(QStringLiteral("allocated")) > 0)
            tools[account] << QStringLiteral("%1 - %2 (nguyên giá %3, đã phân bổ %4)")
                                  .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                       numtext::money(r.real(QStringLiteral("original_cost"))),
                                       numtext::money(r.real(QStringLiteral("allocated"))));
    }
    const QStringList named_heads = heads(accounts);
    std::map<QString, QStringList> by_head;
    for (const auto& [account, names] : tools) by_head[head_of(named_heads, account)] += names;
    for (const BelowNothing& b : below_nothing(conn, accounts)) {
        // An account short at its end is told with the tools behind it.
        if (told.count(b.account)) continue;
        const auto named = by_head.find(b.account);
        out.push_back({SEVERITY_ERROR, QStringLiteral("Chi phí trả trước âm"),
                       QStringLiteral("%1: chi phí trả trước đã phân bổ nhiều hơn số đã ghi vào tài khoản. Công cụ "
                                      "phân bổ trên TK này: %2. Có thể chứng từ mua công cụ đã bị xóa hoặc hủy trong "
                                      "khi công cụ vẫn được phân bổ: hãy ghi lại chứng từ đó, hoặc xóa các chứng từ "
                                      "phân bổ của công cụ không còn.")
                           .arg(below_nothing_text(b),
                                named == by_head.end() ? QStringLiteral("không có") : listed(named->second))});
    }
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

// The items in use of a register with their cost account, cost, what remains
// and whether a purchase in the books stands behind them: the voucher
// chosen, in the books and not voided; or said to have come in with the
// openings. One read.
struct InUse {
    QString code, label, account;
    double cost = 0, remaining = 0;
    bool bought = false, brought_in = false;
};
std::vector<InUse> in_use(db::Connection& conn, const Kind& kind) {
    std::vector<InUse> out;
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral("SELECT r.code, r.name, r.%2 AS account, r.original_cost, r.start_date, r.brought_in, "
                            "r.original_cost - r.prior_accumulated - COALESCE(e.total, 0) AS remaining, "
                            "v.id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = "
                            "v.id) AS bought FROM %1 r LEFT JOIN (SELECT %4 AS item, SUM(amount) AS total FROM %3 "
                            "GROUP BY %4) e ON e.item = r.id LEFT JOIN vouchers v ON v.id = r.purchase_voucher_id "
                            "WHERE r.active = 1 ORDER BY r.code")
                 .arg(QString::fromLatin1(kind.table), QString::fromLatin1(kind.cost_account),
                      QString::fromLatin1(kind.entries), QString::fromLatin1(kind.key)))) {
        const double cost = r.real(QStringLiteral("original_cost"));
        const double remaining = r.real(QStringLiteral("remaining"));
        QString label = QStringLiteral("%1 - %2 (nguyên giá %3")
                            .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")), numtext::money(cost));
        if (std::abs(remaining - cost) >= COST_TOLERANCE)
            label += QStringLiteral(", còn lại %1").arg(numtext::money(remaining));
        label += QStringLiteral(", bắt đầu %1)").arg(date_utils::format_date_vn(r.text(QStringLiteral("start_date"))));
        out.push_back({r.text(QStringLiteral("code")), label, r.text(QStringLiteral("account")), cost, remaining,
                       r.integer(QStringLiteral("bought")) != 0, r.integer(QStringLiteral("brought_in")) != 0});
    }
    return out;
}

// Each cost account of a register (each with its sub-accounts, and the
// register's default account) against what the register says it holds: the
// cost of the assets in use, the remaining value of the tools in use. Where
// the books hold less, the register keeps, and charges, what is not on
// them: an error naming the items without a purchase in the books (else
// those brought in, whose openings are then short). Where the books hold
// more, an asset may have been bought and never registered: a warning
// naming the vouchers whose debit no asset takes, where the register keeps
// assets on the account (assets only: 242 carries prepaid costs of its own;
// a company keeping no asset of the account in the register is not told
// each time). Returns the accounts found short.
std::set<QString> against_register(db::Connection& conn, const Kind& kind, std::vector<CheckIssue>& out) {
    const bool assets = &kind == &ASSET_KIND;
    const std::vector<InUse> items = in_use(conn, kind);
    QStringList accounts{QString::fromLatin1(kind.account)};
    for (const InUse& i : items) accounts << i.account;
    const QStringList named_heads = heads(accounts);
    const std::map<QString, double> balance = balances(conn, named_heads);
    // The heads the register has kept an asset on, in use or disposed of.
    std::set<QString> kept_on;
    if (assets)
        for (const db::Row& r : db::query(conn, QStringLiteral("SELECT DISTINCT asset_account FROM fixed_assets")))
            kept_on.insert(head_of(named_heads, r.text(QStringLiteral("asset_account"))));
    std::set<QString> short_heads;
    for (const QString& head : named_heads) {
        double held = 0;
        QStringList unbought, brought_in;
        for (const InUse& i : items) {
            if (head_of(named_heads, i.account) != head) continue;
            held += assets ? i.cost : i.remaining;
            if (!i.bought && !i.brought_in) unbought << i.label;
            if (i.brought_in) brought_in << i.label;
        }
        const auto found = balance.find(head);
        const double book = found == balance.end() ? 0.0 : found->second;
        const QString what = assets ? QStringLiteral("nguyên giá") : QStringLiteral("giá trị còn lại");
        const QString category = assets ? QStringLiteral("Nguyên giá TSCĐ") : QStringLiteral("Chi phí trả trước");
        if (book < held - COST_TOLERANCE) {
            short_heads.insert(head);
            QString who;
            if (!unbought.isEmpty())
                who = QStringLiteral("%1 không có chứng từ mua trong sổ: %2. Cách xử lý: xem mục \"%3\".")
                          .arg(utf8(kind.noun), listed(unbought), utf8(kind.unbought_category));
            else if (!brought_in.isEmpty())
                who = QStringLiteral(
                          "%1 có từ trước khi dùng chương trình trên TK này: %2. Hãy kiểm tra số dư đầu kỳ "
                          "TK %3.")
                          .arg(utf8(kind.noun), listed(brought_in), head);
            else
                who = QStringLiteral(
                          "Mọi %1 đang dùng trên TK này đều có chứng từ mua: hãy kiểm tra các chứng từ ghi "
                          "Có TK %2.")
                          .arg(utf8(kind.noun).toLower(), head);
            out.push_back({SEVERITY_ERROR, category,
                           QStringLiteral("Số dư TK %1 là %2, ít hơn %3 %4 của các %5 đang dùng trong %6 (thiếu %7): "
                                          "%6 giữ một giá trị không có trên sổ sách, và vẫn %8 trên đó. %9")
                               .arg(head, numtext::money(book), what, numtext::money(held), utf8(kind.noun).toLower(),
                                    utf8(kind.book), numtext::money(held - book),
                                    assets ? QStringLiteral("trích khấu hao") : QStringLiteral("phân bổ"), who)});
        } else if (assets && book > held + COST_TOLERANCE && kept_on.count(head)) {
            QStringList vouchers;
            for (const db::Row& v : register_purchases::candidates(conn, register_purchases::Register::assets, head,
                                                                   std::nullopt, static_cast<int>(LISTED) + 1))
                vouchers << QStringLiteral("%1 ngày %2 (còn %3)")
                                .arg(v.text(QStringLiteral("voucher_no")),
                                     date_utils::format_date_vn(v.text(QStringLiteral("voucher_date"))),
                                     numtext::money(v.real(QStringLiteral("rest"))));
            out.push_back(
                {SEVERITY_WARNING, category,
                 QStringLiteral(
                     "Số dư TK %1 là %2, nhiều hơn nguyên giá %3 của các tài sản đang dùng trong sổ tài sản "
                     "(chênh %4): có thể có tài sản đã mua mà chưa đăng ký, nên chưa được trích khấu hao. %5")
                     .arg(
                         head, numtext::money(book), numtext::money(held), numtext::money(book - held),
                         vouchers.isEmpty()
                             ? QStringLiteral("Hãy kiểm tra số dư đầu kỳ TK %1 và đăng ký các tài sản có từ trước khi "
                                              "dùng chương trình.")
                                   .arg(head)
                             : QStringLiteral("Chứng từ ghi Nợ TK %1 chưa gắn hết với tài sản nào: %2. Hãy đăng ký tài "
                                              "sản từ chứng từ đó (Tài sản, công cụ, chi phí > Đăng ký tài sản: chọn "
                                              "chứng từ ở \"Chứng từ mua\").")
                                   .arg(head, listed(vouchers)))});
        }
    }
    return short_heads;
}

// The items in use of a register that no purchase in the books stands
// behind, and that did not come in with the openings: items stored before
// the registers kept their purchase and matched by no one voucher, or whose
// voucher was voided then.
void unbought_items(db::Connection& conn, const Kind& kind, std::vector<CheckIssue>& out) {
    QStringList unbought;
    for (const InUse& i : in_use(conn, kind))
        if (!i.bought && !i.brought_in) unbought << i.label;
    if (unbought.isEmpty()) return;
    out.push_back(
        {SEVERITY_WARNING, utf8(kind.unbought_category),
         QStringLiteral("%1 đang dùng không có chứng từ mua trong sổ (chưa chọn, hoặc chứng từ mua đã bị "
                        "xóa hay hủy): %2. %3")
             .arg(utf8(kind.noun), listed(unbought), register_purchases::way_round_without_purchase(kind.purchases))});
}

std::vector<CheckIssue> charges_after_disposal(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    charged_after_disposal(conn, ASSET_KIND, issues);
    charged_after_disposal(conn, TOOL_KIND, issues);
    return issues;
}

std::vector<CheckIssue> asset_and_tool_accounts(db::Connection& conn) {
    std::vector<CheckIssue> issues;
    depreciation_above_cost(conn, issues);
    against_register(conn, ASSET_KIND, issues);
    prepaid_below_nothing(conn, against_register(conn, TOOL_KIND, issues), issues);
    unbought_items(conn, ASSET_KIND, issues);
    unbought_items(conn, TOOL_KIND, issues);
    return issues;
}

std::vector<CheckIssue> project_work_in_progress(db::Connection& conn) {
    // Each project's collected cost by day: its entries, less what its
    // handover took off 154 on the handover's date (a project closed by a
    // version that kept no link to its handover: the handover's line, by
    // its note).
    std::vector<CheckIssue> issues;
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral(
                 "WITH ev(project, day, delta) AS ("
                 "SELECT project_id, entry_date, amount FROM project_cost_entries "
                 "UNION ALL SELECT p.id, v.voucher_date, -(SELECT TOTAL(amount) FROM journal_lines "
                 "WHERE voucher_id = v.id AND credit_account = '154') "
                 "FROM construction_projects p JOIN vouchers v ON v.id = p.handover_voucher_id "
                 "UNION ALL SELECT p.id, l.line_date, -l.amount FROM construction_projects p "
                 "JOIN journal_lines l ON l.credit_account = '154' "
                 "AND l.note = 'Kết chuyển giá thành công trình ' || p.code "
                 "JOIN vouchers v ON v.id = l.voucher_id AND v.voucher_type = 'KCCT' "
                 "WHERE p.status = 'closed' AND p.handover_voucher_id IS NULL), "
                 "days AS (SELECT project, day, SUM(SUM(delta)) OVER (PARTITION BY project ORDER BY day) AS balance "
                 "FROM ev GROUP BY project, day), "
                 "first AS (SELECT project, day, balance, ROW_NUMBER() OVER (PARTITION BY project ORDER BY day) AS n "
                 "FROM days WHERE balance < -?) "
                 "SELECT p.code, p.name, f.day, f.balance, v.voucher_no, v.voucher_date, "
                 "(SELECT MAX(entry_date) FROM project_cost_entries WHERE project_id = p.id) AS last_cost "
                 "FROM first f JOIN construction_projects p ON p.id = f.project "
                 "LEFT JOIN vouchers v ON v.id = p.handover_voucher_id WHERE f.n = 1 ORDER BY p.code"),
             {COST_TOLERANCE})) {
        QString text = QStringLiteral("Công trình %1 - %2: chi phí dở dang (TK 154) của công trình âm %3 từ ngày %4.")
                           .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                numtext::money(0.0 - r.real(QStringLiteral("balance"))),
                                date_utils::format_date_vn(r.text(QStringLiteral("day"))));
        if (!r.is_null(QStringLiteral("voucher_no")))
            text += QStringLiteral(
                        " Chứng từ bàn giao %1 ngày %2 đã kết chuyển cả chi phí ghi đến ngày %3: hãy xóa "
                        "chứng từ bàn giao đó rồi bàn giao lại từ ngày %3.")
                        .arg(r.text(QStringLiteral("voucher_no")),
                             date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))),
                             date_utils::format_date_vn(r.text(QStringLiteral("last_cost"))));
        issues.push_back({SEVERITY_ERROR, QStringLiteral("Chi phí công trình"), text});
    }
    return issues;
}

std::vector<CheckIssue> revaluations(db::Connection& conn) {
    // Each revaluation restated its account's balance of its date as the
    // foreign amount times the rate, the difference posted on 413: the
    // balance of that day as the books now stand, and what its voucher puts
    // on 413, both along the account indexes.
    std::vector<CheckIssue> issues;
    const QString category = QStringLiteral("Đánh giá lại ngoại tệ");
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral(
                 "SELECT r.account_code, r.period, r.foreign_amount, r.period_end_rate, r.gain_loss, v.voucher_no, "
                 "v.voucher_date, "
                 "(SELECT TOTAL(amount) FROM journal_lines WHERE debit_account = r.account_code "
                 "AND line_date <= v.voucher_date) - (SELECT TOTAL(amount) FROM journal_lines "
                 "WHERE credit_account = r.account_code AND line_date <= v.voucher_date) AS book, "
                 "(SELECT TOTAL(CASE WHEN credit_account = '413' THEN amount ELSE 0 END) - "
                 "TOTAL(CASE WHEN debit_account = '413' THEN amount ELSE 0 END) FROM journal_lines "
                 "WHERE voucher_id = v.id) AS posted "
                 "FROM fx_revaluations r JOIN vouchers v ON v.id = r.voucher_id "
                 "ORDER BY r.period, r.account_code"))) {
        const QString account = r.text(QStringLiteral("account_code"));
        const QString head = QStringLiteral("Đánh giá lại tỷ giá TK %1 kỳ %2 (chứng từ %3)")
                                 .arg(account, date_utils::format_month_vn(r.text(QStringLiteral("period"))),
                                      r.text(QStringLiteral("voucher_no")));
        const double foreign = r.real(QStringLiteral("foreign_amount"));
        const double rate = r.real(QStringLiteral("period_end_rate"));
        const double revalued = foreign * rate;
        const double book = r.real(QStringLiteral("book"));
        const double gain = r.real(QStringLiteral("gain_loss"));
        const double expected = std::abs(gain) >= 1 ? std::copysign(numtext::sql_round(std::abs(gain)), gain) : 0.0;
        const double posted = r.real(QStringLiteral("posted"));
        if (std::abs(posted - expected) >= 1)
            issues.push_back(
                {SEVERITY_ERROR, category,
                 QStringLiteral("%1 ghi nhận chênh lệch %2 nhưng chứng từ ghi vào TK 413 %3. Hãy xóa chứng "
                                "từ đánh giá lại đó (và các kỳ sau của TK %4) rồi đánh giá lại.")
                     .arg(head, numtext::money(expected), numtext::money(posted), account)});
        if (std::abs(book - revalued) >= 1)
            issues.push_back(
                {SEVERITY_ERROR, category,
                 QStringLiteral("%1 đã tính số dư ngoại tệ %2 × tỷ giá %3 = %4 đồng, nhưng số dư TK %5 đến ngày %6 "
                                "trên sổ nay là %7: chênh lệch tỷ giá đã ghi vào TK 413 không còn khớp với số ngoại tệ "
                                "thực có. Có thể chứng từ ngoại tệ của kỳ đã bị xóa, sửa hoặc ghi thêm sau khi đánh "
                                "giá lại: hãy xóa chứng từ đánh giá lại (và các kỳ sau của TK %5), kiểm tra lại chứng "
                                "từ rồi đánh giá lại.")
                     .arg(head, numtext::qty(foreign), numtext::qty(rate), numtext::money(revalued), account,
                          date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))), numtext::money(book))});
    }
    return issues;
}

std::vector<CheckIssue> debt_offsets(db::Connection& conn) {
    // A half of an offset between two partner records without the other:
    // "<no>-B" (Dr 3388 / Cr 131) alone, or "<no>" (Dr 331 / Cr 3388, the
    // offset's own description) without its "-B". 3388 then holds what
    // belongs to no partner.
    std::vector<CheckIssue> issues;
    for (const db::Row& r : db::query(
             conn,
             QStringLiteral("SELECT v.voucher_no, v.voucher_date, l.amount, 1 AS second FROM journal_lines l "
                            "JOIN vouchers v ON v.id = l.voucher_id WHERE l.debit_account = '3388' "
                            "AND +l.credit_account = '131' AND v.voucher_type = 'PKT' AND v.voucher_no LIKE '%-B' "
                            "AND NOT EXISTS (SELECT 1 FROM vouchers a WHERE a.voucher_no = "
                            "substr(v.voucher_no, 1, length(v.voucher_no) - 2)) "
                            "UNION ALL SELECT v.voucher_no, v.voucher_date, l.amount, 0 FROM journal_lines l "
                            "JOIN vouchers v ON v.id = l.voucher_id WHERE +l.debit_account = '331' "
                            "AND l.credit_account = '3388' AND v.voucher_type = 'PKT' AND v.description = ? "
                            "AND NOT EXISTS (SELECT 1 FROM vouchers b WHERE b.voucher_no = v.voucher_no || '-B') "
                            "ORDER BY 2, 1"),
             {debt_offset::DEFAULT_DESCRIPTION})) {
        const bool second = r.integer(QStringLiteral("second")) != 0;
        const QString no = r.text(QStringLiteral("voucher_no"));
        const QString other = second ? no.chopped(2) : no + QStringLiteral("-B");
        issues.push_back({SEVERITY_WARNING, CATEGORY_DEBT,
                          QStringLiteral("Chứng từ bù trừ công nợ %1 ngày %2 (%3 %4) không còn chứng từ %5 đi cùng: "
                                         "TK 3388 đang giữ %4 không thuộc đối tượng nào. Hãy xóa chứng từ %1 rồi lập "
                                         "lại bút toán bù trừ.")
                              .arg(no, date_utils::format_date_vn(r.text(QStringLiteral("voucher_date"))),
                                   second ? QStringLiteral("Nợ 3388 / Có 131") : QStringLiteral("Nợ 331 / Có 3388"),
                                   numtext::money(r.real(QStringLiteral("amount"))), other)});
    }
    return issues;
}

}  // namespace registers
}  // namespace

std::vector<CheckIssue> check_charges_after_disposal(db::Connection& conn) {
    return registers::charges_after_disposal(conn);
}
std::vector<CheckIssue> check_asset_and_tool_accounts(db::Connection& conn) {
    return registers::asset_and_tool_accounts(conn);
}
std::vector<CheckIssue> check_project_work_in_progress(db::Connection& conn) {
    return registers::project_work_in_progress(conn);
}
std::vector<CheckIssue> check_revaluations(db::Connection& conn) { return registers::revaluations(conn); }
std::vector<CheckIssue> check_debt_offsets(db::Connection& conn) { return registers::debt_offsets(conn); }

}  // namespace data_check
