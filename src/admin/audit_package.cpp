/*
 * Exports an accounting reconciliation package for a period: one new folder holding six CSV
 * listings and a plain-text guide. The export checks the caller and both dates, creates the
 * folder, then builds each listing from the database connection and hands the finished bytes to
 * the folder object, which creates the file through its open descriptor. Row builders and header
 * lists are kept apart, so the cell order in one must match the column order in the other.
 * Failures leave by exception, and files already written stay on disk.
 */
#include "admin/audit_package.h"

#include "admin/data_check.h"
#include "core/app_clock.h"
#include "core/csv_writer.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/export_files.h"
#include "core/private_files.h"
#include "core/session.h"
#include "core/storage_errors.h"
#include "ledger/account_books.h"
#include "reports/debt_reports.h"
#include "tax/vat_report.h"

#include <QDate>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace audit_package {
namespace {

using csv_writer::Cell;
using csv_writer::Record;

// The package's folder, made new inside the chosen folder, and its files,
// each written through the descriptor that created it.
class PackageFolder {
public:
    // Makes "<prefix><stamp>" (on a name that is taken, "<prefix><stamp>_2",
    // "_3", ...) inside `dest_dir`, whose folders are opened name by name.
    PackageFolder(const QString& dest_dir, const QString& stem) {
        // Filled in by open_folder when it refuses something on the path; an empty path afterwards
        // means the failure was an ordinary system error described by errno.
        private_files::RefusedOnPath refused;
        private_files::UniqueFd parent = private_files::open_folder(dest_dir, &refused);
        // Only a missing folder is worth creating. Any other error keeps its errno and falls
        // through to the check below, so errno must be read before another call can change it.
        if (!parent && errno == ENOENT) {
            // Made once nothing of another account was found on the way.
            storage_errors::translating(dest_dir, [&] { private_files::make_dirs(dest_dir); });
            // Creating the folders yields no descriptor, so the path is walked again, and the
            // folders just made go through the same checks as existing ones.
            parent = private_files::open_folder(dest_dir, &refused);
        }
        // Covers both a first open that failed for another reason and a second open that failed
        // after creation. A refusal names the offending entry; otherwise errno supplies the text.
        if (!parent) {
            if (!refused.path.isEmpty())
                throw export_files::ExportWriteError(
                    export_files::refused_path_message(QDir(dest_dir).filePath(stem), refused.path, refused.link));
            fail(dest_dir, errno);
        }
        // Only EEXIST moves on to the next name, so an existing folder is never reused. With a
        // stem S the tries are S, S_2, S_3 and so on up to S_1000; if that is taken too, the error
        // reports 999 further names. path_ is set before each try so that a failure names the
        // folder actually attempted.
        for (int n = 1; !fd_; ++n) {
            const QString name = n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
            path_ = QDir(dest_dir).filePath(name);
            fd_ = private_files::make_new_private_dir(parent.get(), name);
            if (fd_) break;
            if (errno != EEXIST) fail(path_, errno);
            if (n == MAX_NAMES)
                throw export_files::ExportWriteError(MSG_NO_FREE_FOLDER.arg(
                    QDir::toNativeSeparators(QDir(dest_dir).filePath(stem)), QString::number(MAX_NAMES - 1)));
        }
    }

    QString path() const { return path_; }

    // A new file of the user's alone holding `bytes`.
    void write(const char* name, const QByteArray& bytes) const {
        // The full path serves only the error messages; creation goes through fd_ and the bare
        // name.
        const QString file_path = QDir(path_).filePath(QString::fromLatin1(name));
        const private_files::UniqueFd file =
            private_files::create_new_file_at(fd_.get(), QString::fromLatin1(name), 0600);
        if (!file) fail(file_path, errno);
        // The mode given at creation is subject to the process umask, so fchmod sets it exactly.
        // The || chain stops at the first failure, which leaves that call's errno for the message,
        // and fsync runs only once all bytes are written.
        if (::fchmod(file.get(), 0600) != 0 ||
            !private_files::write_all(file.get(), bytes.constData(), static_cast<size_t>(bytes.size())) ||
            ::fsync(file.get()) != 0)
            fail(file_path, errno);
    }

private:
    // Counts the plain stem as the first name, hence the MAX_NAMES - 1 in the message.
    static constexpr int MAX_NAMES = 1000;
    // %1: the folder's first name; %2: how many other names were tried.
    inline static const QString MSG_NO_FREE_FOLDER = QStringLiteral(
        "Không tạo được thư mục hồ sơ đối chiếu \"%1\": tên này và %2 tên kế tiếp đều đã có thư mục hoặc file "
        "khác chiếm chỗ (có thể do một tài khoản khác trên máy đặt sẵn). Hãy chọn thư mục khác.");

    // Takes the error number by value, so building the message cannot disturb it. It never
    // returns, which lets callers go on as if the failed step had succeeded.
    [[noreturn]] static void fail(const QString& path, int error) {
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromLocal8Bit(std::strerror(error))));
    }

    // Holds the last name tried, which after construction is the folder made, suffix included.
    QString path_;
    private_files::UniqueFd fd_;
};

