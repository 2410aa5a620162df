/*
 * Puts three separate matters on one screen: the company's particulars and signers, the VAT filing
 * kind of a chosen year, and the sample data. Each has its own function that reads the stored
 * state into the widgets; the constructor calls all three at its end, and the filing and sample
 * parts call theirs again after a change. The actions let their exceptions through, and the
 * guard() around each signal handler reports them. The particulars are the work tracked as
 * unsaved, and both load() and save() end that state through work_saved(). The filing group is
 * kept out of the tracking.
 */
#include "ui/admin/company_info_tab.h"
#include "core/date_utils.h"

#include "admin/sample_data.h"
#include "core/app_clock.h"
#include "core/db_company.h"
#include "core/vat_filing.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

// Built once, on the first call, and then shared by reference. The entry without a value must stay
// first, because load() falls back to index 0. The labels can be reworded, but the second values
// are what save() stores and load() looks up, so a changed value would no longer match the data
// already saved.
const std::vector<std::pair<QString, QString>>& LOAI_HINH_OPTIONS() {
    static const std::vector<std::pair<QString, QString>> options = {
        {QStringLiteral("-- Chưa xác định --"), QString()},
        {QStringLiteral("Hộ kinh doanh (HKD)"), QStringLiteral("hkd")},
        {QStringLiteral("Doanh nghiệp"), QStringLiteral("doanh_nghiep")},
    };
    return options;
}

