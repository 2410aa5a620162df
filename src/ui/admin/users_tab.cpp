/*
 * Shows the accounts in a table filled from auth::list_users, with a form for a new account below
 * it. A change takes one path: a click enters guard, the method calls auth, and reload then
 * redraws the rows, since each button carries the id and state its row had when drawn. The form
 * always offers a ready password and replaces it after an account is created.
 */
#include "ui/admin/users_tab.h"

#include "core/auth.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// The keys are the stored role codes. The combo box in the constructor lists its roles separately,
// so a new role has to be added in both places.
const std::map<QString, QString> ROLE_LABELS = {
    {QStringLiteral("admin"), QStringLiteral("Quản trị viên")},
    {QStringLiteral("user"), QStringLiteral("Người dùng")},
    {QStringLiteral("viewer"), QStringLiteral("Chỉ xem báo cáo (Viewer)")},
};

// Draws one index from 0 to 61 per character, as 26 + 26 + 10 gives 62 characters. The default
// length of 10 allows 62^10, about 8.4 × 10^17, passwords; a length of 0 gives an empty string.
QString sinh_mat_khau_ngau_nhien(int do_dai) {
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString password;
    password.reserve(do_dai);
    for (int i = 0; i < do_dai; ++i)
        password += alphabet.at(static_cast<int>(QRandomGenerator::system()->bounded(alphabet.size())));
    return password;
}

UsersTab::UsersTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = make_list_table({QStringLiteral("Tên đăng nhập"), QStringLiteral("Doanh nghiệp"), QStringLiteral("Email"),
                             QStringLiteral("Vai trò"), QStringLiteral("Trạng thái"), QString(), QString()},
                            1);
    layout->addWidget(table, 1);

    layout->addWidget(new QLabel(QStringLiteral("Tạo người dùng mới:")));
    auto* row = new QHBoxLayout;
    username_input = new QLineEdit;
    username_input->setPlaceholderText(QStringLiteral("Tên đăng nhập"));
    company_name_input = new QLineEdit;
    company_name_input->setPlaceholderText(QStringLiteral("Tên doanh nghiệp"));
    // The field keeps the normal echo mode, so the password can be read and passed on to the
    // account's owner.
    password_input = new QLineEdit(sinh_mat_khau_ngau_nhien());
    password_input->setPlaceholderText(QStringLiteral("Mật khẩu ban đầu"));
    email_input = new QLineEdit;
    email_input->setPlaceholderText(QStringLiteral("Email của khách hàng (bắt buộc - để nhận mã đặt lại mật khẩu)"));
    role_input = new QComboBox;
    // The second argument is the code that create_user reads with currentData; the label is only
    // for display. The first entry is selected at the start, so an administrator account has to be
    // chosen on purpose.
    role_input->addItem(QStringLiteral("Người dùng"), QStringLiteral("user"));
    role_input->addItem(QStringLiteral("Chỉ xem báo cáo (Viewer)"), QStringLiteral("viewer"));
    role_input->addItem(QStringLiteral("Quản trị viên"), QStringLiteral("admin"));
    auto* create = new QPushButton(QStringLiteral("Tạo người dùng"));
    connect(create, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể tạo người dùng"), [this] { create_user(); }); });
    // The casts give the list one element type; it cannot be deduced from pointers to different
    // widget classes.
    for (QWidget* w : {static_cast<QWidget*>(username_input), static_cast<QWidget*>(company_name_input),
                       static_cast<QWidget*>(password_input), static_cast<QWidget*>(email_input),
                       static_cast<QWidget*>(role_input), static_cast<QWidget*>(create)})
        row->addWidget(w);
    layout->addLayout(row);
    reload();
}