// The document is complete in memory before the file is created.
void write_csv(const PackageFolder& folder, const char* name, const QStringList& header,
               const std::vector<Record>& rows) {
    folder.write(name, csv_writer::document(header, rows));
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
    // With lines, a net of 250 gives (250, 0) and -250 gives (0, 250). A net of zero that does
    // come from lines is still a real number on the debit side, unlike the whole 0 of an account
    // without lines.
    if (!from_lines) return {Cell::whole(0), Cell::whole(0)};
    if (net >= 0) return {Cell::real(net), Cell::whole(0)};
    return {Cell::whole(0), Cell::real(0.0 - net)};
}

std::vector<Record> trial_balance_records(db::Connection& conn, const QString& from, const QString& to) {
    std::vector<Record> records;
    for (const account_books::TrialBalanceRow& row : account_books::trial_balance(conn, from, to)) {
        const auto [open_debit, open_credit] = balance_cells(row.opening, row.opening_lines);
        // Signed, with debit positive: an opening of 100, debits of 50 and credits of 180 close at
        // -30, which lands in the credit column as 30.
        const double closing = row.opening + row.debit_ps - row.credit_ps;
        // One line in the opening or in the period is enough to make the closing balance a real
        // number, even if it nets to zero.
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
    // Balances stay signed in a single column here, not split as in the trial balance, and a
    // partner without a code gets an empty cell.
    for (const auto& row : rows)
        records.push_back({Cell::text(row.code.value_or(QString())), Cell::text(row.name), Cell::real(row.opening),
                           movement(row.debit_period), movement(row.credit_period), Cell::real(row.closing)});
    return records;
}

// A VAT listing streamed from the books into its file, row by row.
using ListingReader = void (*)(db::Connection&, const QString&, const QString&, const vat_report::ListingVisitor&);

// The reader passes rows to the visitor, which appends them to the CSV writer; the file is created
// only after the reader returns, so a failed read leaves no file for this listing.
void write_vat_listing(db::Connection& conn, const PackageFolder& folder, const char* name, ListingReader read,
                       const QString& from, const QString& to) {
    csv_writer::Writer csv(vat_report::csv_header());
    read(conn, from, to, [&csv](const vat_report::VatListingView& row) { vat_report::add_csv_record(csv, row); });
    folder.write(name, csv.bytes());
}

}  // namespace

// The steps refer to the other files by their number prefixes, so renumbering files in the export
// means changing this text too.
QByteArray guide_text(const QString& from_date, const QString& to_date, const QDateTime& when) {
    const QStringList lines = {
        QStringLiteral("HỒ SƠ ĐỐI CHIẾU CHO KẾ TOÁN TRƯỞNG / KIỂM TOÁN VIÊN ĐỘC LẬP"),
        QStringLiteral("Kỳ đối chiếu: %1 đến %2")
            .arg(date_utils::format_date_vn(from_date), date_utils::format_date_vn(to_date)),
        QStringLiteral("Ngày xuất: ") + when.toString(QStringLiteral("dd/MM/yyyy HH:mm")),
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
    // Every line gets an ending, the last one included; the empty entry becomes the blank line
    // before the steps.
    for (const QString& line : lines) text += line + line_end;
    return text.toUtf8();
}

QString export_audit_package(db::Connection& conn, const QString& dest_dir, const QString& from_date,
                             const QString& to_date) {
    // These three checks come before the folder is made, so a refused call leaves nothing on disk.
    session::require_admin();
    require_day(from_date);
    require_day(to_date);
    // Read once, so the folder name and the guide's export time agree. The stamp stops at seconds
    // (14:07:09 becomes 140709), so two exports within one second into the same place meet the
    // same name and the later one gets a suffix.
    const QDateTime now = app_clock::now();
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const PackageFolder folder(dest_dir, QString::fromLatin1(FOLDER_PREFIX) + stamp);

    // The lambda is called on the spot to supply the rows. The checks receive no dates, unlike the
    // listings that follow.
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
    // Shared by both debt files; its order must match the cells built in debt_records.
    const QStringList debt_header = {QStringLiteral("Mã"),           QStringLiteral("Tên đối tượng"),
                                     QStringLiteral("Dư đầu kỳ"),    QStringLiteral("Phát sinh Nợ"),
                                     QStringLiteral("Phát sinh Có"), QStringLiteral("Dư cuối kỳ")};
    write_csv(folder, "03_cong_no_phai_thu.csv", debt_header,
              debt_records(debt_reports::receivable_summary(conn, from_date, to_date)));
    write_csv(folder, "04_cong_no_phai_tra.csv", debt_header,
              debt_records(debt_reports::payable_summary(conn, from_date, to_date)));
    write_vat_listing(conn, folder, "05_thue_gtgt_dau_ra.csv", &vat_report::read_output_listing, from_date, to_date);
    write_vat_listing(conn, folder, "06_thue_gtgt_dau_vao.csv", &vat_report::read_input_listing, from_date, to_date);
    // Written last, so this file appears only after all six listings were written without an
    // error, though its 00 prefix sorts it first.
    folder.write("00_huong_dan_doi_chieu.txt", guide_text(from_date, to_date, now));
    // Callers need this value because the folder name may carry a suffix they cannot predict.
    return folder.path();
}

}  // namespace audit_package
