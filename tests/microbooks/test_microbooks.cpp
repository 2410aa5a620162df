// The micro-enterprise books on a real database: the refusals and their
// order, the catalogues (trimmed codes, taken for good), the year a row
// belongs to, the yearly books' figures, the yearly figures saved once per
// year, and the writers refusing a viewer.
#include "microbooks/dnssn.h"
#include "microbooks/dnssn6.h"
#include "support.h"

using testing_support::DbTest;
using testing_support::refusal_message;

namespace {

// One text serves both dnssn::add_group and dnssn6::add_vat_group, so a change to the wording in
// either module breaks the refusal table below.
const QString GROUP_MISSING = QStringLiteral("Vui lòng nhập Mã và Tên nhóm hàng hóa, dịch vụ, ngành nghề.");

// Works on the connection that DbTest provides. The helpers read the tables by plain SQL, so what
// they find does not depend on the list functions under test.
class MicroBooks : public DbTest {
protected:
    // The table name is pasted into the statement because SQL cannot bind a name as a parameter;
    // pass literals here and nothing else. The code is bound and compared as stored, so finding
    // "A" after adding "  A  " also proves that the code was trimmed before it was written.
    qint64 id_of(const char* table, const QString& code) {
        return db::scalar(conn, QStringLiteral("SELECT id FROM %1 WHERE code = ?").arg(QLatin1String(table)), {code})
            .toLongLong();
    }
    // Counts deactivated rows too, which is how the tests tell a row that was switched off from
    // one that is gone.
    qint64 count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    // The same date goes into both date arguments, so these entries cannot show which of the two
    // decides the year of the book.
    qint64 s1_entry(qint64 group, const char* date, double amount) {
        return dnssn::add_entry(conn, group, date, "HĐ", date, "Bán hàng", amount, "admin");
    }
};

// Tax is taken on a group's sum and kept unrounded. Group A has 1,000,000 + 2,000,001 = 3,000,001,
// which gives 45,000.015 at 1.5 % and 15,000.005 at 0.5 %.
TEST_F(MicroBooks, RevenueBookByGroupTaxesUnroundedTotals) {
    // The spaces are deliberate: the lookup of "A" and the later comparison with "Bán lẻ" hold
    // only if both code and name are trimmed.
    dnssn::add_group(conn, "  A  ", " Bán lẻ ", 1.5, 0.5);
    dnssn::add_group(conn, "9", "Dịch vụ", 0.5, 0);
    dnssn::add_group(conn, "10", "Khác", 0.5, 0);
    dnssn::add_group(conn, "Z", "Không có doanh thu", 1, 1);
    const qint64 a = id_of("dnssn_revenue_groups", "A");
    // March is entered before January, so the check on entries[0] shows that the book sorts by
    // date and not by order of entry.
    s1_entry(a, "2026-03-02", 2'000'001);
    s1_entry(a, "2026-01-05", 1'000'000);
    // Revenue of 100 at 0.5 % gives a VAT of 0.5. Groups 9 and 10 each bring such a half, which
    // rounding per group would change before the total is made.
    s1_entry(id_of("dnssn_revenue_groups", "9"), "2026-02-01", 100);
    s1_entry(id_of("dnssn_revenue_groups", "10"), "2026-01-01", 100);
    s1_entry(a, "2025-12-31", 7);      // the book of 2025 only
    dnssn::deactivate_group(conn, a);  // still in the book, gone from the list

    const dnssn::S1Report book = dnssn::s1_report(conn, 2026);
    // As text "10" comes before "9", since the first characters decide, and letters follow the
    // digits.
    ASSERT_EQ(book.groups.size(), 3u);  // text order of the codes; Z has no entry
    EXPECT_EQ(book.groups[0].code, "10");
    EXPECT_EQ(book.groups[1].code, "9");
    const auto& g = book.groups[2];
    EXPECT_EQ(g.code, "A");
    EXPECT_EQ(g.name, "Bán lẻ");
    ASSERT_EQ(g.entries.size(), 2u);
    EXPECT_EQ(g.entries[0].text("entry_date"), "2026-01-05");
    EXPECT_DOUBLE_EQ(g.total, 3'000'001);
    EXPECT_DOUBLE_EQ(g.vat_amount, 45'000.015);
    EXPECT_DOUBLE_EQ(g.cit_amount, 15'000.005);
    EXPECT_DOUBLE_EQ(book.total_vat, 45'000.015 + 0.5 + 0.5);  // two halves that show as 0 add up to 1
    // 3,000,001 from A and 100 from each of the other two; the 7 of 2025 must not show here.
    EXPECT_DOUBLE_EQ(book.total_revenue, 3'000'201);
    // The single entry of 31 December is enough to bring its group into the 2025 book, although
    // the group was deactivated since.
    EXPECT_EQ(dnssn::s1_report(conn, 2025).groups.size(), 1u);
    EXPECT_TRUE(dnssn::s1_report(conn, 2024).groups.empty());

    QStringList codes;
    for (const db::Row& row : dnssn::list_groups(conn)) codes << row.text("code");
    EXPECT_EQ(codes, (QStringList{"10", "9", "Z"}));
    // Passing false lifts the filter on active groups, so A is counted again beside 10, 9 and Z.
    EXPECT_EQ(dnssn::list_groups(conn, false).size(), 4u);
    // Entries of a deactivated group can still be listed, and the year filter leaves out the one
    // of 2025.
    EXPECT_EQ(dnssn::list_entries(conn, 2026, a).size(), 2u);
}

// Deactivating a row keeps its code reserved. The set-up therefore switches off a group, an item
// and an account first, and the cases then try to take their codes again.
TEST_F(MicroBooks, CataloguesRefuseInOrderAndKeepCodesTaken) {
    dnssn::add_group(conn, "A01", "Nhóm", 1, 1);
    dnssn::deactivate_group(conn, id_of("dnssn_revenue_groups", "A01"));
    // Accepted although A01 is taken in dnssn: the two modules keep their groups in separate
    // tables, and a code has to be unique within its own table.
    dnssn6::add_vat_group(conn, "A01", "Nhóm", 1);
    dnssn6::add_inventory_item(conn, " VL01 ", " Vải ", "");
    dnssn6::add_cash_account(conn, " TM ", " Tiền mặt ", "cash");
    dnssn6::deactivate_inventory_item(conn, id_of("dnssn6_inventory_items", "VL01"));
    dnssn6::deactivate_cash_account(conn, id_of("dnssn6_cash_accounts", "TM"));
    dnssn6::deactivate_cash_account(conn, 999);  // no row: nothing

    // Several calls break two rules at once, and the message tells which is checked first. An
    // account "TM" of type "Cash" has both a wrong type and a taken code, and the type is
    // reported. The type is compared exactly, so "Cash" does not pass for "cash". Swapping checks
    // in the module changes these messages even when the same calls are refused.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { dnssn::add_group(conn, " ", "Tên", 1, 1); }, GROUP_MISSING},
        {[&] { dnssn::add_group(conn, "A01", "Tên", -1, 0); }, "Tỷ lệ % thuế không được âm."},  // rate before code
        {[&] { dnssn::add_group(conn, " A01 ", "Tên", 0, 0); }, "Mã nhóm 'A01' đã tồn tại."},
        {[&] { dnssn6::add_vat_group(conn, "B", "", 1); }, GROUP_MISSING},
        {[&] { dnssn6::add_vat_group(conn, "A01", "Tên", -0.5); }, "Tỷ lệ % thuế GTGT không được âm."},
        {[&] { dnssn6::add_vat_group(conn, "A01", "Tên", 0); }, "Mã nhóm 'A01' đã tồn tại."},
        {[&] { dnssn6::add_inventory_item(conn, "VL02", "  ", "m"); },
         "Vui lòng nhập Mã và Tên vật liệu/dụng cụ/sản phẩm/hàng hóa."},
        {[&] { dnssn6::add_inventory_item(conn, "VL01", "Vải", "m"); }, "Mã 'VL01' đã tồn tại."},
        {[&] { dnssn6::add_cash_account(conn, "", "X", "Cash"); }, "Vui lòng nhập Mã và Tên (Tiền mặt/tên ngân hàng)."},
        {[&] { dnssn6::add_cash_account(conn, "TM", "X", "Cash"); },
         "Loại tiền phải là 'cash' (tiền mặt) hoặc 'bank' (tiền gửi)."},
        {[&] { dnssn6::add_cash_account(conn, "TM", "X", "bank"); }, "Mã 'TM' đã tồn tại."},
    };
    // The calls share one database and run in table order. A refused call that wrote something
    // would disturb the cases after it and the counts below.
    for (const auto& [call, message] : cases) EXPECT_EQ(refusal_message(call), message);
    // Case counts; nothing refused was written.
    dnssn6::add_inventory_item(conn, "vl01", "Vải khác", "m");
    // One row each for groups, VAT groups and accounts, all from the set-up. Items have two,
    // because "VL01" and "vl01" are different codes.
    EXPECT_EQ(count("dnssn_revenue_groups"), 1);
    EXPECT_EQ(count("dnssn6_vat_groups"), 1);
    EXPECT_EQ(count("dnssn6_inventory_items"), 2);
    EXPECT_EQ(count("dnssn6_cash_accounts"), 1);
    // Trying to add a taken code must neither rename the old row nor switch it on again, so its
    // first name and its inactive state are both checked.
    const auto item = db::query_one(conn, "SELECT name, unit, active FROM dnssn6_inventory_items WHERE code='VL01'");
    EXPECT_EQ(item->text("name"), "Vải");
    EXPECT_EQ(item->integer("active"), 0);
    // The one active item is "vl01"; the deactivated "VL01" stays out of the default list.
    EXPECT_TRUE(dnssn6::list_inventory_items(conn).size() == 1);
}

// Id 999 stands for a group, item or account without a row. Combined with a second bad argument it
// shows whether the cheaper check on the argument comes before the lookup.
TEST_F(MicroBooks, EntriesRefuseInOrderBeforeWriting) {
    dnssn6::add_inventory_item(conn, "VL01", "Vải", "m");
    dnssn6::add_cash_account(conn, "TM", "Tiền mặt", "cash");
    const qint64 item = id_of("dnssn6_inventory_items", "VL01");
    const QString no_amount = QStringLiteral("Số tiền doanh thu phải lớn hơn 0.");
    const QString no_group = QStringLiteral("Vui lòng chọn nhóm hàng hóa, dịch vụ, ngành nghề hợp lệ.");
    const QString d = QStringLiteral("2026-05-01");
    // A missing amount is refused with the same message as zero or a negative one. Issues and
    // receipts differ: a receipt needs a unit price above 0, while an issue passes that point
    // without one and fails on the unknown item. Stock types are the upper-case "IN" and "OUT",
    // cash types the lower-case "in" and "out", and neither writer accepts the other's spelling.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { dnssn::add_entry(conn, 999, d, "", d, "", 0, ""); }, no_amount},  // amount before group
        {[&] { dnssn::add_entry(conn, std::nullopt, d, "", d, "", 1, ""); }, no_group},
        {[&] { dnssn6::add_revenue_entry(conn, 999, d, "", d, "", std::nullopt, ""); }, no_amount},
        {[&] { dnssn6::add_revenue_entry(conn, 999, d, "", d, "", -5, ""); }, no_amount},
        {[&] { dnssn6::add_revenue_entry(conn, 999, d, "", d, "", 5, ""); }, no_group},
        {[&] { dnssn6::add_income_entry(conn, d, "", d, "Revenue", std::nullopt, "", 0, ""); },
         "Loại dòng phải là 'revenue' (doanh thu) hoặc 'expense' (chi phí)."},
        {[&] {
             // A descriptive phrase is no category key; keys look like "labor" or "material". The
             // amount of 0 is wrong as well, so the message also shows that the category is
             // checked before the amount.
             dnssn6::add_income_entry(conn, d, "", d, "expense", QStringLiteral("Chi phí khấu hao tài sản cố định"), "",
                                      0, "");
         },
         "Vui lòng chọn khoản mục chi phí hợp lệ."},
        {[&] { dnssn6::add_income_entry(conn, d, "", d, "expense", std::nullopt, "", 5, ""); },
         "Vui lòng chọn khoản mục chi phí hợp lệ."},
        {[&] { dnssn6::add_income_entry(conn, d, "", d, "revenue", std::nullopt, "", 0, ""); },
         "Số tiền phải lớn hơn 0."},
        {[&] { dnssn6::set_cit_period(conn, 2026, 0, 0, -1); }, "Thuế suất TNDN không được âm."},
        {[&] { dnssn6::add_inventory_move(conn, 999, d, "", d, "", "in", 0, std::nullopt, ""); },
         "Loại dòng phải là 'IN' (nhập) hoặc 'OUT' (xuất)."},
        {[&] { dnssn6::add_inventory_move(conn, 999, d, "", d, "", "IN", 0, std::nullopt, ""); },
         "Số lượng phải lớn hơn 0."},
        {[&] { dnssn6::add_inventory_move(conn, item, d, "", d, "", "IN", 1, 0, ""); },
         "Nhập kho phải có đơn giá lớn hơn 0."},
        {[&] { dnssn6::add_inventory_move(conn, 999, d, "", d, "", "OUT", 1, std::nullopt, ""); },
         "Vui lòng chọn vật liệu/dụng cụ/sản phẩm/hàng hóa hợp lệ."},
        {[&] { dnssn6::set_inventory_opening(conn, item, 2026, -1, 0); }, "Số lượng/giá trị tồn đầu kỳ không được âm."},
        {[&] { dnssn6::s2c_report(conn, 999, 2026); }, "Không tìm thấy vật liệu/dụng cụ/sản phẩm/hàng hóa."},
        {[&] { dnssn6::add_cash_entry(conn, 999, d, "", d, "", "IN", 0, ""); },
         "Loại dòng phải là 'in' (thu/gửi vào) hoặc 'out' (chi/rút ra)."},
        {[&] { dnssn6::add_cash_entry(conn, 999, d, "", d, "", "in", 0, ""); }, "Số tiền phải lớn hơn 0."},
        {[&] { dnssn6::add_cash_entry(conn, 999, d, "", d, "", "in", 1, ""); },
         "Vui lòng chọn Tiền mặt/tài khoản ngân hàng hợp lệ."},
        {[&] { dnssn6::s2d_report(conn, 999, 2026); }, "Không tìm thấy tiền mặt/tài khoản ngân hàng."},
    };
    // Each case must stop with its own message; the empty tables checked next then prove that the
    // check came before the write.
    for (const auto& [call, message] : cases) EXPECT_EQ(refusal_message(call), message);
    // The openings and the yearly CIT figures are counted along with the entries, since their
    // setters are among the refused calls.
    for (const char* table :
         {"dnssn_revenue_entries", "dnssn6_revenue_entries", "dnssn6_income_entries", "dnssn6_cit_period",
          "dnssn6_inventory_moves", "dnssn6_inventory_opening", "dnssn6_cash_entries"})
        EXPECT_EQ(count(table), 0) << table;
    // The database refuses an opening of an item or account without a row.
    EXPECT_THROW(dnssn6::set_inventory_opening(conn, 999, 2026, 1, 1), std::exception);
    EXPECT_THROW(dnssn6::set_cash_opening(conn, 999, 2026, 1), std::exception);
}

// The closing figure is the opening amount plus the VAT of the year minus what was paid: 3,000 +
// 25,000 - 30,000 = -2,000.
TEST_F(MicroBooks, VatBookClosesOnTheSavedYearlyFigures) {
    dnssn6::add_vat_group(conn, "A", "Hàng hóa", 1);
    dnssn6::add_vat_group(conn, "B", "Dịch vụ", 5);
    dnssn6::add_vat_group(conn, "C", "Không thuế", 0);
    const qint64 a = id_of("dnssn6_vat_groups", "A"), b = id_of("dnssn6_vat_groups", "B");
    // Group A reaches 1,500,000 and owes 15,000 at 1 %; group B owes 10,000 on 200,000 at 5 %.
    for (auto [group, amount] : {std::pair{a, 1'000'000.0}, {a, 500'000.0}, {b, 200'000.0}})
        dnssn6::add_revenue_entry(conn, group, "2026-04-01", "", "2026-04-01", "", amount, "admin");
    // A rate of 0 is allowed. The 50 counts as revenue, making 1,700,050 in all, and adds no VAT.
    dnssn6::add_revenue_entry(conn, id_of("dnssn6_vat_groups", "C"), "2026-04-02", "", "", "", 50, "");
    // Neither this entry nor the next may reach the 2026 book; either one would raise its revenue
    // by 9.
    dnssn6::add_revenue_entry(conn, a, "2027-01-01", "", "", "", 9, "");
    dnssn6::add_revenue_entry(conn, a, "31/12/2026", "", "", "", 9, "");  // no year

    EXPECT_DOUBLE_EQ(dnssn6::s2a_report(conn, 2026).closing_payable, 25'000);  // nothing saved: zeros
    // Making the report must not save a row for the year as a side effect; the zeros it used exist
    // in the result alone.
    EXPECT_EQ(count("dnssn6_vat_period"), 0);
    // The second call for the same year replaces these figures, so the count stays at 1 and the
    // closing uses the later pair.
    dnssn6::set_vat_period(conn, 2026, 1, 1);
    dnssn6::set_vat_period(conn, 2026, 3'000, 30'000);
    EXPECT_EQ(count("dnssn6_vat_period"), 1);
    const dnssn6::S2aReport r = dnssn6::s2a_report(conn, 2026);
    ASSERT_EQ(r.groups.size(), 3u);
    EXPECT_DOUBLE_EQ(r.groups[0].total, 1'500'000);
    EXPECT_DOUBLE_EQ(r.groups[0].vat_amount, 15'000);
    EXPECT_DOUBLE_EQ(r.groups[1].vat_amount, 10'000);
    EXPECT_DOUBLE_EQ(r.groups[2].vat_amount, 0);
    EXPECT_DOUBLE_EQ(r.total_revenue, 1'700'050);
    EXPECT_DOUBLE_EQ(r.total_vat_in_period, 25'000);
    // A negative closing is kept as it is and not cut to 0: more was paid than was owed.
    EXPECT_DOUBLE_EQ(r.closing_payable, -2'000);
}

// The closing follows the VAT book's pattern: opening plus tax of the year minus tax paid, here
// 5,000,000 + 40,000,000 - 30,000,000 = 15,000,000.
TEST_F(MicroBooks, IncomeBookTaxesOnlyAPositiveIncome) {
    const QString d = QStringLiteral("2026-06-01");
    // Builds the report afresh at each call, so a result taken earlier does not change when
    // entries are added.
    auto s2b = [&] { return dnssn6::s2b_report(conn, 2026); };
    const dnssn6::S2bReport empty = s2b();
    // All six category keys get a list even without entries, so the order of the lists is fixed
    // from the start.
    EXPECT_EQ(empty.expense_by_category.size(), 6u);
    // Without a saved row for the year the rate falls back to 20, while the opening and the paid
    // amount fall back to 0.
    EXPECT_DOUBLE_EQ(empty.cit_rate, 20);
    EXPECT_DOUBLE_EQ(empty.closing_payable, 0);

    // A category given with revenue is accepted and then dropped; the query further down checks
    // that NULL was stored.
    dnssn6::add_income_entry(conn, d, "", d, "revenue", QStringLiteral("labor"), "", 500'000'000, "");
    dnssn6::add_income_entry(conn, d, "", d, "expense", QStringLiteral("labor"), "", 100'000'000, "");
    dnssn6::add_income_entry(conn, d, "", d, "expense", QStringLiteral("material"), "", 200'000'000, "");
    // A category stored outside the six keys gets a list of its own after them.
    db::exec(conn,
             "INSERT INTO dnssn6_income_entries (entry_date, entry_type, expense_category, amount) "
             "VALUES ('2026-07-01', 'expense', 'cũ', 0)");
    dnssn6::set_cit_period(conn, 2026, 5'000'000, 30'000'000, 20);
    dnssn6::S2bReport r = s2b();
    EXPECT_TRUE(db::query_one(conn, "SELECT expense_category FROM dnssn6_income_entries WHERE entry_type='revenue'")
                    ->is_null("expense_category"));
    ASSERT_EQ(r.expense_by_category.size(), 7u);
    EXPECT_EQ(r.expense_by_category[0].first, "material");
    EXPECT_EQ(r.expense_by_category[6].first, "cũ");
    // 500,000,000 of revenue less 100,000,000 and 200,000,000 of expenses; 20 % of the rest is
    // 40,000,000.
    EXPECT_DOUBLE_EQ(r.taxable_income, 200'000'000);
    EXPECT_DOUBLE_EQ(r.cit_in_period, 40'000'000);
    EXPECT_DOUBLE_EQ(r.closing_payable, 15'000'000);

    // Expenses now come to 550,000,000, so the income is reported as -50,000,000 and not raised to
    // 0.
    dnssn6::add_income_entry(conn, d, "", d, "expense", QStringLiteral("other"), "", 250'000'000, "");
    // Replaces the whole row of the year: the old opening of 5,000,000 is gone and the closing is
    // 0 + 0 - 1,000.
    dnssn6::set_cit_period(conn, 2026, 0, 1'000, 0);
    r = s2b();
    EXPECT_DOUBLE_EQ(r.taxable_income, -50'000'000);
    EXPECT_DOUBLE_EQ(r.cit_in_period, 0);
    EXPECT_DOUBLE_EQ(r.closing_payable, -1'000);
    EXPECT_EQ(count("dnssn6_cit_period"), 1);
}

// One average serves the whole year: the value of opening plus receipts divided by their quantity,
// (1,000,000 + 1,700,000) / (10 + 30) = 67,500. The 25 issued cost 1,687,500, and the 15 left are
// worth 1,012,500, again 67,500 each.
TEST_F(MicroBooks, StockBookPricesIssuesAtTheYearsAverage) {
    dnssn6::add_inventory_item(conn, "VL01", "Vải", "m");
    const qint64 item = id_of("dnssn6_inventory_items", "VL01");
    // The price is optional because an issue has none of its own; the report works it out.
    auto move = [&](const char* date, const char* type, double qty, std::optional<double> price) {
        dnssn6::add_inventory_move(conn, item, date, "", date, "", type, qty, price, "admin");
    };
    // An item with nothing yields zeros.
    dnssn6::S2cReport r = dnssn6::s2c_report(conn, item, 2026);
    EXPECT_DOUBLE_EQ(r.avg_unit_cost, 0);
    EXPECT_DOUBLE_EQ(r.closing_amount, 0);

    // Saved twice for one year: the second pair has to replace the first, or the average and the
    // count of openings would be off.
    dnssn6::set_inventory_opening(conn, item, 2026, 1, 1);
    dnssn6::set_inventory_opening(conn, item, 2026, 10, 1'000'000);
    move("2026-02-01", "OUT", 25, std::nullopt);  // before the receipts: the same average
    move("2026-03-01", "IN", 10, 60'000);
    move("2026-01-10", "IN", 20, 55'000);
    // These two lie one day outside the year on either side. With 99 pieces at a price of 1,
    // letting one in would pull the average far down.
    move("2025-12-31", "IN", 99, 1);
    move("2027-01-01", "IN", 99, 1);
    dnssn6::deactivate_inventory_item(conn, item);  // its book is still made
    r = dnssn6::s2c_report(conn, item, 2026);
    ASSERT_EQ(r.moves.size(), 3u);
    // The January receipt was entered last of the three and still leads, so moves are ordered by
    // date.
    EXPECT_EQ(r.moves[0].text("move_date"), "2026-01-10");
    // The average is a figure of the report; the stored issue keeps its NULL price.
    EXPECT_TRUE(r.moves[1].is_null("unit_price"));
    EXPECT_DOUBLE_EQ(r.qty_in, 30);
    // 10 at 60,000 and 20 at 55,000 make 600,000 + 1,100,000.
    EXPECT_DOUBLE_EQ(r.amount_in, 1'700'000);
    EXPECT_DOUBLE_EQ(r.avg_unit_cost, 67'500);
    EXPECT_DOUBLE_EQ(r.amount_out, 1'687'500);
    EXPECT_DOUBLE_EQ(r.closing_qty, 15);
    EXPECT_DOUBLE_EQ(r.closing_amount, 1'012'500);
    EXPECT_EQ(count("dnssn6_inventory_opening"), 1);

    // An opening value without quantity and no receipt: no divisor, issues at 0.
    dnssn6::set_inventory_opening(conn, item, 2028, 0, 500'000);
    // Written by SQL, so none of the writer's checks takes part and the test is about the report
    // alone.
    db::exec(conn,
             "INSERT INTO dnssn6_inventory_moves (item_id, move_date, move_type, quantity) "
             "VALUES (?, '2028-05-01', 'OUT', 3)",
             {item});
    r = dnssn6::s2c_report(conn, item, 2028);
    // Opening and receipts have a quantity of 0 together, so the average is set to 0 instead of
    // being divided. The 3 issued then cost nothing: the quantity falls to -3 while the value
    // stays at 500,000.
    EXPECT_DOUBLE_EQ(r.avg_unit_cost, 0);
    EXPECT_DOUBLE_EQ(r.closing_qty, -3);
    EXPECT_DOUBLE_EQ(r.closing_amount, 500'000);
}

// The closing is 5,000,000 + 5,000,000 - 4,500,000 = 5,500,000.
TEST_F(MicroBooks, CashBookOpeningPlusInMinusOut) {
    dnssn6::add_cash_account(conn, "NH01", "Ngân hàng A", "bank");
    const qint64 account = id_of("dnssn6_cash_accounts", "NH01");
    // An account without a saved opening answers 0 and does not fail.
    EXPECT_DOUBLE_EQ(dnssn6::get_cash_opening(conn, account, 2026), 0);
    // A negative opening is accepted for cash, unlike for stock, and is then replaced by the next
    // call for the same year.
    dnssn6::set_cash_opening(conn, account, 2026, -1);
    dnssn6::set_cash_opening(conn, account, 2026, 5'000'000);
    for (auto [type, amount] : {std::pair{"out", 4'500'000.0}, {"in", 3'000'000.0}, {"in", 2'000'000.0}})
        dnssn6::add_cash_entry(conn, account, "2026-02-02", "", "", "", type, amount, "admin");
    dnssn6::add_cash_entry(conn, account, "2025-12-31", "", "", "", "in", 7, "admin");
    const dnssn6::S2dReport r = dnssn6::s2d_report(conn, account, 2026);
    EXPECT_EQ(r.entries.size(), 3u);
    EXPECT_DOUBLE_EQ(r.total_in, 5'000'000);
    EXPECT_DOUBLE_EQ(r.total_out, 4'500'000);
    EXPECT_DOUBLE_EQ(r.closing, 5'500'000);
    // Each year stands on its own saved opening: 2025 ends at 7 from its one entry, and that 7 did
    // not enter the 2026 figures above.
    EXPECT_DOUBLE_EQ(dnssn6::s2d_report(conn, account, 2025).closing, 7);  // no opening carried
    const qint64 first = r.entries.front().integer("id");
    // Deleting is repeatable: the second call finds no row, raises nothing and leaves the other
    // two entries alone.
    dnssn6::delete_cash_entry(conn, first);
    dnssn6::delete_cash_entry(conn, first);  // gone already: nothing
    EXPECT_EQ(dnssn6::list_cash_entries(conn, account, 2026).size(), 2u);
}

// The rows must be created and their ids taken before the role changes, because the same writers
// refuse once the viewer is logged in.
TEST_F(MicroBooks, WritersRefuseAViewer) {
    dnssn::add_group(conn, "A", "Nhóm", 1, 1);
    dnssn6::add_cash_account(conn, "TM", "Tiền mặt", "cash");
    dnssn6::add_inventory_item(conn, "VL", "Vải", "m");
    const qint64 group = id_of("dnssn_revenue_groups", "A");
    const qint64 entry = dnssn::add_entry(conn, group, "2026-01-01", "", "", "", 1, "");
    tmp.login_as_role("viewer");
    const QString d = QStringLiteral("2026-01-01");
    // The arguments keep to the rules tested above, so the refusal expected is the one about
    // rights and not one about a value.
    const std::function<void()> writes[] = {
        [&] { dnssn::add_group(conn, "B", "Nhóm", 1, 1); },
        [&] { dnssn::deactivate_group(conn, group); },
        [&] { dnssn::add_entry(conn, group, d, "", d, "", 1, ""); },
        [&] { dnssn::delete_entry(conn, entry); },
        [&] { dnssn6::add_vat_group(conn, "B", "Nhóm", 1); },
        [&] { dnssn6::set_vat_period(conn, 2026, 1, 1); },
        [&] { dnssn6::add_income_entry(conn, d, "", d, "revenue", std::nullopt, "", 1, ""); },
        [&] { dnssn6::set_cit_period(conn, 2026, 1, 1, 20); },
        [&] { dnssn6::add_inventory_item(conn, "X", "X", ""); },
        [&] { dnssn6::set_inventory_opening(conn, id_of("dnssn6_inventory_items", "VL"), 2026, 1, 1); },
        [&] {
            // Looking up the id inside the call works for a viewer too, since it is a plain read;
            // an issue needs no price, so none is given.
            dnssn6::add_inventory_move(conn, id_of("dnssn6_inventory_items", "VL"), d, "", d, "", "OUT", 1,
                                       std::nullopt, "");
        },
        [&] { dnssn6::add_cash_account(conn, "NH", "NH", "bank"); },
        [&] { dnssn6::set_cash_opening(conn, id_of("dnssn6_cash_accounts", "TM"), 2026, 1); },
        [&] { dnssn6::add_cash_entry(conn, id_of("dnssn6_cash_accounts", "TM"), d, "", d, "", "in", 1, ""); },
        [&] { dnssn6::deactivate_cash_account(conn, id_of("dnssn6_cash_accounts", "TM")); },
    };
    for (const auto& write : writes) EXPECT_EQ(refusal_message(write), session::NO_RIGHT_MESSAGE);
    // The entry made before the login is still there, so the refused delete did not go through.
    EXPECT_EQ(count("dnssn_revenue_entries"), 1);
    EXPECT_EQ(count("dnssn_revenue_groups"), 1);
    // Counting rows would miss a deactivation, so the active flags are summed: 1 means the account
    // is still switched on.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(active) FROM dnssn6_cash_accounts").toInt(), 1);
    // Counts cannot be negative, so a sum of 0 means that each of these tables is empty.
    EXPECT_EQ(count("dnssn6_vat_period") + count("dnssn6_cit_period") + count("dnssn6_cash_opening") +
                  count("dnssn6_inventory_opening") + count("dnssn6_cash_entries") + count("dnssn6_income_entries"),
              0);
    EXPECT_EQ(dnssn::s1_report(conn, 2026).groups.size(), 1u);  // reading stays open
}

}  // namespace
