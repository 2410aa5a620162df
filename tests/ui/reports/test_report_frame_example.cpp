// The example report of docs/architecture.md ("How a report is built"),
// compiled and driven here exactly as written there.
#include "core/app_clock.h"
#include "core/db.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "ui/reports/report_frame.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

// ---------------------------------------------------------------- example (as in the doc)

// The query, in a logic unit under src/ in the program: one grouped
// statement for the whole period, each row handed over as it is read.
namespace voucher_totals {

// One voucher's line in the report; amount is the sum of all its journal lines, so a voucher
// posted in several lines still gives one Total.
struct Total {
    QString voucher_date, voucher_no, voucher_type;
    double amount = 0;
};

// Both ends of the period are included. An empty type makes the first half of the type test true
// for every voucher; otherwise only that type passes. The inner join leaves out a voucher that has
// no journal lines, and grouping by v.id keeps two vouchers apart even if they share a number.
void each(db::Connection& conn, const QString& type, const QString& from, const QString& to,
          const std::function<void(const Total&)>& visit) {
    db::query_each(conn,
                   "SELECT v.voucher_date, v.voucher_no, v.voucher_type, SUM(jl.amount) AS amount "
                   "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                   "WHERE v.voucher_date BETWEEN ? AND ? AND (? = '' OR v.voucher_type = ?) "
                   "GROUP BY v.id ORDER BY v.voucher_date, v.id",
                   {from, to, type, type}, [&](const db::Row& r) {
                       visit({r.text("voucher_date"), r.text("voucher_no"), r.text("voucher_type"), r.real("amount")});
                   });
}

}  // namespace voucher_totals

// The report: its own members first, then build(), which lays the screen out
// and starts the first load.
class VoucherTotalsReport : public ui::ReportFrame {
public:
    explicit VoucherTotalsReport(db::Connection& conn) : ReportFrame(conn) {
        // The combo must exist before build(), because the load started there reads its current
        // item. The item data, not the visible label, is what reaches the query.
        type_combo = new QComboBox;
        type_combo->addItem(QStringLiteral("Tất cả"), QString());
        type_combo->addItem(QStringLiteral("Phiếu thu"), QStringLiteral("PT"));
        Setup setup;
        // The order here fixes the column indexes 0 to 3 that load() writes to.
        setup.columns = {ui::date_column(QStringLiteral("Ngày CT")), ui::text_column(QStringLiteral("Số CT")),
                         ui::text_column(QStringLiteral("Loại")), ui::amount_column(QStringLiteral("Số tiền"))};
        setup.pickers_before = {{QStringLiteral("Loại chứng từ:"), type_combo}};
        setup.label = Label::summary;
        setup.exports.title = QStringLiteral("BẢNG KÊ CHỨNG TỪ");
        setup.exports.pdf_name = QStringLiteral("bang_ke_chung_tu.pdf");
        setup.exports.xlsx_name = QStringLiteral("bang_ke_chung_tu.xlsx");
        build(std::move(setup));
    }

    QComboBox* type_combo;

protected:
    // GUI thread: the pickers' values, then the query the frame runs off it.
    std::optional<ui::ReportQuery> load() override {
        const auto [from, to] = period();
        const QString type = type_combo->currentData().toString();
        // The query runs after load() has returned and away from the GUI thread, so it captures
        // plain copies and touches no widget. It reads through the connection it is handed. The
        // totals are locals, so each run starts from zero.
        return [type, from, to](db::Connection& conn, ui::ReportRows& rows) {
            double sum = 0;
            int count = 0;
            voucher_totals::each(conn, type, from, to, [&](const voucher_totals::Total& t) {
                rows.text(0, t.voucher_date).text(1, t.voucher_no).text(2, t.voucher_type).number(3, t.amount).add();
                sum += t.amount;
                ++count;
            });
            // Added after the last voucher, so it is always the bottom row, even when no voucher
            // matched and the sum is 0. It is not included in count.
            rows.text(1, QStringLiteral("Cộng")).number(3, sum).bold().add();
            return QStringLiteral("Số chứng từ: %1").arg(count);
        };
    }
};

// ---------------------------------------------------------------- its test

namespace {

class ExampleReport : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The test never sets the period itself, so today is pinned near the vouchers' dates.
        app_clock::set_today(QDate(2024, 3, 20));
        using voucher_approval::PostingLine;
        // Two lines on one voucher exercise the grouping: 1,500,000 + 2,500 must come out as a
        // single row of 1,502,500.
        voucher_approval::submit_or_post(
            conn, "PT", "PT001", "2024-03-05", std::nullopt, testing_support::any_partner(conn),
            {{"1111", "131", 1500000, {}, {}}, {"1111", "711", 2500, {}, {}}}, std::nullopt);
        voucher_approval::submit_or_post(conn, "PC", "PC001", "2024-03-06", std::nullopt, std::nullopt,
                                         {{"642", "1111", 400000, {}, {}}}, std::nullopt);
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(ExampleReport, LoadsAtOnceFiltersAndExports) {
    VoucherTotalsReport report(conn);
    report.finish_load();  // the load started by build()
    // Two vouchers plus the total row; the total is 1,502,500 + 400,000 = 1,902,500.
    ASSERT_EQ(report.model->rowCount(), 3);
    EXPECT_EQ(report.model->text(0, 0), "05/03/2024");
    EXPECT_EQ(report.model->text(0, 3), "1,502,500");
    EXPECT_EQ(report.model->text(2, 3), "1,902,500");
    EXPECT_TRUE(report.model->index(2, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(report.summary_label->text(), "Số chứng từ: 2");

    // Index 1 is the PT item, which leaves PT001 and the total row once the filter button has
    // started a new load.
    report.type_combo->setCurrentIndex(1);
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    report.finish_load();
    EXPECT_EQ(report.model->rowCount(), 2);
    EXPECT_EQ(report.summary_label->text(), "Số chứng từ: 1");

    // The answer is queued before the click, since the export asks for its path while the click is
    // being handled. The name it suggests is the xlsx_name given in the setup.
    prompts.answer(tmp.path("bang_ke.xlsx"));
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "bang_ke_chung_tu.xlsx");
    EXPECT_EQ(prompts.last()->title, "Thành công");
}

}  // namespace
