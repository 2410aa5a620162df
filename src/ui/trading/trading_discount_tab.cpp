/*
 * Builds a small form that turns one price reduction into a posted voucher, with the recent
 * vouchers of the same type below it. The base class lays out the widgets from the constants its
 * subclass hands up; save() checks the input, draws a number and calls the subclass's _do_post
 * inside one transaction. The subclasses only route that call to trading_vouchers. Deletions and
 * refills go through the RecentVoucherList that the base owns.
 */
#include "ui/trading/trading_discount_tab.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/trading_recent_list.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// The parameter hides the member of the same name and is moved from in the initializer list, so
// the body has to read this->constants; the plain name would reach the moved-from parameter.
_DiscountTabBase::_DiscountTabBase(db::Connection& conn, Constants constants)
    : constants(std::move(constants)), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); }, [this] { delete_current(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);

    auto* form = new QFormLayout;
    partner_combo = trading_tab::make_partner_combo(conn, this->constants.partner_kind);
    form->addRow(QStringLiteral("Đối tác:"), partner_combo);
    // item_combo stays null on a screen without the item choice, and save() checks for that.
    if (this->constants.show_item_combo) {
        item_combo = trading_tab::make_item_combo(conn);
        form->addRow(QStringLiteral("Vật tư/Hàng hóa được giảm giá:"), item_combo);
    }
    date_input = date_box(app_clock::today());
    form->addRow(QStringLiteral("Ngày chứng từ:"), date_input);

    amount_input = new AmountBox;
    vat_combo = trading_tab::make_vat_combo();
    auto* amount_row = new QHBoxLayout;
    amount_row->addWidget(new QLabel(QStringLiteral("Số tiền giảm giá (chưa thuế):")));
    amount_row->addWidget(amount_input, 1);
    amount_row->addWidget(new QLabel(QStringLiteral("Thuế GTGT:")));
    amount_row->addWidget(vat_combo, 1);
    form->addRow(amount_row);
    description_input = new QLineEdit;
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);

    save_btn = new QPushButton(this->constants.button_text);
    connect(save_btn, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_btn);

    layout->addWidget(new QLabel(QStringLiteral("Danh sách phiếu gần đây (đã ghi sổ):")));
    // The same account goes into the first two parts of the amount rule: 521 by default, 331 on
    // the purchase screen.
    const QString account = this->constants.debit_display_account;
    // The false leaves out the "Sửa" action. The first empty text switches off the box after a
    // deletion; the second is not needed because delete_current() does not go through
    // remove_loaded().
    recent_ = std::make_unique<RecentVoucherList>(
        conn, this,
        RecentListSetup{
            this->constants.voucher_type,
            recent_vouchers::AmountRule{{account}, {account}, {}},
            {QStringLiteral("Số CT"), QStringLiteral("Ngày"), QStringLiteral("Đối tác"), QStringLiteral("Số tiền")},
            false,
            QStringLiteral("Xóa hẳn phiếu '%1'? Thao tác này không thể hoàn tác."),
            QString(),
            QString()});
    recent_table = recent_->table;
    recent_table->setMinimumHeight(200);
    recent_actions = recent_->actions;
    layout->addWidget(recent_actions);
    layout->addWidget(recent_table);
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload_recent(); });
}

// Defined here, where RecentVoucherList is a complete type: the header only declares it, and the
// unique_ptr needs the full class to destroy it.
_DiscountTabBase::~_DiscountTabBase() = default;

