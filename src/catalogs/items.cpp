/*
 * Keeps the item records: proposes codes, checks input, writes, looks up and lists.
 * INVENTORY_ACCOUNTS drives both the code prefixes and the account labels. Each writer opens its
 * own transaction, checks within it and commits last, so a refusal is thrown before anything is
 * written. The duplicate name is only a question for the user: the writers do not ask it, so a
 * form must do so before it saves.
 */
#include "catalogs/items.h"

#include "catalogs/catalog_codes.h"

#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/numtext.h"

#include <QHash>

namespace items {

QString item_code_prefix(const QString& account_code) {
    for (const auto& account : INVENTORY_ACCOUNTS)
        if (account_code == QLatin1String(account.code)) return QString::fromLatin1(account.prefix);
    // Codes for an unlisted account are thus proposed from the same series as those of 152.
    return QStringLiteral("VT");
}

// Reads the names in one query, then builds the labels from INVENTORY_ACCOUNTS rather than from
// the rows, so an account without a row still gets its entry. The map iterates by key, which
// agrees with the table's order as long as its codes ascend.
QMap<QString, QString> _account_labels(db::Connection& conn) {
    QStringList codes;
    for (const auto& account : INVENTORY_ACCOUNTS) codes << QString::fromLatin1(account.code);
    db::Params params;
    const QString marks = db::placeholders(codes, params);
    QHash<QString, QString> names;
    for (const auto& row :
         db::query(conn, QStringLiteral("SELECT code, name FROM accounts WHERE code IN (%1)").arg(marks), params))
        names.insert(row.text(QStringLiteral("code")), row.text(QStringLiteral("name")));

    QMap<QString, QString> labels;
    for (const auto& account : INVENTORY_ACCOUNTS) {
        const QString code = QString::fromLatin1(account.code);
        // A code without a row gives an empty name here, so a missing account and an unnamed one
        // take the same branch below.
        const QString name = names.value(code);
        labels.insert(code, name.isEmpty() ? code : code + QStringLiteral(" - ") + name);
    }
    return labels;
}

// A proposal only: add_item looks the code up again, so one taken in the meantime is refused
// there.
QString suggest_code(db::Connection& conn, const QString& account_code) {
    return db::next_item_code(conn, item_code_prefix(account_code));
}

void require_code_and_name(const QString& code, const QString& name) {
    if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
        throw RefusalError(QStringLiteral("Vui lòng nhập Mã hàng và Tên hàng."));
}

void require_code_free(db::Connection& conn, const QString& code) {
    if (!db::scalar(conn, QStringLiteral("SELECT 1 FROM items WHERE code=?"), {code}).isNull())
        throw RefusalError(QStringLiteral("Mã hàng '%1' đã có trong danh mục.").arg(code));
}

namespace {

// The name question's statement for each table it serves; the table name of
// a call only selects one of these and is never written into a statement.
const QHash<QString, QString>& duplicate_name_statements() {
    static const QHash<QString, QString> statements{
        {QStringLiteral("items"),
         QStringLiteral("SELECT code FROM items WHERE active=1 AND lower(trim(name))=lower(trim(?))")},
    };
    return statements;
}

}  // namespace

std::optional<QString> find_duplicate_name(db::Connection& conn, const QString& table, const QString& name,
                                           const std::optional<QString>& exclude_code) {
    const auto it = duplicate_name_statements().constFind(table);
    if (it == duplicate_name_statements().constEnd())
        throw RefusalError(QStringLiteral("Danh mục '%1' không hỗ trợ kiểm tra trùng tên.").arg(table));
    // A copy, because the clauses appended below must not reach the shared statement.
    QString sql = *it;
    db::Params params{name};
    // An item being edited would otherwise be found as its own duplicate. The parameter is added
    // together with its clause, as the placeholders are filled in order.
    if (exclude_code && !exclude_code->isEmpty()) {
        sql += QStringLiteral(" AND code != ?");
        params.emplace_back(*exclude_code);
    }
    sql += QStringLiteral(" LIMIT 1");
    const auto row = db::query_one(conn, sql, params);
    if (!row) return std::nullopt;
    return row->text(QStringLiteral("code"));
}

QString duplicate_name_question(const QString& kind_label, const QString& name, const QString& found_code) {
    return QStringLiteral(
               "Đã có %1 với TÊN giống hệt '%2' (mã '%3') trong danh mục.\n\n"
               "Bạn có chắc chắn muốn thêm thành 1 mục mới (không gộp vào mục đã có)?")
        .arg(kind_label, name, found_code);
}

namespace {

// Binds no value as NULL, which keeps "no limit" apart from a limit of 0 in the table.
QVariant opt_number(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace

// Writes four columns only; limits, secondary unit and factor given in the record are not stored
// by this path. The lookup comes before the check of the code's form, so a stored code such as
// "-A1" is reported as taken, not as badly formed.
qint64 add_item(db::Connection& conn, const Item& item) {
    require_code_and_name(item.code, item.name);
    db::Tx tx(conn);
    require_code_free(conn, item.code);
    catalog_codes::require_plain(item.code);
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)"),
             {item.code, item.name, item.unit, item.account_code});
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

// Writes every field of the record, so a limit or secondary unit left without a value erases the
// stored one. To change a single field, start from the record find_item returns.
void save_item(db::Connection& conn, const Item& item) {
    require_code_and_name(item.code, item.name);
    db::Tx tx(conn);
    // Stock value is booked to the item's account: an item with moves never
    // changes account, or its value would split over two accounts.
    const auto existing = db::query_one(
        conn,
        QStringLiteral("SELECT account_code, EXISTS (SELECT 1 FROM inventory_moves m WHERE m.item_id = i.id) AS moved "
                       "FROM items i WHERE code=?"),
        {item.code});
    // Only a new code must be plain; an item already stored under "-A1" can still be saved.
    if (!existing) catalog_codes::require_plain(item.code);
    // An item on 152 with one move is refused when saved with 156 and passes with 152; without
    // moves it may change to 156.
    if (existing && existing->integer(QStringLiteral("moved")) != 0 &&
        existing->text(QStringLiteral("account_code")) != item.account_code)
        throw RefusalError(
            QStringLiteral("Hàng '%1' đã có phát sinh nhập xuất kho, không thể đổi TK hạch toán.").arg(item.code));
    // Updating in place on conflict keeps the row's id, to which inventory_moves refers; deleting
    // and inserting anew would give it another. The active flag is not in the list, so saving an
    // inactive item does not bring it back.
    db::exec(conn,
             QStringLiteral("INSERT INTO items (code, name, unit, account_code, min_stock, max_stock, secondary_unit, "
                            "conversion_factor) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(code) DO UPDATE SET "
                            "name=excluded.name, unit=excluded.unit, account_code=excluded.account_code, "
                            "min_stock=excluded.min_stock, max_stock=excluded.max_stock, "
                            "secondary_unit=excluded.secondary_unit, conversion_factor=excluded.conversion_factor"),
             {item.code, item.name, item.unit, item.account_code, opt_number(item.min_stock),
              opt_number(item.max_stock), db::opt_value(item.secondary_unit), opt_number(item.conversion_factor)});
    tx.commit();
}

std::optional<Item> find_item(db::Connection& conn, const QString& code) {
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT code, name, unit, account_code, min_stock, max_stock, "
                                                  "secondary_unit, conversion_factor FROM items WHERE code=?"),
                                   {code});
    if (!row) return std::nullopt;
    // A null column stays no value instead of turning into 0, so a record read here and saved
    // again leaves it null.
    const auto opt_real = [&](const char* column) -> std::optional<double> {
        const QString name = QLatin1String(column);
        if (row->is_null(name)) return std::nullopt;
        return row->real(name);
    };
    // Filled by position: the order must follow the fields of Item. Swapping the two limits would
    // still compile, as both have the same type.
    return Item{row->text(QStringLiteral("code")),
                row->text(QStringLiteral("name")),
                row->text(QStringLiteral("unit")),
                row->text(QStringLiteral("account_code")),
                opt_real("min_stock"),
                opt_real("max_stock"),
                row->opt_text(QStringLiteral("secondary_unit")),
                opt_real("conversion_factor")};
}

