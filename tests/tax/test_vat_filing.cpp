// How the company files, year by year: a switch from monthly to quarterly
// filing and back carries in the last credit actually filed, the lock files
// the periods of each year's kind only and only those are shown as filed or
// due for a supplementary declaration, and a year's kind changes only while
// the year is open (a year locked before the kind was kept, with both kinds
// filed, takes the kind stated).
#include "books_support.h"
#include "core/vat_filing.h"
#include "core/vat_invoices_declaration.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "tax/vat_report.h"
#include "trading/trading_vouchers.h"
#include "trading_books_fixture.h"

using namespace testing_support;
namespace tv = trading_vouchers;

namespace {

class VatFiling : public TradingBooks {
protected:
    void buy(const QString& no, const QString& date, double goods) { buy_h1(no, date, goods); }
    void sell(const QString& no, const QString& date, double goods) { sell_service(no, date, goods); }
    vat_report::DeclarationReading reading(const QString& from, const QString& to) {
        return vat_report::read_declaration(conn, from, to);
    }
    QStringList filed() {
        QStringList out;
        for (const db::Row& r :
             db::query(conn, "SELECT period_from, period_to, revision FROM vat_filed_declarations ORDER BY id"))
            out << QString("%1 %2 %3").arg(r.text("period_from"), r.text("period_to")).arg(r.integer("revision"));
        return out;
    }
    // A monthly filer's last quarter of 2025: October payable 2,000,000,
    // November and December a credit of 1,000,000 and 500,000, so that
    // December carries out 1,500,000 and the quarter, netted, nothing.
    void fourth_quarter_of_2025() {
        sell("HDBH001", "2025-10-15", 20000000);
        buy("PNM001", "2025-11-10", 10000000);
        buy("PNM002", "2025-12-10", 5000000);
    }
};

TEST_F(VatFiling, AMonthlyFilerTurningQuarterlyCarriesInDecembersFiledCredit) {
    EXPECT_FALSE(vat_filing::quarterly(conn, 2026));
    vat_filing::set_quarterly(conn, 2026, true);  // while 2026 is open
    EXPECT_EQ(db::scalar(conn, "SELECT summary FROM audit_log WHERE table_name = 'vat_filing_periods'").toString(),
              "Kỳ kê khai thuế GTGT năm 2026: theo quý (trước đó: theo tháng)");
    fourth_quarter_of_2025();
    db::set_locked_until(conn, "2025-12-31");
    // The months alone: the company never filed the fourth quarter.
    EXPECT_EQ(filed(), QStringList({"2025-10-01 2025-10-31 1", "2025-11-01 2025-11-30 1", "2025-12-01 2025-12-31 1"}));
    EXPECT_DOUBLE_EQ(reading("2025-12-01", "2025-12-31").shown().carried_out, 1500000);
    EXPECT_FALSE(reading("2025-10-01", "2025-12-31").filed);

    sell("HDBH002", "2026-02-10", 20000000);
    const auto first = reading("2026-01-01", "2026-03-31");
    EXPECT_DOUBLE_EQ(first.books.carried_in, 1500000);
    EXPECT_DOUBLE_EQ(first.books.output, 2000000);
    EXPECT_DOUBLE_EQ(first.books.payable, 500000);
    EXPECT_DOUBLE_EQ(first.books.carried_out, 0);

    // The lock over the quarter files the quarter alone.
    db::set_locked_until(conn, "2026-03-31");
    EXPECT_EQ(filed().mid(3), QStringList({"2026-01-01 2026-03-31 1"}));
    const auto quarter = reading("2026-01-01", "2026-03-31");
    ASSERT_TRUE(quarter.filed);
    EXPECT_DOUBLE_EQ(quarter.shown().carried_in, 1500000);
    EXPECT_DOUBLE_EQ(quarter.shown().payable, 500000);
    for (const auto& [from, to] : {std::pair{"2026-01-01", "2026-01-31"}, {"2026-02-01", "2026-02-28"}}) {
        EXPECT_FALSE(reading(from, to).filed) << from;
        EXPECT_TRUE(vat_report::filed_text(reading(from, to)).isEmpty());
    }

    // Locked, the year keeps its kind.
    EXPECT_EQ(refusal_message([&] { vat_filing::set_quarterly(conn, 2026, false); }),
              "Năm 2026 đã khóa sổ (khóa đến hết ngày 31/03/2026): tờ khai thuế GTGT của các kỳ đã khóa trong năm đã "
              "được lưu theo kỳ kê khai hiện nay, nên không thể đổi kỳ kê khai của năm 2026 sang kê khai theo tháng. "
              "Muốn đổi, hãy mở khóa sổ trước (mục \"Khóa sổ\"), đổi kỳ kê khai rồi khóa sổ lại: khi đó tờ khai của "
              "các kỳ mới được lưu.");
    EXPECT_TRUE(vat_filing::quarterly(conn, 2026));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE table_name = 'vat_filing_periods'").toInt(), 1);

    // Opened, a purchase of February: the quarter is due a supplement, the
    // month, which the company never files, is not.
    db::set_locked_until(conn, "");
    buy("PNM003", "2026-02-20", 30000000);
    EXPECT_TRUE(reading("2026-01-01", "2026-03-31").supplementary_due());
    EXPECT_TRUE(vat_report::filed_text(reading("2026-01-01", "2026-03-31"))
                    .contains("cần lập tờ khai bổ sung (khai bổ sung) cho kỳ quý 1/2026"));
    EXPECT_FALSE(reading("2026-02-01", "2026-02-28").supplementary_due());
    const auto refiled = vat_invoices::refiled_by_lock(conn, "", "2026-03-31");
    ASSERT_EQ(refiled.size(), 1u);
    EXPECT_EQ(vat_invoices::period_name(refiled[0].period), "quý 1/2026");

    // Locked again: the quarter's supplement (revision 2) carries in
    // December's credit still, and the second quarter carries in what the
    // supplement carried out.
    db::set_locked_until(conn, "2026-03-31");
    EXPECT_EQ(filed().mid(3), QStringList({"2026-01-01 2026-03-31 1", "2026-01-01 2026-03-31 2"}));
    const auto supplement = reading("2026-01-01", "2026-03-31");
    ASSERT_TRUE(supplement.filed);
    EXPECT_EQ(supplement.filed->revision, 2);
    EXPECT_FALSE(supplement.supplementary_due());
    EXPECT_DOUBLE_EQ(supplement.shown().carried_in, 1500000);
    EXPECT_DOUBLE_EQ(supplement.shown().input, 3000000);
    EXPECT_DOUBLE_EQ(supplement.shown().carried_out, 2500000);
    sell("HDBH003", "2026-05-10", 10000000);
    const auto second = reading("2026-04-01", "2026-06-30");
    EXPECT_DOUBLE_EQ(second.books.carried_in, 2500000);
    EXPECT_DOUBLE_EQ(second.books.payable, 0);
    EXPECT_DOUBLE_EQ(second.books.carried_out, 1500000);
    db::set_locked_until(conn, "");

    // Open, the year may change its kind: filed monthly, nothing of it was.
    vat_filing::set_quarterly(conn, 2026, false);
    EXPECT_FALSE(reading("2026-01-01", "2026-03-31").filed);
    EXPECT_FALSE(reading("2026-02-01", "2026-02-28").filed);
    EXPECT_DOUBLE_EQ(reading("2026-02-01", "2026-02-28").books.carried_in, 1500000);
}

TEST_F(VatFiling, AQuarterlyFilerTurningMonthlyCarriesInTheFourthQuartersFiledCredit) {
    vat_filing::set_quarterly(conn, 2026, true);
    // October a credit of 1,000,000, November payable 1,500,000, December a
    // credit of 800,000: the quarter carries out 300,000, where December
    // alone would carry out 800,000.
    buy("PNM001", "2026-10-10", 10000000);
    sell("HDBH001", "2026-11-15", 15000000);
    buy("PNM002", "2026-12-10", 8000000);
    // October locked alone: no quarter filed, and no month either, so the
    // year keeps its kind (October would stay locked with nothing filed).
    db::set_locked_until(conn, "2026-10-31");
    EXPECT_TRUE(filed().isEmpty());
    EXPECT_EQ(refusal_message([&] { vat_filing::set_quarterly(conn, 2026, false); }),
              "Năm 2026 đã khóa sổ (khóa đến hết ngày 31/10/2026): kỳ 10/2026 đã khóa sổ nhưng chưa có tờ khai thuế "
              "GTGT kê khai theo tháng nào được lưu cho kỳ đó, nên không thể đổi kỳ kê khai của năm 2026 sang kê khai "
              "theo tháng. Muốn đổi, hãy mở khóa sổ trước (mục \"Khóa sổ\"), đổi kỳ kê khai rồi khóa sổ lại: khi đó "
              "tờ khai của các kỳ mới được lưu.");
    db::set_locked_until(conn, "");
    db::set_locked_until(conn, "2026-12-31");
    EXPECT_EQ(filed(), QStringList({"2026-10-01 2026-12-31 1"}));
    EXPECT_DOUBLE_EQ(reading("2026-10-01", "2026-12-31").shown().carried_out, 300000);
    EXPECT_FALSE(reading("2026-12-01", "2026-12-31").filed);

    sell("HDBH002", "2027-01-20", 5000000);
    const auto january = reading("2027-01-01", "2027-01-31");
    EXPECT_DOUBLE_EQ(january.books.carried_in, 300000);
    EXPECT_DOUBLE_EQ(january.books.payable, 200000);
    db::set_locked_until(conn, "2027-01-31");
    EXPECT_EQ(filed().mid(1), QStringList({"2027-01-01 2027-01-31 1"}));
    EXPECT_DOUBLE_EQ(reading("2027-01-01", "2027-01-31").shown().carried_in, 300000);
}

// A year locked by a release that filed every month and quarter is taken as
// monthly; stated quarterly, its quarter's filing answers, and the next
// period carries in what that quarter filed. A year locked since keeps its
// kind.
TEST_F(VatFiling, AYearLockedBeforeTheKindWasKeptTakesTheKindStated) {
    fourth_quarter_of_2025();
    db::exec_script(conn,
                    "DELETE FROM vat_filed_declarations;"
                    "INSERT OR REPLACE INTO settings (key, value) VALUES ('locked_until', '2025-12-31');"
                    "PRAGMA user_version = 6;");
    db::migrate(conn);
    EXPECT_EQ(filed(), QStringList({"2025-10-01 2025-10-31 1", "2025-11-01 2025-11-30 1", "2025-12-01 2025-12-31 1",
                                    "2025-10-01 2025-12-31 1"}));
    EXPECT_FALSE(reading("2025-10-01", "2025-12-31").filed);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.carried_in, 1500000);

    vat_filing::set_quarterly(conn, 2025, true);
    const auto quarter = reading("2025-10-01", "2025-12-31");
    ASSERT_TRUE(quarter.filed);
    EXPECT_DOUBLE_EQ(quarter.shown().payable, 500000);
    EXPECT_FALSE(reading("2025-12-01", "2025-12-31").filed);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.carried_in, 0);
    vat_filing::set_quarterly(conn, 2025, false);
    EXPECT_DOUBLE_EQ(reading("2026-01-01", "2026-01-31").books.carried_in, 1500000);

    sell("HDBH002", "2026-02-10", 1000000);
    db::set_locked_until(conn, "2026-03-31");
    EXPECT_TRUE(
        refusal_message([&] { vat_filing::set_quarterly(conn, 2026, true); }).startsWith("Năm 2026 đã khóa sổ"));
    EXPECT_NO_THROW(vat_filing::set_quarterly(conn, 2027, true));
}

}  // namespace
