/*
 * Holds the two dialogs that change a registered item, one correcting its entry and one disposing
 * of it. Each constructor reads the item's present state and fills the boxes, and save() turns the
 * boxes back into values and writes them in one transaction under guard(), so a refusal leaves the
 * dialog open with its entries. The correction keeps the stored values beside the boxes to tell
 * what the user changed, and locked picks between its two ways of writing. The disposal posts
 * twice, first as a trial that is rolled back, then for good.
 */
#include "ui/assets/item_dialogs.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ui/assets/asset_widgets.h"
#include "ui/assets/kind_texts.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/expense_combos.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

// ---------------------------------------------------------------- correction

EditItemDialog::EditItemDialog(db::Connection& conn, fixed_assets::Kind kind, const db::Row& row)
    : kind(kind), item_id(row.integer(QStringLiteral("id"))), conn(conn) {
    track_unsaved_work(this, [this] { save(); });
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    setWindowTitle(texts.edit_title + row.text(QStringLiteral("code")));
    setMinimumWidth(350);
    // This total includes what was carried in, so it is compared with that part and not with zero.
    // With 5,000,000 carried, a total of 5,000,000 leaves every field open, while 6,000,000 means
    // 1,000,000 was posted and locks the entry.
    const double done = fixed_assets::accumulated(conn, kind, item_id);
    // What was carried in is no posting of the program: it alone locks nothing.
    locked = done > row.real(QStringLiteral("prior_accumulated"));

    auto* layout = new QVBoxLayout(this);
    if (locked) {
        locked_label = new QLabel(texts.locked_note + numtext::money(done) +
                                  QStringLiteral(". Chỉ có thể sửa Tên, Bộ phận sử dụng và giá trị ") +
                                  texts.carried_placeholder.toLower() + QStringLiteral(". ") +
                                  fixed_assets::frozen_way_round(conn, kind, item_id));
        locked_label->setWordWrap(true);
        layout->addWidget(locked_label);
    }

    name_input = new QLineEdit(row.text(QStringLiteral("name")));
    department_input = make_department_combo(conn, row.text(QStringLiteral("department")));
    // The figure box of every form: the stored cost shown as every figure is
    // ("36,000,000"), its decimals kept, so that a save writes it back as it
    // was shown.
    stored_cost = row.real(QStringLiteral("original_cost"));
    cost_input = make_figure_box(stored_cost);
    start_date_input = date_box(QDate::fromString(row.text(QStringLiteral("start_date")), Qt::ISODate));
    // A stored number of months outside the usual range widens it, so that a
    // save keeps what is stored.
    const int months = static_cast<int>(row.integer(fixed_assets::months_column(kind)));
    // With a usual maximum of 600, for example, a stored 720 gives the range 1 to 720 and a stored
    // 0 gives 0 to 600.
    months_input = whole_number_box(std::min(1, months), std::max(texts.months_max, months), months);
    expense_account_input = make_expense_account_combo(row.text(QStringLiteral("expense_account")));
    // What was charged before the books can be stated whatever was posted
    // since (an item registered by an older version could not say it).
    stored_carried = {row.real(QStringLiteral("prior_accumulated")),
                      static_cast<int>(row.integer(QStringLiteral("prior_months")))};
    carried_input = make_figure_box(stored_carried.amount);
    carried_input->setToolTip(texts.carried_placeholder);
    carried_months_input =
        whole_number_box(0, std::max(texts.months_max, stored_carried.months), stored_carried.months);
    // Serves twice: it preselects the combo entry here, and save() compares the choice with it to
    // see whether the purchase changed.
    stored_purchase = fixed_assets::purchase_of(conn, kind, item_id);
    purchase_input = make_purchase_combo();
    fill_purchase_combo(purchase_input, fixed_assets::purchase_choices(conn, kind, item_id), stored_purchase);
    auto* carried_row = new QHBoxLayout;
    carried_row->addWidget(carried_input);
    carried_row->addWidget(new QLabel(texts.carried_months_label));
    carried_row->addWidget(carried_months_input);

    auto* form = new QFormLayout;
    form->addRow(texts.name_label, name_input);
    form->addRow(QStringLiteral("Bộ phận sử dụng:"), department_input);
    form->addRow(QStringLiteral("Nguyên giá:"), cost_input);
    form->addRow(texts.start_label, start_date_input);
    form->addRow(texts.months_label, months_input);
    form->addRow(QStringLiteral("TK chi phí:"), expense_account_input);
    form->addRow(texts.carried_placeholder + QLatin1Char(':'), carried_row);
    form->addRow(QStringLiteral("Chứng từ mua:"), purchase_input);
    layout->addLayout(form);
    // These four fields are the ones the locked branch of save() does not write. The two must stay
    // in step, or a user could edit a field whose change is then dropped.
    for (QWidget* frozen :
         std::initializer_list<QWidget*>{cost_input, start_date_input, months_input, expense_account_input})
        frozen->setEnabled(!locked);

    auto* save_button = new QPushButton(QStringLiteral("Lưu thay đổi"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
}

void EditItemDialog::save() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const QString name = name_input->text().trimmed();
    const QString department = department_input->currentText().trimmed();
    if (name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), texts.missing_name);
        return;
    }
    const bool saved = guard(this, QStringLiteral("Không thể lưu"), [&] {
        // Comes first, so that text a box cannot read ends the save before any value is taken from
        // the boxes or a transaction begins.
        refuse_unread_entries(this);
        const fixed_assets::Carried carried{figure_kept(carried_input, stored_carried.amount),
                                            carried_months_input->whole()};
        // A purchase chosen anew; left unchosen, the stored one stays.
        std::optional<fixed_assets::Purchase> purchase = chosen_purchase(purchase_input);
        // Choosing the stored purchase again counts as no change. Both fields must match, so a
        // move between a voucher and the opening balance is still passed on as new.
        if (purchase && purchase->voucher_id == stored_purchase.voucher_id &&
            purchase->brought_in == stored_purchase.brought_in)
            purchase.reset();
        // One unit: a refused carried amount leaves the name as it was too.
        db::Tx tx(conn);
        // A locked item gets its name and department written, then the carried amount and the
        // purchase only if they changed. An open item is written whole in one call, which receives
        // an empty purchase when that is to stay.
        if (locked) {
            fixed_assets::update_basic_info(conn, kind, item_id, name, department);
            // Comparing doubles exactly works here because figure_kept() returns the stored amount
            // itself for a box left alone. A stored 1,000.123456 stays equal though the box shows
            // four decimals, so saving a new name does not restate the carried amount.
            if (carried.amount != stored_carried.amount || carried.months != stored_carried.months)
                fixed_assets::set_carried(conn, kind, item_id, carried);
            if (purchase) fixed_assets::set_purchase(conn, kind, item_id, *purchase);
        } else {
            fixed_assets::update_item(conn, kind, item_id, name, department, figure_kept(cost_input, stored_cost),
                                      start_date_input->date().toString(Qt::ISODate), months_input->whole(),
                                      expense_account_input->currentData().toString(), carried, purchase);
        }
        // An exception from any call above skips this line, and the transaction ends without
        // keeping any of the changes.
        tx.commit();
    });
    if (!saved) return;
    prompts().information(this, QStringLiteral("Thành công"), texts.updated);
    // Told before accept(), so that closing finds no unsaved work to ask about.
    work_saved(this);
    accept();
}

