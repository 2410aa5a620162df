// The attachment store and the voucher search.
#include "ledger/attachments.h"

#include "core/app_branding.h"
#include "core/app_clock.h"
#include "core/bounded_read.h"
#include "core/errors.h"
#include "core/private_files.h"
#include "core/storage_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

namespace attachments {

namespace {

QString& fixed_dir() {
    static QString dir;
    return dir;
}

// The last component of a path written with "/" or "\".
QString source_file_name(const QString& source_path) {
    const qsizetype cut =
        std::max(source_path.lastIndexOf(QLatin1Char('/')), source_path.lastIndexOf(QLatin1Char('\\')));
    return source_path.mid(cut + 1);
}

// Copies `source` into `folder` under "<stamp>_<name>", or "<stamp>-N_<name>"
// when that name is taken. The copy is made as a new file (mode 0600, the
// source's times), never through a link and never over an existing one, so a
// stored copy can never be replaced, even by a racing attach.
QString copy_into(const QString& source, const QString& folder, const QString& stamp, const QString& name) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString stored = (n == 1 ? stamp : stamp + QStringLiteral("-%1").arg(n)) + QLatin1Char('_') + name;
        const QString target = dir.absoluteFilePath(stored);
        try {
            if (private_files::copy_to_new_private_file(source, target)) return target;
        } catch (const std::filesystem::filesystem_error& e) {
            // No room, no rights, a read-only disk: said in Vietnamese,
            // naming the file (the source or the copy) that failed.
            if (std::optional<QString> message = storage_errors::translate(e, target))
                throw storage_errors::StorageError(*message);
            throw std::runtime_error(QStringLiteral("Không sao chép được file %1: %2")
                                         .arg(source, QString::fromLocal8Bit(e.code().message().c_str()))
                                         .toStdString());
        }
    }
}

// The voucher's folder inside the store, made when missing; only the owner
// may enter the store and the folder (0700, narrowed when they were wider).
// A folder that is a symbolic link, or whose real path is not directly
// inside the store, is refused: nothing is copied through it.
QString voucher_folder(qint64 voucher_id) {
    const QString store = attachments_dir();
    const QString id = QString::number(voucher_id);
    const QString folder = QDir(store).filePath(id);
    auto refuse = [&] {
        throw RefusalError(QStringLiteral("Thư mục đính kèm của chứng từ (%1) không nằm trong thư mục đính kèm của "
                                          "chương trình, file không được chép vào đó.")
                               .arg(folder));
    };
    const QFileInfo before(folder);
    if (before.isSymLink() || (before.exists() && !before.isDir())) refuse();
    try {
        private_files::make_private_dir(store);
        private_files::make_private_dir(folder);
    } catch (const std::filesystem::filesystem_error& e) {
        if (std::optional<QString> message = storage_errors::translate(e, folder))
            throw storage_errors::StorageError(*message);
        throw std::runtime_error(QStringLiteral("Không tạo được thư mục %1: %2")
                                     .arg(folder, QString::fromLocal8Bit(e.code().message().c_str()))
                                     .toStdString());
    }
    if (QFileInfo(folder).canonicalFilePath() != QDir(QFileInfo(store).canonicalFilePath()).filePath(id)) refuse();
    return folder;
}

}  // namespace

// ================================================================ folder

QString _choose_attachments_dir(const QString& program_dir, const QString& data_dir) {
    const QString parent = QDir::cleanPath(QDir(program_dir).absoluteFilePath(QStringLiteral("..")));
    const QString beside = QDir(parent).filePath(QStringLiteral("attachments"));
    // A place that another account can write into is not taken: it could
    // read or replace the copies there.
    const bool usable =
        QFileInfo::exists(beside) ? private_files::is_private_place(beside) : private_files::is_private_place(parent);
    if (usable) return beside;
    return QDir(data_dir).absoluteFilePath(QStringLiteral("attachments"));
}

QString attachments_dir() {
    QString& dir = fixed_dir();
    if (dir.isEmpty()) dir = _choose_attachments_dir(app_branding::program_dir(), db::data_dir());
    return dir;
}

void set_attachments_dir(const QString& path) { fixed_dir() = path.isEmpty() ? QString() : QDir(path).absolutePath(); }

