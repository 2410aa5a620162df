/*
 * Charges costs to work in progress, either one amount to one target or one total split over many.
 * In both forms save() checks the entries, reads the amount, and hands a posting callback to
 * post_numbered, which supplies the voucher number; the config decides what is really posted. The
 * allocation form also keeps a table whose row r belongs to targets[r], and load_targets()
 * replaces the two together. Its preview and its save use the same split function, so the figures
 * shown are the ones posted.
 */
#include "ui/stock/wip_cost_forms.h"

#include "core/amount_split.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_keys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ui::inventory_tab {

namespace {

const QString MISSING_TITLE = QStringLiteral("Thiếu dữ liệu");
const QString SUCCESS_TITLE = QStringLiteral("Thành công");
const QString LOAD_FAILED_TITLE = QStringLiteral("Lỗi");
const QString INVALID_AMOUNT = QStringLiteral("Số tiền không hợp lệ");

// The label is what the user sees and the account is the entry's data, which save() reads through
// currentData(). A null list gives an empty combo.
QComboBox* make_credit_account_combo(const CreditAccounts* accounts) {
    auto* combo = new QComboBox;
    if (accounts)
        for (const auto& [label, account] : *accounts) combo->addItem(label, account);
    return combo;
}

AmountBox* make_amount_box() {
    auto* box = new AmountBox;
    // The same ceiling holds for a single cost and for a total to be allocated.
    box->setMaximum(1e12);
    return box;
}

// A cell that can be selected but not edited.
QTableWidgetItem* read_only(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The checked amount of a box; a warning and no value when it cannot be read.
std::optional<double> read_amount(QWidget* parent, const AmountBox* box) {
    // amount() may throw on text it cannot read. guard then returns false and the caller gets no
    // value, which keeps an unreadable entry apart from a real 0.
    double amount = 0;
    if (!guard(parent, INVALID_AMOUNT, [&] { amount = box->amount(); })) return std::nullopt;
    return amount;
}

}  // namespace

// ---------------------------------------------------------------- one target

WipCostForm::WipCostForm(db::Connection& conn, WipCostConfig config, QComboBox* target_combo,
                         const QString& button_text, const QString& default_description)
    : conn(conn), config(std::move(config)), default_description(default_description), target_combo(target_combo) {
    auto* layout = new QVBoxLayout(this);
    // The parameter `config` was moved from in the initializer list and hides the member, so the
    // constructor body has to go through this->config. Reading the bare name here would give
    // emptied strings.
    search_own_entries(target_combo, this->config.target_kind);
    date_input = date_box(app_clock::today(), 115);
    amount_input = make_amount_box();
    credit_account_input = make_credit_account_combo(this->config.credit_accounts);
    // Built from the credit account combo because the choice of account decides whether the
    // voucher has a partner, so that combo must exist first.
    partner = make_partner_choice(conn, credit_account_input);
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(this->config.target_label, target_combo);
    form->addRow(QStringLiteral("Ngày ghi nhận:"), date_input);
    form->addRow(QStringLiteral("Số tiền:"), amount_input);
    form->addRow(QStringLiteral("TK đối ứng (Có):"), credit_account_input);
    form->addRow(partner.label, partner.row);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    save_button = new QPushButton(button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();
    add_save_key(this, [this] { save(); });
}

void WipCostForm::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> target_id = current_id(target_combo);
    // Read ahead of the target check, so an unreadable amount gets its own message and not the one
    // for missing data.
    const std::optional<double> amount = read_amount(this, amount_input);
    if (!amount) return;
    // Written as a negated comparison so that NaN is refused along with 0 and negative amounts.
    if (!target_id || !(*amount > 0)) {
        prompts().warning(this, MISSING_TITLE, config.missing_text);
        return;
    }
    const QString date = date_text(date_input);
    const QString credit_account = credit_account_input->currentData().toString();
    const QString description = trimmed_or(description_input, default_description);
    const auto voucher_no = post_numbered(
        this, conn, config.voucher_type, QStringLiteral("Không thể ghi nhận"),
        [&](const QString& number) {
            // Runs only once a number has been supplied. A refusal thrown here leaves voucher_no
            // empty.
            config.post(conn, *target_id, date, *amount, credit_account, number, description, partner.id());
        },
        date_if_fund(credit_account, date));
    // On a refusal the amount and the description stay in the form, so the user can correct the
    // entry and save again.
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã ghi nhận chi phí, phiếu %1.").arg(*voucher_no));
    amount_input->setValue(0);
    description_input->clear();
}

// ---------------------------------------------------------------- allocation over the targets

WipAllocationForm::WipAllocationForm(db::Connection& conn, WipAllocationConfig config, bool ratio,
                                     const QString& button_text, const QString& weight_label,
                                     const QString& default_description)
    : conn(conn), config(std::move(config)), ratio(ratio), default_description(default_description) {
    // As in the single-target form, the body uses this->config because the parameter has been
    // moved from.
    auto* layout = new QVBoxLayout(this);
    date_input = date_box(app_clock::today(), 115);
    amount_input = make_amount_box();
    credit_account_input = make_credit_account_combo(this->config.credit_accounts);
    partner = make_partner_choice(conn, credit_account_input);
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ngày phân bổ:"), date_input);
    form->addRow(QStringLiteral("Tổng số tiền cần phân bổ:"), amount_input);
    form->addRow(QStringLiteral("TK đối ứng (Có):"), credit_account_input);
    form->addRow(partner.label, partner.row);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {this->config.first_header, this->config.second_header, weight_label, QStringLiteral("Số tiền phân bổ")});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    layout->addWidget(table);
    save_button = new QPushButton(button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    add_save_key(this, [this] { save(); });

    // Connected once for the total; load_targets() connects each weight box as it creates it.
    // Together they keep the last column up to date.
    connect(amount_input, &AmountBox::valueChanged, this, [this] { update_preview(); });
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] { load_targets(); });
}