// ---------------------------------------------------------------- disposal

namespace {
// What a disposal writes the remaining value off to.
const QString LOSS_ACCOUNT = QStringLiteral("811");
}  // namespace

DisposeItemDialog::DisposeItemDialog(db::Connection& conn, fixed_assets::Kind kind, const db::Row& row)
    : kind(kind), item_id(row.integer(QStringLiteral("id"))), item_code(row.text(QStringLiteral("code"))), conn(conn) {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    setWindowTitle(texts.dispose_title + row.text(QStringLiteral("code")));
    setMinimumWidth(350);
    const double cost = row.real(QStringLiteral("original_cost"));
    // Read afresh, not taken from the list's row. A cost of 36,000,000 with 9,000,000 accumulated
    // is shown as 27,000,000 remaining. The label is not updated afterwards, and the closing
    // message of save() uses the figure the disposal returns.
    const double done = fixed_assets::accumulated(conn, kind, item_id);

    auto* layout = new QVBoxLayout(this);
    info_label =
        new QLabel(QStringLiteral("Nguyên giá: ") + numtext::money(cost) + texts.accumulated_part +
                   numtext::money(done) + QStringLiteral("    Giá trị còn lại: ") + numtext::money(cost - done));
    info_label->setWordWrap(true);
    layout->addWidget(info_label);

    date_input = date_box(app_clock::today());
    reason_input = make_reason_combo(conn);
    description_input = new QLineEdit;
    description_input->setPlaceholderText(QStringLiteral("Diễn giải (không bắt buộc)"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ngày thanh lý:"), date_input);
    form->addRow(QStringLiteral("Lý do:"), reason_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);

    auto* confirm = new QPushButton(QStringLiteral("Xác nhận thanh lý"));
    connect(confirm, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(confirm);
    // What is typed and not posted is asked about before the dialog closes.
    track_unsaved_work(this, [this] { save(); });
}

void DisposeItemDialog::save() {
    // Checked before the trial posting, so an unreadable entry is refused while nothing has been
    // tried yet.
    if (!guard(this, QStringLiteral("Không thể thanh lý"), [this] { refuse_unread_entries(this); })) return;
    const QString date = date_input->date().toString(Qt::ISODate);
    const QVariant chosen = reason_input->currentData();
    // With no reasons on file the combo has no current data. The disposal then gets no reason at
    // all, not an empty text, and the default description stands without one.
    const std::optional<QString> reason = chosen.isValid() ? std::optional(chosen.toString()) : std::nullopt;
    QString description = description_input->text().trimmed();
    if (description.isEmpty()) description = asset_kinds::texts(kind).default_description + reason.value_or(QString());

    // Both are set anew on each run of dispose below. The values of the trial are overwritten by
    // the real posting, so the closing message names the voucher that was stored.
    QString voucher_no;
    fixed_assets::Disposal done;
    // The number is taken inside the transaction that stores its voucher.
    const auto dispose = [&] {
        voucher_no = db::next_voucher_no(conn, fixed_assets::disposal_voucher_type(kind));
        done = fixed_assets::dispose(conn, kind, item_id, date, reason, voucher_no, description, LOSS_ACCOUNT);
    };
    // What the disposal refuses is told before any question; the months not
    // charged before it would go to the loss with the rest.
    QStringList uncharged;
    // The trial does the whole posting and undoes it, so every refusal comes from the same code
    // that will post. The uncharged months are read after the rollback, when the item is in use
    // again. For a disposal in May with March and April not charged, the question below names
    // those two months.
    if (!guard(this, QStringLiteral("Không thể thanh lý"), [&] {
            db::rolled_back(conn, dispose);
            uncharged = fixed_assets::uncharged_months(conn, kind, item_id, date);
        }))
        return;
    // An empty list skips the question. Answering no returns to the open dialog with nothing
    // posted, as the trial has already been undone, and the user can pick another date.
    if (!uncharged.isEmpty() && !prompts().question(this, QStringLiteral("Xác nhận thanh lý"),
                                                    asset_kinds::texts(kind).uncharged_question.arg(
                                                        item_code, uncharged.join(QStringLiteral(", ")),
                                                        date_utils::format_date_vn(date), LOSS_ACCOUNT)))
        return;
    // The number is drawn again here and may differ from the trial's. This run can also still
    // fail, and then the dialog stays open and nothing is stored.
    if (!guard(this, QStringLiteral("Không thể thanh lý"), [&] { db::in_transaction(conn, dispose); })) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập phiếu thanh lý %1. Giá trị còn lại %2 đã ghi nhận vào TK %3.")
                              .arg(voucher_no, numtext::money(done.remaining), LOSS_ACCOUNT));
    work_saved(this);
    accept();
}

}  // namespace ui
