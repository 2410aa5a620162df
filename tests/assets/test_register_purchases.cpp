// The voucher that bought an asset or tool: chosen at registration, it stays
// in the books while the item is registered (deletion, un-approval and void
// refused, naming the item and the way round), an edit that keeps its cost
// line takes the item along, and the way round followed to the end leaves
// the accounts and the registers agreeing: a tool given back to its supplier
// after three months allocated, an asset's purchase deleted as a duplicate.
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "books_support.h"
#include "cash/cash_vouchers.h"
#include "core/db_voucher_delete.h"
#include "core/register_purchases.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "ledger/voucher_entry.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <QDate>

namespace {

namespace fa = fixed_assets;
using fixed_assets::Kind;
using testing_support::refusal_message;

class RegisterPurchases : public testing_support::DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2026, 4, 2)); }
    void TearDown() override { app_clock::reset(); }

    qint64 post(const QString& no, const QString& date, const QString& debit, double amount,
                const QString& type = "PKT") {
        return voucher_approval::submit_or_post(conn, type, no, date, QString("Mua ") + no, std::nullopt,
                                                {{debit, "112", amount, {}, {}}}, std::nullopt)
            .voucher_id;
    }
    qint64 id_of(Kind kind, const QString& code) {
        return db::scalar(conn, QString("SELECT id FROM %1 WHERE code = ?").arg(fa::register_table(kind)), {code})
            .toLongLong();
    }
    std::optional<qint64> purchase(Kind kind, const QString& code) {
        return fa::purchase_of(conn, kind, id_of(kind, code)).voucher_id;
    }
    void run_months(Kind kind, const QStringList& periods) {
        for (const QString& p : periods) fa::post(conn, kind, p, fa::preview(conn, kind, p));
    }
    double balance(const QString& account, const QString& day) {
        return financial_statements::account_balance_as_of(conn, {account}, day);
    }
    // The findings of the registers against their accounts.
    QStringList findings() {
        QStringList out;
        for (const CheckIssue& i : data_check::check_asset_and_tool_accounts(conn)) out << i.category + "|" + i.message;
        return out;
    }
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // The accounting voucher `no` saved again through its form in place of
    // `replaces`, one line debiting `debit`.
    qint64 edit(const QString& no, const QString& date, const QString& debit, double amount, qint64 replaces) {
        voucher_entry::SaveRequest r;
        r.voucher_type = "PKT";
        r.voucher_no = no;
        r.voucher_date = date;
        r.description = "Mua " + no;
        r.lines = {{debit, "112", amount, {}, {}}};
        r.replaces = replaces;
        return voucher_entry::save_voucher(conn, r).voucher_id;
    }
};

const QString TOOL_PAGE = "Tài sản, công cụ, chi phí > Sửa công cụ, chi phí";
const QString TOOL_MONTHS =
    "(Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ "
    "phân bổ kỳ này\"; mỗi chứng từ gồm phân bổ của mọi công cụ trong kỳ)";
// The way round of a cost made of several vouchers.
QString gathered(const QString& on, const QString& account) {
    return QString(
               " Nếu nguyên giá gồm nhiều khoản ở nhiều chứng từ (giá mua, vận chuyển, lắp đặt...), hãy ghi các "
               "khoản đó vào TK %1 thay cho TK %2, rồi lập một chứng từ Nợ TK %2 / Có TK %3 bằng cả nguyên giá và "
               "chọn chứng từ đó làm chứng từ mua.")
        .arg(on, account, on.left(on.indexOf(' ')));
}
const QString ON_2411 = "2411 (Mua sắm TSCĐ)";
const QString ON_153 = "153 (Công cụ, dụng cụ)";
const QString ASSET_PAGE = "Tài sản, công cụ, chi phí > Sửa tài sản";
const QString ASSET_MONTHS =
    "(Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng "
    "từ khấu hao kỳ này\"; mỗi chứng từ gồm khấu hao của mọi tài sản trong kỳ)";

