// The reconciliation of the portal's invoice list with the books.
#include "ui/einvoice/einvoice_reconcile_tab.h"

#include "admin/voucher_repair.h"
#include "einvoice/gdt_portal.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// Lets the user pick the workbook exported from the portal, matches its rows with the books and
// shows one table row per invoice. pick_file parses the workbook off the window's thread, matches
// the rows and stores them in results; populate_table then draws the table and the counts from it.
// The table's row number is also the index into results, which is how view_selected_voucher finds
// the voucher, so the two must stay in the same order. The purchase variant adds repair_from_xml,
// which runs the voucher repair twice, first as a preview and then, once the user agrees, for
// real.
QTableWidgetItem* text_item(const std::optional<QString>& text) {
    return new QTableWidgetItem(text.value_or(QString()));
}

}  // namespace

// Keyed by the status strings the matching leaves in a row. The map is built on the first call and
// kept, so the returned reference stays valid. The download dialog looks its statuses up here too,
// so both screens use the same words.
const QMap<QString, QString>& EInvoiceReconcileTab::STATUS_LABELS() {
    static const QMap<QString, QString> labels = {
        {QStringLiteral("matched"), QStringLiteral("✓ Đã nhập, khớp")},
        {QStringLiteral("mismatch"), QStringLiteral("⚠ Đã nhập, SAI LỆCH số tiền")},
        {QStringLiteral("missing"), QStringLiteral("✗ CHƯA NHẬP")},
    };
    return labels;
}

// Only the exact text "purchase" selects the purchase variant; any other value gives the sold one,
// in the headings as well as in the choice of matching function.
bool EInvoiceReconcileTab::purchase() const { return invoice_type == QLatin1String("purchase"); }

// Builds the widgets for one variant, fixed for the life of the tab because invoice_type is const.
// conn is kept as a reference, so the connection must outlive the tab.
EInvoiceReconcileTab::EInvoiceReconcileTab(db::Connection& conn, const QString& invoice_type)
    : conn(conn), invoice_type(invoice_type) {
    const QString loai = purchase() ? QStringLiteral("mua vào") : QStringLiteral("bán ra");
    const QString phieu = purchase() ? QStringLiteral("Phiếu nhập mua") : QStringLiteral("Hóa đơn bán hàng");
    const QString cot_doi_tac = purchase() ? QStringLiteral("Nhà cung cấp") : QStringLiteral("Khách hàng");
    _cot_ct = purchase() ? QStringLiteral("Số CT PNM") : QStringLiteral("Số CT HĐBH");

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("Chọn file 'Danh sách hóa đơn' (.xlsx) đã xuất ra từ trang tra cứu hóa đơn "
                                            "điện tử ") +
                             loai + QStringLiteral(" của Tổng cục Thuế (") + QLatin1String(gdt_portal::PORTAL_URL) +
                             QStringLiteral(") để đối chiếu với các ") + phieu +
                             QStringLiteral(" đã lập trong hệ thống - phát hiện hóa đơn quên chưa nhập hoặc nhập sai "
                                            "số tiền."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* row = new QHBoxLayout;
    pick_btn = new QPushButton(QStringLiteral("Chọn file danh sách hóa đơn (.xlsx)..."));
    connect(pick_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không đọc được file"), [this] { pick_file(); }); });
    row->addWidget(pick_btn);
    file_label = new QLabel(QStringLiteral("Chưa chọn file."));
    // Plain text, because QLabel would otherwise guess the format and could take characters in a
    // file path for markup.
    file_label->setTextFormat(Qt::PlainText);
    row->addWidget(file_label, 1);
    // In the sold variant this block is skipped and repair_btn stays null, so code that uses the
    // button must test it first.
    if (purchase()) {
        repair_btn = new QPushButton(QStringLiteral("Sửa phiếu nhập cũ từ file XML..."));
        repair_btn->setToolTip(
            QStringLiteral("Dùng khi phiếu nhập mua lập bằng bản cũ bị sai ký hiệu hóa đơn/nhà cung "
                           "cấp: đọc lại file XML để sửa 2 trường này, không đụng đến số tiền hay "
                           "kho."));
        connect(repair_btn, &QPushButton::clicked, this,
                [this] { guard(this, QStringLiteral("Không thể sửa phiếu nhập"), [this] { repair_from_xml(); }); });
        row->addWidget(repair_btn);
    }
    layout->addLayout(row);

    summary_label = new QLabel;
    summary_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(summary_label);

    table = make_list_table({QStringLiteral("Ký hiệu"), QStringLiteral("Số HĐ"), QStringLiteral("Ngày"), cot_doi_tac,
                             QStringLiteral("Tổng tiền (theo DS)"), QStringLiteral("Kết quả đối chiếu"), _cot_ct,
                             QStringLiteral("Tổng tiền đã nhập"), QStringLiteral("Chênh lệch")},
                            3);
    table->setColumnWidth(3, 240);
    table->setColumnWidth(5, 200);
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        guard(this, QStringLiteral("Không xem được chứng từ"), [&] { view_selected_voucher(r, c); });
    });
    layout->addWidget(table, 1);

    auto* hint = new QLabel(QStringLiteral("Nhấp đúp vào 1 dòng đã nhập để xem lại chi tiết phiếu tương ứng."));
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    layout->addWidget(hint);
}