void UsersTab::reload() {
    const auto rows = auth::list_users(conn);
    // Set before the cells are filled, because setItem needs an existing row. When an account has
    // gone, this also drops the surplus last row with its buttons.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const db::Row& r = rows[static_cast<size_t>(i)];
        const qint64 id = r.integer(QStringLiteral("id"));
        const QString username = r.text(QStringLiteral("username"));
        const bool active = r.integer(QStringLiteral("active")) != 0;
        table->setItem(i, 0, new QTableWidgetItem(username));
        table->setItem(i, 1, new QTableWidgetItem(r.text(QStringLiteral("company_name"))));
        table->setItem(i, 2, new QTableWidgetItem(r.text(QStringLiteral("email"))));
        // An unknown code is not an error: find misses and the row shows the plain user label,
        // while the stored role stays as it is.
        const auto role = ROLE_LABELS.find(r.text(QStringLiteral("role")));
        table->setItem(i, 3,
                       new QTableWidgetItem(role != ROLE_LABELS.end() ? role->second : QStringLiteral("Người dùng")));
        table->setItem(i, 4,
                       new QTableWidgetItem(active ? QStringLiteral("Đang hoạt động") : QStringLiteral("Đã khóa")));
        // The button names the action and column 4 the state, so an active account reads "Đang
        // hoạt động" beside "Khóa".
        auto* toggle = new QPushButton(active ? QStringLiteral("Khóa") : QStringLiteral("Mở khóa"));
        // The id and state are captured by value because the loop's locals are gone by the time of
        // the click. The inner lambda captures by reference, so guard has to run it before
        // returning.
        connect(toggle, &QPushButton::clicked, this, [this, id, active] {
            guard(this, active ? QStringLiteral("Không thể khóa") : QStringLiteral("Không thể mở khóa"),
                  [&] { toggle_active(id, active); });
        });
        table->setCellWidget(i, 5, toggle);
        auto* remove = new QPushButton(QStringLiteral("Xóa"));
        // The deletion goes by id; the name is carried along only for the question and the
        // message.
        connect(remove, &QPushButton::clicked, this, [this, id, username] {
            guard(this, QStringLiteral("Không thể xóa"), [&] { delete_user(id, username); });
        });
        table->setCellWidget(i, 6, remove);
    }
}

// Flips the state the row was drawn with instead of reading it again. If auth throws, reload is
// skipped and the table stays as it was.
void UsersTab::toggle_active(qint64 user_id, bool currently_active) {
    auth::set_user_active(conn, user_id, !currently_active);
    reload();
}

void UsersTab::delete_user(qint64 user_id, const QString& username) {
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa tài khoản"),
                            QStringLiteral("Xóa hẳn tài khoản '%1'? Thao tác này KHÔNG THỂ HOÀN TÁC. Tài khoản sẽ "
                                           "không đăng nhập được nữa, nhưng chứng từ/dữ liệu đã lập trước đó vẫn được "
                                           "giữ nguyên trong hệ thống.")
                                .arg(username)))
        return;
    auth::delete_user(conn, user_id);
    prompts().information(this, QStringLiteral("Đã xóa"), QStringLiteral("Đã xóa tài khoản '%1'.").arg(username));
    reload();
}

// The checks run in turn and each returns with the form untouched, so the entries can be
// corrected. Name, company and email are trimmed first, so a name or email of spaces alone counts
// as missing.
void UsersTab::create_user() {
    const QString username = username_input->text().trimmed();
    const QString company = company_name_input->text().trimmed();
    // Not trimmed, unlike the other fields: spaces at the ends belong to the password.
    const QString password = password_input->text();
    const QString email = email_input->text().trimmed();
    if (username.isEmpty() || password.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập tên đăng nhập và mật khẩu."));
        return;
    }
    if (email.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập email của khách hàng - dùng để gửi mã khi quên mật khẩu."));
        return;
    }
    // The limit itself is kept in auth; the 6 in the message is only text and has to follow it.
    if (auth::is_password_too_short(password)) {
        prompts().warning(this, QStringLiteral("Mật khẩu quá ngắn"), QStringLiteral("Mật khẩu cần ít nhất 6 ký tự."));
        return;
    }
    auth::NewUserOptions options;
    options.email = email;
    options.role = role_input->currentData().toString();
    // A blank company leaves the option at its own default instead of overwriting it with an empty
    // string.
    if (!company.isEmpty()) options.company_name = company;
    // A throw from here skips the clearing below, so the form keeps what was typed.
    auth::create_user(conn, username, password, options);
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã tạo người dùng %1.").arg(username));
    username_input->clear();
    company_name_input->clear();
    email_input->clear();
    // The next account starts with a different password. The role box is not reset and keeps the
    // last choice.
    password_input->setText(sinh_mat_khau_ngau_nhien());
    reload();
}

}  // namespace ui
