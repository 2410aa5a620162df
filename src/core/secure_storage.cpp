// Protected storage of passwords: libsodium secretbox under a per-user key
// kept outside the data folder.
#include "core/secure_storage.h"

#include "core/app_branding.h"
#include "core/bounded_read.h"
#include "core/private_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <optional>

namespace secure_storage {
namespace {

const QString SODIUM_PREFIX = QStringLiteral("sodium:");
const QString DPAPI_PREFIX = QStringLiteral("dpapi:");
const QString B64_PREFIX = QStringLiteral("b64:");
const QString KEY_FILE_NAME = QStringLiteral("secure_storage.key");

constexpr size_t KEY_BYTES = crypto_secretbox_KEYBYTES;
constexpr size_t NONCE_BYTES = crypto_secretbox_NONCEBYTES;
constexpr size_t MAC_BYTES = crypto_secretbox_MACBYTES;

// The key of one call, wiped when it goes out of scope.
struct Key {
    unsigned char bytes[KEY_BYTES];
    Key() { sodium_memzero(bytes, sizeof bytes); }
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// A byte buffer wiped before it is released.
struct Wiped {
    QByteArray data;
    ~Wiped() {
        if (!data.isEmpty()) sodium_memzero(data.data(), static_cast<size_t>(data.size()));
    }
};

bool sodium_ready() { return sodium_init() >= 0; }

QString config_base() {
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
}

QString key_dir() { return QDir(config_base()).filePath(app_branding::APP_NAME); }

// Creates the folder and any missing parents, each with permissions 0700.
bool make_private_dirs(const QString& dir) {
    if (!QDir::isAbsolutePath(dir)) return false;
    try {
        private_files::make_dirs(dir);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Reads the key file: a regular file of the current user holding exactly the
// key's bytes. A file that others may read is narrowed to 0600 first.
bool read_key(const QByteArray& file, Key& key) {
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(KEY_BYTES);
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0600) == 0;
    if (ok) ok = bounded_read::read_exactly(fd, key.bytes, KEY_BYTES);
    ::close(fd);
    return ok;
}

// Makes a new key file. The key is written to a private temporary file and
// linked into place, so no reader ever sees a half-written key, and a key
// made at the same moment by another process is kept (the link then fails
// and both read the one in place).
bool create_key(const QString& dir, const QByteArray& file) {
    Key fresh;
    crypto_secretbox_keygen(fresh.bytes);
    QByteArray tmpl = QFile::encodeName(QDir(dir).filePath(QStringLiteral(".key-XXXXXX")));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && private_files::write_all(fd, fresh.bytes, KEY_BYTES) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::link(tmpl.constData(), file.constData()) != 0 && errno != EEXIST) ok = false;
    ::unlink(tmpl.constData());
    return ok;
}

// The current user's key; made on first use when `create` is set.
bool load_key(Key& key, bool create) {
    if (!sodium_ready()) return false;
    const QString dir = key_dir();
    const QByteArray file = QFile::encodeName(QDir(dir).filePath(KEY_FILE_NAME));
    if (read_key(file, key)) return true;
    if (!create) return false;
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0) return false;  // present but unusable: never replaced
    if (!make_private_dirs(dir)) return false;
    if (!create_key(dir, file)) return false;
    return read_key(file, key);
}

bool is_ascii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7f) return false;
    return true;
}

bool is_b64_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Lenient Base64 of the standard alphabet: characters outside it (blanks,
// line breaks) are skipped; the groups must then come out whole, padding
// included. No value when the text is malformed.
std::optional<QByteArray> b64_decode(const QString& ascii) {
    QByteArray kept;
    int padding = 0;
    for (const QChar qc : ascii) {
        const char c = static_cast<char>(qc.unicode());
        if (c == '=') {
            ++padding;
        } else if (is_b64_char(c)) {
            if (padding > 0) return std::nullopt;  // data after the padding
            kept.append(c);
        }
    }
    const qsizetype rest = kept.size() % 4;
    if (rest == 1 || padding != (rest == 0 ? 0 : 4 - rest)) return std::nullopt;
    kept.append(padding, '=');
    auto result = QByteArray::fromBase64Encoding(kept, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return std::move(*result);
}

// Strict UTF-8: any invalid or cut-off sequence fails.
std::optional<QString> utf8_text(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString decode_plain(const QString& b64) {
    auto bytes = b64_decode(b64);
    if (!bytes) return {};
    Wiped wiped{std::move(*bytes)};
    return utf8_text(wiped.data).value_or(QString());
}

QString decode_sealed(const QString& b64) {
    const auto raw = b64_decode(b64);
    if (!raw || static_cast<size_t>(raw->size()) < NONCE_BYTES + MAC_BYTES) return {};
    Key key;
    if (!load_key(key, false)) return {};
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw->constData());
    const unsigned char* sealed = nonce + NONCE_BYTES;
    const size_t sealed_len = static_cast<size_t>(raw->size()) - NONCE_BYTES;
    Wiped plain{QByteArray(static_cast<qsizetype>(sealed_len - MAC_BYTES), Qt::Uninitialized)};
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data.data()), sealed, sealed_len, nonce,
                                   key.bytes) != 0)
        return {};
    return utf8_text(plain.data).value_or(QString());
}

}  // namespace

QString key_file_path() { return QDir(key_dir()).filePath(KEY_FILE_NAME); }

QString encrypt(const QString& plaintext) {
    if (plaintext.isEmpty()) return {};
    try {
        Key key;
        if (!load_key(key, true)) return {};
        Wiped plain{plaintext.toUtf8()};
        const size_t len = static_cast<size_t>(plain.data.size());
        QByteArray out(static_cast<qsizetype>(NONCE_BYTES + MAC_BYTES + len), Qt::Uninitialized);
        auto* nonce = reinterpret_cast<unsigned char*>(out.data());
        randombytes_buf(nonce, NONCE_BYTES);
        if (crypto_secretbox_easy(nonce + NONCE_BYTES, reinterpret_cast<const unsigned char*>(plain.data.constData()),
                                  len, nonce, key.bytes) != 0)
            return {};
        return SODIUM_PREFIX + QString::fromLatin1(out.toBase64());
    } catch (...) {
        return {};
    }
}

QString decrypt(const QString& stored) {
    if (stored.isEmpty()) return {};
    try {
        if (!is_ascii(stored)) return {};
        if (stored.startsWith(SODIUM_PREFIX)) return decode_sealed(stored.mid(SODIUM_PREFIX.size()));
        // Sealed by another platform's protection: nothing here can open it.
        if (stored.startsWith(DPAPI_PREFIX)) return {};
        if (stored.startsWith(B64_PREFIX)) return decode_plain(stored.mid(B64_PREFIX.size()));
        return decode_plain(stored);
    } catch (...) {
        return {};
    }
}

QString lost_message(const QString& what) {
    return MSG_PASSWORD_LOST.arg(what, QDir::toNativeSeparators(key_file_path()));
}

}  // namespace secure_storage
