#include "core/global_search.h"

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

// Letter case is compared in C++ rather than with the engine's LIKE, which
// folds A-Z only ("đại" would not find "ĐẠI").
bool holds(const db::Row& row, const QStringList& columns, const QString& needle) {
    for (const QString& c : columns)
        if (fold(row.text(c)).contains(needle)) return true;
    return false;
}

template <class Make>
void collect(db::Connection& conn, const QString& sql, const QStringList& columns, const QString& needle, int max,
             std::vector<SearchResult>& out, Make make) {
    int found = 0;
    for (const db::Row& row : db::query(conn, sql)) {
        if (found >= max) break;
        if (!holds(row, columns, needle)) continue;
        out.push_back(make(row));
        ++found;
    }
}

}  // namespace

std::vector<SearchResult> search(db::Connection& conn, const QString& text, int max_per_kind) {
    std::vector<SearchResult> out;
    const QString needle = fold(text.trimmed());
    if (needle.isEmpty() || max_per_kind <= 0) return out;

    collect(conn,
            QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.voucher_type, v.description, v.invoice_no, "
                           "p.name AS partner_name FROM vouchers v LEFT JOIN partners p ON p.id = v.partner_id "
                           "ORDER BY v.voucher_date DESC, v.id DESC"),
            {QStringLiteral("voucher_no"), QStringLiteral("invoice_no"), QStringLiteral("description"),
             QStringLiteral("partner_name")},
            needle, max_per_kind, out, [](const db::Row& r) {
                QString detail = r.text("voucher_type");
                if (!r.text("partner_name").isEmpty()) detail += QStringLiteral(" - ") + r.text("partner_name");
                return SearchResult{QString::fromLatin1(KIND_VOUCHER),
                                    r.integer("id"),
                                    r.text("voucher_no"),
                                    r.text("description"),
                                    r.text("voucher_date"),
                                    detail};
            });

    collect(
        conn, QStringLiteral("SELECT id, code, name, tax_code FROM partners ORDER BY code, name, id"),
        {QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("tax_code")}, needle, max_per_kind, out,
        [](const db::Row& r) {
            QString detail;
            if (!r.text("tax_code").isEmpty()) detail = QStringLiteral("MST: ") + r.text("tax_code");
            return SearchResult{
                QString::fromLatin1(KIND_PARTNER), r.integer("id"), r.text("code"), r.text("name"), QString(), detail};
        });

    collect(conn, QStringLiteral("SELECT code, name FROM accounts ORDER BY code"),
            {QStringLiteral("code"), QStringLiteral("name")}, needle, max_per_kind, out, [](const db::Row& r) {
                return SearchResult{
                    QString::fromLatin1(KIND_ACCOUNT), 0, r.text("code"), r.text("name"), QString(), QString()};
            });

    collect(conn, QStringLiteral("SELECT id, code, name, unit, active FROM items ORDER BY code"),
            {QStringLiteral("code"), QStringLiteral("name")}, needle, max_per_kind, out, [](const db::Row& r) {
                QString detail = r.text("unit");
                if (r.integer("active") == 0)
                    detail += (detail.isEmpty() ? QString() : QStringLiteral(" - ")) + QStringLiteral("Ngừng sử dụng");
                return SearchResult{
                    QString::fromLatin1(KIND_ITEM), r.integer("id"), r.text("code"), r.text("name"), QString(), detail};
            });

    collect(
        conn,
        QStringLiteral("SELECT c.id, c.code, c.name, c.active, p.name AS partner_name FROM contracts c "
                       "LEFT JOIN partners p ON p.id = c.partner_id ORDER BY c.code"),
        {QStringLiteral("code"), QStringLiteral("name")}, needle, max_per_kind, out, [](const db::Row& r) {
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
