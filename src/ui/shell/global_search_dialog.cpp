/*
 * Searches the database for a typed text and lets the user open one of the hits. run_search fills
 * results_ and the table in the same order, so a table row number is also the index into results_,
 * and open_row relies on that to find the hit behind a row. The hit's kind then selects one of the
 * handlers supplied by the caller. main_window_handlers builds a set in which a voucher opens
 * directly while the four catalogues first pass a role check. open_global_search prefills the
 * field, searches once if there is text, and blocks until the dialog closes.
 */
#include "ui/shell/global_search_dialog.h"

#include "core/date_utils.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

GlobalSearchHandlers main_window_handlers(db::Connection& conn, QWidget* parent, const QString& role,
                                          std::function<void()> open_partners, std::function<void()> open_accounts,
                                          std::function<void()> open_items, std::function<void()> open_contracts) {
    GlobalSearchHandlers h;
    // The handlers run after this function has returned, so they hold a pointer to the connection
    // rather than a copy. Both the connection and `parent` must outlive the returned set.
    db::Connection* c = &conn;
    h.open_voucher = [c](const global_search::SearchResult& r) {
        VoucherDetailDialog dialog(*c, r.id);
        dialog.exec();
    };
    // The role is compared once, case included, and the outcome is fixed in the handlers; a set
    // built for one role has to be rebuilt when the role changes.
    const bool viewer = role == QLatin1String("viewer");
    // Wraps an opener in the role check. The result itself is ignored, so the opener is not told
    // which record was found. The wrapper is never an empty function, so a viewer gets the message
    // even where no opener was given, while other roles then see nothing happen.
    auto catalogue = [viewer, parent](std::function<void()> opener) -> ResultHandler {
        return [viewer, parent, opener = std::move(opener)](const global_search::SearchResult&) {
            if (viewer) {
                prompts().information(parent, QString::fromUtf8(NO_RIGHT_TITLE), QString::fromUtf8(NO_RIGHT_TEXT));
                return;
            }
            if (opener) opener();
        };
    };
    h.open_partner = catalogue(std::move(open_partners));
    h.open_account = catalogue(std::move(open_accounts));
    h.open_item = catalogue(std::move(open_items));
    h.open_contract = catalogue(std::move(open_contracts));
    return h;
}

GlobalSearchDialog::GlobalSearchDialog(db::Connection& conn, GlobalSearchHandlers handlers, QWidget* parent)
    : QDialog(parent), conn_(conn), handlers_(std::move(handlers)) {
    setWindowTitle(QStringLiteral("Tìm kiếm"));
    resize(820, 480);
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tìm:"), this));
    search_input = new QLineEdit(this);
    search_input->setPlaceholderText(QStringLiteral("Số CT, đối tượng, tài khoản, hàng hóa, hợp đồng..."));
    row->addWidget(search_input, 1);
    search_button = new QPushButton(QStringLiteral("Tìm"), this);
    // Enter in the search field already runs the search through returnPressed; an auto-default
    // button would be pressed by the same key and search a second time.
    search_button->setAutoDefault(false);
    row->addWidget(search_button);
    layout->addLayout(row);

    results_table = new QTableWidget(0, 5, this);
    results_table->setHorizontalHeaderLabels({QStringLiteral("Loại"), QStringLiteral("Số / Mã"),
                                              QStringLiteral("Tên / Diễn giải"), QStringLiteral("Ngày"),
                                              QStringLiteral("Thông tin")});
    // Cells are read-only because they only mirror results_. Sorting must stay off too: reordered
    // rows would no longer match the indexes open_row uses.
    results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_table->setSelectionMode(QAbstractItemView::SingleSelection);
    results_table->verticalHeader()->setVisible(false);
    results_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(results_table, 1);

    status_label = new QLabel(this);
    status_label->setTextFormat(Qt::PlainText);  // quotes what was typed
    layout->addWidget(status_label);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    open_button = new QPushButton(QStringLiteral("Mở"), this);
    open_button->setAutoDefault(false);
    close_button = new QPushButton(QStringLiteral("Đóng"), this);
    close_button->setAutoDefault(false);
    buttons->addWidget(open_button);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    connect(search_input, &QLineEdit::returnPressed, this, &GlobalSearchDialog::run_search);
    connect(search_button, &QPushButton::clicked, this, &GlobalSearchDialog::run_search);
    connect(results_table, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { open_row(r); });
    connect(open_button, &QPushButton::clicked, this, [this] { open_row(chosen_row(results_table)); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

void GlobalSearchDialog::run_search() {
    guard(this, QStringLiteral("Không thể tìm kiếm"), [&] {
        const QString text = search_input->text().trimmed();
        // The list and the table are emptied together before the search, so a search that throws
        // leaves no old hits that could still be opened.
        results_.clear();
        results_table->setRowCount(0);
        if (text.isEmpty()) {
            status_label->setText(QStringLiteral("Nhập nội dung cần tìm."));
            return;
        }
        results_ = global_search::search(conn_, text);
        results_table->setRowCount(static_cast<int>(results_.size()));
        int r = 0;
        for (const auto& res : results_) {
            // The order of these five cells must match the header labels set in the constructor.
            const QString cells[] = {global_search::kind_label(res.kind), res.code, res.name,
                                     date_utils::format_date_vn(res.date), res.detail};
            for (int c = 0; c < 5; ++c) results_table->setItem(r, c, new QTableWidgetItem(cells[c]));
            ++r;
        }
        if (results_.empty())
            status_label->setText(QStringLiteral("Không tìm thấy kết quả nào cho \"%1\".").arg(text));
        else {
            status_label->setText(QStringLiteral("Tìm thấy %1 kết quả.").arg(results_.size()));
            results_table->selectRow(0);
        }
    });
}

void GlobalSearchDialog::open_row(int row) {
    // Also covers an empty list and a missing selection: with 3 hits only rows 0 to 2 pass, with
    // none no row does.
    if (row < 0 || row >= static_cast<int>(results_.size())) return;
    // A copy, because the handler may keep a modal window open; a reference would dangle if
    // results_ were refilled meanwhile.
    const global_search::SearchResult result = results_[static_cast<size_t>(row)];
    const ResultHandler* handler = nullptr;
    const std::pair<const char*, const ResultHandler*> by_kind[] = {
        {global_search::KIND_VOUCHER, &handlers_.open_voucher},
        {global_search::KIND_PARTNER, &handlers_.open_partner},
        {global_search::KIND_ACCOUNT, &handlers_.open_account},
        {global_search::KIND_ITEM, &handlers_.open_item},
        {global_search::KIND_CONTRACT, &handlers_.open_contract},
    };
    for (const auto& [kind, h] : by_kind)
        if (result.kind == QLatin1String(kind)) handler = h;
    // Two cases end here: a kind that matches no entry leaves the pointer null, and a known kind
    // may have an empty handler, which would throw if called.
    if (!handler || !*handler) return;
    guard(this, QStringLiteral("Không thể mở"), [&] { (*handler)(result); });
}

void open_global_search(db::Connection& conn, const GlobalSearchHandlers& handlers, const QString& text,
                        QWidget* parent) {
    GlobalSearchDialog dialog(conn, handlers, parent);
    dialog.search_input->setText(text.trimmed());
    // Searching before exec() means the hits are already listed when the window appears.
    if (!dialog.search_input->text().isEmpty()) dialog.run_search();
    dialog.exec();
}

}  // namespace ui