// The row stays, and with it the code: require_code_free still finds it. An id without a row
// changes nothing.
void deactivate_item(db::Connection& conn, qint64 id) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("UPDATE items SET active=0 WHERE id=?"), {id});
    tx.commit();
}

std::vector<db::Row> list_active(db::Connection& conn, const QString& search) {
    QString sql = QStringLiteral(
        "SELECT id, code, name, unit, account_code, min_stock, max_stock, secondary_unit, conversion_factor "
        "FROM items WHERE active=1");
    db::Params params;
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        sql += QStringLiteral(" AND (code LIKE ? OR name LIKE ?)");
        const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
        // One value for each of the two placeholders.
        params = {pattern, pattern};
    }
    sql += QStringLiteral(" ORDER BY code");
    return db::query(conn, sql, params);
}

QString limit_text(const std::optional<double>& value) {
    if (!value || *value == 0) return QString();
    return numtext::qty(*value);
}

QString secondary_unit_text(const std::optional<QString>& unit, const std::optional<double>& factor) {
    if (!unit || unit->isEmpty()) return QString();
    // A unit without a factor is shown with factor 0: "thùng (x0.00)".
    return *unit + QStringLiteral(" (x") + numtext::qty(factor.value_or(0)) + QStringLiteral(")");
}

}  // namespace items