// Cancelling the file prompt leaves the previous list, label and table as they were.
void EInvoiceReconcileTab::pick_file() {
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file danh sách hóa đơn"), QString(),
                                             QStringLiteral("File Excel (*.xlsx)"));
    if (path.isEmpty()) return;
    // Filled by the parser through the pointer. The lambda captures it and path by reference,
    // which holds because the call hands back the rows before either goes out of scope.
    int hidden = 0;
    const auto list_rows =
        read_off_gui_thread([&] { return einvoice_reconcile::parse_invoice_list_excel(path, &hidden); });
    // Matched before anything on screen changes, so a failure leaves it whole.
    auto matched = purchase() ? einvoice_reconcile::reconcile_purchase_invoices(conn, list_rows)
                              : einvoice_reconcile::reconcile_sold_invoices(conn, list_rows);
    file_label->setText(hidden > 0 ? QStringLiteral("%1 (bỏ qua %2 dòng bị ẩn trong bảng tính)").arg(path).arg(hidden)
                                   : path);
    // results is replaced before populate_table runs, since that method reads nothing else. From
    // here until it returns, the rows on screen still belong to the old list.
    results = std::move(matched);
    populate_table();
}

// Can be called again for a new list: setRowCount drops surplus rows, and the loop sets all nine
// cells of each remaining row, the table deleting the item each new one replaces.
void EInvoiceReconcileTab::populate_table() {
    table->setRowCount(static_cast<int>(results.size()));
    int matched = 0, mismatch = 0, missing = 0;
    for (int i = 0; i < static_cast<int>(results.size()); ++i) {
        const einvoice_reconcile::InvoiceListRow& r = results[static_cast<size_t>(i)];
        table->setItem(i, 0, text_item(r.invoice_serial));
        table->setItem(i, 1, text_item(r.invoice_no));
        table->setItem(i, 2, date_item(r.invoice_date));
        table->setItem(i, 3, text_item(purchase() ? r.seller_name : r.buyer_name));
        table->setItem(i, 4, money_item(r.total_amount));
        const QString status = r.status.value_or(QString());
        // A status without a label is shown as its raw text, and a row without a status gets an
        // empty cell.
        auto* result = new QTableWidgetItem(STATUS_LABELS().value(status, status));
        if (status == QLatin1String("matched")) result->setForeground(QColor(Qt::darkGreen));
        if (status == QLatin1String("mismatch")) result->setForeground(QColor(Qt::darkRed));
        if (status == QLatin1String("missing")) result->setForeground(QColor(Qt::red));
        table->setItem(i, 5, result);
        table->setItem(i, 6, text_item(r.voucher_no));
        // Without a voucher total this cell and the difference stay blank instead of showing 0,
        // which would read as a booked amount of zero.
        table->setItem(i, 7, r.voucher_total ? money_item(*r.voucher_total) : new QTableWidgetItem);
        table->setItem(i, 8, r.voucher_total ? money_item(r.diff.value_or(0)) : new QTableWidgetItem);
        // Whatever is neither matched nor mismatch counts as not booked, a row without a status
        // included, so the three counts always add up to the total in the summary.
        if (status == QLatin1String("matched"))
            ++matched;
        else if (status == QLatin1String("mismatch"))
            ++mismatch;
        else
            ++missing;
    }
    summary_label->setText(QStringLiteral("Tổng %1 hóa đơn trong file  -  Khớp: %2    Sai lệch số tiền: %3    Chưa "
                                          "nhập: %4")
                               .arg(results.size())
                               .arg(matched)
                               .arg(mismatch)
                               .arg(missing));
}