void WipAllocationForm::load_targets() {
    // Read into a local first: if the query throws, the table and `targets` keep their old
    // contents and still match.
    std::vector<db::Row> open = config.targets(conn);
    // Dropping all rows also deletes the old weight boxes, so none of them can still trigger a
    // preview against the new list.
    table->setRowCount(0);
    targets = std::move(open);
    table->setRowCount(static_cast<int>(targets.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& target = targets[static_cast<size_t>(r)];
        table->setItem(r, 0, read_only(config.first_cell(target)));
        table->setItem(r, 1, read_only(config.second_cell(target)));
        auto* weight = new NumberBox;
        weight->setRange(0, 1000000000);
        weight->setDecimals(2);
        // Connected after the range and decimals are set, so preparing the box starts no preview.
        connect(weight, &QDoubleSpinBox::valueChanged, this, [this] { update_preview(); });
        table->setCellWidget(r, 2, weight);
        // The share cell is created empty here because update_preview() only fills cells that
        // exist.
        table->setItem(r, 3, read_only(QString()));
    }
}

// Gives one number per row, with 0 where there is no box, so positions keep matching `targets`.
std::vector<double> WipAllocationForm::weights() const {
    std::vector<double> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto* box = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(r, 2));
        out.push_back(box ? box->value() : 0.0);
    }
    return out;
}

std::vector<double> WipAllocationForm::compute_amounts() const {
    // A total of 100 with weights 1, 1 and 1 gives 33, 33 and 34: the last weighted row takes the
    // remainder, so the shares add up to the total. value() is used here because a preview should
    // not raise a warning while the user is typing; save() takes the checked amount.
    return amount_split::whole_dong(amount_input->value(), weights());
}

void WipAllocationForm::update_preview() {
    const std::vector<double> shares = compute_amounts();
    for (int r = 0; r < table->rowCount(); ++r) {
        // Indexing by row relies on the split giving one share per weight in the same order, with
        // zeros kept in place.
        const double share = shares[static_cast<size_t>(r)];
        if (QTableWidgetItem* cell = table->item(r, 3)) cell->setText(share != 0 ? numtext::money(share) : QString());
    }
}

void WipAllocationForm::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<double> total = read_amount(this, amount_input);
    if (!total) return;
    if (!(*total > 0)) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng nhập tổng số tiền cần phân bổ."));
        return;
    }
    const std::vector<double> typed = weights();
    // Only percentages have to reach 100: 60 and 39.5 make 99.5 and are refused. Coefficients such
    // as 2 and 3 may have any sum, and split 100,000 into 40,000 and 60,000.
    if (ratio) {
        double sum = 0;
        for (double w : typed) sum += w;
        if (std::abs(sum - 100) > 0.01) {
            prompts().warning(this, QStringLiteral("Tỷ lệ không hợp lệ"), config.ratio_text);
            return;
        }
    }
    // Computed again from the checked total instead of being read back from the table, whose cells
    // hold formatted text.
    const std::vector<double> amounts = amount_split::whole_dong(*total, typed);
    std::vector<TargetShare> shares;
    // Rows without a share are left out, while `i` still picks the matching target. For 1,000 over
    // weights 1, 0 and 3 the amounts are 250, 0 and 750, so the first and third targets are
    // posted.
    for (size_t i = 0; i < amounts.size(); ++i)
        if (amounts[i] > 0) shares.emplace_back(targets[i].integer(QStringLiteral("id")), amounts[i]);
    // Reached with coefficients all left at 0; percentages that sum to 0 were already refused
    // above.
    if (shares.empty()) {
        prompts().warning(this, MISSING_TITLE, config.no_weight_text);
        return;
    }
    const QString date = date_text(date_input);
    const QString credit_account = credit_account_input->currentData().toString();
    const QString description = trimmed_or(description_input, default_description);
    // All shares go to the config in one call under one voucher number.
    const auto voucher_no = post_numbered(
        this, conn, config.voucher_type, QStringLiteral("Không thể phân bổ"),
        [&](const QString& number) {
            config.post(conn, shares, date, credit_account, number, description, partner.id());
        },
        date_if_fund(credit_account, date));
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã lập phiếu phân bổ chi phí %1.").arg(*voucher_no));
    amount_input->setValue(0);
    description_input->clear();
    // Reads the open targets again, since the posting may have changed them, and discards the
    // weights so that the next allocation starts from fresh ones.
    run_reload(this, [this] { load_targets(); });
}

}  // namespace ui::inventory_tab
