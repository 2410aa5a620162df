#include "ui/reports/production_reports_tab.h"

#include "core/numtext.h"
#include "production/bom.h"

namespace ui {
namespace {

ReportExport named(const QString& title, const QString& pdf_name) {
    ReportExport exports;
    exports.title = title;
    exports.pdf_name = pdf_name;
    exports.xlsx_name = xlsx_name_for(pdf_name);
    return exports;
}

}  // namespace

BomListReport::BomListReport(db::Connection& conn) : ReportFrame(conn) {
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
                     text_column(QStringLiteral("Mã NVL")), text_column(QStringLiteral("Tên NVL")),
                     text_column(QStringLiteral("Định mức"))};
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.year = Year::ignored;
    setup.exports = named(QStringLiteral("BẢNG KÊ ĐỊNH MỨC SẢN PHẨM"), QStringLiteral("bang_ke_dinh_muc_sp.pdf"));
    build(std::move(setup));
}

std::optional<ReportQuery> BomListReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        for (const db::Row& norm : bom::list_bom(conn))
            rows.text(0, norm.text(QStringLiteral("product_code")))
                .text(1, norm.text(QStringLiteral("product_name")))
                .text(2, norm.text(QStringLiteral("material_code")))
                .text(3, norm.text(QStringLiteral("material_name")))
                .text(4, numtext::money(norm.real(QStringLiteral("standard_qty")), 4) + QStringLiteral(" ") +
                             norm.text(QStringLiteral("material_unit")) + QStringLiteral(" / ") +
                             norm.text(QStringLiteral("product_unit")))
                .add();
        return QString();
    };
}

StandardVsActualByOrderReport::StandardVsActualByOrderReport(db::Connection& conn) : ReportFrame(conn) {
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Lệnh SX")),
                     text_column(QStringLiteral("Mã SP")),
                     text_column(QStringLiteral("Tên SP")),
                     quantity_column(QStringLiteral("SL kế hoạch")),
                     amount_column(QStringLiteral("Giá thành định mức")),
                     amount_column(QStringLiteral("Giá thành thực tế")),
                     amount_column(QStringLiteral("Chênh lệch"))};
    setup.label = Label::summary;
    setup.exports = named(QStringLiteral("BẢNG SO SÁNH GIÁ THÀNH ĐỊNH MỨC (KẾ HOẠCH)"),
                          QStringLiteral("bang_so_sanh_gia_thanh_dinh_muc.pdf"));
    build(std::move(setup));
}

std::optional<ReportQuery> StandardVsActualByOrderReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        int count = 0;
        for (const bom::OrderComparison& c : bom::standard_vs_actual_by_order(conn, from, to)) {
            rows.text(0, c.order_no)
                .text(1, c.product_code)
                .text(2, c.product_name)
                .number(3, c.planned_quantity)
                .number(4, c.standard_total)
                .number(5, c.actual_total)
                .number(6, c.variance)
                .add();
            ++count;
        }
        return QStringLiteral("Số lệnh SX có định mức: %1").arg(count);
    };
}

StandardVsActualByProductReport::StandardVsActualByProductReport(db::Connection& conn) : ReportFrame(conn) {
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Mã SP")),
                     text_column(QStringLiteral("Tên SP")),
                     text_column(QStringLiteral("Số lệnh SX")),
                     amount_column(QStringLiteral("Giá thành định mức")),
                     amount_column(QStringLiteral("Giá thành thực tế")),
                     amount_column(QStringLiteral("Chênh lệch"))};
    setup.label = Label::summary;
    setup.exports = named(QStringLiteral("BẢNG TỔNG HỢP CHI PHÍ THEO ĐỊNH MỨC"),
                          QStringLiteral("bang_tong_hop_cp_theo_dinh_muc.pdf"));
    build(std::move(setup));
}

std::optional<ReportQuery> StandardVsActualByProductReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        int count = 0;
        for (const bom::ProductComparison& c : bom::standard_vs_actual_by_product(conn, from, to)) {
            rows.text(0, c.product_code)
                .text(1, c.product_name)
                .text(2, QString::number(c.order_count))
                .number(3, c.standard_total)
                .number(4, c.actual_total)
                .number(5, c.variance)
                .add();
            ++count;
        }
        return QStringLiteral("Số sản phẩm có định mức: %1").arg(count);
    };
}

}  // namespace ui
