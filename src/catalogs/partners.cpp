/*
 * Keeps the partner records: input rules, tax code forms, duplicate search, writing, deletion and
 * the lists for forms. The code identifies a partner to the user and the id to other tables, so
 * saving first asks which id holds the code and then inserts, updates or refuses. Tax codes are
 * brought to one form before they are stored or compared. The writers check only the code; name,
 * address and the form of the tax code are for the caller to check beforehand. Deletion goes
 * through only when none of six tables names the partner.
 */
#include "catalogs/partners.h"

#include "catalogs/catalog_codes.h"

#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/outside_text.h"

namespace partners {
namespace {

// Null for an unknown key; type_name and code_prefix each supply their own fallback. The loop
// takes references, so the pointer leads into PARTNER_TYPES itself and not to a copy that ends
// with the loop.
const PartnerType* find_type(const QString& key) {
    for (const PartnerType& type : PARTNER_TYPES)
        if (key == QLatin1String(type.key)) return &type;
    return nullptr;
}

// Shared by list_partners, find_partner and get_partner, so their rows carry the same columns. It
// is put into the statement as text, not bound, and must therefore stay a fixed list.
const char* const COLUMNS = "id, code, name, partner_type, group_code, address, tax_code, email, credit_limit, active";

// Looks at active and inactive partners alike, so a code stays taken after its partner is no
// longer followed.
std::optional<qint64> id_of_code(db::Connection& conn, const QString& code) {
    const QVariant id = db::scalar(conn, QStringLiteral("SELECT id FROM partners WHERE code = ?"), {code});
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

[[noreturn]] void refuse_code_taken(const QString& code) {
    throw RefusalError(QStringLiteral("Mã '%1' đã có trong danh mục.").arg(code));
}

QVariant opt_real(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

// What records of the books name a partner, as the refusal of its deletion
// says: per kind, up to LISTED_HOLDERS numbers (oldest first) and the count
// of the rest. One read along each table's partner column.
constexpr int LISTED_HOLDERS = 5;
// Returns quietly when no record names the partner and throws otherwise, so delete_partner may go
// on to its DELETE whenever this comes back.
void refuse_held_partner(db::Connection& conn, qint64 id) {
    // Indexed by the kind number each branch of the query below selects: a new table needs its
    // noun at the same position.
    static const char* const NOUNS[] = {"chứng từ", "chứng từ chờ duyệt", "hợp đồng", "công trình",
                                        "báo giá",  "đơn đặt hàng mua"};
    // The count is taken over the whole kind before the outer filter cuts the rows, so it survives
    // the cut: eight vouchers give five rows, each with n = 8. ?1 is bound once and serves all six
    // branches; ?2 is the cut.
    const std::vector<db::Row> held = db::query(
        conn,
        QStringLiteral("WITH held(kind, no, day) AS ("
                       "SELECT 0, voucher_no, voucher_date FROM vouchers WHERE partner_id = ?1 "
                       "UNION ALL SELECT 1, voucher_no, voucher_date FROM pending_vouchers WHERE partner_id = ?1 "
                       "UNION ALL SELECT 2, code, start_date FROM contracts WHERE partner_id = ?1 "
                       "UNION ALL SELECT 3, code, start_date FROM construction_projects WHERE partner_id = ?1 "
                       "UNION ALL SELECT 4, doc_no, doc_date FROM sales_quotes WHERE partner_id = ?1 "
                       "UNION ALL SELECT 5, doc_no, doc_date FROM purchase_orders WHERE partner_id = ?1), "
                       "ranked AS (SELECT kind, no, ROW_NUMBER() OVER (PARTITION BY kind ORDER BY day, no) AS i, "
                       "COUNT(*) OVER (PARTITION BY kind) AS n FROM held) "
                       "SELECT kind, no, n FROM ranked WHERE i <= ?2 ORDER BY kind, i"),
        {id, LISTED_HOLDERS});
    if (held.empty()) return;
    QStringList parts;
    // No step in the header: the inner loop moves i past all rows of one kind. This relies on the
    // rows being ordered by kind, and it takes at least one row each time, so the outer loop ends.
    for (size_t i = 0; i < held.size();) {
        const qint64 kind = held[i].integer(QStringLiteral("kind"));
        const qint64 count = held[i].integer(QStringLiteral("n"));
        const QString noun = QString::fromUtf8(NOUNS[kind]);
        QStringList numbers;
        for (; i < held.size() && held[i].integer(QStringLiteral("kind")) == kind; ++i)
            numbers << held[i].text(QStringLiteral("no"));
        QString part = noun + QLatin1Char(' ') + numbers.join(QStringLiteral(", "));
        // With eight vouchers, five are listed and "và 3 chứng từ khác" follows.
        if (count > numbers.size()) part += QStringLiteral(" và %1 %2 khác").arg(count - numbers.size()).arg(noun);
        parts << part;
    }
    const auto partner = db::query_one(conn, QStringLiteral("SELECT code, name FROM partners WHERE id = ?"), {id});
    // One arg() call fills all four places in a single pass, so a "%2" inside a partner's name is
    // not taken for a place.
    throw RefusalError(QStringLiteral("Không thể xóa đối tượng %1 - %2: sổ sách còn ghi cho đối tượng này ở %3. "
                                      "Đối tượng của các chứng từ, hợp đồng, công trình đó phải được giữ lại; nếu "
                                      "chúng được lập nhầm, hãy xóa chúng trước rồi xóa đối tượng. Nếu chỉ không "
                                      "muốn chọn đối tượng này cho chứng từ mới nữa, hãy chọn nó trong danh mục rồi "
                                      "bấm '%4': sổ sách của đối tượng vẫn giữ nguyên.")
                           .arg(partner ? partner->text(QStringLiteral("code")) : QString(),
                                partner ? partner->text(QStringLiteral("name")) : QString(),
                                parts.join(QStringLiteral("; ")), QString::fromUtf8(FOLLOW_STOP_TEXT)));
}

}  // namespace

QString type_name(const QString& key) {
    const PartnerType* type = find_type(key);
    return type ? QString::fromUtf8(type->label) : QString();
}

// An unknown type gets "DT", so suggest_code always has a prefix to work with.
QString code_prefix(const QString& key) {
    const PartnerType* type = find_type(key);
    return QLatin1String(type ? type->prefix : "DT");
}

QString suggest_code(db::Connection& conn, const QString& partner_type) {
    return db::next_partner_code(conn, code_prefix(partner_type));
}

void require_code_and_name(const QString& code, const QString& name) {
    if (code.trimmed().isEmpty() || name.trimmed().isEmpty())
        throw RefusalError(QStringLiteral("Vui lòng nhập Mã và Tên đối tượng."));
}

void require_code_free(db::Connection& conn, const QString& code) {
    if (id_of_code(conn, code)) refuse_code_taken(code);
}

// Without a loaded id, any owner differs and the code is refused. With id 7 loaded, a code held by
// 7 passes and one held by 9 is refused.
void require_code_usable(db::Connection& conn, const QString& code, std::optional<qint64> loaded_id) {
    const std::optional<qint64> owner = id_of_code(conn, code);
    if (owner && owner != loaded_id) refuse_code_taken(code);
}

// The individual mark waives the tax code only; the address is required either way.
void require_address_and_tax(const QString& address, const QString& tax_code, bool individual) {
    if (address.trimmed().isEmpty() || (tax_code.trimmed().isEmpty() && !individual))
        throw RefusalError(
            QStringLiteral("Mã số thuế và Địa chỉ là bắt buộc (khách cá nhân không có MST: tích 'Cá nhân, không có "
                           "MST'). Có thể bấm 'Tra cứu MST' để điền tự động."));
}

bool tax_code_form_ok(const QString& tax_code) {
    // Compares with "0" to "9" directly, because QChar::isDigit would also accept the digits of
    // other scripts.
    const auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i)
            if (tax_code[i] < QLatin1Char('0') || tax_code[i] > QLatin1Char('9')) return false;
        return true;
    };
    // The length picks the form and also keeps the indexes below within the text. "0123456789",
    // "0123456789001" and "0123456789-001" pass; twelve digits pass only with a leading 0.
    switch (tax_code.size()) {
        case 10:
        case 13:
            return digits(0, tax_code.size());
        case 12:
            return digits(0, 12) && tax_code[0] == QLatin1Char('0');
        case 14:
            return digits(0, 10) && tax_code[10] == QLatin1Char('-') && digits(11, 3);
        default:
            return false;
    }
}

// "0123 456 789" gives "0123456789", and "0123456789001" gives "0123456789-001". Text with any
// other character, a second dash or another count of digits comes back trimmed and otherwise
// unchanged, so nothing typed is lost.
QString canonical_tax_code(const QString& tax_code) {
    // Its digits, where it holds nothing but digits, blanks and one "-".
    QString digits;
    int dashes = 0;
    for (const QChar c : tax_code) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c == QLatin1Char('-'))
            ++dashes;
        else if (!c.isSpace())
            return tax_code.trimmed();
    }
    if (dashes > 1) return tax_code.trimmed();
    if (digits.size() == 13) return digits.left(10) + QLatin1Char('-') + digits.mid(10);
    if (digits.size() == 10 || digits.size() == 12) return digits;
    return tax_code.trimmed();
}

