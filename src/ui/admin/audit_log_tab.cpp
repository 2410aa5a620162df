/*
 * Shows the audit log as a four-column table, narrowed by an action filter and a user filter. The
 * constructor builds the widgets and then starts two separate reads, one for the user filter and
 * one for the rows, each on its own ReportLoader and each handing its result to a show_ method.
 * Both combos keep the stored code or name as item data and null for their "all" entry; reload()
 * turns that data into the database filter. The constructor connects no combo signal, so a new
 * choice takes effect at the next reload().
 */
#include "ui/admin/audit_log_tab.h"

#include "core/date_utils.h"

#include "ui/reports/report_loader.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString LOAD_FAILED = QStringLiteral("Không thể tải");

}  // namespace

// Built at the first call and handed out by reference, so the pairs live until the program ends.
// The codes must equal the action text stored in the log, or the row shows its bare code and the
// filter entry finds nothing.
const std::vector<std::pair<QString, QString>>& AUDIT_ACTION_LABELS() {
    static const std::vector<std::pair<QString, QString>> labels = {
        {QStringLiteral("INSERT"), QStringLiteral("Tạo mới")},
        {QStringLiteral("DELETE"), QStringLiteral("Xóa")},
        {QStringLiteral("UNAPPROVE"), QStringLiteral("Bỏ duyệt")},
        {QStringLiteral("REJECT"), QStringLiteral("Từ chối")},
        {QStringLiteral("UPDATE"), QStringLiteral("Sửa")},
        {QString::fromLatin1(db::UPGRADE_AUDIT_ACTION), QStringLiteral("Nâng cấp dữ liệu")},
        {QString::fromLatin1(db::RESTORE_AUDIT_ACTION), QStringLiteral("Phục hồi dữ liệu")},
        {QString::fromLatin1(db::SCHEMA_AUDIT_ACTION), QStringLiteral("Dựng lại cấu trúc dữ liệu")},
    };
    return labels;
}

// The match is exact, case included: "DELETE" gives "Xóa", while "delete" comes back as it is.
QString audit_action_label(const QString& action) {
    for (const auto& [code, label] : AUDIT_ACTION_LABELS())
        if (code == action) return label;
    return action;
}

// The date can change too: where local time is UTC+7, "2024-03-01 18:30:00" shows as "02/03/2024
// 01:30:00".
QString audit_local_time(const QString& logged_at) { return date_utils::format_stamp_vn(logged_at); }

AuditLogTab::AuditLogTab(db::Connection& conn, QWidget* parent)
    : QWidget(parent),
      conn(conn),
      usernames_loader(new ReportLoader(conn, nullptr, this)),
      rows_loader(new ReportLoader(conn, nullptr, this)) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Tự động ghi lại mọi thao tác tạo/xóa chứng từ trong toàn bộ hệ thống (kể cả các thao tác 'sửa' vốn thực "
        "chất là xóa bản cũ + tạo bản mới, ví dụ sửa số dư đầu kỳ)."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* row = new QHBoxLayout;
    action_combo = new QComboBox;
    action_combo->addItem(QStringLiteral("Tất cả"), QVariant());
    for (const auto& [code, label] : AUDIT_ACTION_LABELS()) action_combo->addItem(label, code);
    row->addWidget(action_combo);
    username_combo = new QComboBox;
    row->addWidget(username_combo);
    auto* reload_btn = new QPushButton(QStringLiteral("Tải lại"));
    connect(reload_btn, &QPushButton::clicked, this, [this] { guard(this, LOAD_FAILED, [this] { reload(); }); });
    row->addWidget(reload_btn);
    row->addStretch(1);
    layout->addLayout(row);

    table = make_list_table({QStringLiteral("Thời gian"), QStringLiteral("Người thực hiện"), QStringLiteral("Thao tác"),
                             QStringLiteral("Nội dung")},
                            3);
    layout->addWidget(table, 1);
    // Both reads start after every widget exists, since reload() reads the combos and the results
    // go into username_combo and table. While the user combo is still empty its currentData() is
    // null, so the first rows are those of all users.
    load_usernames();
    reload();
}

void AuditLogTab::load_usernames() {
    // The lambda's own conn hides the member of that name: the read runs off the GUI thread and
    // must use the connection it is handed.
    start_read<std::vector<QString>>(
        *usernames_loader, this, LOAD_FAILED, [](db::Connection& conn) { return db::get_audit_log_usernames(conn); },
        [this](std::vector<QString>& names) { show_usernames(names); });
}

void AuditLogTab::show_usernames(const std::vector<QString>& names) {
    // Clearing drops the user chosen before; the first entry added to the empty combo, "all
    // users", becomes the current one.
    username_combo->clear();
    username_combo->addItem(QStringLiteral("Tất cả người dùng"), QVariant());
    for (const QString& name : names) username_combo->addItem(name, name);
}

void AuditLogTab::reload() {
    db::AuditLogFilter filter;
    const QVariant user = username_combo->currentData();
    const QVariant action = action_combo->currentData();
    // Null data means "all", and the filter field then keeps its default.
    if (!user.isNull()) filter.username = user.toString();
    if (!action.isNull()) filter.action = action.toString();
    // The filter is captured by value because the read can outlast this call.
    start_read<std::vector<db::Row>>(
        *rows_loader, this, LOAD_FAILED, [filter](db::Connection& conn) { return db::get_audit_log(conn, filter); },
        [this](std::vector<db::Row>& rows) { show_rows(rows); });
}

void AuditLogTab::show_rows(const std::vector<db::Row>& rows) {
    // The row count comes first, as setItem() needs an existing cell. Rows beyond the new count
    // are deleted, and in the others each new item replaces the old one, which the table deletes.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const db::Row& r = rows[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(audit_local_time(r.text(QStringLiteral("logged_at")))));
        table->setItem(i, 1, new QTableWidgetItem(r.text(QStringLiteral("username"))));
        table->setItem(i, 2, new QTableWidgetItem(audit_action_label(r.text(QStringLiteral("action")))));
        table->setItem(i, 3, new QTableWidgetItem(r.text(QStringLiteral("summary"))));
    }
}

void AuditLogTab::finish_load() {
    usernames_loader->wait();
    rows_loader->wait();
}

}  // namespace ui