CompanyInfoTab::CompanyInfoTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    loai_hinh_combo = new QComboBox;
    // The stored value travels as item data, so load() and save() never depend on the label or its
    // place in the list.
    for (const auto& [label, value] : LOAI_HINH_OPTIONS()) loai_hinh_combo->addItem(label, value);

    name_input = new QLineEdit;
    address_input = new QLineEdit;
    tax_code_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tên đơn vị:"), name_input);
    form->addRow(QStringLiteral("Địa chỉ:"), address_input);
    form->addRow(QStringLiteral("Mã số thuế:"), tax_code_input);
    form->addRow(QStringLiteral("Loại hình đơn vị:"), loai_hinh_combo);
    auto* type_note = new QLabel(QStringLiteral(
        "Chọn \"Doanh nghiệp\" sẽ ẩn menu \"Hệ thống báo cáo HKD và DNSSN\" (chỉ áp dụng cho hộ kinh doanh/DN siêu "
        "nhỏ) khỏi thanh menu chính."));
    type_note->setWordWrap(true);
    form->addRow(QString(), type_note);
    layout->addLayout(form);

    auto* signers_note =
        new QLabel(QStringLiteral("Người ký duyệt (sẽ điền sẵn tên vào khung ký tên trên phiếu/báo cáo in PDF):"));
    signers_note->setWordWrap(true);
    layout->addWidget(signers_note);
    director_input = new QLineEdit;
    chief_accountant_input = new QLineEdit;
    accountant_input = new QLineEdit;
    cashier_input = new QLineEdit;
    warehouse_keeper_input = new QLineEdit;
    auto* signers = new QFormLayout;
    signers->addRow(QStringLiteral("Giám đốc/Tổng Giám đốc:"), director_input);
    signers->addRow(QStringLiteral("Kế toán trưởng:"), chief_accountant_input);
    signers->addRow(QStringLiteral("Kế toán viên:"), accountant_input);
    signers->addRow(QStringLiteral("Thủ quỹ:"), cashier_input);
    signers->addRow(QStringLiteral("Thủ kho:"), warehouse_keeper_input);
    layout->addLayout(signers);

    auto* save_btn = new QPushButton(QStringLiteral("Lưu thông tin đơn vị"));
    connect(save_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save(); }); });
    layout->addWidget(save_btn);

    auto* filing = new QGroupBox(QStringLiteral("Kỳ kê khai thuế GTGT"));
    // Saved by its own button, year by year: the year shown is a choice of
    // what to show, not work of the form.
    filing->setProperty(NOT_WORK_PROPERTY, true);
    auto* filing_layout = new QVBoxLayout(filing);
    auto* filing_note = new QLabel(QStringLiteral(
        "Đơn vị kê khai thuế GTGT theo tháng hoặc theo quý, chọn cho từng năm (mặc định theo tháng). Khi khóa sổ, tờ "
        "khai của các kỳ theo cách đã chọn được lưu lại. Chỉ đổi được kỳ kê khai của năm chưa khóa sổ."));
    filing_note->setWordWrap(true);
    filing_layout->addWidget(filing_note);
    auto* filing_row = new QHBoxLayout;
    // The lowest year offered is the one after FIRST_DATE's: if that date lay in 2000, the box
    // would start at 2001. It opens on the current year.
    filing_year_input = whole_number_box(date_utils::FIRST_DATE.year() + 1, date_utils::LAST_DATE.year(),
                                         app_clock::today().year(), false);
    filing_kind_combo = new QComboBox;
    // The item data is the bool that vat_filing works with, true meaning quarterly. load_filing()
    // finds the entry by it and save_filing() reads it back, so both must keep this type.
    filing_kind_combo->addItem(QStringLiteral("Theo tháng"), false);
    filing_kind_combo->addItem(QStringLiteral("Theo quý"), true);
    auto* filing_btn = new QPushButton(QStringLiteral("Lưu kỳ kê khai"));
    connect(filing_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save_filing(); }); });
    // Each change of the year reads that year's stored kind again, so a kind picked but not saved
    // for the year before is dropped. The handler also writes to filing_status, which is created
    // further down: code must not change the year before then.
    connect(filing_year_input, &QDoubleSpinBox::valueChanged, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { load_filing(); }); });
    filing_row->addWidget(new QLabel(QStringLiteral("Năm:")));
    filing_row->addWidget(filing_year_input);
    filing_row->addWidget(new QLabel(QStringLiteral("Kê khai:")));
    filing_row->addWidget(filing_kind_combo);
    filing_row->addWidget(filing_btn);
    filing_row->addStretch(1);
    filing_layout->addLayout(filing_row);
    filing_status = new QLabel;
    filing_status->setWordWrap(true);
    filing_layout->addWidget(filing_status);
    layout->addWidget(filing);

    auto* group = new QGroupBox(QStringLiteral("Dữ liệu mẫu (1 tuần bán hàng của cửa hàng tạp hóa)"));
    auto* group_layout = new QVBoxLayout(group);
    sample_status = new QLabel;
    sample_status->setWordWrap(true);
    group_layout->addWidget(sample_status);
    auto* buttons = new QHBoxLayout;
    load_sample_btn = new QPushButton(QStringLiteral("Nạp dữ liệu mẫu"));
    connect(load_sample_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể nạp dữ liệu mẫu"), [this] { load_sample(); }); });
    remove_sample_btn = new QPushButton(QStringLiteral("Xóa toàn bộ dữ liệu mẫu"));
    connect(remove_sample_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể xóa dữ liệu mẫu"), [this] { remove_sample(); }); });
    buttons->addWidget(load_sample_btn);
    buttons->addWidget(remove_sample_btn);
    buttons->addStretch(1);
    group_layout->addLayout(buttons);
    layout->addWidget(group);
    layout->addStretch(1);

    // What is typed and not saved is asked about before the screen closes.
    track_unsaved_work(this, [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save(); }); });
    // These calls come last because they fill widgets made above. load() also has to follow the
    // start of the tracking: it ends with work_saved(), so the values just read from the data file
    // do not count as typing.
    load();
    load_filing();
    refresh_sample_state();
}