// CC1 (6,000,000 over 6 months) and CC2 (1,200,000) bought on 242 and
// allocated January to March; CC1 goes back to its supplier on 02/04. The
// void of its purchase, its deletion and its un-approval are refused naming
// CC1 and the way round; followed (March, February, January deleted, CC1
// taken out, the purchase voided, January to April allocated again), 242
// holds CC2's 400,000 at 30/04 and 6422 only CC2's 800,000.
TEST_F(RegisterPurchases, AToolGivenBackToItsSupplierLeavesTheRegisterWithItsPurchase) {
    const qint64 cc1_buy = post("MUA01", "2026-01-05", "242", 6000000);
    const qint64 cc2_buy = post("MUA02", "2026-01-05", "242", 1200000);
    fa::register_tool(conn, "CC1", "Máy khoan", 6000000, "2026-01-05", 6, {}, {}, {cc1_buy});
    fa::register_tool(conn, "CC2", "Máy cắt", 1200000, "2026-01-05", 6, {}, {}, {cc2_buy});
    run_months(Kind::tool, {"2026-01", "2026-02", "2026-03"});
    EXPECT_EQ(balance("242", "2026-03-31"), 3600000);
    const qint64 cc1 = id_of(Kind::tool, "CC1");

    const QString months =
        "kỳ 01/2026 (chứng từ PBCC2604001), kỳ 02/2026 (chứng từ PBCC2604002), kỳ 03/2026 (chứng "
        "từ PBCC2604003) ";
    const QString take_out = "xóa các chứng từ phân bổ của CC1 từ kỳ đầu tiên: " + months + TOOL_MONTHS +
                             ", xóa CC1 khỏi sổ (" + TOOL_PAGE +
                             ": chọn CC1 rồi bấm \"Xóa công cụ khỏi sổ\"), phân bổ lại các kỳ đó cho các công cụ còn "
                             "lại";
    const QString refused =
        "Chứng từ này là chứng từ mua công cụ CC1 - Máy khoan (nguyên giá 6,000,000), đang có trong sổ công cụ: xóa, "
        "bỏ duyệt hay hủy chứng từ sẽ để sổ công cụ giữ một nguyên giá không còn trên TK 242, mà công cụ vẫn được "
        "phân bổ hằng tháng. Nếu CC1 được mua bằng một chứng từ khác (chứng từ này ghi trùng), hãy chọn chứng từ đó "
        "làm chứng từ mua của CC1 trước (" +
        TOOL_PAGE +
        ": chọn CC1, bấm \"Sửa công cụ đã chọn\" rồi chọn ở \"Chứng từ mua\"). Nếu công ty không có công cụ này (mua "
        "nhầm, đã trả lại người bán), hãy " +
        take_out + ", rồi mới xóa hoặc hủy chứng từ này.";
    EXPECT_EQ(refusal_message([&] {
                  general_ledger_extras::void_voucher(conn, cc1_buy, "2026-04-02", "HDH2604001", "Trả lại");
              }).toStdString(),
              refused.toStdString());
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, cc1_buy); }), refused);
    EXPECT_EQ(refusal_message([&] { voucher_approval::unapprove_voucher(conn, cc1_buy); }), refused);
    // Nor can CC1 leave the register while charged.
    EXPECT_EQ(refusal_message([&] { fa::remove_item(conn, Kind::tool, cc1); }),
              "Công cụ CC1 đã được phân bổ, nên chưa thể xóa khỏi sổ: chỉ công cụ chưa phân bổ kỳ nào mới xóa khỏi sổ "
              "được. Hãy " +
                  take_out + ".");
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'HDH'"), 0);

    // The way round, to the end.
    for (const char* month : {"2026-03", "2026-02", "2026-01"}) fa::delete_month(conn, Kind::tool, month);
    EXPECT_EQ(fa::check_removal(conn, Kind::tool, cc1), "CC1");
    EXPECT_EQ(fa::remove_item(conn, Kind::tool, cc1), "CC1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE table_name = 'tools' AND action = 'DELETE' AND summary = "
                    "'Xóa công cụ CC1 - Máy khoan (nguyên giá 6,000,000) khỏi sổ công cụ'"),
              1);
    EXPECT_GT(general_ledger_extras::void_voucher(conn, cc1_buy, "2026-04-02", "HDH2604001", "Trả lại"), 0);
    for (const char* month : {"2026-01", "2026-02", "2026-03", "2026-04"}) {
        const auto due = fa::preview(conn, Kind::tool, month);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].row.text("code"), "CC2");
        EXPECT_EQ(due[0].amount, 200000);
        fa::post(conn, Kind::tool, month, due);
    }
    EXPECT_EQ(balance("242", "2026-04-30"), 400000);
    EXPECT_EQ(balance("6422", "2026-04-30"), 800000);
    const auto in_use = fa::list_in_use(conn, Kind::tool);
    ASSERT_EQ(in_use.size(), 1u);
    EXPECT_EQ(in_use[0].real("accumulated"), 800000);
    EXPECT_EQ(findings(), QStringList{});
}

