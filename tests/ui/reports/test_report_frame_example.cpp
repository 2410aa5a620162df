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

// ---------------------------------------------------------------- example (as in the doc)

// The query, in a logic unit under src/ in the program: one grouped
// statement for the whole period.
namespace voucher_totals {

struct Total {
    QString voucher_date, voucher_no, voucher_type;
    double amount = 0;
};

std::vector<Total> list(db::Connection& conn, const QString& type, const QString& from, const QString& to) {
    std::vector<Total> out;
    for (const db::Row& r : db::query(conn,
                                      "SELECT v.voucher_date, v.voucher_no, v.voucher_type, SUM(jl.amount) AS amount "
                                      "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                      "WHERE v.voucher_date BETWEEN ? AND ? AND (? = '' OR v.voucher_type = ?) "
                                      "GROUP BY v.id ORDER BY v.voucher_date, v.id",
                                      {from, to, type, type}))
        out.push_back({r.text("voucher_date"), r.text("voucher_no"), r.text("voucher_type"), r.real("amount")});
    return out;
}

}  // namespace voucher_totals

// The report: its own members first, then build(), which lays the screen out
// and runs the first load.
class VoucherTotalsReport : public ui::ReportFrame {
public:
    explicit VoucherTotalsReport(db::Connection& conn) : ReportFrame(conn) {
        type_combo = new QComboBox;
        type_combo->addItem(QStringLiteral("Tất cả"), QString());
        type_combo->addItem(QStringLiteral("Phiếu thu"), QStringLiteral("PT"));
        Setup setup;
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
    // Reads everything first; the frame shows it only when this returns.
    std::optional<ui::ReportLoad> load() override {
        const auto [from, to] = period();
        const auto totals = voucher_totals::list(conn, type_combo->currentData().toString(), from, to);
        ui::ReportRows rows(4);
        double sum = 0;
        for (const auto& t : totals) {
            rows.text(0, t.voucher_date).text(1, t.voucher_no).text(2, t.voucher_type).number(3, t.amount).add();
            sum += t.amount;
        }
        rows.text(1, QStringLiteral("Cộng")).number(3, sum).bold().add();
        return ui::ReportLoad{std::move(rows), QStringLiteral("Số chứng từ: %1").arg(totals.size())};
    }

    // The period under the title of the exports.
    ui::ReportExport export_spec() const override {
        ui::ReportExport spec = ReportFrame::export_spec();
        spec.subtitle = range_subtitle();
        return spec;
    }
};

// ---------------------------------------------------------------- its test

namespace {

class ExampleReport : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2024, 3, 20));
        using voucher_approval::PostingLine;
        voucher_approval::submit_or_post(conn, "PT", "PT001", "2024-03-05", std::nullopt, std::nullopt,
                                         {{"1111", "131", 1500000, {}, {}}, {"1111", "711", 2500, {}, {}}},
                                         std::nullopt);
        voucher_approval::submit_or_post(conn, "PC", "PC001", "2024-03-06", std::nullopt, std::nullopt,
                                         {{"642", "1111", 400000, {}, {}}}, std::nullopt);
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(ExampleReport, LoadsAtOnceFiltersAndExports) {
    VoucherTotalsReport report(conn);
    ASSERT_EQ(report.model->rowCount(), 3);
    EXPECT_EQ(report.model->text(0, 0), "05/03/2024");
    EXPECT_EQ(report.model->text(0, 3), "1,502,500");
    EXPECT_EQ(report.model->text(2, 3), "1,902,500");
    EXPECT_TRUE(report.model->index(2, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(report.summary_label->text(), "Số chứng từ: 2");

    report.type_combo->setCurrentIndex(1);
    QTest::mouseClick(report.filter_button, Qt::LeftButton);
    EXPECT_EQ(report.model->rowCount(), 2);
    EXPECT_EQ(report.summary_label->text(), "Số chứng từ: 1");

    prompts.answer(tmp.path("bang_ke.xlsx"));
    QTest::mouseClick(report.excel_button, Qt::LeftButton);
    EXPECT_EQ(prompts.asked.front().text, "bang_ke_chung_tu.xlsx");
    EXPECT_EQ(prompts.last()->title, "Thành công");
}

}  // namespace