// Shows the stored state only and saves nothing. It serves the opening of the screen, a change of
// year, and both outcomes of save_filing().
void CompanyInfoTab::load_filing() {
    const bool quarterly = vat_filing::quarterly(conn, filing_year_input->whole());
    // Both bool values are in the combo, so the search finds an entry for either.
    filing_kind_combo->setCurrentIndex(filing_kind_combo->findData(quarterly));
    QStringList years;
    for (const int year : vat_filing::quarterly_years(conn)) years << QString::number(year);
    // With 2023 and 2025 filed quarterly the label lists "2023, 2025" and says that the other
    // years are monthly; an empty list gets a sentence of its own.
    filing_status->setText(years.isEmpty()
                               ? QStringLiteral("Mọi năm đều kê khai theo tháng.")
                               : QStringLiteral("Các năm kê khai theo quý: %1; các năm khác kê khai theo tháng.")
                                     .arg(years.join(QStringLiteral(", "))));
}

void CompanyInfoTab::save_filing() {
    // The year and kind are copied before the write, so the message at the end names what was
    // saved whatever load_filing() does to the widgets meanwhile.
    const int year = filing_year_input->whole();
    const bool quarterly = filing_kind_combo->currentData().toBool();
    try {
        vat_filing::set_quarterly(conn, year, quarterly);
    } catch (...) {
        load_filing();  // the year's kind as it stands
        // Passed on so that the button's guard() can show the reason. Without it the combo would
        // jump back unexplained and the success message below would follow.
        throw;
    }
    load_filing();
    prompts().information(
        this, QStringLiteral("Thành công"),
        QStringLiteral("Năm %1 kê khai thuế GTGT %2.").arg(year).arg(vat_filing::kind_text(quarterly)));
}

// Overwrites every box with the stored particulars, so anything typed and not saved is lost when
// this is called.
void CompanyInfoTab::load() {
    const db::CompanyInfo info = db::get_company_info(conn);
    name_input->setText(info.company_name);
    address_input->setText(info.address);
    tax_code_input->setText(info.tax_code);
    director_input->setText(info.director);
    chief_accountant_input->setText(info.chief_accountant);
    accountant_input->setText(info.accountant);
    cashier_input->setText(info.cashier);
    warehouse_keeper_input->setText(info.warehouse_keeper);
    // findData gives -1 for a stored type that is not among the options; the first entry, "-- Chưa
    // xác định --", is shown then.
    const int index = loai_hinh_combo->findData(info.loai_hinh_don_vi);
    loai_hinh_combo->setCurrentIndex(index < 0 ? 0 : index);
    // The boxes were filled by code, not by the user, so the form is marked as having nothing to
    // save.
    work_saved(this);
}

// One query decides both buttons and the text, so exactly one button is enabled at a time. While
// sample data is present it can only be removed, which keeps a second load from being started here
// on top of the first.
void CompanyInfoTab::refresh_sample_state() {
    const bool present = sample_data::has_sample_data(conn);
    load_sample_btn->setEnabled(!present);
    remove_sample_btn->setEnabled(present);
    sample_status->setText(
        present
            ? QStringLiteral("Đang có dữ liệu mẫu trong hệ thống. Sau khi tham khảo xong, bấm \"Xóa toàn bộ dữ liệu "
                             "mẫu\" để bắt đầu sử dụng chính thức (chỉ xóa phần dữ liệu mẫu, dữ liệu bạn tự nhập "
                             "được giữ nguyên).")
            : QStringLiteral("Nạp sẵn số dư đầu kỳ, hàng hóa, nhà cung cấp, khách hàng và 7 ngày mua bán, thu chi "
                             "để xem phần mềm hoạt động và các báo cáo ra sao. Có thể xóa sạch bất cứ lúc nào."));
}

