/*
 * Shows the partners in a table, with a form under it that adds, updates, deletes or stops
 * following them. Choosing a row loads that partner into the form, after a question when typed
 * work would be lost, and loaded_partner_id remembers which record the form holds. A save hands
 * that id on and then clears it with the form. The cells of column 0 carry the id and the followed
 * state that the row actions read. Reloading empties the table, so code that needs the choice
 * afterwards must restore it.
 */
#include "ui/catalogs/partners_tab.h"

#include "catalogs/catalog_codes.h"
#include "catalogs/partners.h"
#include "ui/catalogs/partner_forms.h"
#include "ui/catalogs/tax_lookup_helper.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/unsaved_work.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <SQLiteCpp/Exception.h>

namespace ui {
namespace {

// This role and the next sit on the same code cell, so their numbers must differ. _reload_body
// writes both.
constexpr int PARTNER_ID_ROLE = Qt::UserRole + 1;
constexpr int FOLLOWED_ROLE = Qt::UserRole + 2;

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

}  // namespace

PartnersTab::PartnersTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("Tìm kiếm:")));
    search_box = new QLineEdit;
    search_box->setPlaceholderText(QStringLiteral("Tìm theo mã hoặc tên..."));
    search_box->setProperty(NOT_WORK_PROPERTY, true);  // what the list shows, not an entry
    connect(search_box, &QLineEdit::textChanged, this, [this] { reload(); });
    search_row->addWidget(search_box);
    layout->addLayout(search_row);

    table = new QTableWidget(0, 9);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã"), QStringLiteral("Tên đối tượng"), QStringLiteral("Loại"),
                                      QStringLiteral("Nhóm"), QStringLiteral("Địa chỉ"), QStringLiteral("MST"),
                                      QStringLiteral("Email"), QStringLiteral("Hạn mức nợ"),
                                      QStringLiteral("Trạng thái")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
        // The button text does not depend on the load, which returns early for a partner already
        // in the form or when the user keeps the typed work.
        _show_follow_state();
        guard(this, QStringLiteral("Lỗi"), [this] { load_selected_into_form(); });
    });
    layout->addWidget(table);

    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã (vd: KH001)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên đối tượng"));
    type_input = new QComboBox;
    fill_partner_type_combo(type_input);
    group_input = new QComboBox;
    // Null data marks no group: add_partner then leaves group_code unset. load_selected_into_form
    // relies on this entry being at index 0.
    group_input->addItem(QStringLiteral("(Không phân nhóm)"), QVariant());
    for (const db::Row& g : partners::active_groups(conn))
        group_input->addItem(g.text(QStringLiteral("code")) + QStringLiteral(" - ") + g.text(QStringLiteral("name")),
                             g.text(QStringLiteral("code")));
    address_input = new QLineEdit;
    address_input->setPlaceholderText(QStringLiteral("Địa chỉ (bắt buộc)"));
    tax_input = new QLineEdit;
    tax_input->setPlaceholderText(QStringLiteral("Mã số thuế (bắt buộc)"));
    lookup_button = new QPushButton(QString::fromUtf8(LOOKUP_BUTTON_TEXT));
    lookup_button->setToolTip(QString::fromUtf8(LOOKUP_BUTTON_TOOLTIP));
    connect(lookup_button, &QPushButton::clicked, this, [this] {
        guard(this, QStringLiteral("Tra cứu mã số thuế"),
              [this] { fill_from_tax_code(this->conn, this, tax_input, name_input, address_input); });
    });
    individual_check = new QCheckBox(QString::fromUtf8(INDIVIDUAL_TEXT));
    individual_check->setToolTip(QString::fromUtf8(INDIVIDUAL_TOOLTIP));
    email_input = new QLineEdit;
    email_input->setPlaceholderText(QStringLiteral("Email (để gửi đối chiếu công nợ)"));
    credit_limit_input = new AmountBox;
    credit_limit_input->setPlaceholderText(QStringLiteral("Hạn mức nợ: không giới hạn"));
    credit_limit_input->setToolTip(
        QStringLiteral("Hạn mức công nợ phải thu tối đa của khách hàng này (đồng). Khi lập hóa đơn bán chịu vượt hạn "
                       "mức, phần mềm sẽ cảnh báo."));
    save_button = new QPushButton(QStringLiteral("Thêm / Cập nhật"));
    // Some steps of add_partner, such as the duplicate question, stand outside its own guards; the
    // outer guard is there for them.
    connect(save_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { add_partner(); }); });
    follow_button = new QPushButton(QString::fromUtf8(partners::FOLLOW_STOP_TEXT));
    follow_button->setToolTip(
        QStringLiteral("Ngừng theo dõi: đối tượng không còn hiện khi chọn đối tượng cho chứng từ mới; chứng từ, công "
                       "nợ và báo cáo của nó vẫn giữ nguyên. Theo dõi lại: dùng lại đối tượng như trước."));
    connect(follow_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { toggle_followed(); }); });
    delete_button = new QPushButton(QStringLiteral("Xóa"));
    connect(delete_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Lỗi"), [this] { delete_partner(); }); });

    auto* form_row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{code_input, name_input, type_input, group_input, address_input,
                                                      tax_input, lookup_button, individual_check, email_input,
                                                      credit_limit_input, save_button, follow_button, delete_button})
        form_row->addWidget(w);
    layout->addLayout(form_row);

    track_unsaved_work(this, [this] { guard(this, QStringLiteral("Lỗi"), [this] { add_partner(); }); });
    reload();
}

void PartnersTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void PartnersTab::_reload_body() {
    const std::vector<db::Row> rows = partners::list_partners(conn, search_box->text());
    // Going through 0 drops the old items and the selection with them. Setting the new count
    // directly could leave a row selected that now shows another partner.
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        QTableWidgetItem* code = text_item(row.text(QStringLiteral("code")));
        code->setData(PARTNER_ID_ROLE, row.integer(QStringLiteral("id")));
        table->setItem(r, 0, code);
        table->setItem(r, 1, text_item(row.text(QStringLiteral("name"))));
        table->setItem(r, 2, text_item(partners::type_name(row.text(QStringLiteral("partner_type")))));
        table->setItem(r, 3, text_item(row.text(QStringLiteral("group_code"))));
        table->setItem(r, 4, text_item(row.text(QStringLiteral("address"))));
        table->setItem(r, 5, text_item(row.text(QStringLiteral("tax_code"))));
        table->setItem(r, 6, text_item(row.text(QStringLiteral("email"))));
        // 0 stands for no limit and leaves the cell blank, in line with the placeholder of
        // credit_limit_input.
        const double limit = row.real(QStringLiteral("credit_limit"));
        table->setItem(r, 7, limit != 0 ? money_item(limit) : text_item(QString()));
        const bool followed = row.integer(QStringLiteral("active")) != 0;
        table->setItem(r, 8,
                       text_item(QString::fromUtf8(followed ? partners::FOLLOWED_TEXT : partners::FOLLOW_STOP_TEXT)));
        // item(r, c) is used without a null check, so this must come after the cells of all nine
        // columns are set.
        if (!followed)
            for (int c = 0; c < table->columnCount(); ++c) table->item(r, c)->setForeground(QColor(Qt::gray));
        code->setData(FOLLOWED_ROLE, followed);
    }
    _show_follow_state();
}

void PartnersTab::_show_follow_state() {
    const int r = chosen_row(table);
    // Without a chosen row, or without a code cell on it, the state counts as followed and the
    // button offers to stop. The order of the tests matters: the cell is read after both cases are
    // ruled out.
    const bool followed = r < 0 || !table->item(r, 0) || table->item(r, 0)->data(FOLLOWED_ROLE).toBool();
    follow_button->setText(QString::fromUtf8(followed ? partners::FOLLOW_STOP_TEXT : partners::FOLLOW_AGAIN_TEXT));
}

// Flips the followed state of the chosen partner and selects the same partner again after the
// reload. If the reloaded list does not hold it, no row matches and nothing is selected.
void PartnersTab::toggle_followed() {
    const int r = chosen_row(table);
    if (r < 0 || !table->item(r, 0)) return;
    // Copied before the reload, which deletes the item it is read from.
    const qint64 id = table->item(r, 0)->data(PARTNER_ID_ROLE).toLongLong();
    // The new state is the opposite of the one on the cell: a followed partner is passed on with
    // false.
    partners::set_active(conn, id, !table->item(r, 0)->data(FOLLOWED_ROLE).toBool());
    reload();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->data(PARTNER_ID_ROLE).toLongLong() == id) {
            const QSignalBlocker block(table);  // the form already shows this partner, or what was typed
            table->setCurrentCell(row, 0);
            table->selectRow(row);
        }
    // The blocked signals also kept the selection handler from setting the button text, so it is
    // done here.
    _show_follow_state();
}

