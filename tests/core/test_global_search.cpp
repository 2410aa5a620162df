#include "core/global_search.h"
#include "support.h"

#include <sqlite3.h>

#include <algorithm>

using testing_support::DbTest;

namespace {

class GlobalSearchTest : public DbTest {
protected:
    qint64 insert(const QString& sql, const db::Params& params) {
        db::exec(conn, sql, params);
        return db::last_insert_id(conn);
    }
    qint64 partner(const QString& code, const QString& name, const QString& tax_code = QString(),
                   const QString& address = QString()) {
        return insert(
            "INSERT INTO partners (code, name, tax_code, address, partner_type) VALUES (?, ?, ?, ?, 'customer')",
            {code, name, tax_code.isEmpty() ? QVariant() : tax_code, address.isEmpty() ? QVariant() : address});
    }
    qint64 voucher(const QString& no, const QString& date, const QString& type, const QString& description,
                   const QVariant& partner_id = QVariant()) {
        return insert(
            "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
            "VALUES (?, ?, ?, ?, ?)",
            {no, date, type, description, partner_id});
    }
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
    EXPECT_EQ(p[0].detail, "MST: 0101234567");

    // accounts by code and name
    EXPECT_EQ(codes("1111", global_search::KIND_ACCOUNT), QStringList{"1111"});
    const auto cash = of_kind("TIỀN VIỆT NAM", global_search::KIND_ACCOUNT);
    ASSERT_FALSE(cash.empty());
    EXPECT_EQ(cash[0].code, "1111");

    // items and contracts, active or not, by code
    EXPECT_EQ(codes("bút", global_search::KIND_ITEM), (QStringList{"HH001", "HH002"}));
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
    EXPECT_TRUE(global_search::search(conn, "   ").empty());
    EXPECT_EQ(codes("kh_", global_search::KIND_PARTNER), QStringList{"KH_1"});
    EXPECT_EQ(codes("50%", global_search::KIND_PARTNER), QStringList{"KH_1"});
    EXPECT_EQ(codes("  khách ", global_search::KIND_PARTNER), (QStringList{"KHA1", "KH_1"}));

    for (int i = 0; i < 5; ++i) voucher(QString("PKT%1").arg(i), "2024-01-01", "PKT", "Bút toán");
    EXPECT_EQ(global_search::search(conn, "bút toán", 3).size(), 3u);
}

// Every text of the table against every needle: the search finds exactly
// the texts whose fold holds the needle's fold, whatever the alphabet, the
// composed or decomposed form, or a fold longer than its letter.
TEST_F(GlobalSearchTest, MatchesFollowTheTextFoldForEveryAlphabet) {
    const auto fold = global_search::fold;
    const QStringList texts = {
        "Công ty ĐẠI PHÁT", "đường Láng",      "ĐƯỜNG LÁNG", "Cong ty Đa\u0301i Pha\u0301t",
        "Straße",           "STRASSE",         "İstanbul",   "Nhiệt độ 5 \u212A",
        "\u01C5ỨC",         "ΣΊΣΥΦΟΣ σίσυφος", "ÆØÅ æøå",    "Ổn định 😀 ok",
        "Giảm 50% _tháng_", "ẞ lớn",           "ǈiǉ",        "Ấn Độ Dương",
    };
    const QStringList needles = {"đại", "ĐẠI", "á", "a\u0301", "ss", "ß",     "i\u0307", "k", "\u01C6",    "σ",
                                 "ς",   "æ",   "😀", "%",       "_",  "ấn độ", "ổn",      "Ǉ", "ĐƯỜNG láng"};
    db::in_transaction(conn, [&] {
        for (int i = 0; i < texts.size(); ++i)
            db::exec(conn, "INSERT INTO items (code, name) VALUES (?, ?)",
                     {QString("T%1").arg(i, 2, 10, QChar('0')), texts[i]});
    });
    for (const QString& needle : needles) {
        QStringList expected;
        for (int i = 0; i < texts.size(); ++i)
            if (fold(texts[i]).contains(fold(needle))) expected << QString("T%1").arg(i, 2, 10, QChar('0'));
        EXPECT_EQ(codes(needle, global_search::KIND_ITEM), expected) << needle.toStdString();
    }
}

// A search reads the vouchers newest first and stops once it has its limit;
// only a text found nowhere makes it read them all.
TEST_F(GlobalSearchTest, SearchStopsReadingAtItsLimit) {
    constexpr int COUNT = 5000;
    db::in_transaction(conn, [&] {
        for (int i = 1; i <= COUNT; ++i)
            voucher(QString("PKT%1").arg(i, 5, 10, QChar('0')),
                    QDate(2024, 1, 1).addDays(i % 366).toString(Qt::ISODate), "PKT", QString("Chứng từ số %1").arg(i));
    });
    // Virtual machine steps of the engine while `fn` runs.
    auto steps = [&](auto fn) {
        qint64 count = 0;
        sqlite3_progress_handler(
            conn.getHandle(), 1, [](void* n) { return ++*static_cast<qint64*>(n), 0; }, &count);
        fn();
        sqlite3_progress_handler(conn.getHandle(), 0, nullptr, nullptr);
        return count;
    };

    std::vector<global_search::SearchResult> found;
    const qint64 limited = steps([&] { found = global_search::search(conn, "pkt", 100); });
    const qint64 whole = steps([&] { EXPECT_TRUE(global_search::search(conn, "không có ở đâu", 100).empty()); });
    EXPECT_LT(limited * 5, whole);

    // The limit keeps the newest: by date, then by number of entry.
    std::vector<std::pair<QString, qint64>> all;
    for (const db::Row& r : db::query(conn, "SELECT voucher_date, id FROM vouchers"))
        all.emplace_back(r.text("voucher_date"), r.integer("id"));
    std::sort(all.rbegin(), all.rend());
    ASSERT_EQ(found.size(), 100u);
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].id, all[i].second) << i;
    // So does a limit reaching far back: the order holds all the way.
    found = global_search::search(conn, "pkt", 4000);
    ASSERT_EQ(found.size(), 4000u);
    for (size_t i = 0; i < found.size(); ++i) ASSERT_EQ(found[i].id, all[i].second) << i;

    // One match among them all is still found, and only it.
    const auto one = of_kind("chứng từ số 1234", global_search::KIND_VOUCHER);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].code, "PKT01234");
}

TEST_F(GlobalSearchTest, PrecomposedAndCombiningAccentsMatch) {
    // The same names, one stored with combining accents, one precomposed.
    const QString dai_viet = QStringLiteral("Công ty Đại Việt");
    const QString hoang_long = QStringLiteral("Cửa hàng Hoàng Long");
    partner("KH001", dai_viet.normalized(QString::NormalizationForm_D));
    partner("KH002", hoang_long.normalized(QString::NormalizationForm_C));
    ASSERT_NE(dai_viet.normalized(QString::NormalizationForm_D), dai_viet.normalized(QString::NormalizationForm_C));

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
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v});
    EXPECT_FALSE(global_search::get_voucher_detail(conn, v));
}

}  // namespace