void require_tax_code_form(const QString& tax_code) {
    // Empty text passes, since require_address_and_tax decides whether a code is needed. Blanks
    // alone are not empty and are refused, so trim first.
    if (tax_code.isEmpty() || tax_code_form_ok(tax_code)) return;
    throw RefusalError(
        QStringLiteral("Mã số thuế '%1' không đúng dạng (%2).").arg(outside_text::quoted(tax_code), TAX_CODE_FORM));
}

// A match on the name or on the tax code is enough. The parameters are added in the order of their
// placeholders: name, tax code with and without its dash, excluded code.
std::optional<Duplicate> find_duplicate(db::Connection& conn, const QString& name, const QString& tax_code,
                                        const QString& exclude_code) {
    // The engine's lower() folds A-Z only, so "CÔNG TY" and "công ty" differ.
    QString sql = QStringLiteral("SELECT code, name, active FROM partners WHERE (lower(trim(name)) = lower(trim(?))");
    db::Params params{name};
    // Either form of the code: what another writer kept before it kept one.
    const QString tax = canonical_tax_code(tax_code);
    // Without this test a partner entered with no tax code would match every stored one whose tax
    // code is blank.
    if (!tax.isEmpty()) {
        sql += QStringLiteral(" OR (tax_code IS NOT NULL AND trim(tax_code) IN (?, ?))");
        params.emplace_back(tax);
        // For "0123456789-001" this also finds a stored "0123456789001"; for a code without a dash
        // both values are the same.
        params.emplace_back(QString(tax).remove(QLatin1Char('-')));
    }
    // Closes the bracket opened before the name test. AND binds tighter than OR, so without it the
    // exclusion would apply to the tax code alone and an edited partner would match its own name.
    sql += QStringLiteral(")");
    if (!exclude_code.isEmpty()) {
        sql += QStringLiteral(" AND code IS NOT ?");
        params.emplace_back(exclude_code);
    }
    // An active match is preferred to an inactive one, which settles the wording
    // duplicate_question chooses.
    const std::optional<db::Row> row =
        db::query_one(conn, sql + QStringLiteral(" ORDER BY active DESC, code LIMIT 1"), params);
    if (!row) return std::nullopt;
    return Duplicate{row->text(QStringLiteral("code")), row->text(QStringLiteral("name")),
                     row->integer(QStringLiteral("active")) != 0};
}

