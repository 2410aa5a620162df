#include "core/global_search.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace global_search {

QString kind_label(const QString& kind) {
    if (kind == QLatin1String(KIND_VOUCHER)) return QStringLiteral("Chứng từ");
    if (kind == QLatin1String(KIND_PARTNER)) return QStringLiteral("Đối tượng");
    if (kind == QLatin1String(KIND_ACCOUNT)) return QStringLiteral("Tài khoản");
    if (kind == QLatin1String(KIND_ITEM)) return QStringLiteral("Hàng hóa");
    if (kind == QLatin1String(KIND_CONTRACT)) return QStringLiteral("Hợp đồng");
    return kind;
}

QString fold(const QString& text) {
    // Folding the case of a composed letter may leave a decomposed sequence
    // (and the reverse), so the text is composed on both sides of the fold.
    return text.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
}

namespace {

// The searched text and the needle are compared after global_search::fold.
QString folded(const QString& text) { return fold(text); }

// ---------------------------------------------------------------- matching inside the engine
//
// The filter runs inside SQLite as the function palvero_holds(needle, text,
// ...): 1 when the fold of any text holds the needle (already folded, UTF-8).
// The engine's own LIKE folds A-Z only ("đại" would not find "ĐẠI") and reads
// "%" and "_" as wildcards, so it cannot serve.
//
// A text is folded character by character from a table built once from
// folded() itself, for the characters of Vietnamese and Latin texts: those
// below U+0300 and the Latin Extended Additional block. A character is in
// the table only when folding it alone gives what it gives inside any text of
// such characters: it is its own composed form, and so is every character of
// its fold, and none of them joins a character before it. A text holding any
// other character, or bytes that are not UTF-8, goes through folded() whole.
constexpr const char* HOLDS_FUNCTION = "palvero_holds";

class FoldTable {
public:
    // The fold of one character of the table is at most this long in UTF-8.
    static constexpr int MAX_FOLD_BYTES = 7;

    FoldTable() {
        for (char32_t c = 0; c < TABLE_END; ++c) {
            if (!in_range(c)) continue;
            const QString one(QChar(static_cast<char16_t>(c)));
            if (!stable(one)) continue;
            const QString f = folded(one);
            bool ok = !f.isEmpty();
            for (const QChar ch : f) ok = ok && !ch.isSurrogate() && in_range(ch.unicode()) && stable(QString(ch));
            const QByteArray bytes = f.toUtf8();
            if (!ok || bytes.size() > MAX_FOLD_BYTES) continue;
            Entry& e = fold_[c];
            e.size = static_cast<unsigned char>(bytes.size());
            std::memcpy(e.bytes, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }

    // Writes the fold of the UTF-8 text [p, end) at `out`, which has room for
    // MAX_FOLD_BYTES per input byte; returns the end of what was written, or
    // nullptr when a character is not in the table.
    char* fold(const unsigned char* p, const unsigned char* end, char* out) const {
        while (p < end) {
            char32_t c;
            if (*p < 0x80) {
                c = *p++;
            } else if (*p >= 0xC2 && *p <= 0xCB && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                c = (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);  // U+0080 to U+02FF
                p += 2;
            } else if (*p == 0xE1 && end - p >= 3 && p[1] >= 0xB8 && p[1] <= 0xBB && (p[2] & 0xC0) == 0x80) {
                c = 0x1000 | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);  // U+1E00 to U+1EFF
                p += 3;
            } else {
                return nullptr;
            }
            const Entry& e = fold_[c];
            if (e.size == 0) return nullptr;
            std::memcpy(out, e.bytes, MAX_FOLD_BYTES);
            out += e.size;
        }
        return out;
    }

private:
    static constexpr char32_t TABLE_END = 0x1F00;
    static bool in_range(char32_t c) { return c < 0x300 || (c >= 0x1E00 && c < TABLE_END); }
    static bool stable(const QString& one) {
        return one.normalized(QString::NormalizationForm_C) == one && one.at(0).combiningClass() == 0;
    }
    struct Entry {
        unsigned char size = 0;  // 0: not in the table
        char bytes[MAX_FOLD_BYTES] = {};
    };
    std::array<Entry, TABLE_END> fold_{};
};

const FoldTable& fold_table() {
    static const FoldTable table;
    return table;
}

// Whether the fold of the value, taken as Row::text reads it, holds `needle`.
bool value_holds(sqlite3_value* value, std::string_view needle, std::string& buffer) {
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL) return false;
    if (type == SQLITE_FLOAT)
        return folded(QVariant(sqlite3_value_double(value)).toString()).toUtf8().toStdString().find(needle) !=
               std::string::npos;
    const auto* bytes =
        static_cast<const unsigned char*>(type == SQLITE_BLOB ? sqlite3_value_blob(value) : sqlite3_value_text(value));
    const int n = sqlite3_value_bytes(value);
    if (n <= 0 || !bytes) return false;
    const size_t room = static_cast<size_t>(n) * FoldTable::MAX_FOLD_BYTES + FoldTable::MAX_FOLD_BYTES;
    if (buffer.size() < room) buffer.resize(room);
    if (const char* end = fold_table().fold(bytes, bytes + n, buffer.data()))
        return std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data())).find(needle) !=
               std::string_view::npos;
    const QByteArray whole = folded(QString::fromUtf8(reinterpret_cast<const char*>(bytes), n)).toUtf8();
    return std::string_view(whole.constData(), static_cast<size_t>(whole.size())).find(needle) !=
           std::string_view::npos;
}