bool lies_inside_attachments_dir(const QString& path) {
    const QString root = QFileInfo(attachments_dir()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty()) return false;
    return file.startsWith(root + QLatin1Char('/'));
}

// ================================================================ attachments

QString attach_file(db::Connection& conn, qint64 voucher_id, const QString& source_path,
                    const std::optional<QString>& uploaded_by) {
    if (source_path.isEmpty() || !QFileInfo::exists(source_path))
        throw RefusalError(QStringLiteral("File không tồn tại."));
    if (bounded_read::check_file(source_path).not_regular())
        throw RefusalError(bounded_read::not_regular_message(source_file_name(source_path)));
    if (!db::query_one(conn, QStringLiteral("SELECT id FROM vouchers WHERE id=?"), {voucher_id}))
        throw RefusalError(QStringLiteral("Không tìm thấy chứng từ."));

    const QString folder = voucher_folder(voucher_id);
    const QString file_name = source_file_name(source_path);
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString target = copy_into(source_path, folder, stamp, file_name);

    try {
        db::Tx tx(conn);
        db::exec(conn,
                 QStringLiteral("INSERT INTO voucher_attachments (voucher_id, file_name, file_path, uploaded_by) "
                                "VALUES (?, ?, ?, ?)"),
                 {voucher_id, file_name, target, db::opt_value(uploaded_by)});
        tx.commit();
    } catch (...) {
        QFile::remove(target);  // no copy without its record
        throw;
    }
    return target;
}

std::vector<db::Row> list_attachments(db::Connection& conn, qint64 voucher_id) {
    return db::query(conn,
                     QStringLiteral("SELECT * FROM voucher_attachments WHERE voucher_id=? ORDER BY uploaded_at, id"),
                     {voucher_id});
}

void delete_attachment(db::Connection& conn, qint64 attachment_id) {
    const auto row =
        db::query_one(conn, QStringLiteral("SELECT file_path FROM voucher_attachments WHERE id=?"), {attachment_id});
    if (!row) return;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM voucher_attachments WHERE id=?"), {attachment_id});
    tx.commit();
    const QString path = row->text(QStringLiteral("file_path"));
    if (!path.isEmpty() && lies_inside_attachments_dir(path)) QFile::remove(path);  // a failure is ignored
}

void carry_over(db::Connection& conn, const std::vector<db::Row>& records, qint64 voucher_id) {
    db::Tx tx(conn);
    for (const db::Row& r : records) {
        db::exec(conn,
                 QStringLiteral("INSERT INTO voucher_attachments (id, voucher_id, file_name, file_path, uploaded_by, "
                                "uploaded_at) VALUES (?, ?, ?, ?, ?, ?)"),
                 {r[QStringLiteral("id")], voucher_id, r[QStringLiteral("file_name")], r[QStringLiteral("file_path")],
                  r[QStringLiteral("uploaded_by")], r[QStringLiteral("uploaded_at")]});
    }
    tx.commit();
}

// ================================================================ voucher search

std::vector<db::Row> find_vouchers(db::Connection& conn, const QString& search_text,
                                   const std::optional<QString>& from_date, const std::optional<QString>& to_date,
                                   const std::optional<QString>& voucher_type) {
    QString sql = QStringLiteral("SELECT id, voucher_no, voucher_date, voucher_type, description FROM vouchers");
    QStringList conditions;
    db::Params params;
    if (!search_text.isEmpty()) {
        const QString pattern = QLatin1Char('%') + search_text + QLatin1Char('%');
        conditions << QStringLiteral("(voucher_no LIKE ? OR description LIKE ?)");
        params.insert(params.end(), {pattern, pattern});
    }
    if (from_date && !from_date->isEmpty()) {
        conditions << QStringLiteral("voucher_date >= ?");
        params.emplace_back(*from_date);
    }
    if (to_date && !to_date->isEmpty()) {
        conditions << QStringLiteral("voucher_date <= ?");
        params.emplace_back(*to_date);
    }
    if (voucher_type && !voucher_type->isEmpty()) {
        conditions << QStringLiteral("voucher_type = ?");
        params.emplace_back(*voucher_type);
    }
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY voucher_date DESC, id DESC LIMIT 200");
    return db::query(conn, sql, params);
}

}  // namespace attachments
