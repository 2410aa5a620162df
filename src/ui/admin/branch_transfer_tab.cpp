/*
 * Builds two pages, shown as tabs, that write the vouchers of a date range to a JSON file and
 * bring such a file into the books. Both take the same path: a button asks for a file, an empty
 * answer ends the action, branch_transfer does the work inside guard(), and the outcome goes to
 * the page and then to a message. The pages share one connection, used on the GUI thread; the
 * import reads its file off that thread before it touches the books. A page's outcome is replaced
 * after the work succeeded, so a failure leaves the earlier one readable.
 */
#include "ui/admin/branch_transfer_tab.h"

#include "admin/branch_transfer.h"
#include "core/app_clock.h"
#include "core/session.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ui {

// The connection is kept by reference, so it must outlive the page.
ExportBranchTab::ExportBranchTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* note = new QLabel(
        QStringLiteral("Đóng gói toàn bộ chứng từ (kể cả định khoản và dòng kho liên quan) trong khoảng ngày đã "
                       "chọn thành 1 file để gửi sang chi nhánh khác."));
    note->setWordWrap(true);
    const QDate today = app_clock::today();
    // Both ends come from one reading of the clock. addMonths stops at the last day of a shorter
    // month: from 31 March the range starts on 28 or 29 February.
    from_date = date_box(today.addMonths(-1));
    to_date = date_box(today);
    export_button = new QPushButton(QStringLiteral("Xuất file dữ liệu..."));
    connect(export_button, &QPushButton::clicked, this, [this] { export_data(); });
    result_label = new QLabel;
    // The label shows a path chosen by the user; as plain text, a "<" or "&" in it is not read as
    // markup.
    result_label->setTextFormat(Qt::PlainText);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Từ ngày:")));
    row->addWidget(from_date);
    row->addWidget(new QLabel(QStringLiteral("Đến ngày:")));
    row->addWidget(to_date);
    row->addWidget(export_button);
    row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(row);
    layout->addWidget(result_label);
    layout->addStretch();
}

void ExportBranchTab::export_data() {
    // The ISO text serves the export and the suggested name alike: May 2024 gives
    // chi_nhanh_2024-05-01_2024-05-31.json.
    const QString from = from_date->date().toString(Qt::ISODate);
    const QString to = to_date->date().toString(Qt::ISODate);
    const QString path =
        prompts().save_file(this, QStringLiteral("Lưu file dữ liệu chi nhánh"),
                            QStringLiteral("chi_nhanh_%1_%2.json").arg(from, to), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty()) return;
    guard(this, QStringLiteral("Không thể xuất file"), [&] {
        const int count = branch_transfer::export_vouchers(conn, from, to, path);
        // The path is filled in last, so a "%1" in a folder name is not replaced by the count.
        result_label->setText(QStringLiteral("Đã xuất %1 chứng từ vào: %2").arg(count).arg(path));
        prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã xuất %1 chứng từ.").arg(count));
    });
}

ImportBranchTab::ImportBranchTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* note = new QLabel(QStringLiteral(
        "Nhập chứng từ từ file do chi nhánh khác xuất ra. Chứng từ có số trùng với dữ liệu hiện tại sẽ TỰ ĐỘNG BỎ "
        "QUA để tránh nhân đôi. Vật tư/hàng hóa/đối tượng phải có mã trùng khớp giữa 2 hệ thống thì mới nhập được "
        "dòng kho/công nợ tương ứng."));
    note->setWordWrap(true);
    import_button = new QPushButton(QStringLiteral("Chọn file & Nhập dữ liệu..."));
    connect(import_button, &QPushButton::clicked, this, [this] { import_data(); });
    result_text = new QTextEdit;
    result_text->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(import_button);
    layout->addWidget(result_text, 1);
}

void ImportBranchTab::import_data() {
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file dữ liệu chi nhánh"), QString(),
                                             QStringLiteral("JSON (*.json)"));
    if (path.isEmpty()) return;
    // Declared outside the lambda because the report below reads it once guard() has returned.
    branch_transfer::BranchImportResult result;
    if (!guard(this, QStringLiteral("Lỗi"), [&] {
            // Checked before the file is read, and inside guard() so that a refusal is shown like
            // other errors.
            session::require_admin();
            // Read off the GUI thread, written on it.
            const branch_transfer::BranchFile file =
                read_off_gui_thread([&] { return branch_transfer::read_branch_file(path); });
            // Not reached when the reading throws, so an unreadable file changes nothing in the
            // books.
            result = branch_transfer::import_vouchers(conn, file);
        }))
        return;
    QStringList lines{QStringLiteral("Đã nhập: %1 chứng từ mới.").arg(result.imported),
                      QStringLiteral("Bỏ qua (đã tồn tại): %1 chứng từ.").arg(result.skipped)};
    if (!result.errors.empty()) {
        lines << QStringLiteral("Lỗi: %1 chứng từ:").arg(result.errors.size());
        // Both values go in with one call of arg, so a "%2" inside a voucher number stays as text.
        for (const branch_transfer::BranchImportError& e : result.errors)
            lines << QStringLiteral("  - %1: %2").arg(e.voucher_no, e.msg);
    }
    if (!result.read_otherwise.empty()) {
        lines << QStringLiteral(
                     "Đọc khác file (file của phiên bản trước, đọc như chương trình này đọc khi nâng cấp "
                     "dữ liệu): %1 chứng từ:")
                     .arg(result.read_otherwise.size());
        for (const branch_transfer::BranchImportError& e : result.read_otherwise)
            lines << QStringLiteral("  - %1: %2").arg(e.voucher_no, e.msg);
    }
    result_text->setPlainText(lines.join(QLatin1Char('\n')));
    QString done = QStringLiteral("Đã nhập %1, bỏ qua %2, lỗi %3")
                       .arg(result.imported)
                       .arg(result.skipped)
                       .arg(result.errors.size());
    if (!result.read_otherwise.empty())
        done += QStringLiteral(", đọc khác file %1 (xem chi tiết bên dưới)").arg(result.read_otherwise.size());
    // With 12 imported, 3 skipped and 1 error this reads "Đã nhập 12, bỏ qua 3, lỗi 1."; the
    // details are already on the page when the message opens.
    prompts().information(this, QStringLiteral("Hoàn tất"), done + QLatin1Char('.'));
}

// The pages are made without a parent: addTab gives them to the tab widget, and the layout gives
// that to this widget, which then destroys them all.
BranchTransferTab::BranchTransferTab(db::Connection& conn, QWidget* parent) : QWidget(parent) {
    tabs = new QTabWidget;
    export_tab = new ExportBranchTab(conn);
    import_tab = new ImportBranchTab(conn);
    tabs->addTab(export_tab, QStringLiteral("Xuất dữ liệu chi nhánh"));
    tabs->addTab(import_tab, QStringLiteral("Nhận dữ liệu chi nhánh"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
}

}  // namespace ui
