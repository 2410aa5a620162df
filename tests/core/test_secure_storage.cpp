/*
 * Checks encrypt and decrypt against real key files in throwaway folders. A password becomes a
 * "sodium:" text sealed under a 32-byte key file, and it reads back only while that same key is in
 * use. KeyHome decides which folder holds the key, so each test creates one before its first call,
 * and a later KeyHome::use swaps keys in the middle of a test. Refusals show as an empty string,
 * which is why the damaged, foreign and unprotected cases compare with QString().
 */
#include "core/secure_storage.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "file_modes.h"
#include "key_home.h"

#include <sys/stat.h>

namespace {

using secure_storage::decrypt;
using secure_storage::encrypt;

using testing_support::KeyHome;
using testing_support::mode_of;

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Compares UTF-16 units, so both halves of a surrogate pair count as non-ASCII. An empty string
// passes.
bool is_ascii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0x7f) return false;
    return true;
}

TEST(SecureStorage, RoundTripsThroughProtectedForm) {
    KeyHome home;
    // QString treats null and empty as equal, so these checks accept either one as the result.
    EXPECT_EQ(encrypt(QString()), QString());
    EXPECT_EQ(encrypt(QStringLiteral("")), QString());
    EXPECT_EQ(decrypt(QString()), QString());

    // The samples cover plain ASCII, multi-byte text, a single character, punctuation, and a long
    // value: 1000 letters of two UTF-8 bytes each make 2000 bytes to seal.
    const QString passwords[] = {
        QStringLiteral("matkhau123"), QStringLiteral("Mật khẩu Đặng Thị Hương @2025"),
        QStringLiteral("x"),          QStringLiteral(" spaces, \"quotes\" and ; semicolons "),
        QString(1000, QChar(u'ư')),
    };
    for (const QString& pw : passwords) {
        SCOPED_TRACE(pw.left(40).toStdString());
        const QString stored = encrypt(pw);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("sodium:")));
        EXPECT_TRUE(is_ascii(stored));
        if (pw.size() >= 8) {  // a short one may turn up in random Base64 by chance
            EXPECT_FALSE(stored.contains(pw));
            // Rules out a form that merely encodes the password. The padding is cut off first
            // because '=' can stand only at the end of Base64, which would hide a match further
            // inside.
            EXPECT_FALSE(stored.contains(b64(pw.toUtf8()).remove(QLatin1Char('='))));
        }
        EXPECT_EQ(decrypt(stored), pw);
        // A fresh nonce each time: the same password never gives the same text.
        EXPECT_NE(encrypt(pw), stored);
    }
}

