// The report frame's variants, its model and its hosts, on small probe
// reports whose loads the tests control.
#include "core/app_clock.h"
#include "core/errors.h"
#include "support.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

using testing_support::DbTest;

namespace {

// A report whose load is a test's function; its picker exists before the
// frame is built, so the construction load can read it.
class ProbeReport : public ui::ReportFrame {
public:
    using Loader = std::function<std::optional<ui::ReportLoad>(ProbeReport&)>;
    ProbeReport(db::Connection& conn, std::function<void(Setup&, ProbeReport&)> configure, Loader loader)
        : ReportFrame(conn), loader_(std::move(loader)) {
        picker = new QComboBox();
        picker->addItem("A", "a");
        Setup setup;
        setup.columns = {ui::text_column("Mã"), ui::amount_column("Số tiền")};
        configure(setup, *this);
        build(std::move(setup));
    }
    QComboBox* picker;
    int loads = 0;
    QStringList seen;  // what each load read from the picker

protected:
    std::optional<ui::ReportLoad> load() override {
        ++loads;
        seen << picker->currentData().toString();
        return loader_(*this);
    }

private:
    Loader loader_;
};

ui::ReportLoad one_row(const QString& code, double amount, const QString& label = QString()) {
    ui::ReportRows rows(2);
    rows.text(0, code).number(1, amount).add();
    return {std::move(rows), label};
}

// The filter row as texts: labels and buttons by their text, other widgets
// by their class; a label kept with its field counts as the two.
void add_texts(const QLayout* row, QStringList& out) {
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        if (!w) continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            out << b->text();
        else if (QString::fromLatin1(w->metaObject()->className()) == "QWidget" && w->layout())
            add_texts(w->layout(), out);
        else
            out << QString::fromLatin1(w->metaObject()->className());
    }
}

QStringList filter_row(const ui::ReportFrame& report) {
    QStringList out;
    add_texts(static_cast<QVBoxLayout*>(report.layout())->itemAt(0)->layout(), out);
    return out;
}

class ReportFrameTest : public DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 31)); }
    ui::ScriptedPrompts prompts;
};

TEST_F(ReportFrameTest, FilterRowVariants) {
    const QStringList buttons = {"Lọc", "Xuất PDF", "Xuất Excel"};
    struct Case {
        const char* name;
        std::function<void(ui::ReportFrame::Setup&, ProbeReport&)> configure;
        QStringList row;
    } cases[] = {
        {"plain", [](auto&, auto&) {}, QStringList{"Từ ngày:", "QDateEdit", "Đến ngày:", "QDateEdit"} + buttons},
        {"labelled before",
         [](auto& s, auto& r) {
             s.pickers_before = {{"Tài khoản:", r.picker}};
         },
         QStringList{"Tài khoản:", "QComboBox", "Từ ngày:", "QDateEdit", "Đến ngày:", "QDateEdit"} + buttons},
        {"unlabelled after", [](auto& s, auto& r) { s.pickers_after = {r.picker}; },
         QStringList{"Từ ngày:", "QDateEdit", "Đến ngày:", "QDateEdit", "QComboBox"} + buttons},
        {"month",
         [](auto& s, auto&) {
             s.period = ui::ReportFrame::Period::month;
             s.month_label = "Kỳ lương:";
         },
         QStringList{"Kỳ lương:", "QDateEdit"} + buttons},
        {"no period", [](auto& s, auto&) { s.period = ui::ReportFrame::Period::none; }, buttons},
    };
    for (const Case& c : cases) {
        ProbeReport report(conn, c.configure, [](ProbeReport&) { return one_row("x", 1); });
        EXPECT_EQ(filter_row(report), c.row) << c.name;
    }
}

