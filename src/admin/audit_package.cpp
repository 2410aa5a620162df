#include "admin/audit_package.h"

#include "admin/data_check.h"
#include "core/app_clock.h"
#include "core/csv_writer.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/export_files.h"
#include "core/private_files.h"
#include "core/session.h"
#include "ledger/account_books.h"
#include "reports/debt_reports.h"
#include "tax/vat_report.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <filesystem>

namespace audit_package {
namespace {

using csv_writer::Cell;
using csv_writer::Record;

// Replaces whatever an earlier export of the same second left at `path` with
// a new file of the user's alone holding `bytes`.
void write_private_file(const QString& path, const QByteArray& bytes) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
    if (!private_files::create_private_file(path))
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QStringLiteral("không tạo được tệp")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw export_files::ExportWriteError(export_files::write_error_message(path, file.errorString()));
}

void write_csv(const QString& folder, const char* name, const QStringList& header, const std::vector<Record>& rows) {
    write_private_file(QDir(folder).filePath(QString::fromLatin1(name)), csv_writer::document(header, rows));
}

void require_day(const QString& date) {
    if (!db::is_iso_day(date))
        throw RefusalError(QStringLiteral("Ngày \"%1\" không hợp lệ: cần một ngày có thật dạng năm-tháng-ngày "
                                          "(yyyy-MM-dd).")
                               .arg(date));
}

// A balance split over the debit and credit columns: a net of zero or more
// on the debit side. A side without any line, and the side opposite the
// balance, are the whole number 0.
std::pair<Cell, Cell> balance_cells(double net, bool from_lines) {
    if (!from_lines) return {Cell::whole(0), Cell::whole(0)};
    if (net >= 0) return {Cell::real(net), Cell::whole(0)};
    return {Cell::whole(0), Cell::real(0.0 - net)};
}

std::vector<Record> trial_balance_records(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<Record> records;
    for (const account_books::TrialBalanceRow& row : account_books::trial_balance(conn, from, to)) {
        const auto [open_debit, open_credit] = balance_cells(row.opening, row.opening_lines);
        const double closing = row.opening + row.debit_ps - row.credit_ps;
        const auto [close_debit, close_credit] =
            balance_cells(closing, row.opening_lines || row.debit_lines || row.credit_lines);
        records.push_back({Cell::text(row.code), Cell::text(row.name), open_debit, open_credit,
                           row.debit_lines ? Cell::real(row.debit_ps) : Cell::whole(0),
                           row.credit_lines ? Cell::real(row.credit_ps) : Cell::whole(0), close_debit, close_credit});
    }
    return records;
}

// The balances are sums of stored amounts; a period's debits or credits of
// zero come from no line (stored amounts are positive) and are the whole 0.
std::vector<Record> debt_records(const std::vector<debt_reports::PartnerDebtRow>& rows) {
    auto movement = [](double sum) { return sum == 0 ? Cell::whole(0) : Cell::real(sum); };
    std::vector<Record> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
        records.push_back({Cell::text(row.code.value_or(QString())), Cell::text(row.name), Cell::real(row.opening),
                           movement(row.debit_period), movement(row.credit_period), Cell::real(row.closing)});
    return records;
}

// A VAT listing streamed from the books into its file, row by row.
using ListingReader = void (*)(db::Connection&, const QString&, const QString&, const vat_report::ListingVisitor&);

void write_vat_listing(db::Connection& conn, const QString& folder, const char* name, ListingReader read,
                       const QString& from, const QString& to) {
    csv_writer::Writer csv(vat_report::csv_header());
    read(conn, from, to, [&csv](const vat_report::VatListingView& row) { vat_report::add_csv_record(csv, row); });
    write_private_file(QDir(folder).filePath(QString::fromLatin1(name)), csv.bytes());
}

}  // namespace

