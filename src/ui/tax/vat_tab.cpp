/*
 * Shows the output and input VAT listings of one period and works out the tax payable or carried
 * forward from them. A request goes through on_show_ to _start_load, which starts one loader per
 * side; each worker fills its rows and a Read of its own, and _side_loaded takes that over when
 * the load ends. The side that ends last fills the joint labels, and only if both sides show the
 * same period. The CSV export follows the period shown, the XML export the dates in the boxes;
 * both ask first when the filed declaration differs from the books.
 */
#include "ui/tax/vat_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "core/vat_invoices_declaration.h"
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
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include <charconv>
#include <cmath>
#include <memory>

namespace ui {

namespace {

const QString LOAD_FAILED = QStringLiteral("Lỗi");

}  // namespace

// The cells must follow the order of listing_columns: columns 0 to 6 are filled by counting up,
// and the last statement places description, goods value, rate, VAT and note at 7 to 11. A column
// added to one function has to be added to the other, and LISTING_DESCRIPTION_COLUMN moved if it
// comes before the description.
void add_listing_row(ReportRows& rows, const vat_report::VatListingView& row) {
    int column = 0;
    rows.text(column++, row.date).text(column++, row.voucher_no);
    rows.text(column++, row.invoice_serial).text(column++, row.invoice_no).text(column++, row.invoice_date);
    rows.text(column++, row.partner_name).text(column++, row.tax_code);
    // A rate in percent shows with its sign ("10%"); a mark ("KCT") as it is
    // written; a rate the books do not tell stays empty.
    char rate[24];
    size_t length = 0;
    // The empty test guards front(), and the cast keeps isdigit defined for bytes above 127, as in
    // accented UTF-8 text. Only the first character decides: "10" counts as a rate, "KCT" as a
    // mark.
    const bool numeric = !row.rate_text.empty() && std::isdigit(static_cast<unsigned char>(row.rate_text.front()));
    // The bound keeps a place for the sign: at most 22 characters are copied, and the sign makes
    // 23 of the 24 bytes. The buffer has no terminating zero, so its text is always taken together
    // with length.
    if (row.rate_text.size() < sizeof rate - 1) {
        std::copy(row.rate_text.begin(), row.rate_text.end(), rate);
        length = row.rate_text.size();
        if (numeric) rate[length++] = '%';
    }
    rows.text(column, row.description)
        .number(column + 1, row.goods_value)
        .text(column + 2, std::string_view(rate, length))
        .number(column + 3, row.vat_amount)
        .text(column + 4, row.note)
        .add();
}

std::vector<ReportColumn> listing_columns(const QString& vat_header) {
    return {date_column(QStringLiteral("Ngày CT")),
            text_column(QStringLiteral("Số CT")),
            text_column(QStringLiteral("Ký hiệu HĐ")),
            text_column(QStringLiteral("Số HĐ")),
            date_column(QStringLiteral("Ngày HĐ")),
            text_column(QStringLiteral("Đối tượng")),
            text_column(QStringLiteral("MST")),
            text_column(QStringLiteral("Diễn giải")),
            amount_column(QStringLiteral("Giá trị chưa thuế")),
            text_column(QStringLiteral("Thuế suất")),
            amount_column(vat_header),
            text_column(QStringLiteral("Ghi chú"))};
}

// Builds the section from top to bottom, as each widget lands in the layout in the order it is
// added, and ends by asking for the first load.
VatTab::VatTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Bảng kê tham khảo để đối chiếu khi kê khai thuế GTGT — KHÔNG phải file XML chính thức nộp qua phần mềm "
        "HTKK của Tổng cục Thuế. Có thể xuất CSV để đối chiếu hoặc nhập bổ sung."));
    note->setWordWrap(true);
    layout->addWidget(note);

    const QDate today = app_clock::today();
    // addMonths keeps to the target month's last day where the day does not exist there: on 31
    // March the period starts on 28 February, or on the 29th in a leap year.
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

    // Builds one listing with its total and buttons. The table, model and total arguments are
    // references to the member pointers, which are set here; the same widgets also go into the
    // Side that the loading code works with.
    auto add_side = [this, layout](const QString& heading, QTableView*& table, ReportModel*& model, QLabel*& total,
                                   const QString& kind, const QString& xml_text) {
        layout->addWidget(new QLabel(heading));
        table = make_table();
        // The cast holds because make_table sets a ReportModel directly on the view; a proxy model
        // put in between would break it.
        model = static_cast<ReportModel*>(table->model());
        layout->addWidget(table);
        auto* row = new QHBoxLayout;
        total = new QLabel;
        row->addWidget(total);
        const bool output = kind == QLatin1String("output");
        auto* csv = new QPushButton(output ? QStringLiteral("Xuất CSV đầu ra") : QStringLiteral("Xuất CSV đầu vào"));
        connect(csv, &QPushButton::clicked, this,
                [this, kind] { guard(this, QStringLiteral("Lỗi"), [this, kind] { export_csv(kind); }); });
        row->addWidget(csv);
        Side& side = _side(output);
        // The loader writes into this side's model only, so the two sides can load at the same
        // time.
        side.loader = new ReportLoader(this->conn, model, this);
        side.total = total;
        side.csv = csv;
        // The ending ": " is relied on: _side_loaded cuts these two characters off to put the
        // words for a filed period in between.
        side.total_text =
            output ? QStringLiteral("Tổng thuế GTGT đầu ra: ") : QStringLiteral("Tổng thuế GTGT đầu vào: ");
        auto* xml = new QPushButton(xml_text);
        connect(xml, &QPushButton::clicked, this,
                [this, kind] { guard(this, QStringLiteral("Lỗi"), [this, kind] { export_xml(kind); }); });
        row->addWidget(xml);
        layout->addLayout(row);
    };
    add_side(QStringLiteral("Hóa đơn đầu ra (bán hàng):"), output_table, output_model, output_total_label,
             QStringLiteral("output"), QStringLiteral("Xuất XML tham khảo (01-1/GTGT)"));
    add_side(QStringLiteral("Hóa đơn đầu vào (mua hàng):"), input_table, input_model, input_total_label,
             QStringLiteral("input"), QStringLiteral("Xuất XML tham khảo (01-2/GTGT)"));
    carried_in_label = new QLabel;
    layout->addWidget(carried_in_label);
    summary_label = new QLabel;
    layout->addWidget(summary_label);
    filed_label = new QLabel;
    filed_label->setWordWrap(true);
    // Plain text keeps any markup characters in the filing text from being read as formatting.
    filed_label->setTextFormat(Qt::PlainText);
    layout->addWidget(filed_label);
    comparison_table = new QTableWidget(0, 3);
    comparison_table->setHorizontalHeaderLabels(
        {QStringLiteral("Chỉ tiêu"), QStringLiteral("Tờ khai đã lưu"), QStringLiteral("Sổ sách hiện nay")});
    comparison_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    comparison_table->verticalHeader()->setVisible(false);
    comparison_table->setMaximumHeight(180);
    // Stays hidden until _side_loaded finds a filed period whose books now differ.
    comparison_table->setVisible(false);
    layout->addWidget(comparison_table);
    // Made after all the widgets and both sides, because the reload below may start a load at
    // once, and that load uses them.
    on_show_ = new LoadOnShow(this, LOAD_FAILED, [this] { _start_load(); });
    guard(this, LOAD_FAILED, [this] { reload(); });
}

