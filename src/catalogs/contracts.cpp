/*
 * Checks, inserts and lists contracts, and formats their value and term for the list. A caller
 * turns the typed value into a number with read_value before it fills the record for add_contract,
 * which stores value and dates as given. The uniqueness lookup and the insert share one
 * transaction.
 */
#include "catalogs/contracts.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"

namespace contracts {

void require_code_and_name(const QString& code, const QString& name) {
    if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
        throw RefusalError(QStringLiteral("Vui lòng nhập Mã và Tên hợp đồng."));
}

// No value means nothing was typed; unreadable text throws, so the caller need not tell the two
// apart.
std::optional<double> read_value(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const std::optional<numtext::Figure> figure = numtext::parse_figure(text);
    if (!figure) throw RefusalError(QStringLiteral("Giá trị hợp đồng phải là số."));
    return figure->value;
}

QDate default_end_date(const QDate& start) { return start.addYears(1); }

qint64 add_contract(db::Connection& conn, const NewContract& c) {
    require_code_and_name(c.code, c.name);
    db::Tx tx(conn);
    // The lookup has no filter on active, so an inactive contract keeps its code. A refusal leaves
    // before the commit.
    if (!db::scalar(conn, QStringLiteral("SELECT 1 FROM contracts WHERE code = ?"), {c.code}).isNull())
        throw RefusalError(QStringLiteral("Mã hợp đồng '%1' đã tồn tại.").arg(c.code));
    db::exec(conn,
             QStringLiteral("INSERT INTO contracts (code, name, partner_id, value, start_date, end_date) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {c.code, c.name, c.partner_id ? QVariant(*c.partner_id) : QVariant(),
              c.value ? QVariant(*c.value) : QVariant(), db::opt_value(c.start_date), db::opt_value(c.end_date)});
    // Taken right after the insert, since a later insert on the connection would replace it.
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

std::vector<db::Row> list_active(db::Connection& conn) {
    // The left join keeps contracts without a partner; their partner_name is null.
    return db::query(conn, QStringLiteral("SELECT c.id, c.code, c.name, c.partner_id, p.name AS partner_name, c.value, "
                                          "c.start_date, c.end_date FROM contracts c "
                                          "LEFT JOIN partners p ON p.id = c.partner_id "
                                          "WHERE c.active = 1 ORDER BY c.code"));
}

QString value_text(const std::optional<double>& value) {
    if (!value || *value == 0) return QString();
    return numtext::money(*value);
}

QString term_text(const std::optional<QString>& start_date, const std::optional<QString>& end_date) {
    return date_utils::format_date_vn(start_date) + QStringLiteral(" - ") + date_utils::format_date_vn(end_date);
}

}  // namespace contracts