TEST_F(ReportFrameTest, DatesLoadsAndTheFiscalYear) {
    // Built on 31 March: from the last day of February, to today.
    ProbeReport eager(
        conn, [](auto&, auto&) {}, [](ProbeReport& r) { return one_row(r.period().first, 1); });
    EXPECT_EQ(eager.period(), std::make_pair(QString("2025-02-28"), QString("2025-03-31")));
    EXPECT_EQ(eager.loads, 1);  // at construction, after the report's own picker exists
    EXPECT_EQ(eager.seen, QStringList{"a"});
    EXPECT_EQ(eager.model->text(0, 0), "2025-02-28");
    eager.from_date->setDate(QDate(2025, 1, 5));  // a date alone loads nothing
    EXPECT_EQ(eager.loads, 1);
    eager.set_fiscal_year(2024);
    EXPECT_EQ(eager.loads, 2);
    EXPECT_EQ(eager.period(), std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
    EXPECT_EQ(eager.range_subtitle(), "Từ ngày 01/01/2024 đến ngày 31/12/2024");

    ProbeReport lazy(
        conn, [](auto& s, auto&) { s.load_at_construction = false; }, [](ProbeReport&) { return one_row("x", 1); });
    EXPECT_EQ(lazy.loads, 0);
    QTest::mouseClick(lazy.filter_button, Qt::LeftButton);
    EXPECT_EQ(lazy.loads, 1);

    // A month report keeps its month whatever the fiscal year.
    ProbeReport monthly(
        conn,
        [](auto& s, auto&) {
            s.period = ui::ReportFrame::Period::month;
            s.year = ui::ReportFrame::Year::ignored;
        },
        [](ProbeReport&) { return one_row("x", 1); });
    EXPECT_EQ(monthly.month(), "2025-03");
    EXPECT_EQ(monthly.period_input->displayFormat(), "MM/yyyy");
    monthly.set_fiscal_year(2024);
    EXPECT_EQ(monthly.month(), "2025-03");
    EXPECT_EQ(monthly.loads, 1);

    ProbeReport timeless(
        conn, [](auto& s, auto&) { s.period = ui::ReportFrame::Period::none; },
        [](ProbeReport&) { return one_row("x", 1); });
    timeless.set_fiscal_year(2024);
    EXPECT_EQ(timeless.loads, 1);
    EXPECT_FALSE(timeless.from_date);
}

TEST_F(ReportFrameTest, AFailedOrEmptyLoadLeavesWhatIsShown) {
    int mode = 0;
    ProbeReport report(
        conn, [](auto& s, auto&) { s.label = ui::ReportFrame::Label::summary; },
        [&](ProbeReport&) -> std::optional<ui::ReportLoad> {
            if (mode == 1) throw RefusalError("Chưa chọn tài khoản.");
            if (mode == 2) throw std::runtime_error("disk I/O error");
            if (mode == 3) return std::nullopt;
            return one_row("111", 1500000, "Dư cuối kỳ: 1,500,000");
        });
    ASSERT_EQ(report.model->rowCount(), 1);
    for (int m : {1, 2, 3}) {
        mode = m;
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        EXPECT_EQ(report.model->rowCount(), 1) << m;
        EXPECT_EQ(report.model->text(0, 1), "1,500,000") << m;
        EXPECT_EQ(report.summary_label->text(), "Dư cuối kỳ: 1,500,000") << m;
    }
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].kind, "warning");
    EXPECT_EQ(prompts.asked[0].title, "Không thể lọc");
    EXPECT_EQ(prompts.asked[0].text, "Chưa chọn tài khoản.");
    EXPECT_EQ(prompts.asked[1].kind, "critical");
    EXPECT_EQ(prompts.asked[1].title, "Lỗi");
}

