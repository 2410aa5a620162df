/*
 * Shows the files stored for one voucher in a table with an open button on each row, and lets the
 * user add another. set_voucher decides which voucher the other methods work on, and reload
 * rebuilds the table from the store, both on binding and after a file is attached. Opening a file
 * goes by the path recorded with it, which is checked at the moment of the click.
 */
#include "ui/widgets/voucher_attachments_widget.h"

#include "ledger/attachments.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// The connection is kept by reference and used on each reload and attachment, so it must outlive
// the widget.
VoucherAttachmentsWidget::VoucherAttachmentsWidget(db::Connection& conn) : conn(conn) {
    attach_btn = new QPushButton(QStringLiteral("Đính kèm file..."));
    attach_btn->setEnabled(false);
    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Tên file"), QStringLiteral("Người tải lên"), QStringLiteral("Ngày tải lên"), QString()});
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMaximumHeight(140);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("File chứng từ gốc đính kèm:")));
    row->addWidget(attach_btn);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(row);
    layout->addWidget(table);

    connect(attach_btn, &QPushButton::clicked, this, [this] { attach_file(); });
}

void VoucherAttachmentsWidget::set_voucher(std::optional<qint64> id) {
    voucher_id = id;
    // The id is set before reload(), which reads it to choose between listing and emptying the
    // table.
    attach_btn->setEnabled(id.has_value());
    reload();
}

void VoucherAttachmentsWidget::reload() {
    if (!voucher_id) {
        table->setRowCount(0);
        return;
    }
    const auto records = attachments::list_attachments(conn, *voucher_id);
    // Rows that remain from an earlier listing have their items and button replaced below; surplus
    // rows are dropped here.
    table->setRowCount(static_cast<int>(records.size()));
    for (int r = 0; r < static_cast<int>(records.size()); ++r) {
        const db::Row& record = records[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(record.text(QStringLiteral("file_name"))));
        table->setItem(r, 1, new QTableWidgetItem(record.text(QStringLiteral("uploaded_by"))));
        table->setItem(r, 2, new QTableWidgetItem(record.text(QStringLiteral("uploaded_at"))));
        auto* open_btn = new QPushButton(QStringLiteral("Mở"));
        // The button's handler captures its own copy of the path, since the records are gone once
        // reload() returns.
        const QString path = record.text(QStringLiteral("file_path"));
        connect(open_btn, &QPushButton::clicked, this, [this, path] { open_file(path); });
        table->setCellWidget(r, 3, open_btn);
    }
}

void VoucherAttachmentsWidget::open_file(const QString& path) {
    // Existence is tested first, so a missing file gets its own message. The folder test must come
    // before the opener is called, because the path is taken from a database record.
    if (!QFileInfo::exists(path)) {
        prompts().warning(this, QStringLiteral("Không tìm thấy file"),
                          QStringLiteral("File không còn tồn tại:\n") + path);
        return;
    }
    if (!attachments::lies_inside_attachments_dir(path)) {
        prompts().warning(this, QStringLiteral("Không thể mở file"),
                          QStringLiteral("File không nằm trong thư mục đính kèm nên không được mở:\n") + path);
        return;
    }
    if (!file_opener().open(path))
        prompts().warning(this, QStringLiteral("Không thể mở file"),
                          QStringLiteral("Không có ứng dụng nào mở được file:\n") + path);
}

void VoucherAttachmentsWidget::attach_file() {
    // The button is disabled while unbound, but this method is public and can be called without
    // it.
    if (!voucher_id) {
        prompts().warning(this, QStringLiteral("Chưa có chứng từ"),
                          QStringLiteral("Vui lòng lưu chứng từ trước khi đính kèm file."));
        return;
    }
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file chứng từ gốc"), QString(), QString());
    // An empty path means no file was chosen, so nothing is stored and no message is shown.
    if (path.isEmpty()) return;
    const qint64 id = *voucher_id;
    // When guard reports failure the table stays as it was; otherwise the reload brings in the new
    // file.
    if (!guard(this, QStringLiteral("Không thể đính kèm"),
               [&] { attachments::attach_file(conn, id, path, db::get_current_username(conn)); }))
        return;
    reload();
}

}  // namespace ui
