/*
 * Shows the date up to which the books are locked and lets the user move it later or clear it. The
 * date is handled as yyyy-MM-dd text, and a missing and an empty value both mean that nothing is
 * locked. Each change is confirmed first, then stored, and the status line is read again from the
 * database instead of being set from the screen.
 */
#include "ui/admin/lock_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/vat_invoices_declaration.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

LockTab::LockTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Sau khi khóa sổ đến một ngày nhất định, hệ thống sẽ không cho phép lập chứng từ, nhập/xuất kho, hoặc kết "
        "chuyển với ngày chứng từ nằm trong hoặc trước ngày đó. Chỉ nên khóa sổ sau khi đã đối chiếu, kiểm tra số "
        "liệu kỳ kế toán."));
    note->setWordWrap(true);
    layout->addWidget(note);
    status_label = new QLabel;
    layout->addWidget(status_label);

    // The buttons wrap under the date on a narrow screen.
    auto* row = new FlowLayout;
    date_input = date_box(app_clock::today());
    row->addWidget(labelled(QStringLiteral("Khóa sổ đến ngày:"), date_input));
    auto* lock_btn = new QPushButton(QStringLiteral("Khóa sổ đến ngày này"));
    connect(lock_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không hợp lệ"), [this] { lock(); }); });
    row->addWidget(lock_btn);
    auto* unlock_btn = new QPushButton(QStringLiteral("Mở khóa toàn bộ (chỉ dùng khi cần sửa lại)"));
    connect(unlock_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể mở khóa"), [this] { unlock(); }); });
    row->addWidget(unlock_btn);
    layout->addLayout(row);
    layout->addStretch(1);
    // Needs status_label, so it follows the building of the widgets.
    refresh_status();
}

void LockTab::refresh_status() {
    const QString locked = db::get_locked_until(conn).value_or(QString());
    status_label->setText(locked.isEmpty() ? QStringLiteral("Trạng thái hiện tại: Chưa khóa sổ.")
                                           : QStringLiteral("Trạng thái hiện tại: ĐÃ KHÓA SỔ đến hết ngày %1.")
                                                 .arg(date_utils::format_date_vn(locked)));
}

// Only a date earlier than the present lock is refused: with a lock at 2024-03-31, choosing
// 2024-02-29 ends in the warning, while 2024-03-31 again goes on to the question.
void LockTab::lock() {
    // Year first and zero-padded, so comparing the texts below gives the order of the dates:
    // "2024-09-30" sorts before "2024-10-01".
    const QString chosen = date_input->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString current = db::get_locked_until(conn).value_or(QString());
    if (!current.isEmpty() && chosen < current) {
        prompts().warning(this, QStringLiteral("Không hợp lệ"),
                          QStringLiteral("Sổ đã được khóa đến %1. Không thể chọn ngày khóa sớm hơn.")
                              .arg(date_utils::format_date_vn(current)));
        return;
    }
    QString question = QStringLiteral(
                           "Bạn có chắc muốn khóa sổ đến hết ngày %1? Sau khi khóa, sẽ không thể lập "
                           "chứng từ trong kỳ này.")
                           .arg(date_utils::format_date_vn(chosen));
    // The periods whose declaration the lock files again, as the books now
    // read them.
    QStringList refiled;
    // Asked before the new date is stored, while `current` is still the lock in force; `current`
    // is empty when the books are not locked.
    for (const vat_invoices::Refiled& r : vat_invoices::refiled_by_lock(conn, current, chosen))
        refiled << QStringLiteral("- %1: %2")
                       .arg(vat_invoices::period_name(r.period), vat_invoices::changes_text(r.filed, r.books));
    // When no period differs, the user gets the short question alone.
    if (!refiled.isEmpty())
        question += QStringLiteral(
                        "\n\nSổ sách hiện nay của các kỳ sau khác tờ khai thuế GTGT đã lưu khi khóa sổ "
                        "trước đây (số đã lưu → số hiện nay); khóa sổ sẽ lưu số liệu hiện nay làm tờ khai "
                        "bổ sung, cần nộp tờ khai bổ sung cho các kỳ này:\n") +
                    refiled.join(QLatin1Char('\n'));
    if (!prompts().question(this, QStringLiteral("Xác nhận khóa sổ"), question)) return;
    // Reached only after the user agreed to the question, including any list of periods in it.
    db::set_locked_until(conn, chosen);
    refresh_status();
}

void LockTab::unlock() {
    if (!prompts().question(this, QStringLiteral("Xác nhận mở khóa"),
                            QStringLiteral("Mở khóa toàn bộ sổ sách? Chỉ nên dùng khi cần điều chỉnh lại số liệu kỳ "
                                           "trước.")))
        return;
    // The empty text is the value that refresh_status() and lock() take for unlocked, so
    // afterwards lock() accepts any date again.
    db::set_locked_until(conn, QString());
    refresh_status();
}

}  // namespace ui
