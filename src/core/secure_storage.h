#pragma once
// Protected storage of the passwords the program must give back (remembered
// login, tax-portal login, e-invoice provider).
//
// A password is sealed with libsodium's secretbox under a random key of the
// current system user. The key lives in the user's configuration folder
// ($XDG_CONFIG_HOME/PALVERO, else ~/.config/PALVERO), never in the data
// folder, so a copied database or backup yields no passwords. The stored text
// is "sodium:" followed by the Base64 of nonce and sealed bytes.
//
// Earlier versions wrote "dpapi:" (sealed by another platform: unreadable
// here), "b64:" and bare Base64 (readable, not protected). The last two are
// still read; every save writes the protected form.

#include <QString>

namespace secure_storage {

// The stored text of `plaintext`. The empty text for an empty password, and
// also when protection cannot be had (no key folder, no random source): the
// caller then keeps no password. Never writes a readable form; never throws.
QString encrypt(const QString& plaintext);

// The password in `stored`, or the empty text when the value is empty or
// cannot be read (damaged, sealed under another key, other platform's
// protection, not UTF-8). Never throws.
QString decrypt(const QString& stored);

// Where the key of the current user is kept (the file need not exist yet).
QString key_file_path();

// %1: what the password is for; %2: the key file.
inline const QString MSG_PASSWORD_LOST = QStringLiteral(
    "Mật khẩu %1 đã lưu không đọc được nữa: tệp khóa bảo vệ mật khẩu (%2) không còn hoặc không khớp với tài "
    "khoản này trên máy này. Các mật khẩu đã lưu trong chương trình cần được nhập lại rồi lưu lần nữa.");
// What a screen says when a stored password (non-empty) reads as empty (the
// key file was lost or replaced, another system sealed it, it is damaged):
// MSG_PASSWORD_LOST for the password `what` is for ("đăng nhập", ...).
QString lost_message(const QString& what);

}  // namespace secure_storage
