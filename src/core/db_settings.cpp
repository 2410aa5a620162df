// Settings store, program settings and the period lock.
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/vat_invoices_declaration.h"

namespace db {
namespace {

const QString UPSERT = QStringLiteral(
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value=excluded.value");

// A stored whole number; no value when the text is not one (a stored value
// that is not a number must never stop the program).
std::optional<int> read_int(Connection& conn, const QString& key) {
    const auto text = get_setting(conn, key);
    if (!text) return std::nullopt;
    bool ok = false;
    const int v = text->trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace

std::optional<QString> get_setting(Connection& conn, const QString& key) {
    auto row = query_one(conn, QStringLiteral("SELECT value FROM settings WHERE key=?"), {key});
    if (!row) return std::nullopt;
    return row->opt_text(QStringLiteral("value"));
}

bool has_setting(Connection& conn, const QString& key) {
    return query_one(conn, QStringLiteral("SELECT 1 FROM settings WHERE key=?"), {key}).has_value();
}

void set_setting(Connection& conn, const QString& key, const std::optional<QString>& value) {
    Tx tx(conn);
    exec(conn, UPSERT, {key, opt_value(value)});
    tx.commit();
}

int get_font_size(Connection& conn) { return read_int(conn, FONT_SIZE_KEY).value_or(DEFAULT_FONT_SIZE); }

int set_font_size(Connection& conn, int size) {
    const int clamped = std::max(MIN_FONT_SIZE, std::min(MAX_FONT_SIZE, size));
    const session::OwnWrite own;  // a screen setting: a viewer keeps his
    set_setting(conn, FONT_SIZE_KEY, QString::number(clamped));
    return clamped;
}

int get_fiscal_year(Connection& conn) { return read_int(conn, FISCAL_YEAR_KEY).value_or(app_clock::today().year()); }

void set_fiscal_year(Connection& conn, int year) { set_setting(conn, FISCAL_YEAR_KEY, QString::number(year)); }

int get_search_recent_limit(Connection& conn) {
    return read_int(conn, SEARCH_RECENT_LIMIT_KEY).value_or(DEFAULT_SEARCH_RECENT_LIMIT);
}

int set_search_recent_limit(Connection& conn, int limit) {
    session::require_admin();
    const int clamped = std::max(10, std::min(1000, limit));
    set_setting(conn, SEARCH_RECENT_LIMIT_KEY, QString::number(clamped));
    return clamped;
}

void set_current_username(Connection& conn, const QString& username) {
    Tx tx(conn);
    exec(conn,
         QStringLiteral("INSERT INTO settings (key, value) VALUES ('current_username', ?) "
                        "ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
         {username});
    tx.commit();
}

std::optional<QString> get_current_username(Connection& conn) {
    auto row = query_one(conn, QStringLiteral("SELECT value FROM settings WHERE key='current_username'"));
    if (!row) return std::nullopt;
    return row->opt_text(QStringLiteral("value"));
}

std::optional<QString> get_locked_until(Connection& conn) { return get_setting(conn, LOCKED_UNTIL_KEY); }

void set_locked_until(Connection& conn, const QString& date_str) {
    session::require_role({QStringLiteral("admin"), QStringLiteral("user")}, session::NO_RIGHT_MESSAGE);
    // Lock dates are compared as texts, so only the exact form yyyy-MM-dd
    // of a real day may be stored ("31/01/2024" would lock up to 2099).
    if (!date_str.isEmpty() && !is_iso_day(date_str))
        throw RefusalError(
            QStringLiteral("Ngày khóa sổ \"%1\" không hợp lệ: cần một ngày có thật dạng năm-tháng-ngày (yyyy-MM-dd).")
                .arg(date_str));
    // The declarations of the months and quarters the lock newly covers are
    // filed with it.
    Tx tx(conn);
    const QString before = get_locked_until(conn).value_or(QString());
    if (!date_str.isEmpty()) vat_invoices::file_locked_periods(conn, before, date_str);
    set_setting(conn, LOCKED_UNTIL_KEY, date_str);
    tx.commit();
}

bool is_date_locked(Connection& conn, const QString& date_str) {
    const auto locked = get_locked_until(conn);
    if (!locked || locked->isEmpty()) return false;
    return date_str <= *locked;  // ISO dates compare as text
}

void refuse_locked_date(Connection& conn, const QString& date_str) {
    if (is_date_locked(conn, date_str))
        throw RefusalError(
            QStringLiteral("Ngày %1 nằm trong kỳ đã khóa sổ.").arg(date_utils::format_date_vn(date_str)));
}

}  // namespace db