QString duplicate_question(const Duplicate& duplicate) {
    if (duplicate.active)
        return QStringLiteral(
                   "Đã có đối tượng '%1' (mã '%2') trùng TÊN hoặc MÃ SỐ THUẾ với thông tin bạn vừa nhập trong "
                   "danh mục.\n\nBạn có chắc chắn muốn thêm thành 1 đối tượng mới (không gộp vào đối tượng "
                   "đã có)?")
            .arg(duplicate.name, duplicate.code);
    return QStringLiteral(
               "Đã có đối tượng '%1' (mã '%2') trùng TÊN hoặc MÃ SỐ THUẾ với thông tin bạn vừa nhập trong "
               "danh mục; đối tượng này đang ngừng theo dõi (chọn nó trong danh mục đối tượng rồi bấm '%3' để "
               "dùng lại).\n\nBạn có chắc chắn muốn thêm thành 1 đối tượng mới (không gộp vào đối tượng "
               "đã có)?")
        .arg(duplicate.name, duplicate.code, QString::fromUtf8(FOLLOW_AGAIN_TEXT));
}

namespace {

// The tax code as stored: its one form; none stays none.
QVariant kept_tax_code(const Partner& p) { return p.tax_code ? QVariant(canonical_tax_code(*p.tax_code)) : QVariant(); }

}  // namespace