QTableView* VatTab::make_table() {
    auto* table = new QTableView();
    auto* model = new ReportModel(table);
    model->set_columns(listing_columns(QStringLiteral("Tiền thuế")));
    table->setModel(model);
    // Needs the model and its columns in place, since the header has no section 7 before that.
    // Counted from zero, 7 is "Diễn giải"; Interactive lets the user drag its width.
    table->horizontalHeader()->setSectionResizeMode(LISTING_DESCRIPTION_COLUMN, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMaximumHeight(180);
    return table;
}

VatTab::Side& VatTab::_side(bool output) { return output ? output_ : input_; }

// Only asks for a load. The dates are read when _start_load runs, so a request that waited for the
// show uses what the boxes hold by then.
void VatTab::reload() { on_show_->request(); }

bool VatTab::has_pending_load() const { return on_show_->pending(); }

// The waiting load has to be started first; otherwise the two waits would find nothing of it to
// wait for.
void VatTab::finish_load() {
    on_show_->run_pending();
    output_.loader->wait();
    input_.loader->wait();
}

// Reads the dates once for both sides, so the two listings of one run always carry the same period
// and can be matched in _side_loaded.
void VatTab::_start_load() {
    const std::pair<QString, QString> period{from_date->date().toString(Qt::ISODate),
                                             to_date->date().toString(Qt::ISODate)};
    for (const bool output : {true, false}) {
        Side& side = _side(output);
        // The worker leaves its sums here; the GUI thread takes them once the load has ended.
        auto read = std::make_shared<Read>();
        // The worker's function does not capture this: it uses the connection handed to it, copies
        // of the dates, the rows and its own Read, and so stays clear of the widgets and of the
        // sums still on display.
        side.loader->start(
            [output, period, read](db::Connection& conn, ReportRows& rows) {
                const auto add = [&rows, &read](const vat_report::VatListingView& row) {
                    add_listing_row(rows, row);
                    read->vat += row.vat_amount;
                    // Counted here so that export_csv can tell an empty listing without asking the
                    // table.
                    ++read->rows;
                };
                if (output) {
                    vat_report::read_output_listing(conn, period.first, period.second, add);
                } else {
                    vat_report::read_input_listing(conn, period.first, period.second, add);
                    // One reading of the declaration serves both sides; _side_loaded takes it from
                    // the input side, whichever side ends last.
                    read->declaration = vat_report::read_declaration(conn, period.first, period.second);
                }
                return QString();
            },
            [this, &side, read, period](const ReportLoader::Outcome& outcome) {
                _side_loaded(side, outcome, *read, period);
            });
        // Keeps the CSV button off while this side loads; _side_loaded turns it on again.
        side.csv->setEnabled(!side.loader->running());
    }
}

// Runs once for each side's load. The side that ends first updates only its own total and stops at
// the running test; the one that ends last goes on to the joint figures.
void VatTab::_side_loaded(Side& side, const ReportLoader::Outcome& outcome, const Read& read,
                          const std::pair<QString, QString>& period) {
    side.csv->setEnabled(true);
    if (outcome.kind == ReportLoader::Outcome::Kind::done) {
        // The sums and the period are replaced together and only by a complete load, so after a
        // failed one they still describe the rows that stay in the table.
        side.shown_read = read;
        side.shown = period;
        // Puts the plain wording back, which matters after a filed period had changed this label.
        side.total->setText(side.total_text + numtext::money(read.vat));
    }
    // The payable needs both listings of one period: none while a side runs,
    // failed or shows another period.
    if (output_.loader->running() || input_.loader->running()) return;
    // Cleared before the test below, so that no figures of an earlier period stay when the two
    // sides do not match.
    summary_label->clear();
    carried_in_label->clear();
    filed_label->clear();
    comparison_table->setRowCount(0);
    comparison_table->setVisible(false);
    // If output still shows January after a failed load while input shows February, nothing is
    // worked out. Before the first load both periods are empty and therefore equal, which the
    // second test rules out.
    if (output_.shown == input_.shown && !output_.shown.first.isEmpty()) {
        const Read& in = input_.shown_read;
        // A filed period shows what was filed; any other the listings shown.
        const vat_report::DeclarationReading& reading = in.declaration;
        const vat_report::VatDeclaration& figures = reading.shown();
        // Without a filing the tax comes from the sums of the rows on display, so it agrees with
        // the totals above it; carried-in credit and corrections come from the declaration in both
        // cases.
        const double output = reading.filed ? figures.output : output_.shown_read.vat;
        const double input = reading.filed ? figures.input : in.vat;
        // A filed period's totals are the filing's, the listings' beside
        // them where the books now read otherwise.
        if (reading.filed)
            for (const auto& [side, filed] : {std::pair<Side*, double>{&output_, output}, {&input_, input}}) {
                // "Tổng thuế GTGT đầu ra: " → "Tổng thuế GTGT đầu ra theo tờ khai đã lưu: "
                QString text =
                    side->total_text.chopped(2) + QStringLiteral(" theo tờ khai đã lưu: ") + numtext::money(filed);
                if (std::fabs(filed - side->shown_read.vat) >= 0.5)
                    text += QStringLiteral(" (bảng kê trên theo sổ sách hiện nay: %1)")
                                .arg(numtext::money(side->shown_read.vat));
                // Replaces the listing's own sum on both sides. With 1000 filed and 1200 in the
                // listing, the label gives 1000 and adds 1200 in brackets; a gap under 0.5 adds
                // nothing.
                side->total->setText(text);
            }
        const double carried_in = figures.carried_in;
        // Output 100, input 60, carried in 10, increase 5 and decrease 2 give 100 - 60 - 10 + 5 -
        // 2 = 33 payable. Output 50 against input 80 with nothing else gives -30, a credit of 30
        // for the next period.
        const double due = output - input - carried_in + figures.increase - figures.decrease;
        QString carried =
            QStringLiteral("Thuế GTGT còn được khấu trừ kỳ trước chuyển sang: ") + numtext::money(carried_in);
        // Corrections on the VAT accounts, which no listing holds.
        if (figures.increase != 0)
            carried += QStringLiteral("\nĐiều chỉnh giảm thuế GTGT được khấu trừ (tăng số phải nộp): ") +
                       numtext::money(figures.increase);
        if (figures.decrease != 0)
            carried += QStringLiteral("\nĐiều chỉnh tăng thuế GTGT được khấu trừ (giảm số phải nộp): ") +
                       numtext::money(figures.decrease);
        carried_in_label->setText(carried);
        filed_label->setText(vat_report::filed_text(reading));
        if (reading.supplementary_due()) {
            // Dereferencing filed relies on supplementary_due() being true only for a filed
            // period.
            const auto lines = vat_invoices::compared_lines(reading.filed->figures, reading.books);
            comparison_table->setRowCount(static_cast<int>(lines.size()));
            for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
                const auto& line = lines[static_cast<size_t>(i)];
                // A line without a code would begin with the joining space; trimmed() removes it.
                comparison_table->setItem(i, 0,
                                          new QTableWidgetItem((line.code + QLatin1Char(' ') + line.label).trimmed()));
                comparison_table->setItem(i, 1, money_item(line.first));
                comparison_table->setItem(i, 2, money_item(line.second));
            }
            comparison_table->setVisible(true);
        }
        // Zero counts as payable. The other branch turns the sign, so a due of -30 is written as a
        // credit of 30.
        summary_label->setText(due >= 0 ? QStringLiteral("Thuế GTGT còn phải nộp trong kỳ: ") + numtext::money(due)
                                        : QStringLiteral("Thuế GTGT còn được khấu trừ chuyển kỳ sau: ") +
                                              numtext::money(0.0 - due));
    }
    if (outcome.kind == ReportLoader::Outcome::Kind::failed)
        guard(this, LOAD_FAILED, [&] { std::rethrow_exception(outcome.error); });
}

