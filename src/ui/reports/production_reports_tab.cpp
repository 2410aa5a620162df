#include "ui/reports/production_reports_tab.h"

#include "core/numtext.h"
#include "production/bom.h"
#include "reports/production_reports.h"

#include <QComboBox>

namespace ui {

QComboBox* make_order_combo(db::Connection& conn, bool include_all) {
    auto* combo = new QComboBox;
    if (include_all) combo->addItem(QStringLiteral("(Tất cả lệnh sản xuất)"), QVariant());
    for (const production_reports::OrderChoice& order : production_reports::order_choices(conn))
        combo->addItem(QStringLiteral("%1 (%2 - %3)").arg(order.order_no, order.product_code, order.product_name),
                       order.id);
    return combo;
}

std::optional<qint64> chosen_id(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toLongLong();
}

ReportFrame::Setup production_setup(std::vector<ReportColumn> columns, const QString& title, const QString& pdf_name,
                                    QComboBox* order_combo) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    if (order_combo) setup.pickers_before = {{QStringLiteral("Lệnh sản xuất:"), order_combo}};
    setup.label = ReportFrame::Label::summary;
    setup.exports.title = title;
    setup.exports.pdf_name = pdf_name;
    setup.exports.xlsx_name = xlsx_name_for(pdf_name);
    return setup;
}

BomListReport::BomListReport(db::Connection& conn) : ReportFrame(conn) {
    Setup setup =
        production_setup({text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
                          text_column(QStringLiteral("Mã NVL")), text_column(QStringLiteral("Tên NVL")),
                          text_column(QStringLiteral("Định mức"))},
                         QStringLiteral("BẢNG KÊ ĐỊNH MỨC SẢN PHẨM"), QStringLiteral("bang_ke_dinh_muc_sp.pdf"));
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.year = Year::ignored;
    setup.label = Label::none;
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
    build(production_setup(
        {text_column(QStringLiteral("Lệnh SX")), text_column(QStringLiteral("Mã SP")),
         text_column(QStringLiteral("Tên SP")), quantity_column(QStringLiteral("SL kế hoạch")),
         amount_column(QStringLiteral("Giá thành định mức")), amount_column(QStringLiteral("Giá thành thực tế")),
         amount_column(QStringLiteral("Chênh lệch"))},
        QStringLiteral("BẢNG SO SÁNH GIÁ THÀNH ĐỊNH MỨC (KẾ HOẠCH)"),
        QStringLiteral("bang_so_sanh_gia_thanh_dinh_muc.pdf")));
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
    build(production_setup(
        {text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
         text_column(QStringLiteral("Số lệnh SX")), amount_column(QStringLiteral("Giá thành định mức")),
         amount_column(QStringLiteral("Giá thành thực tế")), amount_column(QStringLiteral("Chênh lệch"))},
        QStringLiteral("BẢNG TỔNG HỢP CHI PHÍ THEO ĐỊNH MỨC"), QStringLiteral("bang_tong_hop_cp_theo_dinh_muc.pdf")));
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