// Usable alone or from save_partner, which calls it with its own transaction already open. The new
// row's active flag is left to the column's default.
qint64 insert_partner(db::Connection& conn, const Partner& p) {
    db::Tx tx(conn);
    require_code_free(conn, p.code);
    catalog_codes::require_plain(p.code);
    db::exec(conn,
             QStringLiteral("INSERT INTO partners (code, name, partner_type, group_code, address, tax_code, email, "
                            "credit_limit) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
             {p.code, p.name, p.partner_type, db::opt_value(p.group_code), p.address, kept_tax_code(p),
              db::opt_value(p.email), opt_real(p.credit_limit)});
    const qint64 id = db::last_insert_id(conn);
    tx.commit();
    return id;
}

// A code nobody holds always inserts, even when a partner was loaded: changing the code on a form
// adds a second partner and does not rename the first. A code held by the loaded partner updates
// it; one held by another is refused.
qint64 save_partner(db::Connection& conn, const Partner& p, std::optional<qint64> loaded_id) {
    db::Tx tx(conn);
    const std::optional<qint64> owner = id_of_code(conn, p.code);
    if (!owner) {
        const qint64 id = insert_partner(conn, p);
        tx.commit();
        return id;
    }
    if (owner != loaded_id) refuse_code_taken(p.code);
    // Code and active flag are left alone. The other fields are replaced as a whole, so a record
    // without an email or credit limit clears the stored one.
    db::exec(conn,
             QStringLiteral("UPDATE partners SET name = ?, partner_type = ?, group_code = ?, address = ?, "
                            "tax_code = ?, email = ?, credit_limit = ? WHERE id = ?"),
             {p.name, p.partner_type, db::opt_value(p.group_code), p.address, kept_tax_code(p), db::opt_value(p.email),
              opt_real(p.credit_limit), *owner});
    tx.commit();
    return *owner;
}

void delete_partner(db::Connection& conn, qint64 id) {
    db::Tx tx(conn);
    // Checked in the same transaction as the DELETE and before it, so a refusal leaves the partner
    // in place.
    refuse_held_partner(conn, id);
    db::exec(conn, QStringLiteral("DELETE FROM partners WHERE id = ?"), {id});
    tx.commit();
}

// Lists inactive partners too; the active column tells them apart.
std::vector<db::Row> list_partners(db::Connection& conn, const QString& search) {
    const QString text = search.trimmed();
    const QString select = QStringLiteral("SELECT %1 FROM partners ").arg(QLatin1String(COLUMNS));
    if (text.isEmpty()) return db::query(conn, select + QStringLiteral("ORDER BY code"));
    // "%" and "_" typed by the user act as wildcards.
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    return db::query(conn, select + QStringLiteral("WHERE code LIKE ? OR name LIKE ? ORDER BY code"),
                     {pattern, pattern});
}

std::optional<db::Row> find_partner(db::Connection& conn, const QString& code) {
    return db::query_one(conn, QStringLiteral("SELECT %1 FROM partners WHERE code = ?").arg(QLatin1String(COLUMNS)),
                         {code});
}

std::optional<db::Row> get_partner(db::Connection& conn, qint64 id) {
    return db::query_one(conn, QStringLiteral("SELECT %1 FROM partners WHERE id = ?").arg(QLatin1String(COLUMNS)),
                         {id});
}

// Serves both to stop and to resume following. Only the flag changes, so a stopped partner leaves
// the followed choices while its code and records stay.
void set_active(db::Connection& conn, qint64 id, bool active) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("UPDATE partners SET active = ? WHERE id = ?"), {active ? 1 : 0, id});
    tx.commit();
}

// Anything but Choices::followed gives all partners, with the active column for the caller to tell
// them apart.
std::vector<db::Row> partner_choices(db::Connection& conn, Choices which) {
    return db::query(conn, which == Choices::followed
                               ? QStringLiteral("SELECT id, code, name, active FROM partners WHERE active = 1 "
                                                "ORDER BY code")
                               : QStringLiteral("SELECT id, code, name, active FROM partners ORDER BY code"));
}

// Inactive groups are left out, so the group_code a partner has stored may have no entry here.
std::vector<db::Row> active_groups(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT code, name FROM partner_groups WHERE active = 1 ORDER BY code"));
}

}  // namespace partners
