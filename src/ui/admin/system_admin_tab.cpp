/*
 * Builds settings pages from data: a setup function fills a Setup with texts, range, getter and
 * setter, and the SettingPage constructor turns it into a note, a spin box and a button. A click
 * runs save under guard, which stores the number, shows what was stored, applies it and reports.
 * The two derived pages only pick their setup, and SystemAdminTab puts them on either side of the
 * voucher page.
 */
#include "ui/admin/system_admin_tab.h"

#include "ui/admin/voucher_params_tab.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/style.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

// The argument is moved into setup_, so the body reads only setup_. `read`, `store` and `message`
// must be set, as they are called without a test; only `apply` may be empty. load comes last
// because it needs the box created here.
SettingPage::SettingPage(db::Connection& conn, Setup setup, QWidget* parent)
    : QWidget(parent), conn(conn), setup_(std::move(setup)) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(setup_.note);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* form = new QFormLayout;
    input = whole_number_box(setup_.minimum, setup_.maximum, setup_.minimum);
    form->addRow(setup_.label, input);
    layout->addLayout(form);
    auto* button = new QPushButton(setup_.button);
    connect(button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save(); }); });
    layout->addWidget(button);
    layout->addStretch(1);
    load();
}

void SettingPage::load() { input->setValue(setup_.read(conn)); }

void SettingPage::save() {
    const int stored = setup_.store(conn, input->whole());
    // The setter returns the number it kept, which may differ from the one entered, so the box,
    // the effect and the message all use `stored`. If it throws, none of them changes.
    input->setValue(stored);
    // Calling an empty std::function throws, and the recent-list setup leaves `apply` unset.
    if (setup_.apply) setup_.apply(stored);
    prompts().information(this, QStringLiteral("Thành công"), setup_.message(stored));
}

namespace {

SettingPage::Setup font_size_setup() {
    SettingPage::Setup s;
    s.note = QStringLiteral(
        "Thông tin đơn vị (tên, địa chỉ, MST, người ký duyệt) đã chuyển sang menu 'Hệ thống' → "
        "'Thông tin đơn vị'.");
    s.label = QStringLiteral("Cỡ chữ giao diện:");
    s.minimum = db::MIN_FONT_SIZE;
    s.maximum = db::MAX_FONT_SIZE;
    s.button = QStringLiteral("Lưu tham số hệ thống");
    s.read = &db::get_font_size;
    s.store = &db::set_font_size;
    s.message = [](int) {
        return QStringLiteral("Đã lưu cỡ chữ. Khởi động lại ứng dụng để áp dụng đầy đủ cho toàn bộ giao diện.");
    };
    s.apply = [](int size) { apply_font_size(*qApp, size); };
    return s;
}

SettingPage::Setup recent_limit_setup() {
    SettingPage::Setup s;
    s.note = QStringLiteral(
        "Áp dụng cho các danh sách/combo tra cứu chứng từ gần đây trong toàn bộ ứng dụng (vd danh "
        "sách phiếu thu/chi gần đây, chọn chứng từ gốc để hủy/bổ sung...).");
    s.label = QStringLiteral("Số dòng hiển thị mặc định:");
    s.minimum = 10;
    s.maximum = 1000;
    s.button = QStringLiteral("Lưu tham số tìm kiếm");
    s.read = &db::get_search_recent_limit;
    s.store = &db::set_search_recent_limit;
    s.message = [](int limit) { return QStringLiteral("Đã lưu số dòng hiển thị mặc định: %1.").arg(limit); };
    return s;
}

}  // namespace

// The base constructor builds the whole page; font_size_input is then bound as a second name for
// the base's `input`, not a box of its own.
SystemParamsTab::SystemParamsTab(db::Connection& conn, QWidget* parent)
    : SettingPage(conn, font_size_setup(), parent) {}

SearchParamsTab::SearchParamsTab(db::Connection& conn, QWidget* parent)
    : SettingPage(conn, recent_limit_setup(), parent) {}

SystemAdminTab::SystemAdminTab(db::Connection& conn, const db::Row& /*user*/, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    sub_tabs = new WrapTabWidget;
    sub_tabs->addTab(new SystemParamsTab(conn), QStringLiteral("Tham số hệ thống"));
    sub_tabs->addTab(new VoucherParamsTab(conn), QStringLiteral("Tham số chứng từ"));
    sub_tabs->addTab(new SearchParamsTab(conn), QStringLiteral("Tham số tìm kiếm"));
    layout->addWidget(sub_tabs);
}

}  // namespace ui