// The bounds check comes first because row indexes results directly. A row whose invoice has no
// voucher id ends quietly, with no message.
void EInvoiceReconcileTab::view_selected_voucher(int row, int /*column*/) {
    if (row < 0 || row >= static_cast<int>(results.size())) return;
    const std::optional<qint64> voucher_id = results[static_cast<size_t>(row)].voucher_id;
    if (!voucher_id) return;
    VoucherDetailDialog dialog(conn, *voucher_id);
    dialog.exec();
}

QString EInvoiceReconcileTab::_repair_summary(const std::vector<voucher_repair::ReceiptRepairResult>& results) {
    // The status constants are C strings; wrapping them in QLatin1String compares their text,
    // where a bare == between pointers would compare addresses.
    auto count = [&](const char* status) {
        return QString::number(std::count_if(results.begin(), results.end(),
                                             [&](const auto& r) { return r.status == QLatin1String(status); }));
    };
    return QStringLiteral("Đã sửa: ") + count(voucher_repair::STATUS_FIXED) + QStringLiteral("    Đã đúng sẵn: ") +
           count(voucher_repair::STATUS_OK) + QStringLiteral("    Không tìm thấy phiếu khớp: ") +
           count(voucher_repair::STATUS_NOT_FOUND) + QStringLiteral("    Trùng nhiều phiếu (bỏ qua): ") +
           count(voucher_repair::STATUS_AMBIGUOUS) + QStringLiteral("    Kỳ đã khóa sổ (bỏ qua): ") +
           count(voucher_repair::STATUS_LOCKED);
}

// Nothing is written before the question is answered with yes; cancelling the file prompt or the
// question ends the method with the books unchanged.
void EInvoiceReconcileTab::repair_from_xml() {
    const QStringList paths =
        prompts().open_files(this, QStringLiteral("Chọn các file XML hóa đơn của những phiếu cần sửa"), QString(),
                             QStringLiteral("Hóa đơn điện tử (*.xml *.zip)"));
    if (paths.isEmpty()) return;
    // The last argument true asks for the dry run. Its results carry the same statuses as a real
    // run, so STATUS_FIXED means "would be fixed" here.
    const auto preview = voucher_repair::repair_purchase_vouchers_from_xml(conn, paths, true);
    std::vector<voucher_repair::ReceiptRepairResult> to_fix;
    for (const auto& r : preview)
        if (r.status == QLatin1String(voucher_repair::STATUS_FIXED)) to_fix.push_back(r);
    // With nothing to fix there is no question to ask. The summary of the dry run tells the user
    // why, for instance that the receipts were already right or their period is locked.
    if (to_fix.empty()) {
        prompts().information(this, QStringLiteral("Không cần sửa"), _repair_summary(preview));
        return;
    }
    // Keeps the question short enough for a message box. With 18 receipts to fix, the text gives
    // the count 18, lists the first 15 and ends the list with "...". The type is size_t because
    // std::min needs both arguments to have the same type.
    constexpr size_t LISTED = 15;
    QStringList detail;
    // The three texts go into one arg call, which replaces the markers in a single pass, so a "%2"
    // inside a voucher number or a change is not taken for a marker.
    for (size_t i = 0; i < std::min(to_fix.size(), LISTED); ++i)
        detail << QStringLiteral("- %1 (HĐ %2): %3")
                      .arg(to_fix[i].voucher_no.value_or(QString()), to_fix[i].invoice_no.value_or(QString()),
                           to_fix[i].changes.join(QStringLiteral("; ")));
    // The count is filled into the first literal before the details are appended, so percent signs
    // in the details are never treated as markers.
    const QString question = QStringLiteral(
                                 "Sẽ sửa %1 phiếu nhập mua (chỉ đổi ký hiệu hóa đơn/nhà cung cấp, không đổi "
                                 "số tiền):\n\n")
                                 .arg(to_fix.size()) +
                             detail.join(QLatin1Char('\n')) +
                             (to_fix.size() > LISTED ? QStringLiteral("\n...") : QString()) +
                             QStringLiteral("\n\nTiếp tục?");
    if (!prompts().question(this, QStringLiteral("Xác nhận sửa"), question)) return;
    // The real run gets all chosen paths, not just those in to_fix, and the closing summary counts
    // its own results, not the preview's.
    const auto done = voucher_repair::repair_purchase_vouchers_from_xml(conn, paths);
    prompts().information(this, QStringLiteral("Đã sửa"), _repair_summary(done));
}

}  // namespace ui