// Sets both dates before the one request, so a single load covers the whole year, for 2024 from
// 2024-01-01 to 2024-12-31. Changing a date box alone loads nothing here.
void VatTab::set_fiscal_year(int year) {
    from_date->setDate(QDate(year, 1, 1));
    to_date->setDate(QDate(year, 12, 31));
    guard(this, LOAD_FAILED, [this] { reload(); });
}

// Exports what the table shows, not what the boxes say: dates edited since the last load have no
// effect until the listing is built again.
void VatTab::export_csv(const QString& kind) {
    finish_load();
    const bool output = kind == QLatin1String("output");
    const Side& side = _side(output);
    // The count is also zero before the first complete load, so past this point the period shown
    // is not empty.
    if (side.shown_read.rows == 0) {
        prompts().information(this, QStringLiteral("Không có dữ liệu"),
                              QStringLiteral("Không có hóa đơn nào trong kỳ để xuất."));
        return;
    }
    // The listing of the period shown, read again for its file.
    const auto& [from, to] = side.shown;
    if (!confirm_listing_of(from, to)) return;
    const QString path = prompts().save_file(
        this, QStringLiteral("Lưu file CSV"),
        output ? QStringLiteral("bang_ke_hoa_don_dau_ra.csv") : QStringLiteral("bang_ke_hoa_don_dau_vao.csv"),
        QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    // Goes back to the database through the section's own connection, so the file holds the books
    // as they are now, even if they changed after the table was filled.
    vat_report::export_csv(
        output ? vat_report::output_tax_report(conn, from, to) : vat_report::input_tax_report(conn, from, to), path);
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã xuất file:\n") + path);
}

// Reads the declaration afresh instead of using the one loaded, so a filing made since then
// counts. Without a difference the left side of the || is already true and no question appears.
bool VatTab::confirm_listing_of(const QString& from, const QString& to) {
    const std::optional<QString> differs =
        vat_report::listing_differs_text(vat_report::read_declaration(conn, from, to));
    return !differs || prompts().question(this, QStringLiteral("Bảng kê khác tờ khai đã lưu"),
                                          *differs + QStringLiteral("\n\nVẫn xuất file?"), true);
}

// Unlike the CSV export it neither waits for a load nor looks at the rows shown; it works from the
// dates in the boxes. The reference notice comes first, then the question about a differing
// declaration, and refusing either one writes nothing.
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
    if (!confirm_listing_of(from, to)) return;
    // Both dates go into the name, so files of different periods do not share one:
    // "bang_ke_01-1-GTGT_2024-01-01_2024-03-31.xml" for the output listing of a first quarter.
    const QString name = (output ? QStringLiteral("bang_ke_01-1-GTGT_") : QStringLiteral("bang_ke_01-2-GTGT_")) + from +
                         QLatin1Char('_') + to + QStringLiteral(".xml");
    const QString path =
        prompts().save_file(this, QStringLiteral("Lưu file XML tham khảo"), name, QStringLiteral("XML (*.xml)"));
    if (path.isEmpty()) return;
    const int count = output ? htkk_export::export_output_htkk(conn, from, to, path)
                             : htkk_export::export_input_htkk(conn, from, to, path);
    // The path is joined on after arg(), so a "%1" inside a file name is left as it is.
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã xuất %1 hóa đơn vào file tham khảo:\n").arg(count) + path);
}

}  // namespace ui
