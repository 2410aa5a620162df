/*
 * Saves a template or imports a file for the kind chosen in the box. The kind's key ties the steps
 * together: it is the box's item data, part of the template's file name, an argument of the reader
 * and the choice of the importing function. An import reads the file away from the GUI thread,
 * writes it through the tab's connection on the GUI thread, and then turns the result into a list
 * on the screen and a short closing message.
 */
#include "ui/admin/import_excel_tab.h"

#include "admin/import_excel.h"
#include "core/export_files.h"
#include "ui/widgets/date_order_question.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QVBoxLayout>

namespace ui {

// The order here is the order of the box. do_import() compares these keys literally and sends
// whatever is not vouchers, accounts or items to the partners import, so a new kind needs a branch
// of its own there.
const std::vector<ImportKind>& IMPORT_KINDS() {
    static const std::vector<ImportKind> kinds = {
        {QStringLiteral("Danh mục tài khoản"), QStringLiteral("accounts")},
        {QStringLiteral("Danh mục hàng hóa"), QStringLiteral("items")},
        {QStringLiteral("Đối tượng công nợ"), QStringLiteral("partners")},
        {QStringLiteral("Chứng từ (PT/PC/PKT)"), QStringLiteral("vouchers")},
    };
    return kinds;
}

ImportExcelTab::ImportExcelTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* note = new QLabel(QStringLiteral(
        "Chọn loại dữ liệu, tải file mẫu (CSV) để biết các cột cần điền, điền dữ liệu rồi chọn file để import. "
        "Nhận file .xlsx và .csv. Dòng danh mục có mã đã tồn tại sẽ cập nhật mục đó, không thêm mục thứ hai. "
        "Các dòng chứng từ cùng số chứng từ được gộp thành một chứng từ nhiều định khoản và ghi sổ như chứng "
        "từ nhập tay."));
    note->setWordWrap(true);

    kind_combo = new QComboBox;
    // The key goes in as item data and is what current_kind() reads back, so a label can be
    // reworded without touching the lookup.
    for (const ImportKind& kind : IMPORT_KINDS()) kind_combo->addItem(kind.label, kind.key);
    template_button = new QPushButton(QStringLiteral("Tải file mẫu"));
    import_button = new QPushButton(QStringLiteral("Chọn file & Import"));
    connect(template_button, &QPushButton::clicked, this, [this] { download_template(); });
    connect(import_button, &QPushButton::clicked, this, [this] { do_import(); });

    result_text = new QTextEdit;
    result_text->setReadOnly(true);

    auto* row = new QHBoxLayout;
    row->addWidget(kind_combo);
    row->addWidget(template_button);
    row->addWidget(import_button);
    row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(row);
    layout->addWidget(result_text, 1);
}

// With nothing selected the box's data is an invalid variant, which reads as an empty text and
// matches no key; the result is then empty and both actions return without doing anything.
std::optional<ImportKind> ImportExcelTab::current_kind() const {
    const QString key = kind_combo->currentData().toString();
    for (const ImportKind& kind : IMPORT_KINDS())
        if (kind.key == key) return kind;
    return std::nullopt;
}

