// The attachment store and the voucher search.
#include "ledger/attachments.h"

#include "core/app_branding.h"
#include "core/app_clock.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

namespace attachments {

namespace {

QString& fixed_dir() {
    static QString dir;
    return dir;
}

bool writable_folder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// The last component of a path written with "/" or "\".
QString source_file_name(const QString& source_path) {
    const qsizetype cut =
        std::max(source_path.lastIndexOf(QLatin1Char('/')), source_path.lastIndexOf(QLatin1Char('\\')));
    return source_path.mid(cut + 1);
}

// Gives the copy the source's access and modification times.
void copy_times(const QString& from, const QString& to) {
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0) return;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0);
}

// Copies `source` into `folder` under "<stamp>_<name>", or "<stamp>-N_<name>"
// when that name is taken. QFile::copy never overwrites, so an existing copy
// can never be replaced, even by a racing attach.
QString copy_into(const QString& source, const QString& folder, const QString& stamp, const QString& name) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString stored = (n == 1 ? stamp : stamp + QStringLiteral("-%1").arg(n)) + QLatin1Char('_') + name;
        const QString target = dir.absoluteFilePath(stored);
        if (QFileInfo::exists(target)) continue;
        QFile file(source);
        if (file.copy(target)) {
            copy_times(source, target);
            return target;
        }
        if (!QFileInfo::exists(target))
            throw std::runtime_error(
                QStringLiteral("Không sao chép được file %1: %2").arg(source, file.errorString()).toStdString());
    }
}

}  // namespace

// ================================================================ folder

QString _choose_attachments_dir(const QString& program_dir, const QString& data_dir) {
    const QString parent = QDir::cleanPath(QDir(program_dir).absoluteFilePath(QStringLiteral("..")));
    const QString beside = QDir(parent).filePath(QStringLiteral("attachments"));
    const bool usable = QFileInfo::exists(beside) ? writable_folder(beside) : writable_folder(parent);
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
    if (!db::query_one(conn, QStringLiteral("SELECT id FROM vouchers WHERE id=?"), {voucher_id}))
        throw RefusalError(QStringLiteral("Không tìm thấy chứng từ."));

    const QString folder = QDir(attachments_dir()).filePath(QString::number(voucher_id));
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Không tạo được thư mục %1.").arg(folder).toStdString());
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