// TS1 (12,000,000) and TS2 (24,000,000) bought on 211 and depreciated
// January to March; TS2's purchase deleted as a duplicate is refused naming
// TS2. Either way round goes to the end: the books held TS2's purchase
// twice (the other chosen for TS2, then the duplicate goes: 211 at
// 36,000,000 as the register); or the company never had TS2 (its months
// deleted, TS2 taken out, its purchase deleted, the months posted again for
// TS1: 211 at 12,000,000, 214 at 3,000,000).
TEST_F(RegisterPurchases, AnAssetsPurchaseDeletedAsADuplicateGoesByEitherWayRound) {
    const qint64 ts1_buy = post("MUA01", "2026-01-10", "211", 12000000);
    const qint64 ts2_buy = post("MUA02", "2026-01-10", "211", 24000000);
    fa::register_asset(conn, "TS1", "Máy in", 12000000, "2026-01-10", 12, {}, {}, {ts1_buy});
    fa::register_asset(conn, "TS2", "Máy chủ", 24000000, "2026-01-10", 24, {}, {}, {ts2_buy});
    run_months(Kind::asset, {"2026-01", "2026-02", "2026-03"});
    const qint64 ts2 = id_of(Kind::asset, "TS2");
    EXPECT_EQ(findings(), QStringList{});

    const QString refused =
        "Chứng từ này là chứng từ mua tài sản TS2 - Máy chủ (nguyên giá 24,000,000), đang có trong sổ tài sản: xóa, "
        "bỏ duyệt hay hủy chứng từ sẽ để sổ tài sản giữ một nguyên giá không còn trên TK 211, mà tài sản vẫn được "
        "trích khấu hao hằng tháng. Nếu TS2 được mua bằng một chứng từ khác (chứng từ này ghi trùng), hãy chọn chứng "
        "từ đó làm chứng từ mua của TS2 trước (" +
        ASSET_PAGE +
        ": chọn TS2, bấm \"Sửa tài sản đã chọn\" rồi chọn ở \"Chứng từ mua\"). Nếu công ty không có tài sản này (mua "
        "nhầm, đã trả lại người bán), hãy xóa các chứng từ khấu hao của TS2 từ kỳ đầu tiên: kỳ 01/2026 (chứng từ "
        "KH2604001), kỳ 02/2026 (chứng từ KH2604002), kỳ 03/2026 (chứng từ KH2604003) " +
        ASSET_MONTHS + ", xóa TS2 khỏi sổ (" + ASSET_PAGE +
        ": chọn TS2 rồi bấm \"Xóa tài sản khỏi sổ\"), trích lại khấu hao các kỳ đó cho các tài sản còn lại, rồi mới "
        "xóa hoặc hủy chứng từ này.";
    EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, ts2_buy); }).toStdString(),
              refused.toStdString());
    // Its check, as the screens ask it first, refuses alike.
    EXPECT_EQ(refusal_message([&] { stock_guard::check_voucher_deletion(conn, ts2_buy); }), refused);

    {
        // The books held TS2's purchase twice: the other one becomes its
        // purchase, whatever was depreciated, and the duplicate goes.
        db::Tx tried(conn);
        const qint64 twin = post("MUA03", "2026-01-10", "211", 24000000);
        fa::set_purchase(conn, Kind::asset, ts2, {twin});
        EXPECT_EQ(purchase(Kind::asset, "TS2"), twin);
        stock_guard::delete_voucher(conn, ts2_buy);
        EXPECT_EQ(balance("211", "2026-03-31"), 36000000);
        EXPECT_EQ(findings(), QStringList{});
    }
    EXPECT_EQ(purchase(Kind::asset, "TS2"), ts2_buy);

    // The company never had TS2.
    EXPECT_NE(refusal_message([&] { fa::remove_item(conn, Kind::asset, ts2); }), "");
    for (const char* month : {"2026-03", "2026-02", "2026-01"}) fa::delete_month(conn, Kind::asset, month);
    fa::remove_item(conn, Kind::asset, ts2);
    stock_guard::delete_voucher(conn, ts2_buy);
    for (const char* month : {"2026-01", "2026-02", "2026-03"}) {
        const auto due = fa::preview(conn, Kind::asset, month);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].row.text("code"), "TS1");
        fa::post(conn, Kind::asset, month, due);
    }
    EXPECT_EQ(balance("211", "2026-03-31"), 12000000);
    EXPECT_EQ(balance("214", "2026-03-31"), -3000000);
    EXPECT_EQ(balance("6422", "2026-03-31"), 3000000);
    EXPECT_EQ(findings(), QStringList{});

    // A disposed item goes out of the register only after its disposal.
    const qint64 ts1 = id_of(Kind::asset, "TS1");
    fa::dispose_asset(conn, ts1, "2026-03-31", QString("Bán"), "TLTS01", "Bán");
    EXPECT_TRUE(refusal_message([&] { fa::remove_item(conn, Kind::asset, ts1); })
                    .startsWith("Tài sản TS1 đã được thanh lý, nên chưa thể xóa khỏi sổ. Hãy xóa chứng từ thanh lý "
                                "TLTS01 của TS1 (" +
                                ASSET_PAGE +
                                ": chọn TS1 ở \"Tài sản đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\"), "
                                "xóa các chứng từ khấu hao của TS1 từ kỳ đầu tiên: "));
    EXPECT_EQ(refusal_message([&] { fa::remove_item(conn, Kind::asset, 987654); }), "Không tìm thấy tài sản.");
}

