/*
 * Checks the search over vouchers, partners, accounts, items and contracts, and the reading of one
 * voucher with its goods and journal lines. The tests write rows straight into the fixture's
 * database with SQL, then ask global_search on the same connection. The search returns one mixed
 * list of kinds, so the helpers cut it down to a single kind, or to that kind's codes, without
 * changing its order. Expected lists therefore check ranking as well as membership.
 */
#include "core/global_search.h"
#include "support.h"

using testing_support::DbTest;

namespace {

class GlobalSearchTest : public DbTest {
protected:
    // The id is read back on the same connection straight after the INSERT; another insert in
    // between would make it name the wrong row.
    qint64 insert(const QString& sql, const db::Params& params) {
        db::exec(conn, sql, params);
        return db::last_insert_id(conn);
    }
    qint64 partner(const QString& code, const QString& name, const QString& tax_code = QString(),
                   const QString& address = QString()) {
        // An empty tax code or address is stored as NULL, not as an empty string. The partner type
        // is 'customer' for every row made here, including those with supplier-like codes.
        return insert(
            "INSERT INTO partners (code, name, tax_code, address, partner_type) VALUES (?, ?, ?, ?, 'customer')",
            {code, name, tax_code.isEmpty() ? QVariant() : tax_code, address.isEmpty() ? QVariant() : address});
    }
    // Writes the header row alone. Without a partner_id the column is NULL, so such vouchers also
    // check that the search does not drop rows that have no partner.
    qint64 voucher(const QString& no, const QString& date, const QString& type, const QString& description,
                   const QVariant& partner_id = QVariant()) {
        return insert(
            "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
            "VALUES (?, ?, ?, ?, ?)",
            {no, date, type, description, partner_id});
    }
    // Runs the whole search with its default limit and filters afterwards, so rows of other kinds
    // are fetched too and the order within the kind stays as returned.
    std::vector<global_search::SearchResult> of_kind(const QString& text, const char* kind) {
        std::vector<global_search::SearchResult> out;
        for (const auto& r : global_search::search(conn, text))
            if (r.kind == QLatin1String(kind)) out.push_back(r);
        return out;
    }
    QStringList codes(const QString& text, const char* kind) {
        QStringList out;
        for (const auto& r : of_kind(text, kind)) out << r.code;
        return out;
    }
};

TEST_F(GlobalSearchTest, FindsEachKind) {
    const qint64 dai_phat = partner("KH001", "Công ty ĐẠI PHÁT", "0101234567");
    partner("NCC001", "Nhà cung cấp Hoàng Long", "0309999999");
    const qint64 v1 = voucher("PT2403001", "2024-03-05", "PT", "Thu tiền khách hàng", dai_phat);
    const qint64 v2 = voucher("HDBH2403002", "2024-03-20", "HDBH", "Bán hàng", dai_phat);
    // The helper has no invoice number, so it is set afterwards. "0000123" occurs in none of the
    // voucher numbers or descriptions, so a hit on it must come from invoice_no.
    db::exec(conn, "UPDATE vouchers SET invoice_no='0000123' WHERE id=?", {v2});
    voucher("PC2403001", "2024-03-06", "PC", "Chi mua văn phòng phẩm");
    db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('HH001', 'Bút bi Thiên Long', 'cái')");
    db::exec(conn, "INSERT INTO items (code, name, unit, active) VALUES ('HH002', 'Bút chì', 'cái', 0)");
    db::exec(conn, "INSERT INTO contracts (code, name, partner_id) VALUES ('HD001', 'Hợp đồng cung cấp bút', ?)",
             {dai_phat});
    db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD002', 'Hợp đồng thuê kho', 0)");

    // vouchers by number, description, invoice number and partner name, newest first
    const auto by_partner = of_kind("đại phát", global_search::KIND_VOUCHER);
    ASSERT_EQ(by_partner.size(), 2u);
    EXPECT_EQ(by_partner[0].id, v2);
    EXPECT_EQ(by_partner[0].date, "2024-03-20");
    EXPECT_EQ(by_partner[0].detail, "HDBH - Công ty ĐẠI PHÁT");
    EXPECT_EQ(by_partner[1].id, v1);
    // PC2403001 shares the digits but not the prefix, so one voucher is left.
    EXPECT_EQ(codes("pt2403", global_search::KIND_VOUCHER), QStringList{"PT2403001"});
    EXPECT_EQ(codes("văn phòng", global_search::KIND_VOUCHER), QStringList{"PC2403001"});
    EXPECT_EQ(codes("0000123", global_search::KIND_VOUCHER), QStringList{"HDBH2403002"});

    // partners by code, name (any letter case, accented capitals too) and tax code
    EXPECT_EQ(codes("Đại", global_search::KIND_PARTNER), QStringList{"KH001"});
    EXPECT_EQ(codes("hoàng long", global_search::KIND_PARTNER), QStringList{"NCC001"});
    EXPECT_EQ(codes("0309", global_search::KIND_PARTNER), QStringList{"NCC001"});
    const auto p = of_kind("kh001", global_search::KIND_PARTNER);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].id, dai_phat);
    // The detail of a partner is its tax code behind the label "MST: ".
    EXPECT_EQ(p[0].detail, "MST: 0101234567");

    // accounts by code and name
    EXPECT_EQ(codes("1111", global_search::KIND_ACCOUNT), QStringList{"1111"});
    // Other account names may contain the same words, so just the first hit is pinned.
    const auto cash = of_kind("TIỀN VIỆT NAM", global_search::KIND_ACCOUNT);
    ASSERT_FALSE(cash.empty());
    EXPECT_EQ(cash[0].code, "1111");

    // items and contracts, active or not, by code
    EXPECT_EQ(codes("bút", global_search::KIND_ITEM), (QStringList{"HH001", "HH002"}));
    // The detail is the unit, followed by a marker because the item has active = 0; inactive rows
    // are found but labelled.
    EXPECT_EQ(of_kind("hh002", global_search::KIND_ITEM)[0].detail, "cái - Ngừng sử dụng");
    EXPECT_EQ(codes("hợp đồng", global_search::KIND_CONTRACT), (QStringList{"HD001", "HD002"}));
    EXPECT_EQ(of_kind("HD001", global_search::KIND_CONTRACT)[0].detail, "Công ty ĐẠI PHÁT");

    // kinds come in a fixed order
    const auto all = global_search::search(conn, "bút");
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front().kind, global_search::KIND_ITEM);
    EXPECT_EQ(all.back().kind, global_search::KIND_CONTRACT);
}

