// Every page of every report host, exported through its own "Xuất Excel"
// and "Xuất PDF" from the sample company: under the title, the period the
// page's widgets hold, and on the next line each labelled picker with its
// choice (the partner, item, account, employee, order or project the page
// is about), in the workbook and in the PDF alike. The first page of each PDF
// is rendered as a picture: no ink beyond the printable line, and every word
// of the column header whole (the VAT listings with a 10-digit VAT among
// their rows).
#include "admin/sample_data.h"
#include "core/app_clock.h"
#include "export_file_reader.h"
#include "report_exports.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"
#include "ui/reports/stock_reports_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <functional>
#include <memory>

namespace report_periods {

const QString DAY = QStringLiteral("dd/MM/yyyy");

// The period as the page's widgets show it, read from the widgets alone.
QString period_of(const ui::ReportFrame& report) {
    if (report.from_date)
        return "Từ ngày " + report.from_date->date().toString(DAY) + " đến ngày " +
               report.to_date->date().toString(DAY);
    if (report.period_input) return "Tháng " + report.period_input->date().toString("MM/yyyy");
    if (report.from_month)
        return "Từ tháng " + report.from_month->date().toString("MM/yyyy") + " đến tháng " +
               report.to_month->date().toString("MM/yyyy");
    if (report.as_of_date) return "Tại ngày " + report.as_of_date->date().toString(DAY);
    return QString();
}

// Each combo shown after a label of its own ("Đối tượng:"), with its choice.
QStringList labelled_choices(ui::ReportFrame& report) {
    QStringList out;
    for (QComboBox* combo : report.findChildren<QComboBox*>()) {
        QWidget* piece = combo->parentWidget();
        if (!piece || piece == &report) continue;
        const auto labels = piece->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (labels.size() != 1 || !labels.front()->text().endsWith(':') || combo->currentText().trimmed().isEmpty())
            continue;
        out << labels.front()->text() + ' ' + combo->currentText().trimmed();
    }
    // A list of accounts to pick several from: the codes picked.
    for (QListWidget* list : report.findChildren<QListWidget*>()) {
        QStringList codes;
        for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->isSelected()) codes << list->item(r)->data(Qt::UserRole).toString();
        if (!codes.isEmpty()) out << "Tài khoản: " + codes.join(", ");
    }
    return out;
}

// The rows of column A under the title row, up to the first empty one.
QStringList lines_under_title(const export_reader::Sheet& sheet, const QString& title) {
    int title_row = 0;
    for (auto it = sheet.cells.begin(); it != sheet.cells.end(); ++it) {
        const auto m = QRegularExpression("^A(\\d+)$").match(it.key());
        if (m.hasMatch() && it.value().value == title) title_row = m.captured(1).toInt();
    }
    QStringList out;
    if (title_row == 0) return {"(no title)"};
    for (int r = title_row + 1; sheet.has(QStringLiteral("A%1").arg(r)); ++r)
        out << sheet.at(QStringLiteral("A%1").arg(r)).value;
    return out;
}

// The printable line of the report pages, in points from the left edge.
constexpr double MARGIN_LEFT = 40;
constexpr double MARGIN_RIGHT = 28;

// The first page of a report's PDF as a reader sees it: the share of ink
// beyond the margins, and the words of the column header that the page does
// not hold whole (split inside themselves).
void expect_whole_on_page(const QString& pdf, const ui::ReportModel& model) {
    const auto pages = export_reader::pdf_words(pdf);
    ASSERT_FALSE(pages.empty());
    const auto ink = export_reader::page_ink(pdf, 1, MARGIN_LEFT - 1, pages.front().width - MARGIN_RIGHT + 1);
    ASSERT_GT(ink.all, 0);
    EXPECT_EQ(ink.beyond, 0) << "share of ink beyond the margin: " << ink.share();
    QStringList split;
    for (int c = 0; c < model.columnCount(); ++c)
        for (const QString& word :
             model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().split(' ', Qt::SkipEmptyParts))
            if (pages.front().count(word) == 0) split << word;
    EXPECT_TRUE(split.isEmpty()) << split.join(", ").toStdString();
}

using Make = std::function<QWidget*(db::Connection&)>;
struct Host {
    const char* name;
    Make make;
};

class ReportPeriods : public testing_support::DbTest, public ::testing::WithParamInterface<Host> {
protected:
    void SetUp() override {
        sample_data::load_sample_data(conn, QDate(2025, 3, 8));
        app_clock::set_today(QDate(2025, 3, 20));
        // One purchase and one sale whose VAT takes ten digits (1,731,541,874).
        const qint64 item = db::scalar(conn, "SELECT MIN(id) FROM items").toLongLong();
        const qint64 partner = db::scalar(conn, "SELECT MIN(id) FROM partners").toLongLong();
        trading_vouchers::purchase_in(conn, item, 1, 17315418740, 10, partner, "2025-02-10", "PNLON01",
                                      QStringLiteral("Nhập lô hàng lớn"));
        trading_vouchers::sales_invoice(conn, item, 1, 17315418740, 10, partner, "2025-02-11", "HDLON01",
                                        QStringLiteral("Bán lô hàng lớn"));
    }
    ui::ScriptedPrompts prompts;
};