void holds_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int found = 0;
    if (argc >= 1) {
        const auto* needle_bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const std::string_view needle(needle_bytes ? needle_bytes : "",
                                      static_cast<size_t>(sqlite3_value_bytes(argv[0])));
        thread_local std::string buffer;
        for (int i = 1; i < argc && !found; ++i) found = value_holds(argv[i], needle, buffer) ? 1 : 0;
    }
    sqlite3_result_int(ctx, found);
}

}  // namespace

void ensure_holds_function(db::Connection& conn) {
    sqlite3* handle = conn.getHandle();
    sqlite3_stmt* probe = nullptr;
    const int rc = sqlite3_prepare_v2(handle, "SELECT palvero_holds('', '')", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (rc == SQLITE_OK) return;
    const int created =
        sqlite3_create_function_v2(handle, HOLDS_FUNCTION, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                   nullptr, &holds_function, nullptr, nullptr, nullptr);
    if (created != SQLITE_OK) throw SQLite::Exception(handle, created);
}

namespace {

// Reads the rows of `sql` (parameters: the folded needle, the limit) one at a
// time into `out`.
template <class Make>
void collect(db::Connection& conn, const QString& sql, const QString& needle, int max, std::vector<SearchResult>& out,
             Make make) {
    db::query_each(conn, sql, {needle, max}, [&](const db::Row& row) { out.push_back(make(row)); });
}

// The newest vouchers are read through the date index, newest first, so a
// text found often ends the read within them. The older ones, read only when
// the newest do not fill the limit, are read in one pass over the table, in
// which the engine keeps just the newest matches: faster than going through
// the index for every row.
constexpr int NEWEST_VOUCHERS = 1000;

SearchResult voucher_result(const db::Row& r) {
    QString detail = r.text("voucher_type");
    if (!r.text("partner_name").isEmpty()) detail += QStringLiteral(" - ") + r.text("partner_name");
    return SearchResult{QString::fromLatin1(KIND_VOUCHER),
                        r.integer("id"),
                        r.text("voucher_no"),
                        r.text("description"),
                        r.text("voucher_date"),
                        detail};
}

void search_vouchers(db::Connection& conn, const QString& needle, int max, std::vector<SearchResult>& out) {
    // A voucher matches on its number, invoice number and description, or
    // on its partner's name: those partners are found once.
    const bool by_partner =
        db::query_one(conn, QStringLiteral("SELECT 1 FROM partners WHERE palvero_holds(?, name) LIMIT 1"), {needle})
            .has_value();
    const QString match = by_partner
                              ? QStringLiteral(
                                    "(palvero_holds(?1, v.voucher_no, v.invoice_no, v.description) "
                                    "OR v.partner_id IN (SELECT id FROM partners WHERE palvero_holds(?1, name)))")
                              : QStringLiteral("palvero_holds(?1, v.voucher_no, v.invoice_no, v.description)");
    const QString columns = QStringLiteral(
        "SELECT v.id, v.voucher_no, v.voucher_date, v.voucher_type, v.description, v.invoice_no, "
        "p.name AS partner_name FROM ");
    const QString join = QStringLiteral(" LEFT JOIN partners p ON p.id = v.partner_id WHERE ");
    const QString order = QStringLiteral(" ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?2");

    // The newest vouchers are those after the (date, id) of the voucher
    // just older than them; with few vouchers there is none, and the first
    // read covers them all.
    const auto split = db::query_one(
        conn,
        QStringLiteral("SELECT voucher_date, id FROM vouchers ORDER BY voucher_date DESC, id DESC LIMIT 1 OFFSET ?"),
        {NEWEST_VOUCHERS});
    int found = 0;
    auto take = [&](const db::Row& r) {
        out.push_back(voucher_result(r));
        ++found;
    };
    if (!split) {
        db::query_each(conn, columns + QStringLiteral("vouchers v") + join + match + order, {needle, max}, take);
        return;
    }
    const db::Params params{needle, max, (*split)[0], (*split)[1]};
    db::query_each(conn,
                   columns + QStringLiteral("vouchers v") + join + match +
                       QStringLiteral(" AND v.voucher_date >= ?3 AND (v.voucher_date > ?3 OR v.id > ?4)") + order,
                   params, take);
    if (found >= max) return;
    // Only the date and id of a match go through the engine's sort; the rest
    // is read for the few it keeps.
    db::query_each(conn,
                   columns + QStringLiteral("(SELECT v.id AS kept_id FROM vouchers v NOT INDEXED WHERE ") + match +
                       QStringLiteral(" AND (v.voucher_date < ?3 OR (v.voucher_date = ?3 AND v.id <= ?4))") + order +
                       QStringLiteral(") AS kept JOIN vouchers v ON v.id = kept.kept_id") + join + QStringLiteral("1") +
                       order,
                   {needle, max - found, (*split)[0], (*split)[1]}, take);
}

}  // namespace

std::vector<SearchResult> search(db::Connection& conn, const QString& text, int max_per_kind) {
    std::vector<SearchResult> out;
    const QString needle = fold(text.trimmed());
    if (needle.isEmpty() || max_per_kind <= 0) return out;
    ensure_holds_function(conn);

    search_vouchers(conn, needle, max_per_kind, out);

    collect(
        conn,
        QStringLiteral("SELECT id, code, name, tax_code FROM partners WHERE palvero_holds(?1, code, name, tax_code) "
                       "ORDER BY code, name, id LIMIT ?2"),
        needle, max_per_kind, out, [](const db::Row& r) {
            QString detail;
            if (!r.text("tax_code").isEmpty()) detail = QStringLiteral("MST: ") + r.text("tax_code");
            return SearchResult{
                QString::fromLatin1(KIND_PARTNER), r.integer("id"), r.text("code"), r.text("name"), QString(), detail};
        });

    collect(
        conn,
        QStringLiteral("SELECT code, name FROM accounts WHERE palvero_holds(?1, code, name) ORDER BY code LIMIT ?2"),
        needle, max_per_kind, out, [](const db::Row& r) {
            return SearchResult{
                QString::fromLatin1(KIND_ACCOUNT), 0, r.text("code"), r.text("name"), QString(), QString()};
        });

    collect(conn,
            QStringLiteral("SELECT id, code, name, unit, active FROM items WHERE palvero_holds(?1, code, name) "
                           "ORDER BY code LIMIT ?2"),
            needle, max_per_kind, out, [](const db::Row& r) {
                QString detail = r.text("unit");
                if (r.integer("active") == 0)
                    detail += (detail.isEmpty() ? QString() : QStringLiteral(" - ")) + QStringLiteral("Ngừng sử dụng");
                return SearchResult{
                    QString::fromLatin1(KIND_ITEM), r.integer("id"), r.text("code"), r.text("name"), QString(), detail};
            });

    collect(
        conn,
        QStringLiteral("SELECT c.id, c.code, c.name, c.active, p.name AS partner_name FROM contracts c "
                       "LEFT JOIN partners p ON p.id = c.partner_id WHERE palvero_holds(?1, c.code, c.name) "
                       "ORDER BY c.code LIMIT ?2"),
        needle, max_per_kind, out, [](const db::Row& r) {
            QString detail = r.text("partner_name");
            if (r.integer("active") == 0)
                detail += (detail.isEmpty() ? QString() : QStringLiteral(" - ")) + QStringLiteral("Ngừng sử dụng");
            return SearchResult{
                QString::fromLatin1(KIND_CONTRACT), r.integer("id"), r.text("code"), r.text("name"), QString(), detail};
        });
    return out;
}

std::optional<VoucherDetail> get_voucher_detail(db::Connection& conn, qint64 voucher_id) {
    const auto head = db::query_one(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_type, v.voucher_date, v.description, v.invoice_no, "
                       "v.invoice_serial, v.invoice_date, p.name AS partner_name, p.tax_code AS partner_tax_code, "
                       "p.address AS partner_address FROM vouchers v LEFT JOIN partners p ON p.id = v.partner_id "
                       "WHERE v.id = ?"),
        {voucher_id});
    if (!head) return std::nullopt;

    VoucherDetail d;
    d.id = head->integer("id");
    d.voucher_no = head->text("voucher_no");
    d.voucher_type = head->text("voucher_type");
    d.voucher_date = head->text("voucher_date");
    d.description = head->text("description");
    d.partner_name = head->text("partner_name");
    d.partner_tax_code = head->text("partner_tax_code");
    d.partner_address = head->text("partner_address");
    d.invoice_no = head->text("invoice_no");
    d.invoice_serial = head->text("invoice_serial");
    d.invoice_date = head->text("invoice_date");

    for (const db::Row& r :
         db::query(conn,
                   QStringLiteral("SELECT i.code, i.name, i.unit, w.name AS warehouse_name, m.move_type, m.quantity, "
                                  "m.unit_cost FROM inventory_moves m JOIN items i ON i.id = m.item_id "
                                  "LEFT JOIN warehouses w ON w.id = m.warehouse_id WHERE m.voucher_id = ? "
                                  "ORDER BY m.id"),
                   {voucher_id}))
        d.goods.push_back({r.text("code"), r.text("name"), r.text("unit"), r.text("warehouse_name"),
                           r.text("move_type"), r.real("quantity"), r.real("unit_cost")});

    for (const db::Row& r : db::query(conn,
                                      QStringLiteral("SELECT debit_account, credit_account, amount, cost_item, note "
                                                     "FROM journal_lines WHERE voucher_id = ? ORDER BY id"),
                                      {voucher_id}))
        d.lines.push_back(
            {r.text("debit_account"), r.text("credit_account"), r.real("amount"), r.text("cost_item"), r.text("note")});
    return d;
}

}  // namespace global_search