QByteArray guide_text(const QString& from_date, const QString& to_date, const QString& stamp) {
    const QStringList lines = {
        QStringLiteral("HỒ SƠ ĐỐI CHIẾU CHO KẾ TOÁN TRƯỞNG / KIỂM TOÁN VIÊN ĐỘC LẬP"),
        QStringLiteral("Kỳ đối chiếu: %1 đến %2")
            .arg(date_utils::format_date_vn(from_date), date_utils::format_date_vn(to_date)),
        QStringLiteral("Ngày xuất: ") + stamp,
        QString(),
        QStringLiteral("Gợi ý các bước rà soát:"),
        QStringLiteral(
            "1. Xem file 01 - danh sách cảnh báo tự động phần mềm phát hiện (số dư đầu kỳ lệch, tồn kho âm, "
            "chứng từ trùng số, khấu hao vượt nguyên giá...). Xử lý hết các mục mức độ 'error' trước khi tin "
            "tưởng số liệu."),
        QStringLiteral("2. Đối chiếu file 02 (Bảng cân đối số phát sinh) với sổ sách/chứng từ gốc bên ngoài phần mềm — "
                       "đặc biệt các TK tiền, hàng tồn kho, công nợ, doanh thu, giá vốn."),
        QStringLiteral("3. Đối chiếu file 03, 04 (công nợ phải thu/phải trả) với xác nhận công nợ trực tiếp từ khách "
                       "hàng/nhà cung cấp."),
        QStringLiteral("4. Đối chiếu file 05, 06 (thuế GTGT đầu ra/đầu vào) với hóa đơn điện tử gốc và tờ khai đã nộp "
                       "trên hệ thống thuế điện tử — LƯU Ý: đây là bảng kê tham khảo từ phần mềm nội bộ, KHÔNG thay "
                       "thế cho tờ khai chính thức trên HTKK/eTax."),
        QStringLiteral("5. Phần mềm này do công ty tự phát triển, CHƯA qua kiểm toán độc lập — nên đối chiếu song song "
                       "với hệ thống kế toán cũ (nếu có) trong ít nhất 1-2 kỳ trước khi tin dùng hoàn toàn để lập báo "
                       "cáo chính thức nộp cơ quan nhà nước."),
    };
#ifdef Q_OS_WIN
    const QString line_end = QStringLiteral("\r\n");
#else
    const QString line_end = QStringLiteral("\n");
#endif
    QString text;
    for (const QString& line : lines) text += line + line_end;
    return text.toUtf8();
}

QString export_audit_package(db::Connection& conn, const QString& dest_dir, const QString& from_date,
                             const QString& to_date) {
    session::require_admin();
    require_day(from_date);
    require_day(to_date);
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QString folder = QDir(dest_dir).filePath(QString::fromLatin1(FOLDER_PREFIX) + stamp);
    private_files::make_dirs(folder);

    write_csv(
        folder, "01_ket_qua_kiem_tra_du_lieu.csv",
        {QStringLiteral("Mức độ"), QStringLiteral("Nhóm"), QStringLiteral("Nội dung")}, [&] {
            std::vector<Record> records;
            for (const CheckIssue& issue : data_check::run_checks(conn))
                records.push_back({Cell::text(issue.severity), Cell::text(issue.category), Cell::text(issue.message)});
            return records;
        }());
    write_csv(folder, "02_bang_can_doi_so_phat_sinh.csv",
              {QStringLiteral("Số hiệu TK"), QStringLiteral("Tên tài khoản"), QStringLiteral("Dư Nợ đầu kỳ"),
               QStringLiteral("Dư Có đầu kỳ"), QStringLiteral("Phát sinh Nợ"), QStringLiteral("Phát sinh Có"),
               QStringLiteral("Dư Nợ cuối kỳ"), QStringLiteral("Dư Có cuối kỳ")},
              trial_balance_records(conn, from_date, to_date));
    const QStringList debt_header = {QStringLiteral("Mã"),           QStringLiteral("Tên đối tượng"),
                                     QStringLiteral("Dư đầu kỳ"),    QStringLiteral("Phát sinh Nợ"),
                                     QStringLiteral("Phát sinh Có"), QStringLiteral("Dư cuối kỳ")};
    write_csv(folder, "03_cong_no_phai_thu.csv", debt_header,
              debt_records(debt_reports::receivable_summary(conn, from_date, to_date)));
    write_csv(folder, "04_cong_no_phai_tra.csv", debt_header,
              debt_records(debt_reports::payable_summary(conn, from_date, to_date)));
    write_vat_listing(conn, folder, "05_thue_gtgt_dau_ra.csv", &vat_report::read_output_listing, from_date, to_date);
    write_vat_listing(conn, folder, "06_thue_gtgt_dau_vao.csv", &vat_report::read_input_listing, from_date, to_date);
    write_private_file(QDir(folder).filePath(QStringLiteral("00_huong_dan_doi_chieu.txt")),
                       guide_text(from_date, to_date, stamp));
    return folder;
}

}  // namespace audit_package
