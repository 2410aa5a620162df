#include "ui/tax/vat_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "tax/htkk_export.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/voucher_party_fields.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

void fill_table(QTableWidget* table, const std::vector<vat_report::VatListingRow>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const auto& row = rows[static_cast<size_t>(i)];
        table->setItem(i, 0, date_item(row.date));
        table->setItem(i, 1, new QTableWidgetItem(row.voucher_no));
        table->setItem(i, 2, new QTableWidgetItem(row.partner_name));
        table->setItem(i, 3, new QTableWidgetItem(row.tax_code));
        table->setItem(i, 4, new QTableWidgetItem(row.description));
        table->setItem(i, 5, money_item(row.goods_value));
        table->setItem(i, 6, new QTableWidgetItem(QString::number(row.vat_rate) + QLatin1Char('%')));
        table->setItem(i, 7, money_item(row.vat_amount));
    }
}

VatTab::VatTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Bảng kê tham khảo để đối chiếu khi kê khai thuế GTGT — KHÔNG phải file XML chính thức nộp qua phần mềm "
        "HTKK của Tổng cục Thuế. Có thể xuất CSV để đối chiếu hoặc nhập bổ sung."));
    note->setWordWrap(true);
    layout->addWidget(note);

    const QDate today = app_clock::today();
    from_date = date_box(today.addMonths(-1));
    to_date = date_box(today);
    auto* period_row = new QHBoxLayout;
    period_row->addWidget(new QLabel(QStringLiteral("Từ ngày:")));
    period_row->addWidget(from_date);
    period_row->addWidget(new QLabel(QStringLiteral("Đến ngày:")));
    period_row->addWidget(to_date);
    auto* build = new QPushButton(QStringLiteral("Lập bảng kê"));
    connect(build, &QPushButton::clicked, this, [this] { guard(this, QStringLiteral("Lỗi"), [this] { reload(); }); });
    period_row->addWidget(build);
    period_row->addStretch();
    layout->addLayout(period_row);

    auto add_side = [this, layout](const QString& heading, QTableWidget*& table, QLabel*& total, const QString& kind,
                                   const QString& xml_text) {
        layout->addWidget(new QLabel(heading));
        table = make_table();
        layout->addWidget(table);
        auto* row = new QHBoxLayout;
        total = new QLabel;
        row->addWidget(total);
        auto* csv = new QPushButton(kind == QLatin1String("output") ? QStringLiteral("Xuất CSV đầu ra")
                                                                    : QStringLiteral("Xuất CSV đầu vào"));
        connect(csv, &QPushButton::clicked, this,
                [this, kind] { guard(this, QStringLiteral("Lỗi"), [this, kind] { export_csv(kind); }); });
        row->addWidget(csv);
        auto* xml = new QPushButton(xml_text);
        connect(xml, &QPushButton::clicked, this,
                [this, kind] { guard(this, QStringLiteral("Lỗi"), [this, kind] { export_xml(kind); }); });
        row->addWidget(xml);
        layout->addLayout(row);
    };
    add_side(QStringLiteral("Hóa đơn đầu ra (bán hàng):"), output_table, output_total_label, QStringLiteral("output"),
             QStringLiteral("Xuất XML tham khảo (01-1/GTGT)"));
    add_side(QStringLiteral("Hóa đơn đầu vào (mua hàng):"), input_table, input_total_label, QStringLiteral("input"),
             QStringLiteral("Xuất XML tham khảo (01-2/GTGT)"));
    summary_label = new QLabel;
    layout->addWidget(summary_label);
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

QTableWidget* VatTab::make_table() {
    auto* table = new QTableWidget(0, 8);
    table->setHorizontalHeaderLabels({QStringLiteral("Ngày CT"), QStringLiteral("Số CT"), QStringLiteral("Đối tượng"),
                                      QStringLiteral("MST"), QStringLiteral("Diễn giải"),
                                      QStringLiteral("Giá trị chưa thuế"), QStringLiteral("Thuế suất"),
                                      QStringLiteral("Tiền thuế")});
    table->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMaximumHeight(180);
    return table;
}

