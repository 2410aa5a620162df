/*
 * Sets up the VAT reports and the tab that offers them. A report's constructor describes its
 * columns, label and export names in a Setup and hands it to build(); load() takes the period from
 * the frame and returns a query, which works on the connection passed to it. The query adds the
 * rows one by one and returns a text, so totals and filing status come from the same run as the
 * rows. Listing rows and headers come from add_listing_row and listing_columns, shared with the
 * VAT section, which keeps cells and headers in step.
 */
#include "ui/tax/tax_reports_tab.h"

#include "core/numtext.h"
#include "core/vat_invoices_declaration.h"
#include "tax/vat_report.h"
#include "ui/tax/vat_tab.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {
namespace {

// The spreadsheet's name is derived from the PDF's, so a caller names the file once; the second
// and the last field stay empty.
ReportExport plain_export(const QString& title, const QString& pdf_name) {
    return {title, QString(), pdf_name, xlsx_name_for(pdf_name), QString()};
}

}  // namespace

// ---------------------------------------------------------------- listing

VatListingReport::VatListingReport(db::Connection& conn, const QString& kind, QWidget* parent)
    : ReportFrame(conn, parent),
      kind(kind),
      title(kind == QLatin1String("output") ? QStringLiteral("BẢNG KÊ HÓA ĐƠN GTGT ĐẦU RA")
                                            : QStringLiteral("BẢNG KÊ HÓA ĐƠN GTGT ĐẦU VÀO")),
      default_name(kind == QLatin1String("output") ? QStringLiteral("bang_ke_gtgt_dau_ra.pdf")
                                                   : QStringLiteral("bang_ke_gtgt_dau_vao.pdf")) {
    Setup setup;
    setup.columns = listing_columns(QStringLiteral("Tiền thuế GTGT"));
    setup.label = Label::summary;
    setup.exports = plain_export(title, default_name);
    // build() takes the Setup over by move, so every field has to be filled in before this call.
    build(std::move(setup));
}

std::optional<ReportQuery> VatListingReport::load() {
    const auto [from, to] = period();
    const bool output = kind == QLatin1String("output");
    // The query holds copies of the flag and the dates and nothing of the report itself: dates
    // changed later do not reach it, and conn here is the parameter, not the connection given to
    // the constructor.
    return [output, from, to](db::Connection& conn, ReportRows& rows) {
        double goods = 0;
        double vat = 0;
        // Called once per invoice row, so the totals cover exactly the rows added: goods of 100
        // and 200 with VAT of 10 and 20 end as 300 and 30.
        const auto add = [&](const vat_report::VatListingView& row) {
            add_listing_row(rows, row);
            goods += row.goods_value;
            vat += row.vat_amount;
        };
        if (output)
            vat_report::read_output_listing(conn, from, to, add);
        else
            vat_report::read_input_listing(conn, from, to, add);
        return QStringLiteral("Tổng giá trị chưa thuế: %1    Tổng tiền thuế GTGT: %2")
            .arg(numtext::money(goods), numtext::money(vat));
    };
}

// ---------------------------------------------------------------- settlement

VatSettlementReport::VatSettlementReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    // A filed period: the figures filed, the books' reading beside them.
    setup.columns = {text_column(QStringLiteral("Chỉ tiêu")), amount_column(QStringLiteral("Số tiền")),
                     amount_column(QStringLiteral("Sổ sách hiện nay"))};
    // Above the table: whether the period's declaration is the one filed.
    setup.label = Label::info;
    setup.exports =
        plain_export(QStringLiteral("TỔNG HỢP THUẾ GTGT PHẢI NỘP TRONG KỲ"), QStringLiteral("tong_hop_thue_gtgt.pdf"));
    // The note below is appended to the frame's layout, so build() has to run first for it to land
    // under the table.
    build(std::move(setup));
    // This report's note stands under its table.
    layout()->addWidget(
        report_note(QStringLiteral("Lưu ý: Bảng tổng hợp tham khảo để đối chiếu, KHÔNG phải tờ khai "
                                   "chính thức nộp qua HTKK/eTax của Tổng cục Thuế.")));
}

std::optional<ReportQuery> VatSettlementReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // A filed period shows what was filed, line by line beside the books'
        // reading now, which prints and exports with it.
        const vat_report::DeclarationReading d = vat_report::read_declaration(conn, from, to);
        // A filed period fills three cells a line; any other fills two and leaves the third column
        // without a value.
        if (d.filed)
            for (const vat_invoices::ComparedLine& line : vat_invoices::compared_lines(d.filed->figures, d.books))
                rows.text(0, line.label).number(1, line.first).number(2, line.second).add();
        else
            for (const vat_invoices::DeclarationLine& line : vat_invoices::declaration_lines(d.books))
                rows.text(0, line.label).number(1, line.amount).add();
        return vat_report::filed_text(d);
    };
}

// ---------------------------------------------------------------- host

TaxReportsTab::TaxReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    QLabel* note = set_note(
        QStringLiteral("Đây là các báo cáo tham khảo để đối chiếu số liệu. Để XUẤT FILE nộp qua HTKK/eTax của Tổng cục "
                       "Thuế, vào menu <b>Kê khai hóa đơn GTGT</b> ở thanh menu bên trái."));
    // The note's text carries a <b> tag, which needs rich text to show as bold.
    note->setTextFormat(Qt::RichText);
    note->setStyleSheet(QStringLiteral("background:#eff6ff;border:1px solid #bfdbfe;padding:8px;border-radius:4px;"));
    // The callable makes the report without a parent, so whoever calls it has to take the report
    // over.
    add_report(QStringLiteral("Bảng kê hóa đơn GTGT đầu ra"),
               [&] { return new VatListingReport(conn, QStringLiteral("output")); });
    add_report(QStringLiteral("Bảng kê hóa đơn GTGT đầu vào"),
               [&] { return new VatListingReport(conn, QStringLiteral("input")); });
    add_report(QStringLiteral("Tổng hợp thuế GTGT phải nộp"), [&] { return new VatSettlementReport(conn); });
}

}  // namespace ui