// The checks run before the transaction opens, so a refused form draws no number. Each early
// return leaves the fields as typed for another try.
void _DiscountTabBase::save() {
    const QVariant partner = partner_combo->currentData();
    double amount = 0;
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { amount = amount_input->amount(); })) return;
    std::optional<qint64> item_id;
    if (item_combo && !item_combo->currentData().isNull() && item_combo->currentData().isValid())
        item_id = item_combo->currentData().toLongLong();
    // The item is required only where its combo is shown. An amount of 0 is refused, and
    // reset_form() leaves exactly that behind, so a second press of the button after a success
    // does not post the reduction again.
    if (partner.isNull() || !partner.isValid() || amount <= 0 || (constants.show_item_combo && !item_id)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng chọn đối tác") +
                              (constants.show_item_combo ? QStringLiteral(", vật tư/hàng hóa") : QString()) +
                              QStringLiteral(" và nhập số tiền giảm giá."));
        return;
    }
    const QString date = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    QString voucher_no;
    // An error from the numbering or from _do_post leaves the lambda before commit(), and guard
    // then returns false.
    const bool posted = guard(this, QStringLiteral("Không thể lập phiếu"), [&] {
        // The number read and the voucher stored are one unit.
        db::Tx tx(conn);
        voucher_no = db::next_voucher_no(conn, constants.voucher_type);
        const QString description = description_input->text().trimmed();
        // A description of blanks trims to empty and is passed as no value, so that the subclass
        // puts in its own default wording.
        _do_post(item_id, amount, vat_combo->currentData().toInt(), trading_tab::chosen_vat_mark(vat_combo),
                 partner.toLongLong(), date, voucher_no,
                 description.isEmpty() ? std::nullopt : std::optional<QString>(description));
        tx.commit();
    });
    if (!posted) return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã lập phiếu ") + voucher_no + ".");
    reset_form();
    reload_recent();
}

// work_saved() comes after the fields are cleared, so the emptied form is what counts as saved.
void _DiscountTabBase::reset_form() {
    amount_input->setValue(0);
    description_input->clear();
    work_saved(this);
}

void _DiscountTabBase::delete_current() {
    prompts().information(this, QStringLiteral("Chưa hỗ trợ sửa"),
                          QStringLiteral("Hãy xóa phiếu cần sửa ở danh sách bên dưới rồi lập lại phiếu mới."));
}

void _DiscountTabBase::reload_recent() { recent_->reload(); }

void _DiscountTabBase::delete_voucher(qint64 voucher_id, const QString& voucher_no) {
    recent_->remove(voucher_id, voucher_no);
}

// The members left out keep their defaults: account 521 for the list and no item combo. save()
// therefore passes no item, and _do_post ignores that argument.
SalesDiscountTab::SalesDiscountTab(db::Connection& conn)
    : _DiscountTabBase(conn, {.voucher_type = QStringLiteral("GGHB"),
                              .partner_kind = QStringLiteral("customer"),
                              .button_text = QStringLiteral("Lập phiếu giảm giá hàng bán")}) {}

void SalesDiscountTab::_do_post(std::optional<qint64>, double amount, int vat_rate,
                                const std::optional<QString>& vat_mark, qint64 partner_id, const QString& date,
                                const QString& voucher_no, const std::optional<QString>& description) {
    trading_vouchers::sales_discount(conn, amount, vat_rate, partner_id, date, voucher_no,
                                     description.value_or(QStringLiteral("Giảm giá hàng bán")), QStringLiteral("131"),
                                     vat_mark);
}

PurchaseDiscountTab::PurchaseDiscountTab(db::Connection& conn)
    : _DiscountTabBase(conn, {.voucher_type = QStringLiteral("GGHM"),
                              .partner_kind = QStringLiteral("supplier"),
                              .button_text = QStringLiteral("Lập phiếu giảm giá hàng mua"),
                              .debit_display_account = QStringLiteral("331"),
                              .show_item_combo = true}) {}

// save() has already insisted on an item because show_item_combo is set, so the fallback 0 only
// unwraps the optional.
void PurchaseDiscountTab::_do_post(std::optional<qint64> item_id, double amount, int vat_rate,
                                   const std::optional<QString>& vat_mark, qint64 partner_id, const QString& date,
                                   const QString& voucher_no, const std::optional<QString>& description) {
    trading_vouchers::purchase_discount(conn, item_id.value_or(0), amount, vat_rate, partner_id, date, voucher_no,
                                        description.value_or(QStringLiteral("Giảm giá hàng mua")),
                                        QStringLiteral("331"), vat_mark);
}

}  // namespace ui