void CompanyInfoTab::load_sample() {
    if (!prompts().question(this, QStringLiteral("Nạp dữ liệu mẫu"),
                            QStringLiteral("Nạp dữ liệu mẫu 7 ngày bán hàng (kết thúc hôm nay) vào phần mềm?\n\nBạn có "
                                           "thể xóa toàn bộ dữ liệu mẫu sau khi tham khảo.")))
        return;
    const sample_data::SampleLoadCounts counts = sample_data::load_sample_data(conn);
    // Done before the message, so the buttons already match the data while it is open.
    refresh_sample_state();
    // The six values fill %1 to %6 in the order given. The counts are turned into strings first
    // because the form of arg that takes several values at once accepts only strings.
    prompts().information(
        this, QStringLiteral("Đã nạp dữ liệu mẫu"),
        QStringLiteral("Đã nạp %1 phiếu nhập mua, %2 hóa đơn bán hàng, %3 phiếu thu, %4 phiếu chi và "
                       "các chứng từ trả hàng/giảm giá từ %5 đến %6.\n\nMở lại các màn hình báo cáo "
                       "để xem số liệu.")
            .arg(QString::number(counts.purchases), QString::number(counts.sales), QString::number(counts.receipts),
                 QString::number(counts.payments), date_utils::format_date_vn(counts.from_date),
                 date_utils::format_date_vn(counts.to_date)));
}

void CompanyInfoTab::remove_sample() {
    // The removal cannot be undone, so it starts only after a yes; any other answer leaves the
    // data and the screen as they were.
    if (!prompts().question(this, QStringLiteral("Xóa dữ liệu mẫu"),
                            QStringLiteral("Xóa TOÀN BỘ dữ liệu mẫu (chứng từ, hàng hóa, nhà cung cấp, khách hàng "
                                           "mẫu)?\n\nDữ liệu bạn tự nhập không bị ảnh hưởng. Thao tác này không thể "
                                           "hoàn tác.")))
        return;
    const sample_data::SampleRemovalResult result = sample_data::remove_sample_data(conn);
    // Asks the data file again instead of assuming that nothing is left, since the removal may
    // keep some records.
    refresh_sample_state();
    QString message = QStringLiteral("Đã xóa %1 chứng từ mẫu, %2 đối tượng và %3 hàng hóa mẫu.")
                          .arg(result.vouchers)
                          .arg(result.partners)
                          .arg(result.items);
    // Sample partners and items that the user's own vouchers use are kept and reported as one sum:
    // 2 partners and 3 items give 5. With a sum of 0 the paragraph is left out.
    const int kept = result.kept_partners + result.kept_items;
    if (kept > 0)
        message += QStringLiteral(
                       "\n\nGiữ lại %1 đối tượng/hàng hóa mẫu vì đã có chứng từ do bạn nhập sử dụng (mã bắt "
                       "đầu bằng MAU-); bạn có thể tự xóa/đổi tên sau.")
                       .arg(kept);
    prompts().information(this, QStringLiteral("Đã xóa dữ liệu mẫu"), message);
}

// Builds a fresh record from the widgets and hands it over whole. A field added to CompanyInfo has
// to be filled both here and in load(), or a save passes on its default instead of the stored
// value.
void CompanyInfoTab::save() {
    db::CompanyInfo info;
    // Spaces at both ends are cut from each text, so "  ABC " is stored as "ABC" and a box holding
    // only spaces as empty text. The box itself keeps what was typed.
    info.company_name = name_input->text().trimmed();
    info.address = address_input->text().trimmed();
    info.tax_code = tax_code_input->text().trimmed();
    info.director = director_input->text().trimmed();
    info.chief_accountant = chief_accountant_input->text().trimmed();
    info.accountant = accountant_input->text().trimmed();
    info.cashier = cashier_input->text().trimmed();
    info.warehouse_keeper = warehouse_keeper_input->text().trimmed();
    // Takes the value behind the label: "Hộ kinh doanh (HKD)" is stored as "hkd".
    info.loai_hinh_don_vi = loai_hinh_combo->currentData().toString();
    db::set_company_info(conn, info);
    // Reached only when the write did not throw. After a failure the text stays in the boxes and
    // the form still counts as unsaved.
    work_saved(this);
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lưu thông tin đơn vị. Tên đơn vị/địa chỉ/MST hiển thị trên tiêu đề báo "
                                         "cáo, tên người ký duyệt sẽ điền sẵn vào khung ký tên khi xuất PDF."));
}

}  // namespace ui