TEST_F(GlobalSearchTest, EmptyTextWildcardsAndLimit) {
    partner("KH_1", "Khách 50% giảm");
    partner("KHA1", "Khách thường");
    // Blank text gives no result rather than matching every row.
    EXPECT_TRUE(global_search::search(conn, "   ").empty());
    // As a LIKE wildcard the underscore would stand for any character and bring in KHA1 as well;
    // it has to match itself.
    EXPECT_EQ(codes("kh_", global_search::KIND_PARTNER), QStringList{"KH_1"});
    EXPECT_EQ(codes("50%", global_search::KIND_PARTNER), QStringList{"KH_1"});
    // Blanks around the text are trimmed. The order is by code, since 'A' sorts before '_',
    // although KH_1 was inserted first.
    EXPECT_EQ(codes("  khách ", global_search::KIND_PARTNER), (QStringList{"KHA1", "KH_1"}));

    // Five vouchers share the description, and the limit of 3 cuts the result to three.
    for (int i = 0; i < 5; ++i) voucher(QString("PKT%1").arg(i), "2024-01-01", "PKT", "Bút toán");
    EXPECT_EQ(global_search::search(conn, "bút toán", 3).size(), 3u);
}

TEST_F(GlobalSearchTest, PrecomposedAndCombiningAccentsMatch) {
    // The same names, one stored with combining accents, one precomposed.
    const QString dai_viet = QStringLiteral("Công ty Đại Việt");
    const QString hoang_long = QStringLiteral("Cửa hàng Hoàng Long");
    partner("KH001", dai_viet.normalized(QString::NormalizationForm_D));
    partner("KH002", hoang_long.normalized(QString::NormalizationForm_C));
    // Guards the test itself: if both forms were equal, the cases below would prove nothing. "Đ"
    // has no decomposition, but "ạ" and "ệ" do.
    ASSERT_NE(dai_viet.normalized(QString::NormalizationForm_D), dai_viet.normalized(QString::NormalizationForm_C));

    // The cases cross the forms: precomposed text against the decomposed KH001, decomposed text
    // against the precomposed KH002, in both letter cases. Stored and typed text must therefore be
    // brought to one form before comparing.
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {QStringLiteral("ĐẠI VIỆT").normalized(QString::NormalizationForm_C), {"KH001"}},
        {QStringLiteral("đại việt").normalized(QString::NormalizationForm_D), {"KH001"}},
        {QStringLiteral("hoàng long").normalized(QString::NormalizationForm_D), {"KH002"}},
        {QStringLiteral("CỬA").normalized(QString::NormalizationForm_D), {"KH002"}},
        // accents still count: letters without them find nothing
        {QStringLiteral("dai viet"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes(c.typed, global_search::KIND_PARTNER), c.found) << c.typed.toStdString();
}

TEST_F(GlobalSearchTest, VoucherDetailReadsHeaderGoodsAndLines) {
    // The name holds markup characters to show that the detail returns it as stored, without
    // escaping.
    const qint64 p = partner("NCC9", "Cty <Mai & Lan>", "0311111111", "5 Hai Bà Trưng");
    const qint64 v = voucher("PNM2403001", "2024-03-07", "PNM", "Nhập mua bút", p);
    db::exec(conn,
             "UPDATE vouchers SET invoice_no='0000456', invoice_serial='C24TAA', invoice_date='2024-03-06' WHERE id=?",
             {v});
    db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('HH001', 'Bút bi', 'cái')");
    const qint64 item = db::last_insert_id(conn);
    const qint64 wh = db::scalar(conn, "SELECT MIN(id) FROM warehouses").toLongLong();
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
             "warehouse_id) VALUES (?, '2024-03-07', 'IN', 100, 2500, ?, ?)",
             {item, v, wh});
    // This move names no warehouse, so reading the goods must keep rows whose warehouse is missing
    // and leave that text empty.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
             "VALUES (?, '2024-03-07', 'IN', 2.5, 1234.56, ?)",
             {item, v});
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, cost_item) "
             "VALUES (?, '156', '331', 250000, 'Giá mua', 'Hàng hóa')",
             {v});
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
             "VALUES (?, '3331', '331', 25000)",
             {v});

    const auto d = global_search::get_voucher_detail(conn, v);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->voucher_no, "PNM2403001");
    EXPECT_EQ(d->voucher_type, "PNM");
    EXPECT_EQ(d->voucher_date, "2024-03-07");
    EXPECT_EQ(d->partner_name, "Cty <Mai & Lan>");
    EXPECT_EQ(d->partner_tax_code, "0311111111");
    EXPECT_EQ(d->partner_address, "5 Hai Bà Trưng");
    EXPECT_EQ(d->invoice_no, "0000456");
    EXPECT_EQ(d->invoice_serial, "C24TAA");
    EXPECT_EQ(d->invoice_date, "2024-03-06");
    EXPECT_EQ(d->description, "Nhập mua bút");
    // Goods and lines come back in the order they were inserted; the indexes below rely on it.
    ASSERT_EQ(d->goods.size(), 2u);
    EXPECT_EQ(d->goods[0].item_code, "HH001");
    EXPECT_EQ(d->goods[0].unit, "cái");
    EXPECT_FALSE(d->goods[0].warehouse.isEmpty());
    EXPECT_DOUBLE_EQ(d->goods[0].quantity, 100);
    EXPECT_DOUBLE_EQ(d->goods[0].unit_cost, 2500);
    EXPECT_TRUE(d->goods[1].warehouse.isEmpty());
    ASSERT_EQ(d->lines.size(), 2u);
    EXPECT_EQ(d->lines[0].debit_account, "156");
    EXPECT_EQ(d->lines[0].credit_account, "331");
    EXPECT_DOUBLE_EQ(d->lines[0].amount, 250000);
    EXPECT_EQ(d->lines[0].cost_item, "Hàng hóa");
    EXPECT_EQ(d->lines[0].note, "Giá mua");
    EXPECT_EQ(d->lines[1].debit_account, "3331");

    EXPECT_FALSE(global_search::get_voucher_detail(conn, v + 1000));
    // The header row decides: once it is deleted the result is empty, whatever becomes of its
    // moves and lines.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v});
    EXPECT_FALSE(global_search::get_voucher_detail(conn, v));
}

}  // namespace