void ImportExcelTab::download_template() {
    const std::optional<ImportKind> kind = current_kind();
    if (!kind) return;
    // For the accounts kind the suggested name is "mau_accounts.xlsx".
    QString path = prompts().save_file(this, QStringLiteral("Lưu file mẫu"),
                                       QStringLiteral("mau_") + kind->key + QStringLiteral(".xlsx"),
                                       QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    if (path.isEmpty()) return;
    // A workbook unless the CSV form was chosen.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path = export_files::with_extension(path, QStringLiteral(".xlsx"));
    // An exception from the export skips the success message, which names the path after its
    // extension was settled, not as it was typed.
    guard(this, QStringLiteral("Không thể lưu"), [&] {
        import_excel::export_template(path, kind->key);
        prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã lưu file mẫu:\n") + path);
    });
}

void ImportExcelTab::do_import() {
    const std::optional<ImportKind> kind = current_kind();
    if (!kind) return;
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file ") + kind->label, QString(),
                                             QStringLiteral("Excel/CSV (*.xlsx *.xlsm *.csv)"));
    if (path.isEmpty()) return;
    // Declared outside the guarded function because the report below still needs it after that
    // function has returned.
    import_excel::ImportResult result;
    bool imported = false;  // false where the user declined the dates' order
    const bool done = guard(this, QStringLiteral("Lỗi import"), [&] {
        // Read off the GUI thread, written on it.
        const import_excel::FileRows file =
            read_off_gui_thread([&] { return import_excel::read_file_rows(path, kind->key); });
        if (kind->key == QLatin1String("vouchers")) {
            // Dates that read two ways, in a file that does not tell its
            // order: the order taken is said, with the rows, before posting.
            const import_excel::DateOrderReading dates = import_excel::read_date_order(file);
            // Stays empty when the dates read only one way, and is passed to the import like that.
            std::optional<import_excel::SlashOrder> order;
            // The assignment inside the condition keeps the user's answer. This return leaves only
            // the guarded function, and does so without an exception, so `imported` staying false
            // is what tells a refusal from a finished import.
            if (dates.needs_order() && !(order = ask_date_order(this, dates))) return;
            result = import_excel::import_vouchers(conn, file, db::get_current_username(conn), order);
            imported = true;
        } else if (kind->key == QLatin1String("accounts"))
            result = import_excel::import_accounts(conn, file);
        else if (kind->key == QLatin1String("items"))
            result = import_excel::import_items(conn, file);
        else
            result = import_excel::import_partners(conn, file);
    });
    // After an error or a refusal the earlier list stays on screen, and no message of completion
    // appears.
    if (!done || (kind->key == QLatin1String("vouchers") && !imported)) return;
    QStringList lines{QStringLiteral("Đã import thành công: %1 dòng.").arg(result.success)};
    if (!result.date_order.isEmpty()) lines << result.date_order;
    if (result.hidden_rows > 0)
        lines << QStringLiteral("Bỏ qua %1 dòng bị ẩn trong bảng tính.").arg(result.hidden_rows);
    // Failed rows do not stop the report: the count of imported rows is given first and each
    // failure is listed under it with its row.
    if (!result.errors.empty()) {
        lines << QStringLiteral("Có %1 dòng lỗi:").arg(result.errors.size());
        for (const import_excel::ImportRowError& e : result.errors)
            lines << QStringLiteral("  - Dòng %1: %2").arg(e.row_no, e.msg);
    }
    // Warnings use the same structure as errors, but here `row_no` is presented as the voucher,
    // not as a row of the file.
    if (!result.warnings.empty()) {
        lines << QStringLiteral("Cần xem lại %1 điểm:").arg(result.warnings.size());
        for (const import_excel::ImportRowError& w : result.warnings)
            lines << QStringLiteral("  - Chứng từ %1: %2").arg(w.row_no, w.msg);
    }
    // Replaces the list of the previous import. Set as plain text, so signs such as < in a message
    // are not read as markup.
    result_text->setPlainText(lines.join(QLatin1Char('\n')));
    // With 12 rows taken, 2 failed and 1 warning it reads "Import xong: 12 dòng thành công, 2 dòng
    // lỗi. Có 1 điểm cần xem lại (xem danh sách)."; the last sentence is dropped when there are no
    // warnings.
    prompts().information(
        this, QStringLiteral("Hoàn tất"),
        QStringLiteral("Import xong: %1 dòng thành công, %2 dòng lỗi.").arg(result.success).arg(result.errors.size()) +
            (result.warnings.empty()
                 ? QString()
                 : QStringLiteral(" Có %1 điểm cần xem lại (xem danh sách).").arg(result.warnings.size())));
}

}  // namespace ui
