/*
 * Offers two routes to one kind of posting: a row picked from the list of candidates, or two
 * partners and an amount chosen by hand. The list is read through the loader, and its callback
 * stores the result in candidates and fills the table in the same order, so a table row is also an
 * index into candidates. The manual balances are read directly on the tab's connection when a
 * partner combo changes. Both routes end in post(), and after a success the list is read again.
 */
#include "ui/ledger/debt_offset_tab.h"

#include "core/app_clock.h"
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Shown at the start and again whenever one of the two combos has no partner.
const QString ASK_FOR_TWO = QStringLiteral("Chọn 2 đối tác để xem số dư.");

QString dong(double v) { return numtext::money(v) + QStringLiteral("đ"); }

}  // namespace

// The loader is a child of the tab and is deleted with it. The first reading of the list is left
// to load_when_shown() at the end, once all the widgets it fills exist.
DebtOffsetTab::DebtOffsetTab(db::Connection& conn, QWidget* parent)
    : QWidget(parent), conn(conn), loader(new ReportLoader(conn, nullptr, this)) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Danh sách đối tác đang có CẢ 2 chiều công nợ (phải thu và phải trả) tính đến ngày đã chọn. Chọn 1 dòng rồi "
        "bấm 'Lập phiếu bù trừ' để tự động hạch toán Nợ 331 / Có 131 theo số tiền nhỏ hơn."));
    note->setWordWrap(true);
    layout->addWidget(note);

    as_of_date = date_box(app_clock::today());
    auto* find = new QPushButton(QStringLiteral("Tìm đối tác có thể bù trừ"));
    auto* date_row = new QHBoxLayout;
    date_row->addWidget(new QLabel(QStringLiteral("Đến ngày:")));
    date_row->addWidget(as_of_date);
    date_row->addWidget(find);
    date_row->addStretch();
    layout->addLayout(date_row);

    // The column count follows the headings, but show_candidates() fills positions 0 to 4 by
    // number. Adding or moving a heading means changing that method too.
    table = new QTableWidget(0, static_cast<int>(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    keep_chosen_row(table);
    layout->addWidget(table);

    description_input = new QLineEdit(debt_offset::DEFAULT_DESCRIPTION);
    auto* post_row_button = new QPushButton(QStringLiteral("Lập phiếu bù trừ cho dòng đang chọn"));
    auto* description_row = new QHBoxLayout;
    description_row->addWidget(new QLabel(QStringLiteral("Diễn giải:")));
    description_row->addWidget(description_input);
    description_row->addWidget(post_row_button);
    layout->addLayout(description_row);

    auto* manual_note =
        new QLabel(QStringLiteral("Hoặc chọn thủ công 2 đối tác cần bù trừ (dùng khi 2 bên không tự "
                                  "động khớp được theo MST ở trên):"));
    manual_note->setWordWrap(true);
    layout->addWidget(manual_note);
    // Both combos list the same partner catalogue, so a partner can be chosen on either side.
    manual_receivable_combo = searchable_catalog_combo(conn, QStringLiteral("partner"), std::nullopt);
    manual_payable_combo = searchable_catalog_combo(conn, QStringLiteral("partner"), std::nullopt);
    auto* partner_row = new QHBoxLayout;
    partner_row->addWidget(new QLabel(QStringLiteral("Đối tác bên Phải thu (131):")));
    partner_row->addWidget(manual_receivable_combo, 1);
    partner_row->addWidget(new QLabel(QStringLiteral("Đối tác bên Phải trả (331):")));
    partner_row->addWidget(manual_payable_combo, 1);
    layout->addLayout(partner_row);

    manual_balance_label = new QLabel(ASK_FOR_TWO);
    manual_balance_label->setWordWrap(true);
    manual_amount_input = new AmountBox;
    auto* post_manual_button = new QPushButton(QStringLiteral("Lập phiếu bù trừ thủ công"));
    auto* amount_row = new QHBoxLayout;
    amount_row->addWidget(manual_balance_label, 1);
    amount_row->addWidget(new QLabel(QStringLiteral("Số tiền bù trừ:")));
    amount_row->addWidget(manual_amount_input);
    amount_row->addWidget(post_manual_button);
    layout->addLayout(amount_row);

    // One handler serves both combos. It is connected only after the label and the amount box
    // exist, because update_manual_balances() writes to both and their pointers are unset until
    // then.
    const auto balances = [this] {
        guard(this, QStringLiteral("Không thể đọc số dư"), [this] { update_manual_balances(); });
    };
    connect(manual_receivable_combo, &QComboBox::currentIndexChanged, this, balances);
    connect(manual_payable_combo, &QComboBox::currentIndexChanged, this, balances);
    connect(find, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể tải"), [this] { reload(); }); });
    connect(post_row_button, &QPushButton::clicked, this, [this] { post_selected(); });
    connect(post_manual_button, &QPushButton::clicked, this, [this] { post_manual(); });
    load_when_shown({this}, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// Returns before the list is there: the first lambda reads, the second passes the result to
// show_candidates().
void DebtOffsetTab::reload() {
    // The date is copied out of the widget first, since the reading lambda runs off the GUI thread
    // and must not touch widgets. For the same reason it uses the connection it is handed, whose
    // name hides the member.
    const QString date = as_of_date->date().toString(Qt::ISODate);
    start_read<std::vector<debt_offset::OffsetCandidate>>(
        *loader, this, QStringLiteral("Không thể tải"),
        [date](db::Connection& conn) { return debt_offset::find_partners_with_both_debts(conn, date); },
        [this](std::vector<debt_offset::OffsetCandidate>& found) { show_candidates(std::move(found)); });
}

void DebtOffsetTab::finish_load() { loader->wait(); }

bool DebtOffsetTab::is_loading() const { return loader->running(); }

// Stores the list and redraws the table in one go, which keeps the row numbers and the indexes of
// candidates matched. post_selected() depends on that.
void DebtOffsetTab::show_candidates(std::vector<debt_offset::OffsetCandidate> found) {
    candidates = std::move(found);
    table->setRowCount(static_cast<int>(candidates.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto& c = candidates[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(c.name));
        table->setItem(r, 1, new QTableWidgetItem(c.tax_code));
        table->setItem(r, 2, money_item(c.receivable_amount));
        table->setItem(r, 3, money_item(c.payable_amount));
        table->setItem(r, 4, money_item(c.offset_amount));
    }
}

// Takes the receivable of one partner and the payable of the other as they stand at the chosen
// date. The smaller is the most that can be offset: 5 million against 3 million gives 3 million.
void DebtOffsetTab::update_manual_balances() {
    const QVariant receivable_id = manual_receivable_combo->currentData();
    const QVariant payable_id = manual_payable_combo->currentData();
    // An invalid QVariant means that no partner is chosen. The amount box keeps its value in that
    // case; only the label changes.
    if (!receivable_id.isValid() || !payable_id.isValid()) {
        manual_balance_label->setText(ASK_FOR_TWO);
        return;
    }
    const QString date = as_of_date->date().toString(Qt::ISODate);
    // The balance call returns a pair, the receivable first and the payable second. Each side uses
    // only its own half.
    const double r = debt_offset::partner_debt_balance(conn, receivable_id.toLongLong(), date).first;
    const double p = debt_offset::partner_debt_balance(conn, payable_id.toLongLong(), date).second;
    const double m = std::min(r, p);
    manual_balance_label->setText(
        QStringLiteral("Phải thu: %1 — Phải trả: %2 — Tối đa bù trừ được: %3").arg(dong(r), dong(p), dong(m)));
    // Proposes the full amount, replacing what was typed, and limits it to the largest amount the
    // program accepts. The user may lower it afterwards.
    manual_amount_input->setValue(std::min(m, numtext::MAX_AMOUNT));
}

// The shared end of both routes. The description and the date come from the widgets at the time of
// posting; the partners and the amount come from the caller.
std::optional<QString> DebtOffsetTab::post(qint64 receivable_id, qint64 payable_id, double amount) {
    const QString description = description_input->text().trimmed();
    QString number;
    // guard stands outside the transaction, so an exception first leaves in_transaction() and only
    // then is caught. Swapping the two would hide the failure from the transaction.
    const bool done = guard(this, QStringLiteral("Không lập được phiếu"), [&] {
        db::in_transaction(conn, [&] {
            number = db::next_voucher_no(conn, QStringLiteral("PKT"));
            debt_offset::post_offset(conn, as_of_date->date().toString(Qt::ISODate), number, receivable_id, payable_id,
                                     amount,
                                     description.isEmpty() ? std::nullopt : std::optional<QString>(description));
        });
    });
    // The result of guard decides, not the text: number may already be filled when the posting
    // after it fails.
    if (!done) return std::nullopt;
    return number;
}

void DebtOffsetTab::post_selected() {
    const int row = chosen_row(table);
    // A negative row means that nothing is chosen. The upper limit keeps the index within
    // candidates.
    if (row < 0 || row >= static_cast<int>(candidates.size())) {
        prompts().warning(this, QStringLiteral("Chưa chọn dòng"),
                          QStringLiteral("Chọn 1 đối tác trong danh sách để lập phiếu bù trừ."));
        return;
    }
    // A copy, not a reference, so the success message still has its own name and amount if a
    // finishing read replaces candidates in the meantime.
    const auto c = candidates[static_cast<size_t>(row)];
    const auto number = post(c.receivable_partner_id, c.payable_partner_id, c.offset_amount);
    if (!number) return;
    prompts().information(
        this, QStringLiteral("Đã lập phiếu"),
        QStringLiteral("Đã lập phiếu %1 bù trừ %2 cho '%3'.").arg(*number, dong(c.offset_amount), c.name));
    // The posting has changed the balances behind the list. The success message has already been
    // given, so a failure to start the reading is reported separately.
    guard(this, QStringLiteral("Không thể tải"), [this] { reload(); });
}

// Needs a partner on both sides and an amount that can be read before it calls post().
void DebtOffsetTab::post_manual() {
    const QVariant receivable_id = manual_receivable_combo->currentData();
    const QVariant payable_id = manual_payable_combo->currentData();
    if (!receivable_id.isValid() || !payable_id.isValid()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng chọn cả 2 đối tác (bên Phải thu và bên Phải trả)."));
        return;
    }
    double amount = 0;
    // amount() is read under guard because it may refuse the entry; the method then ends before
    // any number is taken.
    if (!guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { amount = manual_amount_input->amount(); })) return;
    const auto number = post(receivable_id.toLongLong(), payable_id.toLongLong(), amount);
    if (!number) return;
    prompts().information(this, QStringLiteral("Đã lập phiếu"),
                          QStringLiteral("Đã lập phiếu %1 bù trừ %2.").arg(*number, dong(amount)));
    // The list and the manual balances both depend on the posting. After offsetting 3 million of 5
    // million against 3 million, 2 million and 0 remain, so the new proposal is 0. reload()
    // returns at once, so the balances do not wait for the list.
    guard(this, QStringLiteral("Không thể tải"), [this] {
        reload();
        update_manual_balances();
    });
}

}  // namespace ui