TEST_F(ReportFrameTest, ModelCellLooksAndSorting) {
    ui::ReportModel model;
    model.set_columns(
        {ui::date_column("Ngày"), ui::text_column("Mã"), ui::amount_column("Số tiền"), ui::quantity_column("SL")});
    ui::ReportRows rows(4);
    rows.text(0, "2024-12-01").text(1, "111").number(2, 10000).number(3, 1.5).add();
    rows.text(0, "2024-02-15").text(1, "").number(2, 9).add();
    rows.text(1, "Cộng").number(2, -1234567.5).bold().add();
    const QString long_text(300, QChar(0x1EA1));  // "ạ", past any one-byte length
    rows.text(1, long_text).number(2, 20000).text(3, "x").add();
    model.set_rows(std::move(rows));
    EXPECT_EQ(model.text(3, 1), long_text);
    EXPECT_EQ(model.text(3, 2), "20,000");
    EXPECT_EQ(model.rows().text_at(3, 3), "x");

    EXPECT_EQ(model.text(0, 0), "01/12/2024");
    EXPECT_EQ(model.index(0, 0).data(Qt::UserRole).toString(), "2024-12-01");
    EXPECT_EQ(model.text(0, 3), "1.50");
    EXPECT_EQ(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model.index(0, 2).data(Qt::UserRole).toDouble(), 10000);
    EXPECT_EQ(model.text(2, 2), "-1,234,568");
    EXPECT_EQ(model.text(1, 1), "");
    EXPECT_EQ(model.text(1, 3), "");
    EXPECT_FALSE(model.index(1, 3).data(Qt::TextAlignmentRole).isValid());
    EXPECT_FALSE(model.index(0, 1).data(Qt::FontRole).isValid());
    EXPECT_TRUE(model.index(2, 1).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Số tiền");

    // By value, not by the shown text: 9 before 10,000; days in date order.
    model.sort(2, Qt::AscendingOrder);
    EXPECT_EQ(model.text(0, 1), "Cộng");
    EXPECT_EQ(model.text(1, 2), "9");
    EXPECT_EQ(model.text(2, 2), "10,000");
    model.sort(0, Qt::DescendingOrder);
    EXPECT_EQ(model.text(0, 0), "01/12/2024");
    EXPECT_EQ(model.text(1, 0), "15/02/2024");
}

class ProbeHost : public ui::ReportHost {
public:
    ProbeHost(db::Connection& conn, const ProbeReport::Loader& loader) {
        ui::ReportFrame::LoadWhenShownScope when_shown;
        for (const char* title : {"Một", "Hai"}) {
            auto* report = new ProbeReport(
                conn, [](auto&, auto&) {}, loader);
            reports.push_back(report);
            add_report(report, title);
        }
        auto* plain = new QLabel("không nhận năm");
        add_report(plain, "Ba");
    }
    std::vector<ProbeReport*> reports;
};

TEST_F(ReportFrameTest, HostedReportsLoadWhenFirstShown) {
    ProbeHost host(conn, [](ProbeReport& r) { return one_row(r.period().first, 1); });
    EXPECT_EQ(host.reports[0]->loads, 0);  // not even the construction load
    host.set_fiscal_year(2024);            // every page takes the year, the label is passed over
    for (ProbeReport* r : host.reports) {
        EXPECT_EQ(r->loads, 0);
        EXPECT_EQ(r->period().first, "2024-01-01");
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(host.reports[0]->loads, 1);
    EXPECT_EQ(host.reports[0]->model->text(0, 0), "2024-01-01");
    EXPECT_EQ(host.reports[1]->loads, 0);
    host.sub_tabs->setCurrentIndex(1);
    EXPECT_EQ(host.reports[1]->loads, 1);
    host.sub_tabs->setCurrentIndex(0);
    host.sub_tabs->setCurrentIndex(1);
    EXPECT_EQ(host.reports[1]->loads, 1);
    // On view, a reload is at once.
    QTest::mouseClick(host.reports[1]->filter_button, Qt::LeftButton);
    EXPECT_EQ(host.reports[1]->loads, 2);
}

TEST_F(ReportFrameTest, AHiddenPageLoadsBeforeItIsExported) {
    ProbeHost host(conn, [](ProbeReport&) { return one_row("1111", 2500000); });
    host.set_fiscal_year(2024);
    const QString path = tmp.path("bao_cao.xlsx");
    prompts.answer(path);
    host.reports[1]->export_excel();
    EXPECT_EQ(host.reports[1]->loads, 1);
    ASSERT_GE(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].text, "bao_cao.xlsx");  // the frame's default name
    EXPECT_EQ(prompts.last()->kind, "information");
}

}  // namespace