TEST_P(ReportPeriods, EveryPagePrintsItsPeriodAndWhatItIsAbout) {
    const std::unique_ptr<QWidget> host(GetParam().make(conn));
    host->resize(1200, 800);
    host->show();
    auto* pages = dynamic_cast<ui::ReportHost*>(host.get());
    ASSERT_TRUE(pages);
    ui::WrapTabWidget* tabs = pages->sub_tabs;
    int checked = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        auto* report = dynamic_cast<ui::ReportFrame*>(tabs->widget(i));
        if (!report) continue;
        const QString where = QString::fromUtf8(GetParam().name) + " / " + tabs->tabText(i);
        SCOPED_TRACE(where.toStdString());
        tabs->setCurrentIndex(i);
        report->finish_load();
        // A period unlike the defaults, and a choice in every picker that has none.
        if (report->from_date) {
            report->from_date->setDate(QDate(2025, 2, 3));
            report->to_date->setDate(QDate(2025, 3, 14));
        }
        if (report->period_input) report->period_input->setDate(QDate(2025, 2, 1));
        if (report->from_month) {
            report->from_month->setDate(QDate(2025, 1, 1));
            report->to_month->setDate(QDate(2025, 2, 1));
        }
        if (report->as_of_date) report->as_of_date->setDate(QDate(2025, 3, 14));
        for (QComboBox* combo : report->findChildren<QComboBox*>())
            if (combo->count() > 1 && combo->currentIndex() <= 0) combo->setCurrentIndex(combo->count() - 1);
        QTest::mouseClick(report->filter_button, Qt::LeftButton);
        report->finish_load();

        QStringList expected;
        const QString period = period_of(*report);
        if (!period.isEmpty()) expected << period;
        const QStringList about = labelled_choices(*report);
        if (!about.isEmpty()) expected << about.join("; ");
        const QString title = report->shown_export().title;
        const QString base = QStringLiteral("page_%1").arg(checked);
        testing_support::export_both(*report, prompts, tmp.path(base + ".xlsx"), tmp.path(base + ".pdf"));
        ASSERT_EQ(prompts.count("information"), 2) << (prompts.last() ? prompts.last()->text.toStdString() : "");

        QStringList under = lines_under_title(export_reader::read_sheet(tmp.path(base + ".xlsx")), title);
        // The stock card (also "Sổ chi tiết vật liệu, dụng cụ") shows the
        // stock as it stands.
        if (dynamic_cast<ui::StockCardReport*>(report)) {
            EXPECT_FALSE(under.isEmpty() || !under.front().startsWith("Tại ngày")) << under.join('|').toStdString();
        }
        if (period.isEmpty() && !under.isEmpty() && under.front().startsWith("Tại ngày")) {
            EXPECT_EQ(under.front(), "Tại ngày 20/03/2025");  // the stock or the register as it stands today
            under.removeFirst();
        }
        EXPECT_EQ(under, expected);
        if (!dynamic_cast<ui::BarcodePrintReport*>(report)) {  // its PDF is the sheet of barcodes
            const QString text = export_reader::pdf_flat_text(tmp.path(base + ".pdf"));
            for (const QString& line : expected) EXPECT_TRUE(text.contains(line)) << line.toStdString();
            expect_whole_on_page(tmp.path(base + ".pdf"), *report->model);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

QWidget* construction(db::Connection& conn) { return ui::screens::construction_reports(conn, false, QString()); }

template <QWidget* (*make)(db::Connection&, const QString&)>
QWidget* host(db::Connection& conn) {
    return make(conn, QString());
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReportPeriods,
                         ::testing::Values(Host{"reports", &host<ui::screens::reports>},
                                           Host{"debt_reports", &host<ui::screens::debt_reports>},
                                           Host{"materials_reports", &host<ui::screens::materials_reports>},
                                           Host{"construction_reports", &construction},
                                           Host{"production_reports", &host<ui::screens::production_reports>},
                                           Host{"asset_reports", &host<ui::screens::asset_reports>},
                                           Host{"tax_reports", &host<ui::screens::tax_reports>},
                                           Host{"financial_statements", &host<ui::screens::financial_statements>},
                                           Host{"warehouse_reports", &host<ui::screens::warehouse_reports>},
                                           Host{"cash_bank_reports", &host<ui::screens::cash_bank_reports>},
                                           Host{"general_ledger_reports", &host<ui::screens::general_ledger_reports>},
                                           Host{"payroll_reports", &host<ui::screens::payroll_reports>}),
                         [](const ::testing::TestParamInfo<Host>& info) { return std::string(info.param.name); });

}  // namespace report_periods