// An edit of the purchase through the accounting voucher form, the cash
// form or the purchase receipt takes the item along while its cost line
// stays; one that lowers the
// line below the item's cost is refused naming the item, nothing written;
// the item's cost corrected first (it has nothing charged), the edit goes.
TEST_F(RegisterPurchases, AnEditKeepingTheCostLineTakesTheItemAlong) {
    db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES ('MH01', 'Máy hàn', '242')");
    const qint64 welder = db::last_insert_id(conn);
    const qint64 supplier = testing_support::add_partner(conn, "NCC01", "Công ty Máy");
    const struct {
        const char* name;
        const char* number;
        std::function<qint64(double, const QString& date, std::optional<qint64> replaces)> save;
    } forms[] = {
        {"accounting voucher", "PKT01",
         [&](double amount, const QString& date, std::optional<qint64> replaces) {
             voucher_entry::SaveRequest r;
             r.voucher_type = "PKT";
             r.voucher_no = "PKT01";
             r.voucher_date = date;
             r.description = "Mua máy";
             r.lines = {{"242", "112", amount, {}, {}}, {"6422", "112", 50000, {}, {}}};
             r.replaces = replaces;
             return voucher_entry::save_voucher(conn, r).voucher_id;
         }},
        {"cash payment", "PC01",
         [&](double amount, const QString& date, std::optional<qint64> replaces) {
             const auto& spec = cash_vouchers::VOUCHER_SPECS[1];  // PC: credit cash
             cash_vouchers::CashVoucher v;
             v.voucher_type = spec.voucher_type;
             v.fixed_account = spec.fixed_account;
             v.fixed_side = spec.fixed_side;
             v.voucher_no = "PC01";
             v.voucher_date = date;
             v.counter_account = "242";
             v.amount = amount;
             v.description = "Mua máy";
             return cash_vouchers::save_voucher(conn, v, replaces, std::nullopt);
         }},
        // A tool bought as goods received on its own account.
        {"purchase receipt", "PNM01",
         [&](double amount, const QString& date, std::optional<qint64> replaces) {
             const std::vector<trading_vouchers::TradingLine> lines{{welder, 1, amount}};
             return replaces
                        ? trading_vouchers::replace_purchase_in(conn, *replaces, lines, supplier, date,
                                                                QString("Mua máy"))
                        : trading_vouchers::purchase_in_multi(conn, lines, supplier, date, "PNM01", QString("Mua máy"));
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        db::Tx case_of(conn);  // rolled back: each form starts from nothing
        const qint64 first = form.save(3000000, "2026-01-05", std::nullopt);
        fa::register_tool(conn, "CC9", "Máy hàn", 3000000, "2026-01-05", 6, {}, {}, {first});
        const qint64 item = id_of(Kind::tool, "CC9");

        // Another date and the same line: the item follows.
        const qint64 second = form.save(3000000, "2026-01-06", first);
        EXPECT_EQ(purchase(Kind::tool, "CC9"), second);
        EXPECT_NE(refusal_message([&] { stock_guard::delete_voucher(conn, second); }), "");

        // The line lowered below the cost: refused, the item on the old one.
        const QString refused = refusal_message([&] { form.save(2500000, "2026-01-06", second); });
        EXPECT_EQ(refused.toStdString(),
                  ("Chứng từ này là chứng từ mua công cụ CC9 - Máy hàn (nguyên giá 3,000,000): bản sửa chỉ còn ghi "
                   "Nợ TK 242 2,500,000 cho công cụ này, ít hơn nguyên giá của nó, nên không thể lưu. Hãy giữ dòng Nợ "
                   "TK 242 của công cụ như cũ. Nếu nguyên giá của CC9 cũng phải sửa, hãy sửa nguyên giá của CC9 trước "
                   "(" +
                   TOOL_PAGE +
                   ": chọn CC9 rồi bấm \"Sửa công cụ đã chọn\"), sửa chứng từ này. Nếu công ty không có công cụ này, "
                   "hãy xóa CC9 khỏi sổ (" +
                   TOOL_PAGE + ": chọn CC9 rồi bấm \"Xóa công cụ khỏi sổ\"), rồi mới sửa chứng từ này.")
                      .toStdString());
        EXPECT_EQ(purchase(Kind::tool, "CC9"), second);
        EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE id = ?", {second}), 1);
        // Nor may the cost rise above what the voucher bears.
        EXPECT_EQ(refusal_message([&] {
                      fa::update_item(conn, Kind::tool, item, "Máy hàn", "", 3200000, "2026-01-05", 6, "6422");
                  }),
                  QString("Chứng từ %1 chỉ ghi Nợ TK 242 3,000,000, ít hơn nguyên giá 3,200,000.").arg(form.number) +
                      gathered(ON_153, "242"));

        // The way round: the cost first, then the voucher.
        fa::update_item(conn, Kind::tool, item, "Máy hàn", "", 2500000, "2026-01-05", 6, "6422");
        const qint64 third = form.save(2500000, "2026-01-06", second);
        EXPECT_EQ(purchase(Kind::tool, "CC9"), third);
        EXPECT_EQ(findings(), QStringList{});
    }
}

// A purchase stands behind its item from the month the item starts in: one
// dated later is refused at registration, as another purchase and under a
// start moved before it; an edit of the purchase dating it after that month
// is refused naming the item and the way round. Followed (the months
// deleted, the start moved to April, the voucher dated 01/04, the months
// posted again), 242 holds CC2 alone until April, CC1 from April.
TEST_F(RegisterPurchases, APurchaseStandsBehindItsItemFromTheMonthItStarts) {
    const qint64 cc1_buy = post("MUA01", "2026-01-05", "242", 6000000);
    const qint64 cc2_buy = post("MUA02", "2026-01-05", "242", 1200000);
    const qint64 later = post("MUA03", "2026-02-03", "242", 6000000);
    const QString after_start =
        "Chứng từ %1 ghi ngày %2, sau tháng bắt đầu %3 của công cụ: công cụ sẽ được phân bổ từ kỳ %3 khi TK 242 chưa "
        "có nguyên giá của nó. Hãy chọn ngày bắt đầu từ tháng %4 trở đi, hoặc chọn đúng chứng từ đã mua công cụ.";
    EXPECT_EQ(refusal_message(
                  [&] { fa::register_tool(conn, "CC9", "Máy khoan", 6000000, "2026-01-31", 6, {}, {}, {later}); }),
              after_start.arg("MUA03", "03/02/2026", "01/2026", "02/2026"));
    fa::register_tool(conn, "CC1", "Máy khoan", 6000000, "2026-01-05", 6, {}, {}, {cc1_buy});
    fa::register_tool(conn, "CC2", "Máy cắt", 1200000, "2026-01-05", 6, {}, {}, {cc2_buy});
    const qint64 cc1 = id_of(Kind::tool, "CC1");
    EXPECT_EQ(refusal_message([&] { fa::set_purchase(conn, Kind::tool, cc1, {later}); }),
              after_start.arg("MUA03", "03/02/2026", "01/2026", "02/2026"));
    EXPECT_EQ(refusal_message([&] {
                  fa::update_item(conn, Kind::tool, id_of(Kind::tool, "CC2"), "Máy cắt", "", 1200000, "2025-12-20", 6,
                                  "6422");
              }),
              after_start.arg("MUA02", "05/01/2026", "12/2025", "01/2026"));
    stock_guard::delete_voucher(conn, later);  // bought nothing
    run_months(Kind::tool, {"2026-01", "2026-02", "2026-03"});

    // The invoice says the drill came on 01/04: the purchase dated so would
    // leave 242 short of CC1 from January to March.
    const auto edit_drill = [&](const QString& date, qint64 replaces) {
        return edit("MUA01", date, "242", 6000000, replaces);
    };
    EXPECT_EQ(refusal_message([&] { edit_drill("2026-04-01", cc1_buy); }).toStdString(),
              ("Chứng từ này là chứng từ mua công cụ CC1 - Máy khoan (nguyên giá 6,000,000): bản sửa ghi ngày "
               "01/04/2026, sau tháng bắt đầu 01/2026 của công cụ này, nên không thể lưu: công cụ được phân bổ từ kỳ "
               "01/2026, khi TK 242 chưa có nguyên giá của nó. Hãy giữ ngày chứng từ trong tháng 01/2026 hoặc trước "
               "đó. Nếu CC1 được mua ngày 01/04/2026, hãy xóa các chứng từ phân bổ của CC1 từ kỳ đầu tiên: kỳ "
               "01/2026 (chứng từ PBCC2604001), kỳ 02/2026 (chứng từ PBCC2604002), kỳ 03/2026 (chứng từ "
               "PBCC2604003) " +
               TOOL_MONTHS + ", sửa ngày bắt đầu của CC1 thành một ngày từ tháng 04/2026 trở đi (" + TOOL_PAGE +
               ": chọn CC1 rồi bấm \"Sửa công cụ đã chọn\"), sửa chứng từ này, phân bổ lại các kỳ đó cho các công cụ "
               "còn lại.")
                  .toStdString());
    EXPECT_EQ(purchase(Kind::tool, "CC1"), cc1_buy);
    EXPECT_EQ(balance("242", "2026-03-31"), 3600000);
    // Within its start month the date may move: the item follows.
    const qint64 moved = edit_drill("2026-01-20", cc1_buy);
    EXPECT_EQ(purchase(Kind::tool, "CC1"), moved);

    // The way round, to the end.
    for (const char* month : {"2026-03", "2026-02", "2026-01"}) fa::delete_month(conn, Kind::tool, month);
    fa::update_item(conn, Kind::tool, cc1, "Máy khoan", "", 6000000, "2026-04-01", 6, "6422");
    const qint64 april = edit_drill("2026-04-01", moved);
    EXPECT_EQ(purchase(Kind::tool, "CC1"), april);
    run_months(Kind::tool, {"2026-01", "2026-02", "2026-03", "2026-04"});
    EXPECT_EQ(balance("242", "2026-03-31"), 600000);
    EXPECT_EQ(balance("242", "2026-04-30"), 5400000);
    EXPECT_EQ(balance("6422", "2026-04-30"), 1800000);
    EXPECT_EQ(findings(), QStringList{});

    // An item stored before, charged from December, whose purchase is dated
    // in January: that purchase is named as it is (the months stand as
    // posted), an edit keeping its month goes, one dating it later still is
    // refused.
    fa::register_tool(conn, "CC3", "Máy mài", 900000, "2025-12-01", 3);
    run_months(Kind::tool, {"2025-12"});
    const qint64 grinder = post("MUA04", "2026-01-10", "242", 900000);
    fa::set_purchase(conn, Kind::tool, id_of(Kind::tool, "CC3"), {grinder});
    const qint64 described = edit("MUA04", "2026-01-12", "242", 900000, grinder);
    EXPECT_EQ(purchase(Kind::tool, "CC3"), described);
    EXPECT_TRUE(refusal_message([&] { edit("MUA04", "2026-02-01", "242", 900000, described); })
                    .startsWith("Chứng từ này là chứng từ mua công cụ CC3 - Máy mài (nguyên giá 900,000): bản sửa ghi "
                                "ngày 01/02/2026, sau tháng bắt đầu 12/2025 của công cụ này, nên không thể lưu"));
    EXPECT_EQ(purchase(Kind::tool, "CC3"), described);
}

// TS1's cost is its price (20,000,000) and its installation (2,000,000),
// booked on two vouchers: either alone is refused naming the way round,
// which, followed (both booked on 2411 instead, one voucher putting the
// 22,000,000 on 211), registers TS1 at its whole cost: 211 holds it, 2411
// nothing, the check is clean.
TEST_F(RegisterPurchases, ACostOfSeveralVouchersComesInByTheOneThatGathersThem) {
    const qint64 price = post("MUA01", "2026-01-05", "211", 20000000);
    const qint64 fitting = post("LD01", "2026-01-08", "211", 2000000);
    EXPECT_EQ(refusal_message(
                  [&] { fa::register_asset(conn, "TS1", "Dây chuyền", 22000000, "2026-01-10", 60, {}, {}, {price}); }),
              "Chứng từ MUA01 chỉ ghi Nợ TK 211 20,000,000, ít hơn nguyên giá 22,000,000." + gathered(ON_2411, "211"));
    edit("MUA01", "2026-01-05", "2411", 20000000, price);
    edit("LD01", "2026-01-08", "2411", 2000000, fitting);
    const qint64 whole =
        voucher_approval::submit_or_post(conn, "PKT", "GT01", "2026-01-10", QString("Ghi tăng TS1"), std::nullopt,
                                         {{"211", "2411", 22000000, {}, {}}}, std::nullopt)
            .voucher_id;
    fa::register_asset(conn, "TS1", "Dây chuyền", 22000000, "2026-01-10", 60, {}, {}, {whole});
    EXPECT_EQ(balance("211", "2026-01-31"), 22000000);
    EXPECT_EQ(balance("2411", "2026-01-31"), 0);
    run_months(Kind::asset, {"2026-01"});
    EXPECT_EQ(balance("214", "2026-01-31"), -366667);
    EXPECT_EQ(findings(), QStringList{});
}

// A company that books its assets on 211 without keeping them in the
// register is not told so at every data check; once the register keeps one
// there, the voucher no asset takes is named.
TEST_F(RegisterPurchases, BooksOf211WithoutTheRegisterGiveNoFinding) {
    const qint64 truck = post("MUA01", "2026-01-05", "211", 50000000);
    post("MUA02", "2026-02-05", "2112", 20000000);
    post("MUA03", "2026-02-05", "242", 3000000);
    EXPECT_EQ(findings(), QStringList{});
    fa::register_asset(conn, "TS1", "Xe tải", 50000000, "2026-01-05", 60, {}, {}, {truck});
    EXPECT_EQ(findings(),
              QStringList{"Nguyên giá TSCĐ|Số dư TK 211 là 70,000,000, nhiều hơn nguyên giá 50,000,000 của các tài "
                          "sản đang dùng trong sổ tài sản (chênh 20,000,000): có thể có tài sản đã mua mà chưa đăng "
                          "ký, nên chưa được trích khấu hao. Chứng từ ghi Nợ TK 211 chưa gắn hết với tài sản nào: "
                          "MUA02 ngày 05/02/2026 (còn 20,000,000). Hãy đăng ký tài sản từ chứng từ đó (Tài sản, công "
                          "cụ, chi phí > Đăng ký tài sản: chọn chứng từ ở \"Chứng từ mua\")."});
}

// A purchase is refused where it cannot have bought the item, and the
// choices offer what each voucher leaves.
TEST_F(RegisterPurchases, APurchaseMustBeInTheBooksAndBearTheCost) {
    const qint64 both = post("MUA01", "2026-01-05", "211", 30000000);
    const qint64 voided = post("MUA02", "2026-01-05", "211", 5000000);
    const qint64 voiding = general_ledger_extras::void_voucher(conn, voided, "2026-01-06", "HDH01", "Sai");
    const qint64 tools = post("MUA03", "2026-01-05", "242", 5000000);
    const qint64 gone = post("MUA04", "2026-01-05", "211", 5000000);
    stock_guard::delete_voucher(conn, gone);
    opening_balance::set_account_opening_balance(conn, "211", 8000000, 0, "2025-12-31");
    const qint64 opening = db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_type = 'SDDK'").toLongLong();
    fa::register_asset(conn, "TS1", "Xe", 20000000, "2026-01-05", 60, {}, {}, {both});

    const struct {
        std::optional<qint64> voucher;
        double cost;
        QString refused;
    } cases[] = {
        {gone, 1, "Không tìm thấy chứng từ mua đã chọn (có thể đã bị xóa). Hãy chọn lại chứng từ mua."},
        {voided, 1, "Chứng từ MUA02 đã được hủy bằng chứng từ HDH01, nên không thể là chứng từ mua tài sản."},
        {voiding, 1, "Chứng từ HDH01 là chứng từ hủy, không thể là chứng từ mua tài sản."},
        {opening, 1,
         "Chứng từ SDDK-211 là số dư đầu kỳ: tài sản có từ trước khi dùng chương trình thì hãy chọn \"Có từ trước khi "
         "dùng chương trình (số dư đầu kỳ)\" ở Chứng từ mua."},
        {tools, 1, "Chứng từ MUA03 không ghi Nợ TK 211, nên không thể là chứng từ mua tài sản theo dõi trên TK 211."},
        {both, 10000001,
         "Chứng từ MUA01 ghi Nợ TK 211 30,000,000, trong đó 20,000,000 là nguyên giá của tài sản đã mua bằng chứng "
         "từ này (TS1): chỉ còn 10,000,000, ít hơn nguyên giá 10,000,001." +
             gathered(ON_2411, "211")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused.toStdString());
        EXPECT_EQ(refusal_message(
                      [&] { fa::register_asset(conn, "TS2", "Máy", c.cost, "2026-01-05", 60, {}, {}, {c.voucher}); }),
                  c.refused);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets"), 1);
    // What is left, to the đồng, and brought in without any voucher.
    fa::register_asset(conn, "TS2", "Máy", 10000000, "2026-01-05", 60, {}, {}, {both});
    fa::register_asset(conn, "TS3", "Nhà kho", 8000000, "2020-01-01", 240, {}, {}, {std::nullopt, true});
    EXPECT_EQ(fa::purchase_of(conn, Kind::asset, id_of(Kind::asset, "TS3")).brought_in, true);
    // The voucher bears both: deleting TS2 alone frees its part.
    EXPECT_EQ(register_purchases::left_on(conn, register_purchases::Register::assets, both, "211"), 0);

    // The choices: vouchers debiting the account with something left, none
    // voided, no void or opening; an item's own voucher first.
    const qint64 later = post("MUA05", "2026-02-01", "2112", 7000000);
    const auto listed = [&](std::optional<qint64> item) {
        QStringList out;
        for (const db::Row& r : fa::purchase_choices(conn, Kind::asset, item))
            out << r.text("voucher_no") + " " + QString::number(r.real("rest"), 'f', 0);
        return out;
    };
    EXPECT_EQ(listed(std::nullopt), QStringList{"MUA05 7000000"});
    EXPECT_EQ(listed(id_of(Kind::asset, "TS2")), (QStringList{"MUA01 10000000", "MUA05 7000000"}));
    EXPECT_EQ(fa::purchase_choices(conn, Kind::tool).size(), 1u);
    (void)later;
}

// Items stored before the registers kept their purchase get it once, where
// exactly one voucher matches by account, amount and month (the start's or
// the one before); an item carried in came with the openings; the others
// are named in the administrator's note and by the data check.
TEST_F(RegisterPurchases, ItemsStoredBeforeAreLinkedWhereOneVoucherMatches) {
    post("MUA01", "2025-01-28", "211", 10000000);  // A1, the month before its start
    post("MUA02", "2025-03-02", "211", 5000000);   // A2 twice: which one?
    post("MUA03", "2025-03-20", "211", 5000000);   //
    post("MUA04", "2025-07-01", "211", 7000000);   // A3: two months after
    post("MUA05", "2025-06-01", "2111", 3000000);  // A4 and A5 on one line of 3,000,000
    post("MUA06", "2025-01-03", "242", 1200000);   // T1, voided
    post("MUA07", "2025-01-04", "242", 1200000);   // T1
    general_ledger_extras::void_voucher(
        conn, db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'MUA06'").toLongLong(), "2025-01-10",
        "HDH01", "Sai");
    opening_balance::set_account_opening_balance(conn, "211", 9000000, 0, "2024-12-31");  // A6's opening
    fa::register_asset(conn, "A1", "Máy 1", 10000000, "2025-02-01", 60);
    fa::register_asset(conn, "A2", "Máy 2", 5000000, "2025-03-15", 60);
    fa::register_asset(conn, "A3", "Máy 3", 7000000, "2025-05-01", 60);
    fa::register_asset(conn, "A4", "Máy 4", 3000000, "2025-06-01", 60);
    fa::register_asset(conn, "A5", "Máy 5", 3000000, "2025-06-10", 60);
    fa::register_asset(conn, "A6", "Nhà", 9000000, "2020-01-01", 120, {}, {4500000, 60});
    fa::register_tool(conn, "T1", "Khoan", 1200000, "2025-01-01", 6);
    fa::register_tool(conn, "T2", "Cưa", 800000, "2025-01-01", 6);
    db::exec(conn, "DELETE FROM settings WHERE key = ?", {db::UPGRADE_NOTES_KEY});
    db::exec_script(conn, "PRAGMA user_version = 13");
    db::migrate(conn);

    const auto link = [&](Kind kind, const QString& code) {
        const fa::Purchase p = fa::purchase_of(conn, kind, id_of(kind, code));
        if (p.brought_in) return QString("brought in");
        if (!p.voucher_id) return QString();
        return db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id = ?", {*p.voucher_id}).toString();
    };
    const QStringList linked{link(Kind::asset, "A1"), link(Kind::asset, "A2"), link(Kind::asset, "A3"),
                             link(Kind::asset, "A4"), link(Kind::asset, "A5"), link(Kind::asset, "A6"),
                             link(Kind::tool, "T1"),  link(Kind::tool, "T2")};
    EXPECT_EQ(linked, (QStringList{"MUA01", "", "", "", "", "brought in", "MUA07", ""}));
    const QString note = db::get_setting(conn, db::UPGRADE_NOTES_KEY).value_or(QString());
    EXPECT_EQ(
        note.toStdString(),
        QString("Từ nay mỗi tài sản cố định, công cụ dụng cụ ghi nhớ chứng từ đã mua nó: khi tài sản, công cụ "
                "còn trong sổ, chứng từ mua không xóa, bỏ duyệt hay hủy được, và bản sửa của nó phải giữ dòng "
                "nguyên giá. Đã gắn 2 tài sản, công cụ với chứng từ mua duy nhất khớp tài khoản, số tiền và "
                "tháng bắt đầu. 5 tài sản, công cụ đang dùng dưới đây không tìm được đúng một chứng từ mua "
                "khớp: hãy chọn chứng từ mua cho từng mục (Tài sản, công cụ, chi phí > Sửa tài sản hoặc Sửa "
                "công cụ, chi phí: chọn mục, bấm \"Sửa tài sản đã chọn\" hoặc \"Sửa công cụ đã chọn\" rồi chọn "
                "ở \"Chứng từ mua\"; mục có từ trước khi dùng chương trình thì chọn \"Có từ trước khi dùng chương "
                "trình (số dư đầu kỳ)\"). Kiểm tra dữ liệu nêu các mục này đến khi được chọn:\n"
                "- Tài sản A2 - Máy 2 (nguyên giá 5,000,000, bắt đầu 15/03/2025)\n"
                "- Tài sản A3 - Máy 3 (nguyên giá 7,000,000, bắt đầu 01/05/2025)\n"
                "- Tài sản A4 - Máy 4 (nguyên giá 3,000,000, bắt đầu 01/06/2025)\n"
                "- Tài sản A5 - Máy 5 (nguyên giá 3,000,000, bắt đầu 10/06/2025)\n"
                "- Công cụ T2 - Cưa (nguyên giá 800,000, bắt đầu 01/01/2025)")
            .toStdString());
    // The data check names them until a purchase is chosen.
    const QStringList found = findings();
    ASSERT_EQ(found.filter("Tài sản chưa có chứng từ mua|").size(), 1);
    EXPECT_TRUE(found.filter("Tài sản chưa có chứng từ mua|")[0].contains(
        "A2 - Máy 2 (nguyên giá 5,000,000, bắt đầu 15/03/2025), A3 - Máy 3 (nguyên giá 7,000,000, bắt đầu "
        "01/05/2025), A4"));
    for (const char* code : {"A2", "A3"})
        fa::set_purchase(conn, Kind::asset, id_of(Kind::asset, code), {std::nullopt, true});
    fa::set_purchase(conn, Kind::asset, id_of(Kind::asset, "A4"),
                     {db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no = 'MUA05'").toLongLong()});
    EXPECT_TRUE(found.filter("Công cụ chưa có chứng từ mua|")[0].contains("T2 - Cưa"));
    EXPECT_FALSE(findings().filter("Tài sản chưa có chứng từ mua|")[0].contains("A4"));
    // A second run of the step links nothing more and says nothing new.
    db::exec(conn, "DELETE FROM settings WHERE key = ?", {db::UPGRADE_NOTES_KEY});
    db::migrate(conn);
    EXPECT_FALSE(db::has_setting(conn, db::UPGRADE_NOTES_KEY));
}

// The disposal's question: the months a disposal leaves uncharged, from the
// first due (after what was carried in) to its own month.
TEST_F(RegisterPurchases, TheMonthsADisposalLeavesUnchargedAreNamed) {
    fa::register_asset(conn, "TS1", "Máy in", 12000000, "2026-01-10", 12);
    fa::register_asset(conn, "TS2", "Xe", 12000000, "2025-01-01", 24, {}, {12000000 / 2, 12});
    fa::register_asset(conn, "TS3", "Bàn", 200000, "2026-01-01", 1);
    run_months(Kind::asset, {"2026-01"});
    const auto months = [&](const QString& code, const QString& date) {
        return fa::uncharged_months(conn, Kind::asset, id_of(Kind::asset, code), date).join(' ');
    };
    EXPECT_EQ(months("TS1", "2026-06-15"), "02/2026 03/2026 04/2026 05/2026 06/2026");
    EXPECT_EQ(months("TS1", "2026-01-31"), "");
    // Carried in for its first twelve months: 2026-01 posted, the rest due.
    EXPECT_EQ(months("TS2", "2026-03-01"), "02/2026 03/2026");
    // Charged in full: nothing left to charge.
    EXPECT_EQ(months("TS3", "2026-06-30"), "");
}

// Under a locked first month, the correction of a charged item's figures
// names the lock to open first.
TEST_F(RegisterPurchases, ACorrectionUnderALockedFirstMonthNamesTheLock) {
    fa::register_asset(conn, "TS1", "Máy in", 12000000, "2026-01-10", 12);
    run_months(Kind::asset, {"2026-01", "2026-02"});
    db::set_locked_until(conn, "2026-01-31");
    const qint64 ts1 = id_of(Kind::asset, "TS1");
    const QString refused = refusal_message(
        [&] { fa::update_item(conn, Kind::asset, ts1, "Máy in", "", 13000000, "2026-01-10", 12, "6422"); });
    EXPECT_TRUE(
        refused.endsWith(" Các chứng từ đó không xóa được khi sổ còn khóa: trước hết hãy mở khóa sổ (mục "
                         "\"Khóa sổ\", nút \"Mở khóa toàn bộ\": sổ đang khóa đến hết ngày 31/01/2026, gồm cả kỳ "
                         "01/2026), rồi khóa sổ lại sau khi trích lại."))
        << refused.toStdString();
    // Followed: the lock opened, the months deleted, the cost corrected.
    db::set_locked_until(conn, "");
    EXPECT_FALSE(fa::frozen_way_round(conn, Kind::asset, ts1).contains("khóa sổ"));
    for (const char* month : {"2026-02", "2026-01"}) fa::delete_month(conn, Kind::asset, month);
    fa::update_item(conn, Kind::asset, ts1, "Máy in", "", 13000000, "2026-01-10", 12, "6422");
    EXPECT_EQ(db::scalar(conn, "SELECT original_cost FROM fixed_assets WHERE id = ?", {ts1}).toDouble(), 13000000);
}

}  // namespace