void VatTab::reload() {
    const QString from = from_date->date().toString(Qt::ISODate);
    const QString to = to_date->date().toString(Qt::ISODate);
    output_rows = vat_report::output_tax_report(conn, from, to);
    input_rows = vat_report::input_tax_report(conn, from, to);
    fill_table(output_table, output_rows);
    fill_table(input_table, input_rows);
    const double output_total = vat_report::vat_total(output_rows);
    const double input_total = vat_report::vat_total(input_rows);
    output_total_label->setText(QStringLiteral("Tổng thuế GTGT đầu ra: ") + numtext::money(output_total));
    input_total_label->setText(QStringLiteral("Tổng thuế GTGT đầu vào: ") + numtext::money(input_total));
    const double difference = output_total - input_total;
    summary_label->setText(
        difference >= 0 ? QStringLiteral("Thuế GTGT còn phải nộp trong kỳ: ") + numtext::money(difference)
                        : QStringLiteral("Thuế GTGT còn được khấu trừ chuyển kỳ sau: ") + numtext::money(-difference));
}

void VatTab::set_fiscal_year(int year) {
    from_date->setDate(QDate(year, 1, 1));
    to_date->setDate(QDate(year, 12, 31));
    guard(this, QStringLiteral("Lỗi"), [this] { reload(); });
}

void VatTab::export_csv(const QString& kind) {
    const bool output = kind == QLatin1String("output");
    const auto& rows = output ? output_rows : input_rows;
    if (rows.empty()) {
        prompts().information(this, QStringLiteral("Không có dữ liệu"),
                              QStringLiteral("Không có hóa đơn nào trong kỳ để xuất."));
        return;
    }
    const QString path = prompts().save_file(
        this, QStringLiteral("Lưu file CSV"),
        output ? QStringLiteral("bang_ke_hoa_don_dau_ra.csv") : QStringLiteral("bang_ke_hoa_don_dau_vao.csv"),
        QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    vat_report::export_csv(rows, path);
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã xuất file:\n") + path);
}

void VatTab::export_xml(const QString& kind) {
    const bool output = kind == QLatin1String("output");
    const QString from = from_date->date().toString(Qt::ISODate);
    const QString to = to_date->date().toString(Qt::ISODate);
    if (!prompts().question(
            this, QStringLiteral("Lưu ý quan trọng"),
            QStringLiteral("File XML này CHỈ MANG TÍNH THAM KHẢO theo đúng cột dữ liệu của mẫu bảng kê 01-1/GTGT và "
                           "01-2/GTGT, KHÔNG PHẢI file chính thức của phần mềm HTKK/eTax (cấu trúc thẻ nội bộ của HTKK "
                           "là định dạng riêng không được công bố đầy đủ).\n\nKHÔNG nộp trực tiếp file này lên hệ "
                           "thống thuế. Chỉ dùng để đối chiếu số liệu hoặc nhập tay lại vào phần mềm HTKK chính "
                           "thức.\n\nBạn có muốn tiếp tục xuất file không?")))
        return;
    const QString name = (output ? QStringLiteral("bang_ke_01-1-GTGT_") : QStringLiteral("bang_ke_01-2-GTGT_")) + from +
                         QLatin1Char('_') + to + QStringLiteral(".xml");
    const QString path =
        prompts().save_file(this, QStringLiteral("Lưu file XML tham khảo"), name, QStringLiteral("XML (*.xml)"));
    if (path.isEmpty()) return;
    const int count = output ? htkk_export::export_output_htkk(conn, from, to, path)
                             : htkk_export::export_input_htkk(conn, from, to, path);
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã xuất %1 hóa đơn vào file tham khảo:\n").arg(count) + path);
}

}  // namespace ui