TEST(SecureStorage, KeyIsMadeOnFirstUseAndKeptPrivate) {
    KeyHome home;
    const QString key_file = secure_storage::key_file_path();
    EXPECT_EQ(key_file, QDir(home.dir.path()).filePath(QStringLiteral("PALVERO/secure_storage.key")));
    EXPECT_FALSE(QFileInfo::exists(key_file));

    // Reading never makes a key.
    EXPECT_EQ(decrypt(QStringLiteral("sodium:") + b64(QByteArray(64, 'a'))), QString());
    EXPECT_FALSE(QFileInfo::exists(key_file));

    const QString stored = encrypt(QStringLiteral("bí mật"));
    // An ASSERT, since the size, mode and content checks below mean nothing without the file.
    ASSERT_TRUE(QFileInfo::exists(key_file));
    EXPECT_EQ(QFileInfo(key_file).size(), 32);
    EXPECT_EQ(mode_of(key_file), 0600u);
    EXPECT_EQ(mode_of(QFileInfo(key_file).path()), 0700u);
    // No temporary file is left beside the key.
    EXPECT_EQ(QDir(QFileInfo(key_file).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"secure_storage.key"});

    // The key made first stays the key.
    QFile f(key_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    f.close();
    encrypt(QStringLiteral("again"));
    // Opened anew after the second encrypt, so the read sees whatever file now stands at this
    // path. The earlier handle could still show the old content if the file had been replaced.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), key);
    EXPECT_EQ(decrypt(stored), QStringLiteral("bí mật"));
}

TEST(SecureStorage, ValueSealedUnderAnotherKeyReadsEmpty) {
    KeyHome home;
    QTemporaryDir other;
    const QString stored = encrypt(QStringLiteral("matkhau123"));
    ASSERT_FALSE(stored.isEmpty());

    // The database copied to another user or machine: another key folder.
    KeyHome::use(other.path());
    EXPECT_EQ(decrypt(stored), QString());
    // The first encrypt in the other folder makes a second key there, so each of the two texts now
    // belongs to a different key.
    const QString there = encrypt(QStringLiteral("khác"));
    EXPECT_EQ(decrypt(there), QStringLiteral("khác"));

    // Going back makes the first text readable again: the key follows the current folder and is
    // not fixed by the first use in the process.
    KeyHome::use(home.dir.path());
    EXPECT_EQ(decrypt(stored), QStringLiteral("matkhau123"));
    EXPECT_EQ(decrypt(there), QString());

    // Any change to the sealed text is detected.
    const QByteArray raw = QByteArray::fromBase64(stored.mid(7).toLatin1());
    // One bit is flipped in a fresh copy per round: in the first byte, in byte 30 and in the last.
    // Length and Base64 stay valid, so the refusal has to come from the seal itself.
    for (int pos : {0, 30, static_cast<int>(raw.size()) - 1}) {
        QByteArray bad = raw;
        bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
        EXPECT_EQ(decrypt(QStringLiteral("sodium:") + b64(bad)), QString()) << pos;
    }
    EXPECT_EQ(decrypt(QStringLiteral("sodium:") + b64(raw.left(raw.size() - 1))), QString());
}

TEST(SecureStorage, EarlierFormsAndDamagedValues) {
    KeyHome home;
    // Sealed under the key in use, so the cases built from it fail because of their prefix or the
    // extra character, not because of a wrong key.
    const QString sealed = encrypt(QStringLiteral("secret"));
    struct Case {
        QString stored;
        QString expected;
        const char* what;
    };
    // The prefix picks the reading, and text without one is taken as Base64. "bWF0a2hhdQ==" is
    // "matkhau"; dropping the "==" or adding data after it must give nothing, although Qt's
    // default fromBase64 would still return bytes for such input.
    const Case cases[] = {
        {QStringLiteral("dpapi:") + b64("secret"), QString(), "other platform's protection is never read"},
        {QStringLiteral("dpapi:"), QString(), "dpapi prefix alone"},
        {QStringLiteral("dpapi:") + sealed.mid(7), QString(), "dpapi is never tried in another form"},
        {QStringLiteral("b64:") + b64(QStringLiteral("Mật khẩu").toUtf8()), QStringLiteral("Mật khẩu"), "b64 form"},
        {QStringLiteral("b64:"), QString(), "b64 prefix alone"},
        {b64("matkhau123"), QStringLiteral("matkhau123"), "bare Base64 of an earlier version"},
        {QStringLiteral("b64:bWF0\n a2hh dQ=="), QStringLiteral("matkhau"), "blanks and line breaks skipped"},
        {QStringLiteral("b64:bWF0a2hhdQ"), QString(), "missing padding"},
        {QStringLiteral("b64:bWF0a2hhdQ==bQ=="), QString(), "data after the padding"},
        {QStringLiteral("b64:bWF0a2hhd"), QString(), "groups not whole"},
        {QStringLiteral("not base64 at all!"), QString(), "bare text that is not Base64"},
        {QStringLiteral("b64:") + b64(QByteArray("\xff\xfe\x41", 3)), QString(), "bytes that are not UTF-8"},
        {QStringLiteral("b64:") + b64(QByteArray("\xe1\xba", 2)), QString(), "cut-off UTF-8"},
        {QStringLiteral("b64:bWF0a2hhdQ==é"), QString(), "non-ASCII after the prefix"},
        {QStringLiteral("sodium:"), QString(), "sodium prefix alone"},
        {QStringLiteral("sodium:!!!!"), QString(), "sodium with no Base64"},
        {sealed + QStringLiteral("é"), QString(), "sodium with a non-ASCII character"},
    };
    for (const Case& c : cases) EXPECT_EQ(decrypt(c.stored), c.expected) << c.what;
}

TEST(SecureStorage, NoProtectionMeansNothingStored) {
    KeyHome home;
    // The configuration folder cannot be made: its parent is a file.
    QFile blocker(home.dir.filePath(QStringLiteral("blocker")));
    // Opened only to create an empty regular file. No folder can be made beneath a file, whatever
    // rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    KeyHome::use(blocker.fileName());
    EXPECT_EQ(encrypt(QStringLiteral("matkhau123")), QString());

    // A key file that is not a key is never used, nor replaced.
    KeyHome::use(home.dir.path());
    // No encrypt has succeeded under this folder yet, so the key's folder has to be made by hand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(secure_storage::key_file_path()).path()));
    QFile bad(secure_storage::key_file_path());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("short");
    bad.close();
    EXPECT_EQ(encrypt(QStringLiteral("matkhau123")), QString());
    // Still the five bytes of "short": the refused encrypt left the file as it was.
    EXPECT_EQ(QFileInfo(bad.fileName()).size(), 5);
}

TEST(SecureStorage, KeyFileOpenToOthersIsNarrowed) {
    KeyHome home;
    const QString stored = encrypt(QStringLiteral("matkhau123"));
    const QString key_file = secure_storage::key_file_path();
    ASSERT_EQ(::chmod(QFile::encodeName(key_file).constData(), 0644), 0);
    EXPECT_EQ(decrypt(stored), QStringLiteral("matkhau123"));
    // Only decrypt ran since the chmod, so reading alone is enough to bring 0644 back to 0600.
    EXPECT_EQ(mode_of(key_file), 0600u);
}

}  // namespace