// Checks the form step by step and saves it. The checks of the typed text and the code come before
// the duplicate question, so no question is asked about a form that they refuse. A refusal leaves
// the form and loaded_partner_id as they are.
void PartnersTab::add_partner() {
    partners::Partner p;
    p.code = code_input->text().trimmed();
    p.name = name_input->text().trimmed();
    p.partner_type = type_input->currentData().toString();
    if (!group_input->currentData().isNull()) p.group_code = group_input->currentData().toString();
    p.address = address_input->text().trimmed();
    p.tax_code = tax_input->text().trimmed();  // empty text when none, not null
    const QString email = email_input->text().trimmed();
    if (!email.isEmpty()) p.email = email;

    const QString missing = QString::fromUtf8(partners::MISSING_TITLE);
    const QString taken = QString::fromUtf8(partners::CODE_TAKEN_TITLE);
    if (!guard(this, missing, [&] { partners::require_code_and_name(p.code, p.name); })) return;
    // loaded_partner_id is empty unless a row was loaded; it lets the check tell the partner being
    // edited from another one with the same code.
    if (!guard(this, taken, [&] { partners::require_code_usable(conn, p.code, loaded_partner_id); })) return;
    // A code already in the catalogue skips the check of its form, so a partner stored with an
    // unusual code can still be changed.
    if (!guard(this, QString::fromUtf8(catalog_codes::TITLE), [&] {
            if (!partners::find_partner(conn, p.code)) catalog_codes::require_plain(p.code);
        }))
        return;
    // Dereferencing p.tax_code is valid because it was set above, if only to empty text. The
    // checkbox goes along because an individual may have no tax code.
    if (!guard(this, missing,
               [&] { partners::require_address_and_tax(p.address, *p.tax_code, individual_check->isChecked()); }))
        return;
    if (!guard(this, QString::fromUtf8(partners::TAX_CODE_TITLE),
               [&] { partners::require_tax_code_form(*p.tax_code); }))
        return;
    // Stays 0 for no limit, and p.credit_limit is then left unset; an amount such as 5000000 is
    // passed on.
    double credit_limit = 0;
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { credit_limit = credit_limit_input->amount(); }))
        return;
    if (credit_limit != 0) p.credit_limit = credit_limit;
    if (!_confirm_no_duplicate_partner(conn, this, p.name, *p.tax_code, p.code)) return;
    // The result of guard is not enough here: an SQLite exception is caught inside the lambda, so
    // guard sees a normal end although the save failed. `saved` turns true after save_partner has
    // returned and tells the two cases apart.
    bool saved = false;
    guard(this, taken, [&] {
        try {
            partners::save_partner(conn, p, loaded_partner_id);
            saved = true;
        } catch (const SQLite::Exception& e) {
            prompts().critical(this, QStringLiteral("Lỗi"), QString::fromUtf8(e.what()));
        }
    });
    if (!saved) return;
    // Cleared before work_saved, so that the empty form becomes the state without unsaved work.
    _clear_form();
    work_saved(this);
    reload();
}

// Empties the form after a save. Type and group keep their choice, which helps when several
// partners of one kind are entered in a row.
void PartnersTab::_clear_form() {
    code_input->clear();
    name_input->clear();
    address_input->clear();
    individual_check->setChecked(false);
    tax_input->clear();
    email_input->clear();
    credit_limit_input->setValue(0);
    // Without this the next save would still carry the id of the former partner, and choosing that
    // row again would not load it, because load_selected_into_form returns for an id already
    // loaded.
    loaded_partner_id.reset();
}

// Fills the form from the database record, not from the table cells. The id is recorded after the
// question and the filling, so a user who keeps the typed work also keeps the matching
// loaded_partner_id.
void PartnersTab::load_selected_into_form() {
    const int r = chosen_row(table);
    if (r < 0 || !table->item(r, 0)) return;
    const qint64 id = table->item(r, 0)->data(PARTNER_ID_ROLE).toLongLong();
    // An empty optional compares unequal to `id`, so a form without a loaded partner goes on.
    if (loaded_partner_id == id) return;
    const std::optional<db::Row> row = partners::get_partner(conn, id);
    if (!row) return;
    // What is typed into the form is not replaced without a question.
    if (!may_drop_work(this, WorkLeaving::replace)) return;
    code_input->setText(row->text(QStringLiteral("code")));
    name_input->setText(row->text(QStringLiteral("name")));
    // findData gives -1 for an unknown key; max turns that into 0, the first entry, where -1 would
    // leave the combo without a choice.
    type_input->setCurrentIndex(std::max(0, type_input->findData(row->text(QStringLiteral("partner_type")))));
    // Index 0, the entry without a group, serves for a null group and for a code that the combo
    // does not hold.
    const int group = row->is_null(QStringLiteral("group_code"))
                          ? 0
                          : std::max(0, group_input->findData(row->text(QStringLiteral("group_code"))));
    group_input->setCurrentIndex(group);
    address_input->setText(row->text(QStringLiteral("address")));
    tax_input->setText(row->text(QStringLiteral("tax_code")));
    // Ticked for an empty tax code, so that the form states why the field is blank when
    // add_partner checks it.
    individual_check->setChecked(row->text(QStringLiteral("tax_code")).isEmpty());
    email_input->setText(row->text(QStringLiteral("email")));
    credit_limit_input->setValue(row->real(QStringLiteral("credit_limit")));
    loaded_partner_id = id;
    // The fields were filled by code, not by the user. Marking them as saved keeps the next change
    // of row from asking about them.
    work_saved(this);
}

// Deletes the chosen partner after a question that names its code. When delete_partner refuses,
// the reload is skipped and the table keeps its rows and selection.
void PartnersTab::delete_partner() {
    const int r = chosen_row(table);
    if (r < 0 || !table->item(r, 0)) return;
    const qint64 id = table->item(r, 0)->data(PARTNER_ID_ROLE).toLongLong();
    const QString code = table->item(r, 0)->text();
    if (!prompts().question(this, QStringLiteral("Xác nhận"), QStringLiteral("Xóa đối tượng %1?").arg(code))) return;
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { partners::delete_partner(conn, id); })) return;
    reload();
}

}  // namespace ui
