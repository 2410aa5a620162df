#include "microbooks/book_rows.h"

#include "core/errors.h"
#include "core/session.h"

#include <unordered_map>

namespace book_rows {

namespace {

QString sql(const char* text, const char* table) { return QString::fromLatin1(text).arg(QLatin1String(table)); }

}  // namespace

void require_writer() {
    session::require_role({QStringLiteral("admin"), QStringLiteral("user")}, session::NO_RIGHT_MESSAGE);
}

std::vector<db::Row> list_catalog(db::Connection& conn, const char* table, bool active_only) {
    return db::query(conn, sql("SELECT * FROM %1 WHERE (? = 0 OR active = 1) ORDER BY code", table),
                     {active_only ? 1 : 0});
}

std::pair<QString, QString> trimmed_code_name(const QString& code, const QString& name,
                                              const QString& missing_message) {
    std::pair<QString, QString> trimmed{code.trimmed(), name.trimmed()};
    if (trimmed.first.isEmpty() || trimmed.second.isEmpty()) throw RefusalError(missing_message);
    return trimmed;
}

void check_code_free(db::Connection& conn, const char* table, const QString& code, const QString& prefix) {
    if (db::query_one(conn, sql("SELECT 1 FROM %1 WHERE code = ?", table), {code}))
        throw RefusalError(QStringLiteral("Mã %1'%2' đã tồn tại.").arg(prefix, code));
}

void deactivate(db::Connection& conn, const char* table, qint64 id) {
    require_writer();
    db::Tx tx(conn);
    db::exec(conn, sql("UPDATE %1 SET active = 0 WHERE id = ?", table), {id});
    tx.commit();
}

void delete_row(db::Connection& conn, const char* table, qint64 id) {
    require_writer();
    db::Tx tx(conn);
    db::exec(conn, sql("DELETE FROM %1 WHERE id = ?", table), {id});
    tx.commit();
}

bool has_row(db::Connection& conn, const char* table, qint64 id) {
    return db::query_one(conn, sql("SELECT 1 FROM %1 WHERE id = ?", table), {id}).has_value();
}

QString year_text(int year) { return QString::number(year); }

// ---------------------------------------------------------------- revenue book by group

void add_group(db::Connection& conn, const RevenueTables& tables, const QString& code, const QString& name,
               double vat_rate, double cit_rate, const QString& negative_rate_message) {
    require_writer();
    const auto [c, n] =
        trimmed_code_name(code, name, QStringLiteral("Vui lòng nhập Mã và Tên nhóm hàng hóa, dịch vụ, ngành nghề."));
    if (vat_rate < 0 || (tables.has_cit && cit_rate < 0)) throw RefusalError(negative_rate_message);
    db::Tx tx(conn);
    check_code_free(conn, tables.groups, c, QStringLiteral("nhóm "));
    if (tables.has_cit)
        db::exec(conn, sql("INSERT INTO %1 (code, name, vat_rate, cit_rate) VALUES (?, ?, ?, ?)", tables.groups),
                 {c, n, vat_rate, cit_rate});
    else
        db::exec(conn, sql("INSERT INTO %1 (code, name, vat_rate) VALUES (?, ?, ?)", tables.groups), {c, n, vat_rate});
    tx.commit();
}

qint64 add_entry(db::Connection& conn, const RevenueTables& tables, std::optional<qint64> group_id,
                 const QString& entry_date, const QString& doc_no, const QString& doc_date, const QString& description,
                 std::optional<double> amount, const QString& created_by) {
    require_writer();
    if (!amount || *amount <= 0) throw RefusalError(QStringLiteral("Số tiền doanh thu phải lớn hơn 0."));
    db::Tx tx(conn);
    if (!group_id || !has_row(conn, tables.groups, *group_id))
        throw RefusalError(QStringLiteral("Vui lòng chọn nhóm hàng hóa, dịch vụ, ngành nghề hợp lệ."));
    db::exec(conn,
             sql("INSERT INTO %1 (group_id, entry_date, doc_no, doc_date, description, amount, created_by) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 tables.entries),
             {*group_id, entry_date, doc_no, doc_date, description, *amount, created_by});
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

std::vector<db::Row> list_entries(db::Connection& conn, const RevenueTables& tables, int year,
                                  std::optional<qint64> group_id) {
    const QString cit = tables.has_cit ? QStringLiteral(", g.cit_rate") : QString();
    return db::query(
        conn,
        QStringLiteral("SELECT e.*, g.code AS group_code, g.name AS group_name, g.vat_rate%1 "
                       "FROM %2 e JOIN %3 g ON g.id = e.group_id "
                       "WHERE strftime('%Y', e.entry_date) = ? AND (? IS NULL OR e.group_id = ?) "
                       "ORDER BY g.code, e.entry_date, e.id")
            .arg(cit, QLatin1String(tables.entries), QLatin1String(tables.groups)),
        {year_text(year), group_id ? QVariant(*group_id) : QVariant(), group_id ? QVariant(*group_id) : QVariant()});
}

RevenueBook revenue_book(db::Connection& conn, const RevenueTables& tables, int year) {
    RevenueBook book;
    std::unordered_map<qint64, size_t> place;  // group id -> index in book.groups
    for (db::Row& row : list_entries(conn, tables, year, std::nullopt)) {
        const qint64 group_id = row.integer(QStringLiteral("group_id"));
        auto [it, first] = place.try_emplace(group_id, book.groups.size());
        if (first) {
            RevenueGroup group;
            group.code = row.text(QStringLiteral("group_code"));
            group.name = row.text(QStringLiteral("group_name"));
            group.vat_rate = row.real(QStringLiteral("vat_rate"));
            if (tables.has_cit) group.cit_rate = row.real(QStringLiteral("cit_rate"));
            book.groups.push_back(std::move(group));
        }
        RevenueGroup& group = book.groups[it->second];
        group.total += row.real(QStringLiteral("amount"));
        group.entries.push_back(std::move(row));
    }
    for (RevenueGroup& group : book.groups) {
        group.vat_amount = group.total * group.vat_rate / 100;
        group.cit_amount = group.total * group.cit_rate / 100;
        book.total_revenue += group.total;
        book.total_vat += group.vat_amount;
        book.total_cit += group.cit_amount;
    }
    return book;
}

}  // namespace book_rows
