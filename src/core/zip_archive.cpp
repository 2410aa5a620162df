// Reading the members of a ZIP archive under a size cap.
#include "core/zip_archive.h"

#include "core/bounded_read.h"
#include "core/read_stop.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <cerrno>

#include <unistd.h>

namespace zip_archive {

namespace {

// The Vietnamese description of a libzip error code. `found` says whether
// the archive's file exists: libzip also answers "no such file" for an
// archive whose directory points at what is not there.
QString error_text(int code, bool found = true) {
    switch (code) {
        case ZIP_ER_NOZIP:
            return QStringLiteral("không phải file .zip");
        case ZIP_ER_NOENT:
            return found ? QStringLiteral("mục lục của file .zip bị hỏng") : QStringLiteral("không tìm thấy file");
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK:
            return QStringLiteral("mục lục của file .zip bị hỏng");
        case ZIP_ER_OPEN:
            return QStringLiteral("không mở được file");
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            return QStringLiteral("lỗi khi đọc file");
        case ZIP_ER_EOF:
            return QStringLiteral("file bị cắt cụt");
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return QStringLiteral("dữ liệu nén bị hỏng");
        case ZIP_ER_COMPNOTSUPP:
            return QStringLiteral("kiểu nén không được hỗ trợ");
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return QStringLiteral("file được mã hóa bằng mật khẩu");
        case ZIP_ER_MEMORY:
            return QStringLiteral("không đủ bộ nhớ");
        default:
            return QStringLiteral("file .zip bị hỏng (mã lỗi %1)").arg(code);
    }
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

struct Reader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

Reader::Reader(const QString& path) : archive_(std::make_unique<Archive>()) {
    int code = 0;
    // Opened as every outside file is: a pipe or a device is refused at once.
    const int fd = bounded_read::open_regular_fd(path);
    if (fd < 0) {
        if (errno == EINVAL || errno == EISDIR || errno == ENXIO)
            throw ZipError(bounded_read::not_regular_message(QFileInfo(path).fileName()));
        throw ZipError(error_text(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN, QFileInfo::exists(path)));
    }
    archive_->zip = zip_fdopen(fd, 0, &code);  // the archive owns the descriptor from now on
    if (!archive_->zip) {
        ::close(fd);
        throw ZipError(error_text(code, true));
    }
    const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
    QSet<QString> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        names_ << (raw ? QString::fromUtf8(raw) : QString());
        // Two members of one name: which one a reader takes is a guess.
        const QString key = names_.back().toLower();
        if (key.isEmpty()) continue;
        if (seen.contains(key))
            throw ZipError(QStringLiteral("file .zip có hai mục cùng tên \"%1\"").arg(names_.back().left(200)));
        seen.insert(key);
    }
}

Reader::~Reader() = default;

std::optional<int> Reader::index_of(const QString& name, Qt::CaseSensitivity cs) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return i;
    if (cs == Qt::CaseInsensitive)
        for (int i = 0; i < names_.size(); ++i)
            if (names_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

QByteArray Reader::read(int index, qint64 limit) const {
    QByteArray data;
    read_pieces(index, limit, [&](const char* piece, qsizetype size) { data.append(piece, size); });
    return data;
}

void Reader::read_pieces(int index, qint64 limit, const std::function<void(const char*, qsizetype)>& sink) const {
    const auto at = static_cast<zip_uint64_t>(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_->zip, at, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > static_cast<zip_uint64_t>(limit))
        throw MemberTooLarge(names_.value(index));

    std::unique_ptr<zip_file_t, FileCloser> member(zip_fopen_index(archive_->zip, at, 0));
    if (!member) throw ZipError(error_text(zip_error_code_zip(zip_get_error(archive_->zip))));
    // Read under the cap whatever the directory says of the size.
    qint64 read = 0;
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(member.get(), chunk, sizeof chunk);
        if (n < 0) throw ZipError(error_text(zip_error_code_zip(zip_file_get_error(member.get()))));
        if (n == 0) break;
        read += n;
        if (read > limit) throw MemberTooLarge(names_.value(index));
        read_stop::check();
        sink(chunk, static_cast<qsizetype>(n));
    }
}

}  // namespace zip_archive
